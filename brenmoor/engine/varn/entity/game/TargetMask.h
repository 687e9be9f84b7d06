#pragma once
// A set of game unit types (numbers of Tarvik::TypeIds), in text the type
// names joined with "|". An entity matches when its type mask has the bit of
// at least one listed type; an empty mask matches nothing.
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
struct TargetMask
{
    VARN_TYPE_NAME("TargetMask")

    bool IsEmpty() const noexcept { return m_ids.empty(); }
    // True when a listed type has its bit in the mask.
    bool Intersects(uint64_t mask) const noexcept
    {
        for (const uint32_t id : m_ids)
            if (HasBit(mask, id))
                return true;
        return false;
    }
    // The list read as an order of priority: whether a candidate of types
    // `candidate` ranks before the current choice of types `current`. A tie
    // keeps the current choice.
    bool Prefers(uint64_t candidate, uint64_t current) const noexcept
    {
        if (!Intersects(candidate))
            return false;
        if (!Intersects(current))
            return true;
        for (const uint32_t id : m_ids)
        {
            if (HasBit(current, id))
                return false;
            if (HasBit(candidate, id))
                return true;
        }
        return false;
    }

    Varn::Vector<uint32_t> m_ids;

private:
    static bool HasBit(uint64_t mask, uint32_t id) noexcept { return ((mask >> (id & 63u)) & 1u) != 0; }
};
// The name the targeting and armour code knows the list by.
using TypeList = TargetMask;
} // namespace Tarvik
