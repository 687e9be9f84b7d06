#include "tarvik/menu/MissionSelect.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <cmath>
#include <deque>
#include <string>

namespace Tarvik
{
namespace
{
const char* const LIST_NODE_MS = "scroll_list_0";
const char* const THREAT_LIST_TEMPLATE_MS = "threat.mask.content_group.mission";
const char* const UNIT_GRID_TEMPLATE_MS = "mission_info.mask.content_group.mission";
const char* const PREVIEW_PREFIX_MS = "menu/mission_screen/";
const char* const UNIT_ICON_PREFIX_MS = "hud/unit_icons/";
const char* const MISSING_ICON_MS = "hud/unit_icons/missing_icon";
const char* const ATTACHMENT_NAME_MS = "Additional_att_%d";
constexpr float SCROLL_PAUSE_MS = 2.0f;
constexpr float INFO_STEP_MS = 2.0f;
constexpr int32_t UNIT_COLUMNS_MS = 3;

void ShowMS(Varn::GuiGroup* group, const Varn::UtfString& path, bool visible)
{
    if (group != nullptr)
        if (Varn::GuiItem* item = group->GetItem(path))
            item->SetVisible(visible);
}

void SetTextMS(Varn::GuiGroup* group, const Varn::UtfString& path, const Varn::UtfString& text)
{
    if (group != nullptr)
        if (auto* line = dynamic_cast<Varn::GuiTextLine*>(group->GetItem(path)))
            line->SetText(text);
}

// Shows the image with the material; hides it when the material is not loaded.
bool ShowImageMS(Varn::GuiItem* item, const Varn::UtfString& material)
{
    auto* image = dynamic_cast<Varn::GuiImage*>(item);
    if (image == nullptr)
        return false;
    const bool found = image->SetMaterial(Varn::IdString(material));
    image->SetVisible(found);
    return found;
}

const char* MedalOfMS(float score, const StatisticsInfo& info)
{
    if (score >= info.gold_medal_score)
        return "gold";
    if (score >= info.silver_medal_score)
        return "silver";
    if (score >= info.bronze_medal_score)
        return "bronze";
    return nullptr;
}

const Varn::GuiGroupDef* ScreenGroupDefMS(const char* path)
{
    return FindScreenGroupDef(MissionSelect::NAME, path);
}

bool FirstMissionFinishedMS(const PlayerInfo& player, const char* campaign)
{
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    const SingleCampaignProgress* progress = player.GetCampaignProgress(campaign);
    return flow != nullptr && progress != nullptr && progress->IsMissionFinished(flow->GetFirstMissionName());
}
} // namespace

const char* const MissionSelect::NAME = "gui/menu/mission_select";

void MissionButtonListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (!selected)
        return;
    m_screen.SelectMission(node.GetItem().GetName());
}

bool MissionButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                     const Varn::GuiInputDevice& /*device*/)
{
    const auto* state = dynamic_cast<const Varn::GuiNavStateNode*>(&node);
    if (state == nullptr || state->IsEnabled())
        m_screen.OnMissionChosen(node.GetItem().GetName());
    return true;
}

MissionSelect::MissionSelect(MenuState& state, MenuEarth* globe, MissionListManager& missions,
                             PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_state(state), m_globe(globe), m_listener(new MissionButtonListener(*this)),
      m_players(players), m_marker(nullptr), m_missions(missions), m_infoContainer(nullptr),
      m_threatContainer(nullptr), m_threatScroller(nullptr), m_infoScroller(nullptr), m_previewImage(nullptr),
      m_threatTimer(0.0f), m_infoTimer(0.0f), m_threatWrapped(false), m_infoReversed(false), m_infoStep(-INFO_STEP_MS),
      m_playerCount(1), m_unlockAll(false), m_survivalList(false), m_survivalLocked(false), m_difficulty("normal"), m_lock(players)
{
}

MissionSelect::~MissionSelect() = default;

void MissionSelect::OnPending()
{
    m_lock.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        m_playerCount = static_cast<int32_t>(m_players.GetCount());
        m_campaignName = leading->GetCurrentCampaignName();
        const SingleCampaignProgress* progress = leading->GetCampaignProgress(m_campaignName);
        m_missionInProgress = progress != nullptr ? progress->missionInProgress : NO_MISSION_IN_PROGRESS;
        m_missions.LoadCampaign(m_campaignName);
    }
    m_lock.Unlock();
}

