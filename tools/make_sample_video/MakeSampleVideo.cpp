// Writes the sample game's short videos: 128x64 pixels, 12 frames per
// second, 2 seconds unless told. A disc crosses a shifting colour gradient,
// so playback, frame order and looping are easy to see; a tint turns the
// gradient's colours, telling the story movies apart.
//
//   make_sample_video <output.ogv> [seconds [tint]]
#include "support/TheoraTestVideo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int32_t WIDTH = 128;
constexpr int32_t HEIGHT = 64;
constexpr int32_t FPS = 12;
constexpr int32_t FRAMES = 24;
// The turn of the gradient's colours, 0 to 1.
double g_tint = 0.0;

uint8_t Clamp(double value)
{
    return static_cast<uint8_t>(value < 0.0 ? 0.0 : (value > 255.0 ? 255.0 : value));
}

void Paint(int32_t frame, const VarnTest::TheoraTestPlanes& planes)
{
    const double phase = static_cast<double>(frame) / FRAMES;
    // The disc moves left to right and back over one loop.
    const double centreX = 16.0 + (WIDTH - 32.0) * 0.5 * (1.0 - std::cos(2.0 * M_PI * phase));
    const double centreY = HEIGHT / 2.0;
    const double radius = 12.0;
    for (int32_t row = 0; row < planes.height; ++row)
    {
        for (int32_t column = 0; column < planes.width; ++column)
        {
            const double dx = column - centreX;
            const double dy = row - centreY;
            const bool inDisc = dx * dx + dy * dy <= radius * radius;
            const double background = 40.0 + 80.0 * column / planes.width + 40.0 * row / planes.height;
            planes.y[row * planes.yStride + column] = Clamp(inDisc ? 225.0 : background);
        }
    }
    for (int32_t row = 0; row < planes.height / 2; ++row)
    {
        for (int32_t column = 0; column < planes.width / 2; ++column)
        {
            const double dx = column * 2.0 - centreX;
            const double dy = row * 2.0 - centreY;
            const bool inDisc = dx * dx + dy * dy <= radius * radius;
            const double shift =
                40.0 * std::sin(2.0 * M_PI * (phase + g_tint + static_cast<double>(column) / planes.width));
            planes.cb[row * planes.chromaStride + column] = Clamp(inDisc ? 128.0 : 150.0 + shift);
            planes.cr[row * planes.chromaStride + column] = Clamp(inDisc ? 128.0 : 110.0 - shift);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::fprintf(stderr, "usage: %s <output.ogv> [seconds [tint]]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : static_cast<double>(FRAMES) / FPS;
    if (!(seconds > 0.0 && seconds <= 60.0))
    {
        std::fprintf(stderr, "seconds must lie in (0, 60]\n");
        return 2;
    }
    g_tint = argc > 3 ? std::atof(argv[3]) : 0.0;
    VarnTest::TheoraTestVideoFormat format;
    format.width = WIDTH;
    format.height = HEIGHT;
    format.fpsNumerator = FPS;
    format.fpsDenominator = 1;
    format.frameCount = static_cast<int32_t>(seconds * FPS + 0.5);
    format.quality = 48;
    if (!VarnTest::WriteTheoraVideo(argv[1], format, &Paint))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
