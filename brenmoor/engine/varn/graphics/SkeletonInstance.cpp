#include "varn/graphics/SkeletonInstance.h"

#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

const Math::Transform& IdentityTransform()
{
    static const Math::Transform identity;
    return identity;
}

// parent combined with local: the formula of the whole skeleton pass.
Math::Transform Combine(const Math::Transform& parent, const Math::Transform& local)
{
    const Vec3 scaled(parent.scale.x * local.position.x, parent.scale.y * local.position.y,
                      parent.scale.z * local.position.z);
    return Math::Transform{
        parent.orientation * local.orientation, parent.position + parent.orientation * scaled,
        Vec3(parent.scale.x * local.scale.x, parent.scale.y * local.scale.y, parent.scale.z * local.scale.z)};
}

// Arrays of the instance's allocator, 16-byte aligned, their count stored
// ahead of the data.
constexpr size_t HEADER = 16;

template <class T>
T* AllocateArray(AllocatorCore* allocator, uint64_t count)
{
    auto* block = static_cast<uint8_t*>(allocator->Allocate(HEADER + count * sizeof(T), 16));
    *reinterpret_cast<uint64_t*>(block) = count;
    T* data = reinterpret_cast<T*>(block + HEADER);
    for (uint64_t i = 0; i < count; ++i)
        new (data + i) T();
    return data;
}

template <class T>
void FreeArray(AllocatorCore* allocator, T* data)
{
    if (data != nullptr)
        allocator->Deallocate(reinterpret_cast<uint8_t*>(data) - HEADER);
}
} // namespace

// ---- Bone ----

const IdString& Bone::GetName() const
{
    return m_instance->m_skeleton->GetHierarchy().GetBones()[static_cast<size_t>(m_index)].nameId;
}

// The skeleton's binding of the bone; the identity once an unload emptied
// the binding pose.
static const Math::Transform& BindingOf(const Skeleton& skeleton, int16_t index)
{
    const Vector<Math::Transform>& pose = skeleton.GetBindingPose();
    return static_cast<size_t>(index) < pose.size() ? pose[static_cast<size_t>(index)] : IdentityTransform();
}

const Math::Vector3<float>& Bone::GetInitialPosition() const
{
    return BindingOf(*m_instance->m_skeleton, m_index).position;
}

const Math::Quaternion<float>& Bone::GetInitialOrientation() const
{
    return BindingOf(*m_instance->m_skeleton, m_index).orientation;
}

const Math::Vector3<float>& Bone::GetInitialScale() const
{
    return BindingOf(*m_instance->m_skeleton, m_index).scale;
}

void Bone::AttachEntity(Entity entity)
{
    if (Node* node = m_instance->GetBoneNode(GetName()))
        node->AttachEntity(entity);
}

void Bone::AttachNode(Node* node)
{
    if (Node* boneNode = m_instance->GetBoneNode(GetName()))
        node->SetParent(boneNode);
}

Attachment* Bone::CreateAttachment(const UtfString& name)
{
    return m_instance->CreateAttachment(name, this);
}

void Bone::SetPosition(const Math::Vector3<float>& position) noexcept
{
    m_local->position = position;
    m_flags |= CHANGED_BY_HAND;
}

void Bone::SetOrientation(const Math::Quaternion<float>& orientation) noexcept
{
    m_local->orientation = orientation;
    m_flags |= CHANGED_BY_HAND;
}

void Bone::UpdateDerived()
{
    if (m_parent == nullptr)
    {
        *m_derived = *m_local;
        return;
    }
    m_parent->UpdateDerived();
    *m_derived = Combine(*m_parent->m_derived, *m_local);
}

Math::Transform Bone::ComputeWorldTransform()
{
    UpdateDerived();
    const Node* owner = m_instance != nullptr ? m_instance->GetOwnerNode() : nullptr;
    return owner != nullptr ? Combine(owner->GetDerivedTransform(), *m_derived) : *m_derived;
}

// ---- Attachment ----

const Math::Transform* Attachment::Binding() const
{
    const Vector<Skeleton::AttachmentBinding>& bindings = m_instance->m_skeleton->GetAttachmentBindings();
    return static_cast<size_t>(m_index) < bindings.size() ? &bindings[static_cast<size_t>(m_index)].local
                                                          : &IdentityTransform();
}

const Math::Vector3<float>& Attachment::GetInitialPosition() const
{
    return Binding()->position;
}

const Math::Quaternion<float>& Attachment::GetInitialOrientation() const
{
    return Binding()->orientation;
}

const Math::Vector3<float>& Attachment::GetInitialScale() const
{
    return Binding()->scale;
}

void Attachment::AttachEntity(Entity entity)
{
    if (Node* node = m_instance->GetBoneNode(IdString(m_nameId)))
        node->AttachEntity(entity);
}

