#include "varn/entity/EntityBlueprintsLoader.h"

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
    m_blueprints->LoadStream(source);
}
} // namespace Varn
