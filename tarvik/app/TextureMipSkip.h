#pragma once
// Leaves the finest mip levels out of the textures Ogre loads, as the
// texture quality option asks (g_textureMipSkip). Ogre creates a texture
// with every level its file holds and has no setting for this, so the
// image codecs are wrapped: a texture's image, once decoded, keeps only its
// coarser levels (at least the coarsest one) before it reaches the GPU. A
// resource loading listener tells the codecs which streams are textures';
// other images decode untouched.
#include <OgreResourceGroupManager.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ogre
{
class Codec;
class Image;
} // namespace Ogre

namespace Tarvik
{
class TextureMipSkip : public Ogre::ResourceLoadingListener
{
public:
    // Wraps every image codec Ogre has registered and becomes the resource
    // group manager's loading listener (when there is one). Main thread,
    // before any texture loads.
    TextureMipSkip();
    // Gives the codecs and the listener slot back. Main thread, while the
    // root still exists and nothing loads.
    ~TextureMipSkip() override;
    TextureMipSkip(const TextureMipSkip&) = delete;
    TextureMipSkip& operator=(const TextureMipSkip&) = delete;

    // The image without its `skip` finest levels, each face alike; an image
    // with fewer levels keeps its coarsest one, one without levels stays.
    static void DropFinestLevels(Ogre::Image& image, uint64_t skip);
    // The stream about to be decoded on this thread is a texture's.
    static void MarkTextureStream(const Ogre::DataStream* stream);

    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& dataStream) override;

private:
    class Codec;
    std::vector<std::unique_ptr<Codec>> m_codecs;
    bool m_listening;
};
} // namespace Tarvik
