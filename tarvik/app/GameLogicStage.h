#pragma once
// The object through which the local server advances the game world by one
// logic step. It holds the gameplay systems, the services scripts reach, the
// mission, the sound server, the physics visualiser, the path graph and
// highlight managers, and runs each step's physics on a worker thread of its
// own, one step behind the logic.
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/GridRenderableSystem.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"
#include "varn/UniquePtr.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Node.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/entity/Entity.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Varn
{
class DynamicGeometryTarget;
class EntitiesState;
class GuiScene;
class Physics;
class PhysicsVisualizer;
class SoundLibrary;
} // namespace Varn

namespace Tarvik
{
class HighlightManager;
class Mission;
class SoundClient;
class TarvikContactNotify;
class World;

class GameLogicStage : public Varn::Cms::Node
{
public:
    // Registers the SaveGameMsg handler (the checkpoint request).
    explicit GameLogicStage(const MissionUrl& missionUrl);
    // Waits for the checkpoint and the last physics task, ends the worker,
    // detaches the systems from the world and releases everything.
    ~GameLogicStage() override;
    GameLogicStage(const GameLogicStage&) = delete;
    GameLogicStage& operator=(const GameLogicStage&) = delete;

    // ---- Set-up (once, by the local server's enter step, after the stage is registered) ----
    // Systems, services, sound server, Lua API, mission (new or from saveData),
    // HUD, path graph, highlight manager and physics visualiser; starts the
    // physics worker last.
    void InitSystems(World* world, Varn::GuiScene* hudScene, TarvikContactNotify* contactNotify,
                     const Varn::StreamRegistry::StreamList& saveData, SoundClient* soundClient);
    // Whether InitSystems read the level (or the saved mission) completely.
    bool IsLevelLoaded() const noexcept { return m_levelLoaded; }
    void CreateSoundServer(Varn::SoundLibrary* library);
    // The thirteen services, in their fixed order.
    void CreateServices(Varn::EntitiesState* state);
    // Lua classes, the service globals, GetLogicTime, INVALID_ID and the
    // framework scripts (defined in GameLogicStageLua.cpp).
    void InitLua();

    // ---- Per step and per tick (the local server's thread) ----
    // One logic step of dt simulated seconds; realDt is the tick's real step
    // for its first step, else 0. packetPrepared is the pending preparation
    // of the graphics packet (may be empty); dispatchInput dispatches the
    // queued events of the game's input dispatcher (may be empty).
    void Step(float dt, float realDt, const boost::shared_future<void>& packetPrepared,
              const std::function<void()>& dispatchInput);
    // The same with no packet preparation pending.
    void Step(float dt, float realDt, const std::function<void()>& dispatchInput);
    // The path events of the tick, before the render update.
    void UpdatePathEvents();
    // The render-side systems and the debug canvas; a task-pool thread runs
    // it while the server thread updates its GUI.
    void RenderUpdate(float realSeconds, Varn::DynamicGeometryTarget* canvas);
    // The tick's render update on the task pool and the GUI work around it:
    // actOnWorld (the GUI work that reaches the world) runs on this thread
    // first, then the render update runs beside writeGui, which touches the
    // GUI only. Returns once both are done.
    void RenderTick(float realSeconds, Varn::DynamicGeometryTarget* canvas,
                    const std::function<void()>& actOnWorld, const std::function<void()>& writeGui);

    // ---- Physics fallbacks (also run by the step) ----
    // Moves every active dynamic body's node by its velocities over dt.
    void ExtrapolateBodies(float dt);
    // Destroys debris that keeps bouncing back and forth against chunks.
    void GuardDebrisJitter();
    // Forgets the process-wide jitter table (between worlds and tests).
    static void ResetDebrisJitter();

    // The checkpoint of the step that found it requested: the mission's save
    // package, handed to the save request processor under the campaign's name.
    void StoreCheckpoint();
    // Logs how the last checkpoint's store went, once it is known.
    void PollCheckpoint();

    // ---- Access ----
    World* GetWorld() const noexcept { return m_world; }
    Mission* GetMission() const noexcept { return m_mission.get(); }
    const MissionUrl& GetMissionUrl() const noexcept { return m_missionUrl; }
    Varn::GuiScene* GetHudScene() const noexcept { return m_hudScene; }
    TarvikContactNotify* GetContactNotify() const noexcept { return m_contactNotify; }
    bool IsCheckpointRequested() const noexcept { return m_checkpointRequested != 0; }
    bool GetPhysicsResult() const noexcept { return m_physicsResult != 0; }
    Varn::PhysicsVisualizer* GetPhysicsVisualizer() const noexcept { return m_physicsVisualizer.get(); }
    SoundServer* GetSoundServer() const noexcept { return m_soundServer.get(); }
    PathGraphManager* GetPathGraphManager() const noexcept { return m_pathGraphManager.get(); }
    HighlightManager* GetHighlightManager() const noexcept { return m_highlightManager.get(); }

