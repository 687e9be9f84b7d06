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
#include "varn/gui/GuiGroup.h"
#include "varn/input/InputEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Tarvik
{
void Hud::SetGroupVisible(bool visible) const
{
    if (m_group != nullptr)
        m_group->SetVisible(visible);
}

HudUnitHealthBar::HudUnitHealthBar(HudManager* manager, Varn::GuiGroup* group, World* world,
                                   PlayerControllerCompound* controller)
    : Hud(manager, ELEMENT_ID, group), m_world(world), m_controller(controller)
{
}

void HudUnitHealthBar::Show()
{
    SetGroupVisible(true);
}

void HudUnitHealthBar::Hide()
{
    SetGroupVisible(false);
}

void HudMinimap::SetPathGraph(const PathGraph* graph)
{
    m_pathGraph = graph;
    m_pathLines.clear();
    ++m_pathRedraws;
    if (graph == nullptr)
        return;
    for (const PathGraphNode* start : graph->GetStartNodes())
    {
        if (start->m_onTransportPath || !graph->HasUnfinishedPath(start))
            continue;
        const Varn::IdString shown = graph->GetFirstShownPathId(start);
        if (shown.GetValue() != 0)
            m_pathLines.push_back(PathLine{start, shown});
    }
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

void HudMarkerItems::AddMarker(uint32_t entity)
{
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity);
    if (at == m_entities.end() || *at != entity)
        m_entities.insert(at, entity);
}

bool HudMarkerItems::RemoveMarker(uint32_t entity)
{
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity);
    if (at == m_entities.end() || *at != entity)
        return false;
    m_entities.erase(at);
    return true;
}

bool HudMarkerItems::HasMarker(uint32_t entity) const
{
    return std::binary_search(m_entities.begin(), m_entities.end(), entity);
}
} // namespace Tarvik
