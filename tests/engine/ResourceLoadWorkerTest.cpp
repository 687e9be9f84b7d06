// labels: unit
// The resource states and the load worker: the start rules of requests, the
// sharing and cancelling of requests in flight, priorities, the GPU thread's
// share of GPU-kind loads, thread names, logging and shut-down.
//
// Every wait is bounded: a fault fails the test instead of hanging it.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceLoaderState.h"

#include <dirent.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::Resource;
using Varn::ResourceLoader;
using Varn::ResourceLoadWorker;
using Varn::ResourceState;
using Future = ResourceLoadWorker::Future;
using WorkerPtr = IntrusivePtr<ResourceLoadWorker>;

constexpr int WAIT_SECONDS = 10;

IntrusivePtr<Resource> MakeResource(const char* name)
{
    return IntrusivePtr<Resource>(new Resource(nullptr, name, Varn::IdString(name).GetValue(), nullptr));
}

bool ReadyWithin(const Future& future)
{
    return future.wait_for(boost::chrono::seconds(WAIT_SECONDS)) == boost::future_status::ready;
}

// The state a future delivered, or -1 when it never became ready.
int ResultOf(const Future& future)
{
    return ReadyWithin(future) ? static_cast<int>(future.get()) : -1;
}

int AsInt(ResourceState state)
{
    return static_cast<int>(state);
}

uint32_t ThisThread()
{
    return ResourceLoadWorker::CurrentThreadId();
}

// A latch the test opens; steps that pass it wait until then (or until the
// timeout, which the test then reports).
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_condition.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_condition.wait_for(lock, std::chrono::seconds(WAIT_SECONDS), [this] { return m_open; }))
            m_timedOut = true;
    }
    bool TimedOut() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timedOut;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
    bool m_timedOut = false;
};

// Opens the gates when the scope ends, before the worker declared ahead of it
// is released, so a test that stops early does not leave a pool thread
// waiting out a gate while the worker's destructor joins it.
class OpenOnExit
{
public:
    explicit OpenOnExit(std::initializer_list<Gate*> gates) : m_gates(gates) {}
    ~OpenOnExit()
    {
        for (Gate* gate : m_gates)
            gate->Open();
    }

private:
    std::vector<Gate*> m_gates;
};

enum Step
{
    PREPARE = 0,
    LOAD = 1,
    UNLOAD = 2,
};

const char* const STEP_NAMES[] = {"Prepare", "Load", "Unload"};

class FakeLoader;

struct StepRecord
{
    const FakeLoader* loader;
    Step step;
    std::string resource;
    uint32_t thread;
    ResourceState stateAtStart;
    ResourceState stateAtEnd;
    bool finished;
    // Steps of the same resource still running when this one began.
    int overlapping;
};

// Every step the loaders sharing it ran, in the order they began.
class StepLog
{
public:
    size_t Begin(const FakeLoader* loader, Step step, const Resource& resource)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        StepRecord record{loader,
                          step,
                          resource.GetName().c_str(),
                          ThisThread(),
                          resource.GetState(),
                          ResourceState::Unloaded,
                          false,
                          0};
        for (const StepRecord& other : m_records)
        {
            if (!other.finished && other.resource == record.resource)
                ++record.overlapping;
        }
        m_records.push_back(record);
        m_condition.notify_all();
        return m_records.size() - 1;
    }
    void End(size_t index, ResourceState state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records[index].stateAtEnd = state;
        m_records[index].finished = true;
        m_condition.notify_all();
    }
    std::vector<StepRecord> Records() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    // "Load a", "Prepare c" ... in the order the steps began.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (const StepRecord& record : Records())
            order.push_back(std::string(STEP_NAMES[record.step]) + " " + record.resource);
        return order;
    }
    // The record of the first step of that kind on that resource.
    bool Find(Step step, const std::string& resource, StepRecord& out) const
    {
        for (const StepRecord& record : Records())
        {
            if (record.step == step && record.resource == resource)
            {
                out = record;
                return true;
            }
        }
        return false;
    }
    template <class Condition>
    bool WaitUntil(Condition condition) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::seconds(WAIT_SECONDS),
                                    [&] { return condition(m_records); });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
    std::vector<StepRecord> m_records;
};

// A loader whose steps count their calls, log where and in which state they
// ran, may wait at a gate, may track how many GPU-kind steps run at once, and
// end with the closing exchange unless told to skip it.
class FakeLoader : public ResourceLoader
{
public:
    explicit FakeLoader(int32_t kind = KIND_WORKER, StepLog* log = nullptr)
        : ResourceLoader(kind), m_log(log != nullptr ? log : &m_ownLog)
    {
    }

    void Prepare(IntrusivePtr<Resource> resource) override
    {
        Run(PREPARE, *resource, ResourceState::Preparing, ResourceState::Prepared);
    }
    void Load(IntrusivePtr<Resource> resource) override
    {
        Run(LOAD, *resource, ResourceState::Loading, ResourceState::Loaded);
    }
    void Unload(IntrusivePtr<Resource> resource) override
    {
        Run(UNLOAD, *resource, ResourceState::Unloading, ResourceState::Unloaded);
    }

