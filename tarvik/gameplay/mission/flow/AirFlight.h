#pragma once
// The steps the air and air-transport waves (and their survival variants)
// share when they make a flying unit: where a group starts and which way it
// faces, the hunters' height, the spline as a sampled path, and the spline
// names their path messages and survival draws carry.
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <string>

namespace Tarvik
{
class World;
struct AIComp;
struct MovementComp;
struct SplineRecord;

// The steps air and transport waves share when they make a flying unit.
namespace AirFlight
{
// Where a group starts: the spawn point's node, else the spline's first
// point facing nowhere; turned towards the spline's first point when the
// spline has more than one. False when there is neither a node nor a point.
bool FindSpawnTransform(World& world, Varn::Entity spawnPoint, const SplineRecord* spline,
                        Varn::Math::Transform& transform);
// The report of a wave that has neither: the wave's words ("Wave ",
// "Transport wave "), its id, the point's and the spline's names.
std::string NoSpawnPlaceText(const char* wave, const Varn::UtfString& selfId,
                             const Varn::UtfString& spawnPoint, const Varn::UtfString& spline);
// The rotation whose X axis points from the position to the target, with
// Y = up x X and Z = X x Y.
Varn::Math::Quaternion<float> FacingRotation(const Varn::Math::Vector3<float>& from,
                                             const Varn::Math::Vector3<float>& to);
// Hunting units (chase, assault, kamikaze) keep the spawn height; the
// separation steering of the air wave's hunters is the caller's.
void SetUpHunting(MovementComp& movement, const AIComp& ai, const SplineRecord* spline,
                  const Varn::Math::Vector3<float>& position);
// The spline as the unit's path: 19 samples inside every segment, looped as
// the spline is, followed instead of hunted.
void FollowSpline(MovementComp& movement, const SplineRecord& spline);
// The spline name a path message carries: the name when the library holds
// it, else the shared invalid name.
Varn::UtfString PathSplineName(const Varn::UtfString& spline);
// The spline of a survival wave's reserved spawn point: "spline_" and the
// name; one the library does not hold is reported (and flown without)
// under the survival wave's source and line.
Varn::UtfString SurvivalSplineName(const Varn::UtfString& spawnPoint, const char* source, int32_t line);
} // namespace AirFlight
} // namespace Tarvik
