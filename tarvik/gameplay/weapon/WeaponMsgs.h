#pragma once
// The HUD cooldown element's messages from the player's weapons.
#include "tarvik/gameplay/RoutedMsgDecl.h"
#include "varn/IdString.h"
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
// Cooldown slots of the HUD.
enum CooldownSlot : uint32_t
{
    COOLDOWN_LASER = 0,
    COOLDOWN_BOMB = 1,
    COOLDOWN_MISSILE = 2,
};

class CooldownStartMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CooldownStartMsg")
    CooldownStartMsg(uint32_t slot, float seconds, uint64_t playerId = ~uint64_t(0))
        : m_slot(slot), m_seconds(seconds), m_playerId(playerId)
    {
    }

    uint32_t m_slot;
    float m_seconds;
    // All bits set: every player.
    uint64_t m_playerId;
};

#define TARVIK_COOLDOWN_FAILED_FIELDS(F) F(uint32_t, Slot, slot) F(uint64_t, PlayerId, playerId)
TARVIK_ROUTED_MSG(CooldownFailedMsg, TARVIK_COOLDOWN_FAILED_FIELDS)
// A cooldown a script shows on one player's HUD, known by its name (its
// icon): the player's HUD identity (EVERY_PLAYER for all), the duration in
// seconds.
class CommonCooldownStartMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CommonCooldownStartMsg")
    static inline const void* const EVERY_PLAYER = reinterpret_cast<const void*>(~uintptr_t(0));
    CommonCooldownStartMsg(float duration, const void* hud, Varn::IdString name)
        : m_duration(duration), m_hud(hud), m_name(name)
    {
    }

    float m_duration;
    // Not owned; only compared.
    const void* m_hud;
    Varn::IdString m_name;
};
} // namespace Tarvik
