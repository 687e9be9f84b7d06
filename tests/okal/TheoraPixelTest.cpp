// Decoded 4:2:0 pictures written into frame buffers: BT.601 fixed-point RGB,
// the byte order of every layout, alpha from the right half of the luma
// plane, and bytes the layouts leave alone.
#include <gtest/gtest.h>

#include "varn/ogre/video/TheoraOutputMode.h"
#include "varn/ogre/video/TheoraPixelTransform.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr unsigned char FILL = 0xAB;

// A picture of width x height whose luma plane is twice as wide when it
// carries alpha (picture left, alpha right), with planes padded beyond their
// rows so that strides matter.
struct Picture
{
    uint32_t width;
    uint32_t height;
    uint32_t yStride;
    uint32_t cStride;
    std::vector<unsigned char> y;
    std::vector<unsigned char> cb;
    std::vector<unsigned char> cr;

    Picture(uint32_t w, uint32_t h, bool alpha)
        : width(w), height(h), yStride(w * (alpha ? 2 : 1) + 5), cStride(w / 2 + 3),
          y(static_cast<size_t>(yStride) * h, 0), cb(static_cast<size_t>(cStride) * (h / 2), 0),
          cr(static_cast<size_t>(cStride) * (h / 2), 0)
    {
    }

    unsigned char& Y(uint32_t row, uint32_t col) { return y[row * yStride + col]; }
    unsigned char& Cb(uint32_t row, uint32_t col) { return cb[row * cStride + col]; }
    unsigned char& Cr(uint32_t row, uint32_t col) { return cr[row * cStride + col]; }

    void Flat(unsigned char luma, unsigned char blue, unsigned char red)
    {
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < width; ++c)
                Y(r, c) = luma;
        std::fill(cb.begin(), cb.end(), blue);
        std::fill(cr.begin(), cr.end(), red);
    }

    void AlphaLuma(unsigned char sample)
    {
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < width; ++c)
                Y(r, width + c) = sample;
    }

    // Converts into a buffer prefilled with FILL plus a guard row of FILL.
    std::vector<unsigned char> Convert(TheoraOutputMode mode)
    {
        const uint32_t bpp = static_cast<uint32_t>(TheoraGetBytesPerPixel(mode));
        std::vector<unsigned char> out(static_cast<size_t>(width) * height * bpp + width * bpp, FILL);
        TheoraPixelTransform t;
        t.y = y.data();
        t.cb = cb.data();
        t.cr = cr.data();
        t.out = out.data();
        t.width = width;
        t.height = height;
        t.yStride = yStride;
        t.cbStride = cStride;
        t.crStride = cStride;
        TheoraConverters[mode](&t);
        return out;
    }
};

class TheoraPixelTest : public testing::Test
{
protected:
    void SetUp() override { CreateYuvToRgbTables(); }
};

TEST_F(TheoraPixelTest, TablesHoldTheTruncatedFixedPointProducts)
{
    // 219 x 9535.988 = 2088381.37; negative products truncate toward zero.
    EXPECT_EQ(0, TheoraYTable[16]);
    EXPECT_EQ(2088381, TheoraYTable[235]);
    EXPECT_EQ(-152575, TheoraYTable[0]);
    EXPECT_EQ(-2116090, TheoraBUTable[0]);
    EXPECT_EQ(-410057, TheoraGUTable[0]);
    EXPECT_EQ(845895, TheoraGVTable[255]);
    EXPECT_EQ(-1673591, TheoraRVTable[0]);
    EXPECT_EQ(0, TheoraRVTable[128]);
    // Filling again changes nothing.
    CreateYuvToRgbTables();
    EXPECT_EQ(2088381, TheoraYTable[235]);
}

TEST_F(TheoraPixelTest, LayoutSizesAndAlpha)
{
    const int32_t bytes[TH_OUTPUT_MODE_COUNT] = {0, 3, 4, 4, 4, 4, 3, 4, 4, 4, 4, 1, 3, 4, 4, 4, 4, 3, 4, 4, 4, 4};
    for (int32_t m = 0; m < TH_OUTPUT_MODE_COUNT; ++m)
    {
        const TheoraOutputMode mode = static_cast<TheoraOutputMode>(m);
        EXPECT_EQ(bytes[m], TheoraGetBytesPerPixel(mode)) << m;
        const bool alpha = mode == TH_RGBA || mode == TH_ARGB || mode == TH_BGRA || mode == TH_ABGR ||
                           mode == TH_GREY3A || mode == TH_AGREY3 || mode == TH_YUVA || mode == TH_AYUV;
        EXPECT_EQ(alpha, TheoraOutputModeHasAlpha(mode)) << m;
        EXPECT_EQ(m == 0, TheoraConverters[m] == nullptr) << m;
    }
    EXPECT_EQ(0, TheoraGetBytesPerPixel(static_cast<TheoraOutputMode>(22)));
    EXPECT_FALSE(TheoraOutputModeHasAlpha(static_cast<TheoraOutputMode>(-1)));
}

