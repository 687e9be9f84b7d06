#include "tarvik/app/ListenServerState.h"

#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuOverlay.h"

#include "tarvik/app/ControllerState.h"
#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/LevelCaption.h"
#include "tarvik/app/MissionPlaylistController.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/LoadingProfiler.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "tarvik/physics/CollisionGroups.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntityManager.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/PopupManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/user/Achievements.h"
#include "varn/user/UserServices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace Tarvik
{
namespace
{
// The server's thread asks for a tick every 10 microseconds: in effect it
// ticks as fast as it runs, and the fixed-step clock keeps the time.
constexpr float TICK_RATE = 99999.0f;
constexpr const char* VERSION_MISMATCH_POPUP = "gui/popup/save_version_mismatch";
// The panel over the level's top left, and the name of its instance.
constexpr const char* LEVEL_PANEL = "gui/hud/level_panel";
constexpr const char* LEVEL_PANEL_ROOT = "level_panel";
constexpr const char* VERSION_MISMATCH_TEMPLATE = "gui/popup/popup_template_2buttons";

// Cleared after the first running tick of the first local server of the process.
std::atomic<bool> s_firstRunOfProcess{true};

// The main story's intro, shown through the pause as its first mission starts.
const char* const STORY_INTRO_SCREEN = "gui/menu/intro";

const Varn::Config* ListenServerConfig()
{
    return Varn::Config::Instance();
}

float ReadFloat(const char* key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = ListenServerConfig())
        config->GetFloat(key, value, fallback);
    return value;
}

// The decimal value of a version text: its leading digits; a text that does
// not start with one counts as 0.
int64_t ServerVersionNumber(const Varn::UtfString& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The managers whose requests the loading records.
Varn::Vector<Varn::ResourceManager*> RecordingManagers()
{
    Varn::ResourceManager* const managers[] = {
        Varn::MaterialManager::GetInstance(),     Varn::FontManager::GetInstance(),
        Varn::LuaScriptManager::Instance(),       Varn::MeshManager::GetInstance(),
        Varn::ParticleManager::GetInstance(),     Varn::PhysxMeshManager::Instance(),
        Varn::SkeletonResourceManager::Instance()};
    Varn::Vector<Varn::ResourceManager*> present;
    for (Varn::ResourceManager* manager : managers)
        if (manager != nullptr)
            present.push_back(manager);
    return present;
}

// Whether the level's entities are among the game's resources.
bool HasLevel(const Varn::UtfString& mission)
{
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(mission, Varn::UtfString()), mission) +
        ".entities";
    return ResourceExists(path);
}

// The loading profile of a run started on a map ("loading_<map>"), when
// profiling is on and no benchmark writes its own.
void WriteFirstLoadingProfile()
{
    const Varn::Config* config = ListenServerConfig();
    bool profiling = false;
    Varn::UtfString map;
    Varn::UtfString benchmark;
    if (config == nullptr)
        return;
    config->GetValue("loading_profiling", profiling, false);
    if (!profiling)
        return;
    if (config->GetString("benchmark_name", benchmark, Varn::UtfString()) ||
        !config->GetString("map", map, Varn::UtfString()))
        return;
    LoadingProfilerWriter::Write("loading_" + map);
}

Varn::IntrusivePtr<Varn::Cms::Message> Wrap(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

} // namespace

ListenServerState::ListenServerState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark)
    : m_progressSaves(NewProgressSaves()), m_missionUrl(mission),
      m_scenePrecache(new ScenePrecache("ScenePrecache")),
      m_commonPrecache(new ScenePrecache("CommonPrecache")), m_timeFactor(1.0f), m_players(players),
      m_benchmark(benchmark)
{
    SetTickRate(TICK_RATE);
    SetManualRouterUpdate(true);
    RegisterMessageHandlers();
    SetLogicTime(0.0f);
}

ListenServerState::~ListenServerState()
{
    LeaveAndJoin();
}

bool ListenServerState::IsReady() const
{
    if (GetPhase() == Phase::ENTER)
        return false;
    if (!m_scenePrecache->IsReady() || !m_commonPrecache->IsReady())
        return false;
    if (ProgressSavesPending())
        return false;
    // Loads requested from now on are the mission's own, not the loading's.
    for (Varn::ResourceManager* manager : RecordingManagers())
        manager->SetRecordRequests(false);
    return true;
}

Varn::EntityManager* ListenServerState::GetWorldEntityManager() const
{
    return m_world ? m_world->GetEntityManager() : nullptr;
}

