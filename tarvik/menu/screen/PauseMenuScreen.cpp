#include "tarvik/menu/screen/PauseMenuScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/SurvivalActionMenuScreen.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/user/Achievements.h"
#include "varn/user/NetworkConnection.h"
#include "varn/user/UserServices.h"

namespace Tarvik
{
namespace
{
const char* const RESUME_ENTRY_PAUSE = "COMMON_Resume_Game";
constexpr uint32_t SURVIVAL_MODE_PAUSE = 1;

Varn::IntrusivePtr<Varn::Cms::Message> WrapPause(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

const char* PopupOfPause(const Varn::UtfString& label)
{
    if (label == "COMMON_Exit_Game")
        return "gui/popup/exit_game";
    if (label == "COMMON_Main_Menu")
        return "gui/popup/exit_to_menu";
    if (label == "COMMON_Restart")
        return "gui/popup/restart_level";
    if (label == "COMMON_Load_Checkpoint")
        return "gui/popup/load_last_checkpoint";
    return nullptr;
}
} // namespace

const char* const PauseMenuScreen::NAME = "gui/menu/pause";
const char* const PauseMenuScreen::ENTRY_FILE = "scripts/menu/pause_menu.dat";
const char* const PauseMenuScreen::SURVIVAL_SHOP = "gui/hud/action_menu_survival";

bool PauseMenuButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                       const Varn::GuiInputDevice& /*device*/)
{
    return m_screen.ExecuteEntry(node.GetItem().GetName());
}

PauseMenuScreen::PauseMenuScreen(PlayerInfoCollection& players, World* world)
    : Varn::MenuScreen(NAME), m_entryActions(), m_entryLabels(),
      m_listener(new PauseMenuButtonListener(*this)), m_players(players), m_campaignName(), m_world(world),
      m_survival(false), m_returnToShop(false)
{
}

PauseMenuScreen::~PauseMenuScreen() = default;

Varn::IntrusivePtr<Varn::SeekableStream> PauseMenuScreen::OpenEntryFile() const
{
    return Varn::IntrusivePtr<Varn::SeekableStream>(Varn::OpenResourceStream(ENTRY_FILE).get());
}

PauseMenuScreen::EntryFilter PauseMenuScreen::MakeEntryFilter() const
{
    EntryFilter filter;
    Varn::UtfString variant;
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetString("platform", filter.platform, "win32");
        config->GetString("variant", variant, Varn::UtfString());
    }
    filter.china = variant == "china";
    filter.leaderboards = Varn::UserServices::GetLeaderboards() != nullptr;
    filter.achievements = Varn::UserServices::GetAchievements() != nullptr;
    return filter;
}

bool PauseMenuScreen::IsSurvivalMission() const
{
    const MissionService* service = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    return mission != nullptr && mission->GetGameMode() == SURVIVAL_MODE_PAUSE;
}

void PauseMenuScreen::ReadEntries()
{
    m_entryLabels.clear();
    if (const Varn::IntrusivePtr<Varn::SeekableStream> stream = OpenEntryFile())
        ReadPauseMenuEntries(*stream, MakeEntryFilter(), m_entryLabels, m_entryActions);
}

