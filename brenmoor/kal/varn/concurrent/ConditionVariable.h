#pragma once
// A condition variable built from a mutex and one event per waiting thread.
//
// NotifyOne wakes one waiter: the one whose event has the lowest handle
// value, not the one that has waited longest. A notification with no waiter
// is lost, so callers wait only after testing their condition under their own
// mutex and test it again after every wake-up.
#include "varn/concurrent/Event.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/container/Map.h"

#include <cstdint>

namespace Varn
{
class ConditionVariable
{
public:
    ConditionVariable();
    ~ConditionVariable();

    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // The caller holds the lock's mutex exactly once. It is released while
    // the caller waits and held again when Wait returns.
    void Wait(BaseLock<MutexWin32>& lock);
    // The same with a time-out in milliseconds (INFINITE_WAIT for none).
    void Wait(BaseLock<MutexWin32>& lock, uint32_t timeoutMilliseconds);

    void NotifyOne();

private:
    // Guards m_waiters.
    MutexWin32 m_mutex;
    // The events of the threads that wait and have not been notified yet,
    // ordered by handle value.
    Set<Event*> m_waiters;
};
} // namespace Varn