void ListenServerState::GiveUpEntry(const Varn::UtfString& why)
{
    m_aborted = true;
    // Without this the loading screen would stay up for good: the players
    // go back to the main menu, and the log says why.
    Varn::Log(("ListenServerState: " + why + "; back to the main menu").c_str(), VARN_SOURCE, __LINE__);
    Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
         Wrap(new EnterMenuStateMsg(ControllerState::MAIN_MENU_SCREEN)));
}

void ListenServerState::OnEnter()
{
    // The records as they are now; the world keeps copies, and later
    // changes reach it by PlayerInfoCollectionHasChangedMsg.
    Varn::Vector<PlayerInfo> players;
    m_players.Lock();
    for (uint64_t index = 0; index < m_players.GetCount(); ++index)
        players.push_back(*m_players.GetPlayer(index));
    m_players.Unlock();
    const auto leading = std::find_if(players.begin(), players.end(),
                                      [](const PlayerInfo& player) { return player.IsLeading(); });
    if (leading == players.end())
    {
        GiveUpEntry("no leading player is signed in");
        return;
    }

    Varn::SaveResult saved = WaitMissionLoad(*leading);
    if (saved.status != Varn::SaveResult::STATUS_SUCCESS)
    {
        GiveUpEntry("the saved game of the campaign " + m_missionUrl.GetCampaignName() +
                    " could not be loaded");
        return;
    }
    StartProgressSaves();

    SceneParamsResult scene = LoadSceneParams(m_missionUrl, saved.streams);
    m_sceneDataVersion = scene.m_version;
    if (ServerVersionNumber(m_sceneDataVersion) > ServerVersionNumber(TarvikApp::GetDataVersion()))
    {
        AskAboutNewerSceneData();
        return;
    }

    // A new game plays the level's entities: without them there is no mission.
    if (!m_missionUrl.IsFromSave() && !HasLevel(m_missionUrl.GetMissionName()))
    {
        GiveUpEntry("the level " + m_missionUrl.GetMissionName() + " is not in the game's data");
        return;
    }

    m_guiScene = std::make_shared<Varn::GuiScene>(true);
    if (std::shared_ptr<RenderWindowAccess> window = GetRenderWindowAccess())
        m_guiScene->SetScreenSize(Varn::Math::Vector2<float>(static_cast<float>(window->GetWidth()),
                                                             static_cast<float>(window->GetHeight())));
    if (Overlays* overlays = Overlays::Get())
        overlays->SetScene(m_guiScene.get());

    CreateWorld(players, scene.m_sceneParams);

    m_logicStage.reset(new GameLogicStage(m_missionUrl));
    RegisterNode(m_logicStage.get());

    PreloadFrameworkScripts();
    LoadPrecacheLists(*this, *m_scenePrecache, *m_commonPrecache, m_sceneDataVersion);
    Precache();

    m_soundClient = new SoundClient(TarvikApp::GetSoundLibrary(), m_world->GetSoundManager());
    RegisterNode(m_soundClient.get());
    m_soundClient->RegisterConsoleCommands();
    m_logicStage->InitSystems(m_world.get(), m_guiScene.get(), m_contactNotify.get(), saved.streams,
                              m_soundClient.get());
    if (!m_logicStage->IsLevelLoaded())
    {
        // The level's entities are gone again (the loader dropped them);
        // the mission that has no level goes too, and the players return.
        TearDownMission();
        GiveUpEntry("the level " + m_missionUrl.GetMissionName() + " could not be loaded");
        return;
    }
    RegisterCommands();
    CreateLevelPanel();
    CreateMissionMenu();
    CreateInputDispatchers();

    // The debug-line canvas: a root-node entity at the origin with a line
    // list the logic stage's render update draws into.
    const Varn::Entity canvas = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        m_debugLines = Varn::CreateDefaultDynamicRenderableProxy(canvas, *proxies);

    // What entry registered and queued is handled now; delayed messages are not due yet.
    if (Varn::Cms::Router* router = GetStateRouter())
        router->Update(0.0f);
    // The mission's music takes over from the menu's.
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->SelectMusicPlaylist("music/mission", 2.0f);
}

