#pragma once
// 3x3 rotation matrices and the Euler-angle form that data files use for
// orientations.
#include <cstdint>

#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
// Three rotations given in degrees: angle i turns about the axis named by
// axes[i] (0 = X, 1 = Y, 2 = Z).
struct EulerAngles
{
    float angles[3] = {0.0f, 0.0f, 0.0f};
    uint32_t axes[3] = {0, 1, 2};
};

// Nine floats row by row. A matrix acts on column vectors: v' = M v.
struct Matrix3
{
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // The rotation by angle degrees about a unit axis, built through its
    // quaternion in single precision.
    static Matrix3 FromAxisAngle(const Vector3<float>& axis, float angle);
    // R0 R1 R2 with Ri the rotation by angles[i] about axes[i]: applied to a
    // vector, the last rotation acts first. An axis index above 2 names no
    // axis: it is logged and its rotation left out.
    static Matrix3 FromEulerAngles(const EulerAngles& euler);

    Matrix3 operator*(const Matrix3& other) const;
    Vector3<float> operator*(const Vector3<float>& v) const;
};
} // namespace Math
} // namespace Varn
