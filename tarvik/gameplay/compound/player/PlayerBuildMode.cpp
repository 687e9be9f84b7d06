#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Orientation.h"

namespace Tarvik
{
namespace
{
// The tower selector's modes in which the ghost ship holds still: an
// upgrade range is previewed, or fences are being connected.
constexpr uint32_t kBuildRangePreviewMode = 3;
constexpr uint32_t kBuildConnectingMode = 4;
constexpr float kTrailStep = 0.083333336f;

bool BuildActionMenuOpen(const PlayerControllerCompound& owner)
{
    const Varn::IntrusivePtr<Hud> menu = owner.GetHudElement(HudActionMenu::ELEMENT_ID);
    return menu && menu->IsShown();
}

uint32_t BuildTowerSelectorMode(const PlayerControllerCompound& owner)
{
    const SelectorCompound* selector = owner.GetSelector();
    const TowerSelectorCompound* towers = selector != nullptr ? selector->GetTowerSelector() : nullptr;
    return towers != nullptr ? towers->GetMode() : 0u;
}

// Collectable debris glows for this player's camera while the ship is a
// ghost that can pull it in.
void ShowDebrisLights(const PlayerControllerCompound& owner, bool on)
{
    World* world = owner.GetGameWorld();
    if (DebrisManager* debris = world != nullptr ? world->GetDebrisManager() : nullptr)
        debris->SetLightsVisible(static_cast<uint8_t>(owner.GetCameraLayerMask()), on);
}

const char* BuildTrailMesh(uint32_t state)
{
    switch (state)
    {
    case 2:
        return "meshes/units/alien/spaceship_plasma_ghost.mesh";
    case 4:
        return "meshes/units/alien/spaceship_rockets_ghost.mesh";
    case 8:
        return "meshes/units/alien/spaceship_laser_ghost.mesh";
    case 16:
        return "meshes/units/alien/spaceship_bombs_ghost.mesh";
    default:
        return "";
    }
}
} // namespace

PlayerBuildMode::PlayerBuildMode(PlayerControllerCompound* owner) : PlayerMode(owner)
{
    World* world = owner != nullptr ? owner->GetGameWorld() : nullptr;
    if (world != nullptr)
    {
        for (uint32_t i = 0; i < TRAIL_LENGTH; ++i)
        {
            const Varn::Entity copy = world->CreateRootNodeEntity(Varn::Math::Transform());
            world->AddNoSaveEntity(copy);
            m_trailEntities.push_back(copy.id);
        }
    }
    if (owner != nullptr)
        ShowDebrisLights(*owner, true);
    if (SpaceshipCompound* ship = owner != nullptr ? owner->GetSpaceshipCompound() : nullptr)
        StartCollectorIfHeld(*ship);
}

PlayerBuildMode::~PlayerBuildMode()
{
    if (m_owner == nullptr)
        return;
    ShowDebrisLights(*m_owner, false);
    const Varn::IntrusivePtr<Hud> menu = m_owner->GetHudElement(HudActionMenu::ELEMENT_ID);
    if (menu && menu->IsShown())
    {
        if (HudActionMenu* actionMenu = dynamic_cast<HudActionMenu*>(menu.get()))
            actionMenu->HideMenu();
        else
            menu->HideIfShown();
    }
    if (World* world = m_owner->GetGameWorld())
        for (const uint32_t copy : m_trailEntities)
            world->DestroyEntity(Varn::Entity(copy));
    if (SpaceshipCompound* ship = m_owner->GetSpaceshipCompound())
        if (ship->IsCollectorActive())
            ship->StopCollector();
}

void PlayerBuildMode::Update(float dt)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    if (SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()))
    {
        const uint32_t towerMode = BuildTowerSelectorMode(*m_owner);
        if (!BuildActionMenuOpen(*m_owner) && towerMode != kBuildRangePreviewMode &&
            towerMode != kBuildConnectingMode)
        {
            UpdateSpaceship(*ship, dt);
            UpdateGhostWeapon(*ship);
        }
        UpdateGhostTrail(*ship);
        StartCollectorIfHeld(*ship);
    }
    if (Statistics* statistics = GetStatistics())
        statistics->AddTimeInGhost(dt);
}

