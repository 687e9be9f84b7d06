// labels: unit
// The logic step of the local server's game logic stage: the order of its
// passes, the physics hand-off to the stage's worker, the extrapolation of
// bodies without a physics result, the debris jitter guard, the checkpoint
// request and the stage's destruction.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/app/SaveMsgs.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/mission/Mission.h"

#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PxContactNotify.h"

#include <boost/thread/future.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;
using EnginePass = Tarvik::World::EnginePass;

// What the fakes saw, in order.
class PassLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_entries);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A gameplay object that writes its passes to the log: "name.events<pass>"
// and "name.update<pass>"; the highlight and HUD updates also give their real step.
template <class T>
class Recording : public T
{
public:
    template <class... Args>
    Recording(PassLog& log, const char* name, Args&&... args)
        : T(std::forward<Args>(args)...), m_log(log), m_name(name)
    {
    }
    void Events(uint32_t pass) override { m_log.Add(m_name + ".events" + std::to_string(pass)); }
    void Update(float dt, float realDt, uint32_t pass) override
    {
        std::ostringstream entry;
        entry << m_name << ".update" << pass;
        if (m_name == "highlight" || m_name == "hud")
            entry << " dt=" << dt << " r=" << realDt;
        m_log.Add(entry.str());
    }

private:
    PassLog& m_log;
    std::string m_name;
};

class RecordingMission : public Tarvik::Mission
{
public:
    RecordingMission(PassLog& log, Tarvik::World* world) : Tarvik::Mission(world, nullptr), m_log(log) {}
    void Update(float) override { m_log.Add("mission.update"); }

private:
    PassLog& m_log;
};

// The game world with recording managers and engine passes. The physics
// result is fetched on the worker: it is not logged (it runs alongside the
// step) but counted, with the thread it ran on.
class RecordingWorld : public Tarvik::World
{
public:
    using Tarvik::World::World;

    void Record(PassLog* log)
    {
        m_log = log;
        PassLog& l = *log;
        m_lifeTimeManager = Varn::MakeUnique<Recording<Tarvik::LifeTimeManager>>(l, "lifetime", this);
        m_vibrationManager = Varn::MakeUnique<Recording<Tarvik::VibrationManager>>(l, "vibration", this);
        m_worldFxManager = Varn::MakeUnique<Recording<Tarvik::WorldFxManager>>(l, "shockwave", this);
        m_effectManager = Varn::MakeUnique<Recording<Tarvik::EffectManager>>(l, "effect", this);
        m_healthManager = Varn::MakeUnique<Recording<Tarvik::HealthManager>>(l, "health", this, nullptr);
        m_debrisManager = Varn::MakeUnique<Recording<Tarvik::DebrisManager>>(l, "debris", this);
        m_ammoManager = Varn::MakeUnique<Recording<Tarvik::AmmoManager>>(l, "ammo", this);
        m_behaviourManager = Varn::MakeUnique<Recording<Tarvik::BehaviourManager>>(l, "behaviour", this);
        m_decalManager = Varn::MakeUnique<Recording<Tarvik::DecalManager>>(l, "decal", this);
        m_turretManager = Varn::MakeUnique<Recording<Tarvik::TurretManager>>(l, "turret", this);
        m_towerManager = Varn::MakeUnique<Recording<Tarvik::TowerManager>>(l, "tower", this);
        m_noSaveManager = Varn::MakeUnique<Recording<Tarvik::NoSaveManager>>(l, "nosave", this);
        m_luaManager = new Recording<Tarvik::LuaManager>(l, "lua", this, Varn::IntrusivePtr<Varn::Lua>());
        m_hudManager = new Recording<Tarvik::HudManager>(l, "hud");
    }

    void UpdateControllers(float) override { m_log->Add("world.update"); }
    void RunEnginePass(EnginePass pass, float) override
    {
        static const char* const NAMES[] = {"entity",    "nodeanimation", "proxy",   "skeleton",
                                            "node",      "skeletonfinal", "bounds",  "sound",
                                            "ownership", "octree",        "affector"};
        m_log->Add(std::string("engine.") + NAMES[static_cast<int>(pass)]);
    }
    void StartPhysics(float) override { m_log->Add("physics.start"); }
    void ApplyPhysicsPoses() override { m_log->Add("physics.apply"); }
    void FinishPhysicsStep() override { m_log->Add("physics.finish"); }
    bool FetchPhysicsResult() override
    {
        if (m_fetchDelay.count() > 0)
            std::this_thread::sleep_for(m_fetchDelay);
        m_fetchThread = std::this_thread::get_id();
        ++m_fetches;
        return m_fetchResult.load();
    }

