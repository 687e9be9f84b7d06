#pragma once
// The behaviour manager: creates, restores, saves and drives the behaviours
// of the world's entities. It owns every attached behaviour in per-type lists
// (updated in ascending unsigned type-id order) and keeps each entity's
// behaviours as a chain in attach order. Behaviour events travel through its
// own router and live in its frame arena, which is emptied every step right
// after the events of the previous step were delivered (events that handlers
// raise during that delivery are kept for the next one).
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/container/IdCache.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
namespace Cms
{
class Router;
}
} // namespace Varn

namespace Tarvik
{
class Tree;

class BehaviourManager : public GameplayManager, public Varn::Cms::Node
{
public:
    static constexpr size_t ARENA_SIZE = 0x100000;

    explicit BehaviourManager(World* world);
    ~BehaviourManager() override;

    // The entity's BehaviourComp (read from a level or a save) becomes its
    // behaviours and leaves the store.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // The world's event channels into behaviour calls (ProcessEvents).
    void Events(uint32_t pass) override;
    void Update(float dt, float realDt, uint32_t pass) override;

    // ---- Creating and restoring ----
    // Refused (logged, null) when the entity has a behaviour of the
    // definition's class already or the definition makes none; otherwise
    // attached and started.
    Behaviour* CreateBehaviour(uint32_t entity, BehaviourDef* definition);
    void AddBehaviour(uint32_t entity, Behaviour* behaviour);
    // Definitions and saved behaviours by index; a missing definition comes
    // from the same index of the named blueprint's BehaviourComp.
    void AddBehaviours(const BehaviourComp* comp, const Varn::UtfString* blueprintName, uint32_t entity);
    void AddBehavioursFromBlueprint(const Varn::EntityBlueprint& blueprint, uint32_t entity);
    void Register(uint32_t entity, Varn::EntitiesState& state);
    // Copies of the entity's behaviours, in chain order, onto the "behaviours"
    // of its BehaviourComp in state.
    void SaveBehaviours(uint32_t entity, Varn::EntitiesState& state) const;
    // SaveBehaviours for every entity with behaviours that state holds.
    void WriteBack(Varn::EntitiesState& state) const;

    // ---- Finding and removing ----
    // The entity's first behaviour whose definition has that type id.
    Behaviour* FindBehaviour(uint32_t entity, uint32_t definitionTypeId) const;
    Behaviour* GetBehaviours(uint32_t entity) const;
    // Every behaviour of the type (the hash of its class name); null when no
    // behaviour of the type was ever added.
    const Varn::Vector<Varn::IntrusivePtr<Behaviour>>* GetBehavioursOfType(uint32_t typeId) const;
    // Out of its entity's chain and its type's list (the type's last
    // behaviour takes its place there); false when it is not in the chain.
    bool RemoveBehaviour(Behaviour* behaviour);
    // Without calling any behaviour operation; false when the entity has none.
    bool RemoveBehaviours(uint32_t entity);
    // True when one of the entity's behaviours finishes its own destruction.
    bool HandlesOwnDestruction(uint32_t entity) const;

    // ---- Timed steps of chunks and trees (the entity is the behaviour's own) ----
    // Once per entity: the chunk's lifetime runs until it ends.
    void AddTimedChunk(Chunk* chunk);
    // The spring runs for 3 s; adding the tree again starts the 3 s again.
    void AddActiveTree(Tree* tree);
    // 15 s, 15 s and 10 s; adding again while listed changes nothing.
    void AddFallenTree(Tree* tree);
    void AddBurningTree(Tree* tree);
    void AddChangingMeshTree(Tree* tree);
    // One "SpreadFireEvent" to every behaviour of each entity the entity
    // octree finds in the sphere.
    void SpreadFire(const Varn::Math::Vector3<float>& centre, float radius);
    void RemoveTimedChunk(Chunk* chunk);

    struct ChunkRecord
    {
        uint32_t entity;
        Chunk* chunk;
    };
    struct TreeRecord
    {
        uint32_t entity;
        Tree* tree;
        float secondsLeft;
    };
    enum TreeStep : size_t
    {
        TREE_ACTIVE,
        TREE_FALLEN,
        TREE_BURNING,
        TREE_MESH_CHANGE,
        TREE_STEP_COUNT
    };
    const Varn::Vector<ChunkRecord>& GetChunkLifetimes() const noexcept { return m_chunkLifetimes; }
    const Varn::Vector<TreeRecord>& GetTreeRecords(TreeStep step) const noexcept { return m_treeRecords[step]; }

