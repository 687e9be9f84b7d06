#pragma once
// Weapons that fire separate pieces of ammunition: at each tick of the fire
// rate a burst of rows is scheduled; each row fires one shot from every
// muzzle of the current muzzle group, kicks the muzzle's recoil bone and
// lights the weapon's glow. The artillery weapon also carries the ballistic
// launch its turret computed, which its shells read when they are launched.
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <map>

namespace Varn
{
class SkeletonInstance;
}

namespace Tarvik
{
class AmmoAbstract;

class BurstWeaponInstance : public WeaponInstance
{
public:
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;

    BurstWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon, Varn::IdString clutterTag);
    // Drops the rows and recoils.
    ~BurstWeaponInstance() override;

    bool IsBusy() override;
    bool IsFireAllowed() override;
    bool CanFire(const Varn::Math::Aabb<float>& bounds, Varn::IdString clutterTag) override;
    void RestartFireRate() override;
    void UpdateEmissive(float dt) override;
    float GetEmissiveValue() override;
    void UpdateFire(float dt) override;
    void StartNormalFire() override;
    void StopNormalFire() override;
    void OnStopFiring() override;
    void ResetFireTimer() override;

    // Spawns one piece of ammunition at the muzzle; the entity (invalid when
    // none was made) is written to out.
    virtual void SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint, Varn::IdString attachment,
                           const Vec3& position, const Quat& orientation);
    // The muzzle node's world position and orientation; false without a
    // skeleton or such a node.
    virtual bool GetMuzzleTransform(Varn::SkeletonInstance* skeleton, Varn::IdString attachment,
                                    Vec3& position, Quat& orientation);

    // For tests and the HUD.
    const Varn::Vector<float>& GetPendingRows() const noexcept { return m_pendingRows; }
    uint32_t GetMuzzleGroup() const noexcept { return m_muzzleGroup; }
    const std::map<uint32_t, float>& GetRecoils() const noexcept { return m_recoils; }
    float GetFireRateEnd() const noexcept { return m_fireRateEnd; }

protected:
    // Makes the ammunition entity of the blueprint at the transform and
    // answers its instance; an entity without one is destroyed with a log
    // line and null is answered (entity then invalid).
    AmmoAbstract* CreateAmmo(Varn::Entity& entity, Varn::IdString ammoBlueprint, const Vec3& position,
                             const Quat& orientation);
    // Fires one row from the current muzzle group.
    void FireRow();
    void StartRecoil(uint32_t muzzle);
    void UpdateRecoils(float dt);

    float m_epochStart = 0.0f;
    float m_epochEnd = 0.0f;
    // Row times relative to the epoch start, in the order scheduled.
    Varn::Vector<float> m_pendingRows;
    float m_fireRateStart = 0.0f;
    float m_fireRateEnd = 0.0f;
    uint32_t m_muzzleGroup = 0;
    // Muzzle index to seconds since its kick.
    std::map<uint32_t, float> m_recoils;
    float m_emissiveValue = 0.0f;
    float m_emissiveTimer = 0.0f;
    bool m_burstInProgress = false;
    bool m_stopAimDuringBurst = false;
    bool m_canFire = true;
};

class ArtilleryWeaponInstance : public BurstWeaponInstance
{
public:
    ArtilleryWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                            Varn::IdString clutterTag);

    void UpdateEmissive(float dt) override;

    // The launch speed that carries a shell from start to target at the
    // angle (radians) under the gravity; false (speed untouched) when none does.
    static bool SolveLaunchSpeed(const Vec3& start, const Vec3& target, float angle, float gravity,
                                 float& speed);
    // Queues the arc's debug drawing.
    static void DrawDebugArc(float speed, float angle, float gravity, const Vec3& start, const Vec3& target);

    // The launch the weapon's turret last computed (its controller's turret
    // state), taken before each shell is launched; a weapon without a turret
    // keeps what it has.
    void TakeTurretLaunch();
    // Written by the turret's aiming each time it aims.
    void SetLaunch(const Vec3& target, float angleDegrees, float speed, float gravity)
    {
        m_targetPosition = target;
        m_launchAngle = angleDegrees;
        m_launchSpeed = speed;
        m_gravity = gravity;
    }
    const Vec3& GetTargetPosition() const noexcept { return m_targetPosition; }
    // Degrees.
    float GetLaunchAngle() const noexcept { return m_launchAngle; }
    float GetLaunchSpeed() const noexcept { return m_launchSpeed; }
    float GetGravity() const noexcept { return m_gravity; }

private:
    Vec3 m_targetPosition = Vec3::ZERO;
    float m_launchAngle = 45.0f;
    float m_launchSpeed = 10.0f;
    float m_gravity = 147.15f;
};

// Instant weapons: a burst weapon whose shot is placed where it hits (on the
// target, or hidden), with a tracer stretched from the muzzle to the hit.
class InstantWeaponInstance : public BurstWeaponInstance
{
public:
    InstantWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon, Varn::IdString clutterTag);

    void SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint, Varn::IdString attachment,
                   const Vec3& position, const Quat& orientation) override;

private:
    // A tracer entity from the muzzle to the hit that follows both ends.
    void CreateTracer(Varn::IdString tracerEffect, Varn::IdString attachment, uint32_t ammo);
};
} // namespace Tarvik
