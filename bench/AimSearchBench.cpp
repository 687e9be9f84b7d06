// The aim service's best-target choice over 1,000 candidates (type filter,
// team, health record, strict range bounds, no sight test) against two plain
// loops over the same candidates, in the same run:
// - the nearest of their positions, copied beforehand into a flat array,
//   within the same range (no lookups at all);
// - the same work as ours at the same granularity: each candidate's type and
//   team components read from the entities state, its health record from the
//   world, its position from its scene node, the listed type and the range
//   tested, and the nearest kept.
// Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "BenchWorld.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/sound/SoundLibrary.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int CANDIDATES = 1000;

const char* const AIM_BENCH_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/aim_bench"
	HealthComp
	{
		health "100"
		max_health "100"
	}
}
)";

// A world of 1,000 targets spread over a square around the origin, half of
// them of the wanted type.
struct AimBenchWorld
{
    AimBenchWorld()
    {
        Varn::enable_logs = false;
        Varn::RegisterEntityTypes();
        Varn::MemoryStream text;
        text.Write(AIM_BENCH_BLUEPRINTS, static_cast<int32_t>(std::string(AIM_BENCH_BLUEPRINTS).size()));
        text.Seek(0, 0);
        if (!blueprints->LoadStream(text))
            std::abort();
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        for (int i = 0; i < CANDIDATES; ++i)
        {
            Varn::Math::Transform at;
            at.position = Varn::Math::Vector3<float>(static_cast<float>(i % 40) * 2.0f - 40.0f,
                                                     static_cast<float>(i / 40) * 2.0f - 25.0f, 0.0f);
            const Varn::Entity unit =
                world->CreateRootEntityFromBlueprint(Varn::HashString("units/aim_bench"), at, 0);
            world->GetEntitiesState()->Add<Tarvik::TypeComp>(unit)->m_types = uint64_t(1)
                                                                              << (i % 2 == 0 ? 3 : 5);
            world->GetEntitiesState()->Add<Tarvik::TeamComp>(unit)->m_team = 4;
            candidates.push_back(unit.id);
            positions.push_back(at.position);
        }
        params.minRange = 1.0f;
        params.maxRange = 30.0f;
        params.selection = 1;
        params.excludedTeams = 2;
        params.typeFilter.push_back(3);
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::Vector<uint32_t> candidates;
    std::vector<Varn::Math::Vector3<float>> positions;
    Tarvik::AimSearchParams params;
};

AimBenchWorld& Bench()
{
    static AimBenchWorld bench;
    return bench;
}

void BM_SelectBestTarget(benchmark::State& state)
{
    AimBenchWorld& bench = Bench();
    Tarvik::AimService* aim = bench.world->GetAimService();
    for (auto _ : state)
    {
        Tarvik::AimSearchResult result;
        aim->SelectBestTarget(bench.params, bench.candidates, result, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SelectBestTarget)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PlainNearestLoop(benchmark::State& state)
{
    AimBenchWorld& bench = Bench();
    const Varn::Math::Vector3<float> origin = bench.params.origin;
    for (auto _ : state)
    {
        size_t best = bench.positions.size();
        float bestDistance = bench.params.maxRange;
        for (size_t i = 0; i < bench.positions.size(); ++i)
        {
            const float d = (bench.positions[i] - origin).Length();
            if (d > bench.params.minRange && d < bestDistance)
            {
                best = i;
                bestDistance = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainNearestLoop)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
// The plain operation at the same granularity: the same lookups per
// candidate, one listed type, in one loop.
void BM_PlainLookupNearestLoop(benchmark::State& state)
{
    AimBenchWorld& bench = Bench();
    const Tarvik::AimSearchParams& params = bench.params;
    const uint64_t listed = uint64_t(1) << params.typeFilter.front();
    for (auto _ : state)
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> entities = bench.world->GetEntitiesState();
        uint32_t best = Varn::Entity::INVALID_ID;
        float bestDistance = params.maxRange;
        for (const uint32_t id : bench.candidates)
        {
            const Varn::Entity candidate(id);
            const Tarvik::TypeComp* type = entities->Get<Tarvik::TypeComp>(candidate);
            const Tarvik::TeamComp* team = entities->Get<Tarvik::TeamComp>(candidate);
            if (type == nullptr || team == nullptr || (type->m_types & listed) == 0 ||
                (team->m_team & params.excludedTeams) != 0 || bench.world->FindHealth(candidate) == nullptr)
                continue;
            const Varn::Node* node = bench.world->GetNode(candidate);
            if (node == nullptr)
                continue;
            const float d = (node->GetDerivedPosition() - params.origin).Length();
            if (d > params.minRange && d < bestDistance)
            {
                best = id;
                bestDistance = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainLookupNearestLoop)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_RATIO("BM_SelectBestTarget", "BM_PlainNearestLoop");
VARN_BENCHMARK_RATIO("BM_SelectBestTarget", "BM_PlainLookupNearestLoop");
VARN_BENCHMARK_MAIN();
