#include "tarvik/gameplay/compound/NodeCompound.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

namespace Tarvik
{
NodeCompound::NodeCompound(World* world, uint32_t entity)
    : m_ownership(world != nullptr ? world->GetOwnershipManager() : nullptr), m_world(world),
      m_state(world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>()),
      m_entity(entity)
{
    VARN_CHECK_TEXT(entity != Varn::Entity::INVALID_ID, "ent.GetId() != Varn::Entity::INVALID_ID", 19);
}

namespace
{
Varn::Node* NodeCompoundNode(World* world, uint32_t entity)
{
    return world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
}
} // namespace

Varn::Math::Vector3<float> NodeCompound::GetWorldPosition() const
{
    const Varn::Node* node = NodeCompoundNode(m_world, m_entity);
    return node != nullptr ? node->GetDerivedPosition() : Varn::Math::Vector3<float>::ZERO;
}

Varn::Math::Vector3<float> NodeCompound::GetLocalPosition() const
{
    const Varn::Node* node = NodeCompoundNode(m_world, m_entity);
    return node != nullptr ? node->GetPosition() : Varn::Math::Vector3<float>::ZERO;
}

Varn::Math::Quaternion<float> NodeCompound::GetWorldOrientation() const
{
    const Varn::Node* node = NodeCompoundNode(m_world, m_entity);
    return node != nullptr ? node->GetDerivedOrientation() : Varn::Math::Quaternion<float>();
}

Varn::Math::Quaternion<float> NodeCompound::GetOrientation() const
{
    const Varn::Node* node = NodeCompoundNode(m_world, m_entity);
    return node != nullptr ? node->GetOrientation() : Varn::Math::Quaternion<float>();
}

void NodeCompound::SetPosition(const Varn::Math::Vector3<float>& position)
{
    if (Varn::Node* node = NodeCompoundNode(m_world, m_entity))
        node->SetPosition(position);
}

void NodeCompound::UpdateTransform()
{
    if (Varn::Node* node = NodeCompoundNode(m_world, m_entity))
        node->Update();
}

void NodeCompound::GetOwnedEntities(Varn::Vector<uint32_t>& out, bool recursive) const
{
    if (m_ownership == nullptr)
        return;
    Varn::Vector<Varn::Entity> owned;
    m_ownership->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(m_entity), owned, recursive);
    out.reserve(out.size() + owned.size());
    for (const Varn::Entity entity : owned)
        out.push_back(entity.GetId());
}

uint32_t NodeCompound::GetTeam() const
{
    const TeamComp* team = m_state ? m_state->Get<TeamComp>(Varn::Entity(m_entity)) : nullptr;
    return team != nullptr ? team->m_team : 1u;
}

void NodeCompound::SetTeam(uint32_t team)
{
    if (!m_state)
        return;
    // Everything owned is gathered first: nothing below changes ownership.
    Varn::Vector<uint32_t> owned;
    GetOwnedEntities(owned, true);
    if (TeamComp* own = m_state->GetOrAdd<TeamComp>(Varn::Entity(m_entity)))
        own->m_team = team;
    for (const uint32_t entity : owned)
    {
        if (TeamComp* component = m_state->GetOrAdd<TeamComp>(Varn::Entity(entity)))
            component->m_team = team;
    }
}

uint64_t NodeCompound::GetTypeMask() const
{
    const TypeComp* types = m_state ? m_state->Get<TypeComp>(Varn::Entity(m_entity)) : nullptr;
    return types != nullptr ? types->m_types : 0u;
}

void NodeCompound::SetTypes(const Varn::UtfString& types)
{
    if (!m_state)
        return;
    if (TypeComp* component = m_state->GetOrAdd<TypeComp>(Varn::Entity(m_entity)))
        component->m_types = SpaceshipCompound::TypeMaskFromString(types);
}

void NodeCompound::SetVisible(bool visible)
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(m_entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisible(visible);
}

Varn::UtfString NodeCompound::GetBlueprintName() const
{
    const Varn::BlueprintComp* blueprint =
        m_state ? m_state->Get<Varn::BlueprintComp>(Varn::Entity(m_entity)) : nullptr;
    return blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
}

Varn::Math::Aabb<float> NodeCompound::GetBounds() const
{
    Varn::Math::Aabb<float> box;
    if (m_world == nullptr)
        return box;
    const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_entity));
    if (!bounds.IsNull())
        bounds.GetWorldAabb(box);
    return box;
}
} // namespace Tarvik
