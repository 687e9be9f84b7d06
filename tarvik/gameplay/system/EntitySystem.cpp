// Entity lifetime on the world's side: removals queued until the next
// update, and the post-load pass that finishes what a mission or a save
// brought in, parents first.
#include "tarvik/gameplay/system/EntitySystem.h"

#include "tarvik/core/EntityLoadPostprocess.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ParentComp.h"

#include <algorithm>
#include <deque>
#include <string>

namespace Tarvik
{
// The entity loader's view of the system: every entity it reads is finished
// by the system's Process, which runs this stage's own post-process first.
class EntitySystem::LoaderCallback : public EntityLoadPostprocess
{
public:
    LoaderCallback(EntitySystem& system, Varn::SoundLibrary* sounds)
        : EntityLoadPostprocess(sounds), m_system(system)
    {
    }
    void Process(Varn::Entity entity, Varn::EntitiesState* state) override { m_system.Process(entity, state); }
    void PostprocessOnly(Varn::Entity entity, Varn::EntitiesState* state)
    {
        EntityLoadPostprocess::Process(entity, state);
    }

private:
    EntitySystem& m_system;
};

EntitySystem::EntitySystem(World* world)
    : WorldSystem(world),
      m_loadPostprocess(new LoaderCallback(*this, world != nullptr ? world->GetSetup().soundLibrary : nullptr)),
      m_precachePostprocess(new EntityPrecachePostprocess(world))
{
    RegisterHandler(Varn::GetTypeId<RemoveEntityMsg>(),
                    [this](Varn::Cms::Message& message)
                    { m_removals.insert(static_cast<const RemoveEntityMsg&>(message).m_entity); });
}

EntitySystem::~EntitySystem() = default;

Varn::EntityLoaderCallback* EntitySystem::GetLoaderCallback() const noexcept
{
    return m_loadPostprocess.get();
}

void EntitySystem::Update(float dt, float realDt, uint32_t pass)
{
    WorldSystem::Update(dt, realDt, pass);
    // Swapped out first: destroying an entity may ask for further removals,
    // which then wait for the next update like any other.
    Varn::Set<uint32_t> removals;
    removals.swap(m_removals);
    World* world = GetWorld();
    if (world == nullptr)
        return;
    for (const uint32_t id : removals)
    {
        const Varn::Entity entity(id);
        // A unit may be gone before its removal comes round.
        if (entity.IsValid() && world->IsEntityAlive(entity))
            world->DestroyEntity(entity);
    }
}

void EntitySystem::Process(Varn::Entity entity, Varn::EntitiesState* state)
{
    if (state != nullptr)
        Finish(entity, *state, false);
}

void EntitySystem::Finish(Varn::Entity entity, Varn::EntitiesState& state, bool inLoadPass)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    m_loadPostprocess->PostprocessOnly(entity, &state);
    m_precachePostprocess->Process(entity, &state);

    const Varn::EntityBlueprint* blueprint = nullptr;
    if (const Varn::BlueprintComp* named = state.Get<Varn::BlueprintComp>(entity))
    {
        const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
        blueprint = blueprints != nullptr ? blueprints->FindByHash(Varn::IdString(named->m_blueprint).GetValue())
                                          : nullptr;
        if (blueprint == nullptr && inLoadPass && Varn::enable_logs)
            Varn::Log((std::string("Warning: Missing blueprint: ") + named->m_blueprint.c_str()).c_str(),
                      VARN_SOURCE, __LINE__);
    }
    world->RegisterEntity(entity, blueprint);
    if (inLoadPass && Varn::enable_logs)
        Varn::Log(("Loaded entity " + std::to_string(entity.id) + " registered (blueprint \"" +
                   (blueprint != nullptr ? blueprint->GetName().c_str() : "") + "\")")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

void EntitySystem::PostprocessLoadedEntities()
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::Vector<Varn::Entity> all;
    state->GetAllEntities(all);
    if (Varn::BoundsManager* bounds = world->GetBoundsManager())
        bounds->CreateBoundsForAllEntities(*state);

    std::deque<uint32_t> pending;
    Varn::Set<uint32_t> unfinished;
    for (const Varn::Entity entity : all)
    {
        pending.push_back(entity.id);
        unfinished.insert(entity.id);
    }
    // Entities found on a parent cycle: finished without waiting, since
    // their parents would wait for them in turn.
    Varn::Set<uint32_t> onCycle;
    const auto parentOf = [&state](uint32_t id)
    {
        const Varn::ParentComp* parent = state->Get<Varn::ParentComp>(Varn::Entity(id));
        return parent != nullptr ? parent->m_parent : Varn::Entity::INVALID_ID;
    };
    // Ids moved to the back since the last entity was finished: once every
    // pending id has waited in a row, no parent can be finished first.
    size_t waitedInARow = 0;
    while (!pending.empty())
    {
        const uint32_t id = pending.front();
        const uint32_t parent = parentOf(id);
        if (onCycle.count(id) == 0 && unfinished.count(parent) != 0)
        {
            if (++waitedInARow <= pending.size())
            {
                pending.pop_front();
                pending.push_back(id);
                continue;
            }
            // Follow the parents from this id until one comes round again:
            // the ids from that one on are the cycle.
            Varn::Vector<uint32_t> chain;
            uint32_t at = id;
            while (unfinished.count(at) != 0 && std::find(chain.begin(), chain.end(), at) == chain.end())
            {
                chain.push_back(at);
                at = parentOf(at);
            }
            std::string names;
            for (auto it = std::find(chain.begin(), chain.end(), at); it != chain.end(); ++it)
            {
                onCycle.insert(*it);
                names += (names.empty() ? "" : ", ") + std::to_string(*it);
            }
            Varn::Log(("Error: the loaded entities " + names +
                       " form a parent cycle; they are finished in the order they were read")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            waitedInARow = 0;
            continue;
        }
        waitedInARow = 0;
        Finish(Varn::Entity(id), *state, true);
        unfinished.erase(id);
        pending.pop_front();
    }
    // The world boxes of what was brought in and their places in the entity
    // octree. A frame asks the octree before its own bounds pass (the
    // shockwaves' early step acts on the level's own blasts): without this
    // the first frame after a load finds none of the loaded entities.
    if (Varn::NodeManager* nodes = world->GetNodeManager())
        nodes->Update();
    if (Varn::BoundsManager* bounds = world->GetBoundsManager())
        bounds->Update();
    if (Varn::EntityOctree* octree = world->GetEntityOctree())
        octree->Update();
}
} // namespace Tarvik