bool MissionSelect::AreSurvivalMapsLocked(const PlayerInfo& leading)
{
    return !FirstMissionFinishedMS(leading, "main_story") && !FirstMissionFinishedMS(leading, "main_story_multiplayer") &&
           !leading.first_mission_finished;
}

void MissionSelect::OnEnter()
{
    m_finishedMissions.clear();
    m_threatScroller = nullptr;
    m_infoScroller = nullptr;
    m_survivalLocked = false;
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    m_infoContainer = dynamic_cast<Varn::GuiGroup*>(root->GetItem("mission_info.mask.content_group"));
    m_threatContainer = dynamic_cast<Varn::GuiGroup*>(root->GetItem("threat.mask.content_group"));
    m_previewImage = root->GetItem("mission_preview.mask.image");
    if (m_globe != nullptr)
        m_globe->SetTurningMode();
    m_marker = root->GetItem("marker");
    m_unlockAll = false;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<bool>("unlock_all", m_unlockAll, false);

    m_lock.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(m_campaignName) : nullptr;
    m_missionOrder.clear();
    const SingleCampaignProgress* progress =
        leading != nullptr ? leading->GetCampaignProgress(leading->GetCurrentCampaignName()) : nullptr;
    if (leading != nullptr && progress == nullptr)
        Varn::Log("SingleCampaignProgress is null!", VARN_SOURCE, __LINE__);
    // Without the player, the progress or the campaign there is nothing to
    // list: the screen stays empty rather than guess.
    if (leading == nullptr || progress == nullptr || flow == nullptr)
    {
        m_lock.Unlock();
        return;
    }

    const std::map<Varn::UtfString, uint8_t> markerFlags = CampaignMarkerFlags(*flow, *progress);
    const auto entryOf = [this](float order) -> OrderEntry&
    {
        auto found = m_missionOrder.find(order);
        if (found == m_missionOrder.end())
            found = m_missionOrder.emplace(order, OrderEntry{Varn::UtfString(), MissionMarkerFlags::LOCKED |
                                                                                    MissionMarkerFlags::SIDE})
                        .first;
        return found->second;
    };
    for (const MissionRule* rule : flow->GetMissionsInOrder())
    {
        OrderEntry& entry = entryOf(rule->order);
        entry.name = rule->name;
        entry.flags = MissionMarkerFlags::LOCKED | MissionMarkerFlags::SIDE;
    }
    Varn::UtfString defaultSelection;
    float defaultOrder = 0.0f;
    for (const MissionRule* rule : flow->GetAvailableMissions(*progress))
    {
        entryOf(rule->order).flags = MissionMarkerFlags::UNLOCKED | MissionMarkerFlags::SIDE;
        if (defaultSelection.empty() || rule->order < defaultOrder)
        {
            defaultSelection = rule->name;
            defaultOrder = rule->order;
        }
    }
    for (const MissionRule* rule : flow->GetFinishedMissions(*progress))
    {
        entryOf(rule->order).flags = MissionMarkerFlags::FINISHED | MissionMarkerFlags::SIDE;
        m_finishedMissions.push_back(rule->name);
    }
    if (!m_finishedMissions.empty())
    {
        Varn::UtfString names;
        for (const Varn::UtfString& name : m_finishedMissions)
            names += (names.empty() ? "" : " ") + name;
        Varn::Log(("MissionSelect: finished missions of " + m_campaignName + ": " + names).c_str(), VARN_SOURCE,
                  __LINE__);
    }
    // The main path as the globe's walk found it: each mission once, names
    // the campaign does not have left out.
    for (const auto& mission : markerFlags)
        if ((mission.second & MissionMarkerFlags::MAIN) != 0)
            if (const MissionRule* rule = flow->FindMissionRule(mission.first))
            {
                OrderEntry& entry = entryOf(rule->order);
                entry.flags = static_cast<uint8_t>((entry.flags & ~MissionMarkerFlags::SIDE) | MissionMarkerFlags::MAIN);
            }

    Varn::Vector<Varn::UtfString> names;
    for (const auto& entry : m_missionOrder)
        names.push_back(entry.second.name);

    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(LIST_NODE_MS)));
    if (list != nullptr)
    {
        ShowMS(&list->GetItem(), "main_menu_frame", true);
        ShowMS(&list->GetItem(), "main_menu_frame_small", false);
    }
    m_missions.WaitUntilLoaded();
    m_survivalList = m_missions.GetCount() > 0 && m_missions.GetEntry(0).m_survival != 0;
    if (m_survivalList)
    {
        ShowMS(root, "threat", false);
        ShowMS(root, "mission_info", false);
        ShowMS(root, "survival_info", true);
        if (m_campaignName == "main_survival" || m_campaignName == "main_survival_multiplayer")
            m_survivalLocked = AreSurvivalMapsLocked(*leading);
    }
    for (const Varn::UtfString& name : names)
        BuildMissionPanels(m_missions.FindEntry(name), name, *flow);

    const Varn::GuiGroupDef* button = ScreenGroupDefMS(LIST_BUTTON_TEMPLATE.c_str());
    Varn::GuiNavMachine* machine = nullptr;
    if (list != nullptr && button != nullptr)
    {
        list->SetItems(names, names, Varn::GuiScrollList::Template{0, button});
        machine = list->GetListMachine();
    }
    const auto hasNode = [machine](const Varn::UtfString& name)
    { return machine != nullptr && !name.empty() && machine->FindNode(name) != nullptr; };
    if (m_missionInProgress != NO_MISSION_IN_PROGRESS && hasNode(m_missionInProgress))
        m_selectionToRestore = m_missionInProgress;
    else if (hasNode(defaultSelection))
        m_selectionToRestore = defaultSelection;

    if (m_globe != nullptr)
        m_globe->RemoveAllMarkers();
    for (const auto& entry : m_missionOrder)
        if (Varn::GuiNavNode* node = machine != nullptr ? machine->FindNode(entry.second.name) : nullptr)
            SetupMissionButton(*node, entry.second.name, *progress, *flow, entry.second);
    if (m_globe != nullptr)
        for (size_t i = 0; i < flow->AdditionalCoords.size(); ++i)
            m_globe->AddAttachmentMarker(Varn::UtfString::Format(ATTACHMENT_NAME_MS, static_cast<int>(i)),
                                         {flow->AdditionalCoords[i].x, flow->AdditionalCoords[i].y});
    const Varn::UtfString difficulty = progress->difficulty;
    m_lock.Unlock();

    if (!m_selectionToRestore.empty() && machine != nullptr)
    {
        machine->SelectNode(machine->FindNode(m_selectionToRestore));
        list->ScrollToSelection();
        if (m_globe != nullptr)
            m_globe->SelectMarker(m_selectionToRestore);
        ShowMissionInfo(m_selectionToRestore);
        m_selectionToRestore.clear();
    }
    SetDifficulty(difficulty);
}

