// One move system frame for 500, 1,000 and 2,000 units on a Bullet level:
// two thirds ground units walking a looped route with separation, queueing
// (unit slow-down), the obstacle feeler and the floor check; one third air
// units homing on the core and orbiting around it, kept off a few regions.
// Its peer, in the same run, sends the ground units' physics work straight
// to Bullet on the same world: per unit one convexSweepTest along the
// heading (the feeler), one convexSweepTest down (the floor check) and the
// three queueing rays. Between two frames (untimed) the world's engine
// passes bring nodes, bounds and the entity octree up to date. The counter pct_of_33ms is the share of the game's
// 33 ms tick one frame takes; the ratio printed after the run (frame over
// peer) reads as how many times the frame costs its bare physics queries.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"

#include <btBulletDynamicsCommon.h>

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/bullet/BulletPhysics.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/sound/SoundLibrary.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;
using Tarvik::MovementComp;

constexpr float MOVE_BENCH_TICK = 1.0f / 30.0f;
constexpr double MOVE_BENCH_TICK_NS = 33.3333e6;
constexpr float MOVE_BENCH_SIDE = 400.0f;

Varn::SharedPtr<Varn::PhysicsShape> MoveBenchBox(float x, float y, float z)
{
    Varn::SharedPtr<Varn::PhysicsBoxShape> box = Varn::MakeShared<Varn::PhysicsBoxShape>();
    box->m_x = x;
    box->m_y = y;
    box->m_z = z;
    return box;
}

uint64_t MoveBenchTypeBit(const char* name)
{
    return uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(name)) & 63u);
}

// The level, the units and the move system for one unit count.
struct MoveBenchWorld
{
    explicit MoveBenchWorld(int units)
    {
        GameBench::ConfigureOneStepPerTick();
        Varn::RegisterEntityTypes();
        Varn::WorldSetup setup;
        setup.blueprints = blueprints.get();
        setup.soundLibrary = &library;
        setup.contactCallback = &contacts;
        setup.worldBox = Varn::Math::Aabb<float>(Vec3(200, 200, 0), Vec3(220, 220, 120));
        Tarvik::SceneParams scene;
        scene.m_boundingBox = setup.worldBox;
        world = new Tarvik::World(setup, scene);
        Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
        world->Init();
        Varn::Physics::CreateMaterials(world->GetPhysics());
        contacts.Attach(world.get());
        moves = new Tarvik::MoveSystem(nullptr, world.get());
        world->SetMoveSystem(moves.get());
        moves->SetUnitsSlowDown(true);
        router->RegisterNode(moves.get());
        router->RegisterNode(world.get());
        BuildLevel();
        BuildUnits(units);
    }
    ~MoveBenchWorld()
    {
        router->UnregisterNode(moves.get());
        router->UnregisterNode(world.get());
        world->SetMoveSystem(nullptr);
    }

    Varn::Physics& Physics() { return *world->GetPhysics(); }
    uint8_t Group(const char* name) { return Varn::Physics::GroupIdFromName(Varn::UtfString(name)); }
    void Static(const Vec3& centre, const Vec3& size, const char* group)
    {
        Physics().CreateObject(nextStatic++, MoveBenchBox(size.x, size.y, size.z), Group(group),
                               Varn::PhysicsObject::CREATE_STATIC, Physics().GetDefaultMaterial(), centre, Quat(),
                               Vec3(1, 1, 1), 0xFFFFFFFFu);
    }

    // A floor with its top at 0, a ring of walls and a few blocks inside.
    void BuildLevel()
    {
        Static(Vec3(200, 200, -1), Vec3(MOVE_BENCH_SIDE, MOVE_BENCH_SIDE, 2), "world");
        for (int i = 0; i < 4; ++i)
        {
            const float along = i < 2 ? 200.0f : (i == 2 ? 0.0f : MOVE_BENCH_SIDE);
            const float across = i < 2 ? (i == 0 ? 0.0f : MOVE_BENCH_SIDE) : 200.0f;
            const bool horizontal = i < 2;
            Static(Vec3(horizontal ? along : across, horizontal ? across : along, 5),
                   horizontal ? Vec3(MOVE_BENCH_SIDE, 2, 10) : Vec3(2, MOVE_BENCH_SIDE, 10), "world_blocker");
        }
        for (int i = 0; i < 12; ++i)
            Static(Vec3(60.0f + 25.0f * i, 60.0f + 23.0f * (i % 5), 3), Vec3(6, 6, 6), "world_blocker");
    }

