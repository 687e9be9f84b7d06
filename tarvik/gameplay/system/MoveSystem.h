#pragma once
// Moves every entity with a MovementComp once per simulation step: enemy
// ground and air units, formation leaders, crashing wrecks, missiles. Each
// unit's move types switch steering behaviours on; every frame the system
// runs the switched-on behaviours in a fixed order on a working copy of the
// unit's transform, each adding to (or replacing) the unit's steering force,
// then turns the force into a velocity of the unit's current speed, moves
// the scene node and turns it towards its direction of travel. Reaching a
// target, jumps, crawls, the end of a turn and impacts are posted to the
// unit's script through the Lua manager.
//
// The behaviours live in their own sources:
//   MoveSystem.cpp      the frame, the speed ramp, integration, "downward"
//   MoveSteering.cpp    seek, arrive, forward, wander, flocking, evade
//   MoveSeparation.cpp  separation regions and queueing ("unit_slow_down")
//   MovePathFollow.cpp  path following, jumps, crawls, Bezier flight
//   MoveAvoidance.cpp   the obstacle feeler and the floor check
//   MoveFlight.cpp      homing, orbiting, turning to a target, flight ends
//   MoveSpots.cpp       the spot request at the end of a path
#include "tarvik/gameplay/GameplaySystems.h"
#include "varn/GlobalAllocator.h"
#include "varn/StlAllocator.h"
#include "varn/WrappedAllocator.h"
#include "varn/container/Hash.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <boost/unordered_set.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Varn
{
namespace Cms
{
class Message;
}
class ConsoleCommandHandle;
class EntitiesState;
struct BoundsHandle;
struct Node;
} // namespace Varn

namespace Tarvik
{
class AddSeparationRegionMsg;
class CoreIdMsg;
class FormationData;
class RegisterFormationsMsg;
template <class T>
class Octree;
struct MovementComp;

class MoveSystem : public StateSystem
{
public:
    // Routed as a plain "Node"; "MoveSystem" names it in logs.
    const char* GetTypeName() const override { return "MoveSystem"; }

    using Vec3 = Varn::Math::Vector3<float>;
    // The system's containers live on its named allocator.
    template <class T>
    using SystemAllocator = Varn::StlAllocatorWrapper<T, Varn::WrappedAllocator>;
    using UnitSet =
        boost::unordered_set<uint32_t, Varn::StlHash<uint32_t>, std::equal_to<uint32_t>, SystemAllocator<uint32_t>>;
    using IdList = Varn::Vector<uint32_t, SystemAllocator<uint32_t>>;

    // A place that steered units keep away from (a building, a prop).
    struct SeparationRegion
    {
        uint32_t entity = 0xFFFFFFFFu;
        Vec3 position = Vec3(0.0f, 0.0f, 0.0f);
        // Moves with its entity's scene node.
        bool dynamic = false;
        // The push radius; -1: the default of the pushed unit.
        float radius = -1.0f;
    };
    using RegionMap = Varn::Map<uint32_t, SeparationRegion, std::less<uint32_t>,
                                SystemAllocator<std::pair<const uint32_t, SeparationRegion>>>;

    // One unit's frame: the behaviours read and write the working transform
    // and the unit's component; Update writes the transform back.
    struct UnitFrame
    {
        uint32_t entity;
        MovementComp& movement;
        Varn::Math::Transform transform;
        float dt;
        Varn::Node* node;
    };

    MoveSystem(Varn::EntitiesState* state, World* world);
    ~MoveSystem() override;

    // An id already present stays once.
    void AddUnit(uint32_t entity);
    // The world registers every entity with a MovementComp here.
    void Register(uint32_t entity) { AddUnit(entity); }
    // Gives the entity a copy of the component and adds it.
    void ApplyMovementDesc(uint32_t entity, const MovementComp& movement);
    bool HasUnit(uint32_t entity) const;
    const UnitSet& GetUnits() const noexcept { return m_units; }

    void Update(float dt, float realDt, uint32_t pass) override;

    uint32_t GetCoreId() const noexcept { return m_coreId; }
    FormationData* GetFormations() const noexcept { return m_formations; }
    const RegionMap& GetRegions() const noexcept { return m_regions; }
    bool GetShowUnitPath() const noexcept { return m_showUnitPath; }
    bool GetUnitsSlowDown() const noexcept { return m_unitsSlowDown; }
    bool GetShowSeparationRegions() const noexcept { return m_showSeparationRegions.load(); }
    void SetShowSeparationRegions(bool on) noexcept { m_showSeparationRegions = on; }
    void SetUnitsSlowDown(bool on) noexcept { m_unitsSlowDown = on; }

