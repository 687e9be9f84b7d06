#pragma once
// A skeleton instance: one entity's pose of a shared skeleton. It keeps three
// flat arrays of transforms (local, derived relative to the skeleton, world),
// one slot per bone in parent-before-child order followed by one slot per
// attachment, one animation state per skeleton animation, the Bone and
// Attachment objects through which game code reads and poses single bones,
// and scene nodes that follow bones (children of the entity's node, made on
// first use so that entities can hang on a bone).
//
// An instance is touched by one thread at a time: the simulation thread, or
// one task-pool worker during the parallel derived-transform pass (which
// writes only the instance and the local transforms of the bone nodes it
// already has; making bone nodes belongs to the thread that drives the world).
#include "varn/Allocator.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/Skeleton.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <vector>

namespace Varn
{
struct Node;
class Attachment;
class SkeletonInstance;

class Bone
{
public:
    // Bit of the flags: the local transform was changed by hand.
    static constexpr uint8_t CHANGED_BY_HAND = 0x1;

    Bone() noexcept = default;
    virtual ~Bone() = default;

    virtual const IdString& GetName() const;
    // The skeleton's binding transform of this bone.
    virtual const Math::Vector3<float>& GetInitialPosition() const;
    virtual const Math::Quaternion<float>& GetInitialOrientation() const;
    virtual const Math::Vector3<float>& GetInitialScale() const;
    // Binds the entity to the bone's scene node, so that it follows the bone.
    virtual void AttachEntity(Entity entity);
    // Makes the bone's scene node the parent of node.
    virtual void AttachNode(Node* node);
    // A run-time attachment on this bone; null when the name is taken.
    virtual Attachment* CreateAttachment(const UtfString& name);

    IdString GetNameId() const { return GetName(); }
    int16_t GetIndex() const noexcept { return m_index; }
    Bone* GetParent() const noexcept { return m_parent; }
    SkeletonInstance* GetInstance() const noexcept { return m_instance; }
    uint8_t GetFlags() const noexcept { return m_flags; }

    // The local transform (relative to the parent bone).
    const Math::Vector3<float>& GetPosition() const noexcept { return m_local->position; }
    const Math::Quaternion<float>& GetOrientation() const noexcept { return m_local->orientation; }
    const Math::Transform& GetLocalTransform() const noexcept { return *m_local; }
    // Relative to the skeleton, as of the last derived pass.
    const Math::Transform& GetDerivedTransform() const noexcept { return *m_derived; }
    const Math::Transform& GetWorldTransform() const noexcept { return *m_world; }
    void SetPosition(const Math::Vector3<float>& position) noexcept;
    void SetOrientation(const Math::Quaternion<float>& orientation) noexcept;
    // This bone's derived transform, its ancestors' first.
    void UpdateDerived();
    // The world transform of the current local pose: the derived chain
    // brought up to date and combined with the owner node's transform, so it
    // holds before the instance's world pass has run (a skeleton made this
    // frame). The derived transform when the instance has no owner.
    Math::Transform ComputeWorldTransform();

protected:
    friend class SkeletonInstance;

    SkeletonInstance* m_instance = nullptr;
    int16_t m_index = -1;
    Math::Transform* m_local = nullptr;
    Math::Transform* m_derived = nullptr;
    Math::Transform* m_world = nullptr;
    int16_t* m_parentIndex = nullptr;
    Bone* m_parent = nullptr;
    uint8_t m_flags = 0;
};

// A named point fixed to a bone. Its index counts attachments; its slot
// follows the bones' slots.
class Attachment : public Bone
{
public:
    // Hears an attachment switched off (what it carries stops showing or
    // working there).
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnAttachmentDisabled(Attachment& attachment) = 0;
    };

    Attachment(uint32_t nameId, IdString name) noexcept : m_nameId(nameId), m_name(name) {}

