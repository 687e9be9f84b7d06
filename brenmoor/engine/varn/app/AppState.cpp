#include "varn/app/AppState.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/ThreadWin32.h"

#include <boost/function.hpp>

#include <cerrno>
#include <ctime>

namespace Varn
{
namespace
{
constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;
// Sleeps are asked for in whole units of 100 ns.
constexpr int64_t SLEEP_UNIT_NANOSECONDS = 100;

class MonotonicClock : public AppStateClock
{
public:
    int64_t Now() override
    {
        timespec now;
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
            return 0;
        return static_cast<int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
    }

    void SleepFor(int64_t nanoseconds) override
    {
        if (nanoseconds <= 0)
            return;
        timespec duration;
        duration.tv_sec = static_cast<time_t>(nanoseconds / NANOSECONDS_PER_SECOND);
        duration.tv_nsec = static_cast<long>(nanoseconds % NANOSECONDS_PER_SECOND);
        // A signal ends the sleep early; the state's loop then sleeps again
        // for what is still missing.
        clock_nanosleep(CLOCK_MONOTONIC, 0, &duration, nullptr);
    }
};
} // namespace

AppStateClock& AppStateClock::Default()
{
    static MonotonicClock clock;
    return clock;
}

AppState::AppState()
    : m_owner(nullptr), m_phase(Phase::ENTER), m_tickRate(30.0f), m_thread(), m_running(false),
      m_mainThread(false), m_clock(&AppStateClock::Default()), m_threadMutex()
{
}

AppState::~AppState()
{
    LeaveAndJoin();
}

void AppState::RequestLeave()
{
    // ENTER and UPDATE both turn into LEAVE, and LEAVE stays.
    m_phase.store(Phase::LEAVE, std::memory_order_release);
}

namespace
{
// After OnEnter: a state still entering goes on to UPDATE. The swap keeps a
// LEAVE that another thread stored meanwhile, which a plain store would
// overwrite, leaving a state nobody can stop.
void EnterUpdatePhase(std::atomic<AppState::Phase>& phase)
{
    AppState::Phase expected = AppState::Phase::ENTER;
    phase.compare_exchange_strong(expected, AppState::Phase::UPDATE);
}
} // namespace

void AppState::Update(float seconds)
{
    if (!IsRunning())
        return;
    switch (GetPhase())
    {
    case Phase::ENTER:
        OnEnter();
        EnterUpdatePhase(m_phase);
        break;
    case Phase::UPDATE:
        OnUpdate(seconds);
        break;
    case Phase::LEAVE:
        OnLeave();
        m_running.store(false, std::memory_order_release);
        break;
    }
}

void AppState::Start(AppMsm* owner)
{
    // Under the thread mutex, so that a LeaveAndJoin on another thread either
    // comes first (and this start begins afresh) or sees the new thread and
    // sends it away: it never waits for a thread whose LEAVE this start undid.
    ScopedMutexLock lock(m_threadMutex);
    m_owner = owner;
    m_running.store(true, std::memory_order_release);
    m_phase.store(Phase::ENTER, std::memory_order_release);
    if (m_mainThread)
        return;

    // A thread of an earlier run has ended with that run's OnLeave; replacing
    // it waits for it.
    m_thread = MakeShared<ThreadWin32>(boost::function<void()>([this] { Run(); }),
                                       ThreadDescription{UtfString(THREAD_NAME), THREAD_PRIORITY_NORMAL});
    if (!m_thread || m_thread->Start() == 0)
    {
        // Without a thread the state can never step: it counts as left, and
        // the next frame update drops it.
        m_thread.Reset();
        m_running.store(false, std::memory_order_release);
        Log("Cannot create the thread of an application state", VARN_SOURCE, __LINE__);
    }
}

bool AppState::HasThread() const
{
    ScopedMutexLock lock(m_threadMutex);
    return static_cast<bool>(m_thread);
}

void AppState::LeaveAndJoin()
{
    // Held while waiting, so that a second caller returns only once the
    // thread has ended, and the thread object is waited for only once.
    ScopedMutexLock lock(m_threadMutex);
    RequestLeave();
    if (!m_thread)
        return;
    m_thread->Join();
    m_thread.Reset();
}

int64_t AppState::PeriodNanoseconds(float tickRate)
{
    const float reciprocal = 1.0f / tickRate;
    const double microseconds = static_cast<double>(reciprocal) * 1000000.0;
    // A rate of 0 would make an infinite period, which no integer holds: such
    // a state waits as long as the clock can count.
    constexpr double LONGEST_PERIOD_MICROSECONDS = 9.0e15;
    if (!(microseconds < LONGEST_PERIOD_MICROSECONDS))
        return static_cast<int64_t>(LONGEST_PERIOD_MICROSECONDS) * 1000;
    return static_cast<int64_t>(microseconds) * 1000;
}

void AppState::Run()
{
    if (GetPhase() == Phase::ENTER)
    {
        OnEnter();
        EnterUpdatePhase(m_phase);
    }

    const int64_t period = PeriodNanoseconds(m_tickRate);
    AppStateClock& clock = *m_clock;
    int64_t current = clock.Now();
    int64_t previous = current;
    int64_t accumulated = 0;
    while (GetPhase() != Phase::LEAVE)
    {
        accumulated += current - previous;
        if (accumulated >= period)
        {
            // The real time since the last update: a state that fell behind
            // is updated at once, with all the time it missed.
            Update(static_cast<float>(accumulated) / static_cast<float>(NANOSECONDS_PER_SECOND));
            accumulated = 0;
        }
        else
        {
            const int64_t missing = period - accumulated;
            clock.SleepFor((missing + SLEEP_UNIT_NANOSECONDS - 1) / SLEEP_UNIT_NANOSECONDS *
                           SLEEP_UNIT_NANOSECONDS);
        }
        previous = current;
        current = clock.Now();
    }

    // Unless a last step has run OnLeave already.
    if (IsRunning())
    {
        OnLeave();
        m_running.store(false, std::memory_order_release);
    }
}
} // namespace Varn