    // ---- Shared by the behaviours ----

    // The unit's TypeComp has the type ("ground_unit", "air_unit",
    // "spaceship").
    bool HasType(uint32_t entity, const char* type) const;
    bool IsGroundUnit(uint32_t entity) const { return HasType(entity, "ground_unit"); }
    // Posts Msg{entity} to the Lua manager with delay 0.
    template <class Msg>
    void PostToScript(uint32_t entity)
    {
        PostToLuaManager(Varn::IntrusivePtr<Varn::Cms::Message>(new Msg(entity)));
    }
    void PostToLuaManager(Varn::IntrusivePtr<Varn::Cms::Message> message);
    // The entity's scene node, or null.
    Varn::Node* FindNode(uint32_t entity) const;
    // The entity's movement component, or null.
    MovementComp* FindMovement(uint32_t entity) const;
    // The number of other members of the unit's formation (0 outside one).
    uint32_t CountFormationOthers(uint32_t entity) const;
    // The members after the first (the leader) of the unit's formation that
    // have a movement component, in slot order.
    Varn::Vector<uint32_t> FormationFollowers(uint32_t entity) const;

    // ---- The behaviours, in the order Update runs them ----
    // (public so that one behaviour can be run on a hand-made frame)

    void Wander3D(UnitFrame& frame);
    void Wander2D(UnitFrame& frame);
    void Forward(UnitFrame& frame);
    // Fills m_neighbours: team-4 units within 15 of the unit, then the core.
    void CollectNeighbours(const UnitFrame& frame);
    void Cohesion(UnitFrame& frame);
    void Separation(UnitFrame& frame);
    // Fills m_neighbours with the region entities within 120, then pushes.
    void SeparationRegionAvoidance(UnitFrame& frame);
    void Arrive(UnitFrame& frame);
    void Seek(UnitFrame& frame);
    void ForcedSeek(UnitFrame& frame);
    void Alignment(UnitFrame& frame);
    void HomingEnemy(UnitFrame& frame);
    void Evade(UnitFrame& frame);
    void PathFollow(UnitFrame& frame);
    void FollowBezier(UnitFrame& frame);
    void FloorCheck(UnitFrame& frame);
    void Noise(UnitFrame& frame);
    void HelicopterDown(UnitFrame& frame);
    void FighterDown(UnitFrame& frame);
    void Homing(UnitFrame& frame);
    void RotateToTarget(UnitFrame& frame);
    // bounds: the unit's bounds handle, null when it has none.
    void WallAvoidance(UnitFrame& frame, const Varn::BoundsHandle* bounds);
    void UnitSlowDown(UnitFrame& frame, const Varn::BoundsHandle* bounds);
    // After the integration step.
    void KeepHeight(UnitFrame& frame);
    void Artillery(UnitFrame& frame);

    // The seek force towards a point (seek, cohesion, path following): its
    // speed squared times SeekGain towards the point, or from
    // SEEK_BY_DIFFERENCE_SPEED on the difference of that and the velocity.
    Vec3 SeekForce(const UnitFrame& frame, const Vec3& point) const;
    static float SeekGain(const MovementComp& movement);
    static constexpr float SEEK_BY_DIFFERENCE_SPEED = 50.0f;
    // Asks for a spot when the unit nears the end of its path (units with
    // "look_for_spot" that are not jumping).
    void RequestSpotAtPathEnd(MovementComp& movement, const Vec3& position, uint32_t unit,
                              const Varn::Node* node);

    // ---- Separation regions ----
    void OnAddSeparationRegionMsg(const AddSeparationRegionMsg& message);
    // Rebuilds the octree of dynamic regions and examines one region a frame
    // for a collapsed building.
    void UpdateSeparationRegions();

    const IdList& GetNeighbours() const noexcept { return m_neighbours; }

private:
    void MoveUnit(uint32_t entity, MovementComp& movement, float dt);
    void Integrate(UnitFrame& frame);
    Varn::EntitiesState* State() const;

    // First member: the containers below give their memory back to it.
    Varn::ManagerAllocator m_allocator;
    UnitSet m_units;
    uint32_t m_coreId = 0xFFFFFFFFu;
    // Not owned: the mission keeps it.
    FormationData* m_formations = nullptr;
    IdList m_neighbours;
    RegionMap m_regions;
    RegionMap::iterator m_regionCursor;
    std::unique_ptr<Octree<uint32_t>> m_regionOctree;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_regionsCommand;
    bool m_showUnitPath = false;
    bool m_unitsSlowDown = false;
    // The console may switch it from another thread.
    std::atomic<bool> m_showSeparationRegions{false};
};
} // namespace Tarvik
