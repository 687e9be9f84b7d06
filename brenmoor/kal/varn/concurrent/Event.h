#pragma once
// An automatic-reset event: Set lets exactly one Wait through (the one in
// progress or the next one) and the event is reset by that Wait.
#include <pthread.h>

#include <cstdint>

namespace Varn
{
// A time-out that never ends.
constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class Event
{
public:
    Event();
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    // Waits until the event is set or the time-out (milliseconds) has passed.
    // Returns true when it was set.
    bool Wait(uint32_t timeoutMilliseconds);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    bool m_signalled;
};
} // namespace Varn
