#pragma once
// The world's system around entity lifetime: removals asked for during a
// tick happen at its next update, so no entity disappears in the middle of
// the tick's message handling; and freshly loaded entities are finished
// (load post-process, precache, blueprint, registration with the world)
// parents before children.
#include "tarvik/gameplay/GameplaySystems.h"
#include "varn/container/Map.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityLoaderCallback;
} // namespace Varn

namespace Tarvik
{
class EntityLoadPostprocess;
class EntityPrecachePostprocess;

class EntitySystem : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("EntitySystem")

    explicit EntitySystem(World* world);
    ~EntitySystem() override;

    // Destroys the entities RemoveEntityMsg asked for since the last update,
    // each once, in ascending id order.
    void Update(float dt, float realDt, uint32_t pass) override;

    // Finishes one entity: load post-process, precache, its blueprint looked
    // up, registration with the world (with the blueprint or without one).
    void Process(Varn::Entity entity, Varn::EntitiesState* state);

    // The pass over every entity of the world's state after a mission or a
    // save has been read. An entity waits for its parent while the parent is
    // still unfinished; entities whose parents form a cycle are logged and
    // finished in the order they were read.
    void PostprocessLoadedEntities();

    // The callback an entity loader calls for each entity it has read: it
    // runs Process. Owned by the system.
    Varn::EntityLoaderCallback* GetLoaderCallback() const noexcept;

    const Varn::Set<uint32_t>& GetRemovals() const noexcept { return m_removals; }

private:
    class LoaderCallback;

    // Steps of both Process and the post-load pass; only the pass logs (a
    // missing blueprint, and each registration when logs are enabled).
    void Finish(Varn::Entity entity, Varn::EntitiesState& state, bool inLoadPass);

    // The router node already counts references: the two post-process
    // stages are held rather than inherited, each with its own count.
    Varn::IntrusivePtr<LoaderCallback> m_loadPostprocess;
    Varn::IntrusivePtr<EntityPrecachePostprocess> m_precachePostprocess;
    Varn::Set<uint32_t> m_removals;
};
} // namespace Tarvik
