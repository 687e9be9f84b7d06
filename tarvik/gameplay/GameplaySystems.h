#pragma once
// The per-step gameplay systems the logic stage owns (the path planner and
// the entity system have their own headers under system/), and the path
// graph manager. Each is a counted router node; the logic step visits them
// in a fixed order.
#include "tarvik/gameplay/StepPasses.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/System.h"
#include "varn/math/Transform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Varn
{
class ConsoleCommandHandle;
class EntitiesState;
} // namespace Varn

namespace Tarvik
{
class Behavior;
class BossMovement;
class BossGraph;
class Formation;
class FormationData;
class HudManager;
class InitBossMovementMsg;
class World;
struct AIComp;
struct MovementComp;

// A system built from the world alone: it sees the world's entities state.
class WorldSystem : public Varn::System, public StepPasses
{
public:
    explicit WorldSystem(World* world);
    World* GetWorld() const noexcept { return m_world; }

protected:
    WorldSystem(Varn::EntitiesState* state, World* world) : Varn::System(state), m_world(world) {}

private:
    World* m_world;
};

// A system given the entities state it works on.
class StateSystem : public WorldSystem
{
public:
    StateSystem(Varn::EntitiesState* state, World* world) : WorldSystem(state, world) {}
};

// The bosses' movements over their navigation graphs, one per boss entity:
// each boss walks its accepted route node by node towards the way point
// nearest to its target, is told where the next node lies
// (PathBossDataMsg), and on request is offered a new route that its script
// accepts or rejects. The accepted routes outlive a removed movement and
// serve the boss when it is set up again.
class BossMovementSystem : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("BossMovementSystem")

    // The directions of PathBossDataMsg and its update kinds.
    static constexpr int32_t UNDEFINED = 1;
    static constexpr int32_t FORWARD = 2;
    static constexpr int32_t BACKWARD = 4;
    static constexpr int32_t LEFT = 8;
    static constexpr int32_t RIGHT = 16;
    static constexpr int32_t BOSS_SYSTEM_UPDATE = 1;
    static constexpr int32_t BOSS_MANUAL_UPDATE = 2;

    explicit BossMovementSystem(World* world);
    ~BossMovementSystem() override;

    // Draws the debug views that are on, then advances every boss that has
    // reached its node (or has none to reach).
    void Update(float dt, float realDt, uint32_t pass) override;

    // Null when the entity has no boss movement.
    BossMovement* FindMovement(uint32_t entity) const;
    // Null when the boss never had one.
    BossGraph* FindAcceptedPath(uint32_t entity) const;
    bool IsShowingPath() const noexcept { return m_showPath; }
    bool IsShowingGraph() const noexcept { return m_showGraph; }

    // The direction constant of a direction in the boss's frame.
    static int32_t ClassifyDirection(float x, float y);

    // The movement's steps (public for the tests of the boss routes).
    void Advance(BossMovement& movement);
    void Propose(BossMovement& movement, bool far);
    void NotifyNextNode(BossMovement& movement, int32_t updateType);
    void Publish(BossMovement& movement);

private:
    void OnInit(const InitBossMovementMsg& message);
    // Destroys the boss's movement, or keeps it aside until the next update
    // while one of its steps is under way.
    void DropMovement(uint32_t boss);
    void OnRequest(uint32_t boss);
    void Display(BossMovement& movement, const Varn::Vector<int32_t>& nodes, bool proposal);
    void ApplyToMovement(BossMovement& movement);
    void SetPathVisible(BossMovement& movement, bool visible);
    void SaveState(BossMovement& movement);
    bool RestoreState(BossMovement& movement);
    // Asks the path planner to clear what stands between the points.
    void ClearBlockers(const BossGraph& path, const Varn::Vector<Varn::Math::Vector3<float>>& points);
    void DrawGraph(const BossMovement& movement) const;
    void DrawRoute(const BossMovement& movement) const;

    std::unique_ptr<Varn::ConsoleCommandHandle> m_graphCommand;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_pathCommand;
    std::map<uint32_t, std::unique_ptr<BossMovement>> m_movements;
    bool m_showPath = false;
    bool m_showGraph = false;
    std::map<uint32_t, std::unique_ptr<BossGraph>> m_acceptedPaths;
    // Movements removed during one of their steps.
    std::vector<std::unique_ptr<BossMovement>> m_retired;
    int32_t m_stepping = 0;
};

