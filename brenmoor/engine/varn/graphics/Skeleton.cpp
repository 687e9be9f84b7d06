#include "varn/graphics/Skeleton.h"

namespace Varn
{
Skeleton::Skeleton(const UtfString& name) : Resource(name) {}

bool Skeleton::AddBone(uint16_t handle, const UtfString& name, const Math::Vector3<float>& position,
                       const Math::Quaternion<float>& orientation)
{
    if (GetBoneIndex(handle) >= 0)
        return false;
    if (handle >= m_handleToIndex.size())
        m_handleToIndex.resize(static_cast<size_t>(handle) + 1, -1);
    m_handleToIndex[handle] = static_cast<int32_t>(m_bones.size());
    m_bones.push_back(BoneDesc{handle, IdString(name), position, orientation});
    return true;
}

int32_t Skeleton::GetBoneIndex(uint16_t handle) const noexcept
{
    return handle < m_handleToIndex.size() ? m_handleToIndex[handle] : -1;
}

SkeletonResourceManager& SkeletonResourceManager::Instance()
{
    // Never destroyed: skeleton records may be written until the very end of the process.
    static SkeletonResourceManager* instance = new SkeletonResourceManager();
    return *instance;
}

IntrusivePtr<Resource> SkeletonResourceManager::NewResource(const UtfString& name)
{
    return IntrusivePtr<Resource>(new Skeleton(name));
}

IntrusivePtr<Skeleton> SkeletonResourceManager::FindSkeleton(uint32_t handle) const
{
    // Every resource of this manager is a skeleton (NewResource).
    return IntrusivePtr<Skeleton>(static_cast<Skeleton*>(Find(handle).get()));
}

IntrusivePtr<Skeleton> SkeletonResourceManager::LoadSkeleton(uint32_t handle)
{
    return IntrusivePtr<Skeleton>(static_cast<Skeleton*>(Load(handle).get()));
}
} // namespace Varn