    MoveSystem* GetMoveSystem() const noexcept { return m_moveSystem.get(); }
    EntitySystem* GetEntitySystem() const noexcept { return m_entitySystem.get(); }
    NodeCullerSystem* GetNodeCullerSystem() const noexcept { return m_nodeCullerSystem.get(); }
    AISystem* GetAISystem() const noexcept { return m_aiSystem.get(); }
    PathPlannerSystem* GetPathPlannerSystem() const noexcept { return m_pathPlannerSystem.get(); }
    BossMovementSystem* GetBossMovementSystem() const noexcept { return m_bossMovementSystem.get(); }
    PathRenderableSystem* GetPathRenderableSystem() const noexcept { return m_pathRenderableSystem.get(); }
    GridRenderableSystem* GetGridRenderableSystem() const noexcept { return m_gridRenderableSystem.get(); }
    DamageRenderableSystem* GetDamageRenderableSystem() const noexcept
    {
        return m_damageRenderableSystem.get();
    }

    AnimationService* GetAnimationService() const noexcept { return m_animationService.get(); }
    BehaviorService* GetBehaviorService() const noexcept { return m_behaviorService.get(); }
    EntityService* GetEntityService() const noexcept { return m_entityService.get(); }
    FindService* GetFindService() const noexcept { return m_findService.get(); }
    TeamService* GetTeamService() const noexcept { return m_teamService.get(); }
    BossMovementService* GetBossMovementService() const noexcept { return m_bossMovementService.get(); }
    PlayerService* GetPlayerService() const noexcept { return m_playerService.get(); }
    CameraService* GetCameraService() const noexcept { return m_cameraService.get(); }
    MoveService* GetMoveService() const noexcept { return m_moveService.get(); }
    WeaponService* GetWeaponService() const noexcept { return m_weaponService.get(); }
    SoundService* GetSoundService() const noexcept { return m_soundService.get(); }
    LogService* GetLogService() const noexcept { return m_logService.get(); }
    GuiService* GetGuiService() const noexcept { return m_guiService.get(); }

protected:
    // The worker thread's body: runs queued physics tasks until the queue is
    // closed and empty.
    void RunPhysicsTasks();
    // Hands a task to the worker; false when the queue is closed.
    bool QueuePhysicsTask(boost::packaged_task<bool()>&& task);
    // The futures' side of the step (GameLogicStageTasks.cpp): takes the
    // result of the last physics fetch into m_physicsResult, false when none
    // was pending; queues the next fetch on the worker; waits for a pending
    // packet preparation.
    bool CollectPhysicsResult();
    void QueuePhysicsFetch();
    // The fetch itself, on the worker: the simulation's result and the
    // visualiser's lines.
    bool FetchPhysics();
    static void WaitForPacket(const boost::shared_future<void>& packetPrepared);
    void OnSaveGame(Varn::Cms::Message& message);

    bool m_levelLoaded = false;

    // Systems.
    Varn::IntrusivePtr<MoveSystem> m_moveSystem;
    Varn::IntrusivePtr<EntitySystem> m_entitySystem;
    Varn::IntrusivePtr<NodeCullerSystem> m_nodeCullerSystem;
    Varn::IntrusivePtr<AISystem> m_aiSystem;
    Varn::IntrusivePtr<PathPlannerSystem> m_pathPlannerSystem;
    Varn::IntrusivePtr<BossMovementSystem> m_bossMovementSystem;
    Varn::IntrusivePtr<PathRenderableSystem> m_pathRenderableSystem;
    Varn::IntrusivePtr<GridRenderableSystem> m_gridRenderableSystem;
    Varn::IntrusivePtr<DamageRenderableSystem> m_damageRenderableSystem;
    // Services.
    Varn::IntrusivePtr<AnimationService> m_animationService;
    Varn::IntrusivePtr<BehaviorService> m_behaviorService;
    Varn::IntrusivePtr<EntityService> m_entityService;
    Varn::IntrusivePtr<FindService> m_findService;
    Varn::IntrusivePtr<TeamService> m_teamService;
    Varn::IntrusivePtr<BossMovementService> m_bossMovementService;
    Varn::IntrusivePtr<PlayerService> m_playerService;
    Varn::IntrusivePtr<CameraService> m_cameraService;
    Varn::IntrusivePtr<MoveService> m_moveService;
    Varn::IntrusivePtr<WeaponService> m_weaponService;
    Varn::IntrusivePtr<SoundService> m_soundService;
    Varn::IntrusivePtr<LogService> m_logService;
    Varn::IntrusivePtr<GuiService> m_guiService;
    // Sole owner.
    Varn::UniquePtr<Mission> m_mission;
    World* m_world = nullptr;
    Varn::GuiScene* m_hudScene = nullptr;
    MissionUrl m_missionUrl;
    TarvikContactNotify* m_contactNotify = nullptr;
    Varn::IntrusivePtr<SoundServer> m_soundServer;
    Varn::IntrusivePtr<Varn::PhysicsVisualizer> m_physicsVisualizer;
    Varn::IntrusivePtr<PathGraphManager> m_pathGraphManager;
    Varn::IntrusivePtr<HighlightManager> m_highlightManager;
    uint8_t m_physicsResult = 0;
    uint8_t m_checkpointRequested = 0;
    // The hand-over to the worker thread: closed by the destructor.
    std::mutex m_physicsTasksMutex;
    std::condition_variable m_physicsTasksReady;
    // The queued physics tasks, the future of the last one queued and the
    // completion of the last checkpoint. Held apart: boost's future header
    // is costly for this header's users.
    struct Futures;
    static std::shared_ptr<Futures> NewFutures();
    std::shared_ptr<Futures> m_futures;
    bool m_physicsTasksClosed = false;
    std::thread m_worker;
};
} // namespace Tarvik
