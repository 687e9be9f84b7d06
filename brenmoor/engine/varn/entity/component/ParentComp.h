#pragma once
// The entity an entity is attached to, how, and at which bone.
#include "varn/IdString.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct ParentComp
{
    VARN_TYPE_NAME("ParentComp")

    // The parent's entity id.
    uint32_t m_parent = 0xFFFFFFFFu;
    uint32_t m_transformType = 0;
    IdString m_bone;
};
} // namespace Varn
