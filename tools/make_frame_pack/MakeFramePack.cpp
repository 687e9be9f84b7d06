// Writes the texture frame pack and the map textures of the sample game data:
//   <data>/data/effects/frame_pack/sample_explosion.txpk
//       three 16x16 frames of a flash that grows and fades (yellow, orange,
//       dark red discs on transparent black);
//   <data>/data/maps/sample/frame_pack_ground.dds and
//   <data>/data/maps_2/sample/frame_pack_ground.dds
//       16x16 checkers, grey and blue in the maps folder, grey and yellow in
//       the versioned one, so the versioned level's texture is easy to tell.
//
//   make_frame_pack <data directory>
#include "support/TextureFramePackWriter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SIZE = 16;

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "make_frame_pack: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string Disc(uint32_t radius, uint32_t argb)
{
    return VarnTest::MakeDds(SIZE, SIZE,
                             [radius, argb](uint32_t x, uint32_t y)
                             {
                                 const int dx = static_cast<int>(x * 2 + 1) - static_cast<int>(SIZE);
                                 const int dy = static_cast<int>(y * 2 + 1) - static_cast<int>(SIZE);
                                 return static_cast<uint32_t>(dx * dx + dy * dy) <= radius * radius * 4 ? argb
                                                                                                        : 0u;
                             });
}

std::string Checkers(uint32_t light, uint32_t dark)
{
    return VarnTest::MakeDds(SIZE, SIZE,
                             [light, dark](uint32_t x, uint32_t y)
                             { return ((x / 4 + y / 4) % 2) == 0 ? light : dark; });
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_frame_pack <data directory>\n");
        return 2;
    }
    const std::string data = argv[1];
    const std::vector<std::string> frames = {Disc(3, 0xFFFFE040u), Disc(5, 0xFFFF8020u),
                                             Disc(7, 0xC0A01010u)};
    bool written = WriteFile(data + "/data/effects/frame_pack/sample_explosion.txpk",
                             VarnTest::MakeTextureFramePack(frames));
    written =
        WriteFile(data + "/data/maps/sample/frame_pack_ground.dds", Checkers(0xFF808080u, 0xFF2040C0u)) &&
        written;
    written =
        WriteFile(data + "/data/maps_2/sample/frame_pack_ground.dds", Checkers(0xFF808080u, 0xFFE0C020u)) &&
        written;
    return written ? 0 : 1;
}
