#include "tarvik/menu/screen/DifficultiesMenuScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/UserConfiguration.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/menu/MainMenuScreen.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/UserWithAttributes.h"

namespace Tarvik
{
namespace
{
const char* const LIST_NODE_DIFFICULTY = "scroll_list_0";
const char* const MAIN_MENU_DIFFICULTY = "gui/menu/main_menu";
const char* const MISSION_SELECT_DIFFICULTY = "gui/menu/mission_select";
const char* const MISSION_FAILED_DIFFICULTY = "gui/menu/mission_failed";
const char* const PLAYER_SELECT_DIFFICULTY = "gui/menu/player_select";
const char* const INTRO_DIFFICULTY = "gui/menu/intro";
} // namespace

const char* const DifficultyMenuScreen::NAME = "gui/menu/difficulty";

void DifficultyMenuButtonListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (selected)
        m_screen.ShowDescription(node.GetItem().GetName());
}

bool DifficultyMenuButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                            const Varn::GuiInputDevice& /*device*/)
{
    return m_screen.ChooseDifficulty(node.GetItem().GetName());
}

DifficultyMenuScreen::DifficultyMenuScreen(PlayerInfoCollection& players, Varn::Cms::Node& node)
    : Varn::MenuScreen(NAME), m_names(), m_listener(new DifficultyMenuButtonListener(*this)), m_players(players),
      m_node(node)
{
}

DifficultyMenuScreen::~DifficultyMenuScreen() = default;

Varn::UtfString DifficultyMenuScreen::PreviousScreen() const
{
    Varn::SharedPtr<Varn::MenuScreen> top;
    if (GetMenu() == nullptr || !GetMenu()->GetHistoryTop(top) || !top)
        return Varn::UtfString();
    return top->GetName();
}

Varn::UtfString DifficultyMenuScreen::MainMenuLastPressed() const
{
    const Varn::MenuScreen* screen = GetMenu() != nullptr ? GetMenu()->FindScreen(Varn::IdString(MAIN_MENU_DIFFICULTY)) : nullptr;
    const auto* mainMenu = dynamic_cast<const MainMenuScreen*>(screen);
    return mainMenu != nullptr ? mainMenu->GetLastPressed() : Varn::UtfString();
}

void DifficultyMenuScreen::OnEnter()
{
    m_names.clear();
    Varn::Vector<Varn::UtfString> labels;
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    if (difficulties != nullptr)
    {
        difficulties->CollectNames(m_names);
        difficulties->CollectLocalizations(labels);
    }
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(LIST_NODE_DIFFICULTY)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, LIST_BUTTON_TEMPLATE);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("The difficulty screen has no list or button template", VARN_SOURCE, __LINE__);
        return;
    }
    list->SetItems(m_names, labels, Varn::GuiScrollList::Template{0, button});

    Varn::UtfString current;
    Varn::UtfString inProgress = NO_MISSION_IN_PROGRESS;
    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
        if (const SingleCampaignProgress* progress =
                leading->GetCampaignProgress(leading->GetCurrentCampaignName()))
        {
            current = progress->difficulty;
            inProgress = progress->missionInProgress;
        }
    m_players.Unlock();
    if (current.empty() && difficulties != nullptr)
        current = difficulties->GetDifficultyName();

    Varn::GuiNavMachine* machine = list->GetListMachine();
    if (machine == nullptr)
        return;
    if (Varn::GuiNavNode* focus = machine->FindNode(current))
        machine->SelectNode(focus);
    const bool ask = PreviousScreen() != MAIN_MENU_DIFFICULTY && inProgress != NO_MISSION_IN_PROGRESS;
    for (const Varn::UtfString& name : m_names)
    {
        Varn::GuiNavNode* node = machine->FindNode(name);
        if (node == nullptr)
            continue;
        node->SetListener(m_listener.get());
        if (ask && name != current)
            if (auto* buttonNode = dynamic_cast<Varn::GuiButtonNode*>(node))
                buttonNode->SetPopup("gui/popup/popup_template_2buttons", "button_yes",
                                     "gui/popup/changing_difficulty");
    }
    list->ScrollToSelection();
    ShowDescription(current);
}

void DifficultyMenuScreen::ShowDescription(const Varn::UtfString& name)
{
    auto* text = GetRoot() != nullptr ? dynamic_cast<Varn::GuiTextLine*>(GetRoot()->GetItem("info.info")) : nullptr;
    if (text == nullptr)
        return;
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    const DifficultyDef* definition = difficulties != nullptr ? difficulties->FindDifficulty(name) : nullptr;
    // A name without a definition describes nothing.
    text->SetText(definition != nullptr ? definition->info : Varn::UtfString());
}

void DifficultyMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || GetMenu() == nullptr)
        return;
    if (item->GetName() == "button_back")
        GetMenu()->Back();
    else if (item->GetName() == "button_settings")
        GetMenu()->ShowScreen("gui/menu/settings");
}

bool DifficultyMenuScreen::ChooseDifficulty(const Varn::UtfString& name)
{
    const Varn::UtfString previous = PreviousScreen();
    const Varn::UtfString pressed = MainMenuLastPressed();
    Varn::Menu* menu = GetMenu();
    if (previous == MAIN_MENU_DIFFICULTY && (pressed == "main_story" || pressed == "main_story_coop"))
    {
        const bool coop = pressed.find("coop") != Varn::UtfString::npos;
        Varn::UtfString first;
        Varn::UtfString campaign;
        m_players.Lock();
        const PlayerInfo* found = m_players.GetLeadingPlayer();
        if (found != nullptr)
        {
            PlayerInfo leading = *found;
            campaign = leading.GetCurrentCampaignName();
            SingleCampaignProgress& progress = leading.GetCampaignsProgress().AddCampaign(campaign);
            if (!coop)
            {
                const CampaignsDb* campaigns = CampaignsDb::Instance();
                const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
                first = flow != nullptr ? flow->GetFirstMissionName() : Varn::UtfString();
                if (flow == nullptr || first == "error")
                    first.clear();
                if (!first.empty())
                {
                    leading.SetCurrentMissionName(first);
                    progress.SetMissionInProgress(first);
                }
            }
            progress.difficulty = name;
            m_players.UpdatePlayer(leading);
            SaveUtils::StorePlayerInfo(m_node, leading);
        }
        m_players.Unlock();
        // Sent with the collection free: the receivers take its lock.
        if (found != nullptr && !coop)
        {
            if (first.empty())
                Varn::Log("The difficulty screen's campaign has no first mission to start", VARN_SOURCE, __LINE__);
            else
            {
                if (Varn::enable_logs)
                    Varn::Log(("MenuState: playing " + first + " of " + campaign).c_str(), VARN_SOURCE, __LINE__);
                m_node.Send(ALL_STATES_ALL_NODES,
                            Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(MissionUrl(first))));
            }
        }
        else if (found != nullptr && menu != nullptr)
            menu->ShowScreen(PLAYER_SELECT_DIFFICULTY);
        return false;
    }

    bool restarted = false;
    Varn::UtfString campaign;
    Varn::UtfString restartMission;
    m_players.Lock();
    if (const PlayerInfo* found = m_players.GetLeadingPlayer())
    {
        PlayerInfo leading = *found;
        campaign = leading.GetCurrentCampaignName();
        SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
        if (progress != nullptr && progress->difficulty != name)
        {
            progress->difficulty = name;
            if (previous == MISSION_SELECT_DIFFICULTY)
                progress->ResetMissionInProgress();
            if (previous == MISSION_FAILED_DIFFICULTY)
            {
                restarted = true;
                restartMission = progress->missionInProgress;
            }
            SaveUtils::RemoveSave(m_node, MakeDefaultSaveUser(), campaign);
            SaveUtils::StorePlayerInfo(m_node, leading);
            m_players.UpdatePlayer(leading);
        }
    }
    m_players.Unlock();
    // The restart goes out once the collection is free: the local server
    // locks it on the same thread while it handles the resume.
    if (restarted)
    {
        m_node.Post(ALL_STATES_ALL_NODES,
                    Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(MissionUrl(restartMission))));
        m_node.Send(Varn::GetTypeId<ListenServerState>(),
                    Varn::IntrusivePtr<Varn::Cms::Message>(new ResumeGameMsg()));
    }

    if (menu == nullptr)
        return false;
    if (campaign == "dlc_2")
        menu->ShowScreen(MISSION_SELECT_DIFFICULTY);
    else if (previous != MAIN_MENU_DIFFICULTY)
    {
        if (!restarted)
            menu->Back();
    }
    else
        menu->ShowScreen(pressed.find("coop") == Varn::UtfString::npos ? INTRO_DIFFICULTY : PLAYER_SELECT_DIFFICULTY);
    return false;
}
} // namespace Tarvik