    PassLog* m_log = nullptr;
    std::atomic<bool> m_fetchResult{true};
    std::atomic<int> m_fetches{0};
    std::thread::id m_fetchThread;
    std::chrono::milliseconds m_fetchDelay{0};
};

// The stage with recording systems, built without the set-up (which would
// make the real ones); the worker runs as the set-up starts it.
class TestStage : public Tarvik::GameLogicStage
{
public:
    TestStage() : Tarvik::GameLogicStage(Tarvik::MissionUrl("sample")) {}

    void Attach(Tarvik::World* world) { m_world = world; }
    void Record(PassLog& l, Tarvik::World* world)
    {
        m_world = world;
        m_entitySystem = new Recording<Tarvik::EntitySystem>(l, "entity", world);
        m_nodeCullerSystem = new Recording<Tarvik::NodeCullerSystem>(l, "culler", nullptr, world);
        m_pathPlannerSystem = new Recording<Tarvik::PathPlannerSystem>(l, "planner", world);
        m_moveSystem = new Recording<Tarvik::MoveSystem>(l, "move", nullptr, world);
        m_aiSystem = new Recording<Tarvik::AISystem>(l, "ai", world);
        m_bossMovementSystem = new Recording<Tarvik::BossMovementSystem>(l, "boss", world);
        m_damageRenderableSystem = new Recording<Tarvik::DamageRenderableSystem>(l, "damage", world);
        m_gridRenderableSystem = new Recording<Tarvik::GridRenderableSystem>(l, "grid", nullptr, world);
        m_pathRenderableSystem = new Recording<Tarvik::PathRenderableSystem>(l, "path", world);
        m_pathGraphManager = new Recording<Tarvik::PathGraphManager>(l, "pathgraph", world, nullptr);
        m_highlightManager = new Recording<Tarvik::HighlightManager>(l, "highlight", world);
        m_mission.reset(new RecordingMission(l, world));
    }
    void StartWorker()
    {
        m_worker = std::thread([this]() { RunPhysicsTasks(); });
    }
    std::thread::id WorkerId() const { return m_worker.get_id(); }
};

// Delivered by the router update of the step.
class Probe : public Varn::Cms::Node
{
public:
    explicit Probe(PassLog& log)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveGatherFinishedMsg>(),
                        [&log](Varn::Cms::Message&) { log.Add("router.delivered"); });
    }
};

class LogicStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_game.Make<RecordingWorld>();
        m_world->Record(&m_log);
        // The HUD is built for the world's players: a mission has one at least.
        Varn::User user;
        user.id = "anna";
        m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        m_router = new Varn::Cms::Router();
        m_stage.reset(new TestStage());
        m_router->RegisterNode(m_stage.get());
        m_stage->Record(m_log, m_world.get());
        m_stage->StartWorker();
    }
    void TearDown() override
    {
        m_stage.reset();
        Tarvik::GameLogicStage::ResetDebrisJitter();
    }

    // One step; the packet preparation and the input dispatch log when the step reaches them.
    void Step(float dt = 1.0f / 30.0f, float realDt = 0.0f)
    {
        boost::shared_future<void> packet =
            boost::async(boost::launch::deferred, [this]() { m_log.Add("packet.wait"); }).share();
        m_stage->Step(dt, realDt, packet, [this]() { m_log.Add("input"); });
    }

    VarnTest::GameWorld m_game;
    PassLog m_log;
    Varn::IntrusivePtr<RecordingWorld> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    std::unique_ptr<TestStage> m_stage;
};

// The passes of one step in order, by the step's numbered list: what each
// number shows of itself in the log (steps 1, 2, 3, 17 and 41 show nothing:
// frame history, result wait, checkpoint, jitter guard and the queued task).
struct StepPasses
{
    int step;
    std::vector<std::string> entries;
};

