#pragma once
// Weapon definitions: how a weapon fires. Polymorphic, reference-counted
// records inside entity blueprints; the weapon kind tells the weapon manager
// which instance class to create.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Tarvik
{
// The layout and rhythm of one burst.
struct FirePattern
{
    VARN_TYPE_NAME("FirePattern")

    int32_t m_burstRows = 1;
    float m_burstRate = 0.0f;
    int32_t m_burstColumns = 1;
    float m_burstColumnSpacing = 0.0f;
    float m_burstColumnAngle = 0.0f;
    bool m_burstStopAim = false;
};

class WeaponDef : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("WeaponDef")

    WeaponDef() = default;
    ~WeaponDef() override = default;

    Varn::IdString m_ammoBlueprint;
    Varn::IdString m_fireEffect;
    FirePattern m_firePattern;
    // Seconds between bursts.
    float m_fireRate = 1.0f;
    // Set by each class's constructor; never read from or written to files.
    uint32_t m_weaponKind = 0;

protected:
    explicit WeaponDef(uint32_t kind) : m_weaponKind(kind) {}
};

class ProjectileWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("ProjectileWeaponDef")
    ProjectileWeaponDef() : WeaponDef(1) {}

protected:
    explicit ProjectileWeaponDef(uint32_t kind) : WeaponDef(kind) {}
};

class MissileWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("MissileWeaponDef")
    MissileWeaponDef() : WeaponDef(2) {}

protected:
    explicit MissileWeaponDef(uint32_t kind) : WeaponDef(kind) {}
};

class BeamWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("BeamWeaponDef")
    BeamWeaponDef() : WeaponDef(3) {}

    float m_fireDuration = 0.0f;
    float m_fireDelay = 0.0f;
    bool m_rememberTarget = false;

protected:
    explicit BeamWeaponDef(uint32_t kind) : WeaponDef(kind) {}
};

class FlameWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("FlameWeaponDef")
    FlameWeaponDef() : WeaponDef(4) {}

    float m_fireDuration = 0.0f;
    float m_fireDelay = 0.0f;
};

class InstantWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("InstantWeaponDef")
    InstantWeaponDef() : WeaponDef(5) {}

    Varn::IdString m_tracerEffect;
};

class ArtilleryWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("ArtilleryWeaponDef")
    ArtilleryWeaponDef() : WeaponDef(6) {}

    Varn::IdString m_targetEffect;
};

class PlayerPlasmaWeaponDef : public ProjectileWeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("PlayerPlasmaWeaponDef")
    PlayerPlasmaWeaponDef() : ProjectileWeaponDef(7) {}
};

class PlayerMissileWeaponDef : public MissileWeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("PlayerMissileWeaponDef")
    PlayerMissileWeaponDef() : MissileWeaponDef(8) {}
};

// Derives from WeaponDef; its registered base is ProjectileWeaponDef, which
// adds no fields.
class PlayerBombWeaponDef : public WeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("PlayerBombWeaponDef")
    PlayerBombWeaponDef() : WeaponDef(9) {}

    Varn::IdString m_targetEffect;
    Varn::IdString m_markerEffect;
    Varn::IdString m_bombEffect;
    Varn::IdString m_laserEffect;
    Varn::IdString m_laserAttachment;
    float m_multiplayerTimeLimit = 5.0f;
};

class PlayerLaserWeaponDef : public BeamWeaponDef
{
public:
    VARN_SELF_AWARE_TYPE("PlayerLaserWeaponDef")
    PlayerLaserWeaponDef() : BeamWeaponDef(10) {}

    float m_snapAngle = 0.0f;
    float m_desnapAngle = 0.0f;
    float m_snapWidth = 0.0f;
    float m_desnapWidth = 0.0f;
    float m_snapAngleWeight = 0.0f;
    float m_snapDistanceWeight = 0.0f;
    float m_snapAngleSpeed = 10.0f;
    Varn::IdString m_gravityHoleBlueprint;
    Varn::IdString m_markerEffect;
    Varn::IdString m_laserEffect;
};
} // namespace Tarvik
