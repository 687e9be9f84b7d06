#pragma once
// The one executor of every resource request. It decides whether a request
// may start, given the resource's state and the request already in flight on
// it, sets the intermediate state and hands the loader's steps to its own
// pool of worker threads ("WorkerThread_0" ...), most urgent first:
//   0  background request, nobody waits;
//   1  the caller waits for the future;
//   2  a waited GPU-kind load issued on the render thread itself (its render
//      half then runs on the pool thread, since the render thread only waits).
// The render half of other GPU-kind loads is queued for the render thread,
// which drains the queue at the end of every frame (a frame listener on the
// Ogre root, or ProcessGpuTasks).
//
// Every request returns a shared future of the resource's state when the
// request completed: Loaded after a good load, the intermediate state after a
// failed step, the current state at once when the request may not start.
//
// Locks, always taken in this order: the GPU mutex (around every GPU-kind
// step), a request's own mutex (check, step, complete), the loader-state
// mutex (the resources' request records). No future is waited for while the
// worker holds any of them.
#include "varn/RefCounter.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/concurrent/detail/std_sync_queue_base.h"
#include "varn/resource/Resource.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Varn
{
class ResourceLoadWorker : public RefCounter
{
public:
    typedef boost::shared_future<ResourceState> Future;
    typedef boost::executors::priority_thread_pool::closure_type Task;

    enum Priority : int32_t
    {
        PRIORITY_BACKGROUND = 0,
        PRIORITY_WAITED = 1,
        PRIORITY_GPU_THREAD = 2,
    };

    // Drains the GPU queue after every rendered frame: an Ogre frame
    // listener, defined where the worker is (Ogre's headers stay there).
    class FrameListener;

    // The render half of a GPU-kind load, run by the render thread. The
    // resource and its request come along so that a task dropped at the
    // worker's end can still complete its request.
    struct GpuWorkerTask
    {
        Task task;
        int32_t priority = 0;
        IntrusivePtr<Resource> resource;
        SharedPtr<Resource::LoaderState> record;

        bool operator<(const GpuWorkerTask& other) const noexcept { return priority < other.priority; }
    };

    // Starts threadCount pool threads (at least one: a count below 1 is
    // logged and raised to 1, since no request could ever complete) and adds
    // the frame listener to the Ogre root when there is one.
    explicit ResourceLoadWorker(int32_t threadCount);
    // Closes the pool, whose threads first run every task still queued, and
    // joins them; GPU tasks that never ran are dropped and their requests
    // completed with the resource's state at that moment, so no future is
    // left unresolved. Then leaves the Ogre root.
    ~ResourceLoadWorker() override;

    ResourceLoadWorker(const ResourceLoadWorker&) = delete;
    ResourceLoadWorker& operator=(const ResourceLoadWorker&) = delete;

    // The render thread names itself when it starts (its CurrentThreadId).
    void SetGpuThreadId(uint32_t threadId) noexcept
    {
        m_gpuThreadId.store(threadId, std::memory_order_release);
    }
    uint32_t GetGpuThreadId() const noexcept { return m_gpuThreadId.load(std::memory_order_acquire); }

    // loader: the resource's own or its manager's, chosen by the manager; a
    // null resource or loader gives a ready future holding Unloaded.
    Future RequestLoad(const IntrusivePtr<Resource>& resource, ResourceLoader* loader, int32_t priority);
    Future RequestPrepare(const IntrusivePtr<Resource>& resource, ResourceLoader* loader, int32_t priority);
    Future RequestUnload(const IntrusivePtr<Resource>& resource, ResourceLoader* loader, int32_t priority);

    // Runs every queued GPU task, most urgent first, including tasks queued
    // while it runs. The render thread calls it at each frame end.
    void ProcessGpuTasks();

    int32_t GetThreadCount() const noexcept { return m_threadCount; }
    bool IsLogging() const noexcept { return m_log; }

    // The kernel's id of the calling thread (never 0).
    static uint32_t CurrentThreadId() noexcept;

    // Guards the request record of every resource (one lock for the process:
    // a resource reads its record without knowing its worker).
    static boost::mutex& LoaderStateMutex() noexcept;

private:
    enum RequestKind
    {
        REQUEST_LOAD,
        REQUEST_PREPARE,
        REQUEST_UNLOAD,
    };

    typedef SharedPtr<Resource::LoaderState> Record;

    Future Request(RequestKind kind, const IntrusivePtr<Resource>& resource, ResourceLoader* loader,
                   int32_t priority);
    // The request in flight and the state, read together.
    struct Snapshot
    {
        Record record;
        ResourceState state = ResourceState::Unloaded;
        // The record's priority (written under the same lock).
        int32_t priority = 0;
    };

    // The start rules: true when the request starts from the snapshot left in
    // seen. May wait for the request in flight, or cancel a background one.
    static bool MayStart(RequestKind kind, Resource& resource, int32_t priority, Snapshot& seen);
    // A record still attached to a resource whose state is already final
    // belongs to a step that has just made its closing move: the snapshot is
    // taken once that request has completed.
    static Snapshot Observe(const Resource& resource);
    // Under the request's mutex: completes it unless it is done already.
    static void Cancel(Resource& resource, const Record& record);
    // Sets the record's promise to state unless it is set, and detaches the
    // record when it is still the resource's.
    static void Complete(Resource& resource, const Record& record, ResourceState state);
    // Check, step and complete under the request's mutex.
    static void RunStep(RequestKind kind, ResourceLoader* loader, const IntrusivePtr<Resource>& resource,
                        const Record& record);
    void RunGpuLoad(ResourceLoader* loader, const IntrusivePtr<Resource>& resource, const Record& record,
                    int32_t submission);

    FrameListener* m_frameListener;
    boost::concurrent::detail::std_sync_queue_base<
        GpuWorkerTask, boost::concurrent::detail::binary_priority_queue<GpuWorkerTask>>
        m_gpuTasks;
    boost::executors::priority_thread_pool* m_pool;
    std::atomic<uint32_t> m_gpuThreadId;
    // Held apart, like the futures: boost.thread's headers are costly for this
    // header's many users.
    std::unique_ptr<boost::mutex> m_gpuMutex;
    int32_t m_threadCount;
    bool m_log;
};
} // namespace Varn