const std::vector<StepPasses> ORDER = {
    {4, {"physics.apply"}},
    {5, {"physics.finish"}},
    {6, {"physics.start"}},
    {7, {"lifetime.events0", "lifetime.update0"}},
    {8, {"entity.update0"}},
    {9, {"vibration.update0"}},
    {10, {"shockwave.update0"}},
    {11, {"packet.wait"}},
    {12, {"culler.update0"}},
    {13, {"planner.update0"}},
    {14, {"culler.update1"}},
    {15, {"mission.update"}},
    {16, {"shockwave.events0", "shockwave.update1"}},
    {18, {"move.update0", "ai.update0", "boss.update0"}},
    {19, {"damage.events0"}},
    {20, {"router.delivered"}},
    {21, {"engine.entity"}},
    {22, {"lua.events0", "lua.events1", "lua.update0"}},
    // The ammunition before the damage step: a hit's damage lands in its frame.
    {28, {"ammo.events0", "ammo.update0"}},
    {24, {"health.events0", "health.update0"}},
    {25, {"highlight.events0"}},
    {26, {"lua.events2"}},
    {27, {"debris.update0"}},
    // After the debris, whose parts may carry effects.
    {23, {"effect.update0", "effect.events0"}},
    {29, {"behaviour.events0", "behaviour.update0"}},
    {30, {"highlight.events1", "highlight.update0 dt=0.25 r=0.25"}},
    {31, {"health.events1"}},
    {32, {"decal.events0", "decal.update0"}},
    {33, {"turret.events0", "turret.update0"}},
    {34, {"tower.events0", "tower.update0"}},
    {35, {"hud.events0", "hud.update0 dt=0.5 r=0.25"}},
    {36, {"grid.events0", "grid.update0"}},
    {37, {"pathgraph.update0"}},
    {38, {"nosave.events0"}},
    {39, {"input"}},
    {40, {"world.update"}},
    {42, {"engine.nodeanimation"}},
    {43, {"engine.proxy"}},
    {44, {"engine.skeleton"}},
    {45, {"engine.node"}},
    {46, {"engine.skeletonfinal"}},
    {47, {"turret.update1"}},
    {48, {"engine.bounds"}},
    {49, {"engine.sound"}},
    {50, {"engine.ownership"}},
    {51, {"engine.octree"}},
    {52, {"engine.affector"}},
    {53, {"turret.update2"}},
};

std::string Join(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + "\n";
    return text;
}

TEST_F(LogicStageTest, AStepVisitsEveryPassInItsFixedOrder)
{
    m_world->GetHudManager()->SetWorld(m_world.get());
    m_world->GetHudManager()->Init(nullptr, nullptr);
    Step();
    // The second step has the first one's physics result.
    m_log.Take();
    Probe probe(m_log);
    m_router->RegisterNode(&probe);
    m_stage->Post(Varn::Cms::ALL_NODES | Varn::Cms::LINK_LOCAL,
                  Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::SaveGatherFinishedMsg()));
    Step(0.5f, 0.25f);

    std::vector<std::string> expected;
    for (const StepPasses& step : ORDER)
        expected.insert(expected.end(), step.entries.begin(), step.entries.end());
    // The highlight manager measures real time: its update gets the real step twice.
    EXPECT_EQ(Join(expected), Join(m_log.Take()));
    m_router->UnregisterNode(&probe);
}

TEST_F(LogicStageTest, TheHudIsLeftOutUntilItIsInitialised)
{
    Step();
    for (const std::string& entry : m_log.Take())
        EXPECT_EQ(std::string::npos, entry.find("hud.")) << entry;
}

TEST_F(LogicStageTest, PhysicsRunsOnTheWorkerAndItsResultDecidesTheNextStep)
{
    struct Case
    {
        bool firstResult;
        bool appliedOnSecondStep;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(c.firstResult);
        TearDown();
        SetUp();
        m_world->m_fetchResult = c.firstResult;
        Step();
        // The first step of a stage has no result: it extrapolates.
        std::vector<std::string> first = m_log.Take();
        EXPECT_EQ(0, std::count(first.begin(), first.end(), "physics.apply"));
        Step();
        std::vector<std::string> second = m_log.Take();
        EXPECT_EQ(c.appliedOnSecondStep ? 1 : 0, std::count(second.begin(), second.end(), "physics.apply"));
        EXPECT_EQ(c.firstResult, m_stage->GetPhysicsResult());
        EXPECT_NE(std::this_thread::get_id(), m_world->m_fetchThread);
        EXPECT_EQ(m_stage->WorkerId(), m_world->m_fetchThread);
    }
}

