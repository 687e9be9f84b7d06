#pragma once
// The description of a skeleton's bones, made once while its files load:
// every bone's binding (rest) transform relative to its parent and the
// inverse of its binding pose relative to the skeleton, the attachments
// (named points fixed to a bone) and the name lookups.
//
// Bones are kept sorted by depth, so that every parent precedes its children
// and a whole skeleton poses in one forward pass; equal depths keep the order
// in which the bones were added (their creation index, which the order table
// maps to the sorted position).
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Transform.h"

#include <cstdint>

namespace Varn
{
class BoneHierarchyDef
{
public:
    // A skinned mesh indexes its bones by one byte: 255 would be beyond every
    // per-packet block class of a mesh, so skeletons stop short of it.
    static constexpr uint32_t MAX_BONES = 254;
    // Slots of a skeleton instance: bones and attachments together.
    static constexpr uint32_t MAX_SLOTS = 0x7FFF;
    static constexpr uint16_t NO_BONE = 0xFFFF;

    struct BoneRecord
    {
        uint32_t nameHash = 0;
        IdString nameId;
        Math::Transform local;
        Math::Quaternion<float> inverseOrientation;
        Math::Vector3<float> inversePosition;
        Math::Vector3<float> inverseScale = Math::Vector3<float>(1.0f, 1.0f, 1.0f);
        // Name id of the parent bone, 0 for a root.
        uint32_t parent = 0;
        uint16_t creationIndex = 0;
        int64_t depth = 0;
    };

    struct AttachmentRecord
    {
        uint32_t index = 0;
        IdString nameId;
        UtfString name;
        Math::Transform local;
        uint32_t parent = 0;
    };

    // The handle through which children and attachments are added to a bone.
    class BoneRef
    {
    public:
        BoneRef(BoneHierarchyDef* hierarchy, uint32_t nameId) noexcept
            : m_hierarchy(hierarchy), m_nameId(nameId)
        {
        }
        BoneRef* AddChildBone(const UtfString& name, const Math::Transform& transform);
        AttachmentRecord* AddAttachment(const UtfString& name, const Math::Transform& transform);
        // The registered text of the bone's name.
        const char* GetBoneName() const noexcept { return IdString::GetString(m_nameId); }
        uint32_t GetNameId() const noexcept { return m_nameId; }

    private:
        friend class BoneHierarchyDef;
        BoneHierarchyDef* m_hierarchy;
        uint32_t m_nameId;
    };

    BoneHierarchyDef() = default;
    BoneHierarchyDef(const BoneHierarchyDef& other) { *this = other; }
    BoneHierarchyDef& operator=(const BoneHierarchyDef& other);

    // The new bone's reference; null (logged) when a bone of that name exists
    // or the hierarchy holds MAX_BONES bones already. A parent id that names
    // no bone yet makes a root.
    BoneRef* AddBone(const UtfString& name, uint32_t parentId, const Math::Transform& transform);
    BoneRef* AddRootBone(const UtfString& name, const Math::Transform& transform)
    {
        return AddBone(name, 0, transform);
    }
    // The new attachment (valid until the next one is added); null (logged)
    // when one of that name exists or the slots of an instance would run out.
    AttachmentRecord* AddAttachment(const UtfString& name, const Math::Transform& transform,
                                    uint32_t parentId);

    BoneRef* FindBoneRef(uint32_t nameId);
    const BoneRecord* FindBoneDef(uint32_t nameId) const;
    // The bone's sorted position, NO_BONE when absent.
    uint16_t FindBoneIndex(uint32_t nameId) const;
    uint16_t GetOrderIndex(uint16_t creationIndex) const { return m_order[creationIndex]; }
    // Every bone reference, in name id order.
    Vector<BoneRef*> GetBoneRefs();

    uint32_t GetBoneCount() const noexcept { return static_cast<uint32_t>(m_bones.size()); }
    const Vector<BoneRecord>& GetBones() const noexcept { return m_bones; }
    const Vector<AttachmentRecord>& GetAttachments() const noexcept { return m_attachments; }
    // Creation index -> sorted position.
    const Vector<uint16_t>& GetOrderTable() const noexcept { return m_order; }

private:
    struct NameEntry
    {
        uint32_t nameId;
        uint16_t position;
    };

    Vector<NameEntry>::iterator LowerBound(uint32_t nameId);

    Vector<uint16_t> m_order;
    Vector<NameEntry> m_names;
    // Node-based: references stay where they are while bones are added.
    Map<uint32_t, BoneRef> m_refs;
    Vector<BoneRecord> m_bones;
    Vector<AttachmentRecord> m_attachments;
};
} // namespace Varn