void MissionSelect::SetupMissionButton(Varn::GuiNavNode& node, const Varn::UtfString& name,
                                       const SingleCampaignProgress& progress, const CampaignFlow& flow,
                                       const OrderEntry& entry)
{
    Varn::GuiGroup& button = node.GetItem();
    const bool side = (entry.flags & MissionMarkerFlags::SIDE) != 0;
    const Varn::UtfString part = side ? "side" : "main";
    if (side)
        ShowMS(&button, "side_connector", true);
    ShowMS(&button, part, true);
    if ((entry.flags & MissionMarkerFlags::FINISHED) != 0)
    {
        ShowMS(&button, "finished", true);
        if (const Statistics* record = progress.statistics.FindStatistics(name))
            if (const char* medal = MedalOfMS(record->m_buildingsStatistic.score, flow.GetStatisticsInfo(name)))
                ShowMS(&button, part + "." + medal, true);
    }
    for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
    {
        auto* look = dynamic_cast<Varn::GuiGroup*>(button.GetItem(state));
        if (look == nullptr)
            continue;
        ShowMS(look, part, true);
        SetTextMS(look, part + ".label", name);
    }
    MissionListEntry& listEntry = m_missions.FindEntry(name);
    auto* buttonNode = dynamic_cast<Varn::GuiButtonNode*>(&node);
    if (((entry.flags & MissionMarkerFlags::LOCKED) != 0 && !m_unlockAll) || m_survivalLocked)
    {
        listEntry.m_locked = 1;
        if (buttonNode != nullptr)
            buttonNode->SetEnabled(false);
    }
    else
        listEntry.m_locked = 0;
    node.SetListener(m_listener.get());
    if (m_missionInProgress != NO_MISSION_IN_PROGRESS)
    {
        if (m_missionInProgress == name)
        {
            ShowMS(&button, "in_progress", true);
            ShowMS(&button, "in_progress_up", true);
        }
        else if ((entry.flags & MissionMarkerFlags::LOCKED) == 0 && buttonNode != nullptr)
            buttonNode->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/change_mission");
    }
    if (m_globe != nullptr)
        m_globe->AddMarker(name, listEntry.m_globePosition, listEntry.m_order, entry.flags, true);
}

