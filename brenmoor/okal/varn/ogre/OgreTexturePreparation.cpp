#include "varn/ogre/OgreTexturePreparation.h"

#include "varn/base/Errors.h"

#include <OgreException.h>

#include <atomic>

namespace Varn
{
namespace
{
// Ogre keeps a resource's state, its manual flag and its loader to itself;
// preparing a texture from memory has to set them as Ogre's own prepare
// step would.
struct ResourceAccess : Ogre::Resource
{
    static std::atomic<LoadingState>& State(Ogre::Resource& resource)
    {
        return resource.*(&ResourceAccess::mLoadingState);
    }
    static bool& Manual(Ogre::Resource& resource) { return resource.*(&ResourceAccess::mIsManual); }
    static Ogre::ManualResourceLoader*& Loader(Ogre::Resource& resource)
    {
        return resource.*(&ResourceAccess::mLoader);
    }
};

void LogTextureFailure(const Ogre::Texture& texture, const char* what, const Ogre::Exception& error)
{
    Log(("Texture " + texture.getName() + " " + what + ": " + error.getDescription()).c_str(), VARN_SOURCE,
        __LINE__);
}
} // namespace

PreparedTextureLoader& PreparedTextureLoader::Instance()
{
    static PreparedTextureLoader loader;
    return loader;
}

bool PreparedTextureLoader::Prepare(Ogre::Texture& texture, const Ogre::DataStreamPtr& stream,
                                    const Ogre::String& type)
{
    if (!stream)
        return false;
    {
        // A manual texture has a source of its own; one waiting for data
        // handed to it before (and unloaded since) may take new data. Read
        // under the lock that guards our own writes of both fields.
        std::lock_guard<std::mutex> lock(m_lock);
        if (texture.isManuallyLoaded() && ResourceAccess::Loader(texture) != this)
            return false;
    }
    std::atomic<Ogre::Resource::LoadingState>& state = ResourceAccess::State(texture);
    Ogre::Resource::LoadingState expected = Ogre::Resource::LOADSTATE_UNLOADED;
    if (!state.compare_exchange_strong(expected, Ogre::Resource::LOADSTATE_PREPARING))
        return false;
    Ogre::Image image;
    try
    {
        image.load(stream, type);
    }
    catch (const Ogre::Exception& error)
    {
        LogTextureFailure(texture, "has damaged data", error);
        state.store(Ogre::Resource::LOADSTATE_UNLOADED);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_images[texture.getName()] = std::move(image);
        ResourceAccess::Manual(texture) = true;
        ResourceAccess::Loader(texture) = this;
    }
    state.store(Ogre::Resource::LOADSTATE_PREPARED);
    return true;
}

bool PreparedTextureLoader::HasPreparedData(const Ogre::Texture& texture) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_images.find(texture.getName()) != m_images.end();
}

bool PreparedTextureLoader::Take(Ogre::Texture& texture, Ogre::Image& image)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (ResourceAccess::Loader(texture) == this)
    {
        ResourceAccess::Manual(texture) = false;
        ResourceAccess::Loader(texture) = nullptr;
    }
    const auto found = m_images.find(texture.getName());
    if (found == m_images.end())
        return false;
    image = std::move(found->second);
    m_images.erase(found);
    return true;
}

void PreparedTextureLoader::loadResource(Ogre::Resource* resource)
{
    auto* texture = static_cast<Ogre::Texture*>(resource);
    Ogre::Image image;
    // Ogre's own load step has begun; a failure here is Ogre's to report,
    // as for a texture of a file.
    if (!Take(*texture, image))
        image.load(texture->getName(), texture->getGroup());
    texture->_loadImages({&image});
}

bool PrepareTextureFromStream(Ogre::Texture& texture, const Ogre::DataStreamPtr& stream)
{
    return PreparedTextureLoader::Instance().Prepare(texture, stream, "dds");
}
} // namespace Varn
