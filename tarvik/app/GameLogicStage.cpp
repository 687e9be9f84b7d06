#include "tarvik/app/GameLogicStage.h"

#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsEventRecords.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsVisualizer.h"


#include <cmath>
#include <deque>
#include <unordered_map>

namespace Tarvik
{
namespace
{
constexpr float NORMALISE_EPSILON = 1.1920929e-7f;
// More consecutive reversals than this destroy a debris body.
constexpr int32_t MAX_REVERSALS = 4;

struct JitterEntry
{
    Varn::Math::Vector3<float> direction;
    int32_t reversals = 0;
};

// Kept for the process, like the bodies' debris history it tracks; only the
// local server's thread uses it.
std::unordered_map<uint32_t, JitterEntry>& JitterTable()
{
    static std::unordered_map<uint32_t, JitterEntry>* table = []()
    {
        auto* created = new std::unordered_map<uint32_t, JitterEntry>(16);
        created->max_load_factor(1.0f);
        return created;
    }();
    return *table;
}

bool IsSaveDisabled()
{
    bool disabled = false;
    if (Varn::Config* config = Varn::Config::GetInstance())
        config->GetValue<bool>("disable_save", disabled, false);
    return disabled;
}

template <class T>
void Events(T* passes, uint32_t pass = 0)
{
    if (passes != nullptr)
        passes->Events(pass);
}

template <class T>
void Update(T* passes, float dt, float realDt = 0.0f, uint32_t pass = 0)
{
    if (passes != nullptr)
        passes->Update(dt, realDt, pass);
}
} // namespace

GameLogicStage::GameLogicStage(const MissionUrl& missionUrl)
    : m_missionUrl(missionUrl), m_futures(NewFutures())
{
    RegisterHandler(Varn::GetTypeId<SaveGameMsg>(),
                    [this](Varn::Cms::Message& message) { OnSaveGame(message); });
}

GameLogicStage::~GameLogicStage()
{
    CollectPhysicsResult();
    {
        std::lock_guard<std::mutex> lock(m_physicsTasksMutex);
        m_physicsTasksClosed = true;
    }
    m_physicsTasksReady.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_damageRenderableSystem = nullptr;
    m_pathRenderableSystem = nullptr;
    m_gridRenderableSystem = nullptr;
    if (m_world != nullptr)
    {
        if (HudManager* hud = m_world->GetHudManager())
        {
            hud->Shutdown();
            UnregisterNode(hud);
        }
        m_world->SetNodeCullerSystem(nullptr);
        m_world->SetAISystem(nullptr);
        m_world->SetMoveSystem(nullptr);
        m_world->SetPathPlannerSystem(nullptr);
        if (MissionService* missions = m_world->GetMissionService())
            missions->SetMission(nullptr);
    }
    m_mission.reset();
    // The systems, then the services in the order they were made; each
    // leaves the router as it goes, so nothing still queued reaches it.
    m_nodeCullerSystem = nullptr;
    m_moveSystem = nullptr;
    m_aiSystem = nullptr;
    m_pathPlannerSystem = nullptr;
    m_bossMovementSystem = nullptr;
    m_entitySystem = nullptr;
    m_animationService = nullptr;
    m_behaviorService = nullptr;
    m_entityService = nullptr;
    m_moveService = nullptr;
    m_findService = nullptr;
    m_teamService = nullptr;
    m_bossMovementService = nullptr;
    m_weaponService = nullptr;
    m_playerService = nullptr;
    m_cameraService = nullptr;
    m_soundService = nullptr;
    m_logService = nullptr;
    m_guiService = nullptr;
    m_soundServer = nullptr;
    m_pathGraphManager = nullptr;
    m_highlightManager = nullptr;
    if (m_physicsVisualizer != nullptr && m_physicsVisualizer->IsEnabled())
        m_physicsVisualizer->Disable();
    m_physicsVisualizer = nullptr;
}

void GameLogicStage::OnSaveGame(Varn::Cms::Message& /*message*/)
{
    if (!IsSaveDisabled())
    {
        m_checkpointRequested = 1;
        return;
    }
    Post(Varn::Cms::ALL_NODES | Varn::Cms::LINK_LOCAL,
         Varn::IntrusivePtr<Varn::Cms::Message>(new SaveGatherFinishedMsg()));
}

bool GameLogicStage::FetchPhysics()
{
    const bool result = m_world->FetchPhysicsResult();
    if (m_physicsVisualizer != nullptr)
        m_physicsVisualizer->CaptureLines();
    return result;
}

void GameLogicStage::Step(float dt, float realDt, const boost::shared_future<void>& packetPrepared,
                          const std::function<void()>& dispatchInput)
{
    if (m_world == nullptr)
        return;
    World& world = *m_world;

    FrameTimeStats::PushFrame(DeveloperGui::LOGIC_LOOP, DeveloperGui::Now());
    if (CollectPhysicsResult())
    {
        // The step ran on the worker; its contacts and triggers reach the
        // callback here, on this state's thread.
        world.TakePhysicsResult();
    }
    if (m_checkpointRequested != 0)
    {
        StoreCheckpoint();
        m_checkpointRequested = 0;
    }
    PollCheckpoint();
    if (m_physicsResult != 0)
        world.ApplyPhysicsPoses();
    else
        ExtrapolateBodies(dt);
    world.FinishPhysicsStep();
    world.StartPhysics(dt);

    Events(world.GetLifeTimeManager());
    Update(world.GetLifeTimeManager(), dt);
    Update(m_entitySystem.get(), dt);
    Update(world.GetVibrationManager(), dt);
    Update(world.GetShockwaveManager(), dt);
    WaitForPacket(packetPrepared);
    Update(m_nodeCullerSystem.get(), dt);
    Update(m_pathPlannerSystem.get(), dt);
    Update(m_nodeCullerSystem.get(), dt, 0.0f, 1);
    if (m_mission != nullptr)
        m_mission->Update(dt);
    Events(world.GetShockwaveManager());
    Update(world.GetShockwaveManager(), dt, 0.0f, 1);
    GuardDebrisJitter();
    Update(m_moveSystem.get(), dt);
    Update(m_aiSystem.get(), dt);
    Update(m_bossMovementSystem.get(), dt);
    Events(m_damageRenderableSystem.get());
    if (Varn::Cms::Router* router = GetRouter())
        router->Update(dt);
    world.RunEnginePass(World::EnginePass::ENTITY_EVENTS, dt);
    Events(world.GetLuaManager(), 0);
    Events(world.GetLuaManager(), 1);
    Update(world.GetLuaManager(), dt);
    // The shots fly and hit before the damage step, so a hit's damage lands
    // in the frame of the hit; ammunition of destroyed entities is dropped
    // before it could fly once more.
    Events(world.GetAmmoManager());
    Update(world.GetAmmoManager(), dt);
    Events(world.GetHealthManager());
    Update(world.GetHealthManager(), dt);
    Events(m_highlightManager.get(), 0);
    Events(world.GetLuaManager(), 2);
    Update(world.GetDebrisManager(), dt);
    // The budget evicts before the destroyed effects are forgotten; the
    // effects of this frame's hits and debris are already made.
    Update(world.GetEffectManager(), dt);
    Events(world.GetEffectManager());
    Events(world.GetBehaviourManager());
    Update(world.GetBehaviourManager(), dt);
    Events(m_highlightManager.get(), 1);
    Update(m_highlightManager.get(), realDt, realDt);
    Events(world.GetHealthManager(), 1);
    Events(world.GetDecalManager());
    Update(world.GetDecalManager(), dt);
    Events(world.GetTurretManager());
    Update(world.GetTurretManager(), dt);
    Events(world.GetTowerManager());
    Update(world.GetTowerManager(), dt);
    if (HudManager* hud = world.GetHudManager(); hud != nullptr && hud->IsInitialised())
    {
        hud->Events(0);
        hud->Update(dt, realDt, 0);
    }
    Events(m_gridRenderableSystem.get());
    Update(m_gridRenderableSystem.get(), dt);
    Update(m_pathGraphManager.get(), dt);
    Events(world.GetNoSaveManager());
    if (dispatchInput)
        dispatchInput();
    world.UpdateControllers(dt);

    // The simulation started above runs on the worker from here on; the
    // next step waits for it before anything reads or writes the bodies.
    QueuePhysicsFetch();

    world.RunEnginePass(World::EnginePass::NODE_ANIMATION, dt);
    world.RunEnginePass(World::EnginePass::GRAPHICS_PROXY_EVENTS, dt);
    world.RunEnginePass(World::EnginePass::SKELETON, dt);
    world.RunEnginePass(World::EnginePass::NODE, dt);
    world.RunEnginePass(World::EnginePass::SKELETON_FINAL, dt);
    Update(world.GetTurretManager(), dt, 0.0f, 1);
    world.RunEnginePass(World::EnginePass::BOUNDS, dt);
    world.RunEnginePass(World::EnginePass::SOUND, dt);
    world.RunEnginePass(World::EnginePass::OWNERSHIP_EVENTS, dt);
    world.RunEnginePass(World::EnginePass::OCTREE, dt);
    world.RunEnginePass(World::EnginePass::AFFECTOR, dt);
    Update(world.GetTurretManager(), dt, 0.0f, 2);
}

void GameLogicStage::UpdatePathEvents()
{
    Events(m_pathRenderableSystem.get());
    Events(m_pathGraphManager.get());
}

void GameLogicStage::RenderUpdate(float realSeconds, Varn::DynamicGeometryTarget* canvas)
{
    Update(m_pathRenderableSystem.get(), realSeconds, realSeconds);
    Update(m_damageRenderableSystem.get(), realSeconds, realSeconds);
    Update(m_gridRenderableSystem.get(), realSeconds, realSeconds, 1);
    if (canvas != nullptr)
    {
        Varn::DebugPrimitiveRenderer& drawer = Varn::DebugPrimitiveRenderer::GetInstance();
        drawer.Update(*canvas, realSeconds);
        // The canvas is culled by its entity's box: it must hold what was
        // drawn, wherever in the level that is (the entity stays at the
        // origin, so its own box is the drawn one).
        auto* proxy = dynamic_cast<Varn::DynamicRenderableProxy*>(canvas);
        if (proxy != nullptr && m_world != nullptr && !drawer.GetDrawnBounds().IsEmpty())
        {
            const Varn::BoundsHandle bounds = m_world->GetBounds(proxy->GetEntity());
            if (!bounds.IsNull())
                bounds.SetLocalAabb(drawer.GetDrawnBounds());
        }
    }
    if (m_physicsVisualizer != nullptr)
        m_physicsVisualizer->Update();
}

void GameLogicStage::ExtrapolateBodies(float dt)
{
    if (m_world == nullptr || m_world->GetPhysics() == nullptr ||
        m_world->GetPhysics()->GetBackend() == nullptr)
        return;
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;
    Varn::Vector<Varn::PhysicsObject*> bodies;
    m_world->GetPhysics()->GetBackend()->GetObjects(bodies);
    for (Varn::PhysicsObject* body : bodies)
    {
        const uint8_t kind = body->GetCreateFlags();
        if ((kind & Varn::PhysicsObject::CREATE_DYNAMIC) == 0 ||
            (kind & Varn::PhysicsObject::CREATE_KINEMATIC) != 0 || body->IsSleeping())
            continue;
        Varn::Node* node = m_world->GetNode(Varn::Entity(body->GetEntity()));
        if (node == nullptr)
            continue;
        const Vec3 v = body->GetLinearVelocity();
        const Vec3 w = body->GetAngularVelocity();
        // Both motions apply on their own: a body that only slides still
        // moves (the node staying put would freeze it until the next result).
        Quat orientation = node->GetDerivedOrientation();
        Vec3 position = node->GetDerivedPosition();
        if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f)
        {
            const Varn::Math::Transform mass = body->GetLocalMassTransform();
            const Quat& c = mass.orientation;
            const Vec3& o = mass.position;
            const Quat g = orientation * c;
            Vec3 m = position + orientation * o;
            const float speed = w.Length();
            const float half = speed * dt * 0.5f;
            const float s = std::sin(half) / speed;
            Quat q = Quat(std::cos(half), w.x * s, w.y * s, w.z * s) * g;
            const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            if (length > NORMALISE_EPSILON)
                q = Quat(q.w / length, q.x / length, q.y / length, q.z / length);
            m += v * dt;
            orientation = q * c.Conjugate();
            position = m - orientation * o;
        }
        else
            position += v * dt;
        if (Varn::Node* parent = node->m_parent)
        {
            const Quat inverse = parent->GetDerivedOrientation().Conjugate();
            orientation = inverse * orientation;
            position = inverse * (position - parent->GetDerivedPosition());
        }
        Varn::Math::Transform transform;
        transform.orientation = orientation;
        transform.position = position;
        transform.scale = node->GetScale();
        node->SetTransform(transform);
        node->Update();
    }
}

