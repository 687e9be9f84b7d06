// The task pool: order of service, executors, chunked loops, collection,
// closing, exit, refused priorities and worker names.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
using VarnTest::Eventually;

using VarnTest::LogText;

using namespace std::chrono_literals;
using boost::executors::generic_executor_ref;
using boost::executors::priority_thread_pool;

// A latch that holds tasks until it is opened.
class Gate
{
public:
    // Pool workers woken by Open may still be on their way out of Wait when
    // the test body ends: the gate lives until the last of them has left.
    ~Gate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
        m_left.wait(lock, [this] { return m_inside == 0; });
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_inside;
        m_changed.wait(lock, [this] { return m_open; });
        if (--m_inside == 0)
            m_left.notify_all();
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_left;
    int m_inside = 0;
    bool m_open = false;
};

// Occupies `count` workers with tasks that wait on the gate; returns once all
// of them are running.
void BlockWorkers(const std::function<void(std::function<void()>)>& submit, int count, Gate& gate)
{
    auto started = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i)
        submit(
            [started, &gate]
            {
                ++*started;
                gate.Wait();
            });
    ASSERT_TRUE(Eventually([&] { return started->load() == count; })) << "workers did not all start";
}

// Records the priorities of the tasks in the order they ran.
class RunOrder
{
public:
    std::function<void()> Task(int priority)
    {
        return [this, priority]
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_order.push_back(priority);
        };
    }
    std::vector<int> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_order;
};

std::vector<int> MostUrgentFirst(std::vector<int> priorities)
{
    std::sort(priorities.begin(), priorities.end(), std::greater<int>());
    return priorities;
}

std::string ThreadComm(pid_t id)
{
    std::string comm = VarnTest::ReadFile("/proc/self/task/" + std::to_string(id) + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

std::multiset<std::string> WorkerThreadNames()
{
    std::multiset<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string comm = ThreadComm(std::atoi(entry->d_name));
        if (comm.rfind("WorkerThread_", 0) == 0)
            names.insert(comm);
    }
    closedir(tasks);
    return names;
}

std::multiset<std::string> ExpectedWorkerNames(unsigned count)
{
    std::multiset<std::string> names;
    for (unsigned i = 0; i < count; ++i)
        names.insert(("WorkerThread_" + std::to_string(i)).substr(0, 15));
    return names;
}

// ---------------------------------------------------------------------------
// Order of service

class PriorityOrderTest : public testing::TestWithParam<std::vector<int>>
{
};

TEST_P(PriorityOrderTest, QueuedTasksStartMostUrgentFirstWhateverTheSubmissionOrder)
{
    priority_thread_pool pool(2);
    // Both workers busy: one is freed first and runs the queue alone, so the
    // order it takes tasks in is the order they start in.
    Gate first;
    Gate second;
    BlockWorkers([&](std::function<void()> task) { pool.submit(std::move(task), 3); }, 1, first);
    BlockWorkers([&](std::function<void()> task) { pool.submit(std::move(task), 3); }, 1, second);

    RunOrder order;
    for (int priority : GetParam())
        pool.submit(order.Task(priority), priority);
    first.Open();
    ASSERT_TRUE(Eventually([&] { return order.Get().size() == GetParam().size(); }));
    EXPECT_EQ(MostUrgentFirst(GetParam()), order.Get());
    second.Open();
}

INSTANTIATE_TEST_SUITE_P(Orders, PriorityOrderTest,
                         testing::Values(std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 2, 1, 0},
                                         std::vector<int>{1, 3, 0, 2}, std::vector<int>{2, 0, 3, 1},
                                         std::vector<int>{0, 2, 1, 2, 3, 0, 1, 3, 2},
                                         // The resource loader queues under priorities of its own.
                                         std::vector<int>{-5, 7, 0, 100, -1}));

TEST(TaskPoolTest, TryExecutingOneRunsTheMostUrgentTaskOnTheCallingThread)
{
    priority_thread_pool pool(1);
    Gate gate;
    BlockWorkers([&](std::function<void()> task) { pool.submit(std::move(task), 2); }, 1, gate);
    EXPECT_FALSE(pool.try_executing_one()) << "nothing queued";

    RunOrder order;
    std::set<std::thread::id> threads;
    for (int priority : {0, 3, 1, 2})
        pool.submit(
            [&, task = order.Task(priority)]
            {
                threads.insert(std::this_thread::get_id());
                task();
            },
            priority);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pool.try_executing_one());
    EXPECT_FALSE(pool.try_executing_one());
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), order.Get());
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads);
    gate.Open();
}

// ---------------------------------------------------------------------------
// Executors

