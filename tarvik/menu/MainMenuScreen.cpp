#include "tarvik/menu/MainMenuScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/Vfs.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/menu/DeveloperGuiListener.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/user/UserServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tarvik
{
FrontEndScreen::FrontEndScreen(const Varn::UtfString& name, MenuState& state)
    : Varn::MenuScreen(name), m_state(state)
{
}

void FrontEndScreen::OnEnter()
{
    // The menu logs the screen itself (Tarvik::Menu).
}

void FrontEndScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    const Varn::UtfString path = item != nullptr ? item->GetPath(GetRoot()) : Varn::UtfString();
    if (Varn::enable_logs)
        Varn::Log(("MenuState: " + Varn::GuiEventName(event) + " on " + path).c_str(), VARN_SOURCE, __LINE__);
}

// ---- main menu ------------------------------------------------------------------------------------

const char* const MainMenuScreen::NAME = "gui/menu/main_menu";
const char* const MainMenuScreen::ENTRY_FILE = "scripts/menu/main_menu.dat";

const std::array<MainMenuScreen::CampaignButton, 5> MainMenuScreen::CAMPAIGN_BUTTONS = {{
    {"b1", "b1_frame", "b1_frame.main_story", "main_story", "b1_frame.main_story_coop",
     "main_story_multiplayer"},
    {"b2", "b2_frame", "b2_frame.main_survival", "main_survival", "b2_frame.main_survival_coop",
     "main_survival_multiplayer"},
    {"b3", "b3_frame", "b3_frame.dlc_1", "dlc_1", "b3_frame.dlc_1_coop", "dlc_1_multiplayer"},
    {"b4", "b4_frame", "b4_frame.dlc_3", "dlc_3", "b4_frame.dlc_3_coop", "dlc_3_multiplayer"},
    {"b5", "b5_frame", "b5_frame.dlc_2", "dlc_2", "b5_frame.dlc_2_coop", "dlc_2_multiplayer"},
}};

namespace
{
const char* const ENTRY_LIST = "scroll_list_0";
const char* const DEVELOPER_LIST = "scroll_list_1";
const char* const EXIT_ENTRY = "COMMON_Exit_Game";
const char* const LEADERBOARDS_ENTRY = "COMMON_Leaderboards";
const char* const STORY_CAMPAIGN = "main_story";
const char* const STORY_COOP_CAMPAIGN = "main_story_multiplayer";
const char* const ATTACHMENT_NAME = "Additioanl_att_%d";

const MainMenuScreen::CampaignButton* FindCampaignButton(const Varn::UtfString& name)
{
    for (const MainMenuScreen::CampaignButton& button : MainMenuScreen::CAMPAIGN_BUTTONS)
        if (name == button.button)
            return &button;
    return nullptr;
}

bool IsDeselectNode(const Varn::UtfString& name)
{
    return std::find(MAIN_MENU_DESELECT_NODES.begin(), MAIN_MENU_DESELECT_NODES.end(), name) !=
           MAIN_MENU_DESELECT_NODES.end();
}

bool HasFirstMissionProgress(const PlayerInfo& player, const char* campaign)
{
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignFlow* flow = database != nullptr ? database->GetCampaignFlow(campaign) : nullptr;
    const SingleCampaignProgress* progress = player.GetCampaignProgress(campaign);
    return flow != nullptr && progress != nullptr && progress->IsMissionFinished(flow->GetFirstMissionName());
}
} // namespace

bool IsMenuPadPlayer(const Varn::Menu* menu, const MenuState& state)
{
    if (menu != nullptr && !menu->GetInputDevices().empty())
        return menu->GetInputDevices().front().m_type == Varn::CONTROLLER_PAD;
    return state.GetLastInputDevice().type == Varn::CONTROLLER_PAD;
}

void SetLeadingPlayerCampaign(PlayerInfoCollection& players, const Varn::UtfString& campaign,
                              bool resetProgress, bool setPreset, bool pad)
{
    const int32_t platform = TarvikApp::GetPlatform();
    players.Lock();
    if (const PlayerInfo* found = players.GetLeadingPlayer())
    {
        PlayerInfo leading = *found;
        if (resetProgress)
            leading.PatchCampaignsProgress();
        leading.SetCurrentCampaignName(campaign);
        if (setPreset && platform >= 0 && platform <= 2)
            leading.current_controller_preset = pad ? PAD1 : KEYBOARD;
        players.UpdatePlayer(leading);
    }
    players.Unlock();
}

