#include "tarvik/gameplay/behaviour/GhostArea.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
void GhostArea::OnStart()
{
    const GhostAreaDef* definition = static_cast<const GhostAreaDef*>(GetDefinition());
    if (definition != nullptr && definition->m_isActive)
        Activate();
}

void GhostArea::OnEntityDestroyed()
{
    Deactivate();
}

void GhostArea::Activate()
{
    m_isActive = true;
    m_scanInterval = SCAN_INTERVAL;
    m_scanTimer = 0.0f;
}

void GhostArea::ActivateIfInactive()
{
    if (!m_isActive)
        Activate();
}

void GhostArea::Deactivate()
{
    if (m_world != nullptr)
    {
        for (const uint32_t effect : m_effects)
            m_world->DestroyEntity(Varn::Entity(effect));
    }
    m_isActive = false;
}

void GhostArea::DeactivateIfActive()
{
    if (m_isActive)
        Deactivate();
}

void GhostArea::Update(float dt)
{
    if (!m_isActive)
        return;
    m_scanTimer += dt;
    if (m_scanTimer < m_scanInterval)
        return;
    m_scanInterval = SCAN_INTERVAL;
    m_scanTimer = 0.0f;
    Scan();
}

void GhostArea::Scan()
{
    const GhostAreaDef* definition = static_cast<const GhostAreaDef*>(GetDefinition());
    const Varn::Node* own = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (definition == nullptr || own == nullptr)
        return;
    const Varn::Math::Vector3<float> centre = own->GetDerivedPosition();
    const float radius = definition->m_radius;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
        const Varn::Node* node = ship != nullptr ? m_world->GetNode(Varn::Entity(ship->GetEntityId())) : nullptr;
        if (node == nullptr)
            continue;
        const Varn::Math::Vector3<float> offset = node->GetDerivedPosition() - centre;
        if (!(radius * radius > offset.x * offset.x + offset.y * offset.y + offset.z * offset.z))
            continue;
        if (!SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()))
        {
            const PlayerControllerData* data = controller->GetPlayerControllerData();
            const Varn::IdString weapon = data != nullptr ? data->GetSpaceshipWeapon() : Varn::IdString();
            controller->ChangeSpaceshipState(SpaceshipCompound::GhostStateForWeapon(weapon));
            m_world->Post(Varn::GetTypeId<SelectorCompound>(),
                          Varn::IntrusivePtr<Varn::Cms::Message>(new HideSelectorMsg()), HIDE_SELECTOR_DELAY);
        }
        ship->SetGhostLockTime(GHOST_LOCK_TIME);
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::GhostAreaDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::GhostAreaDef, Tarvik::BehaviourDef>();
    type->AddField("radius", &Tarvik::GhostAreaDef::m_radius);
    type->AddField("circle_effect", &Tarvik::GhostAreaDef::m_circleEffect);
    type->AddField("circle_arc_size", &Tarvik::GhostAreaDef::m_circleArcSize);
    type->AddField("grid_effect", &Tarvik::GhostAreaDef::m_gridEffect);
    type->AddField("grid_size", &Tarvik::GhostAreaDef::m_gridSize);
    type->AddField("is_active", &Tarvik::GhostAreaDef::m_isActive);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GhostArea>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::GhostArea, Tarvik::TarvikBehaviour>();
    type->AddField("effects", &Tarvik::GhostArea::m_effects);
    type->AddField("is_active", &Tarvik::GhostArea::m_isActive);
    type->UpdateCompoundFlag();
}

void RegisterGhostAreaTypes()
{
    TypeRegistry::RegisterFields<Tarvik::GhostAreaDef>();
    TypeRegistry::RegisterFields<Tarvik::GhostArea>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGhostAreaTypes)
