// Application states, their tick loop and the state machine that starts and
// stops them.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/app/AppMsm.h"
#include "varn/app/AppState.h"
#include "varn/app/LockedQueue.h"

namespace
{
using Varn::AppMsm;
using Varn::AppState;
using Varn::AppStateClock;
using Varn::IntrusivePtr;
using VarnTest::Eventually;

constexpr int64_t PERIOD_30HZ = 33333000;

// A steady clock that only moves when a state sleeps or a test moves it, so
// that every tick lands at a known time.
class FakeClock : public AppStateClock
{
public:
    int64_t Now() override { return m_now.load(); }

    void SleepFor(int64_t nanoseconds) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first sleep may end early, as a real sleep can.
        const int64_t slept = m_sleeps.empty() ? nanoseconds - m_firstShortfall : nanoseconds;
        m_sleeps.push_back(nanoseconds);
        m_now += slept;
    }

    void Advance(int64_t nanoseconds) { m_now += nanoseconds; }
    void SetFirstShortfall(int64_t nanoseconds) { m_firstShortfall = nanoseconds; }

    std::vector<int64_t> Sleeps()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }

    static constexpr int64_t START = 5000000000;

private:
    std::atomic<int64_t> m_now{START};
    std::mutex m_mutex;
    std::vector<int64_t> m_sleeps;
    int64_t m_firstShortfall = 0;
};

enum class Call
{
    ENTER,
    UPDATE,
    LEAVE
};

struct Record
{
    Call call;
    float seconds;
    // The fake clock's time, or the steady clock's in nanoseconds.
    int64_t time;
    pid_t thread;
};

struct ProbeOptions
{
    float tickRate = 30.0f;
    bool mainThread = false;
    FakeClock* clock = nullptr;
    // Sets LEAVE inside that OnUpdate (0: never).
    int leaveInUpdate = 0;
    std::function<void(int update)> onUpdate;
    std::function<void()> onEnter;
    // Shared log of OnLeave calls across states, to check their order.
    std::vector<const AppState*>* leaveOrder = nullptr;
    std::mutex* leaveOrderMutex = nullptr;
};

class ProbeState : public AppState
{
public:
    explicit ProbeState(const ProbeOptions& options = ProbeOptions()) : m_options(options)
    {
        SetTickRate(options.tickRate);
        SetMainThread(options.mainThread);
        if (options.clock != nullptr)
            SetClock(*options.clock);
    }

    void OnEnter() override
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threadName = name;
        }
        Add(Call::ENTER, 0.0f);
        if (m_options.onEnter)
            m_options.onEnter();
    }

    void OnUpdate(float seconds) override
    {
        Add(Call::UPDATE, seconds);
        const int update = ++m_updates;
        if (m_options.onUpdate)
            m_options.onUpdate(update);
        if (update == m_options.leaveInUpdate)
            SetPhase(Phase::LEAVE);
    }

    void OnLeave() override
    {
        Add(Call::LEAVE, 0.0f);
        if (m_options.leaveOrder != nullptr)
        {
            std::lock_guard<std::mutex> lock(*m_options.leaveOrderMutex);
            m_options.leaveOrder->push_back(this);
        }
    }

    std::vector<Record> Records() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }

    int Count(Call call) const
    {
        int count = 0;
        for (const Record& record : Records())
            count += record.call == call ? 1 : 0;
        return count;
    }

    std::string ThreadName() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threadName;
    }

private:
    void Add(Call call, float seconds)
    {
        const int64_t time = m_options.clock != nullptr
                                 ? m_options.clock->Now()
                                 : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(Record{call, seconds, time, gettid()});
    }

    ProbeOptions m_options;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    std::string m_threadName;
    std::atomic<int> m_updates{0};
};

float Seconds(int64_t nanoseconds)
{
    return static_cast<float>(nanoseconds) / 1000000000.0f;
}

// Starts the state and waits until it has left by itself.
void RunUntilLeft(AppMsm& msm, const IntrusivePtr<ProbeState>& state)
{
    msm.Start(state);
    msm.Update(0.0f);
    ASSERT_TRUE(Eventually([&] { return !state->IsRunning(); }));
}

