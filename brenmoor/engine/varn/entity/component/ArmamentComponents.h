#pragma once
// The game components that arm an entity and describe what it spawns: its
// weapons and turrets, the ammunition definition of a shot, and the effect
// descriptions of an entity. The records are data read from blueprints; the
// weapon, turret, ammunition and effect managers read them.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// One weapon of an entity: how it fires (its definition, shared between the
// copies of the record) and when it may.
class Weapon : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("Weapon")

    // A copy shares the definition; its own reference count starts at 0.
    Varn::UtfString m_name;
    Varn::IntrusivePtr<WeaponDef> m_definition;
    uint32_t m_muzzlesPerFire = 0;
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

struct AmmoComp
{
    VARN_TYPE_NAME("AmmoComp")

    // Shared between the shots of one blueprint.
    Varn::IntrusivePtr<AmmoDef> m_definition;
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