    // Set before the first request. Block: the step waits at the gate before
    // its closing exchange; BlockAfterExchange: after it, so the resource is
    // in its final state while the step has not yet returned.
    void Block(Step step, Gate& gate) { m_gates[step] = &gate; }
    void BlockAfterExchange(Step step, Gate& gate) { m_lateGates[step] = &gate; }
    void SkipClosingExchange() { m_skipExchange = true; }
    void TrackConcurrency(std::atomic<int>& active, std::atomic<int>& maximum, std::chrono::microseconds hold)
    {
        m_active = &active;
        m_maxActive = &maximum;
        m_hold = hold;
    }

    int Calls(Step step) const { return m_calls[step].load(); }
    const StepLog& Log() const { return *m_log; }
    bool WaitStarted(Step step, int count) const { return WaitCount(step, count, false); }
    bool WaitFinished(Step step, int count) const { return WaitCount(step, count, true); }

private:
    void Run(Step step, Resource& resource, ResourceState from, ResourceState to)
    {
        const size_t index = m_log->Begin(this, step, resource);
        ++m_calls[step];
        if (m_active != nullptr)
        {
            const int now = ++*m_active;
            int seen = m_maxActive->load();
            while (now > seen && !m_maxActive->compare_exchange_weak(seen, now))
            {
            }
        }
        if (m_gates[step] != nullptr)
            m_gates[step]->Pass();
        if (m_hold.count() > 0)
            std::this_thread::sleep_for(m_hold);
        if (m_active != nullptr)
            --*m_active;
        if (!m_skipExchange)
            resource.CompleteStep(from, to);
        if (m_lateGates[step] != nullptr)
            m_lateGates[step]->Pass();
        m_log->End(index, resource.GetState());
    }

    bool WaitCount(Step step, int count, bool finished) const
    {
        return m_log->WaitUntil(
            [&](const std::vector<StepRecord>& records)
            {
                int seen = 0;
                for (const StepRecord& record : records)
                {
                    if (record.loader == this && record.step == step && (!finished || record.finished))
                        ++seen;
                }
                return seen >= count;
            });
    }

    StepLog m_ownLog;
    StepLog* m_log;
    std::atomic<int> m_calls[3] = {};
    Gate* m_gates[3] = {};
    Gate* m_lateGates[3] = {};
    bool m_skipExchange = false;
    std::atomic<int>* m_active = nullptr;
    std::atomic<int>* m_maxActive = nullptr;
    std::chrono::microseconds m_hold{0};
};

// Keeps every pool thread of a worker busy with a background load that waits
// at its gate.
class PoolBlocker
{
public:
    PoolBlocker() { m_loader.Block(LOAD, gate); }

    bool Occupy(ResourceLoadWorker& worker, int threads)
    {
        for (int i = 0; i < threads; ++i)
        {
            const std::string name = "blocker_" + std::to_string(i);
            m_futures.push_back(worker.RequestLoad(MakeResource(name.c_str()), &m_loader, 0));
        }
        return m_loader.WaitStarted(LOAD, threads);
    }

    Gate gate;

private:
    FakeLoader m_loader;
    std::vector<Future> m_futures;
};

// Runs a call on a thread of its own; the caller may look whether it has
// returned. A call that never returns ends the test program rather than
// hanging it.
template <class T>
class OnOtherThread
{
public:
    explicit OnOtherThread(std::function<T()> call)
        : m_result(m_promise.get_future()), m_thread([this, call] { m_promise.set_value(call()); })
    {
    }
    ~OnOtherThread()
    {
        if (m_thread.joinable())
            Get();
    }

    bool ReturnedWithin(std::chrono::milliseconds time) const
    {
        return m_result.wait_for(time) == std::future_status::ready;
    }
    T Get()
    {
        if (!ReturnedWithin(std::chrono::seconds(WAIT_SECONDS)))
        {
            std::fprintf(stderr, "A call on another thread did not return: giving up.\n");
            std::abort();
        }
        m_thread.join();
        return m_result.get();
    }

private:
    std::promise<T> m_promise;
    std::future<T> m_result;
    std::thread m_thread;
};

enum class Request
{
    Prepare,
    Load,
    Unload,
};

Future Submit(ResourceLoadWorker& worker, Request request, const IntrusivePtr<Resource>& resource,
              ResourceLoader* loader, int32_t priority)
{
    switch (request)
    {
    case Request::Prepare:
        return worker.RequestPrepare(resource, loader, priority);
    case Request::Load:
        return worker.RequestLoad(resource, loader, priority);
    case Request::Unload:
        return worker.RequestUnload(resource, loader, priority);
    }
    return Future();
}

Step StepOf(Request request)
{
    return request == Request::Prepare ? PREPARE : request == Request::Load ? LOAD : UNLOAD;
}

// A resource whose request never completes would wait for it forever when
// released: a failing test lets it go without releasing it.
void LeakIfPending(IntrusivePtr<Resource>& resource, const Future& future)
{
    if (!future.is_ready())
        resource.Detach();
}