TEST(AppStatePeriod, TickRateGivesWholeMicroseconds)
{
    const struct
    {
        float rate;
        int64_t period;
    } cases[] = {
        {30.0f, 33333000}, {60.0f, 16666000}, {144.0f, 6944000}, {1.0f, 1000000000}, {99999.0f, 10000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AppState::PeriodNanoseconds(c.rate), c.period);

        // The thread sleeps exactly one period before its first update.
        FakeClock clock;
        ProbeOptions options;
        options.tickRate = c.rate;
        options.clock = &clock;
        options.leaveInUpdate = 1;
        IntrusivePtr<ProbeState> state(new ProbeState(options));
        AppMsm msm;
        RunUntilLeft(msm, state);
        EXPECT_EQ(clock.Sleeps(), std::vector<int64_t>{c.period});
        const std::vector<Record> records = state->Records();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_FLOAT_EQ(records[1].seconds, Seconds(c.period));
    }
}

// Enter, three updates one period apart, leave by itself inside the third,
// all on one thread named for debuggers; the next frame retires the state.
TEST(AppStateThread, TicksAtItsRateAndLeavesByItself)
{
    FakeClock clock;
    ProbeOptions options;
    options.clock = &clock;
    options.leaveInUpdate = 3;
    IntrusivePtr<ProbeState> state(new ProbeState(options));
    AppMsm msm;
    RunUntilLeft(msm, state);

    const int64_t t0 = FakeClock::START;
    const std::vector<Record> records = state->Records();
    ASSERT_EQ(records.size(), 5u);
    const Call calls[] = {Call::ENTER, Call::UPDATE, Call::UPDATE, Call::UPDATE, Call::LEAVE};
    const int64_t times[] = {t0, t0 + PERIOD_30HZ, t0 + 2 * PERIOD_30HZ, t0 + 3 * PERIOD_30HZ,
                             t0 + 3 * PERIOD_30HZ};
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].call, calls[i]);
        EXPECT_EQ(records[i].time, times[i]);
        EXPECT_EQ(records[i].thread, records[0].thread);
        if (records[i].call == Call::UPDATE)
        {
            EXPECT_FLOAT_EQ(records[i].seconds, Seconds(PERIOD_30HZ));
        }
    }
    EXPECT_NE(records[0].thread, gettid());
    EXPECT_EQ(state->ThreadName(), "AppStateThread");
    EXPECT_EQ(clock.Sleeps(), std::vector<int64_t>(3, PERIOD_30HZ));
    EXPECT_EQ(state->GetPhase(), AppState::Phase::LEAVE);
    EXPECT_EQ(state->GetOwner(), &msm);

    // Left but still listed until the next frame update.
    EXPECT_EQ(msm.GetActiveCount(), 1u);
    EXPECT_EQ(state->GetRefCount(), 2);
    msm.Update(0.0f);
    EXPECT_EQ(msm.GetActiveCount(), 0u);
    EXPECT_EQ(state->GetRefCount(), 1);
    EXPECT_EQ(state->Count(Call::LEAVE), 1);
}

// An update that overruns the period is followed at once, without sleeping,
// by one that carries the whole time it took.
TEST(AppStateThread, SlowUpdateIsFollowedAtOnceWithRealElapsed)
{
    FakeClock clock;
    const int64_t slow = PERIOD_30HZ * 5 / 2;
    ProbeOptions options;
    options.clock = &clock;
    options.leaveInUpdate = 3;
    options.onUpdate = [&](int update)
    {
        if (update == 1)
            clock.Advance(slow);
    };
    IntrusivePtr<ProbeState> state(new ProbeState(options));
    AppMsm msm;
    RunUntilLeft(msm, state);

    const int64_t t0 = FakeClock::START;
    const std::vector<Record> records = state->Records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].time, t0 + PERIOD_30HZ);
    EXPECT_FLOAT_EQ(records[1].seconds, Seconds(PERIOD_30HZ));
    EXPECT_EQ(records[2].time, t0 + PERIOD_30HZ + slow);
    EXPECT_FLOAT_EQ(records[2].seconds, Seconds(slow));
    EXPECT_EQ(records[3].time, t0 + 2 * PERIOD_30HZ + slow);
    EXPECT_FLOAT_EQ(records[3].seconds, Seconds(PERIOD_30HZ));
    // One sleep before the first update, none after the slow one, one before the third.
    EXPECT_EQ(clock.Sleeps(), std::vector<int64_t>(2, PERIOD_30HZ));
}

