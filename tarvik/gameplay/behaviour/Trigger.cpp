#include "tarvik/gameplay/behaviour/Trigger.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/math/Aabb.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
bool TriggerTypeMatches(const TargetMask& target, const TypeComp& type)
{
    for (const uint32_t id : target.m_ids)
        if ((type.m_types & (uint64_t(1) << (id & 63))) != 0)
            return true;
    return false;
}
} // namespace

Trigger::Trigger() : m_inside(16)
{
    m_inside.max_load_factor(1.0f);
}

void Trigger::Update(float /*dt*/)
{
    if (m_world == nullptr)
        return;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::EntityOctree* octree = m_world->GetEntityOctree();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (node == nullptr || octree == nullptr || !state)
        return;
    const Varn::Math::Aabb<float> box(node->GetDerivedPosition(), node->GetDerivedScale() * HALF_EXTENT_PER_SCALE);
    m_found.clear();
    m_candidates.clear();
    octree->QueryAabb(m_found, box);

    state->FilterEntities(m_candidates, m_found, Varn::Component<TypeComp>::s_type.mask);

    const TriggerDef* definition = static_cast<const TriggerDef*>(GetDefinition());
    for (const Varn::Entity candidate : m_candidates)
    {
        if (definition == nullptr || m_inside.count(candidate.id) != 0)
            continue;
        const TypeComp* type = state->Get<TypeComp>(candidate);
        if (type != nullptr && TriggerTypeMatches(definition->m_target, *type))
        {
            SendEntered(candidate.id);
            m_inside.emplace(candidate.id, true);
        }
    }
    for (auto at = m_inside.begin(); at != m_inside.end();)
    {
        const Varn::Entity inside(at->first);
        if (!m_world->IsEntityAlive(inside))
        {
            at = m_inside.erase(at);
            continue;
        }
        if (std::find(m_candidates.begin(), m_candidates.end(), inside) != m_candidates.end())
        {
            ++at;
            continue;
        }
        SendLeft(inside.id);
        at = m_inside.erase(at);
    }
}

void Trigger::SendEntered(uint32_t entity)
{
    if (LuaManager* lua = m_world != nullptr ? m_world->GetLuaManager() : nullptr)
        lua->Post(Varn::GetTypeId<LuaManager>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new TriggerMsg(m_entity, entity, TriggerMsg::FOUND)));
}

void Trigger::SendLeft(uint32_t entity)
{
    if (LuaManager* lua = m_world != nullptr ? m_world->GetLuaManager() : nullptr)
        lua->Post(Varn::GetTypeId<LuaManager>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new TriggerMsg(m_entity, entity, TriggerMsg::LOST)));
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::TriggerDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::TriggerDef, Tarvik::BehaviourDef>();
    type->AddField("target", &Tarvik::TriggerDef::m_target).m_function = &Tarvik::SerializeTargetMask;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Trigger>()
{
    Get().GetOrRegisterDerived<Tarvik::Trigger, Tarvik::TarvikBehaviour>();
}

void RegisterTriggerTypes()
{
    TypeRegistry::RegisterFields<Tarvik::TriggerDef>();
    TypeRegistry::RegisterFields<Tarvik::Trigger>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterTriggerTypes)