// Moves a fresh (Unloaded) resource straight to a state, as a finished or a
// stuck request would have left it; no request is attached.
IntrusivePtr<Resource> MakeResourceIn(const char* name, ResourceState state)
{
    IntrusivePtr<Resource> resource = MakeResource(name);
    if (state != ResourceState::Unloaded)
        resource->CompleteStep(ResourceState::Unloaded, state);
    return resource;
}

// ---------------------------------------------------------------------------

TEST(ResourceTest, StateNames)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {{0, "[Unloaded]"}, {1, "[Preparing]"}, {2, "[Prepared]"}, {3, "[Loading]"},
                 {4, "[Loaded]"},   {5, "[Unloading]"}, {6, nullptr},      {-1, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const char* text = Resource::GetStateName(static_cast<ResourceState>(c.value));
        if (c.text == nullptr)
            EXPECT_EQ(nullptr, text);
        else
            EXPECT_STREQ(c.text, text);
    }
}

TEST(ResourceTest, NewResourceIsUnloadedWithoutRequest)
{
    IntrusivePtr<Resource> resource = MakeResource("scripts/new.lua");
    EXPECT_EQ(ResourceState::Unloaded, resource->GetState());
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(resource->IsLoading());
    EXPECT_FALSE(resource->GetLoaderState());
    EXPECT_EQ(Varn::IdString("scripts/new.lua").GetValue(), resource->GetHandle());
    EXPECT_STREQ("scripts/new.lua", resource->GetName().c_str());
}

// A request that may start sets the intermediate state before its step runs
// and completes with the step's final state; one that may not returns a
// future that is ready at once, holding the current state, and runs nothing.
TEST(ResourceLoadWorkerTest, StartRules)
{
    const struct
    {
        Request request;
        ResourceState initial;
        bool starts;
        ResourceState result;
        ResourceState intermediate;
    } cases[] = {
        {Request::Load, ResourceState::Unloaded, true, ResourceState::Loaded, ResourceState::Loading},
        {Request::Load, ResourceState::Prepared, true, ResourceState::Loaded, ResourceState::Loading},
        {Request::Load, ResourceState::Preparing, false, ResourceState::Preparing, ResourceState::Preparing},
        {Request::Load, ResourceState::Loading, false, ResourceState::Loading, ResourceState::Loading},
        {Request::Load, ResourceState::Loaded, false, ResourceState::Loaded, ResourceState::Loaded},
        {Request::Load, ResourceState::Unloading, false, ResourceState::Unloading, ResourceState::Unloading},
        {Request::Prepare, ResourceState::Unloaded, true, ResourceState::Prepared, ResourceState::Preparing},
        {Request::Prepare, ResourceState::Prepared, false, ResourceState::Prepared, ResourceState::Prepared},
        {Request::Prepare, ResourceState::Loading, false, ResourceState::Loading, ResourceState::Loading},
        {Request::Prepare, ResourceState::Loaded, false, ResourceState::Loaded, ResourceState::Loaded},
        {Request::Unload, ResourceState::Loaded, true, ResourceState::Unloaded, ResourceState::Unloading},
        {Request::Unload, ResourceState::Unloaded, false, ResourceState::Unloaded, ResourceState::Unloaded},
        {Request::Unload, ResourceState::Prepared, false, ResourceState::Prepared, ResourceState::Prepared},
        {Request::Unload, ResourceState::Loading, false, ResourceState::Loading, ResourceState::Loading},
    };
    for (int32_t priority = 0; priority <= 1; ++priority)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "request " << STEP_NAMES[StepOf(c.request)] << " from "
                         << Resource::GetStateName(c.initial) << " at priority " << priority);
            FakeLoader loader;
            IntrusivePtr<Resource> resource = MakeResourceIn("rules.lua", c.initial);
            WorkerPtr worker(new ResourceLoadWorker(1));
            const Future future = Submit(*worker, c.request, resource, &loader, priority);
            if (!c.starts)
            {
                EXPECT_TRUE(future.is_ready());
                EXPECT_FALSE(resource->GetLoaderState());
            }
            EXPECT_EQ(AsInt(c.result), ResultOf(future));
            EXPECT_EQ(c.result, resource->GetState());
            // Releasing the worker runs whatever was queued.
            worker = nullptr;
            const int expectedCalls = c.starts ? 1 : 0;
            EXPECT_EQ(expectedCalls, loader.Calls(StepOf(c.request)));
            EXPECT_EQ(expectedCalls, loader.Calls(PREPARE) + loader.Calls(LOAD) + loader.Calls(UNLOAD));
            StepRecord step;
            if (c.starts && loader.Log().Find(StepOf(c.request), "rules.lua", step))
            {
                EXPECT_EQ(c.intermediate, step.stateAtStart);
            }
        }
    }
}

