#include "tarvik/gameplay/BehaviourManager.h"

#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "varn/Allocator.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/physics/PhysicsEventRecords.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tarvik
{
namespace
{
// The classes whose Update has nothing to do: the manager's timed lists
// drive them.
bool SkipsBehaviourUpdate(uint32_t typeId)
{
    static const uint32_t CHUNK = Varn::HashString("Chunk");
    static const uint32_t TREE = Varn::HashString("Tree");
    static const uint32_t CONTACT_DAMAGE_DEALER = Varn::HashString("ContactDamageDealer");
    return typeId == CHUNK || typeId == TREE || typeId == CONTACT_DAMAGE_DEALER;
}

void LogBehaviourManager(const Varn::UtfString& message, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(message.c_str(), VARN_SOURCE, line);
}

// Reads one channel's records of type Record under the channel's read
// reference.
template <class Record, class Visit>
void ReadBehaviourChannel(Varn::EventManager& events, uint32_t channel, Visit&& visit)
{
    uint64_t bytes = 0;
    const void* data = events.BeginRead(channel, bytes);
    const size_t count = data != nullptr ? static_cast<size_t>(bytes / sizeof(Record)) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        Record record;
        std::memcpy(&record, static_cast<const unsigned char*>(data) + i * sizeof(Record), sizeof(Record));
        visit(record);
    }
    events.EndRead(channel);
}
} // namespace

BehaviourManager::BehaviourManager(World* world)
    : GameplayManager(world, "BehaviourManager"), m_router(new Varn::Cms::Router())
{
    if (m_router)
        m_router->RegisterNode(this);
    const Varn::AllocationInfo info{"Entity", VARN_SOURCE, __LINE__};
    for (unsigned char*& arena : m_arenas)
        arena = static_cast<unsigned char*>(Varn::AllocatorCore::Instance()->Allocate(ARENA_SIZE, 16, &info));
    m_arena = m_arenas[0];
}

BehaviourManager::~BehaviourManager()
{
    // The behaviours leave the router as they go; then the router, whose
    // queue may still refer to events in the arena, goes before the arena.
    m_chains.clear();
    m_foundChains.Clear();
    m_typeLists.clear();
    if (m_router)
        m_router->UnregisterNode(this);
    m_router = nullptr;
    FreeHeapEvents(0);
    FreeHeapEvents(1);
    for (unsigned char* arena : m_arenas)
        if (arena != nullptr)
            Varn::AllocatorCore::Instance()->Deallocate(arena);
}

void BehaviourManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    Register(entity.id, state);
}

void BehaviourManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                             int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    AddBehavioursFromBlueprint(blueprint, entity.id);
}

void BehaviourManager::Events(uint32_t pass)
{
    if (pass != 0 || m_world == nullptr)
        return;
    if (Varn::EventManager* events = m_world->GetEventManager())
        ProcessEvents(*events);
}

void BehaviourManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
        Update(dt);
}

// ---- Creating and restoring ----

bool BehaviourManager::HasBehaviourOfDefinitionType(uint32_t entity, const BehaviourDef& definition) const
{
    return FindBehaviour(entity, definition.GetTypeId()) != nullptr;
}

void BehaviourManager::LogAlreadyHas(const BehaviourDef& definition) const
{
    LogBehaviourManager(Varn::UtfString("Entity already has the behaviour of a type: ") + definition.GetTypeName(),
                        __LINE__);
}

Behaviour* BehaviourManager::CreateBehaviour(uint32_t entity, BehaviourDef* definition)
{
    if (definition == nullptr)
        return nullptr;
    if (HasBehaviourOfDefinitionType(entity, *definition))
    {
        LogAlreadyHas(*definition);
        return nullptr;
    }
    Behaviour* behaviour = definition->CreateBehaviour();
    if (behaviour == nullptr)
    {
        LogBehaviourManager("Coudn't create behaviour from a definition", __LINE__);
        return nullptr;
    }
    const Varn::IntrusivePtr<Behaviour> held(behaviour);
    AddBehaviour(entity, behaviour);
    behaviour->OnStart();
    return behaviour;
}