// A sleep that ends early is topped up with the missing time rounded up to
// whole 100 ns.
TEST(AppStateThread, ShortSleepIsToppedUpInWholeHundredNanoseconds)
{
    const struct
    {
        int64_t shortfall;
        int64_t topUp;
    } cases[] = {{1, 100}, {100, 100}, {150, 200}, {201, 300}, {PERIOD_30HZ / 2 + 1, PERIOD_30HZ / 2 + 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shortfall);
        FakeClock clock;
        clock.SetFirstShortfall(c.shortfall);
        ProbeOptions options;
        options.clock = &clock;
        options.leaveInUpdate = 1;
        IntrusivePtr<ProbeState> state(new ProbeState(options));
        AppMsm msm;
        RunUntilLeft(msm, state);
        EXPECT_EQ(clock.Sleeps(), (std::vector<int64_t>{PERIOD_30HZ, c.topUp}));
        const int64_t elapsed = PERIOD_30HZ - c.shortfall + c.topUp;
        ASSERT_EQ(state->Count(Call::UPDATE), 1);
        EXPECT_FLOAT_EQ(state->Records()[1].seconds, Seconds(elapsed));
    }
}

// On the real clock a 30 Hz state gets about 30 updates a second, none
// shorter than the period. Bounds are loose for loaded machines.
TEST(AppStateThread, RealClockThirtyHertz)
{
    IntrusivePtr<ProbeState> state(new ProbeState());
    IntrusivePtr<AppMsm> msm(new AppMsm());
    msm->Start(state);
    msm->Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    msm->Stop(state);
    EXPECT_FALSE(state->IsRunning());

    const std::vector<Record> records = state->Records();
    ASSERT_GE(records.size(), 3u);
    ASSERT_EQ(records.front().call, Call::ENTER);
    ASSERT_EQ(records.back().call, Call::LEAVE);
    const size_t updates = records.size() - 2;
    double sum = 0.0;
    for (size_t i = 1; i + 1 < records.size(); ++i)
    {
        ASSERT_EQ(records[i].call, Call::UPDATE);
        EXPECT_GE(records[i].seconds, 0.033333f) << i;
        sum += records[i].seconds;
    }
    // The first update comes one period after OnEnter.
    EXPECT_GE(records[1].time - records[0].time, PERIOD_30HZ);
    // The elapsed times add up to the time between OnEnter and the last update.
    const double wall = static_cast<double>(records[records.size() - 2].time - records[0].time) / 1e9;
    EXPECT_LE(sum, wall + 0.001);
    EXPECT_GE(sum, wall - 0.25);
    const double mostUpdates = wall / (static_cast<double>(PERIOD_30HZ) / 1e9);
    EXPECT_LE(static_cast<double>(updates), mostUpdates + 0.001);
    EXPECT_GE(updates, 15u);
}

// Start and Stop from other threads: Stop returns after OnLeave ran on the
// state's thread; a second Stop before the frame update changes nothing.
TEST(AppMsmTest, StopFromAnotherThreadReturnsAfterLeave)
{
    ProbeOptions options;
    options.tickRate = 1000.0f;
    IntrusivePtr<ProbeState> state(new ProbeState(options));
    AppMsm msm;
    std::thread([&] { msm.Start(state); }).join();
    EXPECT_EQ(state->Count(Call::ENTER), 0);
    msm.Update(0.0f);
    ASSERT_TRUE(Eventually([&] { return state->Count(Call::UPDATE) >= 2; }));

    pid_t stopper = 0;
    int leavesSeenByStopper = -1;
    std::thread(
        [&]
        {
            stopper = gettid();
            msm.Stop(state);
            leavesSeenByStopper = state->Count(Call::LEAVE);
        })
        .join();
    EXPECT_EQ(leavesSeenByStopper, 1);
    EXPECT_FALSE(state->IsRunning());
    EXPECT_FALSE(state->HasThread());
    const std::vector<Record> records = state->Records();
    EXPECT_EQ(records.back().call, Call::LEAVE);
    EXPECT_EQ(records.back().thread, records.front().thread);
    EXPECT_NE(records.back().thread, stopper);

    std::thread([&] { msm.Stop(state); }).join();
    EXPECT_EQ(state->Records().size(), records.size());
    msm.Update(0.0f);
    EXPECT_EQ(msm.GetActiveCount(), 0u);
    EXPECT_EQ(state->GetRefCount(), 1);
    EXPECT_EQ(state->Records().size(), records.size());
}

