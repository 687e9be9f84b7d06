#pragma once
// Turning a turret's aim bones towards a point: a yaw bone turned about its
// local Z axis and a pitch bone turned about its local Y axis (one bone may do
// both), each by at most a step angle per call, within the per-bone limits of
// the skeleton's constraint set. A bone's aim axis is its local X axis.
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

namespace Varn
{
class Bone;
class SkeletonConstraintDesc;
} // namespace Varn

namespace Tarvik
{
struct BoneAimResult
{
    // Every bone reached the orientation that points it at the target.
    bool aimed = true;
    // A constraint held a bone back (it was turned past one of its limits).
    bool limited = false;
};

// Turns the yaw bone, then the pitch bone, by at most maxStepDegrees each
// towards target (a world point); owner is the world transform of the node
// the skeleton hangs on. Without constraints every bone turns freely. A
// missing bone stands in for the other; without bones nothing turns and the
// result is not aimed. True when aimed and not limited.
bool AimBonesTowards(Varn::Bone* pitch, Varn::Bone* yaw, float maxStepDegrees,
                     const Varn::SkeletonConstraintDesc* constraints, const Varn::Math::Transform& owner,
                     const Varn::Math::Vector3<float>& target, BoneAimResult* result = nullptr);
} // namespace Tarvik
