#pragma once
// The skeleton state of an entity: its skeleton instance and the bones whose
// local pose the record carries into a binary stream (the marks, one bit per
// bone handle 0-255).
//
// Only the binary form carries anything; writing it leaves the marks, so
// every save of the record carries the same bone poses.
// Reading into a record without an instance makes sure the skeleton resource
// is loaded and drops the bone entries; an entry naming no bone of the
// instance is dropped too.
#include "varn/RefCounter.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
class Serializer;
class TypeDesc;

struct SkeletonComp
{
    VARN_TYPE_NAME("SkeletonComp")

    static constexpr uint32_t MARK_WORDS = 4;

    // The record's serialisation (binary only; text reads and writes nothing).
    static bool Serialize(Serializer* serializer, void* value, const char* name, const TypeDesc* type);
    // The descriptor's comparison: 0 when the records are equal (operator==).
    static int Compare(const void* a, const void* b, const TypeDesc* type);

    // Both without an instance, or both with instances of the same skeleton
    // and no marks on either side: a record with marked bones is never equal
    // to another.
    bool operator==(const SkeletonComp& other) const noexcept;
    bool operator!=(const SkeletonComp& other) const noexcept { return !(*this == other); }

    // Marks bone handle (below 256) for the next binary write.
    void MarkBone(uint32_t handle) noexcept;
    // The number of marked bones.
    uint32_t CountMarkedBones() const noexcept;
    // Clears and returns the lowest marked handle; -1 when none is marked.
    int32_t PopMarkedBone() noexcept;

    IntrusivePtr<SkeletonInstance> m_skeleton;
    // Bit i of word w marks handle 64 * w + i.
    uint64_t m_marks[MARK_WORDS] = {0, 0, 0, 0};
};
} // namespace Varn
