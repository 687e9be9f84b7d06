#include "tarvik/gameplay/behaviour/BehaviourEvents.h"

#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <iterator>

namespace Tarvik
{
namespace
{
const uint32_t BEHAVIOUR_EVENT_TYPES[] = {
    Varn::GetTypeId<DamageEvent>(),
    Varn::GetTypeId<DestroyEvent>(),
    Varn::GetTypeId<ShockwaveEvent>(),
    Varn::GetTypeId<InfluenceEvent>(),
    Varn::GetTypeId<GravityHoleTiggeredEvent>(),
    Varn::GetTypeId<WindEvent>(),
    Varn::GetTypeId<SpreadFireEvent>(),
    Varn::GetTypeId<ActiveSpacehipLaserArmorEvent>(),
    Varn::GetTypeId<DeactiveSpacehipLaserArmorEvent>(),
};

template <class T>
Varn::TypeDesc* RegisterBehaviourEvent()
{
    return Varn::TypeRegistry::Get().GetOrRegisterDerived<T, Varn::Cms::Message>();
}
} // namespace

bool Event::IsEventType(uint32_t typeId) noexcept
{
    return std::find(std::begin(BEHAVIOUR_EVENT_TYPES), std::end(BEHAVIOUR_EVENT_TYPES), typeId) !=
           std::end(BEHAVIOUR_EVENT_TYPES);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::DamageEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::DamageEvent>();
    type->AddField("argName1", &Tarvik::DamageEvent::m_amount);
    type->AddField("argName2", &Tarvik::DamageEvent::m_type);
    type->AddField("argName3", &Tarvik::DamageEvent::m_kind);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DestroyEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::DestroyEvent>();
    type->AddField("argName1", &Tarvik::DestroyEvent::m_kind);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ShockwaveEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::ShockwaveEvent>();
    type->AddField("argName1", &Tarvik::ShockwaveEvent::m_position);
    type->AddField("argName2", &Tarvik::ShockwaveEvent::m_power);
    type->AddField("argName3", &Tarvik::ShockwaveEvent::m_radius);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::InfluenceEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::InfluenceEvent>();
    type->AddField("argName1", &Tarvik::InfluenceEvent::m_position);
    type->AddField("argName2", &Tarvik::InfluenceEvent::m_added);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleTiggeredEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::GravityHoleTiggeredEvent>();
    type->AddField("argName1", &Tarvik::GravityHoleTiggeredEvent::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WindEvent>()
{
    TypeDesc* type = Tarvik::RegisterBehaviourEvent<Tarvik::WindEvent>();
    type->AddField("argName1", &Tarvik::WindEvent::m_entity);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SpreadFireEvent>()
{
    Tarvik::RegisterBehaviourEvent<Tarvik::SpreadFireEvent>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ActiveSpacehipLaserArmorEvent>()
{
    Tarvik::RegisterBehaviourEvent<Tarvik::ActiveSpacehipLaserArmorEvent>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DeactiveSpacehipLaserArmorEvent>()
{
    Tarvik::RegisterBehaviourEvent<Tarvik::DeactiveSpacehipLaserArmorEvent>();
}

void RegisterBehaviourEventTypes()
{
    TypeRegistry::RegisterFields<Tarvik::DamageEvent>();
    TypeRegistry::RegisterFields<Tarvik::DestroyEvent>();
    TypeRegistry::RegisterFields<Tarvik::ShockwaveEvent>();
    TypeRegistry::RegisterFields<Tarvik::InfluenceEvent>();
    TypeRegistry::RegisterFields<Tarvik::GravityHoleTiggeredEvent>();
    TypeRegistry::RegisterFields<Tarvik::WindEvent>();
    TypeRegistry::RegisterFields<Tarvik::SpreadFireEvent>();
    TypeRegistry::RegisterFields<Tarvik::ActiveSpacehipLaserArmorEvent>();
    TypeRegistry::RegisterFields<Tarvik::DeactiveSpacehipLaserArmorEvent>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterBehaviourEventTypes)
