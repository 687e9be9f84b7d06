#pragma once
// Ammunition definitions: what a shot does once a weapon has fired it. The
// definitions are polymorphic, reference-counted values inside the blueprints
// of ammunition entities; the kind tells the ammunition systems which class
// they hold. A definition owns its damage pattern, shock-wave pattern and
// (missiles) aim and swarm patterns; a copy owns copies of them.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Tarvik
{
// Ammunition kinds.
enum AmmoKind : int32_t
{
    AMMO_NONE = 0,
    AMMO_PROJECTILE = 1,
    AMMO_MISSILE = 2,
    AMMO_BEAM = 3,
    AMMO_FLAME = 4,
    AMMO_INSTANT = 5,
    AMMO_FLAK = 6,
    AMMO_BOMB = 7,
    AMMO_ARTILLERY = 8,
};

// "distribution" values.
enum AmmoDistribution : uint32_t
{
    DISTRIBUTION_NORMAL = 0,
    DISTRIBUTION_DISSIPATION = 1,
    DISTRIBUTION_DISTANCE = 2,
};

// "friendly_fire" values.
enum FriendlyFire : int32_t
{
    FRIENDLY_FIRE_COLLIDE = 0,
    FRIENDLY_FIRE_PASS = 1,
    FRIENDLY_FIRE_DAMAGE = 2,
};

struct ShockWavePattern
{
    VARN_TYPE_NAME("ShockWavePattern")

    uint32_t m_power = 0;
    float m_radius = 0.0f;
    float m_speed = 0.0f;
};

struct SwarmPattern
{
    VARN_TYPE_NAME("SwarmPattern")

    float m_interval = 30.0f;
    float m_initial = 30.0f;
    Varn::Math::Vector2<float> m_dispersion;
    float m_handlePower = 0.0f;
};

struct AimPattern
{
    VARN_TYPE_NAME("AimPattern")

    // "tracking_type" values.
    static constexpr uint32_t TRACKING_NORMAL = 0;
    static constexpr uint32_t TRACKING_CONTINUOUSLY = 1;
    static constexpr uint32_t TRACKING_MANUAL = 2;

    // World units (the text holds a quarter of them).
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    float m_horizonFov = 0.0f;
    float m_verticalFov = 0.0f;
    bool m_checkTargetVisibility = true;
    TargetMask m_target;
    uint32_t m_trackingType = TRACKING_NORMAL;
};

class AmmoDef : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("AmmoDef")

    AmmoDef() = default;
    AmmoDef(const AmmoDef& other);
    AmmoDef& operator=(const AmmoDef&) = delete;
    ~AmmoDef() override;

    // Owned; from the default allocator core, as the serializers make them.
    DamagePattern* m_damagePattern = nullptr;
    ShockWavePattern* m_shockWavePattern = nullptr;
    // Set by each class's constructor; never read from or written to files.
    int32_t m_ammoKind = AMMO_NONE;
    // Collision-group bits of the shot's 2D and 3D tests.
    uint32_t m_collision2d = 0;
    uint32_t m_collision3d = 0;
    uint32_t m_distribution = DISTRIBUTION_NORMAL;
    uint32_t m_dissipationCount = 0;
    Varn::IdString m_onEnemyHitEffect;
    Varn::IdString m_onShieldHitEffect;
    Varn::IdString m_onWorldHitEffect;
    Varn::IdString m_onWaterHitEffect;
    Varn::IdString m_onLavaHitEffect;
    Varn::IdString m_onDecalHitEffect;
    // 0 along the hit's normal, 1 up.
    uint32_t m_hitEffectDirection = 0;
    float m_clutterPoints = 0.0f;
    Varn::IdString m_clutterTag{"default_clutter_tag"};
    int32_t m_friendlyFire = FRIENDLY_FIRE_COLLIDE;

protected:
    explicit AmmoDef(int32_t kind) : m_ammoKind(kind) {}
};

class ProjectileAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("ProjectileAmmoDef")
    ProjectileAmmoDef() : AmmoDef(AMMO_PROJECTILE) {}

    float m_collision2dDiameter = 0.0f;
    float m_collision3dDiameter = 0.0f;
    float m_angleDispersion = 0.0f;

protected:
    explicit ProjectileAmmoDef(int32_t kind) : AmmoDef(kind) {}
};

class ArtilleryAmmoDef : public ProjectileAmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("ArtilleryAmmoDef")
    ArtilleryAmmoDef() : ProjectileAmmoDef(AMMO_ARTILLERY) {}
};

class MissileAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("MissileAmmoDef")
    MissileAmmoDef() : AmmoDef(AMMO_MISSILE) {}
    MissileAmmoDef(const MissileAmmoDef& other);
    ~MissileAmmoDef() override;

    // Owned, as the damage pattern.
    AimPattern* m_aimPattern = nullptr;
    SwarmPattern* m_swarmPattern = nullptr;
};

class BeamAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("BeamAmmoDef")
    BeamAmmoDef() : AmmoDef(AMMO_BEAM) {}

    // World units (the text holds a quarter of them).
    float m_range = 0.0f;
    uint32_t m_maxHits = 1;
    float m_diameter = 1.0f;
    bool m_screenspaceClamp = false;
    float m_damageFactorMax = 1.0f;
    float m_damageFactorIncrease = 0.0f;
    float m_damageFactorDecrease = 0.0f;
    float m_damageMaxBeamScale = 1.0f;
    float m_damageMaxBeamGlow = 1.0f;
    float m_soundLoopMaxFreqRatio = 1.0f;
    Varn::IdString m_soundLoopName;
    TargetMask m_damageFactorExclude;
    // Unit-type bits the beam passes through.
    uint64_t m_nonBlockingType = 0;
    float m_lightningRadius = 0.0f;
    float m_lightningPercentageDamage = 0.0f;
    float m_lightningTime = 0.0f;
    float m_lightningGlow = 0.0f;
    uint32_t m_lightningCount = 0;
    float m_lightningCooldownTime = 0.0f;
    Varn::IdString m_lightningBeamBlueprint;
    Varn::IdString m_lightningHitBlueprint;
    TargetMask m_lightningTarget;

protected:
    explicit BeamAmmoDef(int32_t kind) : AmmoDef(kind) {}
};

class FlameAmmoDef : public BeamAmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("FlameAmmoDef")
    FlameAmmoDef() : BeamAmmoDef(AMMO_FLAME) {}

    uint32_t m_boxCount = 0;
    float m_angleSpeed = 0.0f;
    float m_rangeSpeed = 0.0f;
};

class InstantAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("InstantAmmoDef")
    InstantAmmoDef() : AmmoDef(AMMO_INSTANT) {}

    float m_range = 0.0f;
    uint32_t m_maxHits = 1;
    float m_width = 0.0f;
    float m_height = 0.0f;
    Varn::IdString m_onBlockHitEffect;
    uint32_t m_collisionBlock = 0;
};

class FlakAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("FlakAmmoDef")
    FlakAmmoDef() : AmmoDef(AMMO_FLAK) {}

    float m_dispersion = 0.0f;
};

class BombAmmoDef : public AmmoDef
{
public:
    VARN_SELF_AWARE_TYPE("BombAmmoDef")
    BombAmmoDef() : AmmoDef(AMMO_BOMB) {}

    float m_explosionDelay = 0.0f;
    Varn::IdString m_explosionEffect;
};
} // namespace Tarvik
