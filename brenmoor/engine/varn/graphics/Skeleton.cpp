#include "varn/graphics/Skeleton.h"

#include "varn/base/Errors.h"
#include "varn/graphics/skeleton/QuaternionOps.h"
#include "varn/graphics/skeleton/SkeletonLoader.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <algorithm>
#include <mutex>
#include <string>

namespace Varn
{
namespace
{
GlobalResourceManager<SkeletonResourceManager> s_skeletonManager;

using QuaternionOps::Quat;
using Vec3 = Math::Vector3<float>;

Vec3 Lerp(const Vec3& a, const Vec3& b, float u)
{
    return a + (b - a) * u;
}
} // namespace

SkeletalAnim::SkeletalAnim(Skeleton* skeleton, const UtfString& name, const Vector<uint16_t>& trackBones)
    : m_nameId(name), m_name(name), m_trackBones(trackBones), m_skeleton(skeleton)
{
    const BoneHierarchyDef& hierarchy = skeleton->GetHierarchy();
    m_trackPositions.reserve(trackBones.size());
    for (uint16_t creation : trackBones)
        m_trackPositions.push_back(hierarchy.GetOrderIndex(creation));
}

void SkeletalAnim::AddKeyFrame(float time, const Vector<Math::Transform>& transforms)
{
    if (transforms.size() != m_trackBones.size())
    {
        if (enable_logs)
            Log(("Key frame of animation " + m_name + " refused: it does not hold one transform per track")
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return;
    }
    auto at = std::lower_bound(m_keyFrames.begin(), m_keyFrames.end(), time,
                               [](const KeyFrame& frame, float t) { return frame.time < t; });
    if (at == m_keyFrames.end() || at->time != time)
        at = m_keyFrames.insert(at, KeyFrame{time, {}});
    at->transforms = transforms;
    m_length = std::max(m_length, time);
}

void SkeletalAnim::Apply(float time, float weight, Math::Transform* locals) const
{
    if (m_keyFrames.empty())
        return;
    const float t = std::max(0.0f, std::min(time, m_length));
    auto next = std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), t,
                                 [](float value, const KeyFrame& frame) { return value < frame.time; });
    const KeyFrame* a;
    const KeyFrame* b;
    float u = 0.0f;
    if (next == m_keyFrames.end())
    {
        a = b = &m_keyFrames.back();
    }
    else if (next == m_keyFrames.begin())
    {
        // Before the first key frame: that frame holds.
        a = b = &*next;
    }
    else
    {
        a = &*(next - 1);
        b = &*next;
        u = (t - a->time) / (b->time - a->time);
    }
    for (size_t k = 0; k < m_trackPositions.size(); ++k)
    {
        const Math::Transform& ka = a->transforms[k];
        const Math::Transform& kb = b->transforms[k];
        Quat q = QuaternionOps::Nlerp(ka.orientation, kb.orientation, u);
        const Vec3 position = Lerp(ka.position, kb.position, u);
        const Vec3 scale = Lerp(ka.scale, kb.scale, u);
        // The weighted rotation: from the identity towards q by the weight.
        if (q.w < 0.0f)
            q = QuaternionOps::Negated(q);
        const Quat r = QuaternionOps::Normalised(
            Quat(1.0f + (q.w - 1.0f) * weight, q.x * weight, q.y * weight, q.z * weight));
        Math::Transform& local = locals[m_trackPositions[k]];
        local.position += position * weight;
        // A weight below 1 moves the scale part of the way from 1, so that
        // blended poses neither shrink nor turn their orientation non-unit.
        local.scale = Vec3(local.scale.x * (1.0f + weight * (scale.x - 1.0f)),
                           local.scale.y * (1.0f + weight * (scale.y - 1.0f)),
                           local.scale.z * (1.0f + weight * (scale.z - 1.0f)));
        local.orientation = local.orientation * r;
    }
}

Skeleton::Skeleton(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader)
{
}

Skeleton::~Skeleton() = default;

SkeletalAnim* Skeleton::CreateAnimation(const UtfString& name, const Vector<uint16_t>& trackBones)
{
    if (FindAnimation(IdString(name).GetValue()) != nullptr)
    {
        if (enable_logs)
            Log("Cannot create animation because animation with particular name already exists.", VARN_SOURCE,
                __LINE__);
        return nullptr;
    }
    for (uint16_t creation : trackBones)
    {
        if (creation >= m_hierarchy.GetBoneCount())
        {
            if (enable_logs)
                Log(("Animation " + name + " refused: a track names a bone the skeleton does not have")
                        .c_str(),
                    VARN_SOURCE, __LINE__);
            return nullptr;
        }
    }
    m_animations.push_back(IntrusivePtr<SkeletalAnim>(new SkeletalAnim(this, name, trackBones)));
    return m_animations.back().get();
}