void BehaviourManager::AddBehaviour(uint32_t entity, Behaviour* behaviour)
{
    if (behaviour == nullptr)
        return;
    behaviour->Attach(m_world, entity);
    if (m_router)
        m_router->RegisterNode(behaviour);
    m_typeLists[behaviour->GetTypeId()].push_back(Varn::IntrusivePtr<Behaviour>(behaviour));
    behaviour->m_next = nullptr;
    auto found = m_chains.find(entity);
    if (found == m_chains.end())
    {
        m_chains.emplace(entity, behaviour);
        m_foundChains.Store(entity, behaviour);
    }
    else
        found->second->GetLast()->m_next = behaviour;
}

void BehaviourManager::AddBehaviours(const BehaviourComp* comp, const Varn::UtfString* blueprintName,
                                    uint32_t entity)
{
    if (comp == nullptr)
        return;
    const BehaviourComp* named = nullptr;
    if (blueprintName != nullptr && !blueprintName->empty() && m_world != nullptr)
        if (const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints())
            if (const Varn::EntityBlueprint* blueprint = blueprints->Find(blueprintName->c_str()))
                named = blueprint->FindComponent<BehaviourComp>();
    // The component may be the entity's own in the store, which a behaviour's
    // start could change: the references are held here.
    const Varn::Vector<Varn::IntrusivePtr<BehaviourDef>> definitions = comp->m_behaviourDefs;
    const Varn::Vector<Varn::IntrusivePtr<Behaviour>> saved = comp->m_behaviours;
    const size_t count = std::max(definitions.size(), saved.size());
    for (size_t i = 0; i < count; ++i)
    {
        Varn::IntrusivePtr<BehaviourDef> definition = i < definitions.size() ? definitions[i] : nullptr;
        if (!definition && named != nullptr && i < named->m_behaviourDefs.size())
            definition = named->m_behaviourDefs[i];
        Behaviour* behaviour = i < saved.size() ? saved[i].get() : nullptr;
        // A behaviour attached already (one a blueprint carries, shared by the
        // copies of its component) cannot be a second entity's: a fresh one
        // takes its place.
        if (behaviour != nullptr && behaviour->GetRouter() != nullptr)
            behaviour = nullptr;
        if (behaviour == nullptr)
        {
            CreateBehaviour(entity, definition.get());
            continue;
        }
        // A saved behaviour takes the definition of its place only when that
        // is of its own class: a damaged save can pair it with another
        // behaviour's, which it would read as its own.
        if (definition && IsDefinitionOf(*definition, *behaviour))
            behaviour->SetDefinition(definition);
        // Without a definition of its class the behaviour cannot be told apart
        // from the entity's others, nor work: it is left out.
        if (behaviour->GetDefinition() == nullptr || !IsDefinitionOf(*behaviour->GetDefinition(), *behaviour))
        {
            if (behaviour->GetDefinition() != nullptr && Varn::enable_logs)
                Varn::Log("A saved behaviour's definition is of another class: the behaviour is left out",
                          VARN_SOURCE, __LINE__);
            continue;
        }
        if (HasBehaviourOfDefinitionType(entity, *behaviour->GetDefinition()))
            LogAlreadyHas(*behaviour->GetDefinition());
        else
            AddBehaviour(entity, behaviour);
        behaviour->OnRestore();
    }
}

void BehaviourManager::AddBehavioursFromBlueprint(const Varn::EntityBlueprint& blueprint, uint32_t entity)
{
    AddBehaviours(blueprint.FindComponent<BehaviourComp>(), nullptr, entity);
}

void BehaviourManager::Register(uint32_t entity, Varn::EntitiesState& state)
{
    const Varn::Entity id(entity);
    const BehaviourComp* comp = state.Get<BehaviourComp>(id);
    if (comp == nullptr)
        return;
    // Copies: the component goes once its behaviours exist.
    const BehaviourComp loaded = *comp;
    const Varn::BlueprintComp* blueprint = state.Get<Varn::BlueprintComp>(id);
    const Varn::UtfString name = blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
    state.RemoveComponent(id, Varn::EntitiesState::TypeIndexOf<BehaviourComp>());
    AddBehaviours(&loaded, &name, entity);
}

