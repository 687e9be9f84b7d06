#include "varn/entity/component/SkeletonComp.h"

#include "varn/IdString.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/graphics/Skeleton.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"

namespace Varn
{
namespace
{
constexpr const char* MARK_KEYS[SkeletonComp::MARK_WORDS] = {"mark0", "mark1", "mark2", "mark3"};

using CompSerialization::IsBinary;

// One bone entry: its handle, then its local position and orientation.
bool SerializeBoneEntry(Serializer* serializer, short& boneHandle, Math::Vector3<float>& position,
                        Math::Quaternion<float>& orientation)
{
    return serializer->SerializeValue("bh", boneHandle) && serializer->SerializeValue("Vector3", position) &&
           serializer->SerializeValue("Quaternion", orientation);
}

bool WriteSkeletonState(Serializer* serializer, SkeletonComp& record)
{
    // The stream tells the reader which skeleton the bones belong to; a record
    // without an instance carries no bones (and no marks, which would claim
    // entries the stream does not hold).
    IntrusivePtr<SkeletonInstance> instance = record.m_skeleton;
    unsigned long long marks[SkeletonComp::MARK_WORDS] = {0, 0, 0, 0};
    IdString handle;
    unsigned int count = 0;
    if (instance.get() != nullptr)
    {
        for (uint32_t w = 0; w < SkeletonComp::MARK_WORDS; ++w)
            marks[w] = record.m_marks[w];
        if (instance->GetSkeleton().get() != nullptr)
            handle = IdString(instance->GetSkeleton()->GetHandle());
        count = record.CountMarkedBones();
    }
    for (uint32_t w = 0; w < SkeletonComp::MARK_WORDS; ++w)
    {
        if (!serializer->SerializeValue(MARK_KEYS[w], marks[w]))
            return false;
    }
    if (!serializer->SerializeValue("handle", handle) || !serializer->SerializeValue("count", count))
        return false;
    // The marks stay with the record: a second save of the same state must
    // carry the same poses. The entries are taken from a copy.
    SkeletonComp pending;
    for (uint32_t w = 0; w < SkeletonComp::MARK_WORDS; ++w)
        pending.m_marks[w] = marks[w];
    for (unsigned int i = 0; i < count; ++i)
    {
        short boneHandle = static_cast<short>(pending.PopMarkedBone());
        // A marked handle the instance has no bone for still gets its entry
        // (the binding default), so the stream holds as many as it announced.
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
        if (const Bone* bone = instance->GetBoneByCreationIndex(static_cast<uint16_t>(boneHandle)))
        {
            position = bone->GetPosition();
            orientation = bone->GetOrientation();
        }
        if (!SerializeBoneEntry(serializer, boneHandle, position, orientation))
            return false;
    }
    return true;
}

bool ReadSkeletonState(Serializer* serializer, SkeletonComp& record)
{
    IntrusivePtr<SkeletonInstance> instance = record.m_skeleton;
    unsigned long long marks[SkeletonComp::MARK_WORDS] = {0, 0, 0, 0};
    for (uint32_t w = 0; w < SkeletonComp::MARK_WORDS; ++w)
    {
        if (!serializer->SerializeValue(MARK_KEYS[w], marks[w]))
            return false;
    }
    IdString handle;
    unsigned int count = 0;
    if (!serializer->SerializeValue("handle", handle) || !serializer->SerializeValue("count", count))
        return false;
    for (uint32_t w = 0; w < SkeletonComp::MARK_WORDS; ++w)
        record.m_marks[w] = marks[w];

    // Without an instance the skeleton is at least loaded for the instance the
    // entity gets later; the bone entries have nowhere to go.
    if (instance.get() == nullptr)
    {
        if (SkeletonResourceManager* skeletons = SkeletonResourceManager::Instance())
            skeletons->Load(handle.GetValue());
    }

    for (unsigned int i = 0; i < count; ++i)
    {
        short boneHandle = -1;
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
        if (!SerializeBoneEntry(serializer, boneHandle, position, orientation))
            return false;
        Bone* bone = instance.get() != nullptr && boneHandle >= 0
                         ? instance->GetBoneByCreationIndex(static_cast<uint16_t>(boneHandle))
                         : nullptr;
        if (bone != nullptr)
        {
            bone->SetPosition(position);
            bone->SetOrientation(orientation);
        }
    }
    return true;
}
} // namespace

bool SkeletonComp::Serialize(Serializer* serializer, void* value, const char*, const TypeDesc*)
{
    // Text streams carry no skeleton state.
    if (!IsBinary(serializer))
        return true;
    SkeletonComp& record = *static_cast<SkeletonComp*>(value);
    return serializer->IsWriting() ? WriteSkeletonState(serializer, record)
                                   : ReadSkeletonState(serializer, record);
}

int SkeletonComp::Compare(const void* a, const void* b, const TypeDesc*)
{
    return *static_cast<const SkeletonComp*>(a) == *static_cast<const SkeletonComp*>(b) ? 0 : 1;
}

bool SkeletonComp::operator==(const SkeletonComp& other) const noexcept
{
    const SkeletonInstance* mine = m_skeleton.get();
    const SkeletonInstance* theirs = other.m_skeleton.get();
    if (mine == nullptr || theirs == nullptr)
        return mine == theirs;
    const uint32_t myHandle = mine->GetSkeleton().get() != nullptr ? mine->GetSkeleton()->GetHandle() : 0;
    const uint32_t theirHandle =
        theirs->GetSkeleton().get() != nullptr ? theirs->GetSkeleton()->GetHandle() : 0;
    return myHandle == theirHandle && CountMarkedBones() == 0 && other.CountMarkedBones() == 0;
}

void SkeletonComp::MarkBone(uint32_t handle) noexcept
{
    if (handle < 64 * MARK_WORDS)
        m_marks[handle / 64] |= uint64_t(1) << (handle % 64);
}

uint32_t SkeletonComp::CountMarkedBones() const noexcept
{
    uint32_t count = 0;
    for (uint64_t word : m_marks)
        count += static_cast<uint32_t>(__builtin_popcountll(word));
    return count;
}

int32_t SkeletonComp::PopMarkedBone() noexcept
{
    for (uint32_t w = 0; w < MARK_WORDS; ++w)
    {
        if (m_marks[w] == 0)
            continue;
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(m_marks[w]));
        m_marks[w] &= m_marks[w] - 1;
        return static_cast<int32_t>(64 * w + bit);
    }
    return -1;
}
} // namespace Varn