// A step that fails (no closing exchange) leaves the intermediate state; its
// request still completes, and the resource is stuck there.
TEST(ResourceLoadWorkerTest, FailedStepLeavesResourceStuckInLoading)
{
    FakeLoader loader;
    loader.SkipClosingExchange();
    IntrusivePtr<Resource> resource = MakeResource("broken.lua");
    WorkerPtr worker(new ResourceLoadWorker(2));

    EXPECT_EQ(AsInt(ResourceState::Loading), ResultOf(worker->RequestLoad(resource, &loader, 1)));
    EXPECT_EQ(ResourceState::Loading, resource->GetState());
    EXPECT_TRUE(resource->IsLoading());
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(resource->GetLoaderState());

    for (Request request : {Request::Load, Request::Prepare, Request::Unload})
    {
        for (int32_t priority = 0; priority <= 1; ++priority)
        {
            SCOPED_TRACE(testing::Message() << STEP_NAMES[StepOf(request)] << " at priority " << priority);
            const Future again = Submit(*worker, request, resource, &loader, priority);
            EXPECT_TRUE(again.is_ready());
            EXPECT_EQ(AsInt(ResourceState::Loading), ResultOf(again));
        }
    }
    worker = nullptr;
    EXPECT_EQ(1, loader.Calls(LOAD));
    EXPECT_EQ(0, loader.Calls(PREPARE));
    EXPECT_EQ(0, loader.Calls(UNLOAD));
}

// A background load waits in the queue; a waited load of the same resource
// re-submits at priority 1 and shares the request: one Load, both futures 4.
TEST(ResourceLoadWorkerTest, QueuedBackgroundAndWaitedLoadRunLoadOnce)
{
    FakeLoader loader;
    PoolBlocker blocker;
    IntrusivePtr<Resource> resource = MakeResource("shared.lua");
    WorkerPtr worker(new ResourceLoadWorker(1));
    OpenOnExit opener{&blocker.gate};
    ASSERT_TRUE(blocker.Occupy(*worker, 1));

    const Future background = worker->RequestLoad(resource, &loader, 0);
    // A second background load neither waits nor starts: the request in
    // flight is left alone and the caller gets the state as it is.
    const Future backgroundAgain = worker->RequestLoad(resource, &loader, 0);
    EXPECT_TRUE(backgroundAgain.is_ready());
    EXPECT_EQ(AsInt(ResourceState::Loading), ResultOf(backgroundAgain));

    const Future waited = worker->RequestLoad(resource, &loader, 1);
    Varn::SharedPtr<Resource::LoaderState> record = resource->GetLoaderState();
    ASSERT_TRUE(record);
    EXPECT_EQ(1, record->priority);
    EXPECT_FALSE(background.is_ready());
    EXPECT_FALSE(waited.is_ready());

    blocker.gate.Open();
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(waited));
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(background));
    worker = nullptr;
    EXPECT_EQ(1, loader.Calls(LOAD));
    EXPECT_FALSE(resource->GetLoaderState());
    EXPECT_FALSE(blocker.gate.TimedOut());
}

// A waited load cancels a queued background prepare: the prepare's future
// holds the state at cancellation and its step never runs.
TEST(ResourceLoadWorkerTest, WaitedLoadCancelsQueuedBackgroundPrepare)
{
    FakeLoader loader;
    PoolBlocker blocker;
    IntrusivePtr<Resource> resource = MakeResource("cancelled.lua");
    WorkerPtr worker(new ResourceLoadWorker(1));
    OpenOnExit opener{&blocker.gate};
    ASSERT_TRUE(blocker.Occupy(*worker, 1));

    const Future prepare = worker->RequestPrepare(resource, &loader, 0);
    EXPECT_EQ(ResourceState::Preparing, resource->GetState());
    const Future load = worker->RequestLoad(resource, &loader, 1);
    EXPECT_TRUE(prepare.is_ready());
    EXPECT_EQ(AsInt(ResourceState::Preparing), ResultOf(prepare));
    EXPECT_FALSE(load.is_ready());

    blocker.gate.Open();
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(load));
    // The cancelled task is still queued behind the load: let it run.
    worker = nullptr;
    EXPECT_EQ(0, loader.Calls(PREPARE));
    EXPECT_EQ(1, loader.Calls(LOAD));
    StepRecord step;
    ASSERT_TRUE(loader.Log().Find(LOAD, "cancelled.lua", step));
    EXPECT_EQ(ResourceState::Loading, step.stateAtStart);
}