SkeletalAnim* Skeleton::FindAnimation(uint32_t nameId) const
{
    for (const IntrusivePtr<SkeletalAnim>& animation : m_animations)
    {
        if (animation->GetNameId().GetValue() == nameId)
            return animation.get();
    }
    return nullptr;
}

void Skeleton::ReleasePose()
{
    m_animations.clear();
    m_bindingPose.clear();
    m_inverseBindingPose.clear();
}

void Skeleton::SetHierarchy(const BoneHierarchyDef& hierarchy)
{
    m_hierarchy = hierarchy;
    const Vector<BoneHierarchyDef::BoneRecord>& bones = m_hierarchy.GetBones();
    m_bindingPose.resize(bones.size());
    m_inverseBindingPose.resize(bones.size());
    m_skinningTransforms.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const BoneHierarchyDef::BoneRecord& bone = bones[i];
        m_bindingPose[i] = bone.local;
        m_inverseBindingPose[i] =
            Math::Transform{bone.inverseOrientation, bone.inversePosition, bone.inverseScale};
        // The inverse binding pose moves first and turns after; as a
        // transform that scales, turns and then moves, the move is turned.
        const Vec3 turned = bone.inverseOrientation * bone.inversePosition;
        m_skinningTransforms[bone.creationIndex] =
            Math::Transform{bone.inverseOrientation,
                            Vec3(turned.x * bone.inverseScale.x, turned.y * bone.inverseScale.y,
                                 turned.z * bone.inverseScale.z),
                            bone.inverseScale};
    }
    m_attachmentBindings.clear();
    for (const BoneHierarchyDef::AttachmentRecord& attachment : m_hierarchy.GetAttachments())
    {
        m_attachmentBindings.push_back(AttachmentBinding{
            attachment.local, m_hierarchy.FindBoneIndex(attachment.parent), attachment.nameId.GetValue()});
    }
}

SkeletonResourceManager::SkeletonResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker)
    : ResourceManager(worker), m_constraintLock(new boost::shared_mutex())
{
}

SkeletonResourceManager::~SkeletonResourceManager() = default;

SkeletonResourceManager* SkeletonResourceManager::Instance() noexcept
{
    return s_skeletonManager.Get();
}

SkeletonResourceManager*
SkeletonResourceManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                        ResourceLoader* loader)
{
    if (SkeletonResourceManager* present = s_skeletonManager.Get())
    {
        delete loader;
        return present;
    }
    SkeletonResourceManager* manager = s_skeletonManager.Create(worker);
    manager->SetLoader(loader != nullptr ? loader : new SkeletonLoader());
    return manager;
}

void SkeletonResourceManager::DestroyInstance()
{
    s_skeletonManager.Destroy();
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

void SkeletonResourceManager::AddConstraintSet(const SkeletonConstraintDesc& desc)
{
    const uint32_t id = IdString(desc.GetName()).GetValue();
    std::unique_lock<boost::shared_mutex> lock(*m_constraintLock);
    auto at = std::lower_bound(m_constraintSets.begin(), m_constraintSets.end(), id,
                               [](const ConstraintSet& set, uint32_t value) { return set.nameId < value; });
    if (at != m_constraintSets.end() && at->nameId == id)
    {
        if (enable_logs)
            Log(("Skeleton constraint already exists. Using old one: " + desc.GetName()).c_str(), VARN_SOURCE,
                __LINE__);
        return;
    }
    m_constraintSets.insert(at, ConstraintSet{id, desc});
}

bool SkeletonResourceManager::FindConstraintSet(uint32_t nameId, SkeletonConstraintDesc& out) const
{
    boost::shared_lock<boost::shared_mutex> lock(*m_constraintLock);
    auto at = std::lower_bound(m_constraintSets.begin(), m_constraintSets.end(), nameId,
                               [](const ConstraintSet& set, uint32_t value) { return set.nameId < value; });
    if (at == m_constraintSets.end() || at->nameId != nameId)
        return false;
    out = at->desc;
    return true;
}
} // namespace Varn
