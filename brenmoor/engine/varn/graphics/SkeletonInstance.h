#pragma once
// A skeleton instance: one entity's copy of a skeleton's bones, attachments
// and animation states. Animations and skeleton records set the bones' local
// poses; the bone pass turns them into transforms relative to the skeleton
// and writes those into the bones' scene nodes, which are children of the
// entity's node made on first use (so that entities can hang on a bone).
//
// An instance is touched by one thread at a time. The bone pass
// (UpdateBones, UpdateBoneNodes) writes only the instance and the local
// transforms of the bone nodes it already has; making bone nodes changes the
// node hierarchy and belongs to the thread that drives the world.
#include "varn/Allocator.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/Skeleton.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct Node;
class SkeletonInstance;

class Bone
{
public:
    Bone(uint16_t handle, IdString name, const Math::Vector3<float>& position,
         const Math::Quaternion<float>& orientation) noexcept;
    virtual ~Bone() = default;

    // The bone's (attachment's) name.
    virtual IdString GetNameId() const { return m_name; }
    // Attaches the entity to the scene node of the bone (made on first use).
    virtual void AttachEntity(Entity entity);
    // Moves node under the scene node of the bone.
    virtual void ParentNode(Node* node);

    uint16_t GetHandle() const noexcept { return m_handle; }
    IdString GetName() const noexcept { return m_name; }
    const Math::Vector3<float>& GetPosition() const noexcept { return m_position; }
    const Math::Quaternion<float>& GetOrientation() const noexcept { return m_orientation; }

    // Set the local pose and mark the bone for the next pose update.
    void SetPosition(const Math::Vector3<float>& position) noexcept;
    void SetOrientation(const Math::Quaternion<float>& orientation) noexcept;
    bool NeedsPoseUpdate() const noexcept { return m_needsPoseUpdate; }

protected:
    friend class SkeletonInstance;

    uint16_t m_handle;
    IdString m_name;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orientation;
    bool m_needsPoseUpdate = false;
    SkeletonInstance* m_instance = nullptr;
};

// A named offset on a bone: its scene node follows the bone.
class Attachment : public Bone
{
public:
    Attachment(IdString name, uint16_t boneHandle, const Math::Vector3<float>& position,
               const Math::Quaternion<float>& orientation) noexcept;
};

class AnimationState
{
public:
    explicit AnimationState(const Skeleton::AnimationDesc* animation) noexcept : m_animation(animation) {}

    IdString GetName() const noexcept { return m_animation->name; }
    float GetLength() const noexcept { return m_animation->length; }
    // Starts the state from time 0.
    void Enable() noexcept
    {
        m_enabled = true;
        m_time = 0.0f;
    }
    bool IsEnabled() const noexcept { return m_enabled; }

    bool m_loop = false;
    float m_speed = 1.0f;
    float m_weight = 1.0f;
    float m_time = 0.0f;

private:
    friend class SkeletonInstance;

    const Skeleton::AnimationDesc* m_animation;
    bool m_enabled = false;
};

class SkeletonInstance : public RefCounter
{
public:
    // One bone per bone of the skeleton, in its binding pose, one attachment
    // per attachment and one (disabled) state per animation.
    SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton);
    ~SkeletonInstance() override;

    const IntrusivePtr<Skeleton>& GetSkeleton() const noexcept { return m_skeleton; }
    uint32_t GetBoneCount() const noexcept { return static_cast<uint32_t>(m_bones.size()); }
    // The bone with that handle (through the skeleton's handle table), or null.
    Bone* GetBone(uint16_t handle) noexcept;
    // The bone of that name, else the attachment of that name, else null.
    Bone* FindNode(IdString name) noexcept;
    // The bone or attachment whose scene node is node, or null.
    Bone* FindByBoneNode(const Node* node) noexcept;
    // The state of the animation with that name, or null.
    AnimationState* FindAnimationState(IdString name) noexcept;
    Vector<AnimationState>& GetAnimationStates() noexcept { return m_states; }

    // Binds the instance to its entity's node (or to none). The bone nodes
    // of the old node go first; their children move to the root.
    void SetNode(Node* node);
    Node* GetNode() const noexcept { return m_node; }
    // The scene node of a bone or attachment, made as a child of the
    // instance's node on first use; null while the instance has no node.
    Node* GetBoneNode(Bone* bone);

    // Moves the enabled states on by seconds times their speed: looping
    // states wrap, the others stop at their length.
    void AdvanceAnimations(float seconds);
    // Sets the local pose of every bone an enabled state animates: the
    // states' samples blended by weight.
    void ApplyAnimations();
    // Transforms relative to the skeleton of the bones first..last (clamped
    // to the bone count), from their local poses and their parents'.
    void UpdateBones(uint32_t first, uint32_t last);
    // Writes the transform of every bone (attachment) that has a scene node
    // into that node's local transform.
    void UpdateBoneNodes();
    // Reads the derived transform of the instance's node.
    void UpdateFromNode();
    // Every bone transform, then the marks of the posed bones are cleared.
    void UpdatePose();

    // A bone's transform relative to the skeleton, as of the last bone pass.
    const Math::Transform& GetBoneTransform(uint32_t index) const { return m_boneTransforms[index]; }
    const Math::Transform& GetWorldTransform() const noexcept { return m_worldTransform; }

private:
    struct BoneNode
    {
        IdString name;
        Node* node;
        Bone* bone;
    };

    Math::Transform AttachmentTransform(const Attachment& attachment) const;
    void DestroyBoneNodes();

    IntrusivePtr<Skeleton> m_skeleton;
    Vector<Bone> m_bones;
    Vector<Attachment> m_attachments;
    Vector<AnimationState> m_states;
    Vector<Math::Transform> m_boneTransforms;
    Vector<BoneNode> m_boneNodes;
    Node* m_node = nullptr;
    Math::Transform m_worldTransform;
};
} // namespace Varn