void MissionSelect::BuildMissionPanels(const MissionListEntry& entry, const Varn::UtfString& name,
                                       const CampaignFlow& flow)
{
    const MissionRule* rule = flow.FindMissionRule(name);
    const auto* threatList = ScreenGroupDefMS(THREAT_LIST_TEMPLATE_MS);
    const auto* threatRow = ScreenGroupDefMS((std::string(THREAT_LIST_TEMPLATE_MS) + ".threat").c_str());
    if (m_threatContainer != nullptr && threatList != nullptr && threatRow != nullptr && rule != nullptr)
    {
        auto* group = dynamic_cast<Varn::GuiGroup*>(m_threatContainer->CreateItem(*threatList, name, nullptr));
        if (group != nullptr)
        {
            group->RemoveItem("threat");
            group->SetVisible(false);
            Varn::Math::Vector2<float> cursor(threatRow->m_offset[0], threatRow->m_offset[1]);
            float rowHeight = 0.0f;
            int32_t rows = 0;
            for (const auto& threat : rule->ThreatInfos)
            {
                auto* row = dynamic_cast<Varn::GuiGroup*>(group->CreateAutoNamedItem(*threatRow, nullptr));
                if (row == nullptr)
                    continue;
                row->SetVisible(true);
                row->SetPosition2D(cursor);
                if (rows++ == 0)
                    rowHeight = row->GetSize().y;
                cursor.y += rowHeight;
                if (auto* bar = dynamic_cast<Varn::GuiBar*>(row->GetItem("bar")))
                    bar->SetValues(Varn::Vector<float>{threat->threat, 5.0f - threat->threat});
                if (auto* unit = dynamic_cast<Varn::GuiTextLine*>(row->GetItem("unit")))
                {
                    // The style first: the text is laid out in it.
                    if (IsAirEnemyCategory(threat->name))
                        unit->SetStyle(AIR_ENEMY_TEXT_STYLE);
                    unit->SetText(threat->name);
                }
            }
            group->SetSize(Varn::Math::Vector2<float>(group->GetSize().x, rows * rowHeight));
        }
    }
    const auto* unitGrid = ScreenGroupDefMS(UNIT_GRID_TEMPLATE_MS);
    const auto* unitCell = ScreenGroupDefMS((std::string(UNIT_GRID_TEMPLATE_MS) + ".unit").c_str());
    if (m_infoContainer == nullptr || unitGrid == nullptr || unitCell == nullptr)
        return;
    auto* grid = dynamic_cast<Varn::GuiGroup*>(m_infoContainer->CreateItem(*unitGrid, name, nullptr));
    if (grid == nullptr)
        return;
    grid->RemoveItem("unit");
    grid->SetVisible(false);
    const Varn::Math::Vector2<float> start(unitCell->m_offset[0], unitCell->m_offset[1]);
    Varn::Math::Vector2<float> cursor = start;
    Varn::Math::Vector2<float> cellSize(0.0f, 0.0f);
    int32_t cells = 0;
    int32_t rows = 0;
    const auto addUnit = [&](const MissionUnitInfo& unit)
    {
        auto* cell = dynamic_cast<Varn::GuiGroup*>(grid->CreateAutoNamedItem(*unitCell, nullptr));
        if (cell == nullptr)
            return;
        cell->SetVisible(true);
        cell->SetPosition2D(cursor);
        if (cells++ == 0)
        {
            cellSize = cell->GetSize();
            rows = 1;
        }
        const std::string unitName = unit.unit.GetString();
        const size_t slash = unitName.rfind('/');
        const Varn::UtfString icon =
            Varn::UtfString(UNIT_ICON_PREFIX_MS) + (slash == std::string::npos ? unitName : unitName.substr(slash + 1)).c_str();
        if (auto* image = dynamic_cast<Varn::GuiImage*>(cell->GetItem("icon")))
            if (!image->SetMaterial(Varn::IdString(icon)))
            {
                if (Varn::enable_logs)
                    Varn::Log(("Missing icon: " + icon).c_str(), VARN_SOURCE, __LINE__);
                image->SetMaterial(Varn::IdString(MISSING_ICON_MS));
            }
        cursor.x += cellSize.x;
        if (cursor.x >= start.x + UNIT_COLUMNS_MS * cellSize.x)
        {
            cursor.x = start.x;
            cursor.y += cellSize.y;
            ++rows;
        }
    };
    for (const MissionUnitInfo& unit : entry.m_groundUnits)
        addUnit(unit);
    for (const MissionUnitInfo& unit : entry.m_airUnits)
        addUnit(unit);
    // A row the last wrap started but no cell filled does not count.
    if (cells > 0 && cells % UNIT_COLUMNS_MS == 0)
        --rows;
    grid->SetSize(Varn::Math::Vector2<float>(grid->GetSize().x, rows * cellSize.y));
}

