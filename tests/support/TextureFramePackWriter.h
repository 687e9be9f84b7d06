#pragma once
// Small uncompressed DDS images (32-bit BGRA with an alpha channel, no
// mipmaps) and texture frame packs of them, for tests of the frame packs and
// for the packs of the sample game data.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace VarnTest
{
inline void AppendLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A width x height DDS file whose pixels are paint(x, y) as 0xAARRGGBB.
template <class Paint>
std::string MakeDds(uint32_t width, uint32_t height, Paint paint)
{
    std::string dds = "DDS ";
    AppendLittle(dds, 124, 4);                            // header size
    AppendLittle(dds, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, 4); // caps, height, width, pitch, pixel format
    AppendLittle(dds, height, 4);
    AppendLittle(dds, width, 4);
    AppendLittle(dds, width * 4, 4); // pitch
    AppendLittle(dds, 0, 4);         // depth
    AppendLittle(dds, 0, 4);         // mipmaps
    for (int i = 0; i < 11; ++i)
        AppendLittle(dds, 0, 4);
    AppendLittle(dds, 32, 4);          // pixel format size
    AppendLittle(dds, 0x1 | 0x40, 4);  // alpha pixels, RGB
    AppendLittle(dds, 0, 4);           // no four-character code
    AppendLittle(dds, 32, 4);          // bits per pixel
    AppendLittle(dds, 0x00FF0000u, 4); // red
    AppendLittle(dds, 0x0000FF00u, 4); // green
    AppendLittle(dds, 0x000000FFu, 4); // blue
    AppendLittle(dds, 0xFF000000u, 4); // alpha
    AppendLittle(dds, 0x1000, 4);      // a texture
    for (int i = 0; i < 4; ++i)
        AppendLittle(dds, 0, 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
            AppendLittle(dds, paint(x, y), 4);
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
    AppendLittle(pack, header, 4);
    AppendLittle(pack, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(frames.size())), 2);
    AppendLittle(pack,
                 static_cast<uint32_t>(
                     size != std::numeric_limits<int64_t>::min() ? size : static_cast<int64_t>(frameSize)),
                 4);
    for (std::string frame : frames)
    {
        frame.resize(frameSize, '\0');
        pack += frame;
    }
    return pack;
}
} // namespace VarnTest
