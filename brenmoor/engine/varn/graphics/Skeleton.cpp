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
                       const Math::Quaternion<float>& orientation, uint16_t parentHandle)
{
    if (GetBoneIndex(handle) >= 0)
        return false;
    const int32_t parentIndex = parentHandle == NO_PARENT ? -1 : GetBoneIndex(parentHandle);
    if (parentHandle != NO_PARENT && parentIndex < 0)
        return false;
    if (handle >= m_handleToIndex.size())
        m_handleToIndex.resize(static_cast<size_t>(handle) + 1, -1);
    m_handleToIndex[handle] = static_cast<int32_t>(m_bones.size());
    m_bones.push_back(BoneDesc{handle, IdString(name), position, orientation, parentIndex});
    Math::Transform pose;
    pose.orientation = orientation;
    pose.position = position;
    if (parentIndex >= 0)
    {
        const Math::Transform& parent = m_bindingPoses[static_cast<size_t>(parentIndex)];
        pose.orientation = parent.orientation * orientation;
        pose.position = parent.position + parent.orientation * position;
    }
    Math::Transform inverse;
    inverse.orientation = pose.orientation.Conjugate();
    inverse.position = -(inverse.orientation * pose.position);
    m_bindingPoses.push_back(pose);
    m_bindingTransforms.push_back(inverse);
    return true;
}

bool Skeleton::AddAttachment(const UtfString& name, uint16_t boneHandle, const Math::Vector3<float>& position,
                             const Math::Quaternion<float>& orientation)
{
    if (GetBoneIndex(boneHandle) < 0)
        return false;
    m_attachments.push_back(AttachmentDesc{IdString(name), boneHandle, position, orientation});
    return true;
}

void Skeleton::AddAnimation(const UtfString& name, float length, const Vector<Track>& tracks)
{
    AnimationDesc animation{IdString(name), length, {}};
    for (const Track& track : tracks)
    {
        if (GetBoneIndex(track.boneHandle) >= 0 && !track.keys.empty())
            animation.tracks.push_back(track);
    }
    m_animations.push_back(animation);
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
