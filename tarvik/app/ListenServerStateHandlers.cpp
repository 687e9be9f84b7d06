// The local server's reactions to the routed messages of the menus, the
// HUD, the mission, the cut-scene input and the controller watch.
#include "tarvik/app/ChangeCompositorMsg.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/VibrationManager.h"

#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/SoundManager.h"
#include "varn/menu/Menu.h"
#include "varn/math/MathUtils.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundLibrary.h"

#include <boost/lexical_cast.hpp>

#include <string>

namespace Tarvik
{
namespace
{
const char* const PAUSE_SCREEN = "gui/menu/pause";
const char* const MISSION_FAILED_SCREEN = "gui/menu/mission_failed";
const char* const STATISTICS_SCREEN = "gui/menu/statistics";

// The save-request processor's result code of a store that the player must
// look at: the game pauses on it.
constexpr int32_t SAVE_STORE_NEEDS_PAUSE = 2;

bool ReadConfigBool(const char* key)
{
    bool value = false;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<bool>(key, value, false);
    return value;
}

// The window takes the whole display for itself: "full_screen" 1 (2 is
// the borderless window, which shares the display).
bool IsExclusiveFullScreen()
{
    Varn::UtfString mode;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("full_screen", mode, "");
    return mode == "1";
}

// The game mode value of a survival mission.
constexpr uint32_t SURVIVAL_GAME_MODE = 1;

// Freezes the world (while its paused flag is set the server runs no logic
// step) and stops the pads' vibrations; a pause also pauses the world's sounds.
void FreezeWorld(World* world, bool pauseSounds)
{
    if (!world)
        return;
    world->m_paused = 1;
    if (pauseSounds && world->GetSoundManager())
        world->GetSoundManager()->PauseScenes();
    if (world->GetVibrationManager())
        world->GetVibrationManager()->Stop();
}

void ThawWorld(World* world)
{
    if (!world)
        return;
    world->m_paused = 0;
    if (world->GetSoundManager())
        world->GetSoundManager()->ResumeScenes();
}

// Hides every HUD element shown now and answers which they were: a menu over
// the mission shows no crosshair or HUD over its entries.
uint32_t HideShownHud(World* world)
{
    HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return 0;
    const uint32_t shown = hud->GetShownMask();
    hud->HideElements(shown);
    return shown;
}

void ShowHiddenHud(World* world, uint32_t mask)
{
    if (HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr)
        hud->ShowElements(mask);
}

// The cut-scene element's part of the HUD.
void ShowCutsceneHud(World* world, bool shown)
{
    HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return;
    if (shown)
        hud->ShowElements(HudCutscene::ELEMENT_ID);
    else
        hud->HideElements(HudCutscene::ELEMENT_ID);
}

// The menus that take the whole window: the players' cameras then let the
// mouse reach all of it.
void SetFullWindowMenu(World* world, bool shown)
{
    if (world)
        world->SetFullWindowMenu(shown);
}

void SetWorldRewinding(World* world, bool rewinding)
{
    if (world)
        world->m_rewinding = rewinding ? 1 : 0;
}

// The next value of a failure counter: an empty or unreadable text counts as 0.
Varn::UtfString NextFailureCount(const Varn::UtfString& count)
{
    uint64_t value = 0;
    if (!count.empty() &&
        !boost::conversion::try_lexical_convert(std::string(count.c_str(), count.size()), value))
        value = 0;
    return Varn::UtfString(std::to_string(value + 1).c_str());
}
} // namespace

void ListenServerState::RegisterMessageHandlers()
{
    RegisterHandler(Varn::GetTypeId<ServerCloseMsg>(), [this](Varn::Cms::Message& message)
                    { OnServerCloseMsg(static_cast<ServerCloseMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<FocusLostMsg>(), [this](Varn::Cms::Message& message)
                    { OnFocusLostMsg(static_cast<FocusLostMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<FocusGainMsg>(), [this](Varn::Cms::Message& message)
                    { OnFocusGainMsg(static_cast<FocusGainMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<PauseGameMsg>(), [this](Varn::Cms::Message& message)
                    { OnPauseGameMsg(static_cast<PauseGameMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<ResumeGameMsg>(), [this](Varn::Cms::Message& message)
                    { OnResumeGameMsg(static_cast<ResumeGameMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<MissionSuccessMsg>(), [this](Varn::Cms::Message& message)
                    { OnMissionSuccessMsg(static_cast<MissionSuccessMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<MissionFailedMsg>(), [this](Varn::Cms::Message& message)
                    { OnMissionFailedMsg(static_cast<MissionFailedMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<ChangeCompositorMsg>(), [this](Varn::Cms::Message& message)
                    { OnChangeCompositorMsg(static_cast<ChangeCompositorMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RewindStartMsg>(), [this](Varn::Cms::Message& message)
                    { OnRewindStartMsg(static_cast<RewindStartMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RewindStopMsg>(), [this](Varn::Cms::Message& message)
                    { OnRewindStopMsg(static_cast<RewindStopMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RewindSpeedChangeMsg>(), [this](Varn::Cms::Message& message)
                    { OnRewindSpeedChangeMsg(static_cast<RewindSpeedChangeMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<SaveStoreCompletedMsg>(), [this](Varn::Cms::Message& message)
                    { OnSaveStoreCompletedMsg(static_cast<SaveStoreCompletedMsg&>(message)); });
    RegisterHandler(
        Varn::GetTypeId<PlayerInfoCollectionHasChangedMsg>(), [this](Varn::Cms::Message& message)
        { OnPlayerInfoCollectionHasChangedMsg(static_cast<PlayerInfoCollectionHasChangedMsg&>(message)); });
}

void ListenServerState::CloseServer(const Varn::UtfString& screen)
{
    // The controller watch, on another state's router, switches to the menu
    // state, which stops the gameplay state and this server with it.
    Send(GetFarLinkMask() | Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new EnterMenuStateMsg(screen)));
}

void ListenServerState::OnServerCloseMsg(ServerCloseMsg& message)
{
    CloseServer(message.m_screen);
}

void ListenServerState::CloseToMainMenu()
{
    CloseServer(ControllerState::MAIN_MENU_SCREEN);
}

Varn::World* ListenServerState::GetCommandWorld() const
{
    return m_world.get();
}

void ListenServerState::OnFocusLostMsg(FocusLostMsg& /*message*/)
{
    if (!IsReady())
        return;
    if (!ReadConfigBool("benchmark_autoplay") && IsExclusiveFullScreen())
    {
        // Another program owns the display now: silence the game and pause it.
        if (Varn::IntrusivePtr<Varn::AudioBase> audio = TarvikApp::GetAudioDevice())
            audio->PauseOutput();
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(PAUSE_SCREEN)));
        return;
    }
    // The game goes on without the keys that were down when the focus went.
    if (m_gameInput)
        m_gameInput->ResetInputs();
}

void ListenServerState::OnFocusGainMsg(FocusGainMsg& /*message*/)
{
    if (!IsReady())
        return;
    if (Varn::IntrusivePtr<Varn::AudioBase> audio = TarvikApp::GetAudioDevice())
        audio->ResumeOutput();
}

Varn::PlatformMusicPlayerBase* ListenServerState::MusicPlayer()
{
    Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary();
    return sounds != nullptr ? sounds->GetMusicPlayer() : nullptr;
}

void ListenServerState::OnPauseGameMsg(PauseGameMsg& message)
{
    if (m_missionEnded)
        return;
    if (!m_menu || m_menu->IsCloseRequested())
        return;
    Varn::MenuScreen* screen = m_menu->FindScreen(Varn::IdString(message.m_screen));
    if (!m_menu->GetCurrentScreen())
    {
        if (screen)
            m_menu->ShowScreen(screen->GetName());
        m_savedHudMask = HideShownHud(GetWorld());
        SetTimeFactor(0.0f);
        FreezeWorld(GetWorld(), true);
        BlockGameInput(true);
        const GameLogicStage* stage = GetLogicStage();
        const Mission* mission = stage ? stage->GetMission() : nullptr;
        if (mission && mission->GetGameMode() == SURVIVAL_GAME_MODE)
            SetFullWindowMenu(GetWorld(), true);
        // The music fades out while the game stands still.
        if (Varn::PlatformMusicPlayerBase* music = MusicPlayer())
            music->Pause();
        return;
    }
    // An open screen gives way to another one only in a survival mission,
    // whose shop and pause screens replace each other.
    const GameLogicStage* stage = GetLogicStage();
    const Mission* mission = stage ? stage->GetMission() : nullptr;
    if (screen && m_menu->GetCurrentScreen() != screen && mission &&
        mission->GetGameMode() == SURVIVAL_GAME_MODE)
        m_menu->ShowScreen(screen->GetName());
}

void ListenServerState::OnResumeGameMsg(ResumeGameMsg& /*message*/)
{
    if (Varn::enable_logs)
        Varn::Log("ListenServerState: game resumed", VARN_SOURCE, __LINE__);
    SetTimeFactor(1.0f);
    if (Varn::PlatformMusicPlayerBase* music = MusicPlayer())
        music->Resume();
    if (!m_menu)
        return;
    m_menu->RequestClose();
    ShowHiddenHud(GetWorld(), m_savedHudMask);
    m_savedHudMask = 0;
    ThawWorld(GetWorld());
    SetFullWindowMenu(GetWorld(), false);
    BlockGameInput(false);
}

void ListenServerState::OnMissionFailedMsg(MissionFailedMsg& /*message*/)
{
    m_missionEnded = true;
    const Varn::UtfString& mission = m_missionUrl.GetMissionName();
    TarvikApp::SetMissionFailCount(mission, NextFailureCount(TarvikApp::GetMissionFailCount(mission)));
    if (m_menu)
    {
        if (m_menu->FindScreen(Varn::IdString(MISSION_FAILED_SCREEN)) != nullptr)
            m_menu->ShowScreen(MISSION_FAILED_SCREEN);
    }
    // The time factor stays: the world is frozen by its own flag, and stands
    // still under the failed screen.
    FreezeWorld(GetWorld(), false);
    SetFullWindowMenu(GetWorld(), true);
    BlockGameInput(true);
    EnableCutsceneRewind(false);
    m_rewinding = false;
}

void ListenServerState::OnMissionSuccessMsg(MissionSuccessMsg& /*message*/)
{
    m_missionEnded = true;
    if (ReadConfigBool("benchmark_autoplay"))
    {
        // A benchmark goes on with the next mission without a benchmark state:
        // the configured map again, else the campaign's mission after this one.
        Varn::UtfString next;
        bool mapGiven = false;
        Varn::UtfString campaign("main_story");
        if (const Varn::Config* config = Varn::Config::Instance())
        {
            mapGiven = config->GetString("map", next, "");
            config->GetString("campaign_name", campaign, "main_story");
        }
        if (!mapGiven)
            next = GetNextCampaignMission(m_missionUrl.GetMissionName(), campaign);
        if (next.empty())
        {
            Varn::Log("ListenServerState: benchmark autoplay has no next mission (no \"map\", no campaign "
                      "missions); back to the main menu",
                      VARN_SOURCE, __LINE__);
            CloseServer(ControllerState::MAIN_MENU_SCREEN);
            return;
        }
        EnterGameplayStateMsg* enter = new EnterGameplayStateMsg(MissionUrl(next));
        enter->m_autoplay = true;
        enter->m_benchmark = true;
        Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(enter));
        return;
    }
    const Varn::UtfString spentCheckpoint = RecordMissionSuccess();
    if (m_menu)
    {
        if (m_menu->FindScreen(Varn::IdString(STATISTICS_SCREEN)) != nullptr)
            m_menu->ShowScreen(STATISTICS_SCREEN);
    }
    StartProgressSaves(spentCheckpoint);
    SetTimeFactor(0.0f);
    FreezeWorld(GetWorld(), false);
    SetFullWindowMenu(GetWorld(), true);
    BlockGameInput(true);
    EnableCutsceneRewind(false);
    m_rewinding = false;
}

bool ListenServerState::RecordMissionWin(PlayerInfo& leading, const Varn::UtfString& mission, bool survival,
                                         const Statistics* statistics, const World* world)
{
    const Varn::UtfString campaign = leading.GetCurrentCampaignName();
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    const MissionRule* rule = flow != nullptr ? flow->FindMissionRule(mission) : nullptr;
    SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    if (rule == nullptr || progress == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log(("There is no " + mission + " in mission campaign").c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    CampaignRewards& rewards = progress->rewards;
    for (const Varn::SharedPtr<RewardInfo>& reward : rule->RewardsInfo)
        if (reward)
            rewards.SetRewardUnlocked(reward->name, true);
    bool earned = false;
    if (survival)
    {
        // A survival mission pays each time its threshold is reached.
        const float threshold = flow->GetStatisticsInfo(mission).bronze_medal_score;
        if (statistics != nullptr && Varn::Math::TruncateToInt32(statistics->GetBuildingsStatistic().score) >=
                                         Varn::Math::TruncateToInt32(threshold))
        {
            progress->MarkMissionFinished(mission);
            earned = true;
        }
    }
    else if (!progress->IsMissionFinished(mission))
    {
        progress->MarkMissionFinished(mission);
        // Points follow the flag: a mission the progress holds no entry of
        // stays unfinished and earns nothing.
        earned = progress->IsMissionFinished(mission);
        if (earned && (campaign == "main_story" || campaign == "main_story_multiplayer"))
            leading.first_mission_finished = true;
    }
    if (earned)
    {
        rewards.reward_points = static_cast<int16_t>(rewards.reward_points + rule->reward_points);
        rewards.skill_reward_points =
            static_cast<int16_t>(rewards.skill_reward_points + rule->skill_reward_points);
    }
    if (Varn::enable_logs)
        Varn::Log(("The campaign " + campaign + " records the mission " + mission +
                   (progress->IsMissionFinished(mission) ? " finished" : " not finished") +
                   Varn::UtfString::Format(" (reward points %d, skill reward points %d)",
                                           static_cast<int>(rewards.reward_points),
                                           static_cast<int>(rewards.skill_reward_points)))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    progress->ResetMissionInProgress();
    if (statistics != nullptr && world != nullptr)
        progress->UpdateStatistics(*world, *statistics);
    return true;
}

Varn::UtfString ListenServerState::RecordMissionSuccess()
{
    const Varn::UtfString& mission = m_missionUrl.GetMissionName();
    const Player* lead = m_world ? m_world->FindLeadPlayer() : nullptr;
    const Statistics* statistics = lead != nullptr ? lead->GetStatistics() : nullptr;
    const Mission* running = m_logicStage ? m_logicStage->GetMission() : nullptr;
    const bool survival = running != nullptr && running->GetGameMode() == Mission::GAME_MODE_SURVIVAL;

    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_players.Unlock();
        return Varn::UtfString();
    }
    PlayerInfo leading = *found;
    const Varn::UtfString campaign = leading.GetCurrentCampaignName();
    RecordMissionWin(leading, mission, survival, statistics, m_world.get());
    m_players.UpdatePlayer(leading);
    Post(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new PlayerInfoCollectionHasChangedMsg(&m_players)));
    m_players.Unlock();
    // The campaign's checkpoint is spent: a continue starts the next mission.
    // It goes only after the progress is stored, or a crash or a failed store
    // in between would lose both. A map played without a campaign keeps its
    // checkpoint.
    return campaign;
}

void ListenServerState::OnRewindStartMsg(RewindStartMsg& /*message*/)
{
    ShowCutsceneHud(GetWorld(), true);
    EnableCutsceneRewind(true);
    if (m_cutsceneInput)
        m_cutsceneInput->RefreshRewind();
    m_rewinding = true;
    SetWorldRewinding(GetWorld(), true);
}

void ListenServerState::OnRewindStopMsg(RewindStopMsg& /*message*/)
{
    ShowCutsceneHud(GetWorld(), false);
    EnableCutsceneRewind(false);
    m_rewinding = false;
    SetWorldRewinding(GetWorld(), false);
    m_rewindSpeed = -1.0f;
}

void ListenServerState::OnChangeCompositorMsg(ChangeCompositorMsg& message)
{
    if (m_renderingState)
        m_renderingState->QueueChangeCompositor(Varn::IdString(message.m_compositor), message.m_sceneParams);
}

void ListenServerState::OnRewindSpeedChangeMsg(RewindSpeedChangeMsg& message)
{
    m_rewindSpeed = message.m_speed;
}

void ListenServerState::OnSaveStoreCompletedMsg(SaveStoreCompletedMsg& message)
{
    if (message.m_status == SAVE_STORE_NEEDS_PAUSE)
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(PAUSE_SCREEN)));
}

void ListenServerState::OnPlayerInfoCollectionHasChangedMsg(PlayerInfoCollectionHasChangedMsg& /*message*/)
{
    AttachMenuInputDevices();
}
} // namespace Tarvik
