// The formation database and the "*.formation" script loader.
#include "tarvik/gameplay/definition/FormationDb.h"

#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/ogre/OgreDataStream.h"

#include <cstdlib>

namespace Tarvik
{
void FormationDb::Add(const Varn::SharedPtr<FormationDef>& formation)
{
    if (!formation)
        return;
    m_formations[formation->GetName()] = formation;
}

Varn::SharedPtr<FormationDef> FormationDb::GetFormationDesc(const Varn::UtfString& name) const
{
    const auto found = m_formations.find(name);
    if (found != m_formations.end())
        return found->second;
    if (Varn::enable_logs)
        Varn::Log(("There is no formation description : " + name).c_str(), VARN_SOURCE, __LINE__);
    return Varn::SharedPtr<FormationDef>();
}

void FormationDb::ReadFormationFile(Varn::SeekableStream& stream)
{
    Varn::PTree document;
    // A document that does not parse adds nothing to the tree: it is then
    // read as one without a "formation" element.
    Varn::PTreeReaderXml(document).Read(stream);
    const Varn::PTree* formation = document.FindChild("formation");
    const Varn::PTree empty;
    const Varn::PTree& node = formation != nullptr ? *formation : empty;

    Varn::Vector<Varn::Math::Vector2<float>> offsets;
    for (const Varn::PTree::Child& child : node.GetChildren())
    {
        if (child.first != "offset")
            continue;
        const Varn::UtfString x = child.second.GetAttribute("x", Varn::UtfString("0"));
        const Varn::UtfString y = child.second.GetAttribute("y", Varn::UtfString("0"));
        offsets.push_back(Varn::Math::Vector2<float>(static_cast<float>(std::atof(x.c_str())),
                                                     static_cast<float>(std::atof(y.c_str()))));
    }
    const Varn::UtfString name = node.GetAttribute("name", Varn::UtfString("dummy"));
    Add(Varn::MakeShared<FormationDef>(name, offsets));
}

void FormationLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&)
{
    FormationDb* db = FormationDb::GetInstance();
    if (db == nullptr || !stream)
        return;
    Varn::OgreDataStream data(stream);
    db->ReadFormationFile(data);
}
} // namespace Tarvik
