#pragma once
// 2D texture arrays assembled from ordinary textures, for materials.
//
// A texture unit of a material script asks for one with a block
//
//     texture_source manual_texture_array
//     {
//         textures first.png,second.png,third.png
//     }
//
// Ogre's material compiler hands the block to the source registered under
// "manual_texture_array": it sets the technique, pass and texture-unit indices
// ("set_T_P_S") and the texture list ("textures"), then asks the source to
// create the texture. The source gives the texture unit a manual 2D array
// texture named "<material>_<technique>_<pass>_<unit>", whose loader copies
// every listed texture, mip level by mip level, into a slice of its own
// whenever Ogre loads the array.
//
// Each time a texture unit gets an array, the source tells its own listener
// and raises the script compiler event "processApplyTextureArray" with the
// material to the script compiler manager's listener, so that whoever
// manages materials learns which ones use arrays.
//
// The source and its loaders take no lock: they run on the thread that
// compiles material scripts and loads textures.
#include "varn/container/UnorderedMap.h"

#include <OgreExternalTextureSource.h>
#include <OgreFrameListener.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreResource.h>
#include <OgreScriptCompiler.h>
#include <OgreStringInterface.h>

#include <memory>
#include <vector>

namespace Ogre
{
// Told of every array texture a source creates.
class ManualTextureArrayListener
{
public:
    virtual ~ManualTextureArrayListener();
    virtual void textureArrayApplied(const String& materialName, const String& textureName) = 0;
};

// Raised while a material script is compiled, when a texture unit of the
// material gets an array texture. It is raised from the texture source, which
// does not know the compiler: handleEvent gets a null compiler.
class ProcessApplyTextureArrayScriptCompilerEvent : public ScriptCompilerEvent
{
public:
    // "processApplyTextureArray"
    static const String eventType;

    explicit ProcessApplyTextureArrayScriptCompilerEvent(Material* material)
        : ScriptCompilerEvent(eventType), mMaterial(material)
    {
    }

    // The material being compiled.
    Material* mMaterial;
};

// Fills an array texture from its list of textures, one slice per name.
class OgreManualTextureArrayLoader : public ManualResourceLoader
{
public:
    explicit OgreManualTextureArrayLoader(const std::vector<String>& textures);
    ~OgreManualTextureArrayLoader() override;

    void prepareResource(Resource* resource) override;
    // Makes the texture a 2D array as deep as the list and as large as the
    // first texture, then copies each texture into its slice. A texture that
    // cannot be loaded, or whose mip count, size or format differ from the
    // first one's, raises Ogre's exception (after a log line for a mismatch)
    // before the array takes any GPU storage: the material's texture unit
    // then shows Ogre's warning texture.
    void loadResource(Resource* resource) override;

    const std::vector<String>& GetTextures() const { return m_textures; }

private:
    // One level of a source texture and the array level it goes into.
    struct LevelCopy
    {
        HardwarePixelBufferSharedPtr from;
        HardwarePixelBufferSharedPtr to;
        uint32 slice;
    };

    static void CopyLevel(const LevelCopy& copy);

    std::vector<String> m_textures;
};

class OgreManualTextureArray : public ExternalTextureSource, public FrameListener
{
public:
    // The "textures" parameter: reads every name followed by ","; writing
    // splits the text at each "," and keeps the pieces that are not empty,
    // blanks included.
    class CmdUsedTextures : public ParamCommand
    {
    public:
        String doGet(const void* target) const override;
        void doSet(void* target, const String& value) override;
    };

    static const char* const DICTIONARY_NAME;

    OgreManualTextureArray();
    // Releases every loader still held.
    ~OgreManualTextureArray() override;
    OgreManualTextureArray(const OgreManualTextureArray&) = delete;
    OgreManualTextureArray& operator=(const OgreManualTextureArray&) = delete;

    // Registers "set_T_P_S" and "textures" when the dictionary is new; true.
    bool initialise() override;
    void shutDown() override;
    // Creates the array texture "<material>_<t>_<p>_<s>" in the group, loaded
    // by a new loader with the current texture list, attaches it to the
    // texture unit at the current indices of the material, tells the
    // listener and raises "processApplyTextureArray" (when the material
    // exists).
    void createDefinedTexture(
        const String& materialName,
        const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME) override;
    // Releases the texture's loader and removes the texture from Ogre's
    // texture manager.
    void destroyAdvancedTexture(
        const String& textureName,
        const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME) override;

    const std::vector<String>& GetTextures() const { return m_textures; }
    // The loader of an array texture made here; null when there is none.
    OgreManualTextureArrayLoader* GetLoader(const String& textureName) const;

    // Set directly by the listener's owner; null for none.
    void SetListener(ManualTextureArrayListener* listener) { m_listener = listener; }
    ManualTextureArrayListener* GetListener() const { return m_listener; }

private:
    static CmdUsedTextures s_cmdUsedTextures;

    Varn::UnorderedMap<String, std::shared_ptr<OgreManualTextureArrayLoader>> m_loaders;
    std::vector<String> m_textures;
    ManualTextureArrayListener* m_listener;
};
} // namespace Ogre