TEST_F(LogicStageTest, TheNextStepWaitsForTheSlowPhysicsTask)
{
    m_world->m_fetchDelay = std::chrono::milliseconds(60);
    Step();
    EXPECT_EQ(0, m_world->m_fetches.load());
    Step();
    // Step 2 waited: the first task had finished before the step went on.
    EXPECT_GE(m_world->m_fetches.load(), 1);
}

TEST_F(LogicStageTest, DestroyingTheStageRightAfterAStepWaitsForItsPhysicsTask)
{
    m_world->m_fetchDelay = std::chrono::milliseconds(60);
    Step();
    m_stage.reset();
    EXPECT_EQ(1, m_world->m_fetches.load());
}

TEST_F(LogicStageTest, ACheckpointRequestedTwiceBeforeTheStepIsAnsweredOnce)
{
    std::atomic<int> finished{0};
    Varn::Cms::Node listener;
    listener.RegisterHandler(Varn::GetTypeId<Tarvik::SaveGatherFinishedMsg>(),
                             [&](Varn::Cms::Message&) { ++finished; });
    m_router->RegisterNode(&listener);
    Tarvik::SaveGameMsg save;
    m_stage->HandleMessage(save);
    m_stage->HandleMessage(save);
    EXPECT_TRUE(m_stage->IsCheckpointRequested());
    Step();
    Step();
    EXPECT_FALSE(m_stage->IsCheckpointRequested());
    EXPECT_EQ(1, finished.load());
    m_router->UnregisterNode(&listener);
}

// Extrapolation and the jitter guard on real bodies.
class StageBodiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_game.Make();
        m_stage.reset(new TestStage());
        m_stage->Attach(m_world.get());
    }
    void TearDown() override
    {
        m_stage.reset();
        Tarvik::GameLogicStage::ResetDebrisJitter();
    }

    // A cube body on its own node at position; createFlags says its kind.
    Varn::PhysicsObject* Body(const Vec3& position, uint8_t createFlags, uint8_t group = 0,
                              Varn::Entity* made = nullptr)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        Varn::SharedPtr<Varn::PhysicsBoxShape> cube = Varn::MakeShared<Varn::PhysicsBoxShape>();
        cube->m_x = cube->m_y = cube->m_z = 1.0f;
        Varn::SharedPtr<Varn::PhysicsShape> box = cube;
        Varn::PhysicsObject* body = m_world->GetPhysics()->CreateObject(
            entity.id, box, group, createFlags, m_world->GetPhysics()->GetDefaultMaterial(), position, Quat(),
            Vec3(1, 1, 1), 0xFFFFFFFFu);
        if (made != nullptr)
            *made = entity;
        return body;
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<TestStage> m_stage;
};

