#include "varn/graphics/skeleton/BoneHierarchyDef.h"

#include "varn/base/Errors.h"

#include <algorithm>
#include <string>

namespace Varn
{
namespace
{
void LogName(const char* message, const UtfString& name, int32_t line)
{
    if (enable_logs)
        Log((std::string(message) + name.c_str()).c_str(), VARN_SOURCE, line);
}

Math::Vector3<float> Reciprocal(const Math::Vector3<float>& v)
{
    return Math::Vector3<float>(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
}

Math::Vector3<float> Scaled(const Math::Vector3<float>& a, const Math::Vector3<float>& b)
{
    return Math::Vector3<float>(a.x * b.x, a.y * b.y, a.z * b.z);
}
} // namespace

BoneHierarchyDef::BoneRef* BoneHierarchyDef::BoneRef::AddChildBone(const UtfString& name,
                                                                   const Math::Transform& transform)
{
    return m_hierarchy->AddBone(name, m_nameId, transform);
}

BoneHierarchyDef::AttachmentRecord* BoneHierarchyDef::BoneRef::AddAttachment(const UtfString& name,
                                                                             const Math::Transform& transform)
{
    return m_hierarchy->AddAttachment(name, transform, m_nameId);
}

BoneHierarchyDef& BoneHierarchyDef::operator=(const BoneHierarchyDef& other)
{
    if (this == &other)
        return *this;
    m_order = other.m_order;
    m_names = other.m_names;
    m_bones = other.m_bones;
    m_attachments = other.m_attachments;
    m_refs.clear();
    for (const auto& entry : other.m_refs)
        m_refs.emplace(entry.first, BoneRef(this, entry.first));
    return *this;
}

Vector<BoneHierarchyDef::NameEntry>::iterator BoneHierarchyDef::LowerBound(uint32_t nameId)
{
    return std::lower_bound(m_names.begin(), m_names.end(), nameId,
                            [](const NameEntry& entry, uint32_t id) { return entry.nameId < id; });
}

BoneHierarchyDef::BoneRef* BoneHierarchyDef::AddBone(const UtfString& name, uint32_t parentId,
                                                     const Math::Transform& transform)
{
    const IdString id(name);
    if (FindBoneIndex(id.GetValue()) != NO_BONE)
    {
        LogName("Bone already added: ", name, __LINE__);
        return nullptr;
    }
    if (m_bones.size() >= MAX_BONES || m_bones.size() + m_attachments.size() >= MAX_SLOTS)
    {
        LogName("Too many bones in one skeleton (254 at most), bone refused: ", name, __LINE__);
        return nullptr;
    }

    BoneRecord record;
    record.nameHash = id.GetValue();
    record.nameId = id;
    record.local = transform;
    record.parent = parentId;
    record.creationIndex = static_cast<uint16_t>(m_bones.size());
    const BoneRecord* parent = parentId != 0 ? FindBoneDef(parentId) : nullptr;
    if (parent == nullptr)
    {
        record.depth = 0;
        record.inverseOrientation = transform.orientation.Conjugate();
        record.inversePosition = -transform.position;
        record.inverseScale = Reciprocal(transform.scale);
    }
    else
    {
        record.depth = parent->depth + 1;
        record.inverseOrientation = transform.orientation.Conjugate() * parent->inverseOrientation;
        record.inverseScale = Scaled(Reciprocal(transform.scale), parent->inverseScale);
        // The parent's binding orientation turns the offset into the
        // skeleton's frame; the parent's scale does not apply to it.
        record.inversePosition =
            parent->inversePosition - parent->inverseOrientation.Conjugate() * transform.position;
    }
    m_bones.push_back(record);
    m_order.push_back(record.creationIndex);
    m_refs.emplace(id.GetValue(), BoneRef(this, id.GetValue()));

    auto at = LowerBound(id.GetValue());
    at = m_names.insert(at, NameEntry{id.GetValue(), record.creationIndex});

    // Sink the new record below every deeper one.
    size_t i = m_bones.size() - 1;
    while (i > 0 && m_bones[i - 1].depth > m_bones[i].depth)
    {
        BoneRecord& a = m_bones[i - 1];
        BoneRecord& b = m_bones[i];
        auto nameA = LowerBound(a.nameId.GetValue());
        auto nameB = LowerBound(b.nameId.GetValue());
        std::swap(nameA->position, nameB->position);
        std::swap(m_order[a.creationIndex], m_order[b.creationIndex]);
        std::swap(a, b);
        --i;
    }
    return &m_refs.find(id.GetValue())->second;
}

BoneHierarchyDef::AttachmentRecord*
BoneHierarchyDef::AddAttachment(const UtfString& name, const Math::Transform& transform, uint32_t parentId)
{
    const IdString id(name);
    for (const AttachmentRecord& existing : m_attachments)
    {
        if (existing.nameId == id)
        {
            if (enable_logs)
                Log("Attachment already added", VARN_SOURCE, __LINE__);
            return nullptr;
        }
    }
    if (m_bones.size() + m_attachments.size() >= MAX_SLOTS)
    {
        LogName("Too many attachments in one skeleton, attachment refused: ", name, __LINE__);
        return nullptr;
    }
    AttachmentRecord record;
    record.index = static_cast<uint32_t>(m_attachments.size());
    record.nameId = id;
    record.name = name;
    record.local = transform;
    record.parent = parentId;
    m_attachments.push_back(record);
    return &m_attachments.back();
}

BoneHierarchyDef::BoneRef* BoneHierarchyDef::FindBoneRef(uint32_t nameId)
{
    auto found = m_refs.find(nameId);
    return found != m_refs.end() ? &found->second : nullptr;
}

const BoneHierarchyDef::BoneRecord* BoneHierarchyDef::FindBoneDef(uint32_t nameId) const
{
    const uint16_t index = FindBoneIndex(nameId);
    return index != NO_BONE ? &m_bones[index] : nullptr;
}

uint16_t BoneHierarchyDef::FindBoneIndex(uint32_t nameId) const
{
    auto at = std::lower_bound(m_names.begin(), m_names.end(), nameId,
                               [](const NameEntry& entry, uint32_t id) { return entry.nameId < id; });
    return at != m_names.end() && at->nameId == nameId ? at->position : NO_BONE;
}

Vector<BoneHierarchyDef::BoneRef*> BoneHierarchyDef::GetBoneRefs()
{
    Vector<BoneRef*> refs;
    refs.reserve(m_refs.size());
    for (auto& entry : m_refs)
        refs.push_back(&entry.second);
    return refs;
}
} // namespace Varn
