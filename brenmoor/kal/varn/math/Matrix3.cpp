#include "varn/math/Matrix3.h"

#include <cmath>

#include "varn/base/Errors.h"

namespace Varn
{
namespace Math
{
Matrix3 Matrix3::FromAxisAngle(const Vector3<float>& axis, float angle)
{
    // Kept in this order and in floats: orientations read from data must come
    // out bit for bit the same on every run.
    const float half = angle * 3.1415927f / 180.0f * 0.5f;
    const float s = std::sin(half);
    const float w = std::cos(half);
    const float x = axis.x * s;
    const float y = axis.y * s;
    const float z = axis.z * s;

    Matrix3 r;
    r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[0][1] = 2.0f * (x * y - w * z);
    r.m[0][2] = 2.0f * (x * z + w * y);
    r.m[1][0] = 2.0f * (x * y + w * z);
    r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    r.m[1][2] = 2.0f * (y * z - w * x);
    r.m[2][0] = 2.0f * (x * z - w * y);
    r.m[2][1] = 2.0f * (y * z + w * x);
    r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return r;
}

Matrix3 Matrix3::FromEulerAngles(const EulerAngles& euler)
{
    static const Vector3<float> AXES[3] = {Vector3<float>(1.0f, 0.0f, 0.0f), Vector3<float>(0.0f, 1.0f, 0.0f),
                                           Vector3<float>(0.0f, 0.0f, 1.0f)};
    Matrix3 result;
    for (int i = 0; i < 3; ++i)
    {
        if (euler.axes[i] > 2)
        {
            Log("Invalid rotation axis in Euler angles", VARN_SOURCE, __LINE__);
            continue;
        }
        const Matrix3 rotation = FromAxisAngle(AXES[euler.axes[i]], euler.angles[i]);
        result = i == 0 ? rotation : result * rotation;
    }
    return result;
}

Matrix3 Matrix3::operator*(const Matrix3& other) const
{
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            r.m[row][col] =
                m[row][0] * other.m[0][col] + m[row][1] * other.m[1][col] + m[row][2] * other.m[2][col];
        }
    }
    return r;
}

Vector3<float> Matrix3::operator*(const Vector3<float>& v) const
{
    return Vector3<float>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}
} // namespace Math
} // namespace Varn
