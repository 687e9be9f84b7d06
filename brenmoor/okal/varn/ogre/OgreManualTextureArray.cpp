#include "varn/ogre/OgreManualTextureArray.h"

#include "varn/base/Errors.h"

#include <OgreException.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTexture.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <string>

#include <boost/container_hash/hash.hpp>

namespace Ogre
{
namespace
{
void LogText(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The texture unit at the indices in the material, looked up in every
// resource group; null when there is none.
TextureUnitState* FindTextureUnit(const String& materialName, int technique, int pass, int unit)
{
    MaterialPtr material = MaterialManager::getSingleton().getByName(
        materialName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!material || technique < 0 || pass < 0 || unit < 0 ||
        static_cast<size_t>(technique) >= material->getNumTechniques())
        return nullptr;
    Technique* foundTechnique = material->getTechnique(static_cast<unsigned short>(technique));
    if (static_cast<size_t>(pass) >= foundTechnique->getNumPasses())
        return nullptr;
    Pass* foundPass = foundTechnique->getPass(static_cast<unsigned short>(pass));
    if (static_cast<size_t>(unit) >= foundPass->getNumTextureUnitStates())
        return nullptr;
    return foundPass->getTextureUnitState(static_cast<unsigned short>(unit));
}
// Tells the script compiler manager's listener that the material got an
// array.
void RaiseApplyEvent(const String& materialName)
{
    ScriptCompilerManager* compilers = ScriptCompilerManager::getSingletonPtr();
    ScriptCompilerListener* listener = compilers != nullptr ? compilers->getListener() : nullptr;
    if (listener == nullptr)
        return;
    MaterialPtr material = MaterialManager::getSingleton().getByName(
        materialName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!material)
        return;
    ProcessApplyTextureArrayScriptCompilerEvent event(material.get());
    listener->handleEvent(nullptr, &event, nullptr);
}
} // namespace

const String ProcessApplyTextureArrayScriptCompilerEvent::eventType = "processApplyTextureArray";

// ---------------------------------------------------------------------------
// ManualTextureArrayListener

ManualTextureArrayListener::~ManualTextureArrayListener() = default;

// ---------------------------------------------------------------------------
// OgreManualTextureArrayLoader

OgreManualTextureArrayLoader::OgreManualTextureArrayLoader(const std::vector<String>& textures)
    : m_textures(textures)
{
}

OgreManualTextureArrayLoader::~OgreManualTextureArrayLoader() = default;

void OgreManualTextureArrayLoader::prepareResource(Resource*) {}

namespace
{
// Why the texture cannot fill a slice of an array shaped like first; null
// when it can. Levels past the first texture's chain are not copied and
// need not match.
const char* FindMismatch(Texture& first, Texture& texture)
{
    if (texture.getNumMipmaps() < first.getNumMipmaps())
        return "Textures for manual array have different number of mipmaps!";
    for (uint32 level = 0; level <= first.getNumMipmaps(); ++level)
    {
        const HardwarePixelBufferSharedPtr& want = first.getBuffer(0, level);
        const HardwarePixelBufferSharedPtr& have = texture.getBuffer(0, level);
        if (have->getWidth() != want->getWidth())
            return "Textures for manual array have different width size!";
        if (have->getHeight() != want->getHeight())
            return "Textures for manual array have different height size!";
        if (have->getFormat() != want->getFormat())
            return "Textures for manual array have different format!";
    }
    return nullptr;
}
} // namespace

void OgreManualTextureArrayLoader::loadResource(Resource* resource)
{
    Texture* array = static_cast<Texture*>(resource);
    array->setTextureType(TEX_TYPE_2D_ARRAY);
    array->setUsage(TU_DEFAULT);
    array->setDepth(static_cast<uint32>(m_textures.size()));

    // Every texture is loaded and checked before the array takes GPU storage:
    // textures that do not fit together are data, not a programming error,
    // and a refused array must leave nothing half-filled behind.
    TextureManager& manager = TextureManager::getSingleton();
    std::vector<TexturePtr> sources;
    sources.reserve(m_textures.size());
    for (const String& name : m_textures)
    {
        sources.push_back(
            manager.load(name, array->getGroup(), TEX_TYPE_2D, MIP_DEFAULT, 1.0f, PF_UNKNOWN, false));
    }
    for (size_t slice = 1; slice < sources.size(); ++slice)
    {
        const char* mismatch = FindMismatch(*sources[0], *sources[slice]);
        if (mismatch == nullptr)
            continue;
        const String message = String(mismatch) + " Array " + array->getName() + ", texture " +
                               m_textures[slice] + " (slice " + std::to_string(slice) + ") does not match " +
                               m_textures[0] + "; the array is not loaded";
        LogText(message, __LINE__);
        // Ogre's texture unit catches this, logs it and shows its warning
        // texture in place of the array.
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, message, "OgreManualTextureArrayLoader::loadResource");
    }

