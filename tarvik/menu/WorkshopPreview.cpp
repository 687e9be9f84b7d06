#include "tarvik/menu/WorkshopPreview.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreImage.h>
#include <OgreImageCodec.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace Tarvik
{
namespace WorkshopPreview
{
namespace
{
uint32_t Big32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint32_t Big16(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 8) | bytes[1];
}

bool ReadPng(const uint8_t* data, size_t size, Header& header)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the IHDR chunk: length, type, width, height.
    if (size < 24 || std::memcmp(data, SIGNATURE, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    header.type = "png";
    header.width = Big32(data + 16);
    header.height = Big32(data + 20);
    return true;
}

// The channels of a PNG pixel of the colour type (IHDR's byte 25), or 0 when
// the type is unknown or does not take the bit depth (byte 24): the image
// codec ends the process on some such pairs, so they never reach it.
uint32_t PngChannels(uint32_t colour, uint32_t depth)
{
    const bool whole = depth == 8 || depth == 16;
    const bool small = depth == 1 || depth == 2 || depth == 4;
    switch (colour)
    {
    case 0: return whole || small ? 1 : 0;
    case 2: return whole ? 3 : 0;
    case 3: return depth == 8 || small ? 1 : 0;
    case 4: return whole ? 2 : 0;
    case 6: return whole ? 4 : 0;
    default: return 0;
    }
}

// Whether a PNG's image data inflate whole into no more than its rows can
// hold, and every chunk up to its end lies within its bytes. The image
// codec's inflater runs on past the end of a cut stream (and never stops on
// some), and the codec makes room for a chunk's image data by the length
// the chunk claims, before reading it (a claimed 2 GB would be asked for at
// once): such a picture is refused before it.
bool PngDataInflate(const uint8_t* data, size_t size)
{
    if (size < 33)
        return false;
    const uint64_t width = Big32(data + 16);
    const uint64_t height = Big32(data + 20);
    const uint32_t depth = data[24];
    const uint32_t channels = PngChannels(data[25], depth);
    if (channels == 0)
        return false;
    // Rows with their filter bytes; interlaced pictures have a few more
    // filter bytes (at most one a row and pass).
    const uint64_t rowBytes = (width * channels * depth + 7) / 8;
    const uint64_t limit = height * (rowBytes + 1) + 7 * (height + 1);
    z_stream zip;
    std::memset(&zip, 0, sizeof(zip));
    if (inflateInit(&zip) != Z_OK)
        return false;
    std::unique_ptr<uint8_t[]> out(new uint8_t[64 * 1024]);
    uint64_t inflated = 0;
    int state = Z_OK;
    bool fits = true;
    size_t at = 8;
    while (at + 12 <= size)
    {
        const size_t length = Big32(data + at);
        if (length > size - at - 12)
        {
            fits = false;
            break;
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        if (state == Z_OK && std::memcmp(data + at + 4, "IDAT", 4) == 0)
        {
            zip.next_in = const_cast<Bytef*>(data + at + 8);
            zip.avail_in = static_cast<uInt>(length);
            while (state == Z_OK && zip.avail_in > 0)
            {
                zip.next_out = out.get();
                zip.avail_out = 64 * 1024;
                state = inflate(&zip, Z_NO_FLUSH);
                inflated += 64 * 1024 - zip.avail_out;
                // Out of input: the stream goes on in the next chunk.
                if (state == Z_BUF_ERROR)
                    state = zip.avail_in == 0 ? Z_OK : Z_DATA_ERROR;
                if (inflated > limit)
                    break;
            }
            if (inflated > limit)
                break;
        }
        at += length + 12;
    }
    inflateEnd(&zip);
    return fits && state == Z_STREAM_END && inflated <= limit;
}

bool ReadJpeg(const uint8_t* data, size_t size, Header& header)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    // Segments up to the first frame header, which gives the size.
    while (at + 4 <= size)
    {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        const size_t length = Big16(data + at + 2);
        if (length < 2)
            return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (length < 7 || at + 2 + 7 > size)
                return false;
            header.type = "jpg";
            header.height = Big16(data + at + 5);
            header.width = Big16(data + at + 7);
            return true;
        }
        // No frame before the image data or its end.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        at += 2 + length;
    }
    return false;
}
} // namespace

bool ReadHeader(const uint8_t* data, size_t size, Header& header)
{
    header = Header();
    if (data == nullptr)
        return false;
    return ReadPng(data, size, header) || ReadJpeg(data, size, header);
}

bool Decode(const uint8_t* data, size_t size, Ogre::Image& image, Varn::UtfString& reason)
{
    if (data == nullptr || size == 0)
    {
        reason = "no picture";
        return false;
    }
    if (size > MAX_BYTES)
    {
        reason = "the picture is too large";
        return false;
    }
    Header header;
    if (!ReadHeader(data, size, header))
    {
        reason = "neither a PNG nor a JPEG picture";
        return false;
    }
    if (header.width == 0 || header.height == 0 || header.width > MAX_SIDE || header.height > MAX_SIDE)
    {
        reason = Varn::UtfString::Format("a picture of %ux%u pixels", header.width, header.height);
        return false;
    }
    if (std::strcmp(header.type, "png") == 0 && (size < 26 || PngChannels(data[25], data[24]) == 0))
    {
        reason = size < 26 ? Varn::UtfString("the picture's header is cut short")
                           : Varn::UtfString::Format("a PNG picture of colour type %u at %u bits",
                                                     unsigned(data[25]), unsigned(data[24]));
        return false;
    }
    if (std::strcmp(header.type, "png") == 0 && !PngDataInflate(data, size))
    {
        reason = "the picture's image data are damaged";
        return false;
    }
    try
    {
        // The stream reads the caller's bytes in place.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<uint8_t*>(data), size, false, true));
        const auto* codec = dynamic_cast<const Ogre::ImageCodec*>(Ogre::Codec::getCodec(header.type));
        if (codec == nullptr)
        {
            reason = Varn::UtfString("no image codec for ") + header.type;
            return false;
        }
        // Decoded by hand rather than by Image::load: the codec (stb_image)
        // hands over a block from malloc, which the image and the stream
        // would both free with delete[]. The pixels are copied into a block
        // of Ogre's own allocator and the codec's block goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Ogre::Codec::DecodeResult decoded = codec->decode(stream);
#pragma GCC diagnostic pop
        // An image codec's data are always its ImageData (Ogre's own image
        // loading takes them so); their type is not exported by the plugin.
        const auto* info = static_cast<const Ogre::ImageCodec::ImageData*>(decoded.second.get());
        if (!decoded.first || info == nullptr)
        {
            reason = "the picture does not decode";
            return false;
        }
        decoded.first->setFreeOnClose(false);
        const std::unique_ptr<Ogre::uchar, void (*)(void*)> pixels(decoded.first->getPtr(), &std::free);
        const size_t bytes = decoded.first->size();
        if (pixels == nullptr || bytes == 0 || bytes < Ogre::PixelUtil::getMemorySize(info->width, info->height,
                                                                                      info->depth, info->format))
        {
            reason = "the decoded picture is shorter than its size";
            return false;
        }
        Ogre::uchar* copy = OGRE_ALLOC_T(Ogre::uchar, bytes, Ogre::MEMCATEGORY_GENERAL);
        std::memcpy(copy, pixels.get(), bytes);
        image.loadDynamicImage(copy, info->width, info->height, info->depth, info->format, true);
    }
    catch (const Ogre::Exception& error)
    {
        reason = error.getDescription().c_str();
        return false;
    }
    catch (const std::exception& error)
    {
        reason = error.what();
        return false;
    }
    if (image.getWidth() != header.width || image.getHeight() != header.height || image.getDepth() != 1)
    {
        reason = "the picture is not the size its header gives";
        image.freeMemory();
        return false;
    }
    return true;
}
} // namespace WorkshopPreview
} // namespace Tarvik
