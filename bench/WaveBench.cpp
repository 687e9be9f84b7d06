// One tick of the local server's game logic stage with ten ground waves of
// 50 units each running in its mission's flow, 20 of the units destroyed
// every tick, against the same tick over the same 500 units without waves,
// 20 of them destroyed every tick too, in the same run. Each iteration is
// one tick of 1/30 s; the waves have spawned all their units before the
// timing starts, and a run lasts the 24 ticks that 500 units allow. The
// counter "pct_of_33ms" is the tick's share of the game's 33 ms tick; the
// closing ratio is the waves' tick over the plain one.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GameBenchSetup.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/entity/component/GameComponents.h"

#include <boost/thread/future.hpp>

#include "BenchWorld.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/Vfs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/IdComp.h"
#include "varn/physics/Physics.h"
#include "varn/sound/SoundLibrary.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr float WAVE_TICK = 1.0f / 30.0f;
constexpr int WAVES = 10;
constexpr int UNITS_PER_WAVE = 50;
constexpr int DEATHS_PER_TICK = 20;
// 500 units, 20 a tick: the last tick still has 20 to destroy.
constexpr int TIMED_TICKS = WAVES * UNITS_PER_WAVE / DEATHS_PER_TICK - 1;
constexpr double GAME_TICK_NS = 33.0e6;
// Ticks before the timing: enough for every wave to spawn all its units.
constexpr int SETTLE_TICKS = 2 * UNITS_PER_WAVE + 10;

const char* const WAVE_BENCH_BLUEPRINTS = R"(EntityBlueprint
{
	name "units/ground/bench_buggy"
	MovementComp
	{
		speed "6"
		types "seek"
	}
	TypeComp
	{
		type "ground_unit"
	}
}
)";

// The game's world with the stage's systems over it, one player, and the
// spawn point the waves use; the level is not there, so the mission's flow
// is left for the bench to fill.
struct WaveBenchWorld
{
    WaveBenchWorld()
    {
        GameBench::ConfigureOneStepPerTick();
        GameBench::SetDataVersion();
        Varn::RegisterEntityTypes();
        Varn::MemoryStream text;
        text.Write(WAVE_BENCH_BLUEPRINTS, static_cast<int32_t>(std::string(WAVE_BENCH_BLUEPRINTS).size()));
        text.Seek(0, 0);
        if (!blueprints->LoadStream(text))
            std::abort();
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        Varn::User user;
        user.id = "bench";
        user.name = "bench";
        world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        router->RegisterNode(&stage);
        stage.InitSystems(world.get(), nullptr, &contacts, {}, nullptr);
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(20.0f, 20.0f, 0.0f);
        const Varn::Entity spawn = world->CreateRootNodeEntity(at);
        world->GetEntitiesState()->Add<Varn::IdComp>(spawn)->m_name = "bench_spawn";
    }

    void Tick() { stage.Step(WAVE_TICK, WAVE_TICK, noPacket, nullptr); }