    const IdString& GetName() const override { return m_name; }
    // The skeleton's binding of this attachment; the identity for one made
    // at run time.
    const Math::Vector3<float>& GetInitialPosition() const override;
    const Math::Quaternion<float>& GetInitialOrientation() const override;
    const Math::Vector3<float>& GetInitialScale() const override;
    void AttachEntity(Entity entity) override;
    void AttachNode(Node* node) override;
    // Logged; attachments carry no attachments.
    Attachment* CreateAttachment(const UtfString& name) override;

    uint32_t GetLookupId() const noexcept { return m_nameId; }

    // An attachment starts active; Disable clears that and tells each
    // listener, in the order they were added.
    bool IsActive() const noexcept { return m_active; }
    void Disable();
    // A listener is held once; the caller keeps it alive until removed.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

private:
    const Math::Transform* Binding() const;

    uint32_t m_nameId;
    IdString m_name;
    bool m_active = true;
    std::vector<Listener*> m_listeners;
};

class SkeletonInstance : public RefCounter
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnAnimationStopped(IdString /*animation*/) {}
        virtual void OnAnimationStarted(IdString /*animation*/) {}
    };

    class AnimationState
    {
    public:
        static constexpr uint8_t LOOP = 0x1;
        static constexpr uint8_t ENDED = 0x2;
        static constexpr uint8_t FROZEN = 0x4;
        static constexpr uint8_t ACTIVE = 0x8;

        AnimationState(SkeletonInstance* instance, SkeletalAnim* animation) noexcept
            : m_instance(instance), m_animation(animation)
        {
        }

        // Starts (or restarts) the state at time 0; listeners hear "started".
        void Enable();
        // Stops the state; listeners hear "stopped".
        void Disable();
        void SetLoop(bool loop) noexcept { m_flags = loop ? (m_flags | LOOP) : (m_flags & ~LOOP); }
        void SetFrozen(bool frozen) noexcept { m_flags = frozen ? (m_flags | FROZEN) : (m_flags & ~FROZEN); }
        bool IsLooping() const noexcept { return (m_flags & LOOP) != 0; }
        bool IsEnabled() const noexcept { return (m_flags & ACTIVE) != 0; }
        bool IsEnded() const noexcept { return (m_flags & ENDED) != 0; }
        void SetWeight(float weight) noexcept { m_weight = weight; }
        void SetSpeed(float speed) noexcept { m_speed = speed; }
        void SetTime(float time) noexcept { m_time = time; }
        float GetWeight() const noexcept { return m_weight; }
        float GetSpeed() const noexcept { return m_speed; }
        float GetTime() const noexcept { return m_time; }
        uint8_t GetFlags() const noexcept { return m_flags; }
        // Moves the time on by seconds times the speed. The wrap of a looping
        // state and the end of another are decided on the time before the step.
        void AddTime(float seconds);

        const SkeletalAnim* GetAnimation() const noexcept { return m_animation.get(); }
        IdString GetName() const noexcept { return m_animation->GetNameId(); }
        float GetLength() const noexcept { return m_animation->GetLength(); }

    private:
        SkeletonInstance* m_instance;
        // Held: an unload of the skeleton lets its animations go while
        // instances may still play them.
        IntrusivePtr<SkeletalAnim> m_animation;
        float m_time = 0.0f;
        float m_weight = 1.0f;
        float m_speed = 1.0f;
        uint8_t m_flags = 0;
    };

    SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton);
    ~SkeletonInstance() override;
    SkeletonInstance(const SkeletonInstance&) = delete;
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;

    const IntrusivePtr<Skeleton>& GetSkeleton() const noexcept { return m_skeleton; }

    AnimationState* FindAnimationState(IdString name) noexcept;
    Vector<AnimationState>& GetAnimationStates() noexcept { return m_states; }
    const Vector<AnimationState*>& GetActiveStates() const noexcept { return m_active; }

    Bone* FindBone(IdString name) noexcept;
    Attachment* FindAttachment(IdString name) noexcept;
    // The bone, else the attachment, else null.
    Bone* FindNode(IdString name) noexcept;
    // The bone or attachment whose scene node is node, or null.
    Bone* FindByBoneNode(const Node* node) noexcept;
    // By position; null beyond the bone count.
    Bone* GetBone(uint32_t position) noexcept;
    Bone* GetBoneByCreationIndex(uint16_t creationIndex) noexcept;
    uint32_t GetBoneCount() const noexcept
    {
        return m_skeleton.get() != nullptr ? m_skeleton->GetBoneCount() : 0;
    }
    uint32_t GetAttachmentCount() const noexcept { return static_cast<uint32_t>(m_attachments.size()); }
    // By position (the skeleton's attachments, then those made at run time);
    // null beyond the count.
    Attachment* GetAttachment(uint32_t position) noexcept
    {
        return position < m_attachments.size() ? m_attachments[position] : nullptr;
    }
    uint16_t GetSlotCount() const noexcept { return m_slotCount; }

    // A run-time attachment on the bone, at the identity; null when a bone or
    // attachment has that name or the slots are used up.
    Attachment* CreateAttachment(const UtfString& name, Bone* parent);

    // The scene node that follows the bone or attachment, made under the
    // owner node on first use; null for an unknown name or without an owner.
    Node* GetBoneNode(IdString name);
    // Destroys every bone node (nodes hung under them move to the root) and
    // binds the instance to the new owner (or to none).
    void SetOwnerNode(Node* node);
    Node* GetOwnerNode() const noexcept { return m_owner; }

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    // Per frame: the active states' time, then the ended ones disabled.
    void UpdateAnimations(float seconds);
    // The binding pose of every animated bone, then each active state on it.
    void ApplyAnimations();
    // Derived transforms of the slots first..last (last limited to the slot count).
    void UpdateDerived(uint32_t first, uint32_t last);
    void UpdateBoneNodes();
    // World transforms from the owner node's derived transform.
    void UpdateWorldTransforms();
    void UpdatePose();

    // Slot arrays (bones by position, then attachments).
    const Math::Transform* GetLocalTransforms() const noexcept { return m_local; }
    const Math::Transform* GetDerivedTransforms() const noexcept { return m_derived; }
    const Math::Transform* GetWorldTransforms() const noexcept { return m_world; }
    const int16_t* GetParentIndices() const noexcept { return m_parents; }
    // A bone's transform relative to the skeleton, as of the last pass.
    const Math::Transform& GetBoneTransform(uint32_t position) const { return m_derived[position]; }

private:
    friend class Bone;
    friend class Attachment;
    friend class AnimationState;

    struct BoneNode
    {
        uint32_t nameId;
        Node* node;
        uint16_t slot;
    };

    void Activate(AnimationState* state);
    void Deactivate(AnimationState* state);
    void AllocateSlots(uint64_t capacity);
    void BindSlot(Bone& bone, uint16_t slot, int16_t index);
    void DestroyBoneNodes();

    Vector<AnimationState> m_states;
    Vector<AnimationState*> m_active;
    Vector<AnimationState*> m_ended;
    Math::Transform* m_local = nullptr;
    Math::Transform* m_derived = nullptr;
    Math::Transform* m_world = nullptr;
    int16_t* m_parents = nullptr;
    Vector<Bone> m_bones;
    Vector<Attachment*> m_attachments;
    Vector<BoneNode> m_boneNodes;
    IntrusivePtr<Skeleton> m_skeleton;
    Node* m_owner = nullptr;
    AllocatorCore* m_allocator;
    Vector<Listener*> m_listeners;
    uint16_t m_slotCount = 0;
    uint64_t m_capacity = 0;
};

// The AnimationState of existing callers.
using AnimationState = SkeletonInstance::AnimationState;
} // namespace Varn
