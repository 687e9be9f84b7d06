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

HudPathUnits::HudPathUnits() : Hud(ELEMENT_ID)
{
    RegisterHandler(Varn::GetTypeId<CreateUnitWindowMsg>(), [this](Varn::Cms::Message& message)
                    { OnCreateUnitWindow(static_cast<CreateUnitWindowMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveUnitWindowMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<RemoveUnitWindowMsg&>(message);
                        m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                                       [&remove](const Window& window) {
                                                           return window.anchor == remove.m_anchorId &&
                                                                  window.playerId == remove.m_playerId;
                                                       }),
                                        m_windows.end());
                    });
    RegisterHandler(Varn::GetTypeId<RemoveAllUnitWindowsMsg>(),
                    [this](Varn::Cms::Message&) { m_windows.clear(); });
}

void HudPathUnits::OnCreateUnitWindow(const CreateUnitWindowMsg& message)
{
    Window window{message.m_anchorId, message.m_playerId, {}, {}};
    for (Varn::IdString pathId : message.m_pathIds)
    {
        if (message.m_excludedPaths != nullptr &&
            std::find(message.m_excludedPaths->begin(), message.m_excludedPaths->end(), pathId) !=
                message.m_excludedPaths->end())
            continue;
        window.pathIds.push_back(pathId);
        if (message.m_unitsByPath == nullptr)
            continue;
        auto units = message.m_unitsByPath->find(pathId);
        if (units == message.m_unitsByPath->end())
            continue;
        for (const auto& entry : units->second)
            window.units[entry.first] += entry.second;
    }
    m_windows.push_back(std::move(window));
}

HudIntermission::HudIntermission() : Hud(ELEMENT_ID)
{
    RegisterHandler(Varn::GetTypeId<IntermissionStartMsg>(),
                    [this](Varn::Cms::Message&) { m_intermissionRunning = true; });
    RegisterHandler(Varn::GetTypeId<IntermissionEndMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        m_intermissionRunning = false;
                        m_wavesInfo.clear();
                    });
    RegisterHandler(Varn::GetTypeId<CurrentIntermissionInfoMsg>(), [this](Varn::Cms::Message& message)
                    { OnCurrentIntermissionInfo(static_cast<CurrentIntermissionInfoMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<WavesInfoMsg>(), [this](Varn::Cms::Message& message)
                    { m_wavesInfo = static_cast<WavesInfoMsg&>(message).m_wavesInfo; });
}

void HudIntermission::OnCurrentIntermissionInfo(const CurrentIntermissionInfoMsg& message)
{
    m_currentIntermission = message.m_current;
    m_intermissionCount = message.m_count;
}

void HudIntermission::ClearSurvivalTime()
{
    m_timeText = "--.";
    m_hundredthsText = "--";
}

void HudIntermission::ShowSurvivalTime(float seconds)
{
    // NaN and negative times read as 0; the cap keeps the conversion defined.
    const float shown = seconds > 0.0f ? std::min(seconds, 2.0e9f) : 0.0f;
    const float whole = std::floor(shown);
    const int32_t hundredths = std::min(99, static_cast<int32_t>((shown - whole) * 100.0f));
    char text[32];
    std::snprintf(text, sizeof(text), "%02i.", static_cast<int32_t>(whole));
    m_timeText = text;
    std::snprintf(text, sizeof(text), "%02i", hundredths);
    m_hundredthsText = text;
}

HudScreen::HudScreen(const Varn::UtfString& name)
    : Varn::MenuScreen(name), m_screenId(Varn::IdString(name).GetValue())
{
}

} // namespace Tarvik
