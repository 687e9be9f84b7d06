#pragma once
// Numeric helpers of the gameplay code: rounding at a threshold, a float cut
// to an int32 whatever its value, and clamping
// a rotation about one axis to an arc.
#include <cstdint>

#include "varn/math/Quaternion.h"

namespace Varn
{
namespace Math
{
// Rounds away from zero when the fraction of |x| reaches threshold, towards
// zero otherwise: RoundAt(x, 0.5f) rounds halves away from zero. Values
// beyond the 32-bit range give the nearest 32-bit value, NaN gives 0.
int32_t RoundAt(float x, float threshold);
// Cuts toward zero, as a cast does where it is defined: values beyond the
// 32-bit range give the nearest 32-bit value, NaN gives 0.
int32_t TruncateToInt32(float x);

// Each treats input as a rotation about one coordinate axis (only its w and
// that axis's component are read) and writes to output the nearest rotation
// about that axis whose angle lies in the arc from angleA to angleB (radians).
// The other two vector components of output are 0. A rotation inside the arc
// comes back normalised; one outside becomes the nearer end of the arc (the
// end B on a tie). Returns false only for an input without a rotation (w and
// the axis component both 0): output is then the rotation to the middle of
// the arc.
bool ClampDirectionToArcY(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                          float angleB);
bool ClampDirectionToArcX(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                          float angleB);
bool ClampDirectionToArc(Quaternion<float>& output, const Quaternion<float>& input, float angleA,
                         float angleB);
} // namespace Math
} // namespace Varn
