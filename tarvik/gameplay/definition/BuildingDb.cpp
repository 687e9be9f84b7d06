// The building database and the "*.building" script loader.
#include "tarvik/gameplay/definition/BuildingDb.h"

#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <OgreDataStream.h>

#include <algorithm>
#include <string>

namespace Tarvik
{
Varn::UtfString BuildingDb::NormaliseName(const Varn::UtfString& name)
{
    std::string text(name.c_str());
    std::replace(text.begin(), text.end(), '/', '\\');
    return Varn::UtfString(text.c_str());
}

void BuildingDb::Add(const Varn::UtfString& fileName, const Varn::IntrusivePtr<ChunkTopologyDesc>& topology)
{
    if (!topology)
        return;
    m_topologies[NormaliseName(fileName)] = topology;
}

ChunkTopologyDesc* BuildingDb::GetChunkTopology(const Varn::UtfString& fileName) const
{
    const Varn::UtfString name = NormaliseName(fileName);
    const auto found = m_topologies.find(name);
    if (found != m_topologies.end())
        return found->second.get();
    if (Varn::enable_logs)
        Varn::Log(("ChunkTopology does not exist : " + name).c_str(), VARN_SOURCE, __LINE__);
    return nullptr;
}

bool BuildingDb::ReadBuildingFile(Varn::SeekableStream& stream, const Varn::UtfString& fileName)
{
    Varn::PTree tree;
    // The file's first top-level block.
    const bool wellFormed = Varn::PTreeReaderKvp(tree, 0).Read(stream);
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<ChunkTopologyDesc>();
    Varn::IntrusivePtr<ChunkTopologyDesc> topology(new ChunkTopologyDesc());
    bool read = wellFormed && tree.FindChild("ChunkTopologyDesc") != nullptr;
    if (read)
    {
        Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_READ);
        read = serializer.Serialize(type, topology.get());
    }
    // A half-read topology would build a building that is not the file's.
    if (!read)
    {
        Varn::Log(
            ("Error: the building file " + fileName + " does not read as a ChunkTopologyDesc; it is left out")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    topology->Validate();
    Add(fileName, topology);
    return true;
}

void BuildingLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&)
{
    BuildingDb* db = BuildingDb::GetInstance();
    if (db == nullptr || !stream)
        return;
    const Varn::UtfString name(stream->getName().c_str());
    Varn::OgreDataStream data(stream);
    db->ReadBuildingFile(data, name);
}
} // namespace Tarvik
