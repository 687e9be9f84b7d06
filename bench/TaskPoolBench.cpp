// The engine's task pool against a plain std::thread pool (one mutex and one
// condition variable over a queue of std::function) with the same number of
// workers, on parallel loops of small items cut into the same chunks. Read the
// ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PlainThreadPool.h"
#include "varn/concurrent/TaskFutures.h"

namespace
{
unsigned WorkerCount()
{
    return std::max(1u, boost::thread::hardware_concurrency());
}

// Counts finished chunks down; the submitter waits for zero.
class Latch
{
public:
    explicit Latch(unsigned count) : m_count(count) {}
    void CountDown()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_count == 0)
            m_zero.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    unsigned m_count;
};

// The same chunks as the engine's loop: min(n, workers) contiguous chunks,
// the larger first.
template <class Callable>
void PlainParallelFor(PlainThreadPool& pool, unsigned workers, int count, const Callable& callable)
{
    const unsigned tasks = std::min(static_cast<unsigned>(count), workers);
    const unsigned quotient = static_cast<unsigned>(count) / tasks;
    unsigned remainder = static_cast<unsigned>(count) % tasks;
    Latch done(tasks);
    int begin = 0;
    for (unsigned task = 0; task < tasks; ++task)
    {
        int end = count;
        if (task + 1 < tasks)
        {
            end = begin + static_cast<int>(quotient + (remainder > 0 ? 1 : 0));
            if (remainder > 0)
                --remainder;
        }
        pool.Submit(
            [begin, end, &callable, &done]
            {
                for (int i = begin; i < end; ++i)
                    callable(i);
                done.CountDown();
            });
        begin = end;
    }
    done.Wait();
}

// About one microsecond of arithmetic per item, calibrated once.
int g_spinPerMicrosecond = 0;

double Spin(int rounds, double seed)
{
    double x = seed;
    for (int i = 0; i < rounds; ++i)
        x = x * 1.0000001 + 0.5;
    return x;
}

int SpinPerMicrosecond()
{
    if (g_spinPerMicrosecond == 0)
    {
        const int rounds = 1000000;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Spin(rounds, 1.0));
        const double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        g_spinPerMicrosecond = std::max(1, static_cast<int>(rounds / micros));
    }
    return g_spinPerMicrosecond;
}

struct SmallWork
{
    static constexpr int COUNT = 10000;
    std::vector<double> results = std::vector<double>(COUNT);
    int rounds = SpinPerMicrosecond();
    void operator()(int i) { results[i] = Spin(rounds, i); }
};

struct TrivialWork
{
    static constexpr int COUNT = 100000;
    std::vector<int> results = std::vector<int>(COUNT);
    void operator()(int i) { results[i] = i * 2; }
};

template <class Work>
void EngineTaskPool(benchmark::State& state)
{
    const unsigned workers = WorkerCount();
    boost::executors::priority_thread_pool pool(workers);
    boost::priority_executor_adapter adapter(&pool, Varn::DEFAULT_TASK_PRIORITY);
    boost::executors::generic_executor_ref executor(adapter);
    Work work;
    auto callable = [&work](int i) { work(i); };
    for (auto _ : state)
    {
        Varn::Vector<boost::future<void>> futures;
        Varn::ParallelFor(0, Work::COUNT, callable, futures, executor);
        for (boost::future<void>& future : futures)
            future.wait();
    }
    benchmark::DoNotOptimize(work.results.data());
    state.SetItemsProcessed(state.iterations() * Work::COUNT);
    state.counters["workers"] = workers;
}

template <class Work>
void PlainStdThreadPool(benchmark::State& state)
{
    const unsigned workers = WorkerCount();
    PlainThreadPool pool(workers);
    Work work;
    auto callable = [&work](int i) { work(i); };
    for (auto _ : state)
        PlainParallelFor(pool, workers, Work::COUNT, callable);
    benchmark::DoNotOptimize(work.results.data());
    state.SetItemsProcessed(state.iterations() * Work::COUNT);
    state.counters["workers"] = workers;
}
} // namespace

BENCHMARK_TEMPLATE(EngineTaskPool, SmallWork)->Name("ParallelFor_10k_1us/EngineTaskPool")->UseRealTime();
BENCHMARK_TEMPLATE(PlainStdThreadPool, SmallWork)
    ->Name("ParallelFor_10k_1us/PlainStdThreadPool")
    ->UseRealTime();
BENCHMARK_TEMPLATE(EngineTaskPool, TrivialWork)
    ->Name("ParallelFor_100k_trivial/EngineTaskPool")
    ->UseRealTime();
BENCHMARK_TEMPLATE(PlainStdThreadPool, TrivialWork)
    ->Name("ParallelFor_100k_trivial/PlainStdThreadPool")
    ->UseRealTime();

VARN_BENCHMARK_MAIN();