// A second request arrives while the first one's step runs: it waits, takes
// the request over, or finds nothing it may do. No two steps of one resource
// ever run at once.
TEST(ResourceLoadWorkerTest, RequestWhileAnotherRuns)
{
    const struct
    {
        const char* name;
        Request first;
        int32_t firstPriority;
        Request second;
        int32_t secondPriority;
        ResourceState firstResult;
        ResourceState secondResult;
        // The second future is ready (with the state in flight) before the
        // first step ends.
        bool secondAtOnce;
        int prepares, loads, unloads;
    } cases[] = {
        {"waited prepare, then load from Prepared", Request::Prepare, 1, Request::Load, 1,
         ResourceState::Prepared, ResourceState::Loaded, false, 1, 1, 0},
        {"background prepare, waited load takes over", Request::Prepare, 0, Request::Load, 1,
         ResourceState::Prepared, ResourceState::Loaded, false, 1, 1, 0},
        {"load, then unload", Request::Load, 0, Request::Unload, 1, ResourceState::Loaded,
         ResourceState::Unloaded, false, 0, 1, 1},
        {"waited load twice", Request::Load, 1, Request::Load, 1, ResourceState::Loaded,
         ResourceState::Loaded, false, 0, 1, 0},
        {"background load, waited load", Request::Load, 0, Request::Load, 1, ResourceState::Loaded,
         ResourceState::Loaded, false, 0, 1, 0},
        {"background load twice", Request::Load, 0, Request::Load, 0, ResourceState::Loaded,
         ResourceState::Loading, true, 0, 1, 0},
        {"load, then prepare", Request::Load, 0, Request::Prepare, 0, ResourceState::Loaded,
         ResourceState::Loading, true, 0, 1, 0},
        {"waited unload, then load", Request::Unload, 1, Request::Load, 1, ResourceState::Unloaded,
         ResourceState::Loaded, false, 0, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Gate gate;
        FakeLoader loader;
        loader.Block(StepOf(c.first), gate);
        IntrusivePtr<Resource> resource = MakeResourceIn(
            "inflight.lua", c.first == Request::Unload ? ResourceState::Loaded : ResourceState::Unloaded);
        WorkerPtr worker(new ResourceLoadWorker(2));
        OpenOnExit opener{&gate};

        const Future first = Submit(*worker, c.first, resource, &loader, c.firstPriority);
        ASSERT_TRUE(loader.WaitStarted(StepOf(c.first), 1));
        OnOtherThread<Future> second(
            [&] { return Submit(*worker, c.second, resource, &loader, c.secondPriority); });
        Future secondFuture;
        if (c.secondAtOnce)
        {
            secondFuture = second.Get();
            EXPECT_TRUE(secondFuture.is_ready());
            EXPECT_FALSE(first.is_ready());
        }
        else
        {
            // The second request waits or queues: let it arrive while the
            // first step is still held at the gate.
            second.ReturnedWithin(std::chrono::milliseconds(200));
        }
        gate.Open();
        if (!c.secondAtOnce)
            secondFuture = second.Get();
        EXPECT_EQ(AsInt(c.firstResult), ResultOf(first));
        EXPECT_EQ(AsInt(c.secondResult), ResultOf(secondFuture));
        worker = nullptr;
        EXPECT_EQ(c.prepares, loader.Calls(PREPARE));
        EXPECT_EQ(c.loads, loader.Calls(LOAD));
        EXPECT_EQ(c.unloads, loader.Calls(UNLOAD));
        const ResourceState finalState = c.secondAtOnce ? c.firstResult : c.secondResult;
        EXPECT_EQ(finalState, resource->GetState());
        for (const StepRecord& step : loader.Log().Records())
        {
            SCOPED_TRACE(STEP_NAMES[step.step]);
            EXPECT_EQ(0, step.overlapping);
            const ResourceState intermediate = step.step == PREPARE ? ResourceState::Preparing
                                               : step.step == LOAD  ? ResourceState::Loading
                                                                    : ResourceState::Unloading;
            EXPECT_EQ(intermediate, step.stateAtStart);
        }
        EXPECT_FALSE(gate.TimedOut());
    }
}

// A request that arrives after a step made its closing exchange, but before
// the step's request completed, is a new request: it must neither share the
// finishing request's future nor be skipped as already done, and the
// finishing request still reports the state its step reached.
TEST(ResourceLoadWorkerTest, RequestArrivingAsAnotherCompletes)
{
    const struct
    {
        const char* name;
        Request first;
        ResourceState initial;
        ResourceState firstResult;
        Request second;
        ResourceState secondResult;
    } cases[] = {
        {"prepare, then load", Request::Prepare, ResourceState::Unloaded, ResourceState::Prepared,
         Request::Load, ResourceState::Loaded},
        {"load, then unload", Request::Load, ResourceState::Unloaded, ResourceState::Loaded, Request::Unload,
         ResourceState::Unloaded},
        {"unload, then load", Request::Unload, ResourceState::Loaded, ResourceState::Unloaded, Request::Load,
         ResourceState::Loaded},
    };
    for (const auto& c : cases)
    {
        for (int32_t priority = 0; priority <= 1; ++priority)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at priority " << priority);
            Gate gate;
            FakeLoader loader;
            loader.BlockAfterExchange(StepOf(c.first), gate);
            IntrusivePtr<Resource> resource = MakeResourceIn("completing.lua", c.initial);
            WorkerPtr worker(new ResourceLoadWorker(2));
            OpenOnExit opener{&gate};

            const Future first = Submit(*worker, c.first, resource, &loader, priority);
            ASSERT_TRUE(VarnTest::Eventually([&] { return resource->GetState() == c.firstResult; }));
            OnOtherThread<Future> second([&]
                                         { return Submit(*worker, c.second, resource, &loader, priority); });
            // The second request may wait for the first one to complete;
            // give it time to arrive while the first step is still held.
            second.ReturnedWithin(std::chrono::milliseconds(200));
            gate.Open();
            const Future secondFuture = second.Get();
            EXPECT_EQ(AsInt(c.firstResult), ResultOf(first));
            EXPECT_EQ(AsInt(c.secondResult), ResultOf(secondFuture));
            worker = nullptr;
            EXPECT_EQ(1, loader.Calls(StepOf(c.first)));
            EXPECT_EQ(1, loader.Calls(StepOf(c.second)));
            EXPECT_EQ(c.secondResult, resource->GetState());
            LeakIfPending(resource, secondFuture);
        }
    }
}

