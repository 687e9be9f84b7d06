#include "tarvik/gameplay/hud/HudElements.h"

#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/input/InputEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Tarvik
{
HudActionMenu::HudActionMenu(PlayerControllerCompound* controller) : Hud(ELEMENT_ID), m_controller(controller)
{
    RegisterHandler(Varn::GetTypeId<HideMsg>(), [this](Varn::Cms::Message&) { HideMenu(); });
}

bool HudActionMenu::Open(uint32_t entity)
{
    m_tower = entity;
    if (IsShown())
    {
        if (Varn::enable_logs)
            Varn::Log("TowerActionMenuHud is already visible.", VARN_SOURCE, __LINE__);
        return false;
    }
    if (World* world = m_controller != nullptr ? m_controller->GetGameWorld() : nullptr)
        if (CameraManager* cameras = world->GetCameraManager())
            cameras->SuppressShake();
    ShowElement();
    return true;
}

void HudActionMenu::ShowForTower(uint32_t tower)
{
    Open(tower);
}

void HudActionMenu::ShowForBuild(uint32_t hologram, bool connectAfterBuild)
{
    m_connectAfterBuild = connectAfterBuild;
    m_buildMenu = true;
    Open(hologram);
}

void HudActionMenu::HideMenu()
{
    if (!IsShown())
        return;
    HideElement();
    m_tower = Varn::Entity::INVALID_ID;
    m_connectAfterBuild = false;
    m_buildMenu = false;
    if (m_controller == nullptr)
        return;
    if (World* world = m_controller->GetGameWorld())
        if (CameraManager* cameras = world->GetCameraManager())
            cameras->ReleaseShakeSuppression();
    if (SelectorCompound* selector = m_controller->GetSelector())
        selector->SetGridShown(true);
}

void HudActionMenu::Close()
{
    m_buildMenu = false;
    Post(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new HideMsg()), 0.1f);
}

void HudActionMenu::Update(float /*dt*/, float /*realDt*/)
{
    if (!IsShown() || m_buildMenu)
        return;
    World* world = m_controller != nullptr ? m_controller->GetGameWorld() : nullptr;
    if (m_tower == Varn::Entity::INVALID_ID || world == nullptr || world->GetNode(Varn::Entity(m_tower)) == nullptr)
        HideMenu();
}

HudScreen::HudScreen(const Varn::UtfString& name)
    : Varn::MenuScreen(name), m_screenId(Varn::IdString(name).GetValue())
{
}

} // namespace Tarvik
