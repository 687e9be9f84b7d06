#include "tarvik/gameplay/hud/HudIntermission.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/resource/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tarvik
{
namespace
{
constexpr const char* UNIT_ICONS = "hud/unit_icons/";
constexpr const char* MISSING_ICON = "hud/unit_icons/missing_icon";

void SetVariable(const char* name, const Varn::UtfString& value)
{
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
        dictionary->SetOrAddVariable(name, value);
}

bool IconExists(const Varn::UtfString& name)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    return materials != nullptr && materials->FindMaterial(Varn::ResourceManager::MakeHandle(name)) != nullptr;
}

void SetText(Varn::GuiItem* item, const Varn::UtfString& text)
{
    if (auto* line = dynamic_cast<Varn::GuiTextLine*>(item))
        line->SetText(text);
}

// Written only when a component differs by more than the HUD's epsilon.
void SetSize(Varn::GuiItem& item, const Varn::Math::Vector2<float>& size)
{
    const Varn::Math::Vector2<float>& old = item.GetSize();
    if (std::fabs(old.x - size.x) <= HUD_CHANGE_EPSILON && std::fabs(old.y - size.y) <= HUD_CHANGE_EPSILON)
        return;
    item.SetItemSize(size);
    item.UpdateTransform();
}
} // namespace