// With the only pool thread busy, a background load, a waited load and a
// waited GPU-kind load issued on the GPU thread are queued in that order;
// they run most urgent first. The GPU-kind load's render half runs on the
// pool thread, since the GPU thread is the one waiting.
TEST(ResourceLoadWorkerTest, BusyPoolTakesPrioritiesTwoOneZero)
{
    StepLog order;
    FakeLoader cpuLoader(ResourceLoader::KIND_WORKER, &order);
    FakeLoader gpuLoader(ResourceLoader::KIND_GPU, &order);
    PoolBlocker blocker;
    IntrusivePtr<Resource> background = MakeResource("a");
    IntrusivePtr<Resource> waited = MakeResource("b");
    IntrusivePtr<Resource> gpuWaited = MakeResource("c");
    WorkerPtr worker(new ResourceLoadWorker(1));
    OpenOnExit opener{&blocker.gate};
    worker->SetGpuThreadId(ThisThread());
    EXPECT_EQ(ThisThread(), worker->GetGpuThreadId());
    ASSERT_TRUE(blocker.Occupy(*worker, 1));

    const Future a = worker->RequestLoad(background, &cpuLoader, 0);
    const Future b = worker->RequestLoad(waited, &cpuLoader, 1);
    const Future c = worker->RequestLoad(gpuWaited, &gpuLoader, 1);
    // The GPU-kind request keeps priority 1 in its record.
    Varn::SharedPtr<Resource::LoaderState> record = gpuWaited->GetLoaderState();
    ASSERT_TRUE(record);
    EXPECT_EQ(1, record->priority);
    record = nullptr;
    blocker.gate.Open();

    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(c));
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(b));
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(a));
    EXPECT_EQ((std::vector<std::string>{"Prepare c", "Load c", "Load b", "Load a"}), order.Order());
    StepRecord gpuLoad;
    ASSERT_TRUE(order.Find(LOAD, "c", gpuLoad));
    EXPECT_NE(ThisThread(), gpuLoad.thread);
}

// A GPU-kind load asked for by another thread: Prepare runs on a pool thread
// in state Loading and leaves it there; Load runs on the GPU thread at its
// next frame end. A waited GPU-kind load asked for by the GPU thread itself
// needs no frame end.
TEST(ResourceLoadWorkerGpuTest, GpuKindLoadRunsItsLoadAtFrameEnd)
{
    VarnTest::HeadlessOgre ogre;
    FakeLoader gpuLoader(ResourceLoader::KIND_GPU);
    IntrusivePtr<Resource> fromOther = MakeResource("other.material");
    IntrusivePtr<Resource> fromGpu = MakeResource("own.material");
    WorkerPtr worker(new ResourceLoadWorker(2));
    const uint32_t gpuThread = ThisThread();
    worker->SetGpuThreadId(gpuThread);

    uint32_t requester = 0;
    const Future future = OnOtherThread<Future>(
                              [&]
                              {
                                  requester = ThisThread();
                                  return worker->RequestLoad(fromOther, &gpuLoader, 1);
                              })
                              .Get();
    ASSERT_TRUE(gpuLoader.WaitFinished(PREPARE, 1));
    StepRecord prepare;
    ASSERT_TRUE(gpuLoader.Log().Find(PREPARE, "other.material", prepare));
    EXPECT_NE(gpuThread, prepare.thread);
    EXPECT_NE(requester, prepare.thread);
    EXPECT_EQ(ResourceState::Loading, prepare.stateAtStart);
    EXPECT_EQ(ResourceState::Loading, prepare.stateAtEnd);
    // No frame has ended: the render half has not run.
    EXPECT_EQ(boost::future_status::timeout, future.wait_for(boost::chrono::milliseconds(100)));
    EXPECT_EQ(0, gpuLoader.Calls(LOAD));
    EXPECT_EQ(ResourceState::Loading, fromOther->GetState());

    EXPECT_TRUE(VarnTest::Eventually(
        [&]
        {
            ogre.EndFrame();
            return future.is_ready();
        }));
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(future));
    StepRecord load;
    ASSERT_TRUE(gpuLoader.Log().Find(LOAD, "other.material", load));
    EXPECT_EQ(gpuThread, load.thread);
    EXPECT_EQ(ResourceState::Loading, load.stateAtStart);
    EXPECT_EQ(ResourceState::Loaded, load.stateAtEnd);

    // The GPU thread's own waited load: no frame end.
    const Future own = worker->RequestLoad(fromGpu, &gpuLoader, 1);
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(own));
    ASSERT_TRUE(gpuLoader.Log().Find(LOAD, "own.material", load));
    EXPECT_NE(gpuThread, load.thread);
    EXPECT_EQ(2, gpuLoader.Calls(PREPARE));
    EXPECT_EQ(2, gpuLoader.Calls(LOAD));
}

