#include "tarvik/gameplay/behaviour/ContactDamageDealer.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cstring>

namespace Tarvik
{
namespace
{
const Varn::IdString& ContactMeleeDamage()
{
    static const Varn::IdString name("melee");
    return name;
}

[[maybe_unused]] const Varn::IdString& g_contactMeleeName = ContactMeleeDamage();

bool ContactMaskHas(uint32_t mask, uint32_t bit)
{
    return mask != 0 && (mask & bit) != 0;
}

// "const" 0, "velocity_linear" 1; any other text leaves the value.
bool SerializeContactDamageType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    Varn::UtfString text(type == ContactDamageDealerDef::DAMAGE_VELOCITY_LINEAR ? "velocity_linear" : "const");
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    if (text == "const")
        type = ContactDamageDealerDef::DAMAGE_CONST;
    else if (text == "velocity_linear")
        type = ContactDamageDealerDef::DAMAGE_VELOCITY_LINEAR;
    return true;
}
} // namespace

// ---- ContactDamageDealerDef ----

Varn::SerializeResult ContactDamageDealerDef::Validate() const
{
    if (m_contactDamageType == DAMAGE_VELOCITY_LINEAR && !(m_maxVelocityThreshold != m_minVelocityThreshold))
        return Varn::SerializeResult::Failure(
            "ContactDamageDealerDef: velocity_linear needs different min_velocity_threshold and "
            "max_velocity_threshold");
    return Varn::SerializeResult::Success();
}

