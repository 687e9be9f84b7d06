#pragma once
// Joint limits for bones that game code turns by hand (turrets and weapons
// aiming at a target): per bone, limits of the rotation about X (roll), Y
// (pitch) and Z (yaw), measured from a reference orientation relative to the
// bone's binding orientation. Applying a set to a bone replaces the bone's
// local orientation by the nearest orientation inside the limits.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/math/Quaternion.h"

#include <cstdint>

namespace Varn
{
class Bone;

class SkeletonConstraintDesc
{
public:
    struct BoneConstraint
    {
        Math::Quaternion<float> reference;
        // Radians, in the order roll, pitch, yaw.
        float min[3] = {0.0f, 0.0f, 0.0f};
        float max[3] = {0.0f, 0.0f, 0.0f};
        uint8_t limited[3] = {0, 0, 0};
    };
    enum Axis : uint32_t
    {
        ROLL = 0,
        PITCH = 1,
        YAW = 2,
    };

    SkeletonConstraintDesc() = default;
    explicit SkeletonConstraintDesc(const UtfString& name) : m_name(name) {}

    const UtfString& GetName() const noexcept { return m_name; }
    // False (logged) when the bone has a constraint already; the first stays.
    bool AddBoneConstraint(uint32_t boneNameId, const BoneConstraint& constraint);
    const BoneConstraint* FindBoneConstraint(uint32_t boneNameId) const;
    size_t GetBoneConstraintCount() const noexcept { return m_constraints.size(); }

    // Limits the bone's local orientation; true when it moved by a degree or
    // more. A bone without a constraint is left alone (false).
    bool Apply(Bone& bone) const;

    // The rotation q limited as the constraint's axes say (exposed for tests
    // and tools: Apply runs it on the rotation relative to the reference).
    static Math::Quaternion<float> Solve(const BoneConstraint& constraint, const Math::Quaternion<float>& q);

private:
    UtfString m_name;
    Map<uint32_t, BoneConstraint> m_constraints;
};
} // namespace Varn