// The ids a system was told about, in the order it was told; registering an
// id twice keeps one entry, unregistering an absent id changes nothing.
class EntityIdList
{
public:
    void Register(uint32_t entity);
    void Unregister(uint32_t entity);
    bool Contains(uint32_t entity) const;
    const Varn::Vector<uint32_t>& GetEntities() const noexcept { return m_entities; }

private:
    Varn::Vector<uint32_t> m_entities;
};

// Drives the enemy units that carry an AI component: keeps formations
// together around their leaders and breaks them up, and runs each unit's
// behaviours (chase, assault, protect, kamikaze) against the nearest enemy
// of the target table, where every living unit with health and a type is
// filed under its type mask. Units without the components a step needs are
// skipped; nothing is reported.
class AISystem : public WorldSystem
{
public:
    // A kamikaze's turn speed grows by a quarter each step while it dives
    // without a path; it stops growing here.
    static constexpr float KAMIKAZE_MAX_ANGLE_SPEED = 720.0f;

    struct TargetEntry
    {
        uint32_t entity = 0xFFFFFFFFu;
        // The units that chose it this step.
        uint16_t attackers = 0;
    };
    using TargetTable = Varn::Map<uint64_t, Varn::Vector<TargetEntry>>;

    // Forwards the formation messages to the mission's formation store.
    explicit AISystem(World* world);

    // Files the queued targets, moves and breaks the formations, removes the
    // finished ones, then runs the behaviours of every enabled AI unit.
    void Update(float dt, float realDt, uint32_t pass) override;
    // Gives the entity an AI component with the template's behaviours and
    // settings and registers it.
    void AddAIComp(uint32_t entity, const AIComp& aiTemplate);
    FormationData* GetFormations() const noexcept { return m_formations; }

    // The entities with an AIComp.
    void Register(uint32_t entity) { m_registered.Register(entity); }
    void Unregister(uint32_t entity) { m_registered.Unregister(entity); }
    // Queues a unit with health and a type for the target table; the next
    // update files it.
    void AddUnit(uint32_t entity) { m_units.push_back(entity); }
    // A unit that leaves is no target any more.
    void RemoveTarget(uint32_t entity);
    const EntityIdList& GetRegistered() const noexcept { return m_registered; }
    // The queued targets, not yet filed.
    const Varn::Vector<uint32_t>& GetUnits() const noexcept { return m_units; }
    const TargetTable& GetTargets() const noexcept { return m_targets; }

    // The nearest enemy of the behaviour's groups (one with a physics object
    // first), counted as attacked; INVALID_ID when there is none.
    uint32_t SelectTarget(const Behavior& behaviour, MovementComp& movement, uint32_t entity);
    // Closes in on the target, holds the assault position or falls back.
    void UpdateAssault(const Behavior& behaviour, MovementComp& movement, uint32_t entity, bool engaged,
                       bool hasPath);
    // Chooses a target and dives at it once it is near enough.
    void UpdateKamikaze(Behavior& behaviour, MovementComp& movement, uint32_t entity, bool hasPath);
    // Whether a member of the formation is in an active camera's view.
    bool IsFormationInView(const Formation& formation, float radius) const;

private:
    void FileTarget(uint32_t entity);
    uint32_t FindNearestEnemy(uint32_t entity, uint64_t targetMask, const Behavior& behaviour,
                              bool needPhysics);
    // The position of the movement's target entity, or its target position.
    Varn::Math::Vector3<float> GetMoveTarget(MovementComp& movement) const;
    void UpdateFormations(float dt);
    // False when the formation is done with for this step.
    bool UpdateFormation(const Formation& formation, float dt);
    // Sends the highest follower (or the lone leader) away; false when the
    // unit handed out is gone.
    bool BreakStep(const Formation& formation, Behavior& behaviour, MovementComp& movement, AIComp& ai,
                   const Varn::Math::Transform& leader, float dt, bool& released);
    void PlaceFollowers(const Formation& formation, const MovementComp& movement, const AIComp& ai,
                        const Varn::Math::Transform& leader);
    void UpdateUnits();
    void SetRandomTargetPoint(uint32_t entity, const Varn::Math::Vector3<float>& point, int side);

    EntityIdList m_registered;
    // Pending targets.
    Varn::Vector<uint32_t> m_units;
    TargetTable m_targets;
    // Not owned: the mission logic keeps it.
    FormationData* m_formations = nullptr;
    // The entities state of the update under way.
    Varn::EntitiesState* m_state = nullptr;
};

} // namespace Tarvik

// The path graph manager (system/path) builds on WorldSystem above.
#include "tarvik/gameplay/system/path/PathGraphManager.h"
