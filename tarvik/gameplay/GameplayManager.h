#pragma once
// The base of the gameplay managers the world owns and the logic step visits.
#include "tarvik/gameplay/StepPasses.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
} // namespace Varn

namespace Tarvik
{
class World;

// A gameplay manager the world creates: its per-step passes and its two
// registrations of an entity's component, from the component store (the
// component then leaves the store, unless the manager keeps it there) and
// from a blueprint (the store is not touched).
class GameplayManager : public StepPasses
{
public:
    GameplayManager(World* world, const char* name);
    ~GameplayManager() override;
    GameplayManager(const GameplayManager&) = delete;
    GameplayManager& operator=(const GameplayManager&) = delete;

    virtual void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    virtual void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                       int32_t typeIndex);

    World* GetWorld() const noexcept { return m_world; }
    const char* GetName() const noexcept { return m_name; }

protected:
    // "<name>.<call> <entity>" for the trace, with the component type's name.
    void Trace(const char* call, Varn::Entity entity, int32_t typeIndex) const;

    World* m_world;
    const char* m_name;
};
} // namespace Tarvik