void ListenServerState::CreateLevelPanel()
{
    // The panel names the level as the leading player's campaign does (or
    // another campaign that holds it) and says what it holds.
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
    {
        m_players.Lock();
        const PlayerInfo* leading = m_players.GetLeadingPlayer();
        const Varn::UtfString own =
            leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
        m_players.Unlock();
        Varn::Vector<const CampaignFlow*> campaigns;
        if (const CampaignsDb* db = CampaignsDb::GetInstance())
        {
            campaigns.push_back(db->GetCampaignFlow(own));
            for (const CampaignFlow* flow : db->GetFlows())
                campaigns.push_back(flow);
        }
        const LevelCaption caption = FindLevelCaption(campaigns, m_missionUrl.GetMissionName());
        dictionary->SetOrAddVariable(LEVEL_NAME_VARIABLE, caption.name);
        dictionary->SetOrAddVariable(LEVEL_DESCRIPTION_VARIABLE, caption.description);
    }
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(LEVEL_PANEL))
    {
        Varn::Log((std::string("No GUI definition ") + LEVEL_PANEL + ": the level shows no panel").c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    if (m_guiScene->CreateInstance(*database->GetDefinition(LEVEL_PANEL), LEVEL_PANEL_ROOT, nullptr) ==
        nullptr)
        Varn::Log((std::string("The level panel ") + LEVEL_PANEL + " could not be made").c_str(), VARN_SOURCE,
                  __LINE__);
}

void ListenServerState::CreateWorld(const Varn::Vector<PlayerInfo>& players, const SceneParams& params)
{
    m_contactNotify.reset(new TarvikContactNotify());
    Varn::WorldSetup setup;
    setup.contactCallback = m_contactNotify.get();
    setup.blueprints = GetEntityBlueprints();
    setup.worldBox = params.m_boundingBox;
    setup.soundLibrary = TarvikApp::GetSoundLibrary();
    m_world = Varn::IntrusivePtr<World>(new World(setup, params));
    RegisterNode(m_world.get());
    // The callback posts its impacts and trigger events from the router's node.
    RegisterNode(m_contactNotify.get());
    if (Varn::Physics* physics = m_world->GetPhysics())
        LoadCollisionMatrix(*physics, COLLISION_MATRIX_FILE);
    for (const PlayerInfo& player : players)
        m_world->CreatePlayer(player);
    const Player* leading = m_world->FindLeadPlayer();
    if (leading != nullptr && Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format(
                      "Mission players: the leading player %s (id %llu) uses controller preset %d",
                      leading->GetName().c_str(), static_cast<unsigned long long>(leading->GetInfo().id),
                      static_cast<int>(leading->GetInfo().GetControllerPreset()))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player.get() != leading && Varn::enable_logs)
            Varn::Log(Varn::UtfString::Format(
                          "Mission players: the second player %s (id %llu) uses controller preset %d",
                          player->GetName().c_str(), static_cast<unsigned long long>(player->GetInfo().id),
                          static_cast<int>(player->GetInfo().GetControllerPreset()))
                          .c_str(),
                      VARN_SOURCE, __LINE__);
    m_world->Init();
    // The players' cameras, shaped like the window they are drawn into.
    if (CameraManager* cameras = m_world->GetCameraManager())
    {
        if (std::shared_ptr<RenderWindowAccess> window = GetRenderWindowAccess())
            cameras->SetWindowSize(window->GetWidth(), window->GetHeight());
        cameras->CreateCameras();
    }
    // The vibration requests come as routed messages.
    if (VibrationManager* vibrations = m_world->GetVibrationManager())
        RegisterNode(vibrations);
    // The surface materials the game read at start-up, made in this world's
    // physics before any body names one.
    Varn::Physics::CreateMaterials(Varn::IntrusivePtr<Varn::Physics>(m_world->GetPhysics()));
    m_contactNotify->Attach(m_world.get());
}

Varn::EntityBlueprints* ListenServerState::GetEntityBlueprints() const
{
    return TarvikApp::GetEntityBlueprints();
}

void ListenServerState::PreloadFrameworkScripts()
{
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::Instance();
    if (scripts == nullptr)
        return;
    Varn::Vector<Varn::UtfString> names;
    scripts->GetResourceNames(names);
    for (const Varn::UtfString& name : names)
        if (name.find("/framework/") != Varn::UtfString::npos)
            scripts->LoadAsync(Varn::ResourceManager::MakeHandle(name));
}

void ListenServerState::AttachMenuInputDevices()
{
    // Only the console builds bind the in-game menu to the leading player's
    // pads; this desktop build's menu takes input from every device.
}

void ListenServerState::AskAboutNewerSceneData()
{
    m_aborted = true;
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (gui == nullptr)
    {
        GiveUpEntry("the scene data (version " + m_sceneDataVersion +
                    ") is newer than the game's and nobody can be asked");
        return;
    }
    const Varn::SharedPtr<Varn::PopupAsyncResult> answer =
        gui->ShowPopup(VERSION_MISMATCH_TEMPLATE, VERSION_MISMATCH_POPUP, true).GetAsyncResult();
    while (answer->GetState() != Varn::PopupAsyncResult::STATE_ANSWERED)
    {
        // A stop while the popup waits ends the wait; the answer is dropped.
        if (IsLeaveRequested())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    OnVersionMismatchAnswer(Varn::IdString::GetString(answer->GetAnswer()));
}

void ListenServerState::OnVersionMismatchAnswer(const Varn::UtfString& answer)
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const Varn::UtfString campaign = found != nullptr ? found->GetCurrentCampaignName() : Varn::UtfString();
    m_players.Unlock();
    if (Varn::enable_logs)
        Varn::Log(("**** Value " + answer).c_str(), VARN_SOURCE, __LINE__);
    if (answer == "button_yes")
    {
        Send(ALL_STATES_ALL_NODES, Wrap(new EnterSignInStateMsg(Varn::ControllerId::Invalid())));
    }
    else if (answer == "button_no")
    {
        // The campaign's checkpoint is cleared and the mission starts anew.
        // A checkpoint left on disk would come back, with this popup, on
        // every continue: that is worth a log line.
        const Varn::SaveResult cleared = RemoveCheckpoint(campaign);
        if (cleared.status != Varn::SaveResult::STATUS_SUCCESS)
            Varn::Log(("Error: ListenServerState: the checkpoint of the campaign \"" + campaign +
                       "\" could not be cleared")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        Send(ALL_STATES_ALL_NODES,
             Wrap(new EnterGameplayStateMsg(MissionUrl(m_missionUrl.GetMissionName()))));
    }
    m_aborted = true;
}

// ---- the tick -------------------------------------------------------------------------------------

void ListenServerState::OnUpdate(float seconds)
{
    FixedStepClock::FrameTime frame =
        FixedStepClock::MeasureFrame(seconds, ReadFloat("fixed_frametime", 0.0f));
    if (m_aborted)
        return;
    frame = FixedStepClock::ApplyRewind(frame, ReadFloat("rewind_speed", -1.0f), m_rewinding, m_rewindSpeed,
                                        GetTimeFactor());
    if (m_renderingState == nullptr)
    {
        WaitForRendering();
        return;
    }
    RunTick(frame);
}

void ListenServerState::WaitForRendering()
{
    if (!ProgressSavesStored() || !m_scenePrecache->IsReady() || !m_commonPrecache->IsReady())
        return;
    m_renderingState = RenderingState::Acquire(this);
    if (m_renderingState == nullptr)
        return;
    const char* compositor = m_world->GetPlayerCount() == 2 ? "two_players" : "one_player";
    m_renderingState->SetScene(m_world->GetSceneParams(), compositor,
                               Varn::IntrusivePtr<Varn::GraphicsScene>(m_world->GetGraphicsScene()));
    AddInputListeners();
}

bool ListenServerState::PlaysStoryIntro()
{
    // A developer's start straight on a map goes straight to playing, as
    // does a benchmark.
    Varn::UtfString map;
    if (const Varn::Config* config = ListenServerConfig())
        config->GetString("map", map, Varn::UtfString());
    if (m_benchmark || !map.empty())
        return false;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
    m_players.Unlock();
    if (!(campaign == MAIN_STORY_CAMPAIGN))
        return false;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    return flow != nullptr && flow->GetFirstMissionName() == m_missionUrl.GetMissionName();
}

void ListenServerState::RunTick(const FixedStepClock::FrameTime& frame)
{
    const float dt = frame.seconds;
    DispatchInput();
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->UpdatePlatform(dt, true);
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->ProcessQueue();
    if (!m_renderingState->IsInitialized() || m_world->GetPlayerCount() == 0)
        return;
    // The mission music follows the enemies alive in the mission's flow.
    if (!m_playlistController)
    {
        if (Mission* mission = m_logicStage->GetMission())
        {
            Varn::PlatformMusicPlayerBase* music = MusicPlayer();
            m_playlistController.reset(new MissionPlaylistController(&mission->GetMissionFlow(), music));
            if (music != nullptr)
                music->AddListener(m_playlistController.get());
        }
    }
    if (m_playlistController)
        m_playlistController->Update(dt);
    if (!m_firstTickDone && PlaysStoryIntro())
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PauseGameMsg(STORY_INTRO_SCREEN)));
    if (m_soundClient)
    {
        Varn::Vector<const Varn::CameraProxy*> cameras;
        m_world->GetGraphicsProxyManager()->GetCameraProxies(cameras);
        m_soundClient->UpdateListeners(dt, cameras);
    }
    const bool firstRun = s_firstRunOfProcess.load(std::memory_order_acquire);
    if (firstRun && Varn::enable_logs)
        Varn::Log("[#loading] First ListenServerState::OnUpdate start...", VARN_SOURCE, __LINE__);

    ApplyPhysxLinesRequest();
    // A frozen world (paused, or its mission lost under the failed screen)
    // takes no logic step, whatever the server's own time factor.
    const float scale = m_world->IsPaused() ? 0.0f : std::min(GetTimeFactor(), m_world->GetTimeFactor());
    // While paused no logic step updates the router: resume messages still arrive.
    if (scale == 0.0f)
        if (Varn::Cms::Router* router = GetStateRouter())
            router->Update(dt);
    const FixedStepClock::Result stepped =
        StepSimulation(static_cast<int64_t>(1000000.0f * dt), scale, frame.stepLimit);
    const float realSeconds = static_cast<float>(stepped.realMicroseconds) / 1000000.0f;
    const float simulatedSeconds = static_cast<float>(stepped.simulatedMicroseconds) / 1000000.0f;

    m_logicStage->UpdatePathEvents();
    UpdateGuiBesideRender(realSeconds);
    m_world->SubmitGraphicsPacket(realSeconds, simulatedSeconds);

    if (firstRun)
    {
        if (Varn::enable_logs)
            Varn::Log("[#loading] First ListenServerState::OnUpdate end.", VARN_SOURCE, __LINE__);
        WriteFirstLoadingProfile();
        s_firstRunOfProcess.store(false, std::memory_order_release);
    }
    m_firstTickDone = true;
}

