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
    DamageOwner(uint64_t playerId, Varn::IdString weapon, uint32_t weaponKind, uint32_t owner)
        : m_playerId(playerId), m_weapon(weapon), m_weaponKind(weaponKind), m_owner(owner)
    {
    }

    uint64_t m_playerId;
    // "plasma", "missiles", "bombs", "laser".
    Varn::IdString m_weapon;
    uint32_t m_weaponKind;
    uint32_t m_owner = Varn::Entity::INVALID_ID;
};
} // namespace Tarvik