void MissionSelect::SelectMission(const Varn::UtfString& name)
{
    if (m_globe != nullptr)
        m_globe->SelectMarker(name);
    if (Varn::enable_logs)
        Varn::Log(("MissionSelect: the globe turns to " + std::string(name.c_str())).c_str(), VARN_SOURCE, __LINE__);
    ShowMissionInfo(name);
}

void MissionSelect::ShowMissionInfo(const Varn::UtfString& name)
{
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    const MissionListEntry& entry = m_missions.FindEntry(name);
    const bool locked = entry.m_locked != 0;
    const Varn::UtfString preview = Varn::UtfString(PREVIEW_PREFIX_MS) + name;
    if (m_survivalList)
    {
        ShowImageMS(m_previewImage, preview);
        ShowMS(root, "mission_preview.survival", true);
        ShowMS(root, "mission_preview.darken", locked);
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(m_campaignName) : nullptr;
        const bool first = flow != nullptr && flow->GetFirstMissionName() == name;
        ShowMS(root, "mission_preview.unlock_first_map", first && locked);
        ShowMS(root, "mission_preview.unlock_map", !first && locked);
        ShowMS(root, "survival_info", !locked);
        Varn::UtfString time = "-";
        Varn::UtfString score = "-";
        const char* medal = nullptr;
        m_lock.Lock();
        if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
            if (const SingleCampaignProgress* progress = leading->GetCampaignProgress(m_campaignName))
                if (const Statistics* record = progress->statistics.FindStatistics(name))
                {
                    time = Varn::UtfString::Format("%d", record->m_buildingsStatistic.last_intermission);
                    score = Varn::UtfString::Format("%.0f", record->m_buildingsStatistic.score);
                    if (flow != nullptr)
                        medal = MedalOfMS(record->m_buildingsStatistic.score, flow->GetStatisticsInfo(name));
                }
        m_lock.Unlock();
        SetTextMS(root, "survival_info.data.time", time);
        SetTextMS(root, "survival_info.data.score", score);
        Varn::GuiItem* medalImage = root->GetItem("survival_info.data.medal");
        if (medal == nullptr)
            ShowMS(root, "survival_info.data.medal", false);
        else
            ShowImageMS(medalImage, Varn::UtfString("hud/") + medal + "_medal");
        return;
    }
    ShowMS(root, "mission_info", !locked);
    ShowMS(root, "threat", !locked);
    const auto showOnly = [&](Varn::GuiGroup* container, Varn::GuiItem*& scroller)
    {
        if (container == nullptr)
            return;
        for (Varn::GuiItem* child : container->GetChildList())
        {
            if (child->GetName() == name)
            {
                child->SetPosition2D(Varn::Math::Vector2<float>(0.0f, 0.0f));
                child->SetVisible(!locked);
                scroller = child;
            }
            else
                child->SetVisible(false);
        }
    };
    showOnly(m_threatContainer, m_threatScroller);
    showOnly(m_infoContainer, m_infoScroller);
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
    {
        dictionary->SetVariable("skill_points", Varn::UtfString::Format("%d", static_cast<int>(entry.m_skillPoints)));
        dictionary->SetVariable("technology_points",
                                Varn::UtfString::Format("%d", static_cast<int>(entry.m_technologyPoints)));
    }
    bool finished = false;
    for (const Varn::UtfString& done : m_finishedMissions)
        finished = finished || done == name;
    for (const char* child : {"skill_icon", "skills", "technologies_icon", "technologies"})
        ShowMS(root, Varn::UtfString("mission_preview.") + child, !finished);
    ShowMS(root, "mission_preview.finished", finished);
    m_threatTimer = 0.0f;
    m_infoTimer = 0.0f;
    m_threatWrapped = false;
    m_infoReversed = false;
    m_infoStep = -INFO_STEP_MS;
    ShowImageMS(m_previewImage, preview);
}

