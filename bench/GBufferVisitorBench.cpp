// One frame of G-buffer drawing (GBufferBenchWorld.h): the G-buffer
// visitor against Ogre's scene manager drawing the "deferred" technique of
// the same material. Needs an X display (Xvfb). Read the ratios.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "GBufferBenchWorld.h"

namespace
{
using namespace Varn;
using VarnBench::GBufferBenchWorld;

MaterialLoader* MakeEngineLoader(Ogre::RenderSystem* renderSystem, int32_t kind)
{
    return new MaterialLoader(renderSystem, kind);
}

GBufferBenchWorld& GetWorld()
{
    static GBufferBenchWorld world("gbuffer-bench.log", GBUFFER_SCHEME, &MakeEngineLoader);
    return world;
}

void BM_GBufferVisitorFrame(benchmark::State& state)
{
    QueueGBufferRenderableVisitor visitor(0);
    VarnBench::RunVisitorFrames(state, GetWorld(), visitor);
}
BENCHMARK(BM_GBufferVisitorFrame)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OgreSceneManagerFrame(benchmark::State& state)
{
    VarnBench::RunSceneManagerFrames(state, GetWorld());
}
BENCHMARK(BM_OgreSceneManagerFrame)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
VARN_BENCHMARK_MAIN_WITH_DISPLAY();
