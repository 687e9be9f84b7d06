#pragma once
// A thread that names itself and runs at its priority.
//
// Idle after construction, running after a successful Start, idle again after
// Join. The thread function must return for Join to return; the owner makes
// it return before joining or destroying the thread object.
#include "varn/concurrent/Event.h"
#include "varn/concurrent/ThreadAbstract.h"

#include <pthread.h>

#include <cstdint>

namespace Varn
{
class ThreadWin32 : public ThreadAbstract
{
public:
    ThreadWin32(boost::function<void()>&& function, const ThreadDescription& description);
    // Joins a thread that is still running.
    ~ThreadWin32() override;

    // Starts the thread. Returns its id (the kernel's thread id, never 0),
    // or 0 when the thread cannot be created. Returns only after the thread
    // carries its name and priority.
    virtual uint32_t Start();
    // Waits for the thread's end and releases it. A wait or release that
    // fails is a failed check.
    virtual void Join();

    uint32_t GetId() const { return m_id; }

    // The stack size of the engine's threads.
    static size_t GetStackSize();

private:
    static void* ThreadProc(void* argument);

    // Valid while m_running.
    pthread_t m_handle;
    bool m_running;
    uint32_t m_id;
    // Set by the new thread once it has its id, name and priority.
    Event m_started;
    // The nice value of the process when Start was called: priorities are
    // relative to it.
    int32_t m_baseNice;
};
} // namespace Varn
