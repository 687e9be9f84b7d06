#include "varn/concurrent/ConditionVariable.h"

namespace Varn
{
ConditionVariable::ConditionVariable() : m_mutex(), m_waiters() {}

ConditionVariable::~ConditionVariable() {}

void ConditionVariable::Wait(BaseLock<MutexWin32>& lock)
{
    Wait(lock, INFINITE_WAIT);
}

void ConditionVariable::Wait(BaseLock<MutexWin32>& lock, uint32_t timeoutMilliseconds)
{
    Event event;
    {
        // The event joins the set before the caller's mutex is released, so
        // a notification sent after that is not lost: the event stays set
        // until the wait below consumes it.
        ScopedMutexLock guard(m_mutex);
        m_waiters.insert(&event);
        lock.GetMutex()->Unlock();
    }

    event.Wait(timeoutMilliseconds);

    {
        // A notified event has already left the set; one that timed out is
        // still there. The event dies only under the mutex, so a notifier
        // never signals a destroyed event.
        ScopedMutexLock guard(m_mutex);
        m_waiters.erase(&event);
    }
    lock.GetMutex()->Lock();
}

void ConditionVariable::NotifyOne()
{
    ScopedMutexLock guard(m_mutex);
    if (m_waiters.empty())
        return;
    // The notified event leaves the set at once: a second notification before
    // the first waiter has woken reaches another waiter, not the same one
    // twice.
    Event* event = *m_waiters.begin();
    m_waiters.erase(m_waiters.begin());
    event->Set();
}
} // namespace Varn