Behaviour* ContactDamageDealerDef::CreateBehaviour()
{
    const Varn::SerializeResult valid = Validate();
    if (!valid.m_ok)
    {
        if (Varn::enable_logs)
            Varn::Log(valid.m_error.c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return BehaviourDef::CreateBehaviour();
}

// ---- ContactDamageDealer ----

float ContactDamageDealer::ComputeDamage(const ContactDamageDealerDef& definition, float relativeSpeed)
{
    switch (definition.m_contactDamageType)
    {
    case ContactDamageDealerDef::DAMAGE_CONST:
        return definition.m_constDamage;
    case ContactDamageDealerDef::DAMAGE_VELOCITY_LINEAR:
    {
        const float low = definition.m_minVelocityThreshold;
        const float high = definition.m_maxVelocityThreshold;
        // A definition without a slope deals nothing (it is refused when made).
        if (!(high != low))
            return 0.0f;
        const float speed = std::min(std::max(relativeSpeed, std::min(low, high)), std::max(low, high));
        return (speed - low) * (definition.m_maxDamage - definition.m_minDamage) / (high - low) +
               definition.m_minDamage;
    }
    default:
        return 0.0f;
    }
}

void ContactDamageDealer::OnContact(uint8_t /*ownGroup*/, uint32_t otherEntity, uint8_t otherGroup,
                                    const Varn::Math::Vector3<float>& /*impulse*/,
                                    const Varn::Math::Vector3<float>& point,
                                    const Varn::Math::Vector3<float>& /*normal*/)
{
    const ContactDamageDealerDef* definition = static_cast<const ContactDamageDealerDef*>(GetDefinition());
    if (m_destroyRequested || definition == nullptr || m_world == nullptr)
        return;
    const uint32_t bit = 1u << (otherGroup & 31u);
    if (ContactMaskHas(definition->m_filterOutCollisionMask, bit))
        return;
    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsObject* own = physics != nullptr ? physics->GetObject(m_entity) : nullptr;
    Varn::PhysicsObject* other = physics != nullptr ? physics->GetObject(otherEntity) : nullptr;
    if (own == nullptr || other == nullptr)
        return;
    const Varn::Math::Vector3<float> ownVelocity = own->GetVelocityAtPosition(point);
    const Varn::Math::Vector3<float> otherVelocity = other->GetVelocityAtPosition(point);
    const float ownSpeed = ownVelocity.Length();
    const float relativeSpeed = (ownVelocity - otherVelocity).Length();
    if (ContactMaskHas(definition->m_filterOutCollisionMaskIfStanding, bit) && ownSpeed < definition->m_minVelocityThreshold)
        return;
    if (relativeSpeed < definition->m_minVelocityThreshold)
        return;
    const float damage = ComputeDamage(*definition, relativeSpeed);
    DamageService* service = m_world->GetDamageService();
    if (ContactMaskHas(definition->m_oneDiesCollisionMask, bit))
    {
        const HealthInstance* target = m_world->FindHealth(Varn::Entity(otherEntity));
        if (target != nullptr && target->GetHealthAfterDamage(damage, ContactMeleeDamage()) > 0.0f)
        {
            // Without a health record of its own the dealer has nothing to lose.
            if (const HealthInstance* self = m_world->FindHealth(Varn::Entity(m_entity)))
                if (service != nullptr)
                    service->AddDamageWithOwner(m_entity, self->m_health, ContactMeleeDamage(),
                                                Varn::IntrusivePtr<DamageOwner>());
            m_destroyRequested = true;
        }
    }
    if (service != nullptr)
        service->AddDamageWithOwner(otherEntity, damage, ContactMeleeDamage(), Varn::IntrusivePtr<DamageOwner>());
}

void ContactDamageDealer::OnDestroyEvent(Varn::IdString kind)
{
    if (m_world == nullptr)
        return;
    const HealthInstance* health = m_world->FindHealth(Varn::Entity(m_entity));
    if (health == nullptr || (health->m_flags & HealthInstance::FLAG_DEAD) == 0 ||
        m_world->FindLuaInstance(m_entity) == nullptr)
        return;
    Varn::EventManager* events = m_world->GetEventManager();
    if (events == nullptr)
        return;
    DestroyMsg notice;
    notice.m_entityId = m_entity;
    notice.m_damageType = kind;
    notice.m_damagePercentage = DESTROY_NOTICE_PERCENTAGE;
    if (void* out = events->BeginWrite(DestroyMsg::CHANNEL, sizeof(notice)))
        std::memcpy(out, &notice, sizeof(notice));
    events->EndWrite(DestroyMsg::CHANNEL);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::ContactDamageDealerDef>()
{
    using Def = Tarvik::ContactDamageDealerDef;
    TypeDesc* type = Get().GetOrRegisterDerived<Def, Tarvik::BehaviourDef>();
    type->AddField("contact_damage_type", &Def::m_contactDamageType).m_function =
        &Tarvik::SerializeContactDamageType;
    type->AddField("const_damage", &Def::m_constDamage);
    type->AddField("min_damage", &Def::m_minDamage);
    type->AddField("max_damage", &Def::m_maxDamage);
    type->AddField("min_velocity_threshold", &Def::m_minVelocityThreshold);
    type->AddField("max_velocity_threshold", &Def::m_maxVelocityThreshold);
    type->AddField("filter_out_collision_mask", &Def::m_filterOutCollisionMask).m_function =
        &Tarvik::SerializeCollisionMask;
    type->AddField("filter_out_collision_mask_if_standing", &Def::m_filterOutCollisionMaskIfStanding).m_function =
        &Tarvik::SerializeCollisionMask;
    type->AddField("one_dies_collision_mask", &Def::m_oneDiesCollisionMask).m_function =
        &Tarvik::SerializeCollisionMask;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ContactDamageDealer>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::ContactDamageDealer, Tarvik::TarvikBehaviour>();
    type->AddField("destroy_requested", &Tarvik::ContactDamageDealer::m_destroyRequested);
    type->UpdateCompoundFlag();
}

void RegisterContactDamageDealerTypes()
{
    TypeRegistry::RegisterFields<Tarvik::ContactDamageDealerDef>();
    TypeRegistry::RegisterFields<Tarvik::ContactDamageDealer>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterContactDamageDealerTypes)