FixedStepClock::Result ListenServerState::StepSimulation(int64_t dtMicroseconds, float timeFactor,
                                                         int32_t stepLimit)
{
    std::optional<float> freezeDelay;
    const Varn::Config* config = ListenServerConfig();
    float delay = 0.0f;
    if (config != nullptr && config->GetFloat("profiling_freeze_delay", delay, 0.0f))
        freezeDelay = delay;
    // The developer statistics keep one logic sample per update: the
    // catch-up steps after the first take theirs back.
    int32_t logicSteps = 0;
    return m_clock.Advance(
        dtMicroseconds, timeFactor, stepLimit, freezeDelay,
        [this, &logicSteps](const FixedStepClock::Step& step)
        {
            if (step.runsLogic)
            {
                DispatchInput();
                // The step dispatches the game input again after its
                // input-context update (the pads' newest events).
                GameInputDispatcher* gameInput = m_gameInput.get();
                m_logicStage->Step(step.stageSeconds, step.realSeconds,
                                   [gameInput]()
                                   {
                                       if (gameInput != nullptr)
                                           gameInput->DispatchEvents();
                                   });
                m_stepCount.fetch_add(1, std::memory_order_acq_rel);
                if (++logicSteps > 1)
                    FrameTimeStats::DropNewest(DeveloperGui::LOGIC_LOOP);
                // The achievements see the step's outcome before the clock moves on.
                if (Varn::Achievements* achievements = Varn::UserServices::GetAchievements())
                    achievements->Update();
            }
            AdvanceLogicTime(step.simulatedSeconds);
        });
}

