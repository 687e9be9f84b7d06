#pragma once
// The game components that arm an entity and describe what it spawns: its
// weapons and turrets, the ammunition definition of a shot, and the effect
// descriptions of an entity. The records are data read from blueprints; the
// weapon, turret, ammunition and effect managers read them.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// A point a weapon fires from: an attachment of the entity's skeleton, and the
// bone that recoils by the offset over the time when it fires.
struct Muzzle
{
    VARN_TYPE_NAME("Muzzle")

    Varn::IdString m_attachment;
    Varn::IdString m_recoilBone;
    float m_recoilTime = 0.0f;
    float m_recoilOffset = 0.0f;
};

// Makes one submesh of the entity glow when the weapon fires: the emissive
// factor fades back to the base factor over the emissive time.
class WeaponAffector : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("WeaponAffector")

    ~WeaponAffector() override = default;

    float m_emissiveTime = 0.0f;
    float m_emissiveFactor = 0.0f;
    float m_emissiveBaseFactor = 1.0f;
    uint32_t m_submeshIdx = 0;
};

// Decides when and at what a weapon that no player steers fires. The kind
// tells the weapon manager which controller it holds; it is not written.
class WeaponController : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("WeaponController")

    static constexpr uint32_t KIND_NONE = 0;
    static constexpr uint32_t KIND_TURRET = 1;
    static constexpr uint32_t KIND_MANUAL = 2;

    WeaponController() = default;
    ~WeaponController() override = default;

    uint32_t m_kind = KIND_NONE;

protected:
    explicit WeaponController(uint32_t kind) : m_kind(kind) {}
};

// Fires at the current target of one of the entity's turrets.
class TurretWeaponController : public WeaponController
{
public:
    VARN_SELF_AWARE_TYPE("TurretWeaponController")

    TurretWeaponController() : WeaponController(KIND_TURRET) {}

    // The turret's name.
    Varn::IdString m_turret;
};

// Finds its own targets, from the weapon's first muzzle, among the target
// types between the two ranges and within the fields of view.
class ManualWeaponController : public WeaponController
{
public:
    VARN_SELF_AWARE_TYPE("ManualWeaponController")

    ManualWeaponController() : WeaponController(KIND_MANUAL) {}

    // World units; files give a quarter of them.
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    // Degrees.
    float m_horizonFov = 0.0f;
    float m_verticalFov = 0.0f;
    bool m_checkTargetVisibility = true;
    TargetMask m_target;
};

// One weapon of an entity: how it fires, from which muzzles, who decides
// when, and the glow it gives the entity's mesh.
class Weapon : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("Weapon")

    ~Weapon() override = default;

    // Whether the muzzles make at least one whole group of muzzles_per_fire
    // (0 fires them all at once). A record asking for more muzzles per shot
    // than it has is logged and false: no group of it could fire.
    bool CheckMuzzlesPerFire() const;

    // A copy shares the definition, the controller and the affector; its own
    // reference count starts at 0.
    Varn::UtfString m_name;
    Varn::IntrusivePtr<WeaponDef> m_definition;
    uint32_t m_muzzlesPerFire = 0;
    Varn::Vector<Muzzle> m_muzzles;
    Varn::Vector<Muzzle> m_chargedMuzzles;
    Varn::IntrusivePtr<WeaponController> m_controller;
    Varn::IntrusivePtr<WeaponAffector> m_emissiveAffector;
    bool m_clutterLimitActive = false;
    bool m_disableWhenNotVisible = false;
};

struct WeaponComp
{
    VARN_TYPE_NAME("WeaponComp")

    Varn::Vector<Varn::IntrusivePtr<Weapon>> m_weapons;
};

// One turret of an entity: the bones that turn it, what it targets and how
// it aims.
struct Turret
{
    VARN_TYPE_NAME("Turret")

    // "find_type" values.
    static constexpr int32_t FIND_NEAREST = 1;
    static constexpr int32_t FIND_FARTHEST = 2;

    Varn::UtfString m_name;
    TargetMask m_target;
    // Where the turret engages; shared between the copies of the record.
    Varn::SharedPtr<AimVolume> m_aimVolume;
    int32_t m_findType = FIND_NEAREST;
    float m_speed = 0.0f;
    float m_angleMin = 35.0f;
    float m_angleMax = 70.0f;
    float m_aimingCooldown = 0.0f;
    float m_aimingIdleAngle = 0.0f;
    float m_aimingTargetTime = 0.0f;
    // Added to the aim point, turned with the turret's bone.
    Varn::Math::Vector3<float> m_aimingOffset = Varn::Math::Vector3<float>::ZERO;
    // Gravity of the turret's shells in units of 9.81.
    float m_gravityFactor = 15.0f;
    bool m_checkTargetVisibility = true;
    // Bones (or attachments) of the entity's skeleton; 0 for none.
    Varn::IdString m_pitch;
    Varn::IdString m_yaw;
};