void MissionSelect::OnMissionChosen(const Varn::UtfString& name)
{
    m_lock.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_lock.Unlock();
        return;
    }
    PlayerInfo leading = *found;
    const Varn::UtfString campaign = leading.GetCurrentCampaignName();
    leading.SetCurrentMissionName(name);
    SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    if (progress != nullptr && progress->difficulty.empty())
        progress->difficulty = m_difficulty;
    const Varn::UtfString difficulty = progress != nullptr ? progress->difficulty : m_difficulty;
    m_players.UpdatePlayer(leading);
    for (uint64_t index = 0; index < m_players.GetCount(); ++index)
    {
        const PlayerInfo* other = m_players.GetPlayer(index);
        if (other == nullptr || other->GetUserId() == leading.GetUserId())
            continue;
        PlayerInfo copy = *other;
        copy.SetCurrentMissionName(name);
        m_players.UpdatePlayer(copy);
        break;
    }
    if (DifficultyDb* difficulties = DifficultyDb::GetInstance())
        difficulties->SetDifficulty(difficulty);

    Varn::IntrusivePtr<Varn::Cms::Message> start;
    if (name == m_missionInProgress)
    {
        MissionUrl url(name, campaign);
        url.SetFromSave(true);
        start = new EnterGameplayStateMsg(url);
    }
    else if (m_survivalList)
    {
        Varn::Vector<PlayerInfo> players;
        for (uint64_t index = 0; index < m_players.GetCount(); ++index)
            players.push_back(*m_players.GetPlayer(index));
        for (PlayerInfo& player : players)
        {
            player.GetCampaignsProgress().AddCampaign(player.GetCurrentCampaignName()).SetMissionInProgress(name);
            m_players.UpdatePlayer(player);
        }
        TarvikApp::SetMissionFailCount(name, "0");
        start = new EnterGameplayStateMsg(MissionUrl(name));
    }
    else
    {
        if (progress != nullptr)
        {
            progress->ResetMissionInProgress();
            m_players.UpdatePlayer(leading);
            SaveUtils::RemoveSave(m_state, MakeDefaultSaveUser(), campaign);
            SaveUtils::StorePlayerInfo(m_state, leading);
        }
    }
    m_lock.Unlock();
    // Sent with the collection free: the controller state locks it on the
    // same router update.
    if (start)
    {
        if (Varn::enable_logs)
            Varn::Log(("MenuState: playing " + name + " of " + campaign).c_str(), VARN_SOURCE, __LINE__);
        m_state.Send(ALL_STATES_ALL_NODES, start);
    }
    else if (GetMenu() != nullptr)
        GetMenu()->ShowScreen("gui/menu/shop");
}

void MissionSelect::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr)
        return;
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE)
    {
        OnMissionChosen(item->GetName());
        return;
    }
    if (event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || GetMenu() == nullptr)
        return;
    if (item->GetName() == "button_back")
        GetMenu()->ShowScreen(m_playerCount < 2 ? "gui/menu/main_menu" : "gui/menu/player_select");
    else if (item->GetName() == "button_change_difficulty")
        GetMenu()->ShowScreen("gui/menu/difficulty");
}

void MissionSelect::OnUpdate(float dt, const Varn::GuiTransformList& /*view*/)
{
    if (m_marker != nullptr)
    {
        Varn::CameraProxy* camera = m_state.GetCamera();
        if (m_globe != nullptr && camera != nullptr && m_globe->HasArrived() && !m_globe->GetSelection().empty() &&
            m_marker->GetParent() != nullptr)
        {
            const Varn::Math::Vector3<float> world = m_globe->GetSelectedMarkerPosition();
            const Ogre::Vector4 clip =
                camera->GetProjectionMatrix() * (camera->GetViewMatrix() * Ogre::Vector4(world.x, world.y, world.z, 1.0f));
            if (std::fabs(clip.w) > 1e-6f)
            {
                m_marker->SetRelativePosition(Varn::Math::Vector2<float>(
                    clip.x / clip.w * 0.5f + 0.5f, 1.0f - (clip.y / clip.w * 0.5f + 0.5f)));
                m_marker->SetVisible(true);
            }
        }
        else
            m_marker->SetVisible(false);
    }
    UpdateScrollers(dt);
}

