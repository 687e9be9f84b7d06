#pragma once
// The run-time side of one weapon of one entity: the weapon record of the
// entity's blueprint turned into an object that fires. The weapon manager
// creates one per weapon record (the class chosen by the definition's kind)
// and advances every switched-on instance once per simulation step; scripts,
// the player's fighter mode and the weapon controllers request its modes.
// The base holds the switch, the mode machine (idle, fire, charge, recover)
// that moves only while neither the cooldown nor a burst holds it, the
// cooldown window, the target and shoot mode, and the charge callbacks into
// the owner's script. Runs on the simulation thread.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/math/Aabb.h"

#include <cstdint>

namespace Varn
{
class Affector;
}

namespace Tarvik
{

class Weapon;
class WeaponController;
class WeaponDef;
class WeaponManager;
class World;
struct Muzzle;

enum ShootMode : int32_t
{
    SHOOT_ALWAYS = 0,
    SHOOT_IN_RANGE = 1,
    SHOOT_ON_AIM = 2,
    SHOOT_IN_SIGHT = 3,
};

class WeaponInstance : public Varn::RefCounter
{
public:
    enum Mode : int32_t
    {
        MODE_IDLE = 0,
        MODE_FIRE = 1,
        MODE_CHARGE = 2,
        MODE_RECOVER = 3,
    };

    // Off, idle, no target, the cooldown window [now, now], the target
    // search window [now, now + 0.5]; the record is shared.
    WeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon);
    // Stops a running glow.
    ~WeaponInstance() override;
    WeaponInstance(const WeaponInstance&) = delete;
    WeaponInstance& operator=(const WeaponInstance&) = delete;

    // ---- What the kinds answer ----
    virtual bool CanCharge();
    virtual bool IsBusy();
    // The logic clock is before the cooldown's end.
    virtual bool IsCooldownActive();
    virtual bool IsFireAllowed();
    virtual bool CanFire(const Varn::Math::Aabb<float>& bounds, Varn::IdString clutterTag);
    virtual void RestartFireRate();
    virtual void UpdateEmissive(float dt);
    virtual float GetEmissiveValue();
    virtual void UpdateFire(float dt);
    virtual void StartNormalFire();
    virtual void StopNormalFire();
    virtual void OnStartFiring();
    virtual void OnStopFiring();
    virtual void ResetFireTimer();
    virtual void OnTargetChanged(uint32_t newTarget);
    // The owner's "OnWeaponChargeStart"(self, weapon name).
    virtual void EnterCharge();
    virtual void OnChargeRefused();
    // The owner's "OnWeaponChargeExecute"(self, dt).
    virtual void ExecuteCharge(float dt);
    // The owner's "OnWeaponChargeExit"(self): a positive result is the
    // cooldown.
    virtual void ExitCharge();

    // ---- The switch and the requests ----
    // On, with the glow when the record has one.
    void StartFiring();
    void StopFiring();
    bool IsFiring() const { return m_isFiring; }
    // "cGlowFactor" back to 1.0 on the owner's proxies, the glow removed.
    void StopEmissive();
    void RequestFire(ShootMode shootMode);
    void RequestShoot();
    void RequestCharge();
    void CancelRequest();
    void SetRequestedMode(Mode mode) { m_requestedMode = mode; }
    void NotifyChargeRefused();
    void Reset();
    // OnTargetChanged with the new target, then the new target is stored.
    void SetTarget(uint32_t target);

    // The mode change (when neither the cooldown nor a burst holds it), the
    // fire, the charge.
    void Update(float dt);

    // ---- Readers ----
    uint32_t GetTarget() const { return m_target; }
    uint32_t GetOwner() const { return m_owner; }
    ShootMode GetShootMode() const { return m_shootMode; }
    void SetShootMode(ShootMode mode) { m_shootMode = mode; }
    Mode GetMode() const { return m_mode; }
    Mode GetRequestedMode() const { return m_requestedMode; }
    Varn::IntrusivePtr<Weapon> GetWeapon() const;
    const WeaponDef* GetWeaponDef() const;
    // 0 without a definition.
    uint32_t GetWeaponKind() const;
    const Varn::Vector<Muzzle>* GetMuzzles() const;
    const Varn::Vector<Muzzle>* GetChargedMuzzles() const;
    const WeaponController* GetController() const;
    World* GetWorld() const { return m_world; }
    WeaponManager* GetManager() const { return m_manager; }
    DamageOwner* GetDamageOwner() const;
    void SetDamageOwner(DamageOwner* owner);
    Varn::IdString GetClutterTag() const { return m_clutterTag; }
    void SetClutterTag(Varn::IdString tag) { m_clutterTag = tag; }
    float GetCooldownStart() const { return m_cooldownStart; }
    float GetCooldownEnd() const { return m_cooldownEnd; }
    // Opens the cooldown window [now, now + seconds].
    void StartCooldown(float seconds);
    float GetTargetSearchStart() const { return m_targetSearchStart; }
    float GetTargetSearchEnd() const { return m_targetSearchEnd; }
    void SetTargetSearchWindow(float start, float end)
    {
        m_targetSearchStart = start;
        m_targetSearchEnd = end;
    }

protected:
    bool m_isFiring = false;
    Mode m_mode = MODE_IDLE;
    Mode m_requestedMode = MODE_IDLE;
    uint32_t m_target = Varn::Entity::INVALID_ID;
    float m_cooldownStart = 0.0f;
    float m_cooldownEnd = 0.0f;
    float m_targetSearchStart = 0.0f;
    float m_targetSearchEnd = 0.0f;
    ShootMode m_shootMode = SHOOT_ALWAYS;
    Varn::IntrusivePtr<Weapon> m_weapon;
    Varn::IntrusivePtr<DamageOwner> m_damageOwner;
    uint32_t m_owner;
    World* m_world = nullptr;
    WeaponManager* m_manager;
    // The running glow; owned by the world's affector manager.
    Varn::Affector* m_emissiveAffector = nullptr;
    Varn::IdString m_clutterTag;
};
} // namespace Tarvik
