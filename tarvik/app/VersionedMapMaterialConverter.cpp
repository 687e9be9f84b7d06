#include "tarvik/app/VersionedMapMaterialConverter.h"

#include <OgreMaterial.h>
#include <OgreScriptCompiler.h>

#include <cstring>

namespace Tarvik
{
namespace
{
const char* const MAPS_PREFIX = "maps";
const size_t MAPS_PREFIX_SIZE = std::strlen(MAPS_PREFIX);

bool BeginsWithMaps(const char* text, size_t size)
{
    return size >= MAPS_PREFIX_SIZE && std::memcmp(text, MAPS_PREFIX, MAPS_PREFIX_SIZE) == 0;
}
} // namespace

Ogre::String VersionedMapMaterialConverter::RedirectTexture(const Varn::UtfString& scriptFile,
                                                            const Ogre::String& texture)
{
    if (!BeginsWithMaps(scriptFile.c_str(), scriptFile.size()) ||
        !BeginsWithMaps(texture.data(), texture.size()))
        return texture;
    const size_t slash = scriptFile.find('/');
    const Varn::UtfString folder = scriptFile.substr(0, slash);
    if (folder == MAPS_PREFIX)
        return texture;
    return Ogre::String(folder.c_str(), folder.size()) + texture.substr(MAPS_PREFIX_SIZE);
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