void ListenServerState::UpdateMenus(float seconds)
{
    if (!m_guiScene)
        return;
    if (std::shared_ptr<RenderWindowAccess> window = GetRenderWindowAccess())
        m_guiScene->SetScreenSize(Varn::Math::Vector2<float>(static_cast<float>(window->GetWidth()),
                                                             static_cast<float>(window->GetHeight())));
    // The sound panel's markers are not projected through the mission's
    // camera yet: they see the view through the identity.
    if (m_menuOverlay)
        m_menuOverlay->Update();
    if (m_menu)
    {
        m_menu->Update(seconds, m_guiScene->GetLastTransforms());
        if (auto* menu = dynamic_cast<Menu*>(m_menu.get()))
            menu->WriteRequestedTree();
    }
    if (Overlays* overlays = Overlays::Get())
        overlays->Update(m_guiScene.get(), seconds, Varn::GuiMatrix4(), Varn::GuiMatrix4());
    // The HUD's menus see the transforms of the frame drawn last.
    if (HudManager* hud = m_world ? m_world->GetHudManager() : nullptr; hud != nullptr && hud->IsInitialised())
        hud->UpdateMenus(seconds, m_guiScene->GetLastTransforms());
}

void ListenServerState::UpdateGui(float seconds)
{
    if (!m_guiScene)
        return;
    if (Varn::GuiSceneState* buffer = m_renderingState->LockGuiFrameForWrite())
    {
        m_guiScene->Update(seconds, *buffer);
        DebugOverlayInjector::GetInstance().WriteFrame(seconds, *buffer, *m_guiScene, m_world.get());
        m_renderingState->UnlockGuiFrameWrite(buffer);
    }
    if (m_cutsceneInput)
        m_cutsceneInput->UpdateRewind();
}