struct TurretComp
{
    VARN_TYPE_NAME("TurretComp")

    Varn::Vector<Varn::SharedPtr<Turret>> m_turrets;
};

// A shot in flight (projectile, missile, instant hit, flak, bomb, artillery
// shell) as a blueprint or a save gives it; the ammunition manager turns it
// into the shot's run-time instance and removes it from the entity. A copy
// shares the definition and the damage owner.
struct AmmoComp
{
    VARN_TYPE_NAME("AmmoComp")

    // Shared between the shots of one blueprint.
    Varn::IntrusivePtr<AmmoDef> m_definition;
    // Who is credited with the shot's damage; never written.
    Varn::IntrusivePtr<DamageOwner> m_damageOwner;
    float m_damage = 0.0f;
    int32_t m_dissipationCount = 0;
    Varn::Math::Vector3<float> m_lastPosition = Varn::Math::Vector3<float>::ZERO;
    // Entity ids; all bits set for none.
    uint32_t m_parent = 0xFFFFFFFFu;
    uint32_t m_target = 0xFFFFFFFFu;
    float m_timer = 0.0f;
};

// A continuous beam as its blueprint or a save gives it.
struct BeamComp
{
    VARN_TYPE_NAME("BeamComp")

    Varn::IntrusivePtr<BeamAmmoDef> m_definition;
    Varn::IntrusivePtr<DamageOwner> m_damageOwner;
    // Run-time lists, copied with the record and never written.
    Varn::Vector<uint32_t> m_firstList;
    Varn::Vector<uint32_t> m_secondList;
    uint32_t m_parent = 0xFFFFFFFFu;
    uint32_t m_lastTarget = 0xFFFFFFFFu;
    uint32_t m_currentTarget = 0xFFFFFFFFu;
    float m_currentDamageFactor = 1.0f;
    float m_desiredDamageFactor = 1.0f;
};

// The chain of oriented boxes a flame is made of.
struct FlameData
{
    VARN_TYPE_NAME("FlameData")

    struct FlameBox
    {
        VARN_TYPE_NAME("FlameBox")

        Varn::Math::Vector3<float> m_position = Varn::Math::Vector3<float>::ZERO;
        Varn::Math::Quaternion<float> m_orient{1.0f, 0.0f, 0.0f, 0.0f};
        Varn::Math::Vector3<float> m_extent = Varn::Math::Vector3<float>::ZERO;
        // The box's current fraction of the flame's length; never written.
        float m_reach = 0.0f;
    };

    // Never written.
    bool m_initialised = false;
    Varn::Vector<FlameBox> m_flameBoxes;
};

// A flame thrower's flame as its blueprint or a save gives it.
struct FlameComp
{
    VARN_TYPE_NAME("FlameComp")

    Varn::IntrusivePtr<FlameAmmoDef> m_definition;
    Varn::IntrusivePtr<DamageOwner> m_damageOwner;
    uint32_t m_parent = 0xFFFFFFFFu;
    FlameData m_flameData;
};

// One alternative of an effect description.
struct RandomEffect
{
    VARN_TYPE_NAME("RandomEffect")

    Varn::IdString m_blueprint;
    Varn::IdString m_bone;
    bool m_alwaysUp = false;
};

// An effect an entity spawns: one of its alternatives, placed by the offset
// and orientation, after the delay.
struct EffectDesc
{
    VARN_TYPE_NAME("EffectDesc")

    Varn::IdString m_group;
    Varn::Math::Vector3<float> m_offset = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Quaternion<float> m_orientation;
    float m_delay = 0.0f;
    bool m_enabled = true;
    Varn::Vector<RandomEffect> m_randomEffects;

    // One alternative, uniformly drawn from the calling thread's engine; with
    // none, an alternative of no blueprint and no bone.
    RandomEffect PickRandom() const;
};

struct EffectDescComp
{
    VARN_TYPE_NAME("EffectDescComp")

    Varn::Vector<EffectDesc> m_effects;
};
} // namespace Tarvik