// A main-thread state enters in the frame after its start, updates from the
// frame after that with the frame's seconds, and leaves in the frame after
// its stop; it never gets a thread.
TEST(AppMsmTest, MainThreadStateStepsOncePerFrame)
{
    ProbeOptions options;
    options.mainThread = true;
    IntrusivePtr<ProbeState> state(new ProbeState(options));
    AppMsm msm;
    msm.Start(state);
    msm.Update(0.5f);
    EXPECT_TRUE(state->IsRunning());
    EXPECT_FALSE(state->HasThread());
    EXPECT_TRUE(state->Records().empty());

    msm.Update(0.25f);
    ASSERT_EQ(state->Records().size(), 1u);
    EXPECT_EQ(state->Records()[0].call, Call::ENTER);

    msm.Update(0.125f);
    msm.Update(0.0625f);
    std::thread([&] { msm.Stop(state); }).join();
    EXPECT_EQ(state->Count(Call::LEAVE), 0);
    EXPECT_EQ(state->GetPhase(), AppState::Phase::LEAVE);

    msm.Update(0.03125f);
    EXPECT_EQ(msm.GetActiveCount(), 0u);
    msm.Update(0.0f);
    const std::vector<Record> records = state->Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].call, Call::UPDATE);
    EXPECT_FLOAT_EQ(records[1].seconds, 0.125f);
    EXPECT_FLOAT_EQ(records[2].seconds, 0.0625f);
    EXPECT_EQ(records[3].call, Call::LEAVE);
    for (const Record& record : records)
        EXPECT_EQ(record.thread, gettid());
    EXPECT_EQ(state->GetRefCount(), 1);
}

// Destroying the state machine makes every running state leave exactly once,
// in the order they were started, and drops the states never started.
TEST(AppMsmTest, DestructionLeavesEveryStateOnce)
{
    std::vector<const AppState*> leaveOrder;
    std::mutex leaveOrderMutex;
    ProbeOptions options;
    options.tickRate = 200.0f;
    options.leaveOrder = &leaveOrder;
    options.leaveOrderMutex = &leaveOrderMutex;
    ProbeOptions mainOptions = options;
    mainOptions.mainThread = true;

    IntrusivePtr<ProbeState> first(new ProbeState(options));
    IntrusivePtr<ProbeState> onMain(new ProbeState(mainOptions));
    IntrusivePtr<ProbeState> second(new ProbeState(options));
    IntrusivePtr<ProbeState> neverStarted(new ProbeState(options));
    ProbeState* const started[] = {first.get(), onMain.get(), second.get()};
    {
        IntrusivePtr<AppMsm> msm(new AppMsm());
        for (ProbeState* state : started)
            msm->Start(state);
        msm->Update(0.0f);
        msm->Update(0.0f);
        ASSERT_TRUE(
            Eventually([&] { return first->Count(Call::UPDATE) > 0 && second->Count(Call::UPDATE) > 0; }));
        msm->Start(neverStarted);
    }
    for (ProbeState* state : started)
    {
        EXPECT_EQ(state->Count(Call::ENTER), 1);
        EXPECT_EQ(state->Count(Call::LEAVE), 1);
        EXPECT_FALSE(state->IsRunning());
        EXPECT_FALSE(state->HasThread());
        EXPECT_EQ(state->GetRefCount(), 1);
    }
    EXPECT_EQ(first->Records().back().thread, first->Records().front().thread);
    EXPECT_EQ(onMain->Records().back().thread, gettid());
    EXPECT_EQ(leaveOrder, (std::vector<const AppState*>{first.get(), onMain.get(), second.get()}));
    EXPECT_TRUE(neverStarted->Records().empty());
    EXPECT_EQ(neverStarted->GetRefCount(), 1);
}

