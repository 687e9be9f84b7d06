#pragma once
// The local server: the application state that hosts one mission. It owns
// the game world, the logic stage that advances it, the in-game GUI scene
// and menu, the players' input dispatchers, the sound client and the music
// controller. It runs on a thread of its own that ticks as fast as it can;
// a fixed-step clock, not the thread, decides when logic steps run.
#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/FixedStepClock.h"
#include "tarvik/app/SceneFiles.h"
#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/sound/SoundClient.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/save/SaveInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Varn
{
class Cmd;
class DynamicRenderableProxy;
class EntityBlueprints;
class EntityManager;
class GuiScene;
class Menu;
class PlatformMusicPlayerBase;
} // namespace Varn

namespace Tarvik
{
class ChangeCompositorMsg;
class CutseneInputDispatcher;
class GameInputDispatcher;
class GameLogicStage;
class MenuOverlay;
class MissionFailedMsg;
class MissionPlaylistController;
class MissionSuccessMsg;
class RenderingState;
class ResumeGameMsg;
class RewindSpeedChangeMsg;
class RewindStartMsg;
class RewindStopMsg;
class SaveStoreCompletedMsg;
class ScenePrecache;
class ServerCloseMsg;
class PlayerInfo;
class Statistics;
class TarvikContactNotify;
class World;

class ListenServerState : public AppState, public ServerCmdsTarget
{
public:
    VARN_SELF_AWARE_TYPE("ListenServerState")

    // The entries of the mission's saved data (empty for a new game).
    using SaveEntries = Varn::SaveInterface::StreamList;

    // What the scene-parameters loading gives the entry.
    using SceneParamsResult = SceneFiles::SceneParamsResult;

    // The level's files as the game's resources hold them.
    class GameResources : public SceneFiles::Source
    {
    public:
        Varn::UtfString GetDataVersion() const override;
        Varn::UtfString FindMapDirectory(const Varn::UtfString& mapName,
                                         const Varn::UtfString& version) const override;
        std::shared_ptr<Varn::SeekableStream> Open(const Varn::UtfString& path) const override;
    };

    // Registers the message handlers and resets the logic clock to 0.
    ListenServerState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark);
    // Waits for the graphics packet in preparation before anything goes.
    ~ListenServerState() override;

    // Entered, both precaches finished and the progress saves stored.
    bool IsReady() const override;
    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

    // The world's entity manager; null before the world exists.
    Varn::EntityManager* GetWorldEntityManager() const;

    // ---- entry (ListenServerState.cpp) ----
    // The mission's saved data: the campaign's save when the mission URL is
    // from a save, else a ready success with no entries.
    boost::shared_future<Varn::SaveResult> RequestMissionLoad(const PlayerInfo& leading);
    // The player-info and configuration saves of the leading player; ready at
    // once in benchmark mode or without a leading player. A spent checkpoint
    // named is removed once both are stored.
    boost::shared_future<void> StoreProgressSaves(const Varn::UtfString& spentCheckpoint);
    // The contact notifier and the world with a player per signed-in player.
    void CreateWorld(const Varn::Vector<PlayerInfo>& players, const SceneParams& params);
    // Queues the loads of the Lua scripts under "/framework/".
    void PreloadFrameworkScripts();
    // The menu takes the leading player's input devices (consoles only).
    void AttachMenuInputDevices();
    // The answer to the save-version-mismatch popup.
    void OnVersionMismatchAnswer(const Varn::UtfString& answer);

    // ---- per tick (ListenServerState.cpp) ----
    // The fixed-step loop: dt and the results in microseconds.
    FixedStepClock::Result StepSimulation(int64_t dtMicroseconds, float timeFactor, int32_t stepLimit);
    // The GUI work that acts on the world: the in-game menu, the developer
    // overlays (the console runs commands) and the HUD's action menus.
    void UpdateMenus(float seconds);
    // The GUI frame: the GUI scene and the debug overlay into the rendering
    // state's buffer, and the cut-scene rewind display.
    void UpdateGui(float seconds);
    // The level's panel (its definition from the GUI database) in the level's GUI scene.
    void CreateLevelPanel();

