#pragma once
// Skeleton resources: the bone hierarchy a skeleton instance is made from,
// filed in the global skeleton resource manager under the skeleton's handle
// (the IdString of its name).
//
// The bones' handles, names, parents and binding poses, the attachments
// (named offsets on a bone) and the keyframed animations, as far as skeleton
// instances use them. Reading ".skeleton" files (the manager's loader) comes
// with the graphics subsystem; until then skeletons are built in code and a
// load request leaves a skeleton as it is.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>

namespace Varn
{
class Skeleton : public Resource
{
public:
    static constexpr uint16_t NO_PARENT = 0xFFFF;

    struct BoneDesc
    {
        uint16_t handle;
        IdString name;
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
        // Index of the parent bone (added before this one), or -1.
        int32_t parentIndex = -1;
    };
    struct AttachmentDesc
    {
        IdString name;
        uint16_t boneHandle;
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
    };
    struct KeyFrame
    {
        float time;
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
    };
    // The keyframes of one bone, in ascending time.
    struct Track
    {
        uint16_t boneHandle;
        Vector<KeyFrame> keys;
    };
    struct AnimationDesc
    {
        IdString name;
        float length;
        Vector<Track> tracks;
    };

    // Made by the skeleton manager (CreateSkeleton): Unloaded, without bones.
    Skeleton(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);

    // Adds a bone with its binding pose; false (nothing added) when the
    // skeleton has a bone with that handle already. Bones are added while the
    // skeleton is built, before instances are made from it.
    // A parent must have been added before its children; a parent handle
    // the skeleton does not have is refused like a taken handle.
    bool AddBone(uint16_t handle, const UtfString& name, const Math::Vector3<float>& position,
                 const Math::Quaternion<float>& orientation, uint16_t parentHandle = NO_PARENT);
    // A named offset on a bone; false when the bone does not exist.
    bool AddAttachment(const UtfString& name, uint16_t boneHandle, const Math::Vector3<float>& position,
                       const Math::Quaternion<float>& orientation);
    // An animation; tracks naming no bone of the skeleton are dropped.
    void AddAnimation(const UtfString& name, float length, const Vector<Track>& tracks);

    uint32_t GetBoneCount() const noexcept { return static_cast<uint32_t>(m_bones.size()); }
    // The bone at index (below the count), in the order the bones were added.
    const BoneDesc& GetBoneDesc(uint32_t index) const { return m_bones[index]; }
    // The index of the bone with that handle, or -1.
    int32_t GetBoneIndex(uint16_t handle) const noexcept;
    // The inverse of the bone's binding pose relative to the skeleton (index
    // below the count): a bone transform combined with it moves skinned
    // vertices from the binding pose to the bone's current pose.
    const Math::Transform& GetBindingTransform(uint32_t index) const { return m_bindingTransforms[index]; }
    const Vector<AttachmentDesc>& GetAttachments() const noexcept { return m_attachments; }
    const Vector<AnimationDesc>& GetAnimations() const noexcept { return m_animations; }

private:
    Vector<BoneDesc> m_bones;
    // Per bone, its binding pose relative to the skeleton and that pose's inverse.
    Vector<Math::Transform> m_bindingPoses;
    Vector<Math::Transform> m_bindingTransforms;
    Vector<AttachmentDesc> m_attachments;
    Vector<AnimationDesc> m_animations;
    // Bone handle -> bone index, -1 where no bone has the handle.
    Vector<int32_t> m_handleToIndex;
};

// The global manager of skeleton resources, keyed by handle.
class SkeletonResourceManager : public ResourceManager
{
public:
    explicit SkeletonResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static SkeletonResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker and returns it. While one
    // exists, that one stays and is returned.
    static SkeletonResourceManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    // Destroys the global manager (nothing when there is none).
    static void DestroyInstance();

    // A new Unloaded skeleton filed under the IdString of its name, returned
    // even when the handle is taken (the first skeleton stays filed).
    IntrusivePtr<Skeleton> CreateSkeleton(const UtfString& name, ResourceLoader* loader = nullptr);

    // Find and Load as skeletons.
    IntrusivePtr<Skeleton> FindSkeleton(uint32_t handle) const;
    IntrusivePtr<Skeleton> LoadSkeleton(uint32_t handle);
};
} // namespace Varn