TEST(TaskPoolTest, ExecutorsOfOnePoolQueueAtTheirPriorityAndShareItsClose)
{
    priority_thread_pool pool(1);
    boost::priority_executor_adapter adapters[4] = {{&pool, 0}, {&pool, 1}, {&pool, 2}, {&pool, 3}};
    generic_executor_ref executors[4] = {adapters[0], adapters[1], adapters[2], adapters[3]};
    Gate gate;
    BlockWorkers([&](std::function<void()> task) { executors[3].submit(std::move(task)); }, 1, gate);

    RunOrder order;
    for (int priority : {1, 0, 3, 2})
        executors[priority].submit(order.Task(priority));
    // Any of the four runs the most urgent task of any priority.
    while (executors[0].try_executing_one())
    {
    }
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), order.Get());

    executors[1].close();
    for (generic_executor_ref& executor : executors)
        EXPECT_TRUE(executor.closed());
    EXPECT_THROW(executors[3].submit([] {}), boost::concurrent::sync_queue_is_closed);
    gate.Open();
}

TEST(TaskPoolTest, ProcessExecutorsQueueAtTheirPriorities)
{
    EXPECT_EQ(&Varn::GetDefaultTaskExecutor(), &Varn::GetTaskExecutor(2));
    for (int priority = 0; priority < 4; ++priority)
        EXPECT_EQ(&Varn::GetTaskExecutor(priority), &Varn::GetTaskExecutor(priority));

    const int workers = static_cast<int>(std::max(1u, boost::thread::hardware_concurrency()));
    Gate gate;
    BlockWorkers([](std::function<void()> task) { Varn::GetTaskExecutor(3).submit(std::move(task)); },
                 workers, gate);
    RunOrder order;
    for (int priority : {2, 0, 1, 3})
        Varn::GetTaskExecutor(priority).submit(order.Task(priority));
    while (Varn::GetTaskExecutor(0).try_executing_one())
    {
    }
    gate.Open();
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), order.Get());
}

TEST(TaskPoolTest, RunAsyncRunsOnAWorkerAndContinuationsFollowTheirExecutor)
{
    boost::future<std::string> name =
        Varn::RunAsync(3,
                       []
                       {
                           char buffer[16] = {};
                           pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
                           return std::string(buffer);
                       });
    EXPECT_EQ(0u, name.get().rfind("WorkerThread_", 0));

    EXPECT_EQ(42, Varn::RunAsync([] { return 41; })
                      .then(Varn::GetDefaultTaskExecutor(),
                            [](boost::future<int> value) { return value.get() + 1; })
                      .get());

    // Inline continuations run on the thread that completes the future.
    std::thread::id ranOn;
    boost::promise<int> promise;
    boost::future<void> continued = promise.get_future().then(
        Varn::GetInlineExecutor(), [&](boost::future<int>) { ranOn = std::this_thread::get_id(); });
    std::thread completer([&] { promise.set_value(1); });
    const std::thread::id completerId = completer.get_id();
    completer.join();
    EXPECT_TRUE(continued.is_ready());
    EXPECT_EQ(completerId, ranOn);
}

TEST(TaskPoolTest, ProcessPoolHasOneNamedWorkerPerLogicalProcessor)
{
    Varn::GetTaskPool();
    // No other pool is alive between tests.
    EXPECT_EQ(ExpectedWorkerNames(std::max(1u, boost::thread::hardware_concurrency())), WorkerThreadNames());
}

// ---------------------------------------------------------------------------
// Inline rule: a task may submit to its own pool

TEST(TaskPoolTest, TaskSubmittingToItsOwnOneWorkerPoolDoesNotDeadlock)
{
    priority_thread_pool pool(1);
    boost::priority_executor_adapter adapter(&pool, 2);
    generic_executor_ref executor(adapter);

    boost::promise<int> inner;
    boost::future<int> innerResult = inner.get_future();
    boost::future<void> outer = boost::async(executor, [&] { pool.submit([&] { inner.set_value(7); }, 3); });
    ASSERT_EQ(boost::future_status::ready, innerResult.wait_for(boost::chrono::seconds(10)));
    EXPECT_EQ(7, innerResult.get());
    outer.get();

    // A continuation that the one worker submits to its own pool.
    boost::future<int> chained =
        boost::async(executor, [] { return 1; })
            .then(executor, [](boost::future<int> value) { return value.get() + 1; });
    ASSERT_EQ(boost::future_status::ready, chained.wait_for(boost::chrono::seconds(10)));
    EXPECT_EQ(2, chained.get());
}