    // ---- futures (ListenServerStateTasks.cpp) ----
    // An empty completion of the progress saves, for the constructor.
    static std::shared_ptr<boost::shared_future<void>> NewProgressSaves();
    // Waits for the mission's load (RequestMissionLoad) and answers it.
    Varn::SaveResult WaitMissionLoad(const PlayerInfo& leading);
    // Starts the progress saves of the entry (StoreProgressSaves).
    void StartProgressSaves(const Varn::UtfString& spentCheckpoint = Varn::UtfString());
    // Removes the campaign's checkpoint package and answers once it is gone.
    static Varn::SaveResult RemoveCheckpoint(const Varn::UtfString& campaign);
    // Progress saves started and not stored yet.
    bool ProgressSavesPending() const;
    // Progress saves started and stored.
    bool ProgressSavesStored() const;
    // The menus, then the render-side systems of the tick on the task pool
    // while this thread writes the GUI frame; returns once both are done.
    void UpdateGuiBesideRender(float realSeconds);

    // ---- scene parameters (ListenServerStateSceneParams.cpp) ----
    // The scene parameters from the save's "<campaign>.game" entry, else the
    // level's ".game" file, with the data version they belong to. The save
    // entries are borrowed and given back unchanged.
    static SceneParamsResult LoadSceneParams(const MissionUrl& mission, SaveEntries& saveData);

    // ---- precache (ListenServerStatePrecache.cpp) ----
    // Reads the level's ".precache" list (from the maps folder of `version`)
    // and the game's common list.
    static void LoadPrecacheLists(ListenServerState& state, ScenePrecache& scenePrecache,
                                  ScenePrecache& commonPrecache, const Varn::UtfString& sceneDataVersion);
    // The same for the mission of that name (the state only gives its name).
    static void LoadPrecacheLists(const Varn::UtfString& missionName, ScenePrecache& scenePrecache,
                                  ScenePrecache& commonPrecache, const Varn::UtfString& sceneDataVersion);
    // The entry's precache step: the markers and both lists, not waited for.
    void Precache();
    // Logs the resource kinds loaded without a precache entry.
    static void WriteMissingPrecacheReport();

    // ---- message handlers (ListenServerStateHandlers.cpp) ----
    void OnServerCloseMsg(ServerCloseMsg& message);
    void OnFocusLostMsg(FocusLostMsg& message);
    void OnFocusGainMsg(FocusGainMsg& message);
    void OnPauseGameMsg(PauseGameMsg& message);
    // The game's music player; null without sound.
    static Varn::PlatformMusicPlayerBase* MusicPlayer();
    void OnResumeGameMsg(ResumeGameMsg& message);
    void OnMissionSuccessMsg(MissionSuccessMsg& message);
    // The won mission in the leading player's campaign progress: its
    // rewards, finished mark and points, its statistics; the players are
    // told of the new record. The campaign whose checkpoint the win has
    // spent (empty for none): it goes once the progress is stored.
    Varn::UtfString RecordMissionSuccess();
    // The won mission in the leading player's progress of the campaign the
    // player plays: the rule's rewards unlocked; a story mission finished
    // and paid once, a survival mission each time its score reaches the
    // bronze medal; the mission in progress reset and the statistics filed.
    // False (logged) when the campaign lists no such mission.
    static bool RecordMissionWin(PlayerInfo& leading, const Varn::UtfString& mission, bool survival,
                                 const Statistics* statistics, const World* world);
    void OnMissionFailedMsg(MissionFailedMsg& message);
    void OnChangeCompositorMsg(ChangeCompositorMsg& message);
    void OnRewindStartMsg(RewindStartMsg& message);
    void OnRewindStopMsg(RewindStopMsg& message);
    void OnRewindSpeedChangeMsg(RewindSpeedChangeMsg& message);
    void OnSaveStoreCompletedMsg(SaveStoreCompletedMsg& message);
    void OnPlayerInfoCollectionHasChangedMsg(PlayerInfoCollectionHasChangedMsg& message);
    // What a server close does, with or without a message: the controller
    // watch is sent to the named menu screen.
    void CloseServer(const Varn::UtfString& screen);
    // The close of the `srv_close` server command: to the main menu.
    void CloseToMainMenu() override;
    // Registers the thirteen handlers above on the state (constructor).
    void RegisterMessageHandlers();

