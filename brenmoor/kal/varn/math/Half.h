#pragma once
// 16-bit IEEE 754 half floats (sign, 5-bit exponent with bias 15, 10-bit
// fraction), used where two input values are packed into one 32-bit word.
//
// The conversion to half rounds on the first dropped bit alone, so ties go
// away from zero (1 + 2^-11 becomes 1 + 2^-10, not 1): packed values depend on
// it, so it stays this way rather than rounding to nearest even.
#include <cstdint>

namespace Varn
{
namespace Math
{
// Half infinity; the negative sign bit is 0x8000.
constexpr uint16_t HALF_INFINITY = 0x7C00;
// What every NaN converts to, whatever its sign and payload.
constexpr uint16_t HALF_NAN = 0xFE00;

// Zeros keep their sign; float denormals become zero with their sign; values
// from 65520 up (in magnitude) and infinities become infinity with their sign;
// magnitudes below 2^-25 become zero; the rest round to the nearest half, ties
// away from zero.
uint16_t FloatToHalf(float value);

// Exact for every half that is not a NaN (denormals included); every half NaN
// gives the negative quiet float NaN with an all-zero payload (0xFFC00000).
float HalfToFloat(uint16_t half);
} // namespace Math
} // namespace Varn
