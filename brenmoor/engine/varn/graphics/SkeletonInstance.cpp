#include "varn/graphics/SkeletonInstance.h"

namespace Varn
{
Bone::Bone(uint16_t handle, IdString name, const Math::Vector3<float>& position,
           const Math::Quaternion<float>& orientation) noexcept
    : m_handle(handle), m_name(name), m_position(position), m_orientation(orientation)
{
}

void Bone::SetPosition(const Math::Vector3<float>& position) noexcept
{
    m_position = position;
    m_needsPoseUpdate = true;
}

void Bone::SetOrientation(const Math::Quaternion<float>& orientation) noexcept
{
    m_orientation = orientation;
    m_needsPoseUpdate = true;
}

SkeletonInstance::SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton)
    : m_skeleton(skeleton), m_bones(Vector<Bone>::allocator_type(allocator))
{
    if (m_skeleton.get() == nullptr)
        return;
    m_bones.reserve(m_skeleton->GetBoneCount());
    for (uint32_t i = 0; i < m_skeleton->GetBoneCount(); ++i)
    {
        const Skeleton::BoneDesc& desc = m_skeleton->GetBoneDesc(i);
        m_bones.emplace_back(desc.handle, desc.name, desc.position, desc.orientation);
    }
}

Bone* SkeletonInstance::GetBone(uint16_t handle) noexcept
{
    if (m_skeleton.get() == nullptr)
        return nullptr;
    const int32_t index = m_skeleton->GetBoneIndex(handle);
    return index >= 0 && static_cast<uint32_t>(index) < m_bones.size() ? &m_bones[static_cast<size_t>(index)]
                                                                       : nullptr;
}
} // namespace Varn
