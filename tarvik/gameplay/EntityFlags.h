#pragma once
// The entity flag that sets air-defence towers apart (their look, their
// wreck): a bit of the entity's 64-bit type mask, the one the game's
// type-name table gives the name whose hash is FLAG_HASH.
#include "varn/entity/Entity.h"
#include "varn/entity/game/TypeIds.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
}

namespace Tarvik
{
struct EntityFlags
{
    // 221012709.
    static constexpr uint32_t FLAG_HASH = TypeIds::AIR_TOWER_TYPE_HASH;

    // Whether the mask has the flag's bit; false while no type name with the
    // hash has been used (it has no bit yet).
    static bool HasFlag(uint64_t typeMask);
    // The same for the entity's type component; false without one.
    static bool HasFlag(const Varn::EntitiesState& state, Varn::Entity entity);
};
} // namespace Tarvik
