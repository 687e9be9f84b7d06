#pragma once
// The player's bombs: a burst weapon whose bombs drop onto a target marker
// the player aims on the ground, with a guide beam from the ship to the
// marker, and whose charge is the time warp. Once the bomb cooldown (shared
// by both players) has run out, holding the charge slows the world and
// grades the picture until the button is released; the warp then fades out
// and the owner's script sets the next cooldown. In co-op the charge lets go
// by itself after the definition's time limit.
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"

namespace Tarvik
{
class PlayerBombWeaponDef;
class PlayerControllerCompound;
struct TimeWarpComp;

class PlayerBombWeaponInstance : public BurstWeaponInstance
{
public:
    // The shared cooldown window becomes [now, now]: a new bomb weapon is
    // ready at once. The controller may be null until a player flies the
    // owner; it is then found when the weapon is switched on.
    PlayerBombWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                             Varn::IdString clutterTag, PlayerControllerCompound* controller);
    // Destroys the target marker, the marker and the beam.
    ~PlayerBombWeaponInstance() override;

    // The shared cooldown is over, or a warp runs.
    bool CanCharge() override;
    // The co-op charge limit, the reload of the marker, the aim on the
    // ground, the guide beam, then the burst's own fire.
    void UpdateFire(float dt) override;
    // Makes the missing effect entities, seen in the owner's camera only,
    // and the cooldown flash.
    void OnStartFiring() override;
    // Hides the effect entities and drops a burst in progress.
    void OnStopFiring() override;
    // The warp waits for the cooldown: no script call yet.
    void EnterCharge() override;
    // Tells the HUD the bombs are still cooling down for this player.
    void OnChargeRefused() override;
    // Begins the warp on the first frame after the cooldown, then runs the
    // script's charge step.
    void ExecuteCharge(float dt) override;
    // Fades the warp out and starts the next cooldown; nothing when the
    // warp never began.
    void ExitCharge() override;
    // The burst's shot, with a landing indicator at the marker that shrinks
    // to nothing over the bomb's flight time.
    void SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint, Varn::IdString attachment,
                   const Vec3& position, const Quat& orientation) override;
    // The muzzle's world position, turned towards the target marker.
    bool GetMuzzleTransform(Varn::SkeletonInstance* skeleton, Varn::IdString attachment, Vec3& position,
                            Quat& orientation) override;

    // The window both players' bombs share, on the logic clock.
    static float GetSharedCooldownStart() noexcept { return s_cooldownStart; }
    static float GetSharedCooldownEnd() noexcept { return s_cooldownEnd; }

    // For tests and the HUD.
    bool IsCharging() const noexcept { return m_charging != 0; }
    bool IsWarpPending() const noexcept { return m_warpPending != 0; }
    bool IsWarpRunning() const noexcept { return m_chargeReady != 0; }
    float GetChargeTime() const noexcept { return m_chargeTime; }
    float GetMarkerScale() const noexcept { return m_markerScale; }
    float GetMultiplayerTimeLimit() const noexcept { return m_multiplayerTimeLimit; }
    Varn::Entity GetTargetMarker() const noexcept { return m_targetMarker; }
    Varn::Entity GetMarker() const noexcept { return m_marker; }
    Varn::Entity GetBeam() const noexcept { return m_beam; }

private:
    const PlayerBombWeaponDef* GetBombDef() const;
    PlayerControllerCompound* GetPlayerController();
    // The owner script's warp parameters; false without them.
    bool ReadTimeWarpParams(TimeWarpComp& record);
    // Steps 3 to 9 of the per-frame aim; false when the frame ends early.
    bool UpdateAim(float dt);
    void UpdateBeam(const Vec3& targetPosition);
    void UpdateEffectVisibility();
    Varn::Entity CreateEffect(Varn::IdString blueprint);

    PlayerControllerCompound* m_controller;
    Varn::Entity m_targetMarker;
    Varn::Entity m_marker;
    Varn::Entity m_beam;
    uint8_t m_charging = 0;
    uint8_t m_warpPending = 0;
    float m_multiplayerTimeLimit = 5.0f;
    float m_chargeTime = 0.0f;
    uint8_t m_chargeReady = 0;
    float m_markerScale = 0.0f;
    float m_reloadClock = 0.0f;

    static float s_cooldownStart;
    static float s_cooldownEnd;
};
} // namespace Tarvik
