// The find service's radius search by unit type over 5,000 entities (the
// entity octree's sphere, the component filter, the type test) against a
// plain loop over the same positions and types that keeps those within the
// same radius, in the same run. Read the ratio, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "BenchWorld.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/sound/SoundLibrary.h"

#include <cstdlib>
#include <vector>

namespace
{
constexpr int ENTITIES = 5000;
constexpr float RADIUS = 15.0f;

// 5,000 small entities on a 100 x 50 grid over the bench world's floor, a
// third of them air units and the rest ground units; the reference stands in
// the middle.
struct FindBenchWorld
{
    FindBenchWorld()
    {
        Varn::enable_logs = false;
        Varn::RegisterEntityTypes();
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        const uint64_t air = Tarvik::TypeIds::GetMask(Varn::UtfString("air_unit"));
        const uint64_t ground = Tarvik::TypeIds::GetMask(Varn::UtfString("ground_unit"));
        for (int i = 0; i < ENTITIES; ++i)
        {
            Varn::Math::Transform at;
            at.position = Varn::Math::Vector3<float>(static_cast<float>(i % 100) * 2.0f + 1.0f, 10.0f,
                                                     static_cast<float>(i / 100) * 4.0f + 1.0f);
            const Varn::Entity unit = world->CreateRootNodeEntity(at);
            const uint64_t types = i % 3 == 0 ? air : ground;
            world->GetEntitiesState()->Add<Tarvik::TypeComp>(unit)->m_types = types;
            world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(unit).SetLocalAabb(
                Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0),
                                        Varn::Math::Vector3<float>(0.01f, 0.01f, 0.01f)));
            positions.push_back(at.position);
            typeMasks.push_back(types);
        }
        Varn::Math::Transform middle;
        middle.position = Varn::Math::Vector3<float>(100.0f, 10.0f, 100.0f);
        reference = world->CreateRootNodeEntity(middle).id;
        world->GetBoundsManager()->Update();
        world->GetEntityOctree()->Update();
        find = new Tarvik::FindService(world.get());
        // Both sides must agree before either is timed (the bounds are small
        // enough that no entity lies between the sphere and its box test).
        if (find->FindEntitiesByTypeInRadius(reference, "air_unit", RADIUS).size() != PlainCount(air))
            std::abort();
    }

    size_t PlainCount(uint64_t mask) const
    {
        size_t count = 0;
        for (size_t i = 0; i < positions.size(); ++i)
            if ((typeMasks[i] & mask) != 0 && (positions[i] - Centre()).Length() <= RADIUS)
                ++count;
        return count;
    }
    static Varn::Math::Vector3<float> Centre() { return Varn::Math::Vector3<float>(100.0f, 10.0f, 100.0f); }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<Tarvik::FindService> find;
    uint32_t reference = 0;
    std::vector<Varn::Math::Vector3<float>> positions;
    std::vector<uint64_t> typeMasks;
};

FindBenchWorld& Bench()
{
    static FindBenchWorld bench;
    return bench;
}

void BM_FindEntitiesByTypeInRadius(benchmark::State& state)
{
    FindBenchWorld& bench = Bench();
    for (auto _ : state)
    {
        Varn::Vector<unsigned> found =
            bench.find->FindEntitiesByTypeInRadius(bench.reference, "air_unit", RADIUS);
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_FindEntitiesByTypeInRadius)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_PlainRadiusScan(benchmark::State& state)
{
    FindBenchWorld& bench = Bench();
    const uint64_t air = Tarvik::TypeIds::GetMask(Varn::UtfString("air_unit"));
    const Varn::Math::Vector3<float> centre = FindBenchWorld::Centre();
    for (auto _ : state)
    {
        std::vector<uint32_t> found;
        for (size_t i = 0; i < bench.positions.size(); ++i)
            if ((bench.typeMasks[i] & air) != 0 && (bench.positions[i] - centre).Length() <= RADIUS)
                found.push_back(static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_PlainRadiusScan)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_RATIO("BM_FindEntitiesByTypeInRadius", "BM_PlainRadiusScan");
VARN_BENCHMARK_MAIN();