    // ---- The step ----
    void ProcessEvents(Varn::EventManager& events);
    // Delivers last step's events, empties the arena, updates every
    // behaviour by type.
    void Update(float dt);

    // ---- Events ----
    // size bytes for an event (16-byte aligned), from the frame arena while
    // it has twice that left, past that from the heap; both live until the
    // step after next has delivered them.
    void* AllocateEvent(size_t size);
    // An event of the class built in the arena, holding the one reference
    // that is never given back; null when the arena is full.
    template <class T, class... Args>
    T* NewEvent(Args&&... args);
    // An event class scripts may fire, by name, with every field at its
    // default; null for a name that is no such class or when the arena is full.
    Event* NewEventByName(const char* className);
    static bool IsEventClassName(const char* className);
    DestroyEvent* NewDestroyEvent(Varn::IdString kind) { return NewEvent<DestroyEvent>(kind); }
    ShockwaveEvent* NewShockwaveEvent(const Varn::Math::Vector3<float>& position, float power, float radius)
    {
        return NewEvent<ShockwaveEvent>(position, power, radius);
    }
    void SendDestroyEvent(uint32_t entity, Varn::IdString kind);
    void SendShockwaveEvent(uint32_t entity, const Varn::Math::Vector3<float>& position, float power,
                            float radius);
    // To each behaviour of the entity, in chain order; nothing for a null event.
    void SendEvent(uint32_t entity, Event* event);
    // To every behaviour of every entity.
    void BroadcastEvent(Event* event);
    size_t GetArenaUsed() const noexcept { return m_arenaUsed; }
    // The events of this step that did not fit the arena.
    size_t GetHeapEventCount() const noexcept { return m_heapEvents[ArenaIndex()].size(); }

    const Varn::Map<uint32_t, Varn::Vector<Varn::IntrusivePtr<Behaviour>>>& GetTypeLists() const noexcept
    {
        return m_typeLists;
    }

private:
    bool HasBehaviourOfDefinitionType(uint32_t entity, const BehaviourDef& definition) const;
    void ScheduleTree(TreeStep step, Tree* tree, float seconds, bool rearm);
    // The scheduled records of a behaviour that leaves.
    void DropScheduled(const Behaviour* behaviour);
    void UpdateScheduled(float dt);
    size_t ArenaIndex() const noexcept { return m_arena == m_arenas[1] ? 1 : 0; }
    void FreeHeapEvents(size_t index);
    void LogAlreadyHas(const BehaviourDef& definition) const;

    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::Map<uint32_t, Varn::Vector<Varn::IntrusivePtr<Behaviour>>> m_typeLists;
    Varn::Map<uint32_t, Behaviour*> m_chains;
    // The chains' heads found lately (every event sent to an entity looks its
    // chain up); each change of m_chains is told to it.
    mutable Varn::IdCache<uint32_t, Behaviour*, 4096> m_foundChains;
    // Two arenas take turns: the one emptied after a delivery is the one
    // whose events were all delivered, while events made by the handlers
    // during that delivery live in the other one until the next.
    unsigned char* m_arenas[2] = {nullptr, nullptr};
    unsigned char* m_arena = nullptr;
    size_t m_arenaUsed = 0;
    size_t m_otherArenaUsed = 0;
    // Per arena, the blocks its events took from the heap once it was full.
    Varn::Vector<void*> m_heapEvents[2];
    // Sorted by entity; the behaviours are not owned: a behaviour's records
    // go when it leaves.
    Varn::Vector<ChunkRecord> m_chunkLifetimes;
    Varn::Vector<TreeRecord> m_treeRecords[TREE_STEP_COUNT];
    Varn::Vector<Varn::Entity> m_spreadFireScratch;
    // The update's walk over the type lists: its buffers, how many walks
    // run (one inside another when a behaviour's Update steps the manager),
    // and the behaviours removed while one runs, kept alive until it ends.
    Varn::Vector<uint32_t> m_walkTypes;
    Varn::Vector<Behaviour*> m_walkBehaviours;
    int32_t m_walkDepth = 0;
    Varn::Vector<Varn::IntrusivePtr<Behaviour>> m_keptDuringWalk;
};

template <class T, class... Args>
T* BehaviourManager::NewEvent(Args&&... args)
{
    void* memory = AllocateEvent(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    T* event = ::new (memory) T(std::forward<Args>(args)...);
    Varn::IntrusivePtr<T>(event).Detach();
    return event;
}
} // namespace Tarvik