    // ---- console and server commands (ListenServerStateCommands.cpp) ----
    // The server-command registry and the five console commands.
    void RegisterCommands();
    void OnShowPhysxLinesCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void OnSndRedirectToLfeCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void OnSndSofterSpacialRadiusCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void OnSndHeadRadiusCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void OnChangeTimeFactorCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    // Switches the physics debug lines as `show_physx_lines` last asked; the
    // world is only touched on the server's thread (every tick).
    void ApplyPhysxLinesRequest();

    // ---- state the handlers, commands and tick share ----
    // The server's own game speed: 0 paused or ended, 1 running. Written by
    // the console thread, read by the server's thread.
    float GetTimeFactor() const { return m_timeFactor.load(std::memory_order_acquire); }
    void SetTimeFactor(float factor) override { m_timeFactor.store(factor, std::memory_order_release); }
    const MissionUrl& GetMissionUrl() const { return m_missionUrl; }
    bool IsBenchmark() const { return m_benchmark; }
    bool IsAborted() const { return m_aborted; }
    // The completion of the progress saves (empty before OnEnter); the
    // gameplay state's thread asks for it while the server's thread replaces it.
    boost::shared_future<void> GetProgressSaves() const;
    void SetProgressSaves(const boost::shared_future<void>& completion);
    World* GetWorld() const { return m_world.get(); }
    // The same world for the server commands.
    Varn::World* GetCommandWorld() const override;
    GameLogicStage* GetLogicStage() const { return m_logicStage.get(); }
    RenderingState* GetRenderingState() const { return m_renderingState; }
    PlayerInfoCollection& GetPlayers() const { return m_players; }
    bool IsMissionEnded() const { return m_missionEnded; }
    bool IsRewinding() const { return m_rewinding; }
    float GetRewindSpeed() const { return m_rewindSpeed; }
    ServerCmds* GetServerCmds() const { return m_serverCmds.get(); }
    // The players' input dispatchers; null outside a mission.
    GameInputDispatcher* GetGameInputDispatcher() const { return m_gameInput.get(); }
    CutseneInputDispatcher* GetCutsceneInputDispatcher() const { return m_cutsceneInput.get(); }
    const std::shared_ptr<Varn::Menu>& GetMenu() const { return m_menu; }
    // The in-game menu (made by the entry; tests give their own).
    void SetMenu(std::shared_ptr<Varn::Menu> menu) { m_menu = std::move(menu); }

    // How many logic steps ran; for the developer's checks and tests.
    int64_t GetStepCount() const { return m_stepCount.load(std::memory_order_acquire); }

protected:
    // The blueprints the world's entities are made from: the running game's.
    virtual Varn::EntityBlueprints* GetEntityBlueprints() const;

private:
    // Gives the entry up: logs why and sends the players back to the main menu.
    void GiveUpEntry(const Varn::UtfString& why);
    // Unregisters and destroys the logic stage and the world (their order matters).
    void TearDownMission();
    // The save-version-mismatch popup and its answer; the entry is given up.
    void AskAboutNewerSceneData();
    // The loading wait: the rendering state once the saves and precaches are done.
    void WaitForRendering();
    // Whether this mission is the main story's first, which opens with its intro.
    bool PlaysStoryIntro();
    // A tick with the rendering state acquired.
    void RunTick(const FixedStepClock::FrameTime& frame);
    // The players' input: made once the level is in, fed by the application
    // once the loading is done, drained on this thread.
    void CreateInputDispatchers();
    void AddInputListeners();
    void RemoveInputListeners();
    void DispatchInput();
    // Blocks (or unblocks) the game input; blocking releases every held input.
    void BlockGameInput(bool blocked);
    // Whether the cut-scene input may announce rewind speeds.
    void EnableCutsceneRewind(bool enabled);
    // The in-mission menu with its screens (unless a test gave one), and its
    // end: the screens' nodes leave the router before the world goes.
    void CreateMissionMenu();
    void DestroyMissionMenu();