void PauseMenuScreen::OnEnter()
{
    m_survival = IsSurvivalMission();
    // A pause over an open offer of the survival shop goes back to the shop.
    const auto* shop = GetMenu() != nullptr ? dynamic_cast<const SurvivalActionMenuScreen*>(
                                                  GetMenu()->FindScreen(Varn::IdString(SURVIVAL_SHOP)))
                                            : nullptr;
    m_returnToShop = m_survival && shop != nullptr && shop->HasOpenOffer();
    ReadEntries();

    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("scroll_list_0")));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, LIST_BUTTON_TEMPLATE);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("Error: the pause menu has no entry list or button template", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::GuiGroup& group = list->GetItem();
    Varn::GuiItem* mask = group.GetItem("mask");
    const auto show = [&group](const char* name)
    {
        if (Varn::GuiItem* frame = group.GetItem(name))
            frame->SetVisible(true);
    };
    switch (m_entryLabels.size())
    {
    case 6:
        show("medium_frame");
        list->SetSpacing(7.0f);
        break;
    case 7:
        show("main_menu_frame");
        if (mask != nullptr)
            mask->SetPosition2D(mask->GetOffset() + Varn::Math::Vector2<float>(0.0f, 28.0f));
        list->SetSpacing(10.0f);
        break;
    case 8:
        show("main_menu_frame");
        list->SetSpacing(7.0f);
        break;
    default:
        show("main_menu_frame");
        break;
    }
    list->SetItems(m_entryLabels, m_entryLabels, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    if (machine == nullptr)
        return;
    machine->SetShortcut(Varn::GUI_NAV_INPUT_CANCEL, RESUME_ENTRY_PAUSE);
    machine->SetShortcut(Varn::GUI_NAV_INPUT_ALTER_2, RESUME_ENTRY_PAUSE);
    for (const Varn::UtfString& label : m_entryLabels)
    {
        Varn::GuiNavNode* node = machine->FindNode(label);
        if (node == nullptr)
            continue;
        auto* buttonNode = dynamic_cast<Varn::GuiButtonNode*>(node);
        if (const char* popup = PopupOfPause(label))
            if (buttonNode != nullptr)
                buttonNode->SetPopup("gui/popup/popup_template_2buttons", "button_yes", popup);
        if (label == "COMMON_Load_Checkpoint" && buttonNode != nullptr)
        {
            bool inProgress = false;
            m_players.Lock();
            if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
            {
                m_campaignName = leading->GetCurrentCampaignName();
                const SingleCampaignProgress* progress =
                    leading->GetCampaignsProgress().FindCampaignProgress(m_campaignName);
                inProgress = progress != nullptr && progress->missionInProgress != NO_MISSION_IN_PROGRESS;
            }
            m_players.Unlock();
            buttonNode->SetEnabled(inProgress);
        }
        node->SetListener(m_listener.get());
    }
    if (auto* leaderboards = dynamic_cast<Varn::GuiButtonNode*>(machine->FindNode("COMMON_Leaderboards")))
    {
        Varn::NetworkConnection* network = Varn::UserServices::GetNetworkConnection();
        leaderboards->SetEnabled(network == nullptr || !network->IsOnlineRestricted());
    }
}

bool PauseMenuScreen::ExecuteEntry(const Varn::UtfString& label)
{
    const auto found = m_entryActions.find(label);
    if (found == m_entryActions.end())
        return false;
    const Varn::UtfString action = found->second;
    if (action == "quit")
    {
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RequestQuit();
    }
    else if (action == "main_menu")
        Send(Varn::GetTypeId<ListenServerState>(),
             WrapPause(new ServerCloseMsg(false, "gui/menu/main_menu")));
    else if (action == "resume")
    {
        if (m_survival && m_returnToShop && GetMenu() != nullptr)
        {
            m_returnToShop = false;
            GetMenu()->ShowScreen(SURVIVAL_SHOP);
        }
        else
            Send(Varn::GetTypeId<ListenServerState>(), WrapPause(new ResumeGameMsg()));
    }
    else if (action == "restart")
        return Restart();
    else if (action == "last_checkpoint")
        return LastCheckpoint();
    else if (action == "gui/menu/achievements")
    {
        m_players.Lock();
        const bool leading = m_players.GetLeadingPlayer() != nullptr;
        if (leading)
            m_campaignName = m_players.GetLeadingPlayer()->GetCurrentCampaignName();
        m_players.Unlock();
        if (!leading)
            return false;
        Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
        if ((achievements == nullptr || !achievements->ShowAchievements()) && GetMenu() != nullptr)
            GetMenu()->ShowScreen(action);
    }
    else if (action == "gui/menu/leaderboards")
    {
        Varn::NetworkConnection* network = Varn::UserServices::GetNetworkConnection();
        if (network != nullptr && network->IsOnlineNoticePending())
            network->ShowOnlineNotice();
        else if (GetMenu() != nullptr)
            GetMenu()->ShowScreen(action);
    }
    else if (GetMenu() != nullptr)
        GetMenu()->ShowScreen(action);
    return true;
}

bool PauseMenuScreen::LastCheckpoint()
{
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading == nullptr)
    {
        m_players.Unlock();
        return false;
    }
    m_campaignName = leading->GetCurrentCampaignName();
    const SingleCampaignProgress* progress =
        leading->GetCampaignsProgress().FindCampaignProgress(m_campaignName);
    const Varn::UtfString mission =
        progress != nullptr ? progress->missionInProgress : NO_MISSION_IN_PROGRESS;
    m_players.Unlock();
    MissionUrl url(mission, m_campaignName);
    url.SetFromSave(true);
    Post(ALL_STATES_ALL_NODES, WrapPause(new EnterGameplayStateMsg(url)));
    Send(Varn::GetTypeId<ListenServerState>(), WrapPause(new ResumeGameMsg()));
    return true;
}

bool PauseMenuScreen::Restart()
{
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->SelectMusicPlaylist("music/main_menu", 2.0f);
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    if (leading == nullptr)
    {
        m_players.Unlock();
        return false;
    }
    const Varn::UtfString campaign = leading->GetCurrentCampaignName();
    const Varn::UtfString mission = leading->GetCurrentMissionName();
    bool inPlace = false;
    if (campaign == "main_story" || campaign == "main_story_multiplayer")
    {
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
        if (flow != nullptr && mission == flow->GetFirstMissionName())
        {
            const SingleCampaignProgress* progress = leading->GetCampaignProgress(campaign);
            inPlace = progress == nullptr || !progress->HasMissionProgress(mission);
        }
    }
    SaveUtils::RemoveSave(*this, MakeDefaultSaveUser(), campaign);
    m_players.Unlock();
    if (m_survival || inPlace)
    {
        Send(Varn::GetTypeId<Mission>(), WrapPause(new RestartMissionMsg()));
        Send(Varn::GetTypeId<ListenServerState>(), WrapPause(new ResumeGameMsg()));
    }
    else
        Send(Varn::GetTypeId<ListenServerState>(), WrapPause(new ServerCloseMsg(false, "gui/menu/shop")));
    return true;
}
} // namespace Tarvik
