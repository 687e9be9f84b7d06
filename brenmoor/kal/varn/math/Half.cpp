#include "varn/math/Half.h"

#include <cstring>

namespace Varn
{
namespace Math
{
namespace
{
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Float exponent bias 127 minus half exponent bias 15.
constexpr int32_t EXPONENT_SHIFT = 112;
constexpr uint32_t FLOAT_NAN = 0xFFC00000u;
constexpr uint32_t FLOAT_INFINITY = 0x7F800000u;
} // namespace

uint16_t FloatToHalf(float value)
{
    const uint32_t bits = BitsOf(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    const uint32_t fraction = bits & 0x7FFFFFu;

    // Zeros and float denormals alike: far below the smallest half.
    if (exponent == 0)
        return sign;
    if (exponent == 0xFF)
        return fraction == 0 ? static_cast<uint16_t>(sign | HALF_INFINITY) : HALF_NAN;

    const int32_t e = exponent - EXPONENT_SHIFT;
    if (e >= 31)
        return static_cast<uint16_t>(sign | HALF_INFINITY);
    if (e <= 0)
    {
        // A half denormal: the fraction with its hidden bit, shifted down to
        // units of 2^-24.
        const uint32_t mantissa = fraction | 0x800000u;
        const int32_t shift = 14 - e;
        if (shift > 24)
            return sign;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u)
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (fraction >> 13);
    // A carry out of the fraction raises the exponent, up to infinity.
    if (fraction & 0x1000u)
        ++half;
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    int32_t exponent = (half >> 10) & 0x1F;
    uint32_t fraction = half & 0x3FFu;

    if (exponent == 0)
    {
        if (fraction == 0)
            return FloatOf(sign);
        // A denormal: move the leading one up to the hidden bit.
        exponent = 1;
        while ((fraction & 0x400u) == 0)
        {
            fraction <<= 1;
            --exponent;
        }
        fraction &= 0x3FFu;
    }
    else if (exponent == 31)
    {
        return FloatOf(fraction == 0 ? (sign | FLOAT_INFINITY) : FLOAT_NAN);
    }
    return FloatOf(sign | (static_cast<uint32_t>(exponent + EXPONENT_SHIFT) << 23) | (fraction << 13));
}
} // namespace Math
} // namespace Varn