void BehaviourManager::SaveBehaviours(uint32_t entity, Varn::EntitiesState& state) const
{
    const Varn::Entity id(entity);
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    BehaviourComp* comp = nullptr;
    for (Behaviour* behaviour = GetBehaviours(entity); behaviour != nullptr; behaviour = behaviour->m_next)
    {
        const Varn::TypeDesc* type = registry.Find(behaviour->GetTypeId());
        if (type == nullptr)
            continue;
        const Varn::AllocationInfo info{"Entity", VARN_SOURCE, __LINE__};
        void* memory = Varn::AllocatorCore::Instance()->Allocate(static_cast<size_t>(type->m_size), 16, &info);
        if (memory == nullptr)
            continue;
        type->m_copy(memory, behaviour);
        Behaviour* copy = dynamic_cast<Behaviour*>(type->m_asSelfAware(memory));
        if (copy == nullptr)
        {
            type->m_destroy(memory);
            Varn::AllocatorCore::Instance()->Deallocate(memory);
            continue;
        }
        if (comp == nullptr)
            comp = state.GetOrAdd<BehaviourComp>(id);
        if (comp == nullptr)
        {
            const Varn::IntrusivePtr<Behaviour> dropped(copy);
            return;
        }
        comp->m_behaviours.push_back(Varn::IntrusivePtr<Behaviour>(copy));
    }
}

void BehaviourManager::WriteBack(Varn::EntitiesState& state) const
{
    for (const auto& chain : m_chains)
        if (state.HasEntity(Varn::Entity(chain.first)))
            SaveBehaviours(chain.first, state);
}

// ---- Finding and removing ----

Behaviour* BehaviourManager::FindBehaviour(uint32_t entity, uint32_t definitionTypeId) const
{
    for (Behaviour* behaviour = GetBehaviours(entity); behaviour != nullptr; behaviour = behaviour->m_next)
        if (behaviour->GetDefinition() != nullptr && behaviour->GetDefinition()->GetTypeId() == definitionTypeId)
            return behaviour;
    return nullptr;
}

Behaviour* BehaviourManager::GetBehaviours(uint32_t entity) const
{
    if (Behaviour* const cached = m_foundChains.Find(entity))
        return cached;
    const auto found = m_chains.find(entity);
    if (found == m_chains.end())
        return nullptr;
    m_foundChains.Store(entity, found->second);
    return found->second;
}

const Varn::Vector<Varn::IntrusivePtr<Behaviour>>* BehaviourManager::GetBehavioursOfType(uint32_t typeId) const
{
    const auto found = m_typeLists.find(typeId);
    return found != m_typeLists.end() ? &found->second : nullptr;
}

bool BehaviourManager::RemoveBehaviour(Behaviour* behaviour)
{
    if (behaviour == nullptr)
        return false;
    const auto chain = m_chains.find(behaviour->GetEntity());
    if (chain == m_chains.end())
        return false;
    if (chain->second == behaviour)
    {
        if (behaviour->m_next != nullptr)
        {
            chain->second = behaviour->m_next;
            m_foundChains.Store(chain->first, behaviour->m_next);
        }
        else
        {
            m_foundChains.Forget(chain->first);
            m_chains.erase(chain);
        }
    }
    else
    {
        Behaviour* before = chain->second;
        while (before->m_next != nullptr && before->m_next != behaviour)
            before = before->m_next;
        if (before->m_next != behaviour)
            return false;
        before->m_next = behaviour->m_next;
    }
    behaviour->m_next = nullptr;
    DropScheduled(behaviour);
    // The type's list keeps its entry, empty or not; its last behaviour
    // moves into the gap.
    const auto list = m_typeLists.find(behaviour->GetTypeId());
    if (list != m_typeLists.end())
    {
        Varn::Vector<Varn::IntrusivePtr<Behaviour>>& behaviours = list->second;
        const auto at = std::find(behaviours.begin(), behaviours.end(), behaviour);
        if (at != behaviours.end())
        {
            // The walk of the update still calls it: it lives until then.
            if (m_walkDepth != 0)
                m_keptDuringWalk.push_back(*at);
            std::swap(*at, behaviours.back());
            behaviours.pop_back();
        }
    }
    return true;
}

bool BehaviourManager::RemoveBehaviours(uint32_t entity)
{
    Behaviour* behaviour = GetBehaviours(entity);
    if (behaviour == nullptr)
        return false;
    while (behaviour != nullptr)
    {
        Behaviour* next = behaviour->m_next;
        RemoveBehaviour(behaviour);
        behaviour = next;
    }
    return true;
}

bool BehaviourManager::HandlesOwnDestruction(uint32_t entity) const
{
    for (Behaviour* behaviour = GetBehaviours(entity); behaviour != nullptr; behaviour = behaviour->m_next)
        if (const TarvikBehaviour* game = dynamic_cast<const TarvikBehaviour*>(behaviour))
            if (game->HandlesOwnDestruction())
                return true;
    return false;
}

