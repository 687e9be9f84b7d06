#pragma once
// The behaviour manager: creates, restores, saves and drives the behaviours
// of the world's entities. It owns every attached behaviour in per-type lists
// (updated in ascending unsigned type-id order) and keeps each entity's
// behaviours as a chain in attach order. Behaviour events travel through its
// own router and live in its frame arena, which is emptied every step right
// after the events of the previous step were delivered (events that handlers
// raise during that delivery are kept for the next one).
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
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
    void AttachBehaviour(uint32_t entity, Behaviour* behaviour);
    // Definitions and saved behaviours by index; a missing definition comes
    // from the same index of the named blueprint's BehaviourComp.
    void AddBehaviour(const BehaviourComp* comp, const Varn::UtfString* blueprintName, uint32_t entity);
    void AddBehavioursFromBlueprint(const Varn::EntityBlueprint& blueprint, uint32_t entity);
    void OnEntityLoaded(uint32_t entity, Varn::EntitiesState& state);
    // Copies of the entity's behaviours, in chain order, onto the "behaviours"
    // of its BehaviourComp in state.
    void SaveBehaviours(uint32_t entity, Varn::EntitiesState& state) const;
    // SaveBehaviours for every entity with behaviours that state holds.
    void SaveAllBehaviours(Varn::EntitiesState& state) const;

    // ---- Finding and removing ----
    // The entity's first behaviour whose definition has that type id.
    Behaviour* FindBehaviour(uint32_t entity, uint32_t definitionTypeId) const;
    Behaviour* GetBehaviours(uint32_t entity) const;
    void RemoveBehaviour(Behaviour* behaviour);
    // Without calling any behaviour operation; false when the entity has none.
    bool RemoveAllBehaviours(uint32_t entity);
    // True when one of the entity's behaviours finishes its own destruction.
    bool HandlesOwnDestruction(uint32_t entity) const;

    // ---- The step ----
    void ProcessEvents(Varn::EventManager& events);
    // Delivers last step's events, empties the arena, updates every
    // behaviour by type.
    void Update(float dt);

    // ---- Events ----
    // size bytes of the frame arena (16-byte aligned); null when less than
    // twice that was left.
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

    const Varn::Map<uint32_t, Varn::Vector<Varn::IntrusivePtr<Behaviour>>>& GetTypeLists() const noexcept
    {
        return m_typeLists;
    }

private:
    bool HasBehaviourOfDefinitionType(uint32_t entity, const BehaviourDef& definition) const;
    void LogAlreadyHas(const BehaviourDef& definition) const;

    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::Map<uint32_t, Varn::Vector<Varn::IntrusivePtr<Behaviour>>> m_typeLists;
    Varn::Map<uint32_t, Behaviour*> m_chains;
    // Two arenas take turns: the one emptied after a delivery is the one
    // whose events were all delivered, while events made by the handlers
    // during that delivery live in the other one until the next.
    unsigned char* m_arenas[2] = {nullptr, nullptr};
    unsigned char* m_arena = nullptr;
    size_t m_arenaUsed = 0;
    size_t m_otherArenaUsed = 0;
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
