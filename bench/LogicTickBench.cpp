// One running tick of the local server's game logic stage against the same
// bodies stepped by plain Bullet and by the engine world's own passes, in the
// same run: N boxes of 1 m (100, 300, 1,000) in a block falling onto a ground
// box, ticks of 1/30 s, one Bullet step each (each run reports its steps per
// tick and where its lowest box lies at the end). Each iteration is one tick;
// the scene is built outside the timing and has fallen for 30 ticks before the
// timing starts.
// The stage's tick includes its physics task on the stage's worker (waited
// for at the next tick), so it is compared with Bullet stepping the same
// bodies on the calling thread. A tick of the game has 33 ms.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"
#include "GameStageBench.h"

#include <btBulletDynamicsCommon.h>

#include <sys/stat.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/Vfs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/sound/SoundLibrary.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
constexpr float TICK = 1.0f / 30.0f;
constexpr int SETTLE_TICKS = 30;

// Where box i starts: rows of 10 with 0.5 m gaps, layers 1.5 m apart from 2 m
// up. Up is +z in the engine's worlds (gravity points down z), and so in the
// plain Bullet world too: every run piles the same boxes on the same ground.
Vec3 Start(int i)
{
    return Vec3((i % 10) * 1.5f - 7.0f, ((i / 10) % 10) * 1.5f - 7.0f, 2.0f + (i / 100) * 1.5f);
}

// Counts the Bullet steps the engine's physics completes.
class StepCounter : public PhysicsStepListener
{
public:
    void OnBeforeStep(float) override {}
    void OnStepDone(float) override { ++m_steps; }
    void OnResultsFetched() override {}
    int64_t m_steps = 0;
};

// The counters every run reports: Bullet steps per tick (one in each run),
// and the lowest box's height at the end (about 0.5 once the boxes lie on
// the ground; far below 0 for boxes that missed it).
void Report(benchmark::State& state, int64_t steps, int64_t ticks, float lowest)
{
    state.counters["entities"] = static_cast<double>(state.range(0));
    state.counters["steps_per_tick"] =
        ticks > 0 ? static_cast<double>(steps) / static_cast<double>(ticks) : 0.0;
    state.counters["lowest_z"] = static_cast<double>(lowest);
}

template <class W>
float LowestBox(W& world, const std::vector<uint32_t>& boxes)
{
    float lowest = 1e9f;
    for (uint32_t id : boxes)
        if (PhysicsObject* body = world.GetPhysics()->GetObject(id))
            lowest = std::min(lowest, body->GetPosition().z);
    return lowest;
}

