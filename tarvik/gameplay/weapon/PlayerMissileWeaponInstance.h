#pragma once
// The player's missiles: the burst weapon's own fire, and a charge that is
// the EMP. The class decides when the charge may begin (once the missile
// cooldown, shared by both players, is over) and keeps that cooldown; the
// EMP itself is the owner script's charge callbacks, and its cooldown comes
// from the script's "GetEmpParams".
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"

namespace Tarvik
{
class PlayerControllerCompound;

class PlayerMissileWeaponInstance : public BurstWeaponInstance
{
public:
    // The shared cooldown window becomes [now, now]. The controller may be
    // null until a player flies the owner.
    PlayerMissileWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                Varn::IdString clutterTag, PlayerControllerCompound* controller);

    // The shared cooldown is over, or an EMP charge runs.
    bool CanCharge() override;
    // The cooldown flash on the ship.
    void OnStartFiring() override;
    // The EMP waits for the cooldown: no script call yet.
    void EnterCharge() override;
    // Tells the HUD the missiles are still cooling down for this player.
    void OnChargeRefused() override;
    // Nothing before the cooldown is over; then the script's charge start
    // once and its charge step every frame.
    void ExecuteCharge(float dt) override;
    // The next cooldown from "GetEmpParams" and the script's charge exit;
    // nothing when the EMP never began.
    void ExitCharge() override;

    static float GetSharedCooldownStart() noexcept { return s_cooldownStart; }
    static float GetSharedCooldownEnd() noexcept { return s_cooldownEnd; }
    bool IsCharging() const noexcept { return m_charging != 0; }
    bool IsEmpRunning() const noexcept { return m_chargeReady != 0; }

private:
    PlayerControllerCompound* GetPlayerController();

    PlayerControllerCompound* m_controller;
    uint8_t m_charging = 0;
    uint8_t m_chargeReady = 0;

    static float s_cooldownStart;
    static float s_cooldownEnd;
};
} // namespace Tarvik