    uint32_t NodeEntity(const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = world->CreateRootNodeEntity(transform);
        world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(entity).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 1), Vec3(1, 1, 1)));
        return entity.id;
    }

    void BuildUnits(int units)
    {
        Varn::EntitiesState& state = *world->GetEntitiesState();
        const uint32_t core = NodeEntity(Vec3(200, 200, 0));
        moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::AddSeparationRegionMsg>(
            new Tarvik::AddSeparationRegionMsg(core, Vec3(200, 200, 0), false, 30.0f)));
        for (int i = 0; i < 6; ++i)
        {
            const Vec3 at(100.0f + 40.0f * i, 300.0f - 30.0f * (i % 3), 0.0f);
            const uint32_t building = NodeEntity(at);
            moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::AddSeparationRegionMsg>(
                new Tarvik::AddSeparationRegionMsg(building, at, i % 2 == 0, -1.0f)));
        }

        std::mt19937 random(87);
        std::uniform_real_distribution<float> place(30.0f, MOVE_BENCH_SIDE - 30.0f);
        const uint64_t groundBit = MoveBenchTypeBit("ground_unit");
        const uint64_t airBit = MoveBenchTypeBit("air_unit");
        for (int i = 0; i < units; ++i)
        {
            const bool ground = i % 3 != 2;
            const Vec3 at(place(random), place(random), ground ? 0.0f : 40.0f);
            const uint32_t unit = NodeEntity(at);
            state.GetOrAdd<Tarvik::TypeComp>(Varn::Entity(unit))->m_types = ground ? groundBit : airBit;
            state.GetOrAdd<Tarvik::TeamComp>(Varn::Entity(unit))->m_team = 4;
            MovementComp movement;
            movement.m_speed = ground ? 6.0f : 14.0f;
            movement.m_currentSpeed = movement.m_speed;
            movement.m_angleSpeed = 90.0f;
            movement.m_velocity = Vec3(1, 0, 0);
            if (ground)
            {
                movement.m_types = MovementComp::MOVE_SEEK | MovementComp::MOVE_ARRIVE |
                                   MovementComp::MOVE_SEPARATION | MovementComp::MOVE_PATH_FOLLOW |
                                   MovementComp::MOVE_FLOOR_CHECK | MovementComp::MOVE_WALL_AVOIDANCE |
                                   MovementComp::MOVE_UNIT_SLOW_DOWN;
                // A looped square of 20 around the spawn point.
                const Vec3 corners[4] = {Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(20, 20, 0), Vec3(0, 20, 0)};
                for (const Vec3& corner : corners)
                {
                    Tarvik::PathPoint point;
                    point.m_position = at + corner;
                    point.m_kind = 1;
                    movement.m_pathPoints.push_back(point);
                }
                movement.m_pathLoop = true;
                movement.m_targetPosition = at + Vec3(20, 0, 0);
                movement.m_currentTarget = movement.m_targetPosition;
                Physics().CreateObject(unit, MoveBenchBox(2, 2, 2), Group("ground_unit"),
                                       Varn::PhysicsObject::CREATE_KINEMATIC, Physics().GetDefaultMaterial(),
                                       at + Vec3(0, 0, 1), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
                groundUnits.push_back(unit);
            }
            else
            {
                movement.m_types = MovementComp::MOVE_HOMING | MovementComp::MOVE_NOISE |
                                   MovementComp::MOVE_SEPARATION_REGION | MovementComp::MOVE_KEEP_HEIGHT;
                movement.m_targetEntity = static_cast<int32_t>(core);
                movement.m_targetPosition = Vec3(200, 200, 40);
            }
            moves->ApplyMovementDesc(unit, movement);
        }
        Upkeep();
    }

    // What the world's engine passes do between two frames: nodes, bounds
    // and the entity octree follow the moved units.
    void Upkeep()
    {
        world->RunEnginePass(Tarvik::World::EnginePass::NODE, MOVE_BENCH_TICK);
        world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, MOVE_BENCH_TICK);
        world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, MOVE_BENCH_TICK);
    }

    void Frame()
    {
        moves->Update(MOVE_BENCH_TICK, MOVE_BENCH_TICK, 0);
        router->Update(MOVE_BENCH_TICK);
    }

    // The ground units' queries of one frame, straight to Bullet.
    int Peer()
    {
        btDiscreteDynamicsWorld& bullet =
            *static_cast<Varn::PhysicsPhysx*>(Physics().GetBackend())->GetScene()->GetWorld();
        static btBoxShape feeler(btVector3(0.5f, 0.5f, 0.5f));
        static btBoxShape foot(btVector3(1.0f, 1.0f, 0.25f));
        int hits = 0;
        for (const uint32_t unit : groundUnits)
        {
            const Varn::Node* node = world->GetNode(Varn::Entity(unit));
            const MovementComp* movement = moves->FindMovement(unit);
            if (node == nullptr || movement == nullptr)
                continue;
            const Vec3 p = node->GetPosition();
            Vec3 heading = node->GetOrientation() * Vec3(1, 0, 0);
            const btVector3 from(p.x, p.y, p.z + 1.0f);
            const btVector3 ahead(heading.x, heading.y, 0.0f);
            btTransform start(btQuaternion::getIdentity(), from);
            btTransform end(btQuaternion::getIdentity(), from + ahead * 6.0f);
            btCollisionWorld::ClosestConvexResultCallback wall(start.getOrigin(), end.getOrigin());
            bullet.convexSweepTest(&feeler, start, end, wall);
            hits += wall.hasHit() ? 1 : 0;

            btTransform high(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z + 2.0f));
            btTransform low(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z - 2.0f));
            btCollisionWorld::ClosestConvexResultCallback floor(high.getOrigin(), low.getOrigin());
            bullet.convexSweepTest(&foot, high, low, floor);
            hits += floor.hasHit() ? 1 : 0;

            for (const float degrees : {0.0f, 45.0f, -45.0f})
            {
                const float r = degrees * 3.14159265f / 180.0f;
                const btVector3 direction(std::cos(r) * ahead.x() - std::sin(r) * ahead.y(),
                                          std::sin(r) * ahead.x() + std::cos(r) * ahead.y(), 0.0f);
                const btVector3 origin = from + ahead * 5.0f;
                btCollisionWorld::AllHitsRayResultCallback ray(origin, origin + direction * 6.0f);
                bullet.rayTest(origin, origin + direction * 6.0f, ray);
                hits += ray.m_collisionObjects.size();
            }
        }
        return hits;
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<Varn::Cms::Router> router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::MoveSystem> moves;
    std::vector<uint32_t> groundUnits;
    uint32_t nextStatic = 0x7F0000;
};

