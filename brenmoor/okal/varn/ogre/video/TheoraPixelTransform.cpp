#include "varn/ogre/video/TheoraPixelTransform.h"

#include <mutex>

int32_t TheoraYTable[256];
int32_t TheoraBUTable[256];
int32_t TheoraGUTable[256];
int32_t TheoraGVTable[256];
int32_t TheoraRVTable[256];

void CreateYuvToRgbTables()
{
    static std::once_flag filled;
    std::call_once(filled, [] {
        // BT.601 studio-range coefficients times 8192, rounded by + 0.5; the
        // products are taken in double precision and truncated toward zero.
        for (int32_t i = 0; i < 256; ++i)
        {
            TheoraYTable[i] = static_cast<int32_t>((i - 16) * 9535.988);
            TheoraBUTable[i] = static_cast<int32_t>((i - 128) * 16531.956);
            TheoraGUTable[i] = static_cast<int32_t>((i - 128) * 3203.572);
            TheoraGVTable[i] = static_cast<int32_t>((i - 128) * 6660.596);
            TheoraRVTable[i] = static_cast<int32_t>((i - 128) * 13074.932);
        }
    });
}

int32_t TheoraAlphaFromLuma(int32_t sample)
{
    if (sample <= 16)
        return 0;
    if (sample >= 235)
        return 255;
    return (sample - 16) * 255 / 219;
}

