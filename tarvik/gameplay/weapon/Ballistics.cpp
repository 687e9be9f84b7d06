#include "tarvik/gameplay/weapon/Ballistics.h"

#include "varn/app/config/Config.h"
#include "varn/math/Quaternion.h"

#include <cmath>

namespace Tarvik
{
namespace Ballistics
{
namespace
{
// 2^-23: below it a horizontal offset has no direction worth taking.
constexpr float HORIZONTAL_EPSILON = 1.1920929e-7f;
// Below it the speed formula divides by (almost) nothing.
constexpr float DENOMINATOR_EPSILON = 1e-6f;

const Varn::Math::Vector4<float> TARGET_FILL(1.0f, 0.0f, 0.0f, 1.0f);
const Varn::Math::Vector4<float> TARGET_EDGE(0.5f, 0.0f, 0.0f, 1.0f);
const Varn::Math::Vector4<float> ARC_FILL(0.0f, 1.0f, 0.0f, 0.6f);
const Varn::Math::Vector4<float> ARC_EDGE(0.0f, 1.0f, 0.0f, 0.3f);

void AppendBox(PrimitiveList& primitives, const Vec3& position, const Varn::Math::Vector4<float>& fill,
               const Varn::Math::Vector4<float>& edge)
{
    Varn::SharedPtr<Varn::Primitive> box = Varn::MakeShared<Varn::BoxPrimitive>(
        position, Varn::Math::Quaternion<float>(), Vec3(1.0f, 1.0f, 1.0f), fill, edge);
    if (box)
        primitives.push_back(box);
}
} // namespace

Vec3 HorizontalDirection(const Vec3& v)
{
    Vec3 horizontal(v.x, v.y, 0.0f);
    const float length = std::sqrt(horizontal.x * horizontal.x + horizontal.y * horizontal.y);
    if (length > HORIZONTAL_EPSILON)
    {
        horizontal.x /= length;
        horizontal.y /= length;
    }
    return horizontal;
}

Vec3 Displacement(float t, const Vec3& horizontal, float speed, float angle, float gravity)
{
    const float across = t * speed * std::cos(angle);
    return Vec3(across * horizontal.x, across * horizontal.y,
                t * speed * std::sin(angle) - gravity * t * t * 0.5f);
}

float FlightTime(float speed, float angle, float gravity)
{
    const float up = speed * std::sin(angle);
    return (up + std::sqrt(up * up + 2.0f * gravity)) / gravity;
}

float SpeedForElevation(const Vec3& start, const Vec3& target, float angle, float gravity)
{
    const Vec3 d = target - start;
    const float across = std::sqrt(d.x * d.x + d.y * d.y);
    const float slope = std::tan(angle);
    const float denominator = std::fabs(slope * across - d.z);
    // Straight above or below, or on the launch line: no arc of this
    // elevation passes through the target (the formula would divide by 0).
    if (across <= HORIZONTAL_EPSILON || denominator <= DENOMINATOR_EPSILON)
        return 0.0f;
    const float horizontalSpeed = std::sqrt(gravity * 0.5f * across * across / denominator);
    const float verticalSpeed = slope * horizontalSpeed;
    return std::sqrt(horizontalSpeed * horizontalSpeed + verticalSpeed * verticalSpeed);
}

Solution Solve45(const Vec3& start, const Vec3& target, float gravity)
{
    Solution solution;
    solution.angle = LAUNCH_ANGLE;
    solution.speed = SpeedForElevation(start, target, LAUNCH_ANGLE, gravity);
    // The horizontal direction turned up by the angle about the horizontal
    // axis across it.
    const Vec3 horizontal = HorizontalDirection(target - start);
    const float c = std::cos(LAUNCH_ANGLE);
    solution.direction = Vec3(horizontal.x * c, horizontal.y * c, std::sin(LAUNCH_ANGLE));
    return solution;
}

bool IsDebugDrawingOn()
{
    const Varn::Config* config = Varn::Config::Instance();
    int32_t value = 0;
    if (config != nullptr)
        config->GetValue<int32_t>(DEBUG_KEY, value, 0);
    return value == 1;
}

void AppendDebugArc(PrimitiveList& primitives, const Vec3& start, const Vec3& target,
                    const Solution& solution, float gravity)
{
    AppendBox(primitives, target, TARGET_FILL, TARGET_EDGE);
    const Vec3 horizontal = HorizontalDirection(target - start);
    // Steps counted, not summed, so that 0.1 s steps do not drift.
    for (int step = 0;; ++step)
    {
        const float t = static_cast<float>(step) * DEBUG_TIME_STEP;
        if (t >= DEBUG_TIME_LIMIT)
            break;
        const Vec3 point = start + Displacement(t, horizontal, solution.speed, solution.angle, gravity);
        AppendBox(primitives, point, ARC_FILL, ARC_EDGE);
        if (point.z < target.z)
            break;
    }
    if (primitives.size() > DEBUG_PRIMITIVE_LIMIT)
        primitives.erase(primitives.begin(),
                         primitives.begin() +
                             static_cast<std::ptrdiff_t>(primitives.size() - DEBUG_PRIMITIVE_LIMIT));
}
} // namespace Ballistics
} // namespace Tarvik