bool MainMenuButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                      const Varn::GuiInputDevice& device)
{
    return !m_screen.OnMenuButton(node.GetItem().GetName(), device);
}

bool MainMenuQuitButtonListener::OnAccept(Varn::GuiNavNode& /*node*/, int32_t /*targetState*/,
                                          const Varn::GuiInputDevice& /*device*/)
{
    (void)m_screen;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RequestQuit();
    return true;
}

MainMenuScreen::MainMenuScreen(MenuState& state, PlayerInfoCollection& players, MenuEarth* earth,
                               MissionListManager& missions)
    : FrontEndScreen(NAME, state), Varn::Cms::Node(), m_developerListener(), m_lastPressed(),
      m_entryTargets(), m_entryLabels(), m_buttonListener(new MainMenuButtonListener(*this)),
      m_quitListener(new MainMenuQuitButtonListener(*this)), m_players(players), m_missions(missions),
      m_earth(earth), m_focusRequest(nullptr), m_storyPopupSet(false)
{
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading != nullptr)
        if (Varn::Presence* presence = Varn::UserServices::GetPresence())
            presence->SetPresence(leading->GetUser(), "MAIN_MENU");
    m_players.Unlock();
}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::OnPending()
{
    if (m_missions.GetCampaignName().empty())
        m_missions.LoadCampaign(STORY_CAMPAIGN);
}

Varn::IntrusivePtr<Varn::SeekableStream> MainMenuScreen::OpenEntryFile() const
{
    return Varn::IntrusivePtr<Varn::SeekableStream>(Varn::OpenResourceStream(ENTRY_FILE).get());
}

MainMenuScreen::EntryFilter MainMenuScreen::MakeEntryFilter() const
{
    EntryFilter filter;
    filter.platform = TarvikApp::GetPlatform();
    filter.achievements = Varn::UserServices::GetAchievements() != nullptr;
    filter.leaderboards = Varn::UserServices::GetLeaderboards() != nullptr;
    filter.workshop = Varn::UserServices::GetWorkshop() != nullptr;
    Varn::UtfString variant;
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetString("variant", variant, Varn::UtfString());
    filter.china = variant == "china";
    return filter;
}

bool MainMenuScreen::IsPadPlayer() const
{
    return IsMenuPadPlayer(GetMenu(), m_state);
}

bool MainMenuScreen::KeepEntry(const Varn::UtfString& label, const EntryFilter& filter)
{
    const int32_t p = filter.platform;
    // The user services are only tested where the game runs on its own store.
    const bool servicesApply = p == 0;
    if (label == EXIT_ENTRY)
        return p != 2 && p != 4 && p != 5;
    if (label == "COMMON_Achievements")
        return !servicesApply || filter.achievements;
    if (label == LEADERBOARDS_ENTRY)
        return !servicesApply || filter.leaderboards;
    if (label == "COMMON_Workshop")
        return (!servicesApply || filter.workshop) && p == 0 && !filter.china;
    if (label == "COMMON_Download_Content")
        return (!servicesApply || filter.workshop) && p != 1 && p != 2 && p != 5 && !filter.china;
    if (label == "COMMON_account_picker")
        return p != 0 && p != 1 && p != 4 && p != 5;
    if (label == "COMMON_customer_support")
        return p == 5 && filter.region == "SCEJ";
    return true;
}

Varn::GuiButtonNode* MainMenuScreen::FindButton(const char* path) const
{
    return dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(path)));
}

bool MainMenuScreen::HasCampaignProgress(const Varn::UtfString& campaign)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_players.Unlock();
        return false;
    }
    const PlayerInfo leading = *found;
    m_players.Unlock();
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignFlow* flow = database != nullptr ? database->GetCampaignFlow(campaign) : nullptr;
    const SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    if (flow == nullptr || progress == nullptr)
        return false;
    // A player's record holds an entry for every mission of the campaign
    // from the start: the campaign is begun once its first one is won.
    if (progress->IsMissionFinished(flow->GetFirstMissionName()))
        return true;
    return progress->missionInProgress != NO_MISSION_IN_PROGRESS;
}

