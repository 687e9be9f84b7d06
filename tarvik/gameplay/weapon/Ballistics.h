#pragma once
// Plain ballistic flight under gravity pulling along -Z, as the artillery
// turrets aim and the artillery shells fly: a shell leaves its start at a
// fixed elevation with the speed that makes its arc pass through the target.
// Angles are radians; a horizontal direction is the XY part of a vector,
// normalised when it is long enough to have one.
//
// The debug drawing of an arc appends boxes to a shared list of debug
// primitives that lives for the whole process; the list is kept bounded so
// that a long session with the drawing on cannot grow it without end.
#include "varn/SharedPtr.h"
#include "varn/container/Vector.h"
#include "varn/entity/Primitive.h"
#include "varn/math/Vector.h"

#include <cstddef>

namespace Tarvik
{
namespace Ballistics
{
using Vec3 = Varn::Math::Vector3<float>;
using PrimitiveList = Varn::Vector<Varn::SharedPtr<Varn::Primitive>>;

// The elevation of every artillery launch: 45 degrees.
constexpr float LAUNCH_ANGLE = 0.7853982f;
// Gravity of one unit of a turret's "gravity_factor".
constexpr float GRAVITY = 9.81f;
// Time step and end of the simulated flight the debug drawing shows.
constexpr float DEBUG_TIME_STEP = 0.1f;
constexpr float DEBUG_TIME_LIMIT = 6.0f;
// The most debug primitives the shared list keeps; the oldest go first.
constexpr size_t DEBUG_PRIMITIVE_LIMIT = 4096;
// The configuration key that turns the debug drawing on (value 1).
constexpr const char* DEBUG_KEY = "weapon_artillery_debug";

struct Solution
{
    float angle = LAUNCH_ANGLE;
    float speed = 0.0f;
    // Unit length when the target lies to one side of the start.
    Vec3 direction;
};

// The XY part of v, normalised when its length exceeds 2^-23.
Vec3 HorizontalDirection(const Vec3& v);
// Where a shell launched along the horizontal direction with the speed and
// elevation is after t seconds, relative to its start.
Vec3 Displacement(float t, const Vec3& horizontal, float speed, float angle, float gravity);
// Seconds until the shell is back at its start height.
float FlightTime(float speed, float angle, float gravity);
// The launch speed that carries a shell from start through target at the
// elevation. A target the elevation cannot reach (straight above or below
// the start, or on the line of the launch itself) gives 0.
float SpeedForElevation(const Vec3& start, const Vec3& target, float angle, float gravity);
// The 45-degree solution: the speed for that elevation and the launch
// direction, the horizontal direction to the target turned up by it.
Solution Solve45(const Vec3& start, const Vec3& target, float gravity);

// Whether the configuration asks for the debug drawing of artillery arcs.
bool IsDebugDrawingOn();
// The debug drawing of a launch: a box at the target, then one at each 0.1 s
// of the flight from start, stopping after the first point below the
// target's height or when the time reaches 6 s. The oldest primitives of the
// list are dropped so that it never holds more than DEBUG_PRIMITIVE_LIMIT.
void AppendDebugArc(PrimitiveList& primitives, const Vec3& start, const Vec3& target,
                    const Solution& solution, float gravity);
} // namespace Ballistics
} // namespace Tarvik