    // ---- members the nine parts of the local server name, in order ----
    // The console commands' registrations (`show_physx_lines`,
    // `snd_redirect_to_lfe`, `snd_softer_spacial_radius`, `snd_head_radius`,
    // `change_time_factor`); releasing one unregisters its command.
    Varn::ConsoleCommandHandle m_commandHandles[5];
    // Completes when the progress saves of the entry (or of a mission
    // success) are stored; empty before OnEnter. Held apart: boost's future
    // header is costly for this header's users.
    std::shared_ptr<boost::shared_future<void>> m_progressSaves;
    mutable std::mutex m_progressSavesMutex;
    // The physics contact callback of the world, created with it.
    std::unique_ptr<TarvikContactNotify> m_contactNotify;
    // The server-command registry (the built-in `srv_` commands and `sv_pause_music`).
    Varn::IntrusivePtr<ServerCmds> m_serverCmds;
    MissionUrl m_missionUrl;
    // "ScenePrecache" and "CommonPrecache".
    std::unique_ptr<ScenePrecache> m_scenePrecache;
    std::unique_ptr<ScenePrecache> m_commonPrecache;
    // Null until OnEnter creates it.
    Varn::IntrusivePtr<World> m_world;
    std::atomic<float> m_timeFactor;
    // The in-game menu with its screens; null while menus are absent.
    std::shared_ptr<Varn::Menu> m_menu;
    // The header bar that follows the menu's shown screen; made with the
    // menu's screens.
    std::unique_ptr<MenuOverlay> m_menuOverlay;
    // The in-mission screens that are nodes of this router.
    std::vector<Varn::Cms::Node*> m_menuNodes;
    std::shared_ptr<Varn::GuiScene> m_guiScene;
    // Not owned: the application's signed-in players.
    PlayerInfoCollection& m_players;
    // The consumed and accumulated nanoseconds of the logic clock.
    FixedStepClock m_clock;
    // Created by OnEnter, deleted by OnLeave.
    std::unique_ptr<GameLogicStage> m_logicStage;
    // Created by OnEnter, deleted by OnLeave; places the listeners every tick.
    Varn::IntrusivePtr<SoundClient> m_soundClient;
    // Created by the first running tick, deleted by OnLeave.
    std::unique_ptr<MissionPlaylistController> m_playlistController;
    // Not owned; null until the loading wait acquires it.
    RenderingState* m_renderingState = nullptr;
    // Set by the mission success and failure handlers, never cleared.
    bool m_missionEnded = false;
    // Between RewindStartMsg and RewindStopMsg.
    bool m_rewinding = false;
    // The last RewindSpeedChangeMsg.
    float m_rewindSpeed = -1.0f;
    bool m_benchmark;
    // The HUD elements the pause hid, which the resume shows again.
    uint32_t m_savedHudMask = 0;
    // The debug-line canvas; owned by the world's graphics proxies.
    Varn::DynamicRenderableProxy* m_debugLines = nullptr;
    // What `show_physx_lines` asked for last (console thread): -1 nothing
    // new, 0 off, 1 on.
    std::atomic<int8_t> m_physxLinesRequest{-1};
    // Set when OnEnter gave up; the state then waits to be stopped.
    bool m_aborted = false;
    // Set by the first running tick.
    bool m_firstTickDone = false;
    // The scene data version the entry loaded the scene with.
    Varn::UtfString m_sceneDataVersion;
    std::atomic<int64_t> m_stepCount{0};
    // The players' input dispatchers, registered on the router while they live.
    Varn::IntrusivePtr<GameInputDispatcher> m_gameInput;
    Varn::IntrusivePtr<CutseneInputDispatcher> m_cutsceneInput;
    // Set while both are input listeners of the application.
    bool m_inputListening = false;
};
} // namespace Tarvik
