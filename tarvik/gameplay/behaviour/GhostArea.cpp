#include "tarvik/gameplay/behaviour/GhostArea.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>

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

    const GhostAreaDef* definition = static_cast<const GhostAreaDef*>(GetDefinition());
    const Varn::Node* own = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (definition == nullptr || own == nullptr)
        return;
    const Varn::Math::Vector3<float> centre = own->GetDerivedPosition();
    // The marks lie at the height the ships fly at.
    const MissionService* mission = m_world->GetMissionService();
    const float height = mission != nullptr ? mission->GetSpaceshipSpawnPoint().z : 0.0f;
    const float radius = definition->m_radius;

    const float step = RingStepDegrees(radius, definition->m_circleArcSize);
    for (float angle = 0.0f; angle < 360.0f; angle += step)
    {
        Varn::Math::Transform transform;
        transform.orientation = Varn::Math::AxisAngleDegrees(Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f), angle);
        const Varn::Math::Vector3<float> edge =
            centre + transform.orientation * Varn::Math::Vector3<float>(radius, 0.0f, 0.0f);
        transform.position = Varn::Math::Vector3<float>(edge.x, edge.y, height);
        SpawnEffect(definition->m_circleEffect, transform);
    }

    const float spacing = definition->m_gridSize;
    if (radius <= 0.0f || !(spacing > 0.0f))
        return;
    // A spacing the radius swamps would never end the rows, or lay more
    // pieces than anyone can see.
    if (!std::isfinite(radius) || !(2.0f * radius / spacing <= MAX_GRID_ROW))
    {
        if (Varn::enable_logs)
            Varn::Log(("GhostArea: radius " + std::to_string(radius) + " with grid_size " + std::to_string(spacing) +
                       " makes too many grid pieces; the area has no grid")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        return;
    }
    for (float x = -radius; x < radius; x += spacing)
    {
        for (float y = -radius; y < radius; y += spacing)
        {
            if (!(std::sqrt(x * x + y * y) < radius))
                continue;
            Varn::Math::Transform transform;
            transform.position = Varn::Math::Vector3<float>(centre.x + x, centre.y + y, centre.z + height);
            SpawnEffect(definition->m_gridEffect, transform);
        }
    }
}

float GhostArea::RingStepDegrees(float radius, float arcSize)
{
    // 3.14 as the marks have always been laid out.
    float step = arcSize * 180.0f / (radius * 3.14f);
    step = std::min(step, MAX_RING_STEP);
    step = std::max(step, MIN_RING_STEP);
    return step;
}

void GhostArea::SpawnEffect(Varn::IdString blueprint, const Varn::Math::Transform& transform)
{
    const Varn::Entity effect = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (effect.IsValid())
        m_effects.push_back(effect.id);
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
        const Varn::Node* node =
            ship != nullptr ? m_world->GetNode(Varn::Entity(ship->GetEntityId())) : nullptr;
        if (node == nullptr)
            continue;
        const Varn::Math::Vector3<float> offset = node->GetDerivedPosition() - centre;
        if (!(radius * radius > offset.x * offset.x + offset.y * offset.y + offset.z * offset.z))
            continue;
        if (!SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()))
        {
            const PlayerControllerData* data = controller->GetPlayerControllerData();
            const Varn::IdString weapon = data != nullptr ? data->GetSpaceshipWeapon() : Varn::IdString();
            const uint32_t state = SpaceshipCompound::GhostStateForWeapon(weapon);
            // A ship that cannot switch yet (while it spawns) is asked again
            // at every look; it is reported once.
            if (Varn::enable_logs && ship->GetPendingStateId() != state)
                Varn::Log(("GhostArea: the ship " + std::to_string(ship->GetEntityId()) +
                           " entered the area and turns Ghost (state " + std::to_string(state) + ")")
                              .c_str(),
                          VARN_SOURCE, __LINE__);
            controller->ChangeSpaceshipState(state);
            m_world->Post(Varn::GetTypeId<SelectorCompound>(),
                          Varn::IntrusivePtr<Varn::Cms::Message>(new HideSelectorMsg()), HIDE_SELECTOR_DELAY);
        }
        ship->SetGhostLock(GHOST_LOCK_TIME);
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

// The definition and the behaviour are known to the registry before any
// blueprint is read.
VARN_STARTUP_REGISTRATION(Varn::RegisterGhostAreaTypes)
