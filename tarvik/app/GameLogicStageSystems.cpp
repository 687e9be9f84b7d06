// The gameplay systems set-up of the logic stage: everything a mission runs
// on, built once when the local server enters.
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/entity/EntitiesState.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsVisualizer.h"
#include "varn/resource/ResourceManager.h"

namespace Tarvik
{
namespace
{
// What the HUD's choice of controls help screen reads from the application.
HudManager::ControlsScreenInputs ReadApplicationControlsInputs()
{
    HudManager::ControlsScreenInputs inputs{TarvikApp::GetPlatform(), Varn::CONTROLLER_KEYBOARD,
                                            HudManager::PAD_CONFIRM_BUTTON};
    // The active device is the application's last-controller record; it is
    // read under the record's own lock.
    if (const auto* app = dynamic_cast<const TarvikApp*>(Varn::ApplicationAbstract::GetCurrent()))
        inputs.lastControllerKind = app->GetActiveDevice().type;
    // The desktop pads keep confirm on "pad_a": no platform this game runs on
    // swaps confirm and cancel.
    return inputs;
}
} // namespace

void GameLogicStage::InitSystems(World* world, Varn::GuiScene* hudScene, TarvikContactNotify* contactNotify,
                                 const Varn::StreamRegistry::StreamList& saveData, SoundClient* soundClient)
{
    m_world = world;
    m_hudScene = hudScene;
    m_contactNotify = contactNotify;
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::Physics* physics = world->GetPhysics();

    CreateSoundServer(world->GetSetup().soundLibrary);
    CreateServices(state.get());
    // The services are Lua globals: they exist before the mission's scripts run.
    InitLua();

    m_physicsVisualizer = new Varn::PhysicsVisualizer(physics, world);
    m_entitySystem = new EntitySystem(world);
    m_mission = Varn::MakeUnique<Mission>(world, m_entitySystem.get());
    m_moveSystem = new MoveSystem(state.get(), world);
    m_aiSystem = new AISystem(world);
    m_pathPlannerSystem = new PathPlannerSystem(world);
    m_bossMovementSystem = new BossMovementSystem(world);
    m_nodeCullerSystem = new NodeCullerSystem(state.get(), world);
    m_highlightManager = new HighlightManager(world);

    world->SetNodeCullerSystem(m_nodeCullerSystem.get());
    world->SetAISystem(m_aiSystem.get());
    world->SetMoveSystem(m_moveSystem.get());
    world->SetPathPlannerSystem(m_pathPlannerSystem.get());

    Varn::IntrusivePtr<Varn::OgreDataStream> ammoLimits =
        Varn::OpenResourceStream(WeaponManager::AMMO_LIMITS_FILE);
    world->GetWeaponManager()->LoadAmmoLimits(ammoLimits.get());

    for (Varn::Cms::Node* node : std::initializer_list<Varn::Cms::Node*>{
             m_entitySystem.get(),       m_mission.get(),       world->GetLuaManager(),
             m_behaviorService.get(),    m_entityService.get(), m_moveService.get(),
             m_findService.get(),        m_teamService.get(),   m_bossMovementService.get(),
             world->GetEffectService(),  m_playerService.get(), world->GetMissionService(),
             m_cameraService.get(),      m_guiService.get(),    m_nodeCullerSystem.get(),
             m_aiSystem.get(),           m_soundServer.get(),   m_pathPlannerSystem.get(),
             m_bossMovementSystem.get(), m_moveSystem.get(),    m_highlightManager.get()})
        RegisterNode(node);
    // The towers' fence keeper, before the level brings its towers.
    RegisterNode(&world->GetTowerManager()->GetBuildingsInfoKeeper());

    world->GetHudManager()->SetWorld(world);
    world->GetHudManager()->SetControlsScreenInputsSource(ReadApplicationControlsInputs);
    world->GetMissionService()->SetMission(m_mission.get());

    if (m_missionUrl.IsFromSave() && !saveData.empty())
    {
        // The load borrows the package's entries; the caller keeps its list.
        Varn::StreamRegistry::StreamList package(saveData);
        m_levelLoaded = m_mission->LoadFromSave(m_missionUrl.GetCampaignName(), package);
    }
    else
        m_levelLoaded = m_mission->LoadNew(m_missionUrl.GetMissionName());
    if (m_levelLoaded)
        m_mission->StartMissionDifficulty(m_missionUrl.GetCampaignName());
    // A saved game finds its water under the maps folder of the save's version.
    world->GetWorldFxManager()->LoadWater(m_missionUrl.GetMissionName(), m_mission->GetContentVersion());

    m_cameraService->SetCameraManager(world->GetCameraManager());

    world->GetHudManager()->Init(hudScene, soundClient);
    RegisterNode(world->GetHudManager());

    m_pathRenderableSystem = new PathRenderableSystem(world);
    m_gridRenderableSystem = new GridRenderableSystem(state.get(), world);
    m_damageRenderableSystem = new DamageRenderableSystem(world);
    m_pathGraphManager = new PathGraphManager(world, world->GetHudManager());
    RegisterNode(m_gridRenderableSystem.get());
    RegisterNode(m_pathRenderableSystem.get());
    RegisterNode(m_damageRenderableSystem.get());
    RegisterNode(m_pathGraphManager.get());
    // The HUD's elements (action menus, crosshairs, the cut-scene element)
    // after the stage's own nodes.
    world->GetHudManager()->RegisterElements();

    m_worker = std::thread([this]() { RunPhysicsTasks(); });
}

void GameLogicStage::CreateSoundServer(Varn::SoundLibrary* library)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    m_soundServer = new SoundServer(state.get(), library);
}

void GameLogicStage::CreateServices(Varn::EntitiesState* state)
{
    World* world = m_world;
    m_animationService = new AnimationService(world);
    m_behaviorService = new BehaviorService(world);
    m_entityService = new EntityService(world);
    m_moveService = new MoveService(world);
    m_findService = new FindService(world);
    m_teamService = new TeamService(world);
    m_bossMovementService = new BossMovementService(world);
    m_weaponService = new WeaponService(world);
    m_playerService = new PlayerService(world);
    m_cameraService = new CameraService(world);
    m_soundService = new SoundService(state, m_soundServer.get(), world->GetSoundManager());
    m_logService = new LogService(state);
    m_guiService = new GuiService(state, m_hudScene);
}
} // namespace Tarvik
