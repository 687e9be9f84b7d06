#include "tarvik/app/MenuCamera.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace MenuCamera
{
namespace
{
using Quat = Varn::Math::Quaternion<float>;
using Vec3 = Varn::Math::Vector3<float>;

constexpr float SNAP_DISTANCE = 0.01f;
constexpr float LEAST_ANGLE_DEGREES = 2.0f;
constexpr float BACKGROUND_DISTANCE = 150.0f;
constexpr float PI = 3.1415927f;
constexpr float MISSION_SELECT_OFFSET = -45.0f;
constexpr float MAIN_OFFSET = 0.0f;
const Vec3 MISSION_SELECT_LIGHT(0.554f, 0.697f, -0.456f);
const Vec3 MAIN_LIGHT(0.806f, -0.126f, -0.578f);

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 Normalised(Vec3 v)
{
    v.Normalise();
    return v;
}

Vec3 EaseVector(const Vec3& current, const Vec3& target, float t)
{
    if ((target - current).Length() > SNAP_DISTANCE)
        return current * (1.0f - t) + target * t;
    return target;
}

// The rotation whose matrix has the columns x, y and z.
Quat FromAxes(const Vec3& x, const Vec3& y, const Vec3& z)
{
    const float trace = x.x + y.y + z.z;
    Quat q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = Quat(0.25f * s, (y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s);
    }
    else if (x.x > y.y && x.x > z.z)
    {
        const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
        q = Quat((y.z - z.y) / s, 0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s);
    }
    else if (y.y > z.z)
    {
        const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
        q = Quat((z.x - x.z) / s, (y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s);
    }
    else
    {
        const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
        q = Quat((x.y - y.x) / s, (z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s);
    }
    return q;
}

float Dot(const Quat& a, const Quat& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

const char* const MISSION_SELECT_SCREEN = "gui/menu/mission_select";
const char* const MISSION_SELECT_MARKER = "logic/earth_center";
const char* const MAIN_MARKER = "logic/earth_right";
const char* const BACKGROUND_MARKER = "logic/earth_background";

Target ChooseTarget(bool missionSelectShown, const MenuCameraTransform& missionSelectAnchor,
                    const MenuCameraTransform& mainAnchor)
{
    const MenuCameraTransform& anchor = missionSelectShown ? missionSelectAnchor : mainAnchor;
    Target target;
    target.orientation = anchor.orientation;
    target.position = anchor.position;
    target.lightDirection = missionSelectShown ? MISSION_SELECT_LIGHT : MAIN_LIGHT;
    target.offset = missionSelectShown ? MISSION_SELECT_OFFSET : MAIN_OFFSET;
    return target;
}

Pose Ease(const Pose& current, const Target& target, float dt)
{
    const float t = std::min(1.0f, std::max(0.0f, dt));
    Pose next = current;
    next.position = EaseVector(current.position, target.position, t);
    next.lightDirection = EaseVector(current.lightDirection, target.lightDirection, t);
    const float c = std::min(1.0f, std::max(-1.0f, Dot(current.orientation, target.orientation)));
    if (2.0f * std::acos(c) * 180.0f / PI > LEAST_ANGLE_DEGREES)
        next.orientation = Slerp(current.orientation, target.orientation, t);
    next.offset = target.offset;
    if (std::fabs(current.offset - target.offset) > SNAP_DISTANCE)
        next.offset = t * target.offset + (1.0f - t) * current.offset;
    return next;
}

void ToCameraOrientation(MenuCameraTransform& transform)
{
    // Columns (0, -1, 0), (0, 0, 1), (-1, 0, 0): the images of local X, Y, Z.
    static const Quat R = FromAxes(Vec3(0.0f, -1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), Vec3(-1.0f, 0.0f, 0.0f));
    transform.orientation = transform.orientation * R;
}

void PlaceBackground(const Vec3& cameraPosition, const Quat& cameraOrientation, float offset, Vec3& position,
                     Quat& orientation)
{
    const Vec3 forward = cameraOrientation * Vec3(0.0f, 0.0f, -1.0f);
    position = cameraPosition + forward * BACKGROUND_DISTANCE;
    position.x += offset;
    const Vec3 d = Normalised(cameraPosition - position);
    const Vec3 side = Normalised(Cross(Vec3(0.0f, 0.0f, 1.0f), d));
    const Vec3 up = Normalised(Cross(d, side));
    orientation = FromAxes(d, side, up);
}

Quat Slerp(const Quat& from, const Quat& to, float t)
{
    Quat target = to;
    float cosine = Dot(from, to);
    if (cosine < 0.0f)
    {
        target = Quat(-to.w, -to.x, -to.y, -to.z);
        cosine = -cosine;
    }
    float a = 1.0f - t;
    float b = t;
    if (cosine < 0.9995f)
    {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        a = std::sin((1.0f - t) * angle) / sine;
        b = std::sin(t * angle) / sine;
    }
    Quat q(a * from.w + b * target.w, a * from.x + b * target.x, a * from.y + b * target.y,
           a * from.z + b * target.z);
    const float length = std::sqrt(Dot(q, q));
    if (length > 1.1920929e-7f)
        q = Quat(q.w / length, q.x / length, q.y / length, q.z / length);
    return q;
}
} // namespace MenuCamera
} // namespace Tarvik