MoveBenchWorld& WorldOf(int units)
{
    static std::map<int, std::unique_ptr<MoveBenchWorld>> worlds;
    std::unique_ptr<MoveBenchWorld>& world = worlds[units];
    if (!world)
        world.reset(new MoveBenchWorld(units));
    return *world;
}

void ReportShare(benchmark::State& state, double seconds)
{
    state.counters["pct_of_33ms"] =
        state.iterations() > 0
            ? seconds / static_cast<double>(state.iterations()) * 1e9 / MOVE_BENCH_TICK_NS * 100.0
            : 0.0;
}

void BM_MoveSystemFrame(benchmark::State& state)
{
    MoveBenchWorld& bench = WorldOf(static_cast<int>(state.range(0)));
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.Upkeep();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bench.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportShare(state, seconds);
    state.counters["units"] = static_cast<double>(bench.moves->GetUnits().size());
}
BENCHMARK(BM_MoveSystemFrame)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainBulletSweeps(benchmark::State& state)
{
    MoveBenchWorld& bench = WorldOf(static_cast<int>(state.range(0)));
    double seconds = 0.0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        hits += bench.Peer();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportShare(state, seconds);
    state.counters["hits"] = state.iterations() > 0 ? static_cast<double>(hits) / state.iterations() : 0.0;
}
BENCHMARK(BM_PlainBulletSweeps)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

VARN_BENCHMARK_RATIO("BM_MoveSystemFrame/500", "BM_PlainBulletSweeps/500");
VARN_BENCHMARK_RATIO("BM_MoveSystemFrame/1000", "BM_PlainBulletSweeps/1000");
VARN_BENCHMARK_RATIO("BM_MoveSystemFrame/2000", "BM_PlainBulletSweeps/2000");
} // namespace

VARN_BENCHMARK_MAIN();
