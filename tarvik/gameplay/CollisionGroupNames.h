#pragma once

// Collision groups by the names the physics data gives them.

#include "varn/UtfString.h"
#include "varn/physics/Physics.h"

#include <cstdint>
#include <initializer_list>

namespace Tarvik
{
// The mask of the named groups; names no data registered add nothing.
inline uint32_t CollisionGroupMask(std::initializer_list<const char*> names)
{
    uint32_t mask = 0;
    for (const char* name : names)
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id < 32)
            mask |= 1u << id;
    }
    return mask;
}

// Whether the group is the one of that name.
inline bool IsCollisionGroup(uint8_t group, const char* name)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group;
}
} // namespace Tarvik
