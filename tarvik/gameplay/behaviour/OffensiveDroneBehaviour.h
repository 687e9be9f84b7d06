#pragma once
// The offensive drone: a small armed entity that accompanies a player's
// ship. It circles the ship 8 units out at a quarter turn a second, bobbing
// up and down, swings its orbit towards what its turret aims at and keeps
// its weapon firing; while the ship is in build mode or dead it stops firing
// and dissolves over a second, and it fades back in once it fights again.
// The ship that spawns the drone hands it its owner; until then it waits.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct Node;
}

namespace Tarvik
{
class SpaceshipCompound;
class WeaponInstance;
struct TurretState;

class OffensiveDroneBehaviourDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("OffensiveDroneBehaviourDef")

    // The turret and weapon blueprints are loaded with the level.
    void CollectBlueprintNames(ScenePrecache& precache) const override;

    // How far from the owner the drone first appears.
    float m_distance = 0.0f;
    // The drone's turret whose target steers the orbit, and its weapon.
    Varn::IdString m_turret;
    Varn::IdString m_weapon;
};

class OffensiveDroneBehaviour : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("OffensiveDroneBehaviour")

    // The radius of the orbit and its turn rate without a target.
    static constexpr float ORBIT_RADIUS = 8.0f;
    static constexpr float ORBIT_DEGREES_PER_SECOND = 90.0f;
    // How fast the orbit swings towards a target (a share of the way per second).
    static constexpr float TARGET_TURN_RATE = 2.0f;
    // The drone is drawn at a quarter of its blueprint's size.
    static constexpr float DRONE_SCALE = 0.25f;

    OffensiveDroneBehaviour() = default;
    OffensiveDroneBehaviour(const OffensiveDroneBehaviour& other) = default;

    void OnStart() override;
    void Update(float dt) override;

    // The ship the drone accompanies and its compound (not owned).
    void SetOwner(uint32_t owner, SpaceshipCompound* ship);
    uint32_t GetOwner() const noexcept { return m_owner; }
    // Clamps to [0, 1] and writes "cDissolveAmount" on every renderable of
    // the drone.
    void SetDissolve(float amount);
    float GetDissolve() const noexcept { return m_dissolve; }
    bool IsInitialised() const noexcept { return m_initialised; }
    TurretState* GetTurret() const noexcept { return m_turret; }
    WeaponInstance* GetWeapon() const noexcept { return m_weapon; }
    const Varn::Math::Vector3<float>& GetOrbitOffset() const noexcept { return m_orbitOffset; }

    uint32_t m_owner = INVALID_ENTITY;
    SpaceshipCompound* m_ownerShip = nullptr;
    float m_distance = 0.0f;
    bool m_initialised = false;
    Varn::Math::Vector3<float> m_orbitOffset = Varn::Math::Vector3<float>::ZERO;
    TurretState* m_turret = nullptr;
    WeaponInstance* m_weapon = nullptr;
    Varn::Math::Quaternion<float> m_orbitRotation;
    float m_bob = 0.0f;
    float m_phase = 0.0f;
    float m_dissolve = 0.0f;
    Varn::IdString m_dissolveConstant{"cDissolveAmount"};

private:
    // Set when the drone lacks its turret or weapon: it then does nothing.
    bool m_stopped = false;

    // Finds the turret and weapon, starts firing and places the drone
    // beside its owner.
    void Initialise();
    void MoveAroundOwner(const Varn::Node& ownerNode, Varn::Node& droneNode, float dt);
    bool IsOwnerIdle() const;
};
} // namespace Tarvik