TEST_F(TheoraPixelTest, Bt601ColoursWithClamping)
{
    struct Case
    {
        unsigned char y, cb, cr;
        unsigned char r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},       // black
        {235, 128, 128, 254, 254, 254}, // white is 254: 2088381 >> 13
        {126, 128, 128, 128, 128, 128}, // mid grey
        {0, 128, 128, 0, 0, 0},         // below black clamps to 0
        {255, 128, 128, 255, 255, 255}, // above white clamps to 255
        {81, 90, 240, 254, 0, 0},       // studio red
        {145, 54, 34, 0, 255, 0},       // studio green
        {41, 240, 110, 0, 0, 255},      // studio blue
        {100, 200, 60, 0, 124, 243},    // unclamped green and blue, red below 0
        {16, 0, 255, 202, 0, 0},        // chroma extremes
        {235, 255, 0, 50, 255, 255},
    };
    for (const Case& c : cases)
    {
        Picture picture(2, 2, false);
        picture.Flat(c.y, c.cb, c.cr);
        const std::vector<unsigned char> out = picture.Convert(TH_RGB);
        for (int p = 0; p < 4; ++p)
        {
            EXPECT_EQ(c.r, out[p * 3 + 0]) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
            EXPECT_EQ(c.g, out[p * 3 + 1]) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
            EXPECT_EQ(c.b, out[p * 3 + 2]) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
        }
    }
}

// Every layout on one pixel value: Y 100, Cb 200, Cr 60 is R 0, G 124, B 243;
// alpha luma 126 is alpha 128. 'K' marks a byte that must keep FILL.
TEST_F(TheoraPixelTest, ByteOrderOfEveryLayout)
{
    constexpr int K = -1;
    struct Case
    {
        TheoraOutputMode mode;
        int bytes[4];
    };
    const Case cases[] = {
        {TH_RGB, {0, 124, 243, K}},    {TH_RGBA, {0, 124, 243, 128}}, {TH_RGBX, {0, 124, 243, K}},
        {TH_ARGB, {128, 0, 124, 243}}, {TH_XRGB, {K, 0, 124, 243}},   {TH_BGR, {243, 124, 0, K}},
        {TH_BGRA, {243, 124, 0, 128}}, {TH_BGRX, {243, 124, 0, K}},   {TH_ABGR, {128, 243, 124, 0}},
        {TH_XBGR, {K, 243, 124, 0}},   {TH_GREY, {100, K, K, K}},     {TH_GREY3, {100, 100, 100, K}},
        {TH_GREY3A, {100, 100, 100, 128}}, {TH_GREY3X, {100, 100, 100, K}}, {TH_AGREY3, {128, 100, 100, 100}},
        {TH_XGREY3, {K, 100, 100, 100}},   {TH_YUV, {100, 200, 60, K}},     {TH_YUVA, {100, 200, 60, 128}},
        {TH_YUVX, {100, 200, 60, K}},      {TH_AYUV, {128, 100, 200, 60}},  {TH_XYUV, {K, 100, 200, 60}},
    };
    for (const Case& c : cases)
    {
        const bool alpha = TheoraOutputModeHasAlpha(c.mode);
        const int bpp = TheoraGetBytesPerPixel(c.mode);
        Picture picture(4, 2, alpha);
        picture.Flat(100, 200, 60);
        if (alpha)
            picture.AlphaLuma(126);
        const std::vector<unsigned char> out = picture.Convert(c.mode);
        for (int p = 0; p < 8; ++p)
        {
            for (int i = 0; i < bpp; ++i)
            {
                const int expected = c.bytes[i] == K ? FILL : c.bytes[i];
                EXPECT_EQ(expected, out[p * bpp + i]) << "mode " << c.mode << " pixel " << p << " byte " << i;
            }
        }
        // Nothing is written past the packed rows.
        for (size_t i = static_cast<size_t>(8 * bpp); i < out.size(); ++i)
            ASSERT_EQ(FILL, out[i]) << "mode " << c.mode << " byte " << i;
    }
}

