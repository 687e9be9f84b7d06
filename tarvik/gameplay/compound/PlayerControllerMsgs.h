#pragma once
// The money bar's messages from the player's controller and the build
// menus. NextWaveMsg (GameplayMsgs.h) and UpgradeTowerMsg (TowerMsgs.h)
// live with their other users.
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
// Shown by the money bar as a gain.
class MoneyIncrementVisualMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MoneyIncrementVisualMsg")
    MoneyIncrementVisualMsg(uint32_t amount = 0, uint64_t playerId = 0) : m_amount(amount), m_playerId(playerId) {}

    uint32_t m_amount;
    uint64_t m_playerId;
};

// Shown by the money bar as a loss.
class MoneyDecrementVisualMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MoneyDecrementVisualMsg")
    MoneyDecrementVisualMsg(uint32_t amount = 0, uint64_t playerId = 0) : m_amount(amount), m_playerId(playerId) {}

    uint32_t m_amount;
    uint64_t m_playerId;
};

} // namespace Tarvik
