// One frame of dissolving debris (GBufferBenchWorld.h): the debris dissolve
// visitor drawing the "dissolve" technique that the game's material loader
// adds to the data's "gbuffer" material, against Ogre's scene manager
// drawing the same technique (viewport scheme "dissolve") of the same
// 2,000 cubes, in the same run. Needs an X display (Xvfb). Read the ratio.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GBufferBenchWorld.h"
#include "tarvik/graphics/DissolveVisitors.h"
#include "tarvik/graphics/MaterialLoader.h"

namespace
{
using VarnBench::GBufferBenchWorld;

constexpr int64_t CUBES = 2000;

Varn::MaterialLoader* MakeGameLoader(Ogre::RenderSystem* renderSystem, int32_t kind)
{
    return new Tarvik::MaterialLoader(renderSystem, kind);
}

GBufferBenchWorld& GetWorld()
{
    static GBufferBenchWorld world("dissolve-bench.log", "dissolve", &MakeGameLoader);
    return world;
}

void BM_DissolveVisitorFrame(benchmark::State& state)
{
    Tarvik::QueueDebrisDissolveRenderableVisitor visitor;
    VarnBench::RunVisitorFrames(state, GetWorld(), visitor);
}
BENCHMARK(BM_DissolveVisitorFrame)->Arg(CUBES)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OgreSceneManagerDissolveFrame(benchmark::State& state)
{
    VarnBench::RunSceneManagerFrames(state, GetWorld());
}
BENCHMARK(BM_OgreSceneManagerDissolveFrame)->Arg(CUBES)->UseRealTime()->Unit(benchmark::kMillisecond);
VARN_BENCHMARK_RATIO("BM_DissolveVisitorFrame/2000", "BM_OgreSceneManagerDissolveFrame/2000");
} // namespace
VARN_BENCHMARK_MAIN_WITH_DISPLAY();
