#include "varn/concurrent/TaskPool.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <boost/thread/executors/generic_executor_ref.hpp>
#include <boost/thread/executors/inline_executor.hpp>
#include <boost/thread/thread.hpp>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace boost
{
namespace executors
{
priority_thread_pool::priority_thread_pool(unsigned threadCount)
{
    try
    {
        m_threads.reserve(threadCount);
        for (unsigned i = 0; i < threadCount; ++i)
        {
            m_threads.push_back(boost::thread(&priority_thread_pool::worker_thread, this));
            Varn::SetThreadName(m_threads.back(),
                                Varn::UtfString::Format("WorkerThread_%d", static_cast<int>(i)).c_str());
        }
    }
    catch (...)
    {
        // The running workers read the queue: they end on the closed, empty
        // queue and are joined before it goes away with this object.
        close();
        join();
        throw;
    }
}

priority_thread_pool::~priority_thread_pool()
{
    close();
    join();
}

namespace
{
// The pool whose worker the calling thread is, if any.
thread_local const priority_thread_pool* t_workerOf = nullptr;
} // namespace

void priority_thread_pool::submit(closure_type&& closure, int priority)
{
    if (t_workerOf == this)
        m_queue.push_while_draining(work(std::move(closure), priority));
    else
        m_queue.push(work(std::move(closure), priority));
}

void priority_thread_pool::close()
{
    m_queue.close();
}

bool priority_thread_pool::closed() const
{
    return m_queue.closed();
}

bool priority_thread_pool::try_executing_one()
{
    work item;
    if (m_queue.try_pull(item) != boost::concurrent::queue_op_status::success)
        return false;
    try
    {
        item.closure();
    }
    catch (...)
    {
        Varn::CrashNow();
    }
    return true;
}

void priority_thread_pool::join()
{
    // A thread joining itself makes boost throw its thread resource error.
    for (boost::thread& thread : m_threads)
    {
        if (thread.joinable())
            thread.join();
    }
}

void priority_thread_pool::worker_thread()
{
    t_workerOf = this;
    for (;;)
    {
        work item;
        if (m_queue.wait_pull(item) == boost::concurrent::queue_op_status::closed)
            return;
        try
        {
            item.closure();
        }
        catch (const std::exception&)
        {
            Varn::CrashNow();
        }
        // The closure is released here, before the worker waits again.
    }
}
} // namespace executors
} // namespace boost

namespace Varn
{
namespace
{
// The four views of the process-wide pool; their pool is set on first use.
boost::priority_executor_adapter g_taskAdapters[TASK_PRIORITY_COUNT] = {
    {nullptr, 0}, {nullptr, 1}, {nullptr, 2}, {nullptr, 3}};

// What a task with an invalid priority is given: an executor that is closed
// from the start, so every submission is refused the way a closed pool
// refuses it, and nothing is queued under a priority that does not exist.
class RefusingExecutor
{
public:
    void close() {}
    bool closed() { return true; }
    void submit(boost::executors::work&&)
    {
        BOOST_THROW_EXCEPTION(boost::concurrent::sync_queue_is_closed());
    }
    bool try_executing_one() { return false; }
};

bool BindTaskAdapters()
{
    boost::executors::priority_thread_pool& pool = GetTaskPool();
    for (boost::priority_executor_adapter& adapter : g_taskAdapters)
        adapter.m_pool = &pool;
    return true;
}

boost::executors::generic_executor_ref& GetRefusingExecutor()
{
    static RefusingExecutor executor;
    static boost::executors::generic_executor_ref& reference =
        *new boost::executors::generic_executor_ref(executor);
    return reference;
}
} // namespace

boost::executors::priority_thread_pool& GetTaskPool()
{
    // A pool without workers would never run anything.
    static boost::executors::priority_thread_pool pool(std::max(1u, boost::thread::hardware_concurrency()));
    return pool;
}

boost::executors::generic_executor_ref& GetTaskExecutor(int priority)
{
    if (!detail::IsTaskPriority(priority))
    {
        detail::ReportInvalidTaskPriority(priority);
        return GetRefusingExecutor();
    }
    // Two one-time steps: the pool (and its exit-time destructor) first, then
    // the executor references. A continuation keeps a reference to the
    // executor it was given, and the pool still runs queued work (and so
    // continuations) while it is destroyed at exit: the references are never
    // destroyed.
    static const bool bound = BindTaskAdapters();
    static boost::executors::generic_executor_ref* const executors =
        new boost::executors::generic_executor_ref[TASK_PRIORITY_COUNT]{g_taskAdapters[0], g_taskAdapters[1],
                                                                        g_taskAdapters[2], g_taskAdapters[3]};
    (void)bound;
    return executors[priority];
}

boost::executors::generic_executor_ref& GetDefaultTaskExecutor()
{
    return GetTaskExecutor(DEFAULT_TASK_PRIORITY);
}

boost::executors::generic_executor_ref& GetInlineExecutor()
{
    // Never destroyed (nor closed) either: the work the pool runs at exit
    // completes futures whose continuations run here, those of Varn::collect
    // among them.
    static boost::executors::inline_executor& executor = *new boost::executors::inline_executor();
    static boost::executors::generic_executor_ref& reference =
        *new boost::executors::generic_executor_ref(executor);
    return reference;
}

void SetThreadName(boost::thread& thread, const char* name)
{
    if (name == nullptr || !thread.joinable())
        return;
    // The kernel refuses names longer than 15 bytes outright.
    char kept[16];
    const size_t length = std::min(std::strlen(name), sizeof(kept) - 1);
    std::memcpy(kept, name, length);
    kept[length] = '\0';
    pthread_setname_np(thread.native_handle(), kept);
}

namespace detail
{
void ReportInvalidTaskPriority(int priority)
{
    Log(UtfString::Format("Task refused: priority %d is not one of 0 to 3", priority).c_str(), VARN_SOURCE,
        __LINE__);
}
} // namespace detail
} // namespace Varn
