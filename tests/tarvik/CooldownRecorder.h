#pragma once
// A cooldowns element without a HUD that keeps what the weapons and bosses
// send it: per special-weapon kind the last start and the refusals, and
// every script cooldown start in arrival order.
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/IdString.h"

#include <cstdint>
#include <vector>

namespace VarnTest
{
class CooldownRecorder : public Tarvik::HudCooldowns
{
public:
    struct Kind
    {
        float seconds = 0.0f;
        uint64_t playerId = ~uint64_t(0);
        uint32_t refusals = 0;
        uint64_t lastRefusedPlayer = ~uint64_t(0);
    };
    struct Common
    {
        float seconds;
        const void* hud;
        Varn::IdString name;
    };

    CooldownRecorder() : HudCooldowns(nullptr, nullptr, nullptr, 0)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::CooldownStartMsg>(),
                        [this](Varn::Cms::Message& received)
                        {
                            const auto& message = static_cast<const Tarvik::CooldownStartMsg&>(received);
                            Kind& kind = kinds[message.m_slot % 3];
                            kind.seconds = message.m_seconds;
                            kind.playerId = message.m_playerId;
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::CooldownFailedMsg>(),
                        [this](Varn::Cms::Message& received)
                        {
                            const auto& message = static_cast<const Tarvik::CooldownFailedMsg&>(received);
                            Kind& kind = kinds[message.m_slot % 3];
                            ++kind.refusals;
                            kind.lastRefusedPlayer = message.m_playerId;
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::CommonCooldownStartMsg>(),
                        [this](Varn::Cms::Message& received)
                        {
                            const auto& message =
                                static_cast<const Tarvik::CommonCooldownStartMsg&>(received);
                            commons.push_back(Common{message.m_duration, message.m_hud, message.m_name});
                        });
    }

    Kind kinds[3];
    std::vector<Common> commons;
};
} // namespace VarnTest
