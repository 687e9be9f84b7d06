// Conversions between floats and 16-bit half floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "varn/math/Half.h"

namespace
{
using Varn::Math::FloatToHalf;
using Varn::Math::HalfToFloat;

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsHalfNan(uint32_t half)
{
    return (half & 0x7C00u) == 0x7C00u && (half & 0x3FFu) != 0;
}

// The magnitude of a finite half, worked out from its fields (0x7C00 gives 65536, the
// value just past the largest half, which is where rounding up to infinity starts).
double HalfMagnitude(uint32_t half)
{
    const int exponent = static_cast<int>((half >> 10) & 0x1F);
    const double fraction = static_cast<double>(half & 0x3FF);
    if (exponent == 0)
        return std::ldexp(fraction, -24);
    return std::ldexp(1024.0 + fraction, exponent - 25);
}

TEST(HalfFloatTest, NamedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {"0", 0.0f, 0x0000},
        {"-0", -0.0f, 0x8000},
        {"1", 1.0f, 0x3C00},
        {"-2", -2.0f, 0xC000},
        {"largest half", 65504.0f, 0x7BFF},
        {"just below the overflow tie", std::nextafter(65520.0f, 0.0f), 0x7BFF},
        {"overflow tie", 65520.0f, 0x7C00},
        {"negative overflow tie", -65520.0f, 0xFC00},
        {"far too large", 1e30f, 0x7C00},
        {"infinity", inf, 0x7C00},
        {"negative infinity", -inf, 0xFC00},
        {"NaN", nan, 0xFE00},
        {"negative NaN", -nan, 0xFE00},
        {"NaN with a payload", FromBits(0x7F800001u), 0xFE00},
        {"tie above 1 goes away from zero", 1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {"tie below -1 goes away from zero", -(1.0f + std::ldexp(1.0f, -11)), 0xBC01},
        {"smallest half denormal", std::ldexp(1.0f, -24), 0x0001},
        {"tie below the smallest denormal", std::ldexp(1.0f, -25), 0x0001},
        {"negative tie below the smallest denormal", -std::ldexp(1.0f, -25), 0x8001},
        {"just below that tie", std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000},
        {"2^-26", std::ldexp(1.0f, -26), 0x0000},
        {"negative 2^-30", -std::ldexp(1.0f, -30), 0x8000},
        {"float denormal", FromBits(0x00000001u), 0x0000},
        {"negative float denormal", FromBits(0x807FFFFFu), 0x8000},
        {"largest denormal rounds up to the smallest normal", std::ldexp(1023.5f, -24), 0x0400},
        {"smallest normal", std::ldexp(1.0f, -14), 0x0400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.what;

    EXPECT_EQ(std::ldexp(1.0f, -24), HalfToFloat(0x0001));
    EXPECT_EQ(65504.0f, HalfToFloat(0x7BFF));
    EXPECT_EQ(Bits(-0.0f), Bits(HalfToFloat(0x8000)));
    EXPECT_EQ(Bits(inf), Bits(HalfToFloat(0x7C00)));
    EXPECT_EQ(Bits(-inf), Bits(HalfToFloat(0xFC00)));
}

// Every half against its value worked out from its fields; every non-NaN half comes back
// unchanged through a float; every NaN becomes the one negative quiet NaN.
TEST(HalfFloatTest, EveryHalfConvertsExactlyAndRoundTrips)
{
    for (uint32_t half = 0; half <= 0xFFFFu; ++half)
    {
        SCOPED_TRACE(half);
        const float value = HalfToFloat(static_cast<uint16_t>(half));
        if (IsHalfNan(half))
        {
            EXPECT_EQ(0xFFC00000u, Bits(value));
            EXPECT_EQ(0xFE00u, FloatToHalf(value));
            continue;
        }
        if ((half & 0x7FFFu) == 0x7C00u)
            EXPECT_TRUE(std::isinf(value));
        else
            EXPECT_EQ(HalfMagnitude(half & 0x7FFFu), std::fabs(static_cast<double>(value)));
        EXPECT_EQ((half & 0x8000u) != 0, std::signbit(value));
        EXPECT_EQ(half, FloatToHalf(value));
    }
}

// Halfway between two neighbouring halves rounds away from zero, and the float just
// below halfway rounds towards zero, across the denormal and normal ranges of both signs.
TEST(HalfFloatTest, EveryMidpointRoundsAwayFromZero)
{
    for (uint32_t half = 0; half < 0x7C00u; ++half)
    {
        SCOPED_TRACE(half);
        // Two neighbouring halves differ in bit 11 at most: their midpoint is a float.
        const float mid = static_cast<float>((HalfMagnitude(half) + HalfMagnitude(half + 1)) / 2);
        const float below = std::nextafter(mid, 0.0f);
        EXPECT_EQ(half + 1, FloatToHalf(mid));
        EXPECT_EQ(half, FloatToHalf(below));
        EXPECT_EQ((half + 1) | 0x8000u, FloatToHalf(-mid));
        EXPECT_EQ(half | 0x8000u, FloatToHalf(-below));
    }
}
} // namespace