    // Destroys up to count of the units, as a tick's kills do; how many went.
    int Destroy(std::vector<Varn::Entity>& units, int count)
    {
        int destroyed = 0;
        while (destroyed < count && !units.empty())
        {
            world->DestroyEntity(units.back());
            units.pop_back();
            ++destroyed;
        }
        return destroyed;
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<Varn::Cms::Router> router{new Varn::Cms::Router()};
    Tarvik::GameLogicStage stage{Tarvik::MissionUrl("bench")};
    const boost::shared_future<void> noPacket;
};

// The ticks' own clock: the share of the game's 33 ms tick that one tick
// took, in per cent, beside the deaths it saw.
void ReportTick(benchmark::State& state, int destroyed, double tickSeconds)
{
    state.counters["deaths"] = static_cast<double>(destroyed);
    state.counters["pct_of_33ms"] =
        state.iterations() > 0
            ? tickSeconds / static_cast<double>(state.iterations()) * 1e9 / GAME_TICK_NS * 100.0
            : 0.0;
}

// One timed tick: the deaths, then the stage's step.
double TimedTick(WaveBenchWorld& bench, std::vector<Varn::Entity>& units, int& destroyed)
{
    const auto start = std::chrono::steady_clock::now();
    destroyed += bench.Destroy(units, DEATHS_PER_TICK);
    bench.Tick();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ServerTickWithWaves(benchmark::State& state)
{
    WaveBenchWorld bench;
    Tarvik::MissionFlow& flow = bench.stage.GetMission()->GetMissionFlow();
    auto* start = new Tarvik::MissionStart("default");
    flow.AddChunk(start);
    std::vector<Tarvik::WaveGround*> waves;
    for (int i = 0; i < WAVES; ++i)
    {
        auto* wave = new Tarvik::WaveGround();
        wave->m_selfId = ("wave_" + std::to_string(i)).c_str();
        wave->m_parentIds.push_back("default");
        start->m_childIds.push_back(wave->m_selfId);
        wave->m_delay = 0.0f;
        wave->m_spawnPoint = "bench_spawn";
        Tarvik::Enemy entry;
        entry.m_blueprint = Varn::IdString("units/ground/bench_buggy");
        entry.m_count = UNITS_PER_WAVE;
        entry.m_delay = 0.0f;
        wave->m_enemies.push_back(entry);
        flow.AddChunk(wave);
        waves.push_back(wave);
    }
    flow.Start(bench.world.get());
    // A group every other tick: every wave has its 50 units after some 100 ticks.
    for (int tick = 0; tick < SETTLE_TICKS; ++tick)
        bench.Tick();
    std::vector<Varn::Entity> units;
    for (const Tarvik::WaveGround* wave : waves)
        for (const auto& unit : wave->GetUnits())
            units.push_back(unit.second);
    if (units.size() != static_cast<size_t>(WAVES * UNITS_PER_WAVE))
        state.SkipWithError(("the waves spawned " + std::to_string(units.size()) + " units").c_str());
    int destroyed = 0;
    double seconds = 0.0;
    for (auto _ : state)
        seconds += TimedTick(bench, units, destroyed);
    // The waves read a tick's deaths in the next tick.
    bench.Tick();
    int32_t alive = 0;
    for (const Tarvik::WaveGround* wave : waves)
        alive += wave->GetAliveUnits();
    // The waves read every death: what is left alive is what was not destroyed.
    if (alive != static_cast<int32_t>(units.size()))
        state.SkipWithError(("the waves count " + std::to_string(alive) + " living units, " +
                             std::to_string(units.size()) + " are left")
                                .c_str());
    ReportTick(state, destroyed, seconds);
}
BENCHMARK(BM_ServerTickWithWaves)
    ->Iterations(TIMED_TICKS)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same units made straight from their blueprint, in no wave; the same
// deaths a tick.
void BM_ServerTickWithoutWaves(benchmark::State& state)
{
    WaveBenchWorld bench;
    std::vector<Varn::Entity> units;
    Varn::Math::Transform at;
    at.position = Varn::Math::Vector3<float>(20.0f, 20.0f, 0.0f);
    for (int i = 0; i < WAVES * UNITS_PER_WAVE; ++i)
        units.push_back(
            bench.world->CreateRootEntityFromBlueprint(Varn::HashString("units/ground/bench_buggy"), at, 0));
    for (int tick = 0; tick < SETTLE_TICKS; ++tick)
        bench.Tick();
    int destroyed = 0;
    double seconds = 0.0;
    for (auto _ : state)
        seconds += TimedTick(bench, units, destroyed);
    ReportTick(state, destroyed, seconds);
}
BENCHMARK(BM_ServerTickWithoutWaves)
    ->Iterations(TIMED_TICKS)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

VARN_BENCHMARK_RATIO("BM_ServerTickWithWaves", "BM_ServerTickWithoutWaves");
VARN_BENCHMARK_MAIN();
