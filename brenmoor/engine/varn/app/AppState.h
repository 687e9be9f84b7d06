#pragma once
// The base of every application state.
//
// A state runs its OnEnter, OnUpdate and OnLeave either on a thread of its
// own, at a fixed tick rate, or (with the main-thread flag) on the main
// thread, once per frame from AppMsm::Update. The state machine starts and
// stops states; a state may also end itself by setting its phase to LEAVE.
#include "varn/SharedPtr.h"
#include "varn/app/AppStateTask.h"
#include "varn/concurrent/win32/MutexWin32.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class AppMsm;
class ThreadWin32;

// The time source of state threads: a steady clock in nanoseconds and a
// sleep. Tests give a state a clock of their own to drive its ticks.
class AppStateClock
{
public:
    virtual ~AppStateClock() = default;

    // Nanoseconds of a steady clock; 0 when the clock cannot be read.
    virtual int64_t Now() = 0;
    // Sleeps for about the given nanoseconds (may wake early).
    virtual void SleepFor(int64_t nanoseconds) = 0;

    // The process-wide monotonic clock, used unless a state is given another.
    static AppStateClock& Default();
};

class AppState : public AppStateTask
{
public:
    enum class Phase : int32_t
    {
        ENTER = 0,
        UPDATE = 1,
        LEAVE = 2
    };

    // The name of every state thread, as debuggers and the crash report show it.
    static constexpr const char* THREAD_NAME = "AppStateThread";

    AppState();
    // Makes a state that still runs leave and waits for its thread to end.
    ~AppState() override;

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    virtual void OnEnter() {}
    virtual void OnUpdate(float /*seconds*/) {}
    virtual void OnLeave() {}

    // Called by the owning state machine's frame update on the main thread:
    // enters the ENTER phase and, unless the state runs on the main thread,
    // starts its thread.
    virtual void Start(AppMsm* owner);
    // One step of the phase machine: OnEnter, OnUpdate or OnLeave depending
    // on the phase; nothing once the state has left.
    virtual void Update(float seconds);

    Phase GetPhase() const { return m_phase.load(std::memory_order_acquire); }
    // Ends the state: sets LEAVE when the phase is ENTER or UPDATE, so that
    // the next step (or the thread's loop) runs OnLeave. Any thread may call it.
    void RequestLeave();

    // True from Start until OnLeave has run.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    float GetTickRate() const { return m_tickRate; }
    bool IsMainThreadState() const { return m_mainThread; }
    // The state machine that started the state; null before.
    AppMsm* GetOwner() const { return m_owner; }
    // True while the state has a thread that nobody has waited for yet.
    bool HasThread() const;

    // Sets LEAVE as RequestLeave does and, when the state has a thread, waits
    // until the thread has ended (its OnLeave has then run) and drops it.
    // Safe from several threads at a time, and against a Start running at the
    // same time; never from the state's own thread.
    void LeaveAndJoin();

    // The time between two ticks of a state thread: the reciprocal of the rate
    // in single precision, in whole microseconds, in nanoseconds.
    static int64_t PeriodNanoseconds(float tickRate);

protected:
    // A state ends itself with SetPhase(Phase::LEAVE).
    void SetPhase(Phase phase) { m_phase.store(phase, std::memory_order_release); }
    // For subclass constructors, before the state is started.
    void SetTickRate(float ticksPerSecond) { m_tickRate = ticksPerSecond; }
    void SetMainThread(bool mainThread) { m_mainThread = mainThread; }
    // The clock of the state's thread (default: AppStateClock::Default()).
    // The clock must outlive the state's thread.
    void SetClock(AppStateClock& clock) { m_clock = &clock; }

private:
    // The body of the state's thread.
    void Run();

    AppMsm* m_owner;
    std::atomic<Phase> m_phase;
    float m_tickRate;
    // Guarded by m_threadMutex, which Start and LeaveAndJoin hold throughout:
    // the state machine's frame update and any thread that stops the state
    // may reach for it at the same time.
    SharedPtr<ThreadWin32> m_thread;
    std::atomic<bool> m_running;
    bool m_mainThread;
    AppStateClock* m_clock;
    mutable MutexWin32 m_threadMutex;
};
} // namespace Varn
