#include "varn/graphics/Skeleton.h"

namespace Varn
{
namespace
{
GlobalResourceManager<SkeletonResourceManager> s_instance;
} // namespace

Skeleton::Skeleton(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader)
{
}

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

SkeletonResourceManager::SkeletonResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker)
    : ResourceManager(worker)
{
}

SkeletonResourceManager* SkeletonResourceManager::Instance() noexcept
{
    return s_instance.Get();
}

SkeletonResourceManager*
SkeletonResourceManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker)
{
    return s_instance.Create(worker);
}

void SkeletonResourceManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<Skeleton> SkeletonResourceManager::CreateSkeleton(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Skeleton>(name, loader);
}

IntrusivePtr<Skeleton> SkeletonResourceManager::FindSkeleton(uint32_t handle) const
{
    // Every resource of this manager is a skeleton (CreateSkeleton).
    return FindAs<Skeleton>(handle);
}

IntrusivePtr<Skeleton> SkeletonResourceManager::LoadSkeleton(uint32_t handle)
{
    return IntrusivePtr<Skeleton>(static_cast<Skeleton*>(Load(handle).get()));
}
} // namespace Varn