void MainMenuScreen::OnEnter()
{
    FrontEndScreen::OnEnter();
    m_focusRequest = nullptr;
    if (GetRoot() == nullptr)
        return;
    if (auto* version = dynamic_cast<Varn::GuiTextLine*>(GetRoot()->GetItem("version")))
    {
        const Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
        const Varn::UtfString revision =
            application != nullptr ? application->GetDescription().m_revision : Varn::UtfString();
        version->SetVisible(true);
        version->SetText(Varn::UtfString::Format("%s.DATA_%s", revision.c_str(), Vfs::STARTUP_GROUP));
    }
    UpdateContinueLabels();
    ReadEntries();
    BuildMainList();
    for (const char* name : {"b3", "b4", "b5"})
        if (Varn::GuiButtonNode* button = FindButton(name))
            button->SetEnabled(true);
    for (const CampaignButton& button : CAMPAIGN_BUTTONS)
        for (const char* choice : {button.single, button.coop})
            if (Varn::GuiButtonNode* node = FindButton(choice))
                node->SetEnabled(false);
    SetDeselectNodes(false, Varn::UtfString());
    if (auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(ENTRY_LIST))))
    {
        Varn::NetworkConnection* network = Varn::UserServices::GetNetworkConnection();
        const bool restricted = network != nullptr && network->IsOnlineRestricted();
        if (Varn::GuiNavMachine* machine = list->GetListMachine())
            if (auto* leaderboards =
                    dynamic_cast<Varn::GuiButtonNode*>(machine->FindNode(LEADERBOARDS_ENTRY)))
                leaderboards->SetEnabled(!restricted);
    }
    RemoveOtherPlayers();
    SetStoryPopup();
    SetupDeveloperList();
    RefreshGlobe();
    // The front end's music: its playlist fades in over whatever played before.
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->SelectMusicPlaylist("music/main_menu", 2.0f);
}

void MainMenuScreen::OnLeave()
{
    m_focusRequest = nullptr;
}

void MainMenuScreen::UpdateContinueLabels()
{
    for (const CampaignButton& button : CAMPAIGN_BUTTONS)
    {
        // Survival has nothing to continue.
        if (Varn::UtfString(button.button) == "b2")
            continue;
        const std::pair<const char*, const char*> choices[] = {{button.single, button.singleCampaign},
                                                               {button.coop, button.coopCampaign}};
        for (const auto& choice : choices)
        {
            if (!HasCampaignProgress(choice.second))
                continue;
            auto* group = dynamic_cast<Varn::GuiGroup*>(GetRoot()->GetItem(choice.first));
            if (group == nullptr)
                continue;
            const char* text =
                choice.first == button.single ? "COMMON_Continue_Campaign" : "COMMON_Continue_Coop_Campaign";
            for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
                if (group->GetItem(state) != nullptr)
                    if (auto* label = dynamic_cast<Varn::GuiTextLine*>(group->GetItem(state + ".label")))
                        label->SetText(text);
        }
    }
}

