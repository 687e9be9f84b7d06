// Stepping the simulation through the engine's physics layer against the
// same scene in plain Bullet, in the same run: 1,000 boxes of 1 m dropped in
// a 10 x 10 x 10 block onto a ground plane, 600 steps of 1/60 s. Scene
// building is left out of the timing. Read the ratio, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "FallingBoxes.h"

#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

using namespace Varn;
using namespace FallingBoxes;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
void BM_FallingBoxes_EngineLayer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        IntrusivePtr<Physics> physics = new Physics(nullptr);
        physics->Init(Config(), nullptr, nullptr, Math::Aabb<float>(Vec3(), Vec3(100, 100, 100)));
        const uint32_t material = 1;
        physics->GetBackend()->CreateMaterial(material, FRICTION, FRICTION, 0.0f, 4, 4);
        SharedPtr<PhysicsShape> plane = MakeShared<PhysicsPlaneShape>();
        // The plane's normal is its x axis: turned to face up.
        physics->CreateObject(0, plane, 0, PhysicsObject::CREATE_STATIC, material, Vec3(),
                              Quat(0.70710678f, 0, -0.70710678f, 0), Vec3(1, 1, 1), 0xFFFFFFFFu);
        SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
        box->m_x = box->m_y = box->m_z = 1.0f;
        for (int i = 0; i < COUNT; ++i)
        {
            const btVector3 at = Start(i);
            PhysicsObject* body = physics->CreateObject(
                static_cast<uint32_t>(i + 1), box, 0, PhysicsObject::CREATE_DYNAMIC, material,
                Vec3(at.x(), at.y(), at.z()), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
            body->SetMass(1.0f);
        }
        Bullet::Scene* scene = static_cast<PhysicsPhysx*>(physics->GetBackend())->GetScene();
        state.ResumeTiming();

        for (int step = 0; step < STEPS; ++step)
            scene->Step(STEP);

        state.PauseTiming();
        benchmark::DoNotOptimize(physics->GetObject(1)->GetPosition());
        physics = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FallingBoxes_EngineLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FallingBoxes_PlainBullet(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<PlainWorld> plain(new PlainWorld());
        state.ResumeTiming();

        for (int step = 0; step < STEPS; ++step)
            plain->world.stepSimulation(STEP, 0);

        state.PauseTiming();
        benchmark::DoNotOptimize(plain->bodies.front()->getWorldTransform());
        plain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FallingBoxes_PlainBullet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

VARN_BENCHMARK_MAIN();