// ---- The step ----

void BehaviourManager::ProcessEvents(Varn::EventManager& events)
{
    ReadBehaviourChannel<uint32_t>(events, Varn::EntityManager::DESTROYED_CHANNEL,
                                   [this](uint32_t entity)
                                   {
                                       // The chain is walked before anything is removed.
                                       for (Behaviour* b = GetBehaviours(entity); b != nullptr; b = b->m_next)
                                           b->OnEntityDestroyed();
                                       Behaviour* behaviour = GetBehaviours(entity);
                                       while (behaviour != nullptr)
                                       {
                                           Behaviour* next = behaviour->m_next;
                                           const Varn::IntrusivePtr<Behaviour> held(behaviour);
                                           RemoveBehaviour(behaviour);
                                           behaviour = next;
                                       }
                                   });
    ReadBehaviourChannel<Varn::ContactPointEvent>(
        events, Varn::CHANNEL_CONTACT_POINTS,
        [this](const Varn::ContactPointEvent& contact)
        {
            const uint32_t a = static_cast<uint32_t>(contact.entityA);
            const uint32_t b = static_cast<uint32_t>(contact.entityB);
            if (m_world == nullptr || !m_world->IsEntityAlive(Varn::Entity(a)) ||
                !m_world->IsEntityAlive(Varn::Entity(b)))
                return;
            for (Behaviour* at = GetBehaviours(a); at != nullptr; at = at->m_next)
                at->OnContact(contact.groupA, b, contact.groupB, contact.impulse, contact.position, contact.normal);
            for (Behaviour* at = GetBehaviours(b); at != nullptr; at = at->m_next)
                at->OnContact(contact.groupB, a, contact.groupA, contact.impulse, contact.position, contact.normal);
        });
    ReadBehaviourChannel<Varn::BrokenJointEvent>(
        events, Varn::CHANNEL_BROKEN_JOINTS,
        [this](const Varn::BrokenJointEvent& joint)
        {
            const uint32_t low = static_cast<uint32_t>(joint.entityLow);
            const uint32_t high = static_cast<uint32_t>(joint.entityHigh);
            for (Behaviour* at = GetBehaviours(low); at != nullptr; at = at->m_next)
                at->OnJointBroken(high);
            for (Behaviour* at = GetBehaviours(high); at != nullptr; at = at->m_next)
                at->OnJointBroken(low);
        });
    ReadBehaviourChannel<Varn::SleepEvent>(events, Varn::CHANNEL_BODIES_WOKEN,
                                           [this](const Varn::SleepEvent& woken)
                                           {
                                               const uint32_t entity = static_cast<uint32_t>(woken.entity);
                                               for (Behaviour* at = GetBehaviours(entity); at != nullptr;
                                                    at = at->m_next)
                                                   at->OnWake(woken.object);
                                           });
    ReadBehaviourChannel<Varn::SleepEvent>(events, Varn::CHANNEL_BODIES_ASLEEP,
                                           [this](const Varn::SleepEvent& asleep)
                                           {
                                               const uint32_t entity = static_cast<uint32_t>(asleep.entity);
                                               for (Behaviour* at = GetBehaviours(entity); at != nullptr;
                                                    at = at->m_next)
                                                   at->OnSleep(asleep.object);
                                           });
}

void BehaviourManager::Update(float dt)
{
    if (m_router)
        m_router->Update(dt);
    // Every event of the other arena was queued before this delivery and is
    // delivered now: that arena takes the new events.
    m_arena = m_arena == m_arenas[0] ? m_arenas[1] : m_arenas[0];
    std::swap(m_arenaUsed, m_otherArenaUsed);
    m_arenaUsed = 0;
    FreeHeapEvents(ArenaIndex());
    // A behaviour's Update may attach or remove behaviours: each list is
    // walked over a copy of its pointers, and a behaviour removed meanwhile
    // stays alive (RemoveBehaviour keeps its reference) until the walk ends.
    // The copies reuse the manager's buffers; an Update called from inside
    // one finds them taken and uses its own.
    Varn::Vector<uint32_t> types;
    types.swap(m_walkTypes);
    Varn::Vector<Behaviour*> walk;
    walk.swap(m_walkBehaviours);
    types.clear();
    for (const auto& list : m_typeLists)
        if (!SkipsBehaviourUpdate(list.first))
            types.push_back(list.first);
    ++m_walkDepth;
    for (const uint32_t type : types)
    {
        const auto list = m_typeLists.find(type);
        if (list == m_typeLists.end())
            continue;
        walk.clear();
        for (const Varn::IntrusivePtr<Behaviour>& behaviour : list->second)
            walk.push_back(behaviour.get());
        for (Behaviour* behaviour : walk)
            behaviour->Update(dt);
    }
    if (--m_walkDepth == 0)
        m_keptDuringWalk.clear();
    walk.clear();
    m_walkBehaviours.swap(walk);
    m_walkTypes.swap(types);
    UpdateScheduled(dt);
}