void GameLogicStage::GuardDebrisJitter()
{
    if (m_world == nullptr || m_world->GetPhysics() == nullptr)
        return;
    Varn::Physics& physics = *m_world->GetPhysics();
    const uint8_t debris = Varn::Physics::GroupIdFromName("debris");
    const uint8_t chunkBuilder = Varn::Physics::GroupIdFromName("chunk_builder");
    const uint8_t chunk = Varn::Physics::GroupIdFromName("chunk");
    const auto isChunk = [chunk, chunkBuilder](uint8_t group)
    { return group == chunk || group == chunkBuilder; };
    std::unordered_map<uint32_t, JitterEntry>& table = JitterTable();

    Varn::EventManager& events = *m_world->GetEventManager();
    uint64_t bytes = 0;
    const auto* records =
        static_cast<const Varn::ContactPointEvent*>(events.BeginRead(Varn::CHANNEL_CONTACT_POINTS, bytes));
    const uint64_t count = records != nullptr ? bytes / sizeof(Varn::ContactPointEvent) : 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const Varn::ContactPointEvent& contact = records[i];
        int32_t debrisEntity = -1;
        if (contact.groupA == debris && isChunk(contact.groupB))
            debrisEntity = contact.entityA;
        else if (contact.groupB == debris && isChunk(contact.groupA))
            debrisEntity = contact.entityB;
        if (debrisEntity >= 0)
            table.emplace(static_cast<uint32_t>(debrisEntity), JitterEntry());
    }
    events.EndRead(Varn::CHANNEL_CONTACT_POINTS);

    for (auto entry = table.begin(); entry != table.end();)
    {
        const Varn::Entity entity(entry->first);
        Varn::PhysicsObject* body = physics.GetObject(entry->first);
        if (body == nullptr || !m_world->IsEntityAlive(entity))
        {
            entry = table.erase(entry);
            continue;
        }
        Varn::Math::Vector3<float> direction = body->GetLinearVelocity();
        if (direction.Length() > NORMALISE_EPSILON)
            direction.Normalise();
        JitterEntry& jitter = entry->second;
        jitter.reversals = direction.Dot(jitter.direction) < 0.0f ? jitter.reversals + 1 : 0;
        jitter.direction = direction;
        if (jitter.reversals > MAX_REVERSALS)
            m_world->DestroyEntity(entity);
        ++entry;
    }
}

void GameLogicStage::ResetDebrisJitter()
{
    JitterTable().clear();
}

} // namespace Tarvik
