#pragma once
// The per-step gameplay systems the logic stage owns, and the path graph
// manager. Each is a counted router node; the logic step visits them in a
// fixed order.
#include "tarvik/gameplay/StepPasses.h"
#include "varn/RefCounter.h"

namespace Varn
{
class EntitiesState;
}

namespace Tarvik
{
class HudManager;
class World;

// A system built from the world alone.
class WorldSystem : public StepNode
{
public:
    explicit WorldSystem(World* world) : m_world(world) {}
    World* GetWorld() const noexcept { return m_world; }

private:
    World* m_world;
};

// A system that also keeps a reference to the world's entities state.
class StateSystem : public WorldSystem
{
public:
    StateSystem(Varn::EntitiesState* state, World* world);
    ~StateSystem() override;
    Varn::EntitiesState* GetEntitiesState() const noexcept { return m_state.get(); }

private:
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
};

#define TARVIK_WORLD_SYSTEM(Name, Base)                                                                      \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

TARVIK_WORLD_SYSTEM(AISystem, WorldSystem)
TARVIK_WORLD_SYSTEM(PathPlannerSystem, WorldSystem)
TARVIK_WORLD_SYSTEM(BossMovementSystem, WorldSystem)
// Events pass 0 reads channels 111 and 112 once per tick.
TARVIK_WORLD_SYSTEM(PathRenderableSystem, WorldSystem)
TARVIK_WORLD_SYSTEM(DamageRenderableSystem, WorldSystem)
TARVIK_WORLD_SYSTEM(MoveSystem, StateSystem)
TARVIK_WORLD_SYSTEM(GridRenderableSystem, StateSystem)
#undef TARVIK_WORLD_SYSTEM

class EntitySystem : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("EntitySystem")
    using WorldSystem::WorldSystem;
};

// Update pass 0 is the first update, pass 1 the culling pass.
class NodeCullerSystem : public StateSystem
{
public:
    VARN_SELF_AWARE_TYPE("NodeCullerSystem")
    using StateSystem::StateSystem;
};

class PathGraphManager : public WorldSystem
{
public:
    PathGraphManager(World* world, HudManager* hud) : WorldSystem(world), m_hud(hud) {}
    HudManager* GetHudManager() const noexcept { return m_hud; }

private:
    HudManager* m_hud;
};
} // namespace Tarvik
