#include "varn/concurrent/Event.h"

#include <ctime>

namespace Varn
{
Event::Event() : m_mutex(), m_condition(), m_signalled(false)
{
    pthread_mutex_init(&m_mutex, nullptr);
    // Time-outs are measured on the monotonic clock, so setting the wall
    // clock does not stretch or cut a wait.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

Event::~Event()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void Event::Set()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

bool Event::Wait(uint32_t timeoutMilliseconds)
{
    timespec deadline = {};
    if (timeoutMilliseconds != INFINITE_WAIT)
    {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(timeoutMilliseconds / 1000);
        deadline.tv_nsec += static_cast<long>(timeoutMilliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }

    pthread_mutex_lock(&m_mutex);
    bool timedOut = false;
    while (!m_signalled && !timedOut)
    {
        if (timeoutMilliseconds == INFINITE_WAIT)
            pthread_cond_wait(&m_condition, &m_mutex);
        else
            timedOut = pthread_cond_timedwait(&m_condition, &m_mutex, &deadline) != 0;
    }
    const bool signalled = m_signalled;
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return signalled;
}
} // namespace Varn