// ---- Timed steps of chunks and trees ----

namespace
{
template <class Record>
typename Varn::Vector<Record>::iterator FindRecord(Varn::Vector<Record>& records, uint32_t entity)
{
    return std::lower_bound(records.begin(), records.end(), entity,
                            [](const Record& record, uint32_t id) { return record.entity < id; });
}
} // namespace

void BehaviourManager::AddTimedChunk(Chunk* chunk)
{
    if (chunk == nullptr)
        return;
    const auto at = FindRecord(m_chunkLifetimes, chunk->GetEntity());
    if (at == m_chunkLifetimes.end() || at->entity != chunk->GetEntity())
        m_chunkLifetimes.insert(at, ChunkRecord{chunk->GetEntity(), chunk});
}

void BehaviourManager::RemoveTimedChunk(Chunk* chunk)
{
    if (chunk == nullptr)
        return;
    const auto at = FindRecord(m_chunkLifetimes, chunk->GetEntity());
    if (at != m_chunkLifetimes.end() && at->entity == chunk->GetEntity())
        m_chunkLifetimes.erase(at);
}

void BehaviourManager::ScheduleTree(TreeStep step, Tree* tree, float seconds, bool rearm)
{
    if (tree == nullptr)
        return;
    Varn::Vector<TreeRecord>& records = m_treeRecords[step];
    const auto at = FindRecord(records, tree->GetEntity());
    if (at != records.end() && at->entity == tree->GetEntity())
    {
        if (rearm)
            *at = TreeRecord{tree->GetEntity(), tree, seconds};
        return;
    }
    records.insert(at, TreeRecord{tree->GetEntity(), tree, seconds});
}

void BehaviourManager::AddActiveTree(Tree* tree)
{
    ScheduleTree(TREE_ACTIVE, tree, 3.0f, true);
}

void BehaviourManager::AddFallenTree(Tree* tree)
{
    ScheduleTree(TREE_FALLEN, tree, 15.0f, false);
}

void BehaviourManager::AddBurningTree(Tree* tree)
{
    ScheduleTree(TREE_BURNING, tree, 15.0f, false);
}

void BehaviourManager::AddChangingMeshTree(Tree* tree)
{
    ScheduleTree(TREE_MESH_CHANGE, tree, 10.0f, false);
}

void BehaviourManager::SpreadFire(const Varn::Math::Vector3<float>& centre, float radius)
{
    const Varn::EntityOctree* octree = m_world != nullptr ? m_world->GetEntityOctree() : nullptr;
    if (octree == nullptr)
        return;
    Varn::Vector<Varn::Entity>& found = m_spreadFireScratch;
    found.clear();
    octree->QueryAabb(found, Varn::Math::Aabb<float>(centre, Varn::Math::Vector3<float>(radius, radius, radius)));
    for (const Varn::Entity entity : found)
    {
        const Varn::Node* node = m_world->GetNode(entity);
        if (node == nullptr || !((node->GetDerivedPosition() - centre).Length() < radius))
            continue;
        if (GetBehaviours(entity.id) == nullptr)
            continue;
        SendEvent(entity.id, NewEvent<SpreadFireEvent>());
    }
}

void BehaviourManager::DropScheduled(const Behaviour* behaviour)
{
    const uint32_t entity = behaviour->GetEntity();
    const auto chunk = FindRecord(m_chunkLifetimes, entity);
    if (chunk != m_chunkLifetimes.end() && chunk->entity == entity && chunk->chunk == behaviour)
        m_chunkLifetimes.erase(chunk);
    for (Varn::Vector<TreeRecord>& records : m_treeRecords)
    {
        const auto tree = FindRecord(records, entity);
        if (tree != records.end() && tree->entity == entity && tree->tree == behaviour)
            records.erase(tree);
    }
}

