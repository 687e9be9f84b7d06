#include "tarvik/gameplay/weapon/BoneAim.h"

#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"
#include "varn/math/MathUtils.h"
#include "varn/math/Orientation.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
// Named apart: sources are compiled in batches that share one anonymous
// namespace.
namespace BoneAimParts
{
using Quat = Varn::Math::Quaternion<float>;
using Vec3 = Varn::Math::Vector3<float>;
using Varn::Math::Transform;

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.2831855f;
constexpr float EPSILON = 1.1920929e-7f;
// Orientations this close (four-component dot product) turn the short way
// without looking at the limits.
constexpr float NEAR_DOT = 0.95f;
// A path sample that a limit moves further than this is blocked.
constexpr float BLOCKED_DOT = 1.0f - 0.01f;
constexpr int PATH_SAMPLES = 10;

float Dot4(const Quat& a, const Quat& b)
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Quat Negated(const Quat& q)
{
    return Quat(-q.w, -q.x, -q.y, -q.z);
}

Transform Combine(const Transform& parent, const Transform& local)
{
    const Vec3 scaled(parent.scale.x * local.position.x, parent.scale.y * local.position.y,
                      parent.scale.z * local.position.z);
    Transform out;
    out.orientation = parent.orientation * local.orientation;
    out.position = parent.position + parent.orientation * scaled;
    out.scale =
        Vec3(parent.scale.x * local.scale.x, parent.scale.y * local.scale.y, parent.scale.z * local.scale.z);
    return out;
}

// The world point expressed in the frame.
Vec3 ToLocal(const Transform& frame, const Vec3& point)
{
    const Vec3 turned = frame.orientation.Conjugate() * (point - frame.position);
    auto divide = [](float v, float s) { return s != 0.0f ? v / s : v; };
    return Vec3(divide(turned.x, frame.scale.x), divide(turned.y, frame.scale.y),
                divide(turned.z, frame.scale.z));
}

// One axis a step turns about: the plane the aim direction is flattened to
// and the rotation axis.
struct StepAxis
{
    Vec3 mask;
    Vec3 axis;
    Varn::SkeletonConstraintDesc::Axis limitAxis;
};

const StepAxis YAW_STEP{Vec3(1.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), Varn::SkeletonConstraintDesc::YAW};
const StepAxis PITCH_STEP{Vec3(1.0f, 0.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f),
                          Varn::SkeletonConstraintDesc::PITCH};

struct Limits
{
    float min = -TWO_PI;
    float max = TWO_PI;
};

Limits FindLimits(const Varn::SkeletonConstraintDesc* constraints, const Varn::Bone& bone,
                  const StepAxis& step)
{
    Limits limits;
    if (constraints == nullptr)
        return limits;
    const Varn::SkeletonConstraintDesc::BoneConstraint* entry =
        constraints->FindBoneConstraint(bone.GetNameId().GetValue());
    if (entry == nullptr || entry->limited[step.limitAxis] == 0)
        return limits;
    // Sets keep their bounds in file order, which may put the larger first.
    limits.min = std::min(entry->min[step.limitAxis], entry->max[step.limitAxis]);
    limits.max = std::max(entry->min[step.limitAxis], entry->max[step.limitAxis]);
    return limits;
}

// Whether the short way from current to wanted stays inside the arc about
// the step's axis, both measured against the reference orientation.
bool ShortWayAllowed(const Quat& current, const Quat& wanted, const Quat& reference, const Limits& limits,
                     const StepAxis& step)
{
    if (Dot4(current, wanted) > NEAR_DOT)
        return true;
    if (std::fabs(limits.min) + EPSILON >= TWO_PI && std::fabs(limits.max) + EPSILON >= TWO_PI)
        return true;
    const bool aboutZ = std::fabs(step.axis.z) > EPSILON;
    for (int i = 0; i < PATH_SAMPLES; ++i)
    {
        const float f = static_cast<float>(i) / static_cast<float>(PATH_SAMPLES);
        const Quat sample = reference.Conjugate() * Varn::Math::Slerp(current, wanted, f, true);
        Quat clamped;
        if (aboutZ)
            Varn::Math::ClampDirectionToArc(clamped, sample, limits.min, limits.max);
        else
            Varn::Math::ClampDirectionToArcY(clamped, sample, limits.min, limits.max);
        if (Dot4(clamped, sample) < BLOCKED_DOT)
            return false;
    }
    return true;
}

// Turns the bone about one axis towards the target by at most the step (as
// measured the short way), the wanted orientation measured in the reference
// frame (relative to the bone's parent). True when it got there. A target
// beyond a limit is still turned to: the constraint check afterwards holds
// the bone at the limit.
bool StepBone(Varn::Bone& bone, const StepAxis& step, const Varn::SkeletonConstraintDesc* constraints,
              float maxStepDegrees, const Transform& owner, const Quat& referenceOrientation,
              const Vec3& referencePosition, const Vec3& target)
{
    const Limits limits = FindLimits(constraints, bone, step);

    const Varn::Bone* parent = bone.GetParent();
    const Transform parentWorld = parent != nullptr ? Combine(owner, parent->GetDerivedTransform()) : owner;
    Transform reference;
    reference.orientation = referenceOrientation;
    reference.position = referencePosition;
    const Vec3 local = ToLocal(Combine(parentWorld, reference), target);
    Vec3 direction(local.x * step.mask.x, local.y * step.mask.y, local.z * step.mask.z);
    const float length = direction.Length();
    // A target on the rotation axis gives no direction: any turn points at it.
    if (!(length > EPSILON))
        return true;
    direction = direction * (1.0f / length);
    const Vec3 side = step.axis.z != 0.0f ? Cross(step.axis, direction) : Cross(direction, step.axis);
    const Quat aim = step.axis.z != 0.0f ? Varn::Math::QuaternionFromAxes(direction, side, step.axis)
                                         : Varn::Math::QuaternionFromAxes(direction, step.axis, side);
    const Quat wanted = referenceOrientation * aim;
    const Quat current = bone.GetOrientation();

    const Vec3 unitX(1.0f, 0.0f, 0.0f);
    const float cosine = std::max(0.0f, std::min(1.0f, (current * unitX).Dot(wanted * unitX)));
    // Past a right angle (a target behind) the angle counts as a right angle.
    const float angle = std::acos(cosine);
    const float maxStep = maxStepDegrees * PI / 180.0f;
    float t = 1.0f;
    bool reached = true;
    if (angle > maxStep)
    {
        t = std::max(maxStep, 0.0f) / angle;
        reached = false;
    }

    if (ShortWayAllowed(current, wanted, referenceOrientation, limits, step))
    {
        bone.SetOrientation(Varn::Math::Slerp(current, wanted, t, true));
    }
    else
    {
        // Blocked: the same share of the long way round, through the one of
        // the two equal rotations that lies on the far arc.
        const Quat far = Dot4(current, wanted) >= 0.0f ? Negated(wanted) : wanted;
        bone.SetOrientation(Varn::Math::Slerp(current, far, t, false));
    }
    return reached;
}

bool IsHeld(const Varn::SkeletonConstraintDesc* constraints, Varn::Bone& bone)
{
    return constraints != nullptr && constraints->Apply(bone);
}
} // namespace BoneAimParts