void MainMenuScreen::ReadEntries()
{
    m_entryLabels.clear();
    m_entryTargets.clear();
    const Varn::IntrusivePtr<Varn::SeekableStream> stream = OpenEntryFile();
    if (!stream)
        return;
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    if (!reader.Read(*stream))
    {
        Varn::Log((Varn::UtfString("Error: ") + ENTRY_FILE + " could not be read").c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    const EntryFilter filter = MakeEntryFilter();
    for (const auto& entry : tree)
    {
        if (!KeepEntry(entry.first, filter))
            continue;
        // A label given twice is listed once, with its first target.
        if (m_entryTargets.find(entry.first) != m_entryTargets.end())
            continue;
        m_entryLabels.push_back(entry.first);
        m_entryTargets[entry.first] = entry.second.Value();
    }
}

void MainMenuScreen::BuildMainList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(ENTRY_LIST)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, LIST_BUTTON_TEMPLATE);
    const Varn::GuiGroupDef* maskDef = FindScreenGroupDef(NAME, "scroll_list_0.mask");
    if (list == nullptr || button == nullptr || maskDef == nullptr)
    {
        Varn::Log("Error: the main menu has no entry list, button template or mask", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::GuiGroup& item = list->GetItem();
    Varn::GuiItem* mask = item.GetItem("mask");
    Varn::GuiItem* full = item.GetItem("main_menu_frame");
    const char* const frames[] = {"tiny_frame", "small_frame", "medium_frame", "main_menu_frame"};

    const size_t n = m_entryLabels.size();
    const char* frame = "main_menu_frame";
    Varn::Math::Vector2<float> shift(0.0f, 0.0f);
    bool move = false;
    bool withDelta = true;
    switch (n)
    {
    case 2:
        frame = "tiny_frame";
        shift.y = 35.0f;
        move = true;
        break;
    case 3:
        frame = "tiny_frame";
        move = true;
        break;
    case 4:
        frame = "small_frame";
        shift.y = 35.0f;
        move = true;
        break;
    case 5:
        frame = "medium_frame";
        shift.y = 15.0f;
        move = true;
        list->SetSpacing(5.0f);
        break;
    case 6:
        frame = "medium_frame";
        move = true;
        break;
    case 7:
        shift.y = 23.0f;
        move = true;
        withDelta = false;
        list->SetSpacing(0.0f);
        break;
    default:
        break;
    }
    for (const char* name : frames)
        if (Varn::GuiItem* child = item.GetItem(name))
            child->SetVisible(std::strcmp(name, frame) == 0);
    Varn::GuiItem* shown = item.GetItem(frame);
    if (move && mask != nullptr)
    {
        Varn::Math::Vector2<float> target(maskDef->m_offset[0] + shift.x, maskDef->m_offset[1] + shift.y);
        if (withDelta && shown != nullptr && full != nullptr)
        {
            target.x += shown->GetOffset().x - full->GetOffset().x;
            target.y += shown->GetOffset().y - full->GetOffset().y;
        }
        const float epsilon = std::numeric_limits<float>::epsilon();
        if (std::fabs(target.x - mask->GetOffset().x) > epsilon ||
            std::fabs(target.y - mask->GetOffset().y) > epsilon)
            mask->SetPosition2D(target);
    }

    list->SetItems(m_entryLabels, m_entryLabels, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    for (const Varn::UtfString& label : m_entryLabels)
    {
        auto* node =
            machine != nullptr ? dynamic_cast<Varn::GuiButtonNode*>(machine->FindNode(label)) : nullptr;
        if (node == nullptr)
            continue;
        if (label == EXIT_ENTRY)
        {
            node->SetListener(m_quitListener.get());
            node->SetPopup("gui/popup/popup_template_2buttons", "button_yes",
                           "gui/popup/exit_game_from_menu");
        }
        else
        {
            node->SetListener(m_buttonListener.get());
        }
    }
}

void MainMenuScreen::SetDeselectNodes(bool on, const Varn::UtfString& button)
{
    if (!on)
    {
        for (const Varn::UtfString& name : MAIN_MENU_DESELECT_NODES)
            if (Varn::GuiButtonNode* node = FindButton(name.c_str()))
            {
                node->SetEnabled(false);
                node->GetItem().SetVisible(false);
            }
        return;
    }
    Varn::Vector<const char*> names;
    if (button == "b1")
        names = {"deselect_b1_right"};
    else if (button == "b2")
        names = {"deselect_b2_right", "deselect_b1"};
    else if (button == "b3")
        names = {"deselect_b3", "deselect_b2"};
    else if (button == "b4")
        names = {"deselect_b5_up", "deselect_b2", "deselect"};
    else if (button == "b5")
        names = {"deselect_b1", "deselect_b5_up", "deselect", "deselect_b5"};
    for (const char* name : names)
        if (Varn::GuiButtonNode* node = FindButton(name))
        {
            node->SetEnabled(true);
            node->GetItem().SetVisible(true);
        }
}

void MainMenuScreen::RemoveOtherPlayers()
{
    m_players.Lock();
    Varn::Vector<Varn::UtfString> others;
    for (uint64_t i = 0; i < m_players.GetCount(); ++i)
        if (const PlayerInfo* player = m_players.GetPlayer(i))
            if (!player->IsLeading())
                others.push_back(player->GetUserId());
    for (const Varn::UtfString& user : others)
        m_players.RemovePlayer(user);
    m_players.Unlock();
}

void MainMenuScreen::SetStoryPopup()
{
    if (m_storyPopupSet)
        return;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const CampaignsDb* database = CampaignsDb::Instance();
    const bool fresh =
        leading != nullptr && database != nullptr && !HasFirstMissionProgress(*leading, STORY_CAMPAIGN) &&
        !HasFirstMissionProgress(*leading, STORY_COOP_CAMPAIGN) &&
        database->GetCampaignFlow("dlc_1") != nullptr &&
        database->GetCampaignFlow("dlc_1_multiplayer") != nullptr && !leading->first_mission_finished;
    if (fresh)
        if (Varn::GuiButtonNode* b3 = FindButton("b3"))
        {
            b3->SetPopup("gui/popup/popup_template_1button", "button_ok", "gui/popup/dlc_no_story_save");
            m_storyPopupSet = true;
        }
    m_players.Unlock();
}

void MainMenuScreen::SetupDeveloperList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(DEVELOPER_LIST)));
    if (list == nullptr)
        return;
    bool developer = false;
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetValue<bool>("developer_gui", developer, false);
    list->SetEnabled(developer);
    if (!developer)
        return;
    list->GetItem().SetVisible(true);
    m_developerListener.reset(new DeveloperGuiListener(*list, *this));
    m_developerListener->ShowPage(DeveloperGuiListener::INIT_PAGE);
}

