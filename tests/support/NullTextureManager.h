#pragma once
// A texture manager whose textures never load, for tests that compile
// material scripts on a root with no render system: Ogre asserts when a
// script names a texture and no texture manager exists. Make it after the
// root and delete it before the root.
#include <OgreTexture.h>
#include <OgreTextureManager.h>

namespace VarnTest
{
class NullTexture : public Ogre::Texture
{
public:
    NullTexture(Ogre::ResourceManager* creator, const Ogre::String& name, Ogre::ResourceHandle handle,
                const Ogre::String& group)
        : Ogre::Texture(creator, name, handle, group, false, nullptr)
    {
    }

protected:
    void loadImpl() override {}
    void unloadImpl() override {}
    void createInternalResourcesImpl() override {}
    void freeInternalResourcesImpl() override {}
};

// A texture of no manager and no file, which loads as nothing: for code
// that only holds, names and touches textures.
class DetachedTexture : public NullTexture
{
public:
    explicit DetachedTexture(const Ogre::String& name) : NullTexture(nullptr, name, 0, "test") {}

protected:
    void prepareImpl() override {}
    void unprepareImpl() override {}
};

inline Ogre::TexturePtr MakeNullTexture(const Ogre::String& name)
{
    return Ogre::TexturePtr(new DetachedTexture(name));
}

class NullTextureManager : public Ogre::TextureManager
{
public:
    NullTextureManager()
    {
        Ogre::ResourceGroupManager::getSingleton()._registerResourceManager(mResourceType, this);
    }
    ~NullTextureManager() override
    {
        Ogre::ResourceGroupManager::getSingleton()._unregisterResourceManager(mResourceType);
    }

    Ogre::PixelFormat getNativeFormat(Ogre::TextureType, Ogre::PixelFormat format, int) override
    {
        return format;
    }
    bool isHardwareFilteringSupported(Ogre::TextureType, Ogre::PixelFormat, int, bool) override
    {
        return false;
    }

protected:
    Ogre::Resource* createImpl(const Ogre::String& name, Ogre::ResourceHandle handle,
                               const Ogre::String& group, bool, Ogre::ManualResourceLoader*,
                               const Ogre::NameValuePairList*) override
    {
        return new NullTexture(this, name, handle, group);
    }
};
} // namespace VarnTest
