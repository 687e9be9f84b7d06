#include "tarvik/app/TextureMipSkip.h"

#include "tarvik/app/GraphicsOptions.h"

#include <OgreImage.h>
#include <OgreImageCodec.h>
#include <OgrePixelFormat.h>
#include <OgreTexture.h>

#include <algorithm>
#include <cstring>

namespace Tarvik
{
namespace
{
// The texture stream the listener saw opened on this thread, until decoded.
thread_local const Ogre::DataStream* t_textureStream = nullptr;
} // namespace

// Decodes with the codec it replaces; a texture's image then loses its finest levels.
class TextureMipSkip::Codec : public Ogre::ImageCodec
{
public:
    explicit Codec(Ogre::Codec* inner) : m_inner(inner) {}

    Ogre::Codec* GetInner() const { return m_inner; }

    Ogre::String getType() const override { return m_inner->getType(); }
    Ogre::String magicNumberToFileExt(const char* magic, size_t maxBytes) const override
    {
        return m_inner->magicNumberToFileExt(magic, maxBytes);
    }
    Ogre::DataStreamPtr encode(const Ogre::Any& input) const override { return m_inner->encode(input); }
    void encodeToFile(const Ogre::Any& input, const Ogre::String& outFileName) const override
    {
        m_inner->encodeToFile(input, outFileName);
    }
    // The result-returning decode (the workshop previews take the pixels
    // that way) is the inner codec's as it stands: no texture goes by it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    DecodeResult decode(const Ogre::DataStreamPtr& input) const override { return m_inner->decode(input); }
#pragma GCC diagnostic pop
    void decode(const Ogre::DataStreamPtr& input, const Ogre::Any& output) const override
    {
        const bool texture = input && input.get() == t_textureStream;
        if (texture)
            t_textureStream = nullptr;
        m_inner->decode(input, output);
        if (!texture || g_textureMipSkip == 0)
            return;
        if (Ogre::Image* const* image = Ogre::any_cast<Ogre::Image*>(&output))
            DropFinestLevels(**image, g_textureMipSkip);
    }

private:
    Ogre::Codec* m_inner;
};

TextureMipSkip::TextureMipSkip() : m_listening(false)
{
    for (const Ogre::String& type : Ogre::Codec::getExtensions())
    {
        Ogre::Codec* inner = Ogre::Codec::getCodec(type);
        if (dynamic_cast<Ogre::ImageCodec*>(inner) == nullptr)
            continue;
        m_codecs.emplace_back(new Codec(inner));
        Ogre::Codec::unregisterCodec(inner);
        Ogre::Codec::registerCodec(m_codecs.back().get());
    }
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
    {
        groups->setLoadingListener(this);
        m_listening = true;
    }
}

TextureMipSkip::~TextureMipSkip()
{
    if (m_listening)
    {
        Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
        if (groups != nullptr && groups->getLoadingListener() == this)
            groups->setLoadingListener(nullptr);
    }
    for (const std::unique_ptr<Codec>& codec : m_codecs)
    {
        // A plugin that went first took its codec's entry, ours with it.
        const Ogre::String type = codec->getType();
        if (!Ogre::Codec::isCodecRegistered(type) || Ogre::Codec::getCodec(type) != codec.get())
            continue;
        Ogre::Codec::unregisterCodec(codec.get());
        Ogre::Codec::registerCodec(codec->GetInner());
    }
}

void TextureMipSkip::DropFinestLevels(Ogre::Image& image, uint64_t skip)
{
    const uint32_t levels = image.getNumMipmaps();
    if (skip == 0 || levels == 0)
        return;
    const uint32_t dropped = static_cast<uint32_t>(std::min<uint64_t>(skip, levels));
    const Ogre::PixelFormat format = image.getFormat();
    const size_t faces = image.getNumFaces();
    const Ogre::PixelBox first = image.getPixelBox(0, dropped);
    const uint32_t width = first.getWidth();
    const uint32_t height = first.getHeight();
    const uint32_t depth = first.getDepth();
    const uint32_t kept = levels - dropped;
    const size_t size = Ogre::Image::calculateSize(kept, faces, width, height, depth, format);
    auto* data = OGRE_ALLOC_T(Ogre::uchar, size, Ogre::MEMCATEGORY_GENERAL);
    // Faces one after another, each with its levels from the finest kept.
    size_t offset = 0;
    for (size_t face = 0; face < faces; ++face)
    {
        for (uint32_t level = dropped; level <= levels; ++level)
        {
            const Ogre::PixelBox box = image.getPixelBox(face, level);
            const size_t bytes =
                Ogre::PixelUtil::getMemorySize(box.getWidth(), box.getHeight(), box.getDepth(), format);
            std::memcpy(data + offset, box.data, bytes);
            offset += bytes;
        }
    }
    image.loadDynamicImage(data, width, height, depth, format, true, faces, kept);
}

void TextureMipSkip::MarkTextureStream(const Ogre::DataStream* stream)
{
    t_textureStream = stream;
}

void TextureMipSkip::resourceStreamOpened(const Ogre::String& /*name*/, const Ogre::String& /*group*/,
                                          Ogre::Resource* resource, Ogre::DataStreamPtr& dataStream)
{
    if (g_textureMipSkip != 0 && dynamic_cast<Ogre::Texture*>(resource) != nullptr)
        MarkTextureStream(dataStream.get());
}
} // namespace Tarvik
