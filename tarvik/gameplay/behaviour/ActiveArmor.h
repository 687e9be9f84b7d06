#pragma once
// Point defence against hostile ammunition in flight. The active armour looks
// around its entity a few times a second, picks one hostile shot, has it
// removed and shows a beam from one of its muzzles to it, then rests for its
// cooldown. The EMP armour destroys every hostile shot in range each step by
// damage; the laser armour shoots like the active armour with a lightning
// beam that glows up and fades out, and is switched on and off by events.
// Scripts hear of every interception ("OnActivateActiveArmor").
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class CameraProxy;
class Serializer;
class World;
} // namespace Varn

namespace Tarvik
{
struct TeamComp;
struct TypeComp;

struct ActiveArmorMuzzle
{
    VARN_TYPE_NAME("ActiveArmorMuzzle")

    // A bone or attachment of the entity's skeleton.
    Varn::IdString m_attachment{0u};
};

class ActiveArmorDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("ActiveArmorDef")

    // Values of "collision_type".
    static constexpr uint32_t COLLISION_SPHERE = 0;
    static constexpr uint32_t COLLISION_SCREEN = 1;

    void CollectBlueprintNames(ScenePrecache& precache) const override;

    // Seconds between two shots.
    float m_cooldown = 10.0f;
    // World units around the entity, or normalised screen units in screen mode.
    float m_radius = 5.0f;
    // Screen mode: this close on screen a shot qualifies whatever its heading.
    float m_priorityRadius = 2.5f;
    // Screen mode: degrees between the armour's facing and a shot's reversed heading.
    float m_priorityAngle = 45.0f;
    uint32_t m_collisionType = COLLISION_SPHERE;
    Varn::IdString m_beamBlueprint{""};
    Varn::IdString m_fireBlueprint{""};
    Varn::IdString m_hitBlueprint{""};
    Varn::IdString m_largeHitBlueprint{""};
    // The unit types shot at; an empty list shoots at nothing.
    TargetMask m_types;
    // Used in turn.
    Varn::Vector<ActiveArmorMuzzle> m_muzzles;
};

class ActiveArmor : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("ActiveArmor")

    // Seconds between two searches.
    static constexpr float SCAN_INTERVAL = 0.1f;

    ActiveArmor() = default;
    ActiveArmor(const ActiveArmor& other) = default;

    void Update(float dt) override;
    void OnStart() override;

    // Every artillery shell in flight whose node lies strictly closer than
    // radius to centre, in the ammunition manager's list order.
    void CollectInRadius(Varn::Vector<uint32_t>& ids, const Varn::Math::Vector3<float>& centre, float radius) const;
    // Every ammunition entity with a team and a type whose node projects
    // through the camera strictly closer than radius on screen to centre's
    // projection; nothing when centre has no projection.
    void CollectOnScreen(Varn::Vector<uint32_t>& ids, Varn::CameraProxy* camera,
                         const Varn::Math::Vector3<float>& centre, float radius) const;

    float m_fireTimer = 0.0f;
    float m_cooldownLeft = 0.0f;
    float m_scanTimer = 0.0f;
    float m_scanInterval = 0.0f;
    // The muzzle used last.
    uint32_t m_muzzleIndex = 0;
    bool m_active = true;

protected:
    // The interception the active armours share, up to (not including) the
    // effects: the timers, the search in the definition's mode, the choice
    // of the target, its removal and the script's message; then the muzzle
    // point, the beam's orientation and length. False when no shot is taken.
    bool Intercept(float dt, Varn::Vector<uint32_t>& scratch, int32_t noPlayerLine, uint32_t& target,
                   Varn::Math::Vector3<float>& muzzle, Varn::Math::Quaternion<float>& orientation,
                   float& length);
    // Whether the candidate is a hostile of the listed types: it has a team
    // and a type, the team differs and it is not the own entity.
    bool IsHostileCandidate(uint32_t candidate, const TeamComp& own, const ActiveArmorDef& definition) const;
    // The camera proxy of the camera of the player controlling the entity;
    // null without one. A missing player is logged with the line given.
    Varn::CameraProxy* FindPlayerCamera(uint32_t controlled, int32_t noPlayerLine, bool& hasPlayer) const;
    // Removes the shot through the entity system and tells the script.
    void ReportInterception(uint32_t target) const;
    // The next muzzle's world position; the own position without one.
    Varn::Math::Vector3<float> NextMuzzlePoint(const ActiveArmorDef& definition,
                                              const Varn::Math::Vector3<float>& own);
    // A root entity of the blueprint (a bare node entity when it names none).
    Varn::Entity CreateEffect(Varn::IdString blueprint, const Varn::Math::Vector3<float>& position,
                              const Varn::Math::Quaternion<float>& orientation,
                              const Varn::Math::Vector3<float>& scale) const;
    // The cooldown starts.
    void Rearm(const ActiveArmorDef& definition);
};

class EmpArmorDef : public ActiveArmorDef
{
public:
    VARN_SELF_AWARE_TYPE("EmpArmorDef")
};

class EmpArmor : public ActiveArmor
{
public:
    VARN_SELF_AWARE_TYPE("EmpArmor")

    // More than any health can take.
    static constexpr float EMP_DAMAGE = 3.4028235e38f;

    EmpArmor() = default;
    EmpArmor(const EmpArmor& other) = default;

    void Update(float dt) override;
};

class GravityHoleArmorDef : public ActiveArmorDef
{
public:
    VARN_SELF_AWARE_TYPE("GravityHoleArmorDef")

    // Seconds the lightning beam lives.
    float m_lightningTime = 0.2f;
    // The added glow at the beam's peak.
    float m_lightningGlow = 10.0f;
};

// The laser armour of the player's spaceship.
class GravityHoleArmor : public ActiveArmor
{
public:
    VARN_SELF_AWARE_TYPE("GravityHoleArmor")

    GravityHoleArmor();
    GravityHoleArmor(const GravityHoleArmor& other) = default;

    void Update(float dt) override;

private:
    // The switch events' work; a switch to the current state changes nothing.
    void Switch(bool on);
};

// The looks of a lightning beam and of a muzzle flash, shared by the laser
// armour and the defence lightning.
namespace LightningArmorFx
{
// How long a muzzle flash takes to fade out.
constexpr float FLASH_TIME = 0.05f;

// The beam's (glow, alpha) at the share x of its life: plain for the first
// third, flaring up to 1 + glow in the middle third, fading out in the last.
void BeamLook(float x, float glow, float& glowFactor, float& alpha);
// Writes "cAlpha" (and "cGlowFactor" when withGlow) into every renderable
// proxy of the entity.
void WriteLook(Varn::World& world, Varn::Entity entity, float alpha, float glowFactor, bool withGlow);
// The beam's affector: the look over the lifetime, then the beam goes.
void AddBeamAffector(World& world, Varn::Entity beam, float lifetime, float glow);
// The flash's affector: fully transparent after FLASH_TIME; the entity stays.
void AddFlashAffector(World& world, Varn::Entity flash);
// Whether the entity's type has the bit of "projectile_large".
bool IsLargeProjectile(const TypeComp& type);
} // namespace LightningArmorFx

// "collision_type": "screenspace" reads as screen mode, any other text as
// sphere mode.
bool SerializeArmorCollisionType(Varn::Serializer* serializer, void* field, const char* name);
} // namespace Tarvik
