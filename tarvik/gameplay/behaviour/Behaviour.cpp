#include "tarvik/gameplay/behaviour/Behaviour.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "varn/AllocationRequest.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace Tarvik
{
// ---- The definitions' factory ----

Behaviour* CreateBehaviourOfDefinition(BehaviourDef& definition)
{
    const char* name = definition.GetTypeName();
    const size_t length = std::strlen(name);
    if (length < 3)
        return nullptr;
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    const Varn::TypeDesc* type = registry.Find(Varn::HashString(name, length - 3));
    if (type == nullptr)
        return nullptr;
    bool isBehaviour = false;
    for (const Varn::TypeDesc* at = type; at != nullptr && !isBehaviour; at = at->m_base)
        isBehaviour = at->m_id == Varn::GetTypeId<Behaviour>();
    if (!isBehaviour)
        return nullptr;
    Varn::AllocatorCore* core = Varn::AllocatorCore::Instance();
    const Varn::AllocationInfo info{"Entity", VARN_SOURCE, __LINE__};
    void* memory = core->Allocate(static_cast<size_t>(type->m_size), 16, &info);
    if (memory == nullptr)
        return nullptr;
    type->m_construct(memory);
    Behaviour* behaviour = dynamic_cast<Behaviour*>(type->m_asSelfAware(memory));
    if (behaviour == nullptr)
    {
        type->m_destroy(memory);
        core->Deallocate(memory);
        return nullptr;
    }
    behaviour->m_definition = &definition;
    return behaviour;
}

bool IsDefinitionOf(const BehaviourDef& definition, const Behaviour& behaviour)
{
    const char* definitionName = definition.GetTypeName();
    const char* behaviourName = behaviour.GetTypeName();
    const size_t length = std::strlen(behaviourName);
    return std::strncmp(definitionName, behaviourName, length) == 0 &&
           std::strcmp(definitionName + length, "Def") == 0;
}

// ---- TarvikBehaviour ----

TarvikBehaviour::TarvikBehaviour()
{
    // Bound through the virtual operations, so that subclasses override those
    // rather than registering again.
    RegisterHandler(Varn::GetTypeId<DestroyEvent>(), [this](Varn::Cms::Message& message)
                    { OnDestroyEvent(static_cast<DestroyEvent&>(message).m_kind); });
    RegisterHandler(Varn::GetTypeId<ShockwaveEvent>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const ShockwaveEvent& event = static_cast<ShockwaveEvent&>(message);
                        OnShockwave(event.m_position, event.m_power, event.m_radius);
                    });
}

void TarvikBehaviour::OnContact(uint8_t ownGroup, uint32_t, uint8_t, const Varn::Math::Vector3<float>&,
                                const Varn::Math::Vector3<float>&, const Varn::Math::Vector3<float>&)
{
    // A level without a "destructible" group has no shape in it: group 0
    // belongs to another group then.
    uint8_t destructible = 0;
    if (!Varn::Physics::FindGroupId(Varn::UtfString("destructible"), destructible) || ownGroup != destructible)
        return;
    if (m_world != nullptr)
        if (DamageService* damage = m_world->GetDamageService())
            damage->AddDamage(m_entity, CONTACT_DESTROY_DAMAGE);
}

bool TarvikBehaviour::HandlesOwnDestruction() const
{
    return false;
}

void TarvikBehaviour::OnShockwave(const Varn::Math::Vector3<float>&, float, float) {}
void TarvikBehaviour::OnDestroyEvent(Varn::IdString) {}

namespace
{
// Writing: a behaviour of a blueprint-made entity leaves its definition to
// the blueprint, which gives it back by index on restore. Reading takes the
// definition whenever the save has one.
bool SerializeBehaviourDefinition(Varn::Serializer* serializer, void* member, const char* name)
{
    const Varn::TypeDesc* behaviourType = Varn::TypeRegistry::Get().Find(Varn::GetTypeId<Behaviour>());
    const auto field = behaviourType->m_fields.find(Varn::HashString("behaviour_def"));
    if (serializer->IsWriting() && field != behaviourType->m_fields.end())
    {
        const Behaviour* owner =
            reinterpret_cast<const Behaviour*>(static_cast<const char*>(member) - field->second.m_offset);
        if (owner->m_world != nullptr && owner->m_entity != Behaviour::INVALID_ENTITY)
        {
            const Varn::IntrusivePtr<Varn::EntitiesState> state = owner->m_world->GetEntitiesState();
            if (state && state->Get<Varn::BlueprintComp>(Varn::Entity(owner->m_entity)) != nullptr)
                return true;
        }
        if (static_cast<Varn::IntrusivePtr<BehaviourDef>*>(member)->get() == nullptr)
            return true;
    }
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Varn::GetTypeId<BehaviourDef>());
    return serializer
        ->SerializeValue(type, type->m_fields, name, member, Varn::HoldingKind::INTRUSIVE_PTR, false)
        .m_ok;
}
} // namespace
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Behaviour>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::Behaviour>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("entity", &Tarvik::Behaviour::m_entity);
    type->AddField("behaviour_def", &Tarvik::Behaviour::m_definition).m_function =
        &Tarvik::SerializeBehaviourDefinition;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::TarvikBehaviour>()
{
    Get().GetOrRegisterDerived<Tarvik::TarvikBehaviour, Tarvik::Behaviour>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::BehaviourDef>()
{
    Get().GetOrRegister<Tarvik::BehaviourDef>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::BehaviourComp>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::BehaviourComp>();
    type->AddField("behaviour_defs", &Tarvik::BehaviourComp::m_behaviourDefs);
    type->AddField("behaviours", &Tarvik::BehaviourComp::m_behaviours);
    type->UpdateCompoundFlag();
}

void RegisterBehaviourBaseTypes()
{
    TypeRegistry::RegisterFields<Tarvik::Behaviour>();
    TypeRegistry::RegisterFields<Tarvik::TarvikBehaviour>();
    TypeRegistry::RegisterFields<Tarvik::BehaviourDef>();
    TypeRegistry::RegisterFields<Tarvik::BehaviourComp>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterBehaviourBaseTypes)
