#pragma once
// Ogg Theora files made with libtheora's encoder, for tests of video
// decoding and for the sample video of the game data.
#include <cstdint>
#include <functional>
#include <string>

namespace VarnTest
{
// The planes of one 4:2:0 picture to fill: luma at full size, Cb and Cr at
// half width and half height.
struct TheoraTestPlanes
{
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
    int32_t yStride;
    int32_t chromaStride;
    int32_t width;
    int32_t height;
};

// Paints frame `frame` (0-based) into the planes.
using TheoraFramePainter = std::function<void(int32_t frame, const TheoraTestPlanes& planes)>;

struct TheoraTestVideoFormat
{
    int32_t width = 32; // a multiple of 16
    int32_t height = 32; // a multiple of 16
    int32_t fpsNumerator = 10;
    int32_t fpsDenominator = 1;
    int32_t frameCount = 12;
    int32_t quality = 63; // 0..63; 63 keeps flat pictures exact
};

// Writes an Ogg file with one Theora stream; false when it cannot be written.
bool WriteTheoraVideo(const std::string& path, const TheoraTestVideoFormat& format,
                      const TheoraFramePainter& painter);

// The flat colour of frame i of the test clips: every pixel of the frame has
// this luma and chroma, distinct per frame (for up to 12 frames).
uint8_t TestVideoLuma(int32_t frame);
uint8_t TestVideoCb(int32_t frame);
uint8_t TestVideoCr(int32_t frame);

// A 32x32 clip at 10 fps whose frame i is flat in the colours above.
bool WriteFlatTestVideo(const std::string& path, int32_t frameCount);

// A well-formed Ogg file whose only logical stream is not Theora.
bool WriteOggWithoutTheora(const std::string& path);

// Appends pages of another logical stream (at least `bytes` bytes of them)
// to an Ogg file, so that its last pages are not Theora pages.
bool AppendForeignOggStream(const std::string& path, size_t bytes);

// The first `keepBytes` bytes of a file, written to another.
bool WriteTruncatedCopy(const std::string& source, const std::string& target, size_t keepBytes);
} // namespace VarnTest
