#include "tarvik/app/VersionedMapMaterialConverter.h"

#include <OgreMaterial.h>
#include <OgreScriptCompiler.h>

#include <cstring>

namespace Tarvik
{
namespace
{
// The unversioned maps folder; a versioned one is this, "_" and a number.
const char* const VERSIONED_ROOT = "maps";
const size_t VERSIONED_ROOT_SIZE = std::strlen(VERSIONED_ROOT);

bool IsVersionedFolder(const Varn::UtfString& folder)
{
    if (folder.size() <= VERSIONED_ROOT_SIZE + 1 ||
        std::memcmp(folder.c_str(), VERSIONED_ROOT, VERSIONED_ROOT_SIZE) != 0 ||
        folder[VERSIONED_ROOT_SIZE] != '_')
        return false;
    for (size_t i = VERSIONED_ROOT_SIZE + 1; i < folder.size(); ++i)
    {
        if (folder[i] < '0' || folder[i] > '9')
            return false;
    }
    return true;
}

// A texture inside the unversioned folder: its first folder is "maps" itself.
bool IsInMapsFolder(const Ogre::String& texture)
{
    return texture.size() > VERSIONED_ROOT_SIZE &&
           texture.compare(0, VERSIONED_ROOT_SIZE, VERSIONED_ROOT) == 0 &&
           texture[VERSIONED_ROOT_SIZE] == '/';
}
} // namespace

Ogre::String VersionedMapMaterialConverter::RedirectTexture(const Varn::UtfString& scriptFile,
                                                            const Ogre::String& texture)
{
    // Whole names only: "maps2/x.dds" is no texture of the maps folder and
    // "mapsfoo.material" lies in no versioned folder.
    const size_t slash = scriptFile.find('/');
    if (slash == Varn::UtfString::npos || !IsInMapsFolder(texture))
        return texture;
    const Varn::UtfString folder = scriptFile.substr(0, slash);
    if (!IsVersionedFolder(folder))
        return texture;
    return Ogre::String(folder.c_str(), folder.size()) + texture.substr(VERSIONED_ROOT_SIZE);
}

// Ogre 1.12 marks the texture-alias event deprecated; it is still raised
// before a material applies its aliases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool VersionedMapMaterialConverter::handleEvent(Ogre::ScriptCompiler* compiler,
                                                Ogre::ScriptCompilerEvent* event, void* result)
{
    if (event != nullptr && event->mType == Ogre::PreApplyTextureAliasesScriptCompilerEvent::eventType)
    {
        auto* aliases = static_cast<Ogre::PreApplyTextureAliasesScriptCompilerEvent*>(event);
        // The event does not name the script file; the material knows where
        // it was defined.
        if (aliases->mMaterial != nullptr && aliases->mAliases != nullptr)
        {
            const Varn::UtfString file = NormaliseName(aliases->mMaterial->getOrigin());
            for (auto& alias : *aliases->mAliases)
                alias.second = RedirectTexture(file, alias.second);
        }
    }
    return Varn::ResourceListener::handleEvent(compiler, event, result);
}
#pragma GCC diagnostic pop
} // namespace Tarvik
