// 10,000 nearest-hit raycasts against a scene of 2,000 bodies, through the
// engine's query layer (on one thread, and as one batch spread over every
// pool thread) against plain Bullet's world ray test on the same world, in
// the same run. Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
constexpr int BODIES = 2000;
constexpr int RAYS = 10000;
constexpr float RANGE = 200.0f;

struct Ray
{
    Vec3 origin;
    Vec3 direction;
};

// The world every benchmark casts into: boxes and spheres of 0.5 to 2 m
// scattered over a 100 m cube, half of them dynamic, and a ground plane.
// Rays start on the cube's faces and cross it in random directions.
class Scene
{
public:
    Scene()
    {
        physics = new Physics(nullptr);
        physics->Init(Config(), nullptr, nullptr, Math::Aabb<float>(Vec3(), Vec3(500, 500, 500)));
        physics->GetBackend()->CreateMaterial(1, 0.5f, 0.5f, 0.0f, 4, 4);
        physics->CreateObject(1, MakeShared<PhysicsPlaneShape>(), 0, PhysicsObject::CREATE_STATIC, 1,
                              Vec3(0, 0, -1), Quat(0.70710678f, 0, -0.70710678f, 0), Vec3(1, 1, 1),
                              0xFFFFFFFFu);
        std::mt19937 random(29);
        std::uniform_real_distribution<float> place(0.0f, 100.0f);
        std::uniform_real_distribution<float> size(0.5f, 2.0f);
        for (int i = 0; i < BODIES; ++i)
        {
            SharedPtr<PhysicsShape> shape;
            if (i % 2 == 0)
            {
                SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
                box->m_x = size(random);
                box->m_y = size(random);
                box->m_z = size(random);
                shape = box;
            }
            else
            {
                SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
                sphere->m_r = size(random) * 0.5f;
                shape = sphere;
            }
            const uint8_t kind = i % 4 < 2 ? PhysicsObject::CREATE_STATIC : PhysicsObject::CREATE_DYNAMIC;
            physics->CreateObject(static_cast<uint32_t>(i + 2), shape, 0, kind, 1,
                                  Vec3(place(random), place(random), place(random)), Quat(), Vec3(1, 1, 1),
                                  0xFFFFFFFFu);
        }
        std::normal_distribution<float> axis(0.0f, 1.0f);
        for (int i = 0; i < RAYS; ++i)
        {
            btVector3 direction(axis(random), axis(random), axis(random));
            direction.normalize();
            // From outside the cube towards a point inside it.
            const btVector3 target(place(random), place(random), place(random));
            const btVector3 origin = target - direction * 60.0f;
            rays.push_back({Vec3(origin.x(), origin.y(), origin.z()),
                            Vec3(direction.x(), direction.y(), direction.z())});
        }
        filter.word0 = 0xFFFFFFFFu;
        filter.word1 = 0xFFFFFFu;
        filter.word2 = 0xFFFFFFFFu;
    }

    btDiscreteDynamicsWorld& World() const
    {
        return *static_cast<PhysicsPhysx*>(physics->GetBackend())->GetScene()->GetWorld();
    }

    IntrusivePtr<Physics> physics;
    std::vector<Ray> rays;
    PhysicsFilterData filter;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Raycast_EngineOneThread(benchmark::State& state)
{
    Scene& scene = TheScene();
    int64_t hits = 0;
    for (auto _ : state)
    {
        scene.physics->LockRead();
        for (const Ray& ray : scene.rays)
        {
            PhysicsRayHit hit;
            PhysicsQueryResult result{&hit, 0, 1, nullptr};
            scene.physics->Raycast(ray.origin, ray.direction, RANGE, scene.filter, result);
            hits += result.m_hitsNum;
        }
        scene.physics->UnlockRead();
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast_EngineOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Raycast_EngineBatchAllThreads(benchmark::State& state)
{
    Scene& scene = TheScene();
    PhysicsBatchQuery* batch = scene.physics->CreateBatchQuery(RAYS, RAYS, PhysicsBatchQuery::KIND_RAYCAST);
    int64_t hits = 0;
    for (auto _ : state)
    {
        for (const Ray& ray : scene.rays)
            batch->AddRaycast(ray.origin, ray.direction, RANGE, 1, scene.filter, nullptr);
        batch->Execute();
        for (uint32_t i = 0; i < batch->GetResultCount(); ++i)
            hits += batch->GetResults()[i].m_hitsNum;
    }
    scene.physics->DestroyBatchQuery(batch);
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast_EngineBatchAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Raycast_PlainBulletRayTest(benchmark::State& state)
{
    Scene& scene = TheScene();
    btDiscreteDynamicsWorld& world = scene.World();
    int64_t hits = 0;
    for (auto _ : state)
    {
        for (const Ray& ray : scene.rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * RANGE;
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast_PlainBulletRayTest)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

VARN_BENCHMARK_MAIN();
