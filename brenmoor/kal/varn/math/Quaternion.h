#pragma once
// Rotation quaternions, stored w first. A rotation about the unit axis a by
// the angle t is (cos(t/2), a sin(t/2)); a new quaternion is the identity.
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
template <class T>
struct Quaternion
{
    T w = T(1);
    T x = T(0);
    T y = T(0);
    T z = T(0);

    constexpr Quaternion() = default;
    constexpr Quaternion(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

    // The Hamilton product this * q: applied to a vector, q acts first.
    Quaternion operator*(const Quaternion& q) const
    {
        return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z, //
                          w * q.x + x * q.w + y * q.z - z * q.y, //
                          w * q.y - x * q.z + y * q.w + z * q.x, //
                          w * q.z + x * q.y - y * q.x + z * q.w);
    }
    Quaternion& operator*=(const Quaternion& q) { return *this = *this * q; }

    Quaternion Conjugate() const { return Quaternion(w, -x, -y, -z); }

    // Rotates v: the vector part of q (0, v) conj(q). The quaternion is taken
    // to be of unit length; nothing rescales the result.
    Vector3<T> operator*(const Vector3<T>& v) const
    {
        const Quaternion rotated = (*this * Quaternion(T(0), v.x, v.y, v.z)) * Conjugate();
        return Vector3<T>(rotated.x, rotated.y, rotated.z);
    }

    bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
};
} // namespace Math
} // namespace Varn
