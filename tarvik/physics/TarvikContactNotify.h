#pragma once
// The game's physics contact callback. Every state that owns a world makes
// one for it and attaches it to the world before the first step.
//
// The physics calls it on the owning state's thread while that thread
// fetches a step's results and releases bodies: touches between groups
// whose pair carries the notify bit turn into damage and routed messages at
// once, trigger records are queued and ProcessTriggers, once per step on the
// same thread, turns them into enter, stay and leave messages for the
// trigger's script. Nothing here takes a lock.
//
// The rules of a touch, in order: a "destructor" kills what it touches
// unless the two share an owner chain; a "destructible" touched by a ground
// unit or a wreck is crushed or reports the impact; an AI air unit on a
// "chunk" dies; a wreck touching a ground unit, the core, a laser fence or
// an all-round shield tells the wreck's script; a falling wreck hitting the
// world, a chunk or water reports its impact.
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/physics/PhysicsInterface.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityManager;
class OwnershipManager;
class PhysicsObject;
} // namespace Varn

namespace Tarvik
{
class DamageService;
class World;

// A router node too: the owning state registers it beside the world; it
// only posts.
class TarvikContactNotify : public Varn::Cms::Node, public Varn::PhysicsContactNotifyCallback
{
public:
    VARN_SELF_AWARE_TYPE("TarvikContactNotify")

    // The damage of every kill: the largest finite float.
    static constexpr float KILL_DAMAGE = 3.4028235e+38f;
    // Trigger events, as the TriggerMsg flag.
    static constexpr uint32_t EVENT_ENTER = 1;
    static constexpr uint32_t EVENT_STAY = 2;
    static constexpr uint32_t EVENT_LEAVE = 4;

    struct TriggerPair
    {
        uint32_t trigger;
        uint32_t other;
        uint32_t event;
    };

    TarvikContactNotify();
    ~TarvikContactNotify() override;

    // Binds the callback to the world's entities, ownership and damage.
    // Until then it ignores what it is told.
    void Attach(World* world);
    World* GetWorld() const noexcept { return m_world; }

    void OnContact(const Varn::PhysicsContactReport* reports, uint32_t count) override;
    void OnTrigger(const Varn::PhysicsTriggerReport* reports, uint32_t count) override;
    // A released body's entity ends its trigger pairs without a leave event.
    void OnObjectDestroyed(Varn::PhysicsObject* object) override;
    // Once per simulation step, after the results were fetched: the queued
    // trigger events in arrival order, then a stay event for every pair that
    // still overlaps.
    void ProcessTriggers();

    // The last owner up the entity's owner chain; INVALID_ID for an entity
    // without owner.
    uint32_t GetTopOwner(uint32_t entity) const;
    const Varn::Vector<TriggerPair>& GetPersistingPairs() const noexcept { return m_persistingPairs; }

private:
    struct Groups
    {
        uint8_t destructor;
        uint8_t destructible;
        uint8_t groundUnit;
        uint8_t airUnit;
        uint8_t chunk;
        uint8_t chunkBuilder;
        uint8_t core;
        uint8_t laserFence;
        uint8_t shieldAll;
        uint8_t world;
        uint8_t worldBlocker;
        uint8_t water;
        uint8_t wreck;
        uint8_t wreckUnitGround;
    };

    void HandleContact(Varn::PhysicsObject* a, Varn::PhysicsObject* b);
    void DestructorTouch(Varn::PhysicsObject* destructor, Varn::PhysicsObject* other);
    void DestructibleTouch(Varn::PhysicsObject* destructible, Varn::PhysicsObject* unit);
    void AirUnitChunkTouch(Varn::PhysicsObject* airUnit);
    void WreckImpact(Varn::PhysicsObject* wreck, Varn::PhysicsObject* other);
    bool DispatchTrigger(uint32_t trigger, uint32_t other, uint32_t event);
    void RemovePersistingPair(uint32_t trigger, uint32_t other);
    bool IsWreck(uint8_t group) const noexcept
    {
        return group == m_groups.wreck || group == m_groups.wreckUnitGround;
    }
    void PostToScripts(Varn::IntrusivePtr<Varn::Cms::Message> message);

    Varn::Vector<TriggerPair> m_newTriggerEvents;
    Varn::Vector<TriggerPair> m_persistingPairs;
    Varn::EntityManager* m_entityManager = nullptr;
    Varn::IntrusivePtr<Varn::EntitiesState> m_entitiesState;
    Varn::IntrusivePtr<DamageService> m_damageService;
    Varn::OwnershipManager* m_ownership = nullptr;
    World* m_world = nullptr;
    Groups m_groups;
};
} // namespace Tarvik