void MainMenuScreen::RefreshGlobe()
{
    m_missions.WaitUntilLoaded();
    if (m_earth == nullptr)
        return;
    m_earth->RemoveAllMarkers();
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignFlow* flow =
        database != nullptr ? database->GetCampaignFlow(m_missions.GetCampaignName()) : nullptr;
    if (flow == nullptr)
        return;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading == nullptr)
    {
        m_players.Unlock();
        return;
    }
    const SingleCampaignProgress* found = leading->GetCampaignProgress(flow->campaign_name);
    const SingleCampaignProgress progress = found != nullptr ? *found : SingleCampaignProgress();
    for (const auto& mission : CampaignMarkerFlags(*flow, progress))
    {
        const MissionListEntry& entry = m_missions.FindEntry(mission.first);
        m_earth->AddMarker(mission.first, entry.m_globePosition, entry.m_order, mission.second, false);
    }
    for (size_t i = 0; i < flow->AdditionalCoords.size(); ++i)
        m_earth->AddAttachmentMarker(Varn::UtfString::Format(ATTACHMENT_NAME, static_cast<int>(i)),
                                     {flow->AdditionalCoords[i].x, flow->AdditionalCoords[i].y});
    m_players.Unlock();
}

bool MainMenuScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& /*device*/)
{
    if (code != Varn::GUI_NAV_INPUT_CANCEL)
        return false;
    const Varn::GuiNavNode* focused = GetInnermostSelectedNode();
    if (focused == nullptr)
        return false;
    return BackToFrameButton(focused->GetItem().GetPath(GetRoot()));
}

bool MainMenuScreen::BackToFrameButton(const Varn::UtfString& nodePath)
{
    for (const CampaignButton& button : CAMPAIGN_BUTTONS)
    {
        if (nodePath != button.single && nodePath != button.coop)
            continue;
        Varn::GuiButtonNode* frameButton = FindButton(button.button);
        if (frameButton == nullptr || !GetNavMachine())
            return false;
        GetNavMachine()->SelectNode(frameButton);
        GetNavMachine()->SetActive(true);
        frameButton->SetActive(false);
        return true;
    }
    return false;
}

void MainMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    FrontEndScreen::OnNavEvent(item, event);
    if (item == nullptr)
        return;
    const Varn::UtfString name = item->GetName();
    const CampaignButton* campaignButton = FindCampaignButton(name);
    if (campaignButton != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE)
    {
        if (Varn::GuiItem* frame = GetRoot()->GetItem(campaignButton->frame))
            frame->SetVisible(true);
        for (const CampaignButton& other : CAMPAIGN_BUTTONS)
            if (&other != campaignButton)
                if (Varn::GuiButtonNode* node = FindButton(other.button))
                    node->SetActive(false);
        for (const char* choice : {campaignButton->single, campaignButton->coop})
            if (Varn::GuiButtonNode* node = FindButton(choice))
                node->SetEnabled(true);
        m_focusRequest = GetNavNode(Varn::IdString(campaignButton->single));
        if (name == "b3" || name == "b4" || name == "b5")
            if (Varn::GuiButtonNode* node = FindButton(campaignButton->button))
                node->SetPopup(Varn::UtfString(), Varn::UtfString(), Varn::UtfString());
        SetDeselectNodes(true, name);
        return;
    }
    if (campaignButton != nullptr && event == Varn::GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE)
    {
        if (Varn::GuiItem* frame = GetRoot()->GetItem(campaignButton->frame))
            frame->SetVisible(false);
        for (const char* choice : {campaignButton->single, campaignButton->coop})
            if (Varn::GuiButtonNode* node = FindButton(choice))
                node->SetEnabled(false);
        SetDeselectNodes(false, Varn::UtfString());
        return;
    }
    if (event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    if (IsDeselectNode(name))
        for (const CampaignButton& button : CAMPAIGN_BUTTONS)
            if (Varn::GuiButtonNode* node = FindButton(button.button))
                if (node->IsActive())
                {
                    GetNavMachine()->SelectNode(node);
                    node->SetActive(false);
                }

    Varn::Menu* menu = GetMenu();
    for (const CampaignButton& button : CAMPAIGN_BUTTONS)
    {
        const Varn::UtfString single = Varn::UtfString(button.single).substr(std::strlen(button.frame) + 1);
        const Varn::UtfString coop = Varn::UtfString(button.coop).substr(std::strlen(button.frame) + 1);
        const bool survival = Varn::UtfString(button.button) == "b2";
        if (name == single)
        {
            m_lastPressed = name;
            const bool progress = !survival && HasCampaignProgress(button.singleCampaign);
            SetLeadingPlayerCampaign(m_players, button.singleCampaign, !survival && name != STORY_CAMPAIGN,
                                     true, IsPadPlayer());
            if (menu != nullptr)
                menu->ShowScreen(survival || progress ? "gui/menu/mission_select" : "gui/menu/difficulty");
            return;
        }
        if (name == coop)
        {
            m_lastPressed = name;
            const bool progress = !survival && HasCampaignProgress(button.coopCampaign);
            SetLeadingPlayerCampaign(m_players, button.coopCampaign, !survival && name != "main_story_coop",
                                     false, false);
            if (menu != nullptr)
                menu->ShowScreen(survival || progress ? "gui/menu/player_select" : "gui/menu/difficulty");
            return;
        }
    }
}

void MainMenuScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    if (m_focusRequest != nullptr && GetNavMachine())
    {
        GetNavMachine()->SelectNode(m_focusRequest);
        m_focusRequest = nullptr;
    }
}

bool MainMenuScreen::OnMenuButton(const Varn::UtfString& label, const Varn::GuiInputDevice& device)
{
    const auto target = m_entryTargets.find(label);
    m_lastPressed = label;
    if (target == m_entryTargets.end())
        return false;
    if (label == "COMMON_Achievements")
    {
        // Without the platform's view the entry opens the game's own page.
        Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
        if (achievements != nullptr && achievements->ShowAchievements())
            return true;
    }
    if (label == "COMMON_account_picker")
    {
        Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(
                 new EnterSignInStateMsg(Varn::ControllerId(device.m_type, device.m_id))));
        return true;
    }
    if (label == LEADERBOARDS_ENTRY)
    {
        Varn::NetworkConnection* network = Varn::UserServices::GetNetworkConnection();
        if (network != nullptr && network->IsOnlineNoticePending())
        {
            network->ShowOnlineNotice();
            return true;
        }
    }
    if (GetMenu() != nullptr)
        GetMenu()->ShowScreen(target->second);
    return true;
}
} // namespace Tarvik