bool AimBonesTowards(Varn::Bone* pitch, Varn::Bone* yaw, float maxStepDegrees,
                     const Varn::SkeletonConstraintDesc* constraints, const Varn::Math::Transform& owner,
                     const Varn::Math::Vector3<float>& target, BoneAimResult* result)
{
    using namespace BoneAimParts;
    BoneAimResult outcome;
    if (pitch == nullptr)
        pitch = yaw;
    if (yaw == nullptr)
        yaw = pitch;
    if (yaw == nullptr)
    {
        outcome.aimed = false;
        if (result != nullptr)
            *result = outcome;
        return false;
    }

    if (yaw == pitch)
    {
        // The bone's turn about Z is taken apart from the rest of its
        // orientation, stepped alone, and put back in front of the rest, so
        // that the yaw step leaves the pitch as it was.
        Varn::Bone& bone = *yaw;
        const Quat current = bone.GetOrientation();
        Quat heading;
        Varn::Math::ClampDirectionToArc(heading, current, 0.0f, 0.0f);
        const Quat rest = heading.Conjugate() * current;
        bone.SetOrientation(heading);
        const bool yawReached = StepBone(bone, YAW_STEP, constraints, maxStepDegrees, owner,
                                         bone.GetInitialOrientation(), bone.GetInitialPosition(), target);
        const Quat turned = bone.GetOrientation();
        bone.SetOrientation(turned * rest);
        bone.UpdateDerived();
        const bool pitchReached = StepBone(bone, PITCH_STEP, constraints, maxStepDegrees, owner, turned,
                                           bone.GetPosition(), target);
        outcome.aimed = yawReached && pitchReached;
        outcome.limited = IsHeld(constraints, bone);
        bone.UpdateDerived();
    }
    else
    {
        const bool yawReached = StepBone(*yaw, YAW_STEP, constraints, maxStepDegrees, owner,
                                         yaw->GetInitialOrientation(), yaw->GetInitialPosition(), target);
        outcome.limited = IsHeld(constraints, *yaw);
        yaw->UpdateDerived();
        const bool pitchReached =
            StepBone(*pitch, PITCH_STEP, constraints, maxStepDegrees, owner, pitch->GetInitialOrientation(),
                     pitch->GetInitialPosition(), target);
        outcome.aimed = yawReached && pitchReached;
        outcome.limited = IsHeld(constraints, *pitch) || outcome.limited;
        pitch->UpdateDerived();
    }
    if (result != nullptr)
        *result = outcome;
    return outcome.aimed && !outcome.limited;
}
} // namespace Tarvik