namespace
{
constexpr int NO_ALPHA = -1;

inline unsigned char Clamp13(int32_t value)
{
    const int32_t v = value >> 13;
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Walks the picture in 2 x 2 blocks (rows 2k and 2k+1, columns 2j and 2j+1),
// the chroma samples of a block shared by its four pixels, and hands each
// pixel to the layout's writer. Odd sizes, which Theora's coded frames never
// have, are handled by the guards on the second row and column.
template <int BPP, class Writer>
void ForEachBlock(const TheoraPixelTransform* t, Writer write)
{
    const uint32_t width = t->width;
    const uint32_t height = t->height;
    const size_t outRow = static_cast<size_t>(width) * BPP;
    for (uint32_t y = 0; y < height; y += 2)
    {
        const uint32_t rows = (y + 1 < height) ? 2 : 1;
        const unsigned char* cbRow = t->cb + static_cast<size_t>(y / 2) * t->cbStride;
        const unsigned char* crRow = t->cr + static_cast<size_t>(y / 2) * t->crStride;
        for (uint32_t x = 0; x < width; x += 2)
        {
            const uint32_t cols = (x + 1 < width) ? 2 : 1;
            const unsigned char cb = cbRow[x / 2];
            const unsigned char cr = crRow[x / 2];
            write.Block(cb, cr);
            for (uint32_t dy = 0; dy < rows; ++dy)
            {
                const unsigned char* yRow = t->y + static_cast<size_t>(y + dy) * t->yStride;
                unsigned char* out = t->out + (y + dy) * outRow;
                for (uint32_t dx = 0; dx < cols; ++dx)
                {
                    const uint32_t px = x + dx;
                    write.Pixel(out + static_cast<size_t>(px) * BPP, yRow, px, width);
                }
            }
        }
    }
}

// The alpha of the pixel at column x of a luma row: its sample in the right
// half of the coded frame.
inline int32_t AlphaSample(const unsigned char* yRow, uint32_t x, uint32_t width)
{
    return yRow[x + width];
}

template <int R, int G, int B, int A>
struct RgbWriter
{
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;

    void Block(unsigned char cb, unsigned char cr)
    {
        r = TheoraRVTable[cr];
        g = TheoraGUTable[cb] + TheoraGVTable[cr];
        b = TheoraBUTable[cb];
    }

    void Pixel(unsigned char* out, const unsigned char* yRow, uint32_t x, uint32_t width)
    {
        if constexpr (A != NO_ALPHA)
        {
            const int32_t sample = AlphaSample(yRow, x, width);
            if (sample <= 16)
            {
                // Fully transparent: no colour is worth computing.
                out[0] = out[1] = out[2] = out[3] = 0;
                return;
            }
            out[A] = static_cast<unsigned char>(TheoraAlphaFromLuma(sample));
        }
        const int32_t l = TheoraYTable[yRow[x]];
        out[R] = Clamp13(l + r);
        out[G] = Clamp13(l - g);
        out[B] = Clamp13(l + b);
    }
};

// Luma layouts: the sample once (Y) or three times (Y at Y, Y+1, Y+2).
template <int YCOUNT, int Y, int A>
struct GreyWriter
{
    void Block(unsigned char, unsigned char) {}

    void Pixel(unsigned char* out, const unsigned char* yRow, uint32_t x, uint32_t width)
    {
        const unsigned char v = yRow[x];
        for (int i = 0; i < YCOUNT; ++i)
            out[Y + i] = v;
        if constexpr (A != NO_ALPHA)
            out[A] = static_cast<unsigned char>(TheoraAlphaFromLuma(AlphaSample(yRow, x, width)));
    }
};

// YCbCr layouts: the pixel's own luma and its block's chroma at Y, Y+1, Y+2.
template <int Y, int A>
struct YuvWriter
{
    unsigned char cb = 0;
    unsigned char cr = 0;

    void Block(unsigned char blockCb, unsigned char blockCr)
    {
        cb = blockCb;
        cr = blockCr;
    }

    void Pixel(unsigned char* out, const unsigned char* yRow, uint32_t x, uint32_t width)
    {
        out[Y] = yRow[x];
        out[Y + 1] = cb;
        out[Y + 2] = cr;
        if constexpr (A != NO_ALPHA)
            out[A] = static_cast<unsigned char>(TheoraAlphaFromLuma(AlphaSample(yRow, x, width)));
    }
};

template <int BPP, int R, int G, int B, int A>
void ConvertRgb(TheoraPixelTransform* t)
{
    ForEachBlock<BPP>(t, RgbWriter<R, G, B, A>());
}

template <int BPP, int YCOUNT, int Y, int A>
void ConvertGrey(TheoraPixelTransform* t)
{
    ForEachBlock<BPP>(t, GreyWriter<YCOUNT, Y, A>());
}

template <int BPP, int Y, int A>
void ConvertYuv(TheoraPixelTransform* t)
{
    ForEachBlock<BPP>(t, YuvWriter<Y, A>());
}
} // namespace

const TheoraConverter TheoraConverters[TH_OUTPUT_MODE_COUNT] = {
    nullptr,
    &ConvertRgb<3, 0, 1, 2, NO_ALPHA>, // TH_RGB
    &ConvertRgb<4, 0, 1, 2, 3>,        // TH_RGBA
    &ConvertRgb<4, 0, 1, 2, NO_ALPHA>, // TH_RGBX
    &ConvertRgb<4, 1, 2, 3, 0>,        // TH_ARGB
    &ConvertRgb<4, 1, 2, 3, NO_ALPHA>, // TH_XRGB
    &ConvertRgb<3, 2, 1, 0, NO_ALPHA>, // TH_BGR
    &ConvertRgb<4, 2, 1, 0, 3>,        // TH_BGRA
    &ConvertRgb<4, 2, 1, 0, NO_ALPHA>, // TH_BGRX
    &ConvertRgb<4, 3, 2, 1, 0>,        // TH_ABGR
    &ConvertRgb<4, 3, 2, 1, NO_ALPHA>, // TH_XBGR
    &ConvertGrey<1, 1, 0, NO_ALPHA>,   // TH_GREY
    &ConvertGrey<3, 3, 0, NO_ALPHA>,   // TH_GREY3
    &ConvertGrey<4, 3, 0, 3>,          // TH_GREY3A
    &ConvertGrey<4, 3, 0, NO_ALPHA>,   // TH_GREY3X
    &ConvertGrey<4, 3, 1, 0>,          // TH_AGREY3
    &ConvertGrey<4, 3, 1, NO_ALPHA>,   // TH_XGREY3
    &ConvertYuv<3, 0, NO_ALPHA>,       // TH_YUV
    &ConvertYuv<4, 0, 3>,              // TH_YUVA
    &ConvertYuv<4, 0, NO_ALPHA>,       // TH_YUVX
    &ConvertYuv<4, 1, 0>,              // TH_AYUV
    &ConvertYuv<4, 1, NO_ALPHA>,       // TH_XYUV
};
