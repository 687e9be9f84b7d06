#pragma once
// Orientation arithmetic done by the render library's quaternion, for the
// steering code that must turn exactly as that library turns.
#include "varn/math/Quaternion.h"

namespace Varn
{
// The render library's spherical interpolation from `from` (t = 0) to `to`
// (t = 1); with shortestPath the shorter arc. Near-equal orientations are
// blended linearly and normalised, as the library does.
Math::Quaternion<float> OgreSlerp(float t, const Math::Quaternion<float>& from, const Math::Quaternion<float>& to,
                                  bool shortestPath = true);
} // namespace Varn
