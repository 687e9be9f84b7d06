#pragma once
// The script loader of entity blueprint files: Ogre's resource groups hand it
// every "*.ent" file when they are initialised, and it loads the file's
// blueprints into the registry.
#include "varn/RefCounter.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class EntityBlueprints;

class EntityBlueprintsLoader : public ScriptLoader
{
public:
    // The registry is not owned and must outlive the loader.
    EntityBlueprintsLoader(float loadingOrder, EntityBlueprints* blueprints);
    ~EntityBlueprintsLoader() override;

    // Loads the stream's blueprints when its name is longer than 4 characters
    // and ends in ".ent" (case-sensitive); anything else is left alone. The
    // group name is not used.
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;

private:
    EntityBlueprints* m_blueprints;
};
} // namespace Varn
