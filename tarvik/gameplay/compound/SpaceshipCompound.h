#pragma once
// The game-side object that stands for one player's spaceship: it binds the
// ship's entity to its state machine, its flight state, a private copy of the
// ship's physics description (to switch between solid and ghost) and its
// visibility switch. The player's controller owns one at a time; the player
// modes write the ship's inputs and call its Update every frame. Everything
// runs on the simulation thread.
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsShape.h"

#include <cstdint>

namespace Varn
{
class Physics;
struct PhysicsFilterData;
struct PhysicsRayHit;
}

namespace Tarvik
{
class OffensiveDrone;
class PlayerLaserWeaponDef;
class SpaceshipCollector;
class WeaponInstance;
class WeaponManager;
class World;
struct SpaceshipDescComp;
struct SpaceshipParams;

class SpaceshipCompound : public Varn::RefCounter, public SpaceshipStateListener, public UnitCompound
{
public:
    // Assembles the ship (respawn: the entity was just made for it).
    SpaceshipCompound(World* world, uint32_t entity, bool respawn);
    // Destroys the ship entity.
    ~SpaceshipCompound() override;
    SpaceshipCompound(const SpaceshipCompound&) = delete;
    SpaceshipCompound& operator=(const SpaceshipCompound&) = delete;

    // ---- Assembly ----
    void Assemble(bool respawn);
    void SpawnDrone(const OffensiveDrone& reward);
    // The template's physics description onto the entity, its physics
    // objects, the destruction state enabled.
    static void MakeSolid(uint32_t entity, World* world, Varn::EntitiesState& templateState);
    static void MakeGhost(uint32_t entity, World* world, Varn::EntitiesState& templateState);
    // Sets bit (index & 63) for every "|"-separated unit type name.
    static uint64_t TypeMaskFromString(const Varn::UtfString& types);

    // ---- Per frame ----
    // Flight in 1/60 s sub-steps, weapons aligned to the ground, the centre
    // attachment held still, the ghost lock counted down.
    void Update(float dt, const SpaceshipParams& params);

    // ---- States ----
    // Forwards to the state machine; an accepted ghost state makes the ship
    // immortal.
    bool SetState(uint32_t stateId, float delay);
    uint32_t GetCurrentStateId() const;
    uint32_t GetPendingStateId() const;
    bool IsInGhostState() const;
    static bool IsGhostState(uint32_t stateId) { return (stateId & SHIP_GHOST_MASK) != 0; }
    // No health record, or its dead flag.
    bool IsDead() const;
    static uint32_t FightStateForWeapon(Varn::IdString weapon);
    static uint32_t GhostStateForWeapon(Varn::IdString weapon);
    SpaceshipStateMachine* GetStateMachine() const { return m_stateMachine.get(); }

    // The listener's answers.
    bool CanEnter(uint32_t stateId) override;
    void OnEntered(uint32_t stateId) override;
    bool CanExit(uint32_t stateId) override;
    void OnExited(uint32_t stateId) override;
    void OnDeath();
    void OnSpawnFinished();

    // ---- Weapons ----
    void EquipWeapon(Varn::IdString weapon);
    void UnequipWeapon(Varn::IdString weapon);
    // Null when the ship has no weapon of that name.
    WeaponInstance* GetWeaponInstance(Varn::IdString weapon) const;
    void AlignWeaponsToGround(const Varn::Math::Quaternion<float>& shipOrientation);

    // ---- Place and motion ----
    void SetPosition(const Varn::Math::Vector3<float>& position);
    void ResetMotion();
    Varn::Math::Vector3<float> GetAimPosition() const;
    // The live component; null when the entity has none.
    SpaceshipDescComp* GetDescComp() const;
    // May the ghost become solid here?
    bool IsPlacementBlocked() const;
    void TeleportToSpawn();
    void SetSpaceshipSpawnPoint(const Varn::Math::Vector3<float>& position,
                                const Varn::Math::Quaternion<float>& orientation);
    void SetGhostLock(float seconds) { m_ghostLockTime = seconds; }
    float GetGhostLockTime() const { return m_ghostLockTime; }
    // ---- Debris collector ----
    bool IsCollectorActive() const;
    void StartCollector();
    void StopCollector();
    SpaceshipCollector* GetCollector() const { return m_collector.get(); }
    void BeginTimeWarp(float factor);
    void EndTimeWarp();

