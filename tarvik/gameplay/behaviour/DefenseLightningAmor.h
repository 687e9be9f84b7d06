#pragma once
// The defence lightning: an upgrade of the player's spaceship bought in the
// campaign. Once bought it looks for hostile shots on the player's screen,
// prefers one heading at the ship (else the nearest), has it removed and
// strikes it with a short-lived lightning beam. It rests while the ship is
// a build-mode ghost or dead.
#include "tarvik/gameplay/behaviour/ActiveArmor.h"

namespace Tarvik
{
class DefenseLightningArmorDef : public ActiveArmorDef
{
public:
    VARN_SELF_AWARE_TYPE("DefenseLightningArmorDef")

    // Seconds the lightning beam lives.
    float m_lightningTime = 0.35f;
    // The added glow at the beam's peak.
    float m_lightningGlow = 10.0f;
};

class DefenseLightningArmor : public ActiveArmor
{
public:
    VARN_SELF_AWARE_TYPE("DefenseLightningArmor")

    // The reward kind of the upgrade.
    static constexpr uint32_t REWARD_KIND = 1024;

    DefenseLightningArmor() = default;
    DefenseLightningArmor(const DefenseLightningArmor& other) = default;

    void Update(float dt) override;
    // The timers start; bought when the controlling player bought the upgrade
    // in the campaign being played (never unbought here).
    void OnStart() override;
    // The upgrade was bought: the armour works from its next step on.
    void SwitchOn();

    // The armour works only while true; kept in saves.
    bool m_bought = false;
};
} // namespace Tarvik