// GPU-kind steps on pool threads (Prepare, and Load at priority 2) and on the
// GPU thread (queued Loads) never run at the same time.
TEST(ResourceLoadWorkerGpuTest, GpuKindStepsNeverOverlap)
{
    constexpr int PER_SOURCE = 6;
    VarnTest::HeadlessOgre ogre;
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    FakeLoader gpuLoader(ResourceLoader::KIND_GPU);
    gpuLoader.TrackConcurrency(active, maxActive, std::chrono::microseconds(500));
    std::vector<IntrusivePtr<Resource>> resources;
    for (int i = 0; i < 2 * PER_SOURCE; ++i)
        resources.push_back(MakeResource(("overlap_" + std::to_string(i)).c_str()));
    WorkerPtr worker(new ResourceLoadWorker(3));
    worker->SetGpuThreadId(ThisThread());

    // Waited loads from another thread: Load on the GPU thread.
    OnOtherThread<std::vector<Future>> other(
        [&]
        {
            std::vector<Future> futures;
            for (int i = 0; i < PER_SOURCE; ++i)
                futures.push_back(worker->RequestLoad(resources[i], &gpuLoader, 1));
            return futures;
        });
    // From the GPU thread: waited (Load on a pool thread) and background (Load
    // on the GPU thread) in turn.
    std::vector<Future> futures;
    for (int i = PER_SOURCE; i < 2 * PER_SOURCE; ++i)
        futures.push_back(worker->RequestLoad(resources[i], &gpuLoader, i % 2));
    for (const Future& future : other.Get())
        futures.push_back(future);

    EXPECT_TRUE(VarnTest::Eventually(
        [&]
        {
            ogre.EndFrame();
            return std::all_of(futures.begin(), futures.end(), [](const Future& f) { return f.is_ready(); });
        }));
    for (const Future& future : futures)
        EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(future));
    EXPECT_EQ(1, maxActive.load());
    EXPECT_EQ(2 * PER_SOURCE, gpuLoader.Calls(PREPARE));
    EXPECT_EQ(2 * PER_SOURCE, gpuLoader.Calls(LOAD));
    int onGpuThread = 0;
    for (const StepRecord& step : gpuLoader.Log().Records())
    {
        if (step.step == LOAD && step.thread == ThisThread())
            ++onGpuThread;
    }
    // 6 from the other thread and 3 background ones from the GPU thread.
    EXPECT_EQ(PER_SOURCE + PER_SOURCE / 2, onGpuThread);
}

// Releasing the worker runs every task still queued, then ends its threads;
// the render halves of GPU-kind loads that no frame end ran are dropped, and
// their futures are completed all the same.
TEST(ResourceLoadWorkerTest, DestructionRunsQueuedTasksAndResolvesDroppedGpuTasks)
{
    FakeLoader cpuLoader;
    FakeLoader gpuLoader(ResourceLoader::KIND_GPU);
    PoolBlocker blocker;
    IntrusivePtr<Resource> first = MakeResource("queued_1.lua");
    IntrusivePtr<Resource> second = MakeResource("queued_2.lua");
    IntrusivePtr<Resource> gpu = MakeResource("queued.material");
    WorkerPtr worker(new ResourceLoadWorker(1));
    OpenOnExit opener{&blocker.gate};
    ASSERT_TRUE(blocker.Occupy(*worker, 1));

    const Future a = worker->RequestLoad(first, &cpuLoader, 0);
    const Future b = worker->RequestLoad(second, &cpuLoader, 1);
    const Future g = worker->RequestLoad(gpu, &gpuLoader, 0);
    OnOtherThread<bool> destroyer(
        [&]
        {
            worker = nullptr;
            return true;
        });
    // Lets the destructor close the queue while every task is still queued
    // (when it is slower, the queued tasks run before the close: the test
    // still holds, it just shows less).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyer.ReturnedWithin(std::chrono::milliseconds(0)));
    blocker.gate.Open();
    EXPECT_TRUE(destroyer.Get());

    EXPECT_TRUE(a.is_ready());
    EXPECT_TRUE(b.is_ready());
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(a));
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(b));
    EXPECT_EQ(2, cpuLoader.Calls(LOAD));
    EXPECT_EQ(1, gpuLoader.Calls(PREPARE));
    EXPECT_EQ(0, gpuLoader.Calls(LOAD));
    if (!g.is_ready())
    {
        ADD_FAILURE() << "a dropped render half left its request unresolved";
        LeakIfPending(gpu, g);
        return;
    }
    EXPECT_EQ(AsInt(ResourceState::Loading), ResultOf(g));
    EXPECT_EQ(ResourceState::Loading, gpu->GetState());
    EXPECT_FALSE(gpu->GetLoaderState());
}

class FlaggedResource : public Resource
{
public:
    FlaggedResource(const char* name, std::atomic<bool>& destroyed)
        : Resource(nullptr, name, Varn::IdString(name).GetValue(), nullptr), m_destroyed(destroyed)
    {
    }
    ~FlaggedResource() override { m_destroyed = true; }

private:
    std::atomic<bool>& m_destroyed;
};

