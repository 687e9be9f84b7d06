#include "varn/graphics/SkeletonInstance.h"

#include "varn/entity/NodeMemMgr.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
Math::Transform Combine(const Math::Transform& parent, const Math::Vector3<float>& position,
                        const Math::Quaternion<float>& orientation)
{
    const Math::Vector3<float> scaled(parent.scale.x * position.x, parent.scale.y * position.y,
                                      parent.scale.z * position.z);
    return Math::Transform{parent.orientation * orientation, parent.orientation * scaled + parent.position,
                           parent.scale};
}

Math::Quaternion<float> Normalised(const Math::Quaternion<float>& q)
{
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length <= 0.0f)
        return Math::Quaternion<float>();
    return Math::Quaternion<float>(q.w / length, q.x / length, q.y / length, q.z / length);
}

// The track's pose at time: the first or last key outside them, otherwise
// the two keys around it interpolated (the rotation normalised linearly).
void Sample(const Skeleton::Track& track, float time, Math::Vector3<float>& position,
            Math::Quaternion<float>& orientation)
{
    const Vector<Skeleton::KeyFrame>& keys = track.keys;
    if (time <= keys.front().time || keys.size() == 1)
    {
        position = keys.front().position;
        orientation = keys.front().orientation;
        return;
    }
    if (time >= keys.back().time)
    {
        position = keys.back().position;
        orientation = keys.back().orientation;
        return;
    }
    size_t next = 1;
    while (keys[next].time <= time)
        ++next;
    const Skeleton::KeyFrame& a = keys[next - 1];
    const Skeleton::KeyFrame& b = keys[next];
    const float t = (time - a.time) / (b.time - a.time);
    position = a.position + (b.position - a.position) * t;
    const float dot = a.orientation.w * b.orientation.w + a.orientation.x * b.orientation.x +
                      a.orientation.y * b.orientation.y + a.orientation.z * b.orientation.z;
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    orientation =
        Normalised(Math::Quaternion<float>(a.orientation.w + (sign * b.orientation.w - a.orientation.w) * t,
                                           a.orientation.x + (sign * b.orientation.x - a.orientation.x) * t,
                                           a.orientation.y + (sign * b.orientation.y - a.orientation.y) * t,
                                           a.orientation.z + (sign * b.orientation.z - a.orientation.z) * t));
}
} // namespace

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

void Bone::AttachEntity(Entity entity)
{
    if (Node* node = m_instance != nullptr ? m_instance->GetBoneNode(this) : nullptr)
        node->AttachEntity(entity);
}

void Bone::ParentNode(Node* node)
{
    if (Node* boneNode = m_instance != nullptr ? m_instance->GetBoneNode(this) : nullptr)
        node->SetParent(boneNode);
}

Attachment::Attachment(IdString name, uint16_t boneHandle, const Math::Vector3<float>& position,
                       const Math::Quaternion<float>& orientation) noexcept
    : Bone(boneHandle, name, position, orientation)
{
}

SkeletonInstance::SkeletonInstance(AllocatorCore* allocator, const IntrusivePtr<Skeleton>& skeleton)
    : m_skeleton(skeleton), m_bones(Vector<Bone>::allocator_type(allocator)),
      m_attachments(Vector<Attachment>::allocator_type(allocator)),
      m_states(Vector<AnimationState>::allocator_type(allocator)),
      m_boneTransforms(Vector<Math::Transform>::allocator_type(allocator)),
      m_boneNodes(Vector<BoneNode>::allocator_type(allocator))
{
    if (m_skeleton.get() == nullptr)
        return;
    // Bones and attachments point back at the instance, so their vectors
    // never grow after this.
    m_bones.reserve(m_skeleton->GetBoneCount());
    for (uint32_t i = 0; i < m_skeleton->GetBoneCount(); ++i)
    {
        const Skeleton::BoneDesc& desc = m_skeleton->GetBoneDesc(i);
        m_bones.emplace_back(desc.handle, desc.name, desc.position, desc.orientation);
        m_bones.back().m_instance = this;
    }
    m_attachments.reserve(m_skeleton->GetAttachments().size());
    for (const Skeleton::AttachmentDesc& desc : m_skeleton->GetAttachments())
    {
        m_attachments.emplace_back(desc.name, desc.boneHandle, desc.position, desc.orientation);
        m_attachments.back().m_instance = this;
    }
    for (const Skeleton::AnimationDesc& animation : m_skeleton->GetAnimations())
        m_states.emplace_back(&animation);
    m_boneTransforms.resize(m_bones.size());
    UpdateBones(0, 0x7FFF);
}

SkeletonInstance::~SkeletonInstance() = default;

Bone* SkeletonInstance::GetBone(uint16_t handle) noexcept
{
    if (m_skeleton.get() == nullptr)
        return nullptr;
    const int32_t index = m_skeleton->GetBoneIndex(handle);
    return index >= 0 && static_cast<uint32_t>(index) < m_bones.size() ? &m_bones[static_cast<size_t>(index)]
                                                                       : nullptr;
}

