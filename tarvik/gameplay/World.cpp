#include "tarvik/gameplay/World.h"

#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/service/EffectService.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/script/Lua.h"

namespace Tarvik
{
World::World(const Varn::WorldSetup& setup, const SceneParams& sceneParams)
    : Varn::World(setup), m_sceneParams(sceneParams)
{
    // Shadows are fitted to the level's shadow limits unless a half extent
    // is negative (no limits given); a zero half extent still focuses.
    m_shadowPreparer = Varn::MakeUnique<Varn::FocusedShadowCameraPreparer>();
    const SceneParams::Aabb& limits = m_sceneParams.m_shadowLimits;
    if (limits.halfExtent.x >= 0.0f && limits.halfExtent.y >= 0.0f && limits.halfExtent.z >= 0.0f)
        m_shadowPreparer->SetFocusBounds(limits.center, limits.halfExtent);
    if (Varn::GraphicsProxyManager* proxies = GetGraphicsProxyManager())
        proxies->SetFocusedShadowCameraPreparer(m_shadowPreparer.get());
    RegisterPlayerHandlers();
}

World::~World()
{
    // Whichever world the difficulties were applied to: until a mission
    // hands them a world again, nothing applies them to one.
    if (DifficultyDb* difficulties = DifficultyDb::GetInstance())
        difficulties->ClearWorld();
    // The players leave the list before they go: a player's teardown still
    // reaches code that looks players up (a ship's fighter mode puts its
    // weapon away, whose last aim asks for its player), and a player found
    // there while it is being destroyed would be held and freed a second time.
    {
        Varn::Vector<Varn::IntrusivePtr<Player>> leaving;
        leaving.swap(m_players);
        leaving.clear();
    }
    // The managers and services hold the world pointer: they go first, in
    // this order.
    m_weaponManager.reset();
    m_lifeTimeManager.reset();
    m_luaManager = nullptr;
    m_cameraManager.reset();
    m_turretManager.reset();
    m_towerManager.reset();
    m_aimService = nullptr;
    m_effectService = nullptr;
    m_missionService = nullptr;
    m_behaviourManager.reset();
    m_healthMemMgr = nullptr;
    m_healthManager.reset();
    m_debrisManager.reset();
    m_decalManager.reset();
    m_damageService = nullptr;
    m_ammoManager.reset();
    m_hudManager = nullptr;
    m_octree.reset();
    m_vibrationManager.reset();
    m_noSaveManager.reset();
    m_effectManager.reset();
    // The proxy manager outlives this part of the world: it must not keep
    // a pointer to the preparer that goes with it.
    if (Varn::GraphicsProxyManager* proxies = GetGraphicsProxyManager())
        proxies->SetFocusedShadowCameraPreparer(nullptr);
    m_worldFxManager.reset();
}

void World::Init()
{
    InitPhysics();
    // The logic stage steps the physics on its own worker, inside the task
    // that fetches the result: no pool thread enters the scene meanwhile.
    if (auto* backend = dynamic_cast<Varn::PhysicsPhysx*>(GetPhysics()->GetBackend()))
        backend->SetStepOnFetch(true);
    m_noSaveManager = Varn::MakeUnique<NoSaveManager>(this);
    m_cameraManager = Varn::MakeUnique<CameraManager>(this);
    m_aimService = new AimService(this);
    m_effectManager = Varn::MakeUnique<EffectManager>(this);
    m_effectService = new EffectService(this);
    m_missionService = new MissionService(this);
    m_weaponManager = Varn::MakeUnique<WeaponManager>(this);
    m_behaviourManager = Varn::MakeUnique<BehaviourManager>(this);
    m_lifeTimeManager = Varn::MakeUnique<LifeTimeManager>(this);
    m_turretManager = Varn::MakeUnique<TurretManager>(this);
    m_towerManager = Varn::MakeUnique<TowerManager>(this);
    m_decalManager = Varn::MakeUnique<DecalManager>(this);
    m_damageService = new DamageService(this);
    m_ammoManager = Varn::MakeUnique<AmmoManager>(this, m_damageService.get());
    m_debrisManager = Varn::MakeUnique<DebrisManager>(this);
    m_healthManager = Varn::MakeUnique<HealthManager>(this, m_debrisManager.get());
    m_healthMemMgr = &m_healthManager->GetHealthMemMgr();
    m_hudManager = new HudManager();
    m_worldFxManager = Varn::MakeUnique<WorldFxManager>(this);
    m_luaManager = new LuaManager(this, Varn::IntrusivePtr<Varn::Lua>(GetLua()));
    m_vibrationManager = Varn::MakeUnique<VibrationManager>(this);
    m_octree = Varn::MakeUnique<GameplayOctree>(m_sceneParams.m_boundingBox, 2);
}

void World::Update(double dt)
{
    UpdateControllers(static_cast<float>(dt));
}

void World::UpdateControllers(float dt)
{
    // The camera and weapon managers run whether or not there are players.
    for (const Varn::IntrusivePtr<Player>& player : m_players)
    {
        if (const Varn::IntrusivePtr<Varn::PlayerControllerCompound>& controller = player->GetController())
            controller->Update(dt, static_cast<double>(dt));
    }
    if (m_cameraManager)
    {
        m_cameraManager->Events(0);
        m_cameraManager->Update(dt, dt, 0);
    }
    if (m_weaponManager)
    {
        m_weaponManager->Events(0);
        m_weaponManager->Update(dt, dt, 0);
    }
    // The time warps and dissolves run in the world effects manager's own
    // update pass; the water steps here, after the weapons.
    if (m_worldFxManager)
        m_worldFxManager->UpdateWater(dt);
}

void World::SetTimeFactor(float factor) noexcept
{
    m_timeFactor = factor;
    if (Varn::SoundManager* sounds = GetSoundManager())
        sounds->SetFactor(factor);
}

HealthInstance* World::FindHealth(Varn::Entity entity) const
{
    return m_healthManager ? m_healthManager->GetHealth(entity.id) : nullptr;
}

void World::AddNoSaveEntity(Varn::Entity entity)
{
    if (m_noSaveManager)
        m_noSaveManager->Add(entity.id);
}

void World::SubmitGraphicsPacket(float realSeconds, float simulatedSeconds)
{
    Varn::GraphicsProxyManager& proxies = *GetGraphicsProxyManager();
    Varn::GraphicsScene& scene = *GetGraphicsScene();
    proxies.Update(simulatedSeconds, realSeconds);
    proxies.BeginIncomingState(scene.GetWriteState());
    proxies.FinishIncomingState();
    // The proxy manager swaps its scene's packet and lets the renderables the
    // render side is done with go back to their pools.
    if (proxies.GetGraphicsScene() == &scene)
        proxies.EndFrame();
    else
        scene.SwapIncomingState();
}

void World::RunEnginePass(EnginePass pass, float dt)
{
    Varn::EventManager& events = *GetEventManager();
    switch (pass)
    {
    case EnginePass::ENTITY_EVENTS:
        GetEntityManager()->PublishDestroyed(events);
        break;
    case EnginePass::NODE_ANIMATION:
        GetNodeAnimationManager()->ProcessDestroyedEntities(events);
        GetNodeAnimationManager()->Update(dt);
        break;
    case EnginePass::GRAPHICS_PROXY_EVENTS:
        GetGraphicsProxyManager()->ProcessDestroyedEntities(events);
        break;
    case EnginePass::SKELETON:
        GetSkeletonManager()->ProcessDestroyedEntities(events);
        GetSkeletonManager()->Update(dt);
        GetSkeletonManager()->UpdateBones();
        break;
    case EnginePass::NODE:
        GetNodeManager()->ProcessDestroyedEntities(events);
        GetNodeManager()->Update();
        break;
    case EnginePass::SKELETON_FINAL:
        GetSkeletonManager()->UpdateFromNodes();
        break;
    case EnginePass::BOUNDS:
        GetBoundsManager()->ProcessDestroyedEntities(events);
        GetBoundsManager()->Update();
        break;
    case EnginePass::SOUND:
        GetSoundManager()->ProcessRequests();
        GetSoundManager()->ProcessEvents(events);
        GetSoundManager()->UpdateScenes();
        GetSoundManager()->ApplyFactor();
        break;
    case EnginePass::OWNERSHIP_EVENTS:
        GetOwnershipManager()->ProcessDestroyedEntities(events);
        break;
    case EnginePass::OCTREE:
        GetEntityOctree()->Update();
        break;
    case EnginePass::AFFECTOR:
        GetAffectorManager()->Update(dt, *this);
        GetAffectorManager()->OnEntitiesDestroyed(events);
        break;
    }
}

void World::StartPhysics(float dt)
{
    // Only recorded: the simulation itself runs where its result is fetched,
    // on the logic stage's worker, so the logic step never shares the
    // physics world with a running simulation.
    m_pendingPhysicsDt = dt;
}

bool World::FetchPhysicsResult()
{
    Varn::Physics& physics = *GetPhysics();
    if (!physics.IsInitialised())
        return false;
    physics.Simulate(m_pendingPhysicsDt);
    return physics.WaitForStep();
}

void World::TakePhysicsResult()
{
    Varn::Physics* physics = GetPhysics();
    if (physics != nullptr && physics->IsInitialised())
        physics->FetchResults();
}

void World::ApplyPhysicsPoses()
{
    GetPhysics()->SyncTransforms(*GetNodeManager());
}

void World::FinishPhysicsStep()
{
    GetPhysics()->ProcessDestroyedEntities();
    if (TarvikContactNotify* notify = dynamic_cast<TarvikContactNotify*>(GetSetup().contactCallback))
        notify->ProcessTriggers();
}
namespace
{
void SetTeamOfWorldNodeTree(Varn::EntitiesState& state, const Varn::Node& node, uint32_t team)
{
    for (const Varn::Entity entity : node.m_entities)
    {
        if (TeamComp* comp = state.GetOrAdd<TeamComp>(entity))
            comp->m_team = team;
    }
    for (const Varn::Node* child : node.m_children)
    {
        if (child != nullptr)
            SetTeamOfWorldNodeTree(state, *child, team);
    }
}
} // namespace

void World::SetTeamOfTree(Varn::Entity entity, uint32_t team)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
    if (!state)
        return;
    if (TeamComp* comp = state->GetOrAdd<TeamComp>(entity))
        comp->m_team = team;
    if (const Varn::Node* node = GetNode(entity))
    {
        for (const Varn::Node* child : node->m_children)
        {
            if (child != nullptr)
                SetTeamOfWorldNodeTree(*state, *child, team);
        }
    }
}
} // namespace Tarvik
