#pragma once
// The physics layer's collision groups: every group has a name in data files
// and a small id (0 to 31, a row of the collision matrix) in memory. A group
// exists as soon as some data names it; ids are handed out in first-use order.
//
// Only the group tables live here yet; the rest of the physics facade comes
// with the physics subsystem.
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class Physics
{
public:
    // The collision matrix has this many rows.
    static constexpr uint32_t MAX_COLLISION_GROUPS = 32;

    // The id of the group name, registering the name under the next id when it
    // is new (two names with the same hash share one id). When all ids are
    // taken a new name is logged as an error and answers group 0.
    static uint8_t GroupIdFromName(const UtfString& name);
    // The name of the group id; the empty text for an id without a name (which
    // is then kept in the table with the empty text).
    static const UtfString& GroupNameFromId(uint8_t id);
};
} // namespace Varn
