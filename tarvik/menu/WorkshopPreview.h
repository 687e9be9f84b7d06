#pragma once
// The preview picture of a workshop item: bytes another player published, so
// they are decoded only when they are small enough, are a PNG or a JPEG
// whose header gives a picture of at most MAX_SIDE pixels a side, and the
// decoded picture has the size the header promised.
#include "varn/UtfString.h"

#include <cstddef>
#include <cstdint>

namespace Ogre
{
class Image;
}

namespace Tarvik
{
namespace WorkshopPreview
{
constexpr size_t MAX_BYTES = 4 * 1024 * 1024;
constexpr uint32_t MAX_SIDE = 1024;

struct Header
{
    // The codec's name: "png" or "jpg".
    const char* type = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The kind and size the leading bytes give; false for anything else, or a
// header cut short.
bool ReadHeader(const uint8_t* data, size_t size, Header& header);

// Decodes the picture into the image (Ogre's codecs must be registered);
// false with the reason when the bytes are refused or do not decode.
bool Decode(const uint8_t* data, size_t size, Ogre::Image& image, Varn::UtfString& reason);
} // namespace WorkshopPreview
} // namespace Tarvik