// A Stop that lands while the state's thread is still in OnEnter is not lost:
// the state leaves without updating and Stop returns.
TEST(AppMsmTest, StopDuringOnEnterIsNotLost)
{
    std::atomic<bool> entered{false};
    IntrusivePtr<ProbeState> state;
    ProbeOptions options;
    options.tickRate = 1000.0f;
    options.onEnter = [&]
    {
        entered = true;
        while (state->GetPhase() != AppState::Phase::LEAVE)
            std::this_thread::yield();
    };
    state = new ProbeState(options);
    AppMsm msm;
    msm.Start(state);
    msm.Update(0.0f);
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));

    std::future<void> stop = std::async(std::launch::async, [&] { msm.Stop(state); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(state->Count(Call::UPDATE), 0);
    EXPECT_EQ(state->Count(Call::LEAVE), 1);
    msm.Update(0.0f);
    EXPECT_EQ(msm.GetActiveCount(), 0u);
}

// One or two threads stop a state while the main thread starts it: each Stop
// returns, and once the state had entered, only after it has left; the state
// leaves once.
TEST(AppMsmTest, StopsRaceWithStartAndEachOther)
{
    AppMsm msm;
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        ProbeOptions options;
        options.tickRate = 2000.0f;
        IntrusivePtr<ProbeState> state(new ProbeState(options));
        msm.Start(state);
        std::atomic<bool> go{false};
        std::atomic<int> badStops{0};
        auto stopper = [&]
        {
            while (!go)
                std::this_thread::yield();
            const bool entered = state->Count(Call::ENTER) > 0;
            msm.Stop(state);
            if (entered && (state->Count(Call::LEAVE) != 1 || state->IsRunning()))
                ++badStops;
        };
        std::vector<std::future<void>> stops;
        for (int i = 0; i < 1 + round % 2; ++i)
            stops.push_back(std::async(std::launch::async, stopper));
        go = true;
        // Varies which comes first: the start or the stops.
        const auto startAt = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 10 * 10);
        while (std::chrono::steady_clock::now() < startAt)
        {
        }
        msm.Update(0.0f);
        // A Stop that ran before the start needs the next frames to retire the state.
        const auto allReturned = [&]
        {
            for (std::future<void>& stop : stops)
                if (stop.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                    return false;
            return true;
        };
        for (int frame = 0; frame < 5000 && !allReturned(); ++frame)
            msm.Update(0.0f);
        if (!allReturned())
        {
            // Frees a stuck Stop so that the failure does not hang the run.
            state->RequestLeave();
            FAIL() << "Stop did not return";
        }
        msm.Update(0.0f);
        msm.Update(0.0f);
        EXPECT_EQ(badStops.load(), 0);
        EXPECT_EQ(msm.GetActiveCount(), 0u);
        // Every round starts the state, so it leaves once; a Stop that comes
        // before its thread has entered makes it leave without entering.
        EXPECT_EQ(state->Count(Call::LEAVE), 1);
        EXPECT_LE(state->Count(Call::ENTER), 1);
        EXPECT_FALSE(state->IsRunning());
    }
}

TEST(LockedQueueTest, FifoAcrossProducers)
{
    Varn::LockedQueue<int> queue;
    int out = -1;
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(out, -1);

    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 1000;
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back(
            [&queue, p]
            {
                for (int i = 0; i < PER_PRODUCER; ++i)
                    queue.Push(p * PER_PRODUCER + i);
            });
    int next[PRODUCERS] = {};
    int popped = 0;
    while (popped < PRODUCERS * PER_PRODUCER)
    {
        if (!queue.Pop(out))
            continue;
        const int producer = out / PER_PRODUCER;
        EXPECT_EQ(out % PER_PRODUCER, next[producer]++);
        ++popped;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Pop(out));
}
} // namespace
