#include "tarvik/gameplay/World.h"

#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/TarvikContactNotify.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysicsPhysx.h"

namespace Tarvik
{
World::World(const Varn::WorldSetup& setup, const SceneParams& sceneParams)
    : Varn::World(setup), m_sceneParams(sceneParams)
{
}

World::~World()
{
    // The services and managers hold the world pointer: they go first.
    m_damageService = nullptr;
    m_missionService = nullptr;
    m_effectService = nullptr;
    m_aimService = nullptr;
    m_luaManager = nullptr;
    m_hudManager = nullptr;
}

void World::Init()
{
    InitPhysics();
    // The logic stage steps the physics on its own worker, inside the task
    // that fetches the result: no pool thread enters the scene meanwhile.
    if (auto* backend = dynamic_cast<Varn::PhysicsPhysx*>(GetPhysics()->GetBackend()))
        backend->SetStepOnFetch(true);
    m_cameraManager.reset(new CameraManager());
    m_weaponManager.reset(new WeaponManager());
    m_worldFxManager.reset(new WorldFxManager());
    m_hudManager = new HudManager();
    m_luaManager = new LuaManager();
    m_lifeTimeManager.reset(new LifeTimeManager());
    m_vibrationManager.reset(new VibrationManager());
    m_shockwaveManager.reset(new ShockwaveManager());
    m_effectManager.reset(new EffectManager());
    m_healthManager.reset(new HealthManager());
    m_debrisManager.reset(new DebrisManager());
    m_ammoManager.reset(new AmmoManager());
    m_behaviourManager.reset(new BehaviourManager());
    m_decalManager.reset(new DecalManager());
    m_turretManager.reset(new TurretManager());
    m_towerManager.reset(new TowerManager());
    m_noSaveManager.reset(new NoSaveManager());
    m_aimService = new AimService(this);
    m_effectService = new EffectService(this);
    m_missionService = new MissionService(this);
    m_damageService = new DamageService(this);
}

void World::Update(double /*dt*/)
{
    // The engine managers run as separate passes of the logic step, and the
    // graphics packet is submitted once per tick (SubmitGraphicsPacket);
    // the gameplay side has no per-step work of its own yet.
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
    return physics.FetchResults();
}

void World::ApplyPhysicsPoses()
{
    GetPhysics()->SyncTransforms(*GetNodeManager());
}

void World::FinishPhysicsStep()
{
    GetPhysics()->ProcessDestroyedEntities();
    if (TarvikContactNotify* notify = dynamic_cast<TarvikContactNotify*>(GetSetup().contactCallback))
        notify->Flush();
}
} // namespace Tarvik
