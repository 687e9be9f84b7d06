#include "varn/entity/EntityBlueprintsLoader.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/ogre/OgreDataStream.h"

namespace Varn
{
EntityBlueprintsLoader::EntityBlueprintsLoader(float loadingOrder, EntityBlueprints* blueprints)
    : ScriptLoader(loadingOrder), m_blueprints(blueprints)
{
    m_patterns.push_back("*.ent");
}

EntityBlueprintsLoader::~EntityBlueprintsLoader() = default;

void EntityBlueprintsLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&)
{
    if (!stream || m_blueprints == nullptr)
        return;
    const Ogre::String& name = stream->getName();
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".ent") != 0)
        return;
    OgreDataStream source(stream);
    // The blocks' own messages do not say which file they came from.
    if (!m_blueprints->LoadStream(source) && enable_logs)
        Log(("Blueprint file " + name + " has blocks that were skipped").c_str(), VARN_SOURCE, __LINE__);
}
} // namespace Varn
