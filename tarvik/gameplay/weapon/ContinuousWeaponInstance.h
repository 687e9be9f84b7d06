#pragma once
// Beam and flame weapons: while a firing period lasts the weapon keeps one
// beam (or flame) and one fire effect on every muzzle; a period ends by its
// duration, a change of target, loss of sight or a stop, and the weapon then
// recovers for its fire delay before it can fire again.
#include "tarvik/gameplay/weapon/WeaponInstance.h"

namespace Tarvik
{
class ContinuousWeaponInstance : public WeaponInstance
{
public:
    // A record that asks for more muzzles per fire than it has is refused
    // (logged): it never starts a period.
    ContinuousWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon);
    // Destroys the beams and effects of a running period.
    ~ContinuousWeaponInstance() override;

    bool IsCooldownActive() override;
    bool IsFireAllowed() override;
    bool CanFire(const Varn::Math::Aabb<float>& bounds, Varn::IdString clutterTag) override;
    void UpdateEmissive(float dt) override;
    float GetEmissiveValue() override;
    void UpdateFire(float dt) override;
    void StartNormalFire() override;
    void StopNormalFire() override;
    void OnStartFiring() override;
    void OnStopFiring() override;
    void ResetFireTimer() override;
    void OnTargetChanged(uint32_t newTarget) override;

    const Varn::Vector<uint32_t>& GetBeams() const noexcept { return m_beams; }
    const Varn::Vector<uint32_t>& GetEffects() const noexcept { return m_effects; }
    uint32_t GetLastTarget() const noexcept { return m_lastTarget; }
    bool IsCooldownSkipped() const noexcept { return m_cooldownSkipped; }
    // The record cannot fire (too many muzzles per fire, or an ammunition
    // blueprint that makes no ammunition instance).
    bool IsRefused() const noexcept { return m_refused; }

protected:
    float m_fireTime = 0.0f;
    float m_fireDuration = 0.0f;
    uint32_t m_lastTarget = Varn::Entity::INVALID_ID;
    float m_fireDelay = 0.0f;
    bool m_cooldownSkipped = false;
    Varn::Vector<uint32_t> m_beams;
    Varn::Vector<uint32_t> m_effects;
    float m_emissiveValue = 0.0f;

private:
    // Logs why the record cannot fire; it stays refused.
    void Refuse(const char* reason);
    // Some player's camera holds the owner's world bounds inside its six
    // planes.
    bool IsSeenByAPlayer() const;
    // Destroys the entities of the period that are still alive.
    void DestroyPeriodEntities();

    bool m_refused = false;
};
} // namespace Tarvik
