#include "tarvik/app/TextureFramePack.h"

#include <cinttypes>
#include <cstdio>

namespace Tarvik
{
bool ReadTextureFramePack(const uint8_t* data, size_t size, TextureFramePackLayout& layout)
{
    layout = TextureFramePackLayout();
    if (data == nullptr || size < TextureFramePackLayout::HEADER_SIZE)
        return false;
    layout.header = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                    static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    layout.frameCount = static_cast<uint16_t>(data[4] | data[5] << 8);
    const uint32_t frameSize = static_cast<uint32_t>(data[6]) | static_cast<uint32_t>(data[7]) << 8 |
                               static_cast<uint32_t>(data[8]) << 16 | static_cast<uint32_t>(data[9]) << 24;
    layout.frameSize = static_cast<int32_t>(frameSize);
    if (layout.frameSize <= 0)
        return true;
    // N x S needs 48 bits at most: no overflow in 64.
    const uint64_t available = static_cast<uint64_t>(size - TextureFramePackLayout::HEADER_SIZE);
    const uint64_t fitting = available / static_cast<uint64_t>(layout.frameSize);
    layout.framesPresent = static_cast<uint32_t>(fitting < layout.frameCount ? fitting : layout.frameCount);
    return true;
}

Varn::UtfString MakeFrameTextureName(const Varn::UtfString& pack, uint32_t index)
{
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "_%" PRIu32 ".dds", index);
    return pack + suffix;
}

Varn::Vector<Varn::UtfString> SplitPackNames(const Varn::UtfString& value)
{
    // Byte by byte: a name is whatever lies between two ";", valid text or not.
    Varn::Vector<Varn::UtfString> names;
    size_t start = 0;
    while (start <= value.size())
    {
        size_t end = value.find(';', start);
        if (end == Varn::UtfString::npos)
            end = value.size();
        if (end > start)
            names.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return names;
}
} // namespace Tarvik
