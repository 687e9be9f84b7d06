// One ammunition frame for 2,000 shots in flight over a Bullet level of
// 2,000 bodies: the ammunition manager moves every shot's bookkeeping,
// queues one world ray per shot into its batch, executes the batch and
// evaluates the results. Its peer, in the same run, casts the same rays
// one by one with plain Bullet's rayTest on the same world. The level's
// bodies belong to the shots' firer, so every hit is found and evaluated
// but none uses a shot up: each frame flies the same 2,000 shots. Between
// two frames (untimed) every shot is put one step back, so that it moves
// again. The ratio printed after the run (frame over peer) reads as how
// many times the batched frame costs the bare per-shot rays.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include <btBulletDynamicsCommon.h>

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr int AMMO_BENCH_SHOTS = 2000;
constexpr int AMMO_BENCH_BODIES = 2000;
constexpr float AMMO_BENCH_SIDE = 400.0f;
// How far a shot moves in one frame; its ray looks twice as far.
constexpr float AMMO_BENCH_STEP = 10.0f;
constexpr float AMMO_BENCH_TICK = 1.0f / 30.0f;

struct AmmoBenchWorld
{
    AmmoBenchWorld()
    {
        GameBench::ConfigureOneStepPerTick();
        Varn::RegisterEntityTypes();
        const std::string text = "EntityBlueprint\n{\n\tname \"bench_shot\"\n}\n";
        Varn::MemoryStream stream;
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
        stream.Seek(0, 0);
        blueprints->LoadStream(stream);
        Varn::IntrusivePtr<Tarvik::ProjectileAmmoDef> definition(new Tarvik::ProjectileAmmoDef());
        definition->m_collision3d = 0xFFFFFFFFu;
        blueprints->GetState()->Add<Tarvik::AmmoComp>(blueprints->Find("bench_shot")->GetId())->m_definition =
            definition;

        Varn::WorldSetup setup;
        setup.blueprints = blueprints.get();
        setup.soundLibrary = &library;
        setup.contactCallback = &contacts;
        setup.worldBox = Varn::Math::Aabb<float>(Vec3(200, 200, 50), Vec3(220, 220, 120));
        Tarvik::SceneParams scene;
        scene.m_boundingBox = setup.worldBox;
        world = new Tarvik::World(setup, scene);
        Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
        world->Init();
        Varn::Physics::CreateMaterials(world->GetPhysics());
        contacts.Attach(world.get());
        ammo = world->GetAmmoManager();

        std::mt19937 random(31);
        std::uniform_real_distribution<float> place(0.0f, AMMO_BENCH_SIDE);
        std::uniform_real_distribution<float> height(0.0f, 100.0f);
        std::uniform_real_distribution<float> size(1.0f, 6.0f);
        Varn::Physics& physics = *world->GetPhysics();
        firer = world->CreateRootNodeEntity(Varn::Math::Transform()).id;
        for (int i = 0; i < AMMO_BENCH_BODIES; ++i)
        {
            Varn::SharedPtr<Varn::PhysicsBoxShape> box = Varn::MakeShared<Varn::PhysicsBoxShape>();
            box->m_x = size(random);
            box->m_y = size(random);
            box->m_z = size(random);
            physics.CreateObject(
                firer, box, 1, Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                Vec3(place(random), place(random), height(random)), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        }

        std::normal_distribution<float> axis(0.0f, 1.0f);
        for (int i = 0; i < AMMO_BENCH_SHOTS; ++i)
        {
            Vec3 heading(axis(random), axis(random), 0.3f * axis(random));
            heading.Normalise();
            Varn::Math::Transform at;
            at.position = Vec3(place(random), place(random), height(random));
            const Varn::Entity entity =
                world->CreateRootEntityFromBlueprint(Varn::HashString("bench_shot"), at, 0);
            Tarvik::AmmoInstance* shot = static_cast<Tarvik::AmmoInstance*>(ammo->GetAmmo(entity.id));
            if (shot == nullptr)
                continue;
            shot->SetParent(firer);
            shots.push_back(shot);
            positions.push_back(at.position);
            headings.push_back(heading);
        }
        world->RunEnginePass(Tarvik::World::EnginePass::NODE, AMMO_BENCH_TICK);
    }

    // Every shot one step behind where it is: each frame moves it again.
    void StepBack()
    {
        for (size_t i = 0; i < shots.size(); ++i)
            shots[i]->SetLastPosition(positions[i] - headings[i] * AMMO_BENCH_STEP);
    }

    void Frame() { ammo->Update(AMMO_BENCH_TICK, AMMO_BENCH_TICK, 0); }

    // The same rays, one plain Bullet ray test each.
    int Peer()
    {
        btDiscreteDynamicsWorld& bullet =
            *static_cast<Varn::PhysicsPhysx*>(world->GetPhysics()->GetBackend())->GetScene()->GetWorld();
        int hits = 0;
        for (size_t i = 0; i < shots.size(); ++i)
        {
            const Vec3 start = positions[i] - headings[i] * AMMO_BENCH_STEP;
            const Vec3 end = start + headings[i] * (2.0f * AMMO_BENCH_STEP);
            const btVector3 from(start.x, start.y, start.z);
            const btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback ray(from, to);
            bullet.rayTest(from, to, ray);
            hits += ray.hasHit() ? 1 : 0;
        }
        return hits;
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Tarvik::AmmoManager* ammo = nullptr;
    uint32_t firer = Varn::Entity::INVALID_ID;
    std::vector<Tarvik::AmmoInstance*> shots;
    std::vector<Vec3> positions;
    std::vector<Vec3> headings;
};

AmmoBenchWorld& TheWorld()
{
    static AmmoBenchWorld world;
    return world;
}

void BM_AmmoFrameBatched(benchmark::State& state)
{
    AmmoBenchWorld& bench = TheWorld();
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.StepBack();
        state.ResumeTiming();
        bench.Frame();
    }
    state.counters["shots"] =
        static_cast<double>(bench.ammo->GetList(Tarvik::AmmoManager::LIST_PROJECTILES).size());
    state.counters["overflows"] = static_cast<double>(bench.ammo->GetOverflowCount());
}
BENCHMARK(BM_AmmoFrameBatched)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainBulletRayTestPerShot(benchmark::State& state)
{
    AmmoBenchWorld& bench = TheWorld();
    int64_t hits = 0;
    for (auto _ : state)
        hits += bench.Peer();
    state.counters["hits"] = state.iterations() > 0 ? static_cast<double>(hits) / state.iterations() : 0.0;
}
BENCHMARK(BM_PlainBulletRayTestPerShot)->Unit(benchmark::kMillisecond)->UseRealTime();

VARN_BENCHMARK_RATIO("BM_AmmoFrameBatched", "BM_PlainBulletRayTestPerShot");
} // namespace

VARN_BENCHMARK_MAIN();