TEST_F(StageBodiesTest, ExtrapolationMovesBodiesByTheirVelocities)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        Vec3 linear;
        Vec3 angular;
        Vec3 expectedPosition;
        float expectedTurn; // about y, radians
    };
    const float dt = 0.5f;
    const Case cases[] = {
        // A body that only slides moves by v dt (it used to stay in place).
        {"slides", Varn::PhysicsObject::CREATE_DYNAMIC, Vec3(2, 0, 0), Vec3(0, 0, 0), Vec3(11, 5, 0), 0.0f},
        {"slides and turns", Varn::PhysicsObject::CREATE_DYNAMIC, Vec3(0, 0, 4), Vec3(0, 1, 0),
         Vec3(10, 5, 2), 0.5f},
        {"kinematic", Varn::PhysicsObject::CREATE_DYNAMIC | Varn::PhysicsObject::CREATE_KINEMATIC,
         Vec3(2, 0, 0), Vec3(0, 1, 0), Vec3(10, 5, 0), 0.0f},
        {"static", Varn::PhysicsObject::CREATE_STATIC, Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(10, 5, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::Entity entity;
        Varn::PhysicsObject* body = Body(Vec3(10, 5, 0), c.flags, 0, &entity);
        ASSERT_NE(nullptr, body);
        if ((c.flags & Varn::PhysicsObject::CREATE_STATIC) == 0)
        {
            body->SetLinearVelocity(c.linear);
            body->SetAngularVelocity(c.angular);
        }
        m_stage->ExtrapolateBodies(dt);
        const Varn::Node* node = m_world->GetNode(entity);
        const Vec3 position = node->GetPosition();
        EXPECT_NEAR(c.expectedPosition.x, position.x, 1e-4f);
        EXPECT_NEAR(c.expectedPosition.y, position.y, 1e-4f);
        EXPECT_NEAR(c.expectedPosition.z, position.z, 1e-4f);
        const Quat q = node->GetOrientation();
        EXPECT_NEAR(std::cos(c.expectedTurn / 2), q.w, 1e-4f);
        EXPECT_NEAR(std::sin(c.expectedTurn / 2), q.y, 1e-4f);
        m_world->GetPhysics()->DestroyObjects(entity.id);
        m_world->DestroyEntity(entity);
    }
}

TEST_F(StageBodiesTest, DebrisBouncingAgainstAChunkIsDestroyedAfterItsFifthReversal)
{
    const uint8_t debris = Varn::Physics::GroupIdFromName("debris");
    const uint8_t chunk = Varn::Physics::GroupIdFromName("chunk");
    Varn::Entity piece;
    Varn::PhysicsObject* body = Body(Vec3(0, 5, 0), Varn::PhysicsObject::CREATE_DYNAMIC, debris, &piece);
    Varn::Entity other;
    Body(Vec3(3, 5, 0), Varn::PhysicsObject::CREATE_DYNAMIC, chunk, &other);
    Varn::ContactPointEvent contact{};
    contact.entityA = static_cast<int32_t>(other.id);
    contact.entityB = static_cast<int32_t>(piece.id);
    contact.groupA = chunk;
    contact.groupB = debris;
    Varn::EventManager& events = *m_world->GetEventManager();
    void* record = events.BeginWrite(Varn::CHANNEL_CONTACT_POINTS, sizeof(contact));
    std::memcpy(record, &contact, sizeof(contact));
    events.EndWrite(Varn::CHANNEL_CONTACT_POINTS);

    // The first guard finds it (direction 0); every later one with the
    // velocity flipped is a reversal.
    body->SetLinearVelocity(Vec3(1, 0, 0));
    m_stage->GuardDebrisJitter();
    events.Clear(Varn::CHANNEL_CONTACT_POINTS);
    for (int reversal = 1; reversal <= 5; ++reversal)
    {
        body->SetLinearVelocity(Vec3(reversal % 2 == 0 ? 1.0f : -1.0f, 0, 0));
        m_stage->GuardDebrisJitter();
        EXPECT_EQ(reversal < 5, m_world->IsEntityAlive(piece)) << reversal;
    }
    EXPECT_TRUE(m_world->IsEntityAlive(other));
}

TEST_F(StageBodiesTest, ASteadyDebrisBodyIsKept)
{
    const uint8_t debris = Varn::Physics::GroupIdFromName("debris");
    const uint8_t builder = Varn::Physics::GroupIdFromName("chunk_builder");
    Varn::Entity piece;
    Varn::PhysicsObject* body = Body(Vec3(0, 5, 0), Varn::PhysicsObject::CREATE_DYNAMIC, debris, &piece);
    Varn::ContactPointEvent contact{};
    contact.entityA = static_cast<int32_t>(piece.id);
    contact.entityB = 77;
    contact.groupA = debris;
    contact.groupB = builder;
    Varn::EventManager& events = *m_world->GetEventManager();
    std::memcpy(events.BeginWrite(Varn::CHANNEL_CONTACT_POINTS, sizeof(contact)), &contact, sizeof(contact));
    events.EndWrite(Varn::CHANNEL_CONTACT_POINTS);
    // Four reversals at a time, each run ended by a step in the same direction.
    for (float x : {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f})
    {
        body->SetLinearVelocity(Vec3(x, 0, 0));
        m_stage->GuardDebrisJitter();
    }
    EXPECT_TRUE(m_world->IsEntityAlive(piece));
}
} // namespace
