#include "varn/math/Orientation.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace Math
{
namespace
{
constexpr float SMALL_LENGTH = 1.1920929e-7f;
constexpr float PI = 3.14159265358979f;

Vector3<float> Cross(const Vector3<float>& a, const Vector3<float>& b)
{
    return Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot4(const Quaternion<float>& a, const Quaternion<float>& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

Quaternion<float> QuaternionFromAxes(const Vector3<float>& x, const Vector3<float>& y, const Vector3<float>& z)
{
    const float m[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion<float> q;
    if (trace > 0.0f)
    {
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = (m[2][1] - m[1][2]) * root;
        q.y = (m[0][2] - m[2][0]) * root;
        q.z = (m[1][0] - m[0][1]) * root;
        return q;
    }
    static const int NEXT[3] = {1, 2, 0};
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    const int j = NEXT[i];
    const int k = NEXT[j];
    float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    float* axis[3] = {&q.x, &q.y, &q.z};
    *axis[i] = 0.5f * root;
    root = 0.5f / root;
    q.w = (m[k][j] - m[j][k]) * root;
    *axis[j] = (m[j][i] + m[i][j]) * root;
    *axis[k] = (m[k][i] + m[i][k]) * root;
    return q;
}

Vector3<float> Normalised(const Vector3<float>& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= SMALL_LENGTH)
        return v;
    return Vector3<float>(v.x / length, v.y / length, v.z / length);
}

Quaternion<float> LookRotation(const Vector3<float>& direction)
{
    const Vector3<float> x = Normalised(direction);
    const Vector3<float> y = Normalised(Cross(Vector3<float>(0.0f, 0.0f, 1.0f), x));
    const Vector3<float> z = Cross(x, y);
    return QuaternionFromAxes(x, y, z);
}

Quaternion<float> HeadingRotation(const Vector3<float>& direction)
{
    const float degrees = std::atan2(-direction.x, direction.y) * 180.0f / PI + 90.0f;
    return AxisAngleDegrees(Vector3<float>(0.0f, 0.0f, 1.0f), degrees);
}

Quaternion<float> AxisAngleDegrees(const Vector3<float>& axis, float degrees)
{
    const float half = degrees * PI / 360.0f;
    const float s = std::sin(half);
    return Quaternion<float>(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

Quaternion<float> NormalisedQuaternion(const Quaternion<float>& q)
{
    const float length = std::sqrt(Dot4(q, q));
    if (length == 0.0f)
        return q;
    return Quaternion<float>(q.w / length, q.x / length, q.y / length, q.z / length);
}

Quaternion<float> Slerp(const Quaternion<float>& from, const Quaternion<float>& to, float t, bool shortestPath)
{
    float cosine = Dot4(from, to);
    Quaternion<float> end = to;
    if (shortestPath && cosine < 0.0f)
    {
        cosine = -cosine;
        end = Quaternion<float>(-to.w, -to.x, -to.y, -to.z);
    }
    float a;
    float b;
    if (std::fabs(cosine) < 0.9999999f)
    {
        const float sine = std::sqrt(1.0f - cosine * cosine);
        const float angle = std::atan2(sine, cosine);
        a = std::sin((1.0f - t) * angle) / sine;
        b = std::sin(t * angle) / sine;
        return Quaternion<float>(a * from.w + b * end.w, a * from.x + b * end.x, a * from.y + b * end.y,
                                 a * from.z + b * end.z);
    }
    a = 1.0f - t;
    b = t;
    return NormalisedQuaternion(Quaternion<float>(a * from.w + b * end.w, a * from.x + b * end.x,
                                                  a * from.y + b * end.y, a * from.z + b * end.z));
}

bool WithinAngle(const Quaternion<float>& a, const Quaternion<float>& b, float tolerance)
{
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, Dot4(a, b))));
    return std::fabs(angle) <= tolerance || std::fabs(angle - PI) <= tolerance;
}
} // namespace Math
} // namespace Varn
