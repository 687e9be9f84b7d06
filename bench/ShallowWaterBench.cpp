// The water solver's step against a plain single-threaded loop of the same
// equations on the same field: one grid of 256 x 256 and one of 512 x 512
// cells, covered by 16 water blocks (strips of rows) with their shores, a
// splash raised before every step so the field never settles. Ours runs the
// step's stages as parallel tasks on the engine's task pool; the peer calls
// the same kernels one after another on the calling thread. Read the ratios,
// not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include <boost/thread/future.hpp>

#include <memory>

namespace
{
using WaterBenchV3 = Varn::Math::Vector3<float>;
constexpr int32_t WATER_BENCH_BLOCKS = 16;
constexpr float WATER_BENCH_DT = 1.0f / 30.0f;

std::unique_ptr<Tarvik::ShallowWaterResolver> MakeSolver(int32_t cells)
{
    Tarvik::SimulationParams params;
    params.m_gridResolution = 1.0f;
    params.m_size = Varn::Math::Vector2<float>(float(cells), float(cells));
    params.m_data.resize(size_t(cells) * size_t(cells));
    Varn::Vector<Varn::Math::Aabb<float>> boxes;
    const float strip = float(cells - 4) / WATER_BENCH_BLOCKS;
    for (int32_t i = 0; i < WATER_BENCH_BLOCKS; ++i)
        boxes.push_back(Varn::Math::Aabb<float>(WaterBenchV3(cells * 0.5f, 2.0f + strip * (i + 0.5f), 0),
                                                WaterBenchV3(cells * 0.5f - 2.0f, strip * 0.5f, 1)));
    std::unique_ptr<Tarvik::ShallowWaterResolver> solver(new Tarvik::ShallowWaterResolver());
    solver->Initialise(nullptr, params, boxes);
    return solver;
}

void Splash(Tarvik::ShallowWaterResolver& solver, int64_t step, int32_t cells)
{
    const float x = float(8 + (step * 37) % (cells - 16));
    solver.ApplyImpulse(4.0f, WaterBenchV3(x, cells * 0.5f, 0), 1.0f);
}

void BM_SolverStep(benchmark::State& state)
{
    const int32_t cells = int32_t(state.range(0));
    std::unique_ptr<Tarvik::ShallowWaterResolver> solver = MakeSolver(cells);
    int64_t step = 0;
    for (auto _ : state)
    {
        Splash(*solver, step++, cells);
        solver->Step(WATER_BENCH_DT).get();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cells) * cells);
}
BENCHMARK(BM_SolverStep)->Arg(256)->Arg(512)->UseRealTime();

// The same stages in the same order, each region after the other.
void BM_PlainLoopStep(benchmark::State& state)
{
    const int32_t cells = int32_t(state.range(0));
    std::unique_ptr<Tarvik::ShallowWaterResolver> solver = MakeSolver(cells);
    const Varn::Vector<Tarvik::SimulationRegion>& regions = solver->GetRegions();
    int64_t step = 0;
    for (auto _ : state)
    {
        Splash(*solver, step++, cells);
        for (const Tarvik::ShallowWaterResolver::Field field :
             {Tarvik::ShallowWaterResolver::FIELD_HEIGHT, Tarvik::ShallowWaterResolver::FIELD_VELOCITY_X,
              Tarvik::ShallowWaterResolver::FIELD_VELOCITY_Y})
        {
            for (const Tarvik::SimulationRegion& region : regions)
                solver->Advect(field, region, WATER_BENCH_DT);
            solver->SwapField(field);
        }
        for (const Tarvik::SimulationRegion& region : regions)
            solver->UpdateHeight(region, WATER_BENCH_DT);
        for (const Tarvik::SimulationRegion& region : regions)
            solver->UpdateVelocity(region, WATER_BENCH_DT);
        solver->ApplyBoundaries(0, solver->GetBoundaries().size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cells) * cells);
}
BENCHMARK(BM_PlainLoopStep)->Arg(256)->Arg(512)->UseRealTime();
} // namespace

VARN_BENCHMARK_RATIO("BM_SolverStep/256", "BM_PlainLoopStep/256");
VARN_BENCHMARK_RATIO("BM_SolverStep/512", "BM_PlainLoopStep/512");

VARN_BENCHMARK_MAIN();
