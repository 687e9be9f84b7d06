#pragma once
// Texture frame packs (".txpk"): all frames of a flip-book animation in one
// file. Frame i of the animation P is the texture "P_<i>.dds"; its pack is
// "P.txpk", little-endian, fields back to back:
//   4 bytes  header word (not interpreted)
//   2 bytes  frame count N
//   4 bytes  frame size S (signed), every frame being that long
//   N x S    the frames in order, each the whole content of a DDS file.
// This part knows the layout only; the packs loader hands the frames to the
// textures.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstddef>
#include <cstdint>

namespace Tarvik
{
struct TextureFramePackLayout
{
    static constexpr size_t HEADER_SIZE = 10;

    uint32_t header = 0;
    // As the header declares them.
    uint16_t frameCount = 0;
    int32_t frameSize = 0;
    // The frames whose bytes lie wholly inside the file: none for a size of
    // 0 or less, fewer than frameCount for a pack cut short.
    uint32_t framesPresent = 0;

    // Where frame i begins (i < framesPresent).
    size_t GetFrameOffset(uint32_t index) const
    {
        return HEADER_SIZE + static_cast<size_t>(index) * static_cast<size_t>(frameSize);
    }
};

// Reads the header of a pack of size bytes. False when the bytes are too few
// for a header; otherwise the layout, with the frames that fit counted in
// 64 bits against size.
bool ReadTextureFramePack(const uint8_t* data, size_t size, TextureFramePackLayout& layout);

// The texture of frame index of the pack: pack + "_" + index in decimal + ".dds".
Varn::UtfString MakeFrameTextureName(const Varn::UtfString& pack, uint32_t index);

// The pack names of a packs-index value: split at ";", empty names dropped.
Varn::Vector<Varn::UtfString> SplitPackNames(const Varn::UtfString& value);
} // namespace Tarvik