// ---- the players' input -----------------------------------------------------------------------------

void ListenServerState::CreateInputDispatchers()
{
    m_gameInput = new GameInputDispatcher(m_world.get(), &m_players);
    RegisterNode(m_gameInput.get());
    m_cutsceneInput = new CutseneInputDispatcher(m_world.get(), &m_players);
    RegisterNode(m_cutsceneInput.get());
}

void ListenServerState::AddInputListeners()
{
    Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
    if (m_inputListening || !m_gameInput || application == nullptr)
        return;
    application->AddInputListener(m_gameInput.get());
    application->AddInputListener(m_cutsceneInput.get());
    m_inputListening = true;
}

void ListenServerState::RemoveInputListeners()
{
    Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
    if (!m_inputListening || application == nullptr)
        return;
    application->RemoveInputListener(m_gameInput.get());
    application->RemoveInputListener(m_cutsceneInput.get());
    m_inputListening = false;
}

void ListenServerState::DispatchInput()
{
    // Bound console lines (developer keys) run here, on the server's thread.
    Varn::Console::Instance().DispatchBindings();
    if (m_gameInput)
        m_gameInput->DispatchEvents();
    if (m_cutsceneInput)
        m_cutsceneInput->DispatchEvents();
}

void ListenServerState::BlockGameInput(bool blocked)
{
    if (m_gameInput)
        m_gameInput->SetInputBlocked(blocked);
}

void ListenServerState::EnableCutsceneRewind(bool enabled)
{
    if (m_cutsceneInput)
        m_cutsceneInput->SetRewindEnabled(enabled);
}

// ---- exit -----------------------------------------------------------------------------------------

void ListenServerState::TearDownMission()
{
    if (m_playlistController)
    {
        if (Varn::PlatformMusicPlayerBase* music = MusicPlayer())
            music->RemoveListener(m_playlistController.get());
        m_playlistController.reset();
    }
    RemoveInputListeners();
    DestroyMissionMenu();
    for (Varn::Cms::Node* dispatcher :
         std::initializer_list<Varn::Cms::Node*>{m_gameInput.get(), m_cutsceneInput.get()})
        if (dispatcher != nullptr)
            if (Varn::Cms::Router* router = GetStateRouter())
                router->UnregisterNode(dispatcher);
    m_gameInput = nullptr;
    m_cutsceneInput = nullptr;
    if (m_logicStage)
    {
        if (Varn::Cms::Router* router = GetStateRouter())
            router->UnregisterNode(m_logicStage.get());
        m_logicStage.reset();
    }
    if (m_soundClient)
    {
        if (Varn::Cms::Router* router = GetStateRouter())
            router->UnregisterNode(m_soundClient.get());
        m_soundClient = nullptr;
    }
    if (m_world)
    {
        if (Varn::Cms::Router* router = GetStateRouter())
        {
            // The router leaves alone a node it does not hold.
            router->UnregisterNode(m_world->GetVibrationManager());
            router->UnregisterNode(m_world.get());
            router->UnregisterNode(m_contactNotify.get());
        }
        m_debugLines = nullptr;
        m_world = nullptr;
        m_contactNotify.reset();
    }
}

void ListenServerState::OnLeave()
{
    if (m_renderingState != nullptr)
    {
        // The render thread stops drawing this server's GUI before it goes.
        m_renderingState->WithdrawGuiFrames();
        RenderingState::Release(this);
        m_renderingState = nullptr;
    }
    if (m_aborted)
        return;
    TearDownMission();
    WriteMissingPrecacheReport();
    m_scenePrecache->Unload(this);
    if (Overlays* overlays = Overlays::Get())
        overlays->LeaveScene(m_guiScene.get());
    m_guiScene.reset();
}
} // namespace Tarvik