    // ---- Flight ----
    // One flight step of dt (1/60 s).
    void Fly(float dt, const SpaceshipParams& params);
    // Moves the sphere from start towards target, sliding along what it
    // touches, at most four times.
    Varn::Math::Vector3<float> SweepMove(Varn::Physics& physics, const Varn::PhysicsSphereShape& sphere,
                                         const Varn::Math::Vector3<float>& start,
                                         const Varn::Math::Vector3<float>& target,
                                         const Varn::PhysicsFilterData& filter);
    // Pushes the sphere at the position out of the touched shape; gives up
    // after a bounded inflation and leaves the position as it was.
    Varn::Math::Vector3<float> Depenetrate(const Varn::PhysicsRayHit& touched, const Varn::PhysicsSphereShape& sphere,
                                           const Varn::Math::Vector3<float>& position);
    void UpdateWingTrails(const SpaceshipDescComp& desc, const SpaceshipParams& params, float speed);
    void StopSpeedEffects(const SpaceshipDescComp& desc);
    // While the laser fires: the heading towards a snapped target and the
    // turn-rate limit; false (and no target) otherwise.
    bool UpdateLaserSnap(const Varn::Math::Vector3<float>& screenUp, const Varn::Math::Vector3<float>& screenRight,
                         Varn::Math::Vector2<float>& heading, float& turnRateLimit);
    // A unit the laser snap weighs: its id, its unit types (typed: it has a
    // TypeComp) and where it is on screen.
    struct LaserSnapCandidate
    {
        uint32_t entity = ~uint32_t(0);
        uint64_t types = 0;
        bool typed = false;
        Varn::Math::Vector2<float> screen{0.0f, 0.0f};
    };
    // The snap's choice for the ship at `ship` on screen aiming along `aim`
    // (unit, screen space): all ones for none, and always none while a boss
    // is among the candidates. chosenScreen receives the winner's place.
    static uint32_t ChooseLaserTarget(const PlayerLaserWeaponDef& laser, uint64_t nonBlockingTypes, uint64_t bossTypes,
                                      uint32_t current, const Varn::Math::Vector2<float>& ship,
                                      const Varn::Math::Vector2<float>& aim,
                                      const Varn::Vector<LaserSnapCandidate>& candidates,
                                      Varn::Math::Vector2<float>& chosenScreen);
    // The heading input towards where the view ray (origin, unit direction)
    // meets the level plane through the ship; false, heading untouched, when
    // the ray runs parallel to that plane.
    static bool LaserSnapHeading(const Varn::Math::Vector3<float>& origin, const Varn::Math::Vector3<float>& ray,
                                 const Varn::Math::Vector3<float>& shipPosition,
                                 const Varn::Math::Vector3<float>& screenUp,
                                 const Varn::Math::Vector3<float>& screenRight, Varn::Math::Vector2<float>& heading);
    // The projection of p onto the segment a-b: p itself when it is one of
    // the ends; true when the projection lies within the segment.
    static bool ClosestPointOnSegment(const Varn::Math::Vector2<float>& a, const Varn::Math::Vector2<float>& b,
                                      const Varn::Math::Vector2<float>& p, Varn::Math::Vector2<float>& out);

    Varn::IntrusivePtr<SpaceshipStateMachine> m_stateMachine;
    WeaponManager* m_weaponManager = nullptr;
    Varn::IntrusivePtr<Varn::EntitiesState> m_templateState;
    Varn::Math::Vector3<float> m_position = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector2<float> m_moveInput{0.0f, 0.0f};
    Varn::Math::Vector2<float> m_aimInput{0.0f, 0.0f};
    Varn::Math::Vector3<float> m_velocity = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_hoverOffset = Varn::Math::Vector3<float>::ZERO;
    Varn::PhysicsSphereShape m_probe;
    Varn::SharedPtr<SpaceshipCollector> m_collector;
    Varn::Math::Vector2<float> m_lookAheadTarget{0.0f, 0.0f};
    Varn::Math::Vector2<float> m_lookAhead{0.0f, 0.0f};
    uint32_t m_laserTarget = ~uint32_t(0);
    float m_boostTime = 0.0f;
    bool m_firing = false;
    float m_lastSpeed = 0.0f;
    uint32_t m_timeWarpCount = 0;
    float m_timeWarpFactor = 1.0f;
    float m_ghostLockTime = 0.0f;
    float m_ghostSpeedBonus = 0.0f;
    bool m_visible = true;
    // The watcher of "spaceship_visible"; 0 when none.
    uint64_t m_visibleCallback = 0;
};
} // namespace Tarvik
