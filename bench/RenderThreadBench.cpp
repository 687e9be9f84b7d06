// The render thread's hand-over paths against plain peers: commands pushed
// from four threads and run by the render thread, against a std::mutex /
// std::deque / std::condition_variable queue with one consumer thread; a GUI
// buffer taken and given back through the three-buffer host, against an
// uncontended std::mutex; a graphics packet taken and submitted; and one
// frame of the GUI interpolator (its task on the task pool, then the join).
// Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PlainThreadPool.h"
#include "tarvik/app/GuiInterpolator.h"
#include "tarvik/app/RenderingState.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace
{
constexpr int PRODUCERS = 4;
constexpr int COMMANDS_PER_PRODUCER = 2000;

// Four threads push, then the caller waits until every command ran.
template <class Push>
void PushFromFourThreads(std::atomic<int>& ran, Push push)
{
    ran.store(0);
    std::vector<std::thread> producers;
    for (int producer = 0; producer < PRODUCERS; ++producer)
        producers.emplace_back(
            [&]
            {
                for (int i = 0; i < COMMANDS_PER_PRODUCER; ++i)
                    push();
            });
    for (std::thread& producer : producers)
        producer.join();
    while (ran.load(std::memory_order_acquire) < PRODUCERS * COMMANDS_PER_PRODUCER)
        std::this_thread::yield();
}

void BM_RenderCommandQueue(benchmark::State& state)
{
    Tarvik::RenderingState rendering;
    std::atomic<int> ran(0);
    for (auto _ : state)
        PushFromFourThreads(ran, [&]
                            { rendering.QueueGeneric([&](Tarvik::RenderingState&) { ran.fetch_add(1); }); });
    state.SetItemsProcessed(state.iterations() * PRODUCERS * COMMANDS_PER_PRODUCER);
}
BENCHMARK(BM_RenderCommandQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainMutexDequeQueue(benchmark::State& state)
{
    // One consumer, like the render thread.
    PlainThreadPool queue(1);
    std::atomic<int> ran(0);
    for (auto _ : state)
        PushFromFourThreads(ran, [&] { queue.Submit([&] { ran.fetch_add(1); }); });
    state.SetItemsProcessed(state.iterations() * PRODUCERS * COMMANDS_PER_PRODUCER);
}
BENCHMARK(BM_PlainMutexDequeQueue)->UseRealTime()->Unit(benchmark::kMillisecond);
VARN_BENCHMARK_RATIO("BM_RenderCommandQueue", "BM_PlainMutexDequeQueue");

void BM_GuiHostLockUnlock(benchmark::State& state)
{
    Varn::GuiStateHostMultithreaded host;
    int32_t index = 0;
    for (auto _ : state)
    {
        Varn::GuiSceneState* buffer = host.LockForRead(index);
        benchmark::DoNotOptimize(buffer);
        host.UnlockRead(buffer);
        index = (index + 1) % Varn::GuiStateHostMultithreaded::BUFFER_COUNT;
    }
}
BENCHMARK(BM_GuiHostLockUnlock);

void BM_UncontendedMutex(benchmark::State& state)
{
    std::mutex mutex;
    int value = 0;
    for (auto _ : state)
    {
        mutex.lock();
        benchmark::DoNotOptimize(++value);
        mutex.unlock();
    }
}
BENCHMARK(BM_UncontendedMutex);

void BM_PacketSubmitAcquire(benchmark::State& state)
{
    Varn::IntrusivePtr<Varn::GraphicsScene> scene(new Varn::GraphicsScene(Varn::Math::Aabb<float>()));
    for (auto _ : state)
    {
        Varn::GraphicsIncomingState& packet = scene->SwapIncomingState();
        benchmark::DoNotOptimize(&packet);
    }
}
BENCHMARK(BM_PacketSubmitAcquire);
} // namespace

// An injector that keeps nothing: the frame's cost is the interpolator's.
class NullInjector : public Tarvik::GuiInterpolator::Injector
{
public:
    void BeginFrame() override {}
    void LockBuffers() override {}
    void Inject(const Varn::GuiSceneState&, const Varn::GuiSceneState& newer, float) override
    {
        benchmark::DoNotOptimize(&newer);
    }
    void UnlockBuffers() override {}
};

void BM_GuiInterpolatorFrame(benchmark::State& state)
{
    Varn::GuiStateHostMultithreaded game;
    Varn::GuiStateHostSinglethread own;
    NullInjector injector;
    Tarvik::GuiInterpolator interpolator(injector, game, own);
    for (auto _ : state)
    {
        interpolator.OnStatesSelected(1, 1, 0.0f);
        interpolator.OnSceneUpdated();
    }
}
BENCHMARK(BM_GuiInterpolatorFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

VARN_BENCHMARK_MAIN();
