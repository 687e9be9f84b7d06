#pragma once
// What the skeleton tests share: rotations from degrees and comparisons of
// vectors and rotations with a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace SkeletonTestSupport
{
using Quat = Varn::Math::Quaternion<float>;
using Vec3 = Varn::Math::Vector3<float>;

constexpr float PI = 3.14159265358979f;

// The rotation by degrees about the unit axis.
inline Quat AxisAngle(float degrees, const Vec3& axis)
{
    const float half = degrees * PI / 360.0f;
    return Quat(std::cos(half), axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half));
}

inline void ExpectNear(const Vec3& expected, const Vec3& actual, const std::string& what = "")
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// The same rotation (a quaternion and its negation are one).
inline void ExpectSameRotation(const Quat& expected, const Quat& actual, const std::string& what = "")
{
    const float dot =
        expected.w * actual.w + expected.x * actual.x + expected.y * actual.y + expected.z * actual.z;
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-4f)
        << what << ": (" << actual.w << ", " << actual.x << ", " << actual.y << ", " << actual.z << ")";
}
} // namespace SkeletonTestSupport