TEST_F(TheoraPixelTest, AlphaFromTheRightHalfOfTheLumaPlane)
{
    struct Case
    {
        unsigned char sample;
        int alpha;
    };
    const Case cases[] = {{0, 0}, {16, 0}, {17, 1}, {126, 128}, {234, 253}, {235, 255}, {255, 255}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.alpha, TheoraAlphaFromLuma(c.sample)) << int(c.sample);

        Picture picture(2, 2, true);
        picture.Flat(126, 128, 128);
        picture.AlphaLuma(c.sample);
        const std::vector<unsigned char> rgba = picture.Convert(TH_RGBA);
        if (c.sample <= 16)
        {
            // A transparent pixel is four zero bytes: no colour.
            EXPECT_EQ(0, rgba[0]);
            EXPECT_EQ(0, rgba[1]);
            EXPECT_EQ(0, rgba[2]);
        }
        else
        {
            EXPECT_EQ(128, rgba[0]);
            EXPECT_EQ(128, rgba[2]);
        }
        EXPECT_EQ(c.alpha, rgba[3]) << int(c.sample);

        // The luma and YCbCr layouts keep their samples when transparent.
        const std::vector<unsigned char> grey = picture.Convert(TH_GREY3A);
        EXPECT_EQ(126, grey[0]);
        EXPECT_EQ(126, grey[2]);
        EXPECT_EQ(c.alpha, grey[3]);
        const std::vector<unsigned char> ayuv = picture.Convert(TH_AYUV);
        EXPECT_EQ(c.alpha, ayuv[0]);
        EXPECT_EQ(126, ayuv[1]);
    }
}

// A 4 x 4 picture with a distinct luma per pixel, a distinct chroma per 2 x 2
// block and a distinct alpha per pixel: each pixel gets its own luma and
// alpha and its block's chroma, and rows are packed.
TEST_F(TheoraPixelTest, BlocksShareChromaAndRowsArePacked)
{
    Picture picture(4, 4, true);
    for (uint32_t r = 0; r < 4; ++r)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            picture.Y(r, c) = static_cast<unsigned char>(20 + r * 4 + c);
            picture.Y(r, 4 + c) = static_cast<unsigned char>(40 + r * 4 + c);
        }
    }
    for (uint32_t r = 0; r < 2; ++r)
    {
        for (uint32_t c = 0; c < 2; ++c)
        {
            picture.Cb(r, c) = static_cast<unsigned char>(100 + r * 2 + c);
            picture.Cr(r, c) = static_cast<unsigned char>(150 + r * 2 + c);
        }
    }
    const std::vector<unsigned char> out = picture.Convert(TH_YUVA);
    for (uint32_t r = 0; r < 4; ++r)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            const unsigned char* px = &out[(r * 4 + c) * 4];
            EXPECT_EQ(20 + r * 4 + c, px[0]) << r << "," << c;
            EXPECT_EQ(100 + (r / 2) * 2 + c / 2, px[1]) << r << "," << c;
            EXPECT_EQ(150 + (r / 2) * 2 + c / 2, px[2]) << r << "," << c;
            EXPECT_EQ(TheoraAlphaFromLuma(static_cast<int32_t>(40 + r * 4 + c)), px[3]) << r << "," << c;
        }
    }

    // The RGB path reads the same block's chroma: a grey luma with the
    // lower-right block's chroma converts to the colour of that block.
    Picture one(2, 2, false);
    one.Flat(picture.Y(3, 3), picture.Cb(1, 1), picture.Cr(1, 1));
    const std::vector<unsigned char> expected = one.Convert(TH_RGB);
    Picture noAlpha(4, 4, false);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            noAlpha.Y(r, c) = picture.Y(r, c);
    noAlpha.cb.assign(noAlpha.cb.size(), 0);
    noAlpha.cr.assign(noAlpha.cr.size(), 0);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c)
        {
            noAlpha.Cb(r, c) = picture.Cb(r, c);
            noAlpha.Cr(r, c) = picture.Cr(r, c);
        }
    const std::vector<unsigned char> rgb = noAlpha.Convert(TH_RGB);
    EXPECT_EQ(expected[0], rgb[(3 * 4 + 3) * 3 + 0]);
    EXPECT_EQ(expected[1], rgb[(3 * 4 + 3) * 3 + 1]);
    EXPECT_EQ(expected[2], rgb[(3 * 4 + 3) * 3 + 2]);
}
} // namespace