void PlayerBuildMode::UpdateGhostTrail(SpaceshipCompound& ship)
{
    World* world = m_owner != nullptr ? m_owner->GetGameWorld() : nullptr;
    const Varn::Node* shipNode =
        world != nullptr ? world->GetNode(Varn::Entity(ship.GetEntityId())) : nullptr;
    if (world == nullptr || shipNode == nullptr)
        return;
    m_trailSamples.push_back(shipNode->GetTransform());
    if (m_trailSamples.size() > TRAIL_SAMPLES)
        m_trailSamples.erase(m_trailSamples.begin());
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    const uint32_t state = ship.GetCurrentStateId();
    if (state != m_trailState)
    {
        m_trailState = state;
        const Player* player = static_cast<const Player*>(m_owner->GetPlayer());
        const bool green = player != nullptr && player->GetInfo().GetColorIndex() == 1;
        const Varn::IdString material(green ? "units_alien/spaceship_green_ghost_blur"
                                            : "units_alien/spaceship_blue_ghost_blur");
        const Varn::IdString mesh(BuildTrailMesh(state));
        if (proxies != nullptr)
        {
            for (const uint32_t copy : m_trailEntities)
            {
                proxies->DestroyEntityProxies(Varn::Entity(copy));
                if (Varn::RenderableProxy* proxy = proxies->CreateMeshProxy(Varn::Entity(copy), mesh))
                    proxy->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, material);
            }
        }
    }
    const Varn::Math::Transform& newest = m_trailSamples.back();
    const Varn::Math::Transform& oldest = m_trailSamples.front();
    static const Varn::IdString alpha("cAlpha");
    for (uint32_t u = 0; u < m_trailEntities.size(); ++u)
    {
        const float t = static_cast<float>(u) * kTrailStep;
        Varn::Math::Transform transform;
        transform.position =
            Varn::Math::Vector3<float>((1.0f - t) * newest.position.x + t * oldest.position.x,
                                       (1.0f - t) * newest.position.y + t * oldest.position.y,
                                       (1.0f - t) * newest.position.z + t * oldest.position.z);
        transform.orientation = Varn::Math::Slerp(newest.orientation, oldest.orientation, t, true);
        if (Varn::Node* node = world->GetNode(Varn::Entity(m_trailEntities[u])))
        {
            node->SetTransform(transform);
            node->Update();
        }
        // Opaque at the ship, fading towards the oldest sample.
        const float values[4] = {0.8f * (t - 1.0f) * (t - 1.0f), 0.0f, 0.0f, 0.0f};
        if (proxies != nullptr)
            if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(m_trailEntities[u])))
                proxy->SetShaderConstants(alpha, values, sizeof(float));
    }
}

void PlayerBuildMode::StartCollectorIfHeld(SpaceshipCompound& ship)
{
    if (m_owner == nullptr || (m_owner->GetInputFlags() & INPUT_CHARGE) == 0 ||
        BuildActionMenuOpen(*m_owner) || BuildTowerSelectorMode(*m_owner) != 0 ||
        !m_owner->HasPermission(PP_CHARGE_COLLECT) || ship.IsCollectorActive())
        return;
    ship.StartCollector();
}

void PlayerBuildMode::OnInputPressed(uint32_t pressed, uint32_t /*held*/)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship != nullptr)
    {
        if ((pressed & INPUT_WAVE) != 0 && m_owner->HasPermission(PP_INTERMISSION))
            m_owner->Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
        if ((pressed & INPUT_SWITCH) != 0 && SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()) &&
            m_owner->HasPermission(PP_FIGHTER_MODE) && !ship->IsPlacementBlocked() &&
            ship->GetGhostLockTime() <= 0.0f)
        {
            const Varn::IdString weapon = m_data != nullptr ? m_data->spaceship_weapon : Varn::IdString();
            ship->SetState(SpaceshipCompound::FightStateForWeapon(weapon), 0.0f);
            if (ship->IsCollectorActive())
                ship->StopCollector();
        }
    }
    // The selector may go with the mode switch that a message causes; the
    // reference keeps it for this call.
    const Varn::IntrusivePtr<SelectorCompound> selector(m_owner != nullptr ? m_owner->GetSelector()
                                                                           : nullptr);
    if (selector)
        selector->OnInputPressed(pressed);
}

void PlayerBuildMode::OnInputReleased(uint32_t released)
{
    const Varn::IntrusivePtr<SelectorCompound> selector(m_owner != nullptr ? m_owner->GetSelector()
                                                                           : nullptr);
    if (selector)
        selector->OnInputReleased(released);
    if ((released & (INPUT_NEXT_WEAPON | INPUT_PREV_WEAPON)) != 0)
        m_weaponCycleLatched = false;
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if ((released & INPUT_CHARGE) != 0 && ship != nullptr &&
        SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()) && ship->IsCollectorActive())
        ship->StopCollector();
}
} // namespace Tarvik
