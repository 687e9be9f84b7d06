#pragma once
// The player's laser: a continuous beam whose glow spins up while it fires
// and down in half a second after; its charge places a gravity hole where
// the player aims, once the laser cooldown (shared by every laser, so by
// both players) has run out. The hole, a vertical beam down to the ground
// and a ground marker follow the aim while the charge is held; the release
// triggers the hole's behaviour and the owner's script ("GetLaserParams")
// sets the next cooldown.
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"

namespace Tarvik
{
class PlayerControllerCompound;

class PlayerLaserWeaponInstance : public ContinuousWeaponInstance
{
public:
    // The glow's spin-down after the beam stops.
    static constexpr float SPIN_DOWN_TIME = 0.5f;

    PlayerLaserWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                              PlayerControllerCompound* controller);
    // Destroys the hole, the beam and the marker that still exist.
    ~PlayerLaserWeaponInstance() override;

    bool CanCharge() override;
    void UpdateEmissive(float dt) override;
    void StopNormalFire() override;
    void OnStartFiring() override;
    void ResetFireTimer() override;
    void EnterCharge() override;
    void OnChargeRefused() override;
    void ExecuteCharge(float dt) override;
    void ExitCharge() override;

    // The laser cooldown every laser shares (game-logic seconds).
    static float GetSharedCooldownStart();
    static float GetSharedCooldownEnd();
    static void SetSharedCooldown(float start, float end);

    uint32_t GetGravityHole() const noexcept { return m_gravityHole; }
    uint32_t GetBeam() const noexcept { return m_beam; }
    uint32_t GetMarker() const noexcept { return m_marker; }
    bool IsCharging() const noexcept { return m_charging != 0; }
    bool IsChargeReady() const noexcept { return m_chargeReady != 0; }
    // The glow the cooldown gives the ship: a flash as it ends, 1 after it,
    // 0 while more than a quarter second is left.
    static float CooldownGlow(float remaining);

private:
    PlayerControllerCompound* Controller();
    // The entity of the blueprint at the origin, kept out of saves and shown
    // in the owning player's view only; invalid for an empty name.
    uint32_t CreatePart(Varn::IdString blueprint);
    // Moves the hole, beam and marker to where the player aims; false when
    // the aim finds no ground.
    bool PlaceAtAim();
    void DestroyPart(uint32_t& entity);

    PlayerControllerCompound* m_controller;
    uint32_t m_gravityHole = Varn::Entity::INVALID_ID;
    uint32_t m_beam = Varn::Entity::INVALID_ID;
    uint32_t m_marker = Varn::Entity::INVALID_ID;
    uint8_t m_charging = 0;
    float m_spinDownTime = SPIN_DOWN_TIME;
    float m_spinDownStart = 0.0f;
    float m_spinDownEnd = 0.0f;
    uint8_t m_chargeReady = 0;
};
} // namespace Tarvik
