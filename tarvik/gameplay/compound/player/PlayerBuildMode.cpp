#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
namespace
{
// The tower selector's modes in which the ghost ship holds still: an
// upgrade range is previewed, or fences are being connected.
constexpr uint32_t kBuildRangePreviewMode = 3;
constexpr uint32_t kBuildConnectingMode = 4;

bool BuildActionMenuOpen(const PlayerControllerCompound& owner)
{
    const Varn::IntrusivePtr<HudElement> menu = owner.GetHudElement(HudActionMenu::ELEMENT_ID);
    return menu && menu->IsShown();
}
} // namespace

PlayerBuildMode::PlayerBuildMode(PlayerControllerCompound* owner) : PlayerMode(owner) {}

PlayerBuildMode::~PlayerBuildMode()
{
    if (m_owner == nullptr)
        return;
    const Varn::IntrusivePtr<HudElement> menu = m_owner->GetHudElement(HudActionMenu::ELEMENT_ID);
    if (menu && menu->IsShown())
        menu->Hide();
}

void PlayerBuildMode::Update(float dt)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    if (SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()))
    {
        const SelectorCompound* selector = m_owner->GetSelector();
        const TowerSelectorCompound* towers = selector != nullptr ? selector->GetTowerSelector() : nullptr;
        const uint32_t towerMode = towers != nullptr ? towers->GetMode() : 0u;
        if (!BuildActionMenuOpen(*m_owner) && towerMode != kBuildRangePreviewMode &&
            towerMode != kBuildConnectingMode)
        {
            UpdateSpaceship(*ship, dt);
            UpdateGhostWeapon(*ship);
        }
    }
    if (Statistics* statistics = GetStatistics())
        statistics->AddTimeInGhost(dt);
}

void PlayerBuildMode::OnInputPressed(uint32_t pressed, uint32_t /*held*/)
{
    SpaceshipCompound* ship = m_owner != nullptr ? m_owner->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr)
        return;
    if ((pressed & INPUT_WAVE) != 0 && m_owner->HasPermission(PP_INTERMISSION))
        m_owner->Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    if ((pressed & INPUT_SWITCH) != 0 && SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()) &&
        m_owner->HasPermission(PP_FIGHTER_MODE) && !ship->IsPlacementBlocked() && ship->GetGhostLockTime() <= 0.0f)
    {
        const Varn::IdString weapon = m_data != nullptr ? m_data->spaceship_weapon : Varn::IdString();
        ship->SetState(SpaceshipCompound::FightStateForWeapon(weapon), 0.0f);
    }
}

void PlayerBuildMode::OnInputReleased(uint32_t released)
{
    if ((released & (INPUT_NEXT_WEAPON | INPUT_PREV_WEAPON)) != 0)
        m_weaponCycleLatched = false;
}
} // namespace Tarvik