TEST(ResourceLoadWorkerTest, QueuedTaskKeepsItsResourceAlive)
{
    std::atomic<bool> destroyed{false};
    FakeLoader loader;
    PoolBlocker blocker;
    WorkerPtr worker(new ResourceLoadWorker(1));
    OpenOnExit opener{&blocker.gate};
    ASSERT_TRUE(blocker.Occupy(*worker, 1));

    IntrusivePtr<Resource> resource(new FlaggedResource("kept.lua", destroyed));
    const Future future = worker->RequestLoad(resource, &loader, 0);
    resource = nullptr;
    EXPECT_FALSE(destroyed.load());
    blocker.gate.Open();
    EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(future));
    EXPECT_TRUE(VarnTest::Eventually([&] { return destroyed.load(); }));
    EXPECT_EQ(1, loader.Calls(LOAD));
}

TEST(ResourceLoadWorkerTest, ThreadCountBelowOneStillServesRequests)
{
    for (int32_t count : {0, -2})
    {
        SCOPED_TRACE(count);
        FakeLoader loader;
        IntrusivePtr<Resource> resource = MakeResource("few_threads.lua");
        WorkerPtr worker(new ResourceLoadWorker(count));
        const Future future = worker->RequestLoad(resource, &loader, 1);
        EXPECT_EQ(AsInt(ResourceState::Loaded), ResultOf(future));
        worker = nullptr;
        LeakIfPending(resource, future);
    }
}

// The names of this process's threads that begin with "WorkerThread_".
std::multiset<std::string> WorkerThreadNames()
{
    std::multiset<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string name = VarnTest::ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
            name.pop_back();
        if (name.rfind("WorkerThread_", 0) == 0)
            names.insert(name);
    }
    closedir(tasks);
    return names;
}

std::multiset<std::string> Added(const std::multiset<std::string>& now,
                                 const std::multiset<std::string>& before)
{
    std::multiset<std::string> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

TEST(ResourceLoadWorkerTest, PoolThreadsAreNamedByIndex)
{
    const std::multiset<std::string> before = WorkerThreadNames();
    WorkerPtr worker(new ResourceLoadWorker(3));
    const std::multiset<std::string> expected{"WorkerThread_0", "WorkerThread_1", "WorkerThread_2"};
    EXPECT_TRUE(VarnTest::Eventually([&] { return Added(WorkerThreadNames(), before) == expected; }));
    EXPECT_EQ(expected, Added(WorkerThreadNames(), before));
    worker = nullptr;
    // A joined thread may linger in /proc for a moment.
    EXPECT_TRUE(VarnTest::Eventually([&] { return WorkerThreadNames() == before; }));
}

// Request tracing: only with "resource_log" (read when the worker is made)
// and the engine's log switch both on, and only for requests that start.
TEST(ResourceLoadWorkerLogTest, RequestsAreTracedWithSourceAndLine)
{
    struct Restore
    {
        bool logs = Varn::enable_logs;
        ~Restore()
        {
            Varn::enable_logs = logs;
            Varn::Config::Release();
        }
    } restore;
    IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    FakeLoader loader;

    const struct
    {
        Request request;
        const char* name;
        ResourceState initial;
        const char* line;
    } cases[] = {
        {Request::Load, "x.lua", ResourceState::Unloaded,
         "engine/varn/resource/ResourceLoadWorker:217 - Request load: x.lua [Unloaded]\n"},
        {Request::Load, "p.lua", ResourceState::Prepared,
         "engine/varn/resource/ResourceLoadWorker:217 - Request load: p.lua [Prepared]\n"},
        {Request::Prepare, "y.lua", ResourceState::Unloaded,
         "engine/varn/resource/ResourceLoadWorker:300 - Request prepare: y.lua [Unloaded]\n"},
        {Request::Unload, "z.lua", ResourceState::Loaded,
         "engine/varn/resource/ResourceLoadWorker:274 - Request unload: z.lua [Loaded]\n"},
        // Requests that may not start are not traced.
        {Request::Load, "done.lua", ResourceState::Loaded, nullptr},
        {Request::Unload, "absent.lua", ResourceState::Unloaded, nullptr},
    };
    const struct
    {
        const char* resourceLog;
        bool enableLogs;
        bool traced;
    } switches[] = {{"1", true, true}, {"0", true, false}, {"1", false, false}};
    for (const auto& s : switches)
    {
        config->Set("resource_log", s.resourceLog);
        Varn::enable_logs = s.enableLogs;
        WorkerPtr worker(new ResourceLoadWorker(1));
        EXPECT_EQ(s.resourceLog[0] == '1', worker->IsLogging());
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << c.name << " resource_log " << s.resourceLog << " enable_logs " << s.enableLogs);
            IntrusivePtr<Resource> resource = MakeResourceIn(c.name, c.initial);
            const std::string before = VarnTest::LogText();
            ResultOf(Submit(*worker, c.request, resource, &loader, 1));
            const std::string log = VarnTest::LogSince(before);
            if (s.traced && c.line != nullptr)
                EXPECT_NE(std::string::npos, log.find(c.line)) << log;
            else
                EXPECT_EQ(std::string::npos, log.find("Request ")) << log;
        }
    }
}
} // namespace