// ---------------------------------------------------------------------------
// Closing

TEST(TaskPoolTest, CloseRunsQueuedWorkAndRefusesNewWork)
{
    std::atomic<int> ran{0};
    {
        priority_thread_pool pool(1);
        boost::priority_executor_adapter adapter(&pool, 0);
        generic_executor_ref executor(adapter);
        Gate gate;
        BlockWorkers([&](std::function<void()> task) { pool.submit(std::move(task), 2); }, 1, gate);
        for (int priority : {0, 3, 1})
            pool.submit([&] { ++ran; }, priority);
        // What queued work submits while the pool empties (the continuation
        // of the future it completes) is part of that work: it still runs.
        boost::future<void> chain =
            boost::async(executor, [&] { ++ran; }).then(executor, [&](boost::future<void>) { ++ran; });

        EXPECT_FALSE(pool.closed());
        pool.close();
        pool.close();
        EXPECT_TRUE(pool.closed());
        EXPECT_THROW(pool.submit([&] { ran += 100; }, 3), boost::concurrent::sync_queue_is_closed);
        EXPECT_THROW(boost::async(executor, [&] { ran += 100; }), boost::concurrent::sync_queue_is_closed);

        gate.Open();
        pool.join();
        EXPECT_TRUE(chain.is_ready());
        EXPECT_FALSE(chain.has_exception());
        EXPECT_EQ(5, ran.load())
            << "queued work and its continuation run after close; refused work never runs";
    }
    EXPECT_EQ(5, ran.load());
}

TEST(TaskPoolTest, DestroyingAPoolRunsEveryQueuedTask)
{
    std::atomic<int> ran{0};
    {
        priority_thread_pool pool(2);
        for (int i = 0; i < 200; ++i)
            pool.submit(
                [&]
                {
                    std::this_thread::sleep_for(50us);
                    ++ran;
                },
                i % 4);
    }
    EXPECT_EQ(200, ran.load());
}

