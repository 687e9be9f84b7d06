#pragma once
// A set of game unit types (numbers of Tarvik::TypeIds), in text the type
// names joined with "|". An entity matches when its type mask has the bit of
// at least one listed type; an empty mask matches nothing.
#include "varn/Containers.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
struct TargetMask
{
    VARN_TYPE_NAME("TargetMask")

    bool IsEmpty() const noexcept { return m_ids.empty(); }

    Varn::Vector<uint32_t> m_ids;
};
} // namespace Tarvik