Bone* SkeletonInstance::FindNode(IdString name) noexcept
{
    for (Bone& bone : m_bones)
    {
        if (bone.m_name == name)
            return &bone;
    }
    for (Attachment& attachment : m_attachments)
    {
        if (attachment.m_name == name)
            return &attachment;
    }
    return nullptr;
}

Bone* SkeletonInstance::FindByBoneNode(const Node* node) noexcept
{
    for (const BoneNode& entry : m_boneNodes)
    {
        if (entry.node == node)
            return FindNode(entry.name);
    }
    return nullptr;
}

AnimationState* SkeletonInstance::FindAnimationState(IdString name) noexcept
{
    for (AnimationState& state : m_states)
    {
        if (state.GetName() == name)
            return &state;
    }
    return nullptr;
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

void SkeletonInstance::SetNode(Node* node)
{
    DestroyBoneNodes();
    m_node = node;
}

Node* SkeletonInstance::GetBoneNode(Bone* bone)
{
    for (const BoneNode& entry : m_boneNodes)
    {
        if (entry.bone == bone)
            return entry.node;
    }
    if (m_node == nullptr)
        return nullptr;
    Node* node = m_node->CreateChild(true);
    m_boneNodes.push_back(BoneNode{bone->m_name, node, bone});
    return node;
}

void SkeletonInstance::AdvanceAnimations(float seconds)
{
    for (AnimationState& state : m_states)
    {
        if (!state.m_enabled)
            continue;
        state.m_time += seconds * state.m_speed;
        const float length = state.GetLength();
        if (state.m_time >= length)
            state.m_time = state.m_loop && length > 0.0f ? std::fmod(state.m_time, length) : length;
        else if (state.m_time < 0.0f)
            state.m_time = 0.0f;
    }
}

void SkeletonInstance::ApplyAnimations()
{
    struct Blend
    {
        float weight = 0.0f;
        Math::Vector3<float> position = Math::Vector3<float>::ZERO;
        Math::Quaternion<float> orientation = Math::Quaternion<float>(0.0f, 0.0f, 0.0f, 0.0f);
    };
    Vector<Blend> blends;
    for (const AnimationState& state : m_states)
    {
        if (!state.m_enabled || state.m_weight <= 0.0f)
            continue;
        if (blends.empty())
            blends.resize(m_bones.size());
        for (const Skeleton::Track& track : state.m_animation->tracks)
        {
            const int32_t index = m_skeleton->GetBoneIndex(track.boneHandle);
            Math::Vector3<float> position;
            Math::Quaternion<float> orientation;
            Sample(track, state.m_time, position, orientation);
            Blend& blend = blends[static_cast<size_t>(index)];
            const float dot = blend.orientation.w * orientation.w + blend.orientation.x * orientation.x +
                              blend.orientation.y * orientation.y + blend.orientation.z * orientation.z;
            const float w = dot < 0.0f ? -state.m_weight : state.m_weight;
            blend.weight += state.m_weight;
            blend.position += position * state.m_weight;
            blend.orientation = Math::Quaternion<float>(
                blend.orientation.w + orientation.w * w, blend.orientation.x + orientation.x * w,
                blend.orientation.y + orientation.y * w, blend.orientation.z + orientation.z * w);
        }
    }
    for (size_t i = 0; i < blends.size(); ++i)
    {
        if (blends[i].weight <= 0.0f)
            continue;
        m_bones[i].SetPosition(blends[i].position * (1.0f / blends[i].weight));
        m_bones[i].SetOrientation(Normalised(blends[i].orientation));
    }
}

void SkeletonInstance::UpdateBones(uint32_t first, uint32_t last)
{
    if (m_bones.empty())
        return;
    last = std::min<uint32_t>(last, static_cast<uint32_t>(m_bones.size()) - 1);
    for (uint32_t i = first; i <= last; ++i)
    {
        const Bone& bone = m_bones[i];
        const int32_t parent = m_skeleton->GetBoneDesc(i).parentIndex;
        m_boneTransforms[i] =
            Combine(parent >= 0 ? m_boneTransforms[static_cast<size_t>(parent)] : Math::Transform(),
                    bone.m_position, bone.m_orientation);
    }
}

Math::Transform SkeletonInstance::AttachmentTransform(const Attachment& attachment) const
{
    const int32_t index = m_skeleton->GetBoneIndex(attachment.m_handle);
    return Combine(m_boneTransforms[static_cast<size_t>(index)], attachment.m_position,
                   attachment.m_orientation);
}

void SkeletonInstance::UpdateBoneNodes()
{
    for (const BoneNode& entry : m_boneNodes)
    {
        const Bone* bone = entry.bone;
        if (bone >= m_bones.data() && bone < m_bones.data() + m_bones.size())
            entry.node->SetTransform(m_boneTransforms[static_cast<size_t>(bone - m_bones.data())]);
        else
            entry.node->SetTransform(AttachmentTransform(*static_cast<const Attachment*>(bone)));
    }
}

void SkeletonInstance::UpdateFromNode()
{
    if (m_node != nullptr)
        m_worldTransform = m_node->GetDerivedTransform();
}

void SkeletonInstance::UpdatePose()
{
    UpdateBones(0, 0x7FFF);
    for (Bone& bone : m_bones)
        bone.m_needsPoseUpdate = false;
}
} // namespace Varn