    // With automatic mipmaps, writing level 0 of any slice makes the levels
    // below it anew for every slice; the lower levels are therefore written
    // after level 0 of all slices.
    std::vector<LevelCopy> lowerLevels;
    const bool verbose = manager.getVerbose() && Varn::enable_logs;
    for (size_t slice = 0; slice < sources.size(); ++slice)
    {
        const TexturePtr& source = sources[slice];
        if (slice == 0)
        {
            if (verbose)
                LogText("Loading manual texture array: " + array->getName() +
                            "( mipmaps count: " + std::to_string(source->getNumMipmaps()) + ")",
                        __LINE__);
            array->setWidth(source->getWidth());
            array->setHeight(source->getHeight());
            array->setFormat(source->getFormat());
            array->setNumMipmaps(source->getNumMipmaps());
            array->createInternalResources();
        }
        if (verbose)
            LogText("Copying texture into array: " + m_textures[slice], __LINE__);

        // The render system may give the array fewer levels than asked for.
        const uint32 arrayMipmaps = array->getNumMipmaps();
        const uint32 lastLevel = std::min(source->getNumMipmaps(), arrayMipmaps);
        for (uint32 level = 0; level <= lastLevel; ++level)
        {
            const HardwarePixelBufferSharedPtr& from = source->getBuffer(0, level);
            const HardwarePixelBufferSharedPtr& to = array->getBuffer(0, level);
            // A level the array keeps in another shape would be read or
            // written outside one of the two textures.
            if (from->getWidth() != to->getWidth() || from->getHeight() != to->getHeight() ||
                from->getFormat() != to->getFormat())
                continue;
            const LevelCopy copy{from, to, static_cast<uint32>(slice)};
            if (level == 0)
                CopyLevel(copy);
            else
                lowerLevels.push_back(copy);
        }
    }
    for (const LevelCopy& copy : lowerLevels)
        CopyLevel(copy);
}

void OgreManualTextureArrayLoader::CopyLevel(const LevelCopy& copy)
{
    // Through memory: the render system's texture-to-texture blit reads the
    // source at the slice it writes.
    const HardwarePixelBufferSharedPtr& from = copy.from;
    const uint32 width = from->getWidth();
    const uint32 height = from->getHeight();
    const PixelFormat format = from->getFormat();
    std::vector<uint8> bytes(PixelUtil::getMemorySize(width, height, 1, format));
    const PixelBox texels(width, height, 1, format, bytes.data());
    from->blitToMemory(texels);
    copy.to->blitFromMemory(texels, Box(0, 0, copy.slice, width, height, copy.slice + 1));
}

// ---------------------------------------------------------------------------
// OgreManualTextureArray::CmdUsedTextures

String OgreManualTextureArray::CmdUsedTextures::doGet(const void* target) const
{
    String text;
    for (const String& name : static_cast<const OgreManualTextureArray*>(target)->m_textures)
    {
        text += name;
        text += ',';
    }
    return text;
}

void OgreManualTextureArray::CmdUsedTextures::doSet(void* target, const String& value)
{
    std::vector<String> names;
    size_t start = 0;
    while (start <= value.size())
    {
        size_t end = value.find(',', start);
        if (end == String::npos)
            end = value.size();
        if (end > start)
            names.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    static_cast<OgreManualTextureArray*>(target)->m_textures = names;
}

// ---------------------------------------------------------------------------
// OgreManualTextureArray

const char* const OgreManualTextureArray::DICTIONARY_NAME = "OgreManualTextureArrayDictionary";

OgreManualTextureArray::CmdUsedTextures OgreManualTextureArray::s_cmdUsedTextures;

OgreManualTextureArray::OgreManualTextureArray() : m_loaders(16), m_listener(nullptr)
{
    m_loaders.max_load_factor(1.0f);
    mDictionaryName = DICTIONARY_NAME;
}

OgreManualTextureArray::~OgreManualTextureArray() = default;

bool OgreManualTextureArray::initialise()
{
    if (createParamDictionary(mDictionaryName))
    {
        ParamDictionary* dictionary = getParamDictionary();
        dictionary->addParameter(ParameterDef("set_T_P_S",
                                              "Technique, pass and texture unit the texture is attached to",
                                              PT_STRING),
                                 &msCmdTecPassState);
        dictionary->addParameter(
            ParameterDef("textures", "Textures of the array, separated by commas", PT_STRING),
            &s_cmdUsedTextures);
    }
    return true;
}

void OgreManualTextureArray::shutDown() {}

void OgreManualTextureArray::createDefinedTexture(const String& materialName, const String& groupName)
{
    const String textureName = materialName + "_" + std::to_string(mTechniqueLevel) + "_" +
                               std::to_string(mPassLevel) + "_" + std::to_string(mStateLevel);

    // A name made before keeps its loader: a texture never points to a
    // loader that has been released.
    std::shared_ptr<OgreManualTextureArrayLoader> loader;
    const auto existing = m_loaders.find(textureName);
    if (existing != m_loaders.end())
        loader = existing->second;
    else
        loader = std::make_shared<OgreManualTextureArrayLoader>(m_textures);

    // The texture exists before the unit names it: naming a texture that is
    // not there would make an ordinary one of that name. It gets its size and
    // its GPU storage when the loader fills it.
    TexturePtr texture = TextureManager::getSingleton().create(textureName, groupName, true, loader.get());
    texture->setTextureType(TEX_TYPE_2D_ARRAY);
    m_loaders.emplace(textureName, loader);

    TextureUnitState* unit = FindTextureUnit(materialName, mTechniqueLevel, mPassLevel, mStateLevel);
    if (unit != nullptr)
        unit->setTextureName(textureName, TEX_TYPE_2D_ARRAY);
    else
        LogText("ERROR: No texture unit " + std::to_string(mTechniqueLevel) + " " +
                    std::to_string(mPassLevel) + " " + std::to_string(mStateLevel) +
                    " for texture array in material: " + materialName,
                __LINE__);

    if (m_listener != nullptr)
        m_listener->textureArrayApplied(materialName, textureName);
    RaiseApplyEvent(materialName);
}

void OgreManualTextureArray::destroyAdvancedTexture(const String& textureName, const String& groupName)
{
    m_loaders.erase(textureName);
    // Ogre refuses to remove a name it does not have.
    TextureManager& manager = TextureManager::getSingleton();
    if (manager.resourceExists(textureName, groupName))
        manager.remove(textureName, groupName);
}

OgreManualTextureArrayLoader* OgreManualTextureArray::GetLoader(const String& textureName) const
{
    const auto found = m_loaders.find(textureName);
    return found != m_loaders.end() ? found->second.get() : nullptr;
}
} // namespace Ogre
