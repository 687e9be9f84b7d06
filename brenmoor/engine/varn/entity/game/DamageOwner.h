#pragma once
// Who caused a damage: the player, the weapon and its kind, the entity that
// carries the weapon. Player weapons hand one to their shots so that kills
// and statistics are credited.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
class DamageOwner : public Varn::RefCounter
{
public:
    // The player id of damage no player caused (towers, hazards): kills it
    // makes count for every player.
    static constexpr uint64_t NO_PLAYER = ~uint64_t(0);

    DamageOwner(uint64_t playerId, Varn::IdString weapon, uint32_t weaponKind, uint32_t owner,
                Varn::IdString sourceName = Varn::IdString())
        : m_playerId(playerId), m_weapon(weapon), m_weaponKind(weaponKind), m_owner(owner),
          m_sourceName(sourceName)
    {
    }

    uint64_t m_playerId;
    // "plasma", "missiles", "bombs", "laser".
    Varn::IdString m_weapon;
    uint32_t m_weaponKind;
    uint32_t m_owner = Varn::Entity::INVALID_ID;
    // The attacker's blueprint name ("units/alien/spaceship"), under which
    // its kills are counted.
    Varn::IdString m_sourceName;
};
} // namespace Tarvik
