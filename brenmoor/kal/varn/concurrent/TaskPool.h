#pragma once
// The engine's task pool: worker threads that take the most urgent queued task
// whenever they are free, the executors that submit to it at priorities 0
// (least urgent) to 3 (most urgent), and the inline executor. The helpers that
// start work and wait for sets of futures are in TaskFutures.h.
//
// The pool class sits beside boost's executor classes so that boost's
// executor wrappers (executor_ref, generic_executor_ref) take it as they take
// their own. The process-wide pool has one worker per logical processor; the
// resource loader keeps a second pool of the same class with a worker count of
// its own.
#include "varn/concurrent/FutureFwd.h"
#include "varn/concurrent/detail/binary_priority_queue.h"
#include "varn/concurrent/detail/std_sync_queue_base.h"

#include <boost/container/vector.hpp>
#include <boost/thread/detail/nullary_function.hpp>
#include <boost/thread/executors/work.hpp>

#include <cstdint>
#include <utility>

namespace boost
{
namespace executors
{
class priority_thread_pool
{
public:
    typedef boost::detail::nullary_function<void()> closure_type;

    // A queued task: its priority and a shared reference to its closure.
    // Only the priority orders tasks.
    struct work
    {
        int32_t priority;
        closure_type closure;

        work() : priority(0), closure() {}
        work(closure_type&& task, int32_t taskPriority) : priority(taskPriority), closure(std::move(task)) {}
        work(work&&) = default;
        work& operator=(work&&) = default;

        bool operator<(const work& other) const { return priority < other.priority; }
    };

    // The most urgent task is the top; equal priorities come out in whatever
    // order the heap gives.
    typedef boost::concurrent::detail::binary_priority_queue<work> priority_queue;

    // Starts threadCount workers, named "WorkerThread_0" onwards. If a worker
    // cannot be started, the workers already running are wound up and the
    // error passes to the caller.
    explicit priority_thread_pool(unsigned threadCount);
    // Closes, waits for every worker (which first runs all queued work), then
    // releases the queue and the threads.
    ~priority_thread_pool();

    priority_thread_pool(const priority_thread_pool&) = delete;
    priority_thread_pool& operator=(const priority_thread_pool&) = delete;

    // Queues the closure under the priority. Throws sync_queue_is_closed once
    // the pool is closed, except to this pool's own workers: what the queued
    // work submits while the pool empties (a future's continuation, the next
    // part of a save) is part of that work and still runs.
    void submit(closure_type&& closure, int priority);
    template <class Closure>
    void submit(Closure&& closure, int priority)
    {
        submit(closure_type(std::forward<Closure>(closure)), priority);
    }

    // Refuses further work; queued work of every priority still runs.
    void close();
    bool closed() const;

    // Runs the most urgent queued task on the calling thread, if any.
    bool try_executing_one();

    // Waits for every worker to end, in creation order. Workers end only on a
    // closed, empty queue.
    void join();

private:
    void worker_thread();

    boost::container::vector<boost::thread> m_threads;
    boost::concurrent::detail::std_sync_queue_base<work, priority_queue> m_queue;
};
} // namespace executors

// One priority's view of a pool, in the shape that executor_ref expects.
// close and closed concern the whole pool, not one priority.
class priority_executor_adapter
{
public:
    constexpr priority_executor_adapter(executors::priority_thread_pool* pool, int32_t priority)
        : m_pool(pool), m_priority(priority)
    {
    }

    void close() { m_pool->close(); }
    bool closed() { return m_pool->closed(); }
    void submit(executors::work&& closure) { m_pool->submit(std::move(closure), m_priority); }
    bool try_executing_one() { return m_pool->try_executing_one(); }

    executors::priority_thread_pool* m_pool;
    int32_t m_priority;
};
} // namespace boost

namespace Varn
{
// Priorities of the process-wide pool's executors.
constexpr int TASK_PRIORITY_COUNT = 4;
constexpr int DEFAULT_TASK_PRIORITY = 2;

// The process-wide pool, built on first use with one worker per logical
// processor.
boost::executors::priority_thread_pool& GetTaskPool();

// The executor of a priority, 0 to 3; the same object on every call. Any other
// priority is logged and answered with an executor that refuses all work as a
// closed pool does.
boost::executors::generic_executor_ref& GetTaskExecutor(int priority);
// The executor of ordinary background work (priority 2).
boost::executors::generic_executor_ref& GetDefaultTaskExecutor();
// Runs each closure at once on the submitting thread.
boost::executors::generic_executor_ref& GetInlineExecutor();

// Names a thread for debuggers and crash reports. The kernel keeps 15 bytes
// of a name; longer names are cut there.
void SetThreadName(boost::thread& thread, const char* name);

namespace detail
{
inline bool IsTaskPriority(int priority)
{
    return priority >= 0 && priority < TASK_PRIORITY_COUNT;
}
void ReportInvalidTaskPriority(int priority);
} // namespace detail
} // namespace Varn
