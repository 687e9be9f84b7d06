#pragma once
// Quaternion helpers shared by the animation code: four-component dot
// product, normalising and normalised linear interpolation along the shorter
// arc.
#include "varn/math/Quaternion.h"

#include <cmath>

namespace Varn
{
namespace QuaternionOps
{
using Quat = Math::Quaternion<float>;

inline float Dot(const Quat& a, const Quat& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// The identity for a zero quaternion (there is no direction to keep).
inline Quat Normalised(const Quat& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length > 0.0f))
        return Quat();
    return Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

inline Quat Negated(const Quat& q)
{
    return Quat(-q.w, -q.x, -q.y, -q.z);
}

// a + (b - a) u, normalised, with b negated first when the two point apart.
inline Quat Nlerp(const Quat& a, Quat b, float u)
{
    if (Dot(a, b) < 0.0f)
        b = Negated(b);
    return Normalised(
        Quat(a.w + (b.w - a.w) * u, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u));
}
} // namespace QuaternionOps
} // namespace Varn