// The same scene in a world: a ground box and n boxes on nodes. The boxes' entity ids.
template <class W>
std::vector<uint32_t> Populate(W& world, int n)
{
    SharedPtr<PhysicsBoxShape> ground = MakeShared<PhysicsBoxShape>();
    ground->m_x = 100.0f;
    ground->m_y = 100.0f;
    ground->m_z = 1.0f;
    SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
    box->m_x = box->m_y = box->m_z = 1.0f;
    // Bullet's own surface, as the plain world has it.
    const uint32_t material = GameBench::LoadDefaultSurface(world.GetPhysics());
    for (uint8_t a = 0; a < 2; ++a)
        world.GetPhysics()->SetCollisionPair(a, a, 5);
    Math::Transform at;
    at.position = Vec3(0, 0, -0.5f);
    const Entity floor = world.CreateRootNodeEntity(at);
    world.GetPhysics()->CreateObject(floor.id, ground, 0, PhysicsObject::CREATE_STATIC, material, at.position,
                                     Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
    std::vector<uint32_t> boxes;
    for (int i = 0; i < n; ++i)
    {
        at.position = Start(i);
        const Entity entity = world.CreateRootNodeEntity(at);
        world.GetPhysics()
            ->CreateObject(entity.id, box, 0, PhysicsObject::CREATE_DYNAMIC, material, at.position, Quat(),
                           Vec3(1, 1, 1), 0xFFFFFFFFu)
            ->SetMass(1.0f);
        boxes.push_back(entity.id);
    }
    return boxes;
}

WorldSetup Setup(EntityBlueprints* blueprints, SoundLibrary* library, PhysicsContactNotifyCallback* contacts)
{
    WorldSetup setup;
    setup.blueprints = blueprints;
    setup.soundLibrary = library;
    setup.contactCallback = contacts;
    setup.worldBox = Math::Aabb<float>(Vec3(0, 0, 0), Vec3(200, 100, 200));
    return setup;
}

void BM_LogicStageTick(benchmark::State& state)
{
    GameBench::ConfigureOneStepPerTick();
    GameBench::SetDataVersion();
    RegisterEntityTypes();
    GameBench::StageWorld made;
    IntrusivePtr<Tarvik::World> world = made.world;
    const std::vector<uint32_t> boxes = Populate(*world, static_cast<int>(state.range(0)));
    StepCounter steps;
    world->GetPhysics()->GetBackend()->AddStepListener(&steps);
    GameBench::RunLogicStage(state, made, TICK, SETTLE_TICKS, [] {});
    // Every tick's physics task has run once the stage is gone (its
    // destruction waits for the last one): the steps of all the ticks.
    const float lowest = LowestBox(*world, boxes);
    world->GetPhysics()->GetBackend()->RemoveStepListener(&steps);
    Report(state, steps.m_steps, SETTLE_TICKS + static_cast<int64_t>(state.iterations()), lowest);
}
BENCHMARK(BM_LogicStageTick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine world alone: its per-tick passes with the physics simulated and
// fetched on the calling thread.
void BM_EngineWorldTick(benchmark::State& state)
{
    GameBench::ConfigureOneStepPerTick();
    RegisterEntityTypes();
    IntrusivePtr<EntityBlueprints> blueprints(new EntityBlueprints());
    SoundLibrary library;
    IntrusivePtr<World> world(new World(Setup(blueprints.get(), &library, nullptr)));
    world->InitPhysics();
    const std::vector<uint32_t> boxes = Populate(*world, static_cast<int>(state.range(0)));
    StepCounter steps;
    world->GetPhysics()->GetBackend()->AddStepListener(&steps);
    const auto tick = [&world]()
    {
        world->GetPhysics()->Simulate(TICK);
        world->GetPhysics()->FetchResults();
        world->GetPhysics()->SyncTransforms(*world->GetNodeManager());
        world->Update(TICK);
    };
    for (int i = 0; i < SETTLE_TICKS; ++i)
        tick();
    const int64_t stepsBefore = steps.m_steps;
    for (auto _ : state)
        tick();
    const int64_t stepsTimed = steps.m_steps - stepsBefore;
    world->GetPhysics()->GetBackend()->RemoveStepListener(&steps);
    Report(state, stepsTimed, state.iterations(), LowestBox(*world, boxes));
}
BENCHMARK(BM_EngineWorldTick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainBulletTick(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, 0, -9.81f));
    int64_t steps = 0;
    world.setInternalTickCallback([](btDynamicsWorld* stepped, btScalar)
                                  { ++*static_cast<int64_t*>(stepped->getWorldUserInfo()); },
                                  &steps);
    btBoxShape groundShape(btVector3(50.0f, 50.0f, 0.5f));
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -0.5f)));
    world.addRigidBody(&ground);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < state.range(0); ++i)
    {
        bodies.emplace_back(
            new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &boxShape, inertia)));
        const Vec3 at = Start(i);
        bodies.back()->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        world.addRigidBody(bodies.back().get());
    }
    for (int i = 0; i < SETTLE_TICKS; ++i)
        world.stepSimulation(TICK, 0);
    const int64_t stepsBefore = steps;
    for (auto _ : state)
        world.stepSimulation(TICK, 0);
    const int64_t stepsTimed = steps - stepsBefore;
    float lowest = 1e9f;
    for (auto& body : bodies)
    {
        lowest = std::min(lowest, static_cast<float>(body->getWorldTransform().getOrigin().z()));
        world.removeRigidBody(body.get());
    }
    world.removeRigidBody(&ground);
    Report(state, stepsTimed, state.iterations(), lowest);
}
BENCHMARK(BM_PlainBulletTick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

VARN_BENCHMARK_MAIN();
