#pragma once
// The behaviour component of a blueprint or a saved entity: the behaviour
// definitions, in blueprint order, and (in saves) the saved behaviours, by
// the same index. The two base classes it holds are declared here so that
// the component store can copy and release the component. Their default
// operations are inline, so that any layer that holds them has their type
// information; the factory, the game behaviours and the manager that drives
// them are the game's (tarvik/gameplay/behaviour).
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/Serializer.h"

#include <cstdint>

namespace Varn
{
class PhysicsObject;
} // namespace Varn

namespace Tarvik
{
class Behaviour;
class BehaviourDef;
class ScenePrecache;
class World;

// The game's factory behind BehaviourDef::CreateBehaviour.
Behaviour* CreateBehaviourOfDefinition(BehaviourDef& definition);
// Whether the definition is of the behaviour's own class (its class name
// with "Def" appended), the only definition the behaviour can read.
bool IsDefinitionOf(const BehaviourDef& definition, const Behaviour& behaviour);

// Per-entity game logic made from a definition. The behaviour manager owns
// every attached behaviour; next is only the index of the entity's chain.
class Behaviour : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("Behaviour")

    static constexpr uint32_t INVALID_ENTITY = 0xFFFFFFFFu;

    Behaviour() = default;
    // Copies the handlers (still bound to the source), world, entity,
    // definition and next; the copy is not registered with any router.
    Behaviour(const Behaviour& other) = default;
    Behaviour& operator=(const Behaviour&) = delete;
    ~Behaviour() override = default;

    virtual void Attach(World* world, uint32_t entity)
    {
        m_world = world;
        m_entity = entity;
    }
    virtual void Update(float /*dt*/) {}
    virtual void OnStart() {}
    virtual void OnRestore() {}
    virtual void OnEntityDestroyed() {}
    virtual void OnContact(uint8_t /*ownGroup*/, uint32_t /*otherEntity*/, uint8_t /*otherGroup*/,
                           const Varn::Math::Vector3<float>& /*impulse*/,
                           const Varn::Math::Vector3<float>& /*point*/, const Varn::Math::Vector3<float>& /*normal*/)
    {
    }
    virtual void OnJointBroken(uint32_t /*otherEntity*/) {}
    virtual void OnWake(Varn::PhysicsObject* /*object*/) {}
    virtual void OnSleep(Varn::PhysicsObject* /*object*/) {}

    // The last behaviour of the entity's chain, from this one on.
    Behaviour* GetLast()
    {
        Behaviour* last = this;
        while (last->m_next != nullptr)
            last = last->m_next;
        return last;
    }
    // Takes the new definition before letting go of the old one.
    void SetDefinition(const Varn::IntrusivePtr<BehaviourDef>& definition) { m_definition = definition; }

    World* GetWorld() const noexcept { return m_world; }
    uint32_t GetEntity() const noexcept { return m_entity; }
    BehaviourDef* GetDefinition() const noexcept { return m_definition.get(); }
    Behaviour* GetNext() const noexcept { return m_next; }

    World* m_world = nullptr;
    uint32_t m_entity = INVALID_ENTITY;
    Varn::IntrusivePtr<BehaviourDef> m_definition;
    Behaviour* m_next = nullptr;
};

// The shared, read-only description a behaviour is made from. A definition
// class is named after its behaviour class with "Def" appended.
class BehaviourDef : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourDef")

    BehaviourDef() = default;
    BehaviourDef(const BehaviourDef& other) = default;
    BehaviourDef& operator=(const BehaviourDef&) = delete;
    ~BehaviourDef() override = default;

    // Looks up what the definition names, once its blueprints are loaded.
    virtual void OnResolve() {}
    // Appends the names of the resources the definition refers to.
    virtual void CollectBlueprintNames(ScenePrecache& /*precache*/) const {}
    virtual Varn::SerializeResult Validate() const { return Varn::SerializeResult::Success(); }
    // The behaviour of the class whose name is this class's name less "Def",
    // holding this definition; null when there is no such behaviour class.
    virtual Behaviour* CreateBehaviour() { return CreateBehaviourOfDefinition(*this); }

    // OnResolve the first time only.
    void Resolve()
    {
        if (m_resolved)
            return;
        OnResolve();
        m_resolved = true;
    }
    bool IsResolved() const noexcept { return m_resolved; }

    bool m_resolved = false;
};

struct BehaviourComp
{
    VARN_TYPE_NAME("BehaviourComp")

    Varn::Vector<Varn::IntrusivePtr<BehaviourDef>> m_behaviourDefs;
    Varn::Vector<Varn::IntrusivePtr<Behaviour>> m_behaviours;
};
} // namespace Tarvik