HudIntermission::HudIntermission(HudManager* manager, Varn::GuiGroup* root, World* world)
    : Hud(manager, ELEMENT_ID, root), m_world(world)
{
    RegisterHandler(Varn::GetTypeId<CurrentIntermissionInfoMsg>(),
                    [this](Varn::Cms::Message& received)
                    {
                        const auto& message = static_cast<const CurrentIntermissionInfoMsg&>(received);
                        m_currentIntermission = message.m_current;
                        m_intermissionCount = message.m_count;
                        SetVariable("current_wave", Varn::UtfString::Format("%i", static_cast<int>(message.m_current)));
                        SetVariable("waves_count", Varn::UtfString::Format("%i", static_cast<int>(message.m_count)));
                    });
    RegisterHandler(Varn::GetTypeId<IntermissionStartMsg>(), [this](Varn::Cms::Message&) { OnStart(); });
    RegisterHandler(Varn::GetTypeId<IntermissionEndMsg>(), [this](Varn::Cms::Message&) { OnEnd(); });
    RegisterHandler(Varn::GetTypeId<PathInfoDataMsg>(), [this](Varn::Cms::Message& message)
                    { OnPathInfo(static_cast<const PathInfoDataMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<WavesInfoMsg>(), [this](Varn::Cms::Message& message)
                    { OnWavesInfo(static_cast<const WavesInfoMsg&>(message)); });
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>(HINT_DELAY_KEY, m_hintDelay, 30.0f);
    SetVariable("current_wave", Varn::UtfString());
    SetVariable("waves_count", Varn::UtfString());
    if (root == nullptr || world == nullptr)
        return;

    const char* path = world->GetPlayers().size() <= 1 ? "common_bottom.intermission" : "common_bottom.coop_intermission";
    const auto* definition = dynamic_cast<const Varn::GuiGroupDef*>(FindHudTemplate(path, "HudIntermission"));
    if (definition == nullptr)
        return;
    // The panel without its template entry; the entry is kept to copy.
    Varn::SharedPtr<Varn::GuiDef> panelDef = definition->Clone();
    auto* panelGroupDef = static_cast<Varn::GuiGroupDef*>(panelDef.get());
    if (auto* unitGroupDef = dynamic_cast<Varn::GuiGroupDef*>(panelGroupDef->GetChildDef("unit_group")))
    {
        if (const Varn::GuiDef* unit = unitGroupDef->GetChildDef("unit"))
            m_unitDef = unit->Clone();
        unitGroupDef->RemoveChildDef("unit");
    }
    m_panel = root->CreateItem(*panelDef, "intermission", nullptr);
    auto* panel = dynamic_cast<Varn::GuiGroup*>(m_panel);
    if (panel == nullptr)
        return;
    m_panel->SetVisible(false);
    const Varn::Math::Vector2<float> factor = GetHudCorrectionScale(manager);
    for (const auto& child : definition->GetChildren())
    {
        const Varn::UtfString& name = child.first;
        if (name == Varn::UtfString("intermission_border") || name == Varn::UtfString("intermission_survival"))
            continue;
        if (Varn::GuiItem* item = panel->GetItem(name))
            SetHudItemScale(*item, factor);
    }
    m_unitGroup = panel->GetItem("unit_group");
    const auto piece = [&](const char* name)
    {
        FramePiece found;
        found.item = FindHudChild(m_unitGroup, name);
        if (found.item != nullptr)
            found.size = found.item->GetSize();
        return found;
    };
    m_frameLeft = piece("frame_left");
    m_frameCenter = piece("frame_center");
    m_frameRight = piece("frame_right");
    m_menuHeader = panel->GetItem("menu_header");
    m_border = panel->GetItem("intermission_border");
    m_survival = panel->GetItem("intermission_survival");
    m_hintText = panel->GetItem("intermission_text");
    if (m_hintText != nullptr)
    {
        m_hintText->SetVisible(false);
        if (!IsHintWanted())
            m_hintText = nullptr;
    }
}

bool HudIntermission::IsHintWanted() const
{
    const Player* leading = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    if (leading == nullptr)
        return false;
    const PlayerInfo& info = leading->GetInfo();
    const Varn::UtfString& campaign = info.GetCurrentCampaignName();
    // A survival flow has no hint, whatever campaign runs it.
    const MissionService* service = m_world->GetMissionService();
    const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    if (mission != nullptr && mission->GetMissionFlow().IsSurvival())
        return false;
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    if (flow == nullptr || flow->GetFirstMissionName() != info.GetCurrentMissionName())
        return false;
    const SingleCampaignProgress* progress = info.GetCampaignProgress(campaign);
    return progress == nullptr || !progress->IsMissionFinished(info.GetCurrentMissionName());
}

void HudIntermission::OnStart()
{
    m_intermissionRunning = true;
    if (m_panel != nullptr)
        m_panel->SetVisible(true);
    if (m_menuHeader != nullptr)
        m_menuHeader->SetVisible(true);
    HudManager* manager = GetOwner();
    m_hiddenMask = manager != nullptr ? manager->GetShownMask() & HIDDEN_AT_START : 0;
    if (manager != nullptr)
        manager->HideElements(m_hiddenMask);
    m_headerPhase = true;
    m_restorePhase = false;
    m_headerTime = 0.0f;
    m_restoreTime = 0.0f;
    m_inStartShow = true;
    ShowIfHidden();
    m_inStartShow = false;
}

void HudIntermission::OnEnd()
{
    m_intermissionRunning = false;
    m_wavesInfo.clear();
    HideIfShown();
    m_unitsByPath.clear();
    m_shownPaths.clear();
}

void HudIntermission::OnPathInfo(const PathInfoDataMsg& message)
{
    if (message.m_pathType != 1 || !(message.m_splineName == INVALID_SPLINE_NAME))
        return;
    m_shownPaths.push_back(message.m_pathName);
    m_dirty = true;
}

void HudIntermission::OnWavesInfo(const WavesInfoMsg& message)
{
    m_wavesInfo = message.m_wavesInfo;
    for (const WaveInfo& wave : message.m_wavesInfo)
    {
        UnitCounts& counts = m_unitsByPath[wave.m_waveName];
        for (const auto& unit : wave.m_unitsInfo)
        {
            const char* name = unit.first.GetString();
            // Counts beyond the 32-bit range are held at its top.
            counts[Varn::UtfString(name != nullptr ? name : "")] =
                static_cast<int32_t>(std::min<uint32_t>(unit.second, std::numeric_limits<int32_t>::max()));
        }
    }
    m_dirty = true;
}

void HudIntermission::Show()
{
    if (m_inStartShow)
        return;
    HudManager* manager = GetOwner();
    m_hiddenMask = manager != nullptr ? manager->GetShownMask() & HIDDEN_AT_START : 0;
    if (m_panel != nullptr)
        m_panel->SetVisible(true);
    if (m_border != nullptr)
        m_border->SetVisible(true);
    DestroyUnitItems();
    RebuildRow();
}

void HudIntermission::Hide()
{
    if ((m_headerPhase || m_restorePhase) && GetOwner() != nullptr)
        GetOwner()->ShowElements(m_hiddenMask);
    for (Varn::GuiItem* item : {m_hintText, m_unitGroup, m_panel, m_menuHeader, m_border})
        if (item != nullptr)
            item->SetVisible(false);
    m_headerPhase = false;
    m_restorePhase = false;
}

void HudIntermission::DestroyUnitItems()
{
    for (Varn::GuiItem* item : m_unitItems)
        item->Destroy();
    m_unitItems.clear();
}

void HudIntermission::PostClearSpot(const Varn::Math::Vector2<float>& position, const Varn::Math::Vector2<float>& size)
{
    const Varn::GuiGroup* root = GetGuiGroup();
    const Varn::Math::Vector2<float> rootSize = root != nullptr ? root->GetSize() : Varn::Math::Vector2<float>();
    if (!(rootSize.x > 0.0f && rootSize.y > 0.0f))
        return;
    Post(0xFFFFFFFFu,
         Varn::IntrusivePtr<Varn::Cms::Message>(new CreateClearSpotMsg(
             position.x / rootSize.x, position.y / rootSize.y, size.x / rootSize.x, size.y / rootSize.y)),
         1.0f);
}

void HudIntermission::RebuildRow()
{
    Varn::UnorderedMap<Varn::UtfString, int32_t> sum;
    for (const Varn::UtfString& path : m_shownPaths)
    {
        const auto found = m_unitsByPath.find(path);
        if (found == m_unitsByPath.end())
            continue;
        for (const auto& unit : found->second)
            sum[unit.first] += unit.second;
    }
    auto* group = dynamic_cast<Varn::GuiGroup*>(m_unitGroup);
    if (group == nullptr)
        return;
    if (sum.empty())
    {
        m_unitGroup->SetVisible(false);
        return;
    }
    m_unitGroup->SetVisible(true);
    float width = 0.0f;
    float x0 = 0.0f;
    float y0 = 0.0f;
    if (m_unitDef)
    {
        x0 = m_unitDef->m_offset[0];
        y0 = m_unitDef->m_offset[1];
    }
    size_t i = 0;
    for (const auto& unit : sum)
    {
        Varn::GuiItem* entry = m_unitDef ? group->CreateAutoNamedItem(*m_unitDef, nullptr) : nullptr;
        if (entry == nullptr)
            continue;
        const Varn::UtfString icon = Varn::UtfString(UNIT_ICONS) + BlueprintBaseName(unit.first.c_str());
        if (auto* image = dynamic_cast<Varn::GuiImage*>(FindHudChild(entry, "image")))
            image->SetMaterial(Varn::IdString(IconExists(icon) ? icon : Varn::UtfString(MISSING_ICON)));
        SetText(FindHudChild(entry, "counter"), Varn::UtfString::Format("%d", static_cast<int>(unit.second)));
        width = entry->GetSize().x;
        SetHudItemOffset(*entry, Varn::Math::Vector2<float>(x0 + static_cast<float>(i) * width, y0));
        m_unitItems.push_back(entry);
        ++i;
    }
    const float W = static_cast<float>(m_unitItems.size()) * width + 2.0f * x0;
    const float Lw = m_frameLeft.size.x;
    const float Cw = m_frameCenter.size.x;
    const float Rw = m_frameRight.size.x;
    if (m_frameLeft.item != nullptr && m_frameCenter.item != nullptr && m_frameRight.item != nullptr && Cw > 0.0f)
    {
        const Varn::Math::Vector2<float> left = m_frameLeft.item->m_offset;
        if (W < Cw + Lw + Rw)
        {
            SetHudItemScale(*m_frameCenter.item, Varn::Math::Vector2<float>(1.0f, 1.0f));
            const Varn::Math::Vector2<float> centre(left.x + (Cw + Lw) / 2.0f, left.y);
            SetHudItemOffset(*m_frameCenter.item, centre);
            SetHudItemOffset(*m_frameRight.item, Varn::Math::Vector2<float>(centre.x + (Cw + Lw) / 2.0f, centre.y));
        }
        else
        {
            SetHudItemScale(*m_frameCenter.item, Varn::Math::Vector2<float>((W - Lw - Rw) / Cw, 1.0f));
            const float s = (Lw + (W - Lw - Rw)) / 2.0f;
            const Varn::Math::Vector2<float> centre(left.x + s, left.y);
            SetHudItemOffset(*m_frameCenter.item, centre);
            SetHudItemOffset(*m_frameRight.item, Varn::Math::Vector2<float>(centre.x + s - 2.0f, centre.y));
        }
    }
    SetSize(*m_unitGroup, Varn::Math::Vector2<float>(W, m_unitGroup->GetSize().y));
    if (m_panel != nullptr)
        SetHudItemOffset(*m_unitGroup, Varn::Math::Vector2<float>(m_panel->GetSize().x / 2.0f, m_unitGroup->m_offset.y));
    PostClearSpot(m_unitGroup->m_offset, Varn::Math::Vector2<float>(W, m_frameCenter.size.y));
}

void HudIntermission::FrameTextPanel(Varn::GuiItem* panel, bool survival)
{
    auto* content = dynamic_cast<Varn::GuiGroup*>(FindHudChild(panel, "content"));
    Varn::GuiItem* left = FindHudChild(panel, "frame.frame_left");
    Varn::GuiItem* centre = FindHudChild(panel, "frame.frame_center");
    Varn::GuiItem* right = FindHudChild(panel, "frame.frame_right");
    if (panel == nullptr)
        return;
    float S = 0.0f;
    float m = 3.4028235e38f;
    if (content != nullptr)
        for (const auto& child : content->GetChildren())
        {
            S += child.second->GetSize().x;
            m = std::min(m, child.second->m_offset.x);
        }
    if (m == 3.4028235e38f)
        m = 0.0f;
    if (left != nullptr && centre != nullptr && right != nullptr && centre->GetSize().x > 0.0f)
    {
        const float Lw = left->GetSize().x;
        const float Rw = right->GetSize().x;
        const float Cw = centre->GetSize().x;
        const float W = S + m - Lw - Rw;
        const Varn::Math::Vector2<float> P = centre->m_offset;
        SetHudItemScale(*centre, Varn::Math::Vector2<float>(W / Cw, centre->m_scale.y));
        if (!survival)
        {
            SetHudItemOffset(*left, Varn::Math::Vector2<float>(P.x - (W / 2.0f + Lw / 2.0f), P.y));
            SetHudItemOffset(*right, Varn::Math::Vector2<float>(P.x + (W / 2.0f + Lw / 2.0f), P.y));
        }
        else
        {
            const Varn::Math::Vector2<float> moved(P.x + (W - Cw) / 2.0f, P.y);
            SetHudItemOffset(*centre, moved);
            SetHudItemOffset(*right, Varn::Math::Vector2<float>(moved.x + W / 2.0f + Rw / 2.0f, moved.y));
        }
    }
    panel->SetVisible(true);
    const Varn::Math::Vector2<float> size = panel->GetSize();
    PostClearSpot(Varn::Math::Vector2<float>(panel->m_offset.x - (S + m) / 2.0f, panel->m_offset.y - size.y),
                  Varn::Math::Vector2<float>((S + m) / 2.0f, size.y));
    if (survival)
        m_survivalLaidOut = true;
}

void HudIntermission::LayOutSurvivalHeader()
{
    Varn::GuiItem* header = FindHudChild(m_survival, "header_group");
    Varn::GuiItem* label = FindHudChild(header, "label");
    Varn::GuiItem* left = FindHudChild(header, "header_left");
    Varn::GuiItem* centre = FindHudChild(header, "header_center");
    Varn::GuiItem* time = FindHudChild(header, "time");
    Varn::GuiItem* time2 = FindHudChild(header, "time2");
    if (label == nullptr || centre == nullptr || !(centre->GetSize().x > 0.0f))
        return;
    const float a = label->GetSize().x;
    const float b = centre->GetSize().x;
    const Varn::Math::Vector2<float> P = centre->m_offset;
    SetHudItemScale(*centre, Varn::Math::Vector2<float>(a / b, centre->m_scale.y));
    const Varn::Math::Vector2<float> moved(P.x - a / 2.0f + b / 2.0f, P.y);
    SetHudItemOffset(*centre, moved);
    if (left != nullptr)
        SetHudItemOffset(*left, Varn::Math::Vector2<float>(moved.x - a / 2.0f, moved.y));
    if (time != nullptr)
    {
        SetHudItemOffset(*time, Varn::Math::Vector2<float>(moved.x, time->m_offset.y));
        if (time2 != nullptr)
            SetHudItemOffset(*time2, time->m_offset);
    }
}

void HudIntermission::Update(float dt, float realDt)
{
    if (m_headerPhase)
    {
        m_headerTime += realDt;
        if (m_headerTime >= HEADER_TIME)
        {
            if (m_menuHeader != nullptr)
                m_menuHeader->SetVisible(false);
            m_headerPhase = false;
            m_restorePhase = true;
        }
    }
    else if (m_restorePhase)
    {
        m_restoreTime += realDt;
        if (m_restoreTime >= RESTORE_TIME)
        {
            m_restorePhase = false;
            if (GetOwner() != nullptr)
                GetOwner()->ShowElements(m_hiddenMask);
            if (m_border != nullptr)
                m_border->SetVisible(true);
            if (Varn::enable_logs)
                Varn::Log("HUD intermission: the start sequence is over, the hidden elements are back",
                          VARN_SOURCE, __LINE__);
            if (m_dirty)
            {
                DestroyUnitItems();
                RebuildRow();
                m_dirty = false;
            }
        }
    }
    m_time += dt;
    if (m_hintText != nullptr && !m_hintShown && m_time > m_hintDelay)
    {
        FrameTextPanel(m_hintText, false);
        m_hintShown = true;
    }
}

void HudIntermission::SetTexts(const char* time, const char* hundredths)
{
    m_timeText = time;
    m_hundredthsText = hundredths;
    SetText(FindHudChild(m_survival, "header_group.time"), m_timeText);
    SetText(FindHudChild(m_survival, "header_group.time2"), m_hundredthsText);
}

void HudIntermission::HideSurvivalTimer()
{
    m_survivalShown = false;
    if (m_survival != nullptr)
        m_survival->SetVisible(false);
}

void HudIntermission::ShowSurvivalTimer()
{
    m_survivalShown = true;
    if (m_survival == nullptr)
        return;
    if (m_survivalLaidOut)
    {
        m_survival->SetVisible(true);
        return;
    }
    LayOutSurvivalHeader();
    FrameTextPanel(m_survival, true);
    // Without its pieces the frame is left as drawn; the timer still shows.
    m_survivalLaidOut = true;
}

void HudIntermission::ResetSurvivalTimer()
{
    SetTexts("--.", "--");
}

void HudIntermission::SetSurvivalTime(float seconds)
{
    // NaN and negative times read as 0; the cap keeps the conversion defined.
    const float shown = seconds > 0.0f ? std::min(seconds, 2.0e9f) : 0.0f;
    const float whole = std::floor(shown);
    const int32_t hundredths = std::min(99, static_cast<int32_t>((shown - whole) * 100.0f));
    char time[32];
    char rest[32];
    std::snprintf(time, sizeof(time), "%02i.", static_cast<int32_t>(whole));
    std::snprintf(rest, sizeof(rest), "%02i", hundredths);
    SetTexts(time, rest);
}
} // namespace Tarvik
