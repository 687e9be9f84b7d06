#pragma once
// A skeleton instance: one entity's copy of a skeleton's bones, whose local
// poses the entity's animations and skeleton records change.
//
// Only what the skeleton records need lives here yet: the bones by handle
// with their local poses. Bone nodes, attachments, animation states and pose
// updates come with the graphics subsystem. An instance is touched by one
// thread at a time.
#include "varn/Allocator.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/graphics/Skeleton.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Bone
{
public:
    Bone(uint16_t handle, IdString name, const Math::Vector3<float>& position,
         const Math::Quaternion<float>& orientation) noexcept;

    uint16_t GetHandle() const noexcept { return m_handle; }
    IdString GetName() const noexcept { return m_name; }
    const Math::Vector3<float>& GetPosition() const noexcept { return m_position; }
    const Math::Quaternion<float>& GetOrientation() const noexcept { return m_orientation; }

    // Set the local pose and mark the bone for the next pose update.
    void SetPosition(const Math::Vector3<float>& position) noexcept;
    void SetOrientation(const Math::Quaternion<float>& orientation) noexcept;
    bool NeedsPoseUpdate() const noexcept { return m_needsPoseUpdate; }

private:
    uint16_t m_handle;
    IdString m_name;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orientation;
    bool m_needsPoseUpdate = false;
};

class SkeletonInstance : public RefCounter
{
public:
    // One bone per bone of the skeleton, in its binding pose; the bone list
    // comes from allocator.
    SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton);

    const IntrusivePtr<Skeleton>& GetSkeleton() const noexcept { return m_skeleton; }
    uint32_t GetBoneCount() const noexcept { return static_cast<uint32_t>(m_bones.size()); }
    // The bone with that handle (through the skeleton's handle table), or null.
    Bone* GetBone(uint16_t handle) noexcept;

private:
    IntrusivePtr<Skeleton> m_skeleton;
    Vector<Bone> m_bones;
};
} // namespace Varn