void MissionSelect::UpdateScrollers(float dt)
{
    if (m_threatScroller != nullptr && m_threatScroller->IsVisible() && m_threatScroller->GetParent() != nullptr)
    {
        m_threatTimer += dt;
        const float height = m_threatScroller->GetSize().y;
        const float parentHeight = m_threatScroller->GetParent()->GetSize().y;
        if (m_threatTimer >= SCROLL_PAUSE_MS && height > parentHeight)
        {
            const Varn::Math::Vector2<float> at = m_threatScroller->GetOffset();
            const float y = at.y - 1.0f;
            if (y <= -height)
            {
                m_threatScroller->SetPosition2D(Varn::Math::Vector2<float>(at.x, parentHeight));
                m_threatWrapped = true;
                m_threatTimer = SCROLL_PAUSE_MS;
            }
            else if (std::fabs(y) < 0.5f && m_threatWrapped)
            {
                m_threatTimer = 0.0f;
                m_threatWrapped = false;
            }
            else
            {
                m_threatScroller->SetPosition2D(Varn::Math::Vector2<float>(at.x, y));
                m_threatTimer = SCROLL_PAUSE_MS;
            }
        }
    }
    if (m_infoScroller != nullptr && m_infoScroller->IsVisible() && m_infoScroller->GetParent() != nullptr)
    {
        m_infoTimer += dt;
        const float height = m_infoScroller->GetSize().y;
        const float parentHeight = m_infoScroller->GetParent()->GetSize().y;
        if (m_infoTimer >= SCROLL_PAUSE_MS && height > parentHeight)
        {
            const Varn::Math::Vector2<float> at = m_infoScroller->GetOffset();
            const float y = at.y + m_infoStep;
            if (y + height - parentHeight <= 1.0f && !m_infoReversed)
            {
                m_infoStep = INFO_STEP_MS;
                m_infoReversed = true;
                m_infoTimer = 0.0f;
            }
            else if (std::fabs(y) < 0.5f && m_infoReversed)
            {
                m_infoStep = -INFO_STEP_MS;
                m_infoReversed = false;
                m_infoTimer = 0.0f;
            }
            else
                m_infoScroller->SetPosition2D(Varn::Math::Vector2<float>(at.x, y));
        }
    }
}

void MissionSelect::OnLeave()
{
    if (m_globe != nullptr)
        m_globe->Release();
    if (Varn::GuiGroup* root = GetRoot())
        for (const char* path : {THREAT_LIST_TEMPLATE_MS, UNIT_GRID_TEMPLATE_MS})
            if (root->HasItem(path))
                root->RemoveItem(path);
    m_threatScroller = nullptr;
    m_infoScroller = nullptr;
    m_marker = nullptr;
    m_infoContainer = nullptr;
    m_threatContainer = nullptr;
    m_previewImage = nullptr;
}

void MissionSelect::SetDifficulty(const Varn::UtfString& name)
{
    m_difficulty = name;
    if (m_difficulty.empty())
    {
        if (const Varn::Config* config = Varn::Config::Instance())
            config->GetString("difficulty", m_difficulty, "normal");
        // An empty setting is no difficulty either.
        if (m_difficulty.empty())
            m_difficulty = "normal";
    }
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    const DifficultyDef* definition = difficulties != nullptr ? difficulties->FindDifficulty(m_difficulty) : nullptr;
    auto* button = GetRoot() != nullptr ? dynamic_cast<Varn::GuiGroup*>(GetRoot()->GetItem("button_change_difficulty"))
                                        : nullptr;
    if (button == nullptr || definition == nullptr)
        return;
    for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        SetTextMS(button, state + ".label", definition->localization);
}

void MissionSelect::CollectResources(Varn::Vector<Varn::IdString>& out)
{
    m_lock.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow =
        leading != nullptr && campaigns != nullptr ? campaigns->GetCampaignFlow(leading->GetCurrentCampaignName()) : nullptr;
    if (flow != nullptr)
        for (const MissionRule* rule : flow->GetMissionsInOrder())
            out.push_back(Varn::IdString(Varn::UtfString(PREVIEW_PREFIX_MS) + rule->name));
    m_lock.Unlock();
}
} // namespace Tarvik
