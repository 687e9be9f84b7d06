#pragma once
// Skeleton resources: the bone hierarchy, the binding pose, the attachment
// bindings and the skeletal animations, shared read-only by every skeleton
// instance once loaded. The skeleton resource manager files them under the
// IdString of their name (without extension) and keeps the named bone
// constraint sets that the skeletons' attachment files define.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"
#include "varn/math/Transform.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class Skeleton;
class SkeletonInstance;

// One animation of a skeleton: key frames shared by its tracks, each track
// moving one bone (its transforms are offsets from the binding pose).
class SkeletalAnim : public RefCounter
{
public:
    struct KeyFrame
    {
        float time;
        // One per track.
        Vector<Math::Transform> transforms;
    };

    // trackBones: creation indices of the bones the tracks move.
    SkeletalAnim(Skeleton* skeleton, const UtfString& name, const Vector<uint16_t>& trackBones);

    IdString GetNameId() const noexcept { return m_nameId; }
    const UtfString& GetName() const noexcept { return m_name; }
    float GetLength() const noexcept { return m_length; }
    const Vector<KeyFrame>& GetKeyFrames() const noexcept { return m_keyFrames; }
    const Vector<uint16_t>& GetTrackBones() const noexcept { return m_trackBones; }
    const Vector<uint16_t>& GetTrackPositions() const noexcept { return m_trackPositions; }
    // The skeleton that owns the animation.
    Skeleton* GetSkeleton() const noexcept { return m_skeleton; }

    // Finds or inserts the key frame of exactly that time and replaces its
    // transforms (one per track: a wrong count is logged and refused); the
    // length grows to the time.
    void AddKeyFrame(float time, const Vector<Math::Transform>& transforms);
    // Adds the pose at time (limited to [0, length]) with the weight to the
    // local transforms (indexed by bone position).
    void Apply(float time, float weight, Math::Transform* locals) const;

private:
    IdString m_nameId;
    UtfString m_name;
    float m_length = 0.0f;
    Vector<KeyFrame> m_keyFrames;
    Vector<uint16_t> m_trackBones;
    Vector<uint16_t> m_trackPositions;
    Skeleton* m_skeleton;
};

class Skeleton : public Resource
{
public:
    struct AttachmentBinding
    {
        Math::Transform local;
        uint16_t parentPosition;
        uint32_t nameId;
    };

    // Made by the skeleton manager (CreateSkeleton): Unloaded, without bones.
    Skeleton(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);
    ~Skeleton() override;

    // Null (logged) when an animation of that name exists.
    SkeletalAnim* CreateAnimation(const UtfString& name, const Vector<uint16_t>& trackBones);
    SkeletalAnim* FindAnimation(uint32_t nameId) const;
    const Vector<IntrusivePtr<SkeletalAnim>>& GetAnimations() const noexcept { return m_animations; }
    // Releases every animation and empties both binding poses (an unload).
    void ReleasePose();

    // Copies the hierarchy and derives the binding poses and the attachment
    // bindings from it.
    void SetHierarchy(const BoneHierarchyDef& hierarchy);
    const BoneHierarchyDef& GetHierarchy() const noexcept { return m_hierarchy; }

    uint32_t GetBoneCount() const noexcept { return static_cast<uint32_t>(m_bindingPose.size()); }
    // By bone position.
    const Vector<Math::Transform>& GetBindingPose() const noexcept { return m_bindingPose; }
    const Vector<Math::Transform>& GetInverseBindingPose() const noexcept { return m_inverseBindingPose; }
    const Vector<AttachmentBinding>& GetAttachmentBindings() const noexcept { return m_attachmentBindings; }
    // The inverse binding pose of the bone with that creation index (which
    // is the bone index skinned meshes use), as a transform that applies
    // after the bone's pose: a bone transform combined with it moves skinned
    // vertices from the binding pose to the bone's current pose.
    const Math::Transform& GetBindingTransform(uint32_t creationIndex) const
    {
        return m_skinningTransforms[creationIndex];
    }

    // The ".att" file read ahead of the load (a load worker reads it, the
    // loader's render-thread half takes it); empty when none was read.
    std::unique_ptr<PTree>& PendingAttachmentTree() noexcept { return m_pendingAttachments; }
    bool& PendingAttachmentRead() noexcept { return m_pendingRead; }

private:
    Vector<IntrusivePtr<SkeletalAnim>> m_animations;
    Vector<Math::Transform> m_bindingPose;
    Vector<Math::Transform> m_inverseBindingPose;
    BoneHierarchyDef m_hierarchy;
    Vector<AttachmentBinding> m_attachmentBindings;
    Vector<Math::Transform> m_skinningTransforms;
    std::unique_ptr<PTree> m_pendingAttachments;
    bool m_pendingRead = false;
};

// The global manager of skeleton resources, keyed by handle.
class SkeletonResourceManager : public ResourceManager
{
public:
    explicit SkeletonResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker);
    ~SkeletonResourceManager();

    // The global manager; null before CreateInstance and after DestroyInstance.
    static SkeletonResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker with the loader (a new
    // SkeletonLoader when none is given) and returns it. While one exists,
    // that one stays and is returned.
    static SkeletonResourceManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                                   ResourceLoader* loader = nullptr);
    // Destroys the global manager (nothing when there is none).
    static void DestroyInstance();

    // A new Unloaded skeleton filed under the IdString of its name, returned
    // even when the handle is taken (the first skeleton stays filed).
    IntrusivePtr<Skeleton> CreateSkeleton(const UtfString& name, ResourceLoader* loader = nullptr);

    // Find and Load as skeletons.
    IntrusivePtr<Skeleton> FindSkeleton(uint32_t handle) const;
    IntrusivePtr<Skeleton> LoadSkeleton(uint32_t handle);

    // Keeps a copy of the set under its name; a set of that name stays as it
    // is (logged).
    void AddConstraintSet(const SkeletonConstraintDesc& desc);
    // A copy of the named set; false when there is none.
    bool FindConstraintSet(uint32_t nameId, SkeletonConstraintDesc& out) const;

private:
    struct ConstraintSet
    {
        uint32_t nameId;
        SkeletonConstraintDesc desc;
    };
    Vector<ConstraintSet> m_constraintSets;
    // Held apart: boost.thread's headers are costly for this header's users.
    std::unique_ptr<boost::shared_mutex> m_constraintLock;
};
} // namespace Varn
