#pragma once
// The game's resource listener. Levels may come in versions, each in a maps
// folder of its own (maps_3, ...), while their material scripts name their
// textures under the plain "maps" folder: textures of a material that lives
// in a versioned folder are looked up in that folder instead. Every material
// script compiled while the listener is Ogre's passes through it.
#include "varn/resource/ResourceListener.h"

namespace Tarvik
{
class VersionedMapMaterialConverter : public Varn::ResourceListener
{
public:
    using Varn::ResourceListener::ResourceListener;

    // Redirects the texture aliases of materials of a versioned maps folder,
    // then handles the event as every resource listener does.
    bool handleEvent(Ogre::ScriptCompiler* compiler, Ogre::ScriptCompilerEvent* event, void* result) override;

    // For a script file inside a versioned maps folder (its first folder is
    // "maps_" and a number; "/" between folders), a texture under "maps/"
    // moved to that folder; any other texture name as it is.
    static Ogre::String RedirectTexture(const Varn::UtfString& scriptFile, const Ogre::String& texture);
};
} // namespace Tarvik