void BehaviourManager::UpdateScheduled(float dt)
{
    // A chunk whose lifetime ends asks for its entity's destruction, which
    // comes back through channel 0 later: its record goes now.
    for (size_t i = 0; i < m_chunkLifetimes.size();)
    {
        Chunk* chunk = m_chunkLifetimes[i].chunk;
        const bool ended = chunk->UpdateLifetime(dt);
        // A chunk that took itself off the list left the next record at i.
        if (i >= m_chunkLifetimes.size() || m_chunkLifetimes[i].chunk != chunk)
            continue;
        if (ended)
            m_chunkLifetimes.erase(m_chunkLifetimes.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (size_t step = 0; step < TREE_STEP_COUNT; ++step)
    {
        Varn::Vector<TreeRecord>& records = m_treeRecords[step];
        for (size_t i = 0; i < records.size();)
        {
            TreeRecord& record = records[i];
            record.secondsLeft -= dt;
            const Varn::Entity entity(record.entity);
            if (record.entity == Behaviour::INVALID_ENTITY || m_world == nullptr || !m_world->IsEntityAlive(entity) ||
                record.secondsLeft <= 0.0f)
            {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            Tree* tree = record.tree;
            ++i;
            switch (step)
            {
            case TREE_ACTIVE:
                tree->UpdateSpring(dt);
                break;
            case TREE_FALLEN:
                tree->PushFallen(dt);
                break;
            case TREE_BURNING:
                tree->UpdateFire(dt);
                break;
            default:
                tree->UpdateMeshChange(dt);
                break;
            }
        }
    }
}

// ---- Events ----

void* BehaviourManager::AllocateEvent(size_t size)
{
    const size_t aligned = (size + 15) & ~size_t(15);
    if (m_arena != nullptr && ARENA_SIZE - m_arenaUsed >= 2 * aligned && aligned <= ARENA_SIZE)
    {
        void* at = m_arena + m_arenaUsed;
        m_arenaUsed += aligned;
        return at;
    }
    // A busy step does not lose its events: past the arena they come from
    // the heap and are freed when the arena is.
    const Varn::AllocationInfo info{"Entity", VARN_SOURCE, __LINE__};
    void* block = Varn::AllocatorCore::Instance()->Allocate(aligned != 0 ? aligned : 16, 16, &info);
    if (block != nullptr)
        m_heapEvents[ArenaIndex()].push_back(block);
    return block;
}

void BehaviourManager::FreeHeapEvents(size_t index)
{
    for (void* block : m_heapEvents[index])
        Varn::AllocatorCore::Instance()->Deallocate(block);
    m_heapEvents[index].clear();
}

bool BehaviourManager::IsEventClassName(const char* className)
{
    return className != nullptr && Event::IsEventType(Varn::HashString(className)) &&
           Varn::TypeRegistry::Get().Find(Varn::HashString(className)) != nullptr;
}

Event* BehaviourManager::NewEventByName(const char* className)
{
    if (!IsEventClassName(className))
        return nullptr;
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Varn::HashString(className));
    void* memory = AllocateEvent(static_cast<size_t>(type->m_size));
    if (memory == nullptr)
        return nullptr;
    type->m_construct(memory);
    Event* event = static_cast<Event*>(dynamic_cast<Varn::Cms::Message*>(type->m_asSelfAware(memory)));
    Varn::IntrusivePtr<Event>(event).Detach();
    return event;
}

void BehaviourManager::SendDestroyEvent(uint32_t entity, Varn::IdString kind)
{
    if (GetBehaviours(entity) == nullptr)
        return;
    SendEvent(entity, NewDestroyEvent(kind));
}

void BehaviourManager::SendShockwaveEvent(uint32_t entity, const Varn::Math::Vector3<float>& position, float power,
                                          float radius)
{
    if (GetBehaviours(entity) == nullptr)
        return;
    SendEvent(entity, NewShockwaveEvent(position, power, radius));
}

void BehaviourManager::SendEvent(uint32_t entity, Event* event)
{
    if (event == nullptr)
        return;
    for (Behaviour* behaviour = GetBehaviours(entity); behaviour != nullptr; behaviour = behaviour->m_next)
        Post(behaviour->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(event), 0.0f);
}

void BehaviourManager::BroadcastEvent(Event* event)
{
    if (event != nullptr)
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(event), 0.0f);
}
} // namespace Tarvik
