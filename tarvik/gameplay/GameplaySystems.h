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

#include <cstdint>

namespace Varn
{
class EntitiesState;
}

namespace Tarvik
{
class FormationData;
class HudManager;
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

// The bosses' movements over navigation graphs, one per boss entity. The
// moving itself comes with the bosses' movers; until then a movement is the
// record of what it was started with, and its path is a spline name.
class BossMovementSystem : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("BossMovementSystem")

    struct Movement
    {
        uint32_t target = 0xFFFFFFFFu;
        Varn::UtfString graphName;
        Varn::UtfString collisionGroup;
        int32_t firstNumber = 0;
        int32_t dangerZoneWidth = 0;
        bool flag = false;
        int32_t pathWidth = 0;
        Varn::UtfString splineName;
        bool pathHidden = false;
    };

    explicit BossMovementSystem(World* world);

    // Null when the entity has no boss movement.
    const Movement* FindMovement(uint32_t entity) const;

private:
    Varn::Map<uint32_t, Movement> m_movements;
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

class AISystem : public WorldSystem
{
public:
    // Forwards the formation messages to the mission's formation store.
    explicit AISystem(World* world);

    // Walks the formations and ends with the removal of the dead ones.
    void Update(float dt, float realDt, uint32_t pass) override;
    // Gives the entity an AI component with the template's behaviours and
    // settings and registers it.
    void AddAIComp(uint32_t entity, const AIComp& aiTemplate);
    FormationData* GetFormations() const noexcept { return m_formations; }

    // The entities with an AIComp.
    void Register(uint32_t entity) { m_registered.Register(entity); }
    void Unregister(uint32_t entity) { m_registered.Unregister(entity); }
    // The units the AI drives: entities with health and a type.
    void AddUnit(uint32_t entity) { m_units.push_back(entity); }
    const EntityIdList& GetRegistered() const noexcept { return m_registered; }
    const Varn::Vector<uint32_t>& GetUnits() const noexcept { return m_units; }

private:
    EntityIdList m_registered;
    Varn::Vector<uint32_t> m_units;
    // Not owned: the mission logic keeps it.
    FormationData* m_formations = nullptr;
};

} // namespace Tarvik

// The path graph manager (system/path) builds on WorldSystem above.
#include "tarvik/gameplay/system/path/PathGraphManager.h"
