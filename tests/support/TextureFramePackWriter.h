#pragma once
// Small uncompressed DDS images (32-bit BGRA with an alpha channel, no
// mipmaps) and texture frame packs of them, for tests of the frame packs and
// for the packs of the sample game data.
#include "support/LittleEndian.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace VarnTest
{
// A width x height DDS file whose pixels are paint(x, y) as 0xAARRGGBB.
template <class Paint>
std::string MakeDds(uint32_t width, uint32_t height, Paint paint)
{
    std::string dds = "DDS ";
    PutU32(dds, 124);                            // header size
    PutU32(dds, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    PutU32(dds, height);
    PutU32(dds, width);
    PutU32(dds, width * 4); // pitch
    PutU32(dds, 0);         // depth
    PutU32(dds, 0);         // mipmaps
    for (int i = 0; i < 11; ++i)
        PutU32(dds, 0);
    PutU32(dds, 32);          // pixel format size
    PutU32(dds, 0x1 | 0x40);  // alpha pixels, RGB
    PutU32(dds, 0);           // no four-character code
    PutU32(dds, 32);          // bits per pixel
    PutU32(dds, 0x00FF0000u); // red
    PutU32(dds, 0x0000FF00u); // green
    PutU32(dds, 0x000000FFu); // blue
    PutU32(dds, 0xFF000000u); // alpha
    PutU32(dds, 0x1000);      // a texture
    for (int i = 0; i < 4; ++i)
        PutU32(dds, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
            PutU32(dds, paint(x, y));
    }
    return dds;
}

// A DDS file of one colour (0xAARRGGBB).
inline std::string MakeSolidDds(uint32_t width, uint32_t height, uint32_t argb)
{
    return MakeDds(width, height, [argb](uint32_t, uint32_t) { return argb; });
}

// A pack of the frames, each padded with zeros to the longest one's size;
// count and size say what the header declares when they are given (to
// make packs whose header lies).
inline std::string MakeTextureFramePack(const std::vector<std::string>& frames, int64_t count = -1,
                                        int64_t size = std::numeric_limits<int64_t>::min(),
                                        uint32_t header = 0x4B505854u)
{
    size_t frameSize = 0;
    for (const std::string& frame : frames)
        frameSize = frame.size() > frameSize ? frame.size() : frameSize;
    std::string pack;
    PutU32(pack, header);
    PutU16(pack, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(frames.size())));
    PutU32(pack, static_cast<uint32_t>(
                     size != std::numeric_limits<int64_t>::min() ? size : static_cast<int64_t>(frameSize)));
    for (std::string frame : frames)
    {
        frame.resize(frameSize, '\0');
        pack += frame;
    }
    return pack;
}
} // namespace VarnTest
