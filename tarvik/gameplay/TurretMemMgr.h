#pragma once
// The run-time state of every turret of every turret entity, one state per
// entry of the entity's "Turrets", in that order, and the search requests
// the turret manager runs each frame: one per turret that can be searched
// (by its aim volume: spherical, cylindrical, or a flame weapon with a
// spherical volume). The turret manager owns the store; the aiming writes
// the artillery launch of a turret into its state, from where the artillery
// shell takes it.
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class WeaponInstance;
class World;

struct TurretState
{
    // Modes (set by the aim service).
    static constexpr uint32_t MODE_STOPPED = 0;
    static constexpr uint32_t MODE_SEARCHING = 1;
    static constexpr uint32_t MODE_RESETTING = 2;
    static constexpr uint32_t MODE_AIMING = 3;

    // Statuses reported for the followed target.
    static constexpr int32_t STATUS_UNKNOWN = 0;
    static constexpr int32_t STATUS_AIMING = 1;
    static constexpr int32_t STATUS_IN_RANGE = 2;
    static constexpr int32_t STATUS_ON_AIM = 4;

    // Weapon definition kinds the turrets tell apart.
    static constexpr uint32_t WEAPON_PROJECTILE = 1;
    static constexpr uint32_t WEAPON_BEAM = 3;
    static constexpr uint32_t WEAPON_FLAME = 4;
    static constexpr uint32_t WEAPON_ARTILLERY = 6;

    uint32_t m_entity = 0;
    // The target followed now, and one the aim service imposes; -1 none.
    int32_t m_target = -1;
    int32_t m_requestedTarget = -1;
    Varn::IdString m_name;
    // The entity's record of this turret.
    Varn::SharedPtr<Turret> m_turret;
    uint32_t m_mode = MODE_STOPPED;
    int32_t m_lastStatus = 0;
    // The kind of the steered weapon's definition (0 none); the aiming
    // takes it as the target mode.
    uint32_t m_weaponKind = 0;
    // The weapon the turret steers (owned by the weapon manager); null none.
    WeaponInstance* m_weapon = nullptr;
    // Seconds of the idle swing so far.
    float m_idlePhase = 0.0f;
    // What is left of "aiming_cooldown" while the target is out of sight.
    float m_cooldownTimer = 0.0f;
    bool m_cooldownRunning = false;
    // Time left before a search may replace the followed target.
    float m_recheckTimer = 0.0f;
    // The speed of the steered weapon's shots; -1 when unknown.
    float m_projectileSpeed = -1.0f;

    // The last artillery launch the aiming computed.
    Varn::Math::Vector3<float> m_targetPosition = Varn::Math::Vector3<float>::ZERO;
    // Degrees.
    float m_launchAngle = 45.0f;
    float m_launchSpeed = 10.0f;
    float m_gravity = 147.15f;

    // The instant shot whose tracer the turret's weapon draws (-1 none).
    int32_t m_shotHandle = -1;
    // A new shot handle; the followed target is dropped with it.
    void InitHandle(int32_t shot)
    {
        m_shotHandle = shot;
        m_target = -1;
    }
};

// One turret's search of a frame: its "find_type" (1 nearest, 2 farthest;
// the search adds 4 for the aiming band).
struct TurretFindRequest
{
    uint32_t m_flags = 0;
    TurretState* m_state = nullptr;
};

// The sweep of a flame turret between five waypoints (directions from the
// turret) spread around its target.
struct FlameSweep
{
    Varn::Math::Vector3<float> m_waypoints[5] = {
        Varn::Math::Vector3<float>::ZERO, Varn::Math::Vector3<float>::ZERO, Varn::Math::Vector3<float>::ZERO,
        Varn::Math::Vector3<float>::ZERO, Varn::Math::Vector3<float>::ZERO};
    uint32_t m_count = 0;
    int32_t m_index = 0;
    int32_t m_direction = 1;
    float m_dwellTimer = 0.0f;
};

class TurretMemMgr
{
public:
    using Requests = Varn::Vector<TurretFindRequest>;

    // The world gives the steered weapons; without one a turret steers none.
    explicit TurretMemMgr(World* world = nullptr) : m_world(world) {}
    TurretMemMgr(const TurretMemMgr&) = delete;
    TurretMemMgr& operator=(const TurretMemMgr&) = delete;

    // A new state for the turret, after the entity's earlier ones, with the
    // weapon whose turret controller names it and the search request of its
    // aim volume (none for a conical volume, a flame weapon with a
    // cylindrical one, or no volume). Null for a null record.
    TurretState* AddTurret(uint32_t entity, const Varn::SharedPtr<Turret>& turret);
    // The entity's first state of that name, or null.
    TurretState* FindTurret(uint32_t entity, Varn::IdString name) const;
    // Replaces the list's content with the entity's states in turret order;
    // an entity without turrets leaves the list as it was.
    void GetTurretStates(uint32_t entity, Varn::Vector<TurretState*>& states) const;
    // Frees every state of the entity and drops its requests and flame
    // sweep (the other requests keep their order); whether it had any.
    bool Remove(uint32_t entity);
    bool Contains(uint32_t entity) const { return m_states.find(entity) != m_states.end(); }
    // The entity's sweep; a missing one is a failed check, and null.
    FlameSweep* GetFlameSweep(uint32_t entity);

    const Requests& GetSphericalRequests() const noexcept { return m_spherical; }
    const Requests& GetCylindricalRequests() const noexcept { return m_cylindrical; }
    const Requests& GetFlameRequests() const noexcept { return m_flame; }

private:
    // The weapon of the entity whose turret controller names the turret.
    void FindSteeredWeapon(TurretState& state) const;

    Requests m_spherical;
    Requests m_cylindrical;
    Requests m_flame;
    Varn::UnorderedMap<uint32_t, FlameSweep> m_flameSweeps;
    Varn::UnorderedMap<uint32_t, Varn::Vector<Varn::UniquePtr<TurretState>>> m_states;
    World* m_world;
};
} // namespace Tarvik