// A player who quits while a save is being gathered: its parts, collected,
// and the continuation that finishes the package run on the pool at exit.
TEST(TaskPoolDeathTest, ACollectedChainStillQueuedAtExitFinishes)
{
    EXPECT_EXIT(
        {
            Varn::Vector<boost::future<void>> parts;
            for (int i = 0; i < 2; ++i)
                parts.push_back(Varn::RunAsync([] { std::this_thread::sleep_for(100ms); }));
            Varn::collect(std::move(parts), Varn::GetDefaultTaskExecutor())
                .then(Varn::GetDefaultTaskExecutor(),
                      [](boost::future<Varn::Vector<boost::future<void>>>)
                      {
                          std::fputs("package finished\n", stderr);
                          std::fflush(stderr);
                      });
            std::fputs("exiting\n", stderr);
            std::fflush(stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "exiting.*package finished");
}

TEST(TaskPoolDeathTest, TaskQueuedJustBeforeExitStillRuns)
{
    EXPECT_EXIT(
        {
            const int workers = static_cast<int>(std::max(1u, boost::thread::hardware_concurrency()));
            for (int i = 0; i < workers; ++i)
                Varn::RunAsync(3, [] { std::this_thread::sleep_for(200ms); });
            Varn::RunAsync(0,
                           []
                           {
                               std::fputs("queued task ran\n", stderr);
                               std::fflush(stderr);
                           });
            std::fputs("exiting\n", stderr);
            std::fflush(stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "exiting.*queued task ran");
}

// ---------------------------------------------------------------------------
// Exceptions leaving a task end the process

TEST(TaskPoolDeathTest, StandardExceptionInAWorkerTaskCrashes)
{
    EXPECT_EXIT(
        {
            priority_thread_pool pool(1);
            pool.submit([] { throw std::runtime_error("task failed"); }, 2);
            std::this_thread::sleep_for(10s);
        },
        testing::KilledBySignal(SIGTRAP), "");
}

TEST(TaskPoolDeathTest, AnyExceptionInATaskRunByTryExecutingOneCrashes)
{
    EXPECT_EXIT(
        {
            priority_thread_pool pool(1);
            Gate gate;
            BlockWorkers([&](std::function<void()> task) { pool.submit(std::move(task), 2); }, 1, gate);
            pool.submit([] { throw 5; }, 2);
            pool.try_executing_one();
            gate.Open();
        },
        testing::KilledBySignal(SIGTRAP), "");
}

// ---------------------------------------------------------------------------
// Priorities outside 0 to 3

class InvalidPriorityTest : public testing::TestWithParam<int>
{
};

TEST_P(InvalidPriorityTest, IsRefusedAndLogged)
{
    const int priority = GetParam();
    const std::string line = "kal/varn/concurrent/TaskPool:";
    const std::string message =
        "Task refused: priority " + std::to_string(priority) + " is not one of 0 to 3";

    bool ran = false;
    boost::future<int> result = Varn::RunAsync(priority,
                                               [&]
                                               {
                                                   ran = true;
                                                   return 1;
                                               });
    ASSERT_TRUE(result.is_ready());
    EXPECT_THROW(result.get(), boost::concurrent::sync_queue_is_closed);
    std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    const size_t first = log.find(message);
    EXPECT_NE(std::string::npos, first) << log;

    generic_executor_ref& executor = Varn::GetTaskExecutor(priority);
    for (int valid = 0; valid < 4; ++valid)
        EXPECT_NE(&Varn::GetTaskExecutor(valid), &executor);
    EXPECT_TRUE(executor.closed());
    EXPECT_FALSE(executor.try_executing_one());
    EXPECT_THROW(executor.submit([&] { ran = true; }), boost::concurrent::sync_queue_is_closed);
    EXPECT_THROW(boost::async(executor, [&] { ran = true; }), boost::concurrent::sync_queue_is_closed);
    EXPECT_NE(std::string::npos, LogText().find(message, first + 1)) << "each refusal is logged";
    EXPECT_FALSE(ran);
}

INSTANTIATE_TEST_SUITE_P(Priorities, InvalidPriorityTest, testing::Values(-1, 4, 100, INT_MIN, INT_MAX));

// ---------------------------------------------------------------------------
// ParallelFor

// Keeps submitted closures so a test can run them one at a time.
class RecordingExecutor
{
public:
    void close() {}
    bool closed() { return false; }
    void submit(boost::executors::work&& closure) { m_closures.push_back(std::move(closure)); }
    bool try_executing_one() { return false; }

    std::vector<boost::executors::work> m_closures;
};

struct ChunkCase
{
    int count;
    uint32_t processors;
    std::vector<int> sizes;
};

class ParallelForChunkTest : public testing::TestWithParam<ChunkCase>
{
};

TEST_P(ParallelForChunkTest, SplitsTheRangeIntoBalancedContiguousChunks)
{
    const ChunkCase& c = GetParam();
    Varn::Vector<int> items;
    for (int i = 0; i < c.count; ++i)
        items.push_back(i * 10);

    RecordingExecutor recorder;
    generic_executor_ref executor(recorder);
    Varn::Vector<boost::future<void>> out;
    out.push_back(boost::make_ready_future());
    std::vector<int> visited;
    Varn::detail::ParallelForChunks(
        items.begin(), items.end(), [&](int& item) { visited.push_back(item); }, out, executor, c.processors);
    ASSERT_EQ(c.sizes.size(), recorder.m_closures.size());
    ASSERT_EQ(c.sizes.size() + 1, out.size()) << "one future per chunk, appended";

    std::vector<int> sizes;
    for (size_t chunk = 0; chunk < recorder.m_closures.size(); ++chunk)
    {
        const size_t before = visited.size();
        EXPECT_FALSE(out[chunk + 1].is_ready());
        recorder.m_closures[chunk]();
        EXPECT_TRUE(out[chunk + 1].is_ready());
        sizes.push_back(static_cast<int>(visited.size() - before));
    }
    EXPECT_EQ(c.sizes, sizes);
    std::vector<int> inOrder(items.begin(), items.end());
    EXPECT_EQ(inOrder, visited) << "chunks are contiguous and in range order";
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelForChunkTest,
                         testing::Values(ChunkCase{10, 4, {3, 3, 2, 2}}, ChunkCase{3, 8, {1, 1, 1}},
                                         ChunkCase{7, 1, {7}}, ChunkCase{0, 4, {}},
                                         ChunkCase{8, 4, {2, 2, 2, 2}}, ChunkCase{5, 3, {2, 2, 1}},
                                         ChunkCase{5, 0, {5}}, ChunkCase{1000, 3, {334, 333, 333}}));

TEST(ParallelForTest, IntegerRangesPassIndices)
{
    RecordingExecutor recorder;
    generic_executor_ref executor(recorder);
    Varn::Vector<boost::future<void>> out;
    std::vector<std::vector<int>> chunks;
    Varn::detail::ParallelForChunks(
        5, 15, [&](int index) { chunks.back().push_back(index); }, out, executor, 4);
    ASSERT_EQ(4u, recorder.m_closures.size());
    for (boost::executors::work& closure : recorder.m_closures)
    {
        chunks.emplace_back();
        closure();
    }
    EXPECT_EQ((std::vector<std::vector<int>>{{5, 6, 7}, {8, 9, 10}, {11, 12}, {13, 14}}), chunks);
}

TEST(ParallelForTest, VisitsEveryElementOnceOnThePoolAndCollects)
{
    const uint32_t processors = std::max(1u, boost::thread::hardware_concurrency());
    std::vector<std::atomic<int>> hits(1000);
    Varn::Vector<boost::future<void>> out;
    Varn::ParallelFor(
        0, 1000, [&](int index) { ++hits[index]; }, out, Varn::GetTaskExecutor(3));
    EXPECT_EQ(std::min(1000u, processors), out.size());

    boost::future<Varn::Vector<boost::future<void>>> all =
        Varn::collect(std::move(out), Varn::GetTaskExecutor(3));
    Varn::Vector<boost::future<void>> done = all.get();
    EXPECT_EQ(std::min(1000u, processors), done.size());
    for (const std::atomic<int>& hit : hits)
        EXPECT_EQ(1, hit.load());
}

// ---------------------------------------------------------------------------
// collect

TEST(CollectTest, EmptyInputIsReadyAtOnce)
{
    boost::future<Varn::Vector<boost::future<void>>> result =
        Varn::collect(Varn::Vector<boost::future<int>>(), Varn::GetDefaultTaskExecutor());
    ASSERT_TRUE(result.is_ready());
    EXPECT_TRUE(result.get().empty());
}

TEST(CollectTest, ReadyInputsGiveAReadyResult)
{
    Varn::Vector<boost::future<int>> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back(boost::make_ready_future(i));
    boost::future<Varn::Vector<boost::future<void>>> result =
        Varn::collect(std::move(inputs), Varn::GetDefaultTaskExecutor());
    ASSERT_TRUE(result.is_ready());
    Varn::Vector<boost::future<void>> futures = result.get();
    ASSERT_EQ(3u, futures.size());
    for (boost::future<void>& future : futures)
        EXPECT_TRUE(future.is_ready());
}

TEST(CollectTest, BecomesReadyWhenTheLastInputDoesEvenIfOneFailed)
{
    boost::promise<int> promises[3];
    Varn::Vector<boost::future<int>> inputs;
    for (boost::promise<int>& promise : promises)
        inputs.push_back(promise.get_future());
    boost::future<Varn::Vector<boost::future<void>>> result =
        Varn::collect(std::move(inputs), Varn::GetTaskExecutor(1));

    promises[2].set_value(2);
    promises[0].set_exception(std::runtime_error("failed"));
    EXPECT_FALSE(result.is_ready());
    std::thread last([&] { promises[1].set_value(1); });
    last.join();
    // The continuations ran on the completing thread: nothing left to wait for.
    ASSERT_TRUE(result.is_ready());
    Varn::Vector<boost::future<void>> futures = result.get();
    ASSERT_EQ(3u, futures.size());
    for (boost::future<void>& future : futures)
    {
        ASSERT_TRUE(future.is_ready());
        EXPECT_NO_THROW(future.get()) << "input errors are not looked at";
    }
}

// ---------------------------------------------------------------------------
// Worker names

TEST(WorkerNamesTest, SecondPoolNamesItsWorkersFromZero)
{
    constexpr int workers = 3;
    priority_thread_pool pool(workers);
    Gate gate;
    std::mutex mutex;
    std::vector<pid_t> ids;
    // One blocked task per worker: each runs on a different worker.
    BlockWorkers(
        [&](std::function<void()> task)
        {
            pool.submit(
                [&, task]
                {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ids.push_back(gettid());
                    }
                    task();
                },
                2);
        },
        workers, gate);
    std::multiset<std::string> names;
    for (pid_t id : ids)
        names.insert(ThreadComm(id));
    gate.Open();
    EXPECT_EQ(ExpectedWorkerNames(workers), names);
}

TEST(WorkerNamesTest, LongNamesAreCutToFifteenBytes)
{
    struct Case
    {
        const char* name;
        const char* kept;
    };
    for (const Case& c :
         {Case{"AudioLoaderWorker", "AudioLoaderWork"}, Case{"WorkerThread_100", "WorkerThread_10"},
          Case{"RenderingThread", "RenderingThread"}})
    {
        Gate gate;
        std::atomic<pid_t> id{0};
        boost::thread thread(
            [&]
            {
                id = gettid();
                gate.Wait();
            });
        Varn::SetThreadName(thread, c.name);
        ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
        EXPECT_EQ(c.kept, ThreadComm(id.load()));
        gate.Open();
        thread.join();
    }
}
} // namespace
