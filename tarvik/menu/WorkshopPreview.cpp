#include "tarvik/menu/WorkshopPreview.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreImage.h>

#include <cstring>
#include <exception>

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
    try
    {
        // The stream reads the caller's bytes in place.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<uint8_t*>(data), size, false, true));
        image.load(stream, header.type);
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
