// Texture frame packs (".txpk") as the packs loader reads them: every frame
// it takes must lie wholly inside the file, and a pack with a frame size of
// 0 or less has none. The first line of the input, as a packs-index value,
// goes through the pack-name split, which never yields an empty name.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "tarvik/app/TextureFramePack.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tarvik::TextureFramePackLayout layout;
    if (!Tarvik::ReadTextureFramePack(data, size, layout))
    {
        if (size >= Tarvik::TextureFramePackLayout::HEADER_SIZE)
            std::abort();
    }
    else
    {
        if (layout.framesPresent > layout.frameCount || (layout.frameSize <= 0 && layout.framesPresent != 0))
            std::abort();
        // A frame beyond the last present one would have fitted too.
        if (layout.framesPresent < layout.frameCount && layout.frameSize > 0 &&
            layout.GetFrameOffset(layout.framesPresent) + static_cast<size_t>(layout.frameSize) <= size)
            std::abort();
        for (uint32_t i = 0; i < layout.framesPresent; ++i)
        {
            if (layout.GetFrameOffset(i) + static_cast<size_t>(layout.frameSize) > size)
                std::abort();
        }
    }
    const void* newline = std::memchr(data, '\n', size);
    const size_t line =
        newline != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - data) : size;
    for (const Varn::UtfString& name :
         Tarvik::SplitPackNames(Varn::UtfString(reinterpret_cast<const char*>(data), line)))
    {
        if (name.empty() || name.find(';') != Varn::UtfString::npos)
            std::abort();
    }
    return 0;
}