void Attachment::AttachNode(Node* node)
{
    if (Node* boneNode = m_instance->GetBoneNode(IdString(m_nameId)))
        node->SetParent(boneNode);
}

Attachment* Attachment::CreateAttachment(const UtfString&)
{
    if (enable_logs)
        Log("Attachment cannot create attachments", VARN_SOURCE, __LINE__);
    return nullptr;
}

void Attachment::Disable()
{
    m_active = false;
    // A listener may remove itself while it hears the news.
    const std::vector<Listener*> listeners = m_listeners;
    for (Listener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnAttachmentDisabled(*this);
}

void Attachment::AddListener(Listener* listener)
{
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Attachment::RemoveListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// ---- AnimationState ----

void SkeletonInstance::AnimationState::Enable()
{
    m_flags = static_cast<uint8_t>((m_flags & ~(ENDED | FROZEN)) | ACTIVE);
    m_time = 0.0f;
    m_instance->Activate(this);
}

void SkeletonInstance::AnimationState::Disable()
{
    m_flags = static_cast<uint8_t>(m_flags & ~ACTIVE);
    m_instance->Deactivate(this);
}

void SkeletonInstance::AnimationState::AddTime(float seconds)
{
    if ((m_flags & FROZEN) != 0)
        return;
    const float length = m_animation->GetLength();
    if (m_time >= length)
    {
        if ((m_flags & LOOP) != 0)
        {
            m_time = m_time - length + seconds * m_speed;
            return;
        }
        if ((m_flags & ENDED) == 0)
        {
            m_flags |= ENDED;
            m_time = length;
        }
    }
    // A finished state keeps advancing; Apply holds it at its length.
    m_time += seconds * m_speed;
}

// ---- SkeletonInstance ----

SkeletonInstance::SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton)
    : m_states(Vector<AnimationState>::allocator_type(allocator)),
      m_active(Vector<AnimationState*>::allocator_type(allocator)),
      m_ended(Vector<AnimationState*>::allocator_type(allocator)),
      m_bones(Vector<Bone>::allocator_type(allocator)),
      m_attachments(Vector<Attachment*>::allocator_type(allocator)),
      m_boneNodes(Vector<BoneNode>::allocator_type(allocator)), m_skeleton(skeleton),
      m_allocator(allocator != nullptr ? allocator : AllocatorCore::Instance()),
      m_listeners(Vector<Listener*>::allocator_type(allocator))
{
    if (m_skeleton.get() == nullptr)
        return;
    // The states are pointed at from the active list: the vector never grows.
    m_states.reserve(m_skeleton->GetAnimations().size());
    for (const IntrusivePtr<SkeletalAnim>& animation : m_skeleton->GetAnimations())
        m_states.emplace_back(this, animation.get());

    const BoneHierarchyDef& hierarchy = m_skeleton->GetHierarchy();
    const uint32_t bones = m_skeleton->GetBoneCount();
    const Vector<Skeleton::AttachmentBinding>& bindings = m_skeleton->GetAttachmentBindings();
    const uint64_t slots = std::min<uint64_t>(bones + bindings.size(), BoneHierarchyDef::MAX_SLOTS);
    AllocateSlots(slots);
    m_slotCount = static_cast<uint16_t>(slots);

    m_bones.resize(bones);
    for (uint32_t i = 0; i < bones; ++i)
    {
        const uint16_t parent = hierarchy.FindBoneIndex(hierarchy.GetBones()[i].parent);
        BindSlot(m_bones[i], static_cast<uint16_t>(i), static_cast<int16_t>(i));
        if (parent != BoneHierarchyDef::NO_BONE && parent < bones)
        {
            m_parents[i] = static_cast<int16_t>(parent);
            m_bones[i].m_parent = &m_bones[parent];
        }
        else
        {
            m_parents[i] = -1;
        }
        m_local[i] = m_skeleton->GetBindingPose()[i];
    }
    for (uint32_t j = 0; bones + j < slots; ++j)
    {
        const Skeleton::AttachmentBinding& binding = bindings[j];
        const BoneHierarchyDef::AttachmentRecord& record = hierarchy.GetAttachments()[j];
        void* memory = m_allocator->Allocate(sizeof(Attachment), alignof(Attachment));
        auto* attachment = new (memory) Attachment(binding.nameId, record.nameId);
        m_attachments.push_back(attachment);
        const auto slot = static_cast<uint16_t>(bones + j);
        BindSlot(*attachment, slot, static_cast<int16_t>(j));
        if (binding.parentPosition < bones)
        {
            m_parents[slot] = static_cast<int16_t>(binding.parentPosition);
            attachment->m_parent = &m_bones[binding.parentPosition];
        }
        else
        {
            m_parents[slot] = -1;
        }
        m_local[slot] = binding.local;
    }
    UpdateDerived(0, BoneHierarchyDef::MAX_SLOTS);
}

SkeletonInstance::~SkeletonInstance()
{
    SetOwnerNode(nullptr);
    for (Attachment* attachment : m_attachments)
    {
        attachment->~Attachment();
        m_allocator->Deallocate(attachment);
    }
    FreeArray(m_allocator, m_local);
    FreeArray(m_allocator, m_derived);
    FreeArray(m_allocator, m_world);
    FreeArray(m_allocator, m_parents);
}

void SkeletonInstance::AllocateSlots(uint64_t capacity)
{
    Math::Transform* local = AllocateArray<Math::Transform>(m_allocator, capacity);
    Math::Transform* derived = AllocateArray<Math::Transform>(m_allocator, capacity);
    Math::Transform* world = AllocateArray<Math::Transform>(m_allocator, capacity);
    int16_t* parents = AllocateArray<int16_t>(m_allocator, capacity);
    if (m_local != nullptr)
    {
        std::copy(m_local, m_local + m_slotCount, local);
        std::copy(m_derived, m_derived + m_slotCount, derived);
        std::copy(m_world, m_world + m_slotCount, world);
        std::copy(m_parents, m_parents + m_slotCount, parents);
        FreeArray(m_allocator, m_local);
        FreeArray(m_allocator, m_derived);
        FreeArray(m_allocator, m_world);
        FreeArray(m_allocator, m_parents);
    }
    m_local = local;
    m_derived = derived;
    m_world = world;
    m_parents = parents;
    m_capacity = capacity;
}

void SkeletonInstance::BindSlot(Bone& bone, uint16_t slot, int16_t index)
{
    bone.m_instance = this;
    bone.m_index = index;
    bone.m_local = m_local + slot;
    bone.m_derived = m_derived + slot;
    bone.m_world = m_world + slot;
    bone.m_parentIndex = m_parents + slot;
}

SkeletonInstance::AnimationState* SkeletonInstance::FindAnimationState(IdString name) noexcept
{
    for (AnimationState& state : m_states)
    {
        if (state.GetName() == name)
            return &state;
    }
    return nullptr;
}

Bone* SkeletonInstance::FindBone(IdString name) noexcept
{
    if (m_skeleton.get() == nullptr)
        return nullptr;
    const uint16_t position = m_skeleton->GetHierarchy().FindBoneIndex(name.GetValue());
    return position < m_bones.size() ? &m_bones[position] : nullptr;
}

Attachment* SkeletonInstance::FindAttachment(IdString name) noexcept
{
    for (Attachment* attachment : m_attachments)
    {
        if (attachment->GetLookupId() == name.GetValue())
            return attachment;
    }
    return nullptr;
}

Bone* SkeletonInstance::FindNode(IdString name) noexcept
{
    if (Bone* bone = FindBone(name))
        return bone;
    return FindAttachment(name);
}

Bone* SkeletonInstance::FindByBoneNode(const Node* node) noexcept
{
    for (const BoneNode& entry : m_boneNodes)
    {
        if (entry.node == node)
            return FindNode(IdString(entry.nameId));
    }
    return nullptr;
}

Bone* SkeletonInstance::GetBone(uint32_t position) noexcept
{
    return position < m_bones.size() ? &m_bones[position] : nullptr;
}

Bone* SkeletonInstance::GetBoneByCreationIndex(uint16_t creationIndex) noexcept
{
    if (creationIndex >= m_bones.size())
        return nullptr;
    return GetBone(m_skeleton->GetHierarchy().GetOrderIndex(creationIndex));
}

Attachment* SkeletonInstance::CreateAttachment(const UtfString& name, Bone* parent)
{
    const IdString id(name);
    if (parent == nullptr || parent->m_instance != this || FindNode(id) != nullptr)
        return nullptr;
    if (m_slotCount >= BoneHierarchyDef::MAX_SLOTS)
    {
        if (enable_logs)
            Log(("Attachment " + name + " refused: the skeleton instance has no slot left").c_str(),
                VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (m_slotCount >= m_capacity)
    {
        AllocateSlots(m_capacity + 1);
        for (uint32_t i = 0; i < m_bones.size(); ++i)
            BindSlot(m_bones[i], static_cast<uint16_t>(i), static_cast<int16_t>(i));
        for (size_t j = 0; j < m_attachments.size(); ++j)
            BindSlot(*m_attachments[j], static_cast<uint16_t>(m_bones.size() + j), static_cast<int16_t>(j));
    }
    void* memory = m_allocator->Allocate(sizeof(Attachment), alignof(Attachment));
    auto* attachment = new (memory) Attachment(id.GetValue(), id);
    const uint16_t slot = m_slotCount;
    BindSlot(*attachment, slot, static_cast<int16_t>(m_attachments.size()));
    m_attachments.push_back(attachment);
    // Only bones carry attachments.
    const int16_t parentSlot = parent->m_index;
    m_parents[slot] = parentSlot;
    attachment->m_parent = parent;
    m_local[slot] = Math::Transform();
    m_derived[slot] = Combine(m_derived[parentSlot], m_local[slot]);
    m_world[slot] = Math::Transform();
    ++m_slotCount;
    return attachment;
}

Node* SkeletonInstance::GetBoneNode(IdString name)
{
    auto at = std::lower_bound(m_boneNodes.begin(), m_boneNodes.end(), name.GetValue(),
                               [](const BoneNode& entry, uint32_t id) { return entry.nameId < id; });
    if (at != m_boneNodes.end() && at->nameId == name.GetValue())
        return at->node;
    if (m_owner == nullptr)
        return nullptr;
    Bone* bone = FindNode(name);
    if (bone == nullptr)
        return nullptr;
    const auto slot = static_cast<uint16_t>(bone->m_local - m_local);
    Node* node = m_owner->CreateChild(true);
    node->SetTransform(m_derived[slot]);
    m_boneNodes.insert(at, BoneNode{name.GetValue(), node, slot});
    return node;
}

void SkeletonInstance::DestroyBoneNodes()
{
    for (const BoneNode& entry : m_boneNodes)
    {
        while (!entry.node->m_children.empty())
            entry.node->m_children.back()->ResetParentToRoot();
        entry.node->Destroy();
    }
    m_boneNodes.clear();
}

void SkeletonInstance::SetOwnerNode(Node* node)
{
    DestroyBoneNodes();
    m_owner = node;
}

void SkeletonInstance::AddListener(Listener* listener)
{
    if (listener != nullptr &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void SkeletonInstance::RemoveListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void SkeletonInstance::Activate(AnimationState* state)
{
    if (std::find(m_active.begin(), m_active.end(), state) == m_active.end())
        m_active.push_back(state);
    const Vector<Listener*> listeners(m_listeners);
    for (Listener* listener : listeners)
        listener->OnAnimationStarted(state->GetName());
}

void SkeletonInstance::Deactivate(AnimationState* state)
{
    auto at = std::find(m_active.begin(), m_active.end(), state);
    if (at != m_active.end())
        m_active.erase(at);
    const Vector<Listener*> listeners(m_listeners);
    for (Listener* listener : listeners)
        listener->OnAnimationStopped(state->GetName());
}

void SkeletonInstance::UpdateAnimations(float seconds)
{
    for (AnimationState* state : m_active)
    {
        state->AddTime(seconds);
        if (state->IsEnded())
            m_ended.push_back(state);
    }
    for (AnimationState* state : m_ended)
        state->Disable();
    m_ended.clear();
}

void SkeletonInstance::ApplyAnimations()
{
    if (m_skeleton.get() == nullptr)
        return;
    const Vector<Math::Transform>& binding = m_skeleton->GetBindingPose();
    for (const AnimationState* state : m_active)
    {
        for (uint16_t position : state->GetAnimation()->GetTrackPositions())
        {
            if (position < binding.size())
                m_local[position] = binding[position];
        }
    }
    for (const AnimationState* state : m_active)
        state->GetAnimation()->Apply(state->GetTime(), state->GetWeight(), m_local);
}

void SkeletonInstance::UpdateDerived(uint32_t first, uint32_t last)
{
    last = std::min<uint32_t>(last, m_slotCount);
    for (uint32_t i = first; i < last; ++i)
    {
        const int16_t parent = m_parents[i];
        m_derived[i] = parent < 0 ? m_local[i] : Combine(m_derived[parent], m_local[i]);
    }
}

void SkeletonInstance::UpdateBoneNodes()
{
    for (const BoneNode& entry : m_boneNodes)
        entry.node->SetTransform(m_derived[entry.slot]);
}

void SkeletonInstance::UpdateWorldTransforms()
{
    if (m_owner == nullptr)
        return;
    const Math::Transform owner = m_owner->GetDerivedTransform();
    for (uint32_t i = 0; i < m_slotCount; ++i)
        m_world[i] = Combine(owner, m_derived[i]);
}

void SkeletonInstance::UpdatePose()
{
    UpdateDerived(0, BoneHierarchyDef::MAX_SLOTS);
    UpdateBoneNodes();
    for (const BoneNode& entry : m_boneNodes)
        entry.node->UpdateFromParent(Node::WHOLE_CHAIN);
    UpdateWorldTransforms();
}
} // namespace Varn
