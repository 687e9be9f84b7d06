#include "varn/resource/ResourceLoadWorker.h"

#include "varn/base/Errors.h"
#include "varn/resource/ResourceLoaderState.h"

#include <OgreFrameListener.h>
#include <OgreRoot.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <boost/thread/future.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include <exception>
#include <utility>

namespace Varn
{
namespace
{
const char* const SOURCE = "engine/varn/resource/ResourceLoadWorker";
const int32_t LOAD_LINE = 217;
const int32_t UNLOAD_LINE = 274;
const int32_t PREPARE_LINE = 300;

ResourceLoadWorker::Future ReadyFuture(ResourceState state)
{
    return boost::make_ready_future(state).share();
}

void LogStepFailure(const Resource& resource, const char* what)
{
    if (!enable_logs)
        return;
    UtfString message("Resource step failed: ");
    message += resource.GetName();
    message += ": ";
    message += what;
    Log(message.c_str(), SOURCE, __LINE__);
}
} // namespace

class ResourceLoadWorker::FrameListener : public Ogre::FrameListener
{
public:
    explicit FrameListener(ResourceLoadWorker* worker) noexcept : m_worker(worker) {}
    // Leaves the Ogre root it was added to.
    ~FrameListener() override;

    bool frameEnded(const Ogre::FrameEvent& event) override;

private:
    ResourceLoadWorker* m_worker;
};

ResourceLoadWorker::FrameListener::~FrameListener()
{
    // Removal only compares the pointer, so a root that is being torn down
    // or never had this listener is no danger.
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
        root->removeFrameListener(this);
}

bool ResourceLoadWorker::FrameListener::frameEnded(const Ogre::FrameEvent&)
{
    m_worker->ProcessGpuTasks();
    return true;
}

ResourceLoadWorker::ResourceLoadWorker(int32_t threadCount)
    : m_frameListener(nullptr), m_gpuTasks(), m_pool(nullptr), m_gpuThreadId(0),
      m_gpuMutex(new boost::mutex()), m_threadCount(threadCount), m_log(ResourceLoader::ReadLogSwitch())
{
    if (m_threadCount < 1)
    {
        // Without a thread no request would ever complete.
        if (enable_logs)
            Log(UtfString::Format("resource_workers_count=%d raised to 1", static_cast<int>(threadCount))
                    .c_str(),
                SOURCE, __LINE__);
        m_threadCount = 1;
    }
    m_pool = new boost::executors::priority_thread_pool(static_cast<unsigned>(m_threadCount));
    m_frameListener = new FrameListener(this);
    // The render loop drains the GPU queue through the root's frame-end
    // callbacks; without a root only explicit ProcessGpuTasks calls do.
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
        root->addFrameListener(m_frameListener);
}

ResourceLoadWorker::~ResourceLoadWorker()
{
    // The pool threads run everything still queued (which may queue render
    // halves) before they end.
    delete m_pool;
    m_pool = nullptr;

    // Render halves that never ran: their requests complete with the state
    // the resource is left in, so nobody waits for them forever.
    GpuWorkerTask task;
    while (m_gpuTasks.try_pull(task) == boost::concurrent::queue_op_status::success)
    {
        if (task.resource && task.record)
        {
            boost::lock_guard<boost::mutex> lock(task.record->mutex);
            Complete(*task.resource, task.record, task.resource->GetState());
        }
        task = GpuWorkerTask();
    }
    delete m_frameListener;
}

uint32_t ResourceLoadWorker::CurrentThreadId() noexcept
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

boost::mutex& ResourceLoadWorker::LoaderStateMutex() noexcept
{
    static boost::mutex mutex;
    return mutex;
}

ResourceLoadWorker::Future ResourceLoadWorker::RequestLoad(const IntrusivePtr<Resource>& resource,
                                                           ResourceLoader* loader, int32_t priority)
{
    return Request(REQUEST_LOAD, resource, loader, priority);
}

ResourceLoadWorker::Future ResourceLoadWorker::RequestPrepare(const IntrusivePtr<Resource>& resource,
                                                              ResourceLoader* loader, int32_t priority)
{
    return Request(REQUEST_PREPARE, resource, loader, priority);
}

ResourceLoadWorker::Future ResourceLoadWorker::RequestUnload(const IntrusivePtr<Resource>& resource,
                                                             ResourceLoader* loader, int32_t priority)
{
    return Request(REQUEST_UNLOAD, resource, loader, priority);
}

ResourceLoadWorker::Snapshot ResourceLoadWorker::Observe(const Resource& resource)
{
    for (;;)
    {
        Snapshot snapshot;
        {
            boost::lock_guard<boost::mutex> lock(LoaderStateMutex());
            snapshot.record = resource.m_loaderState;
            snapshot.state = resource.GetState();
            snapshot.priority = snapshot.record ? snapshot.record->priority : 0;
        }
        const bool final = snapshot.state == ResourceState::Unloaded ||
                           snapshot.state == ResourceState::Prepared ||
                           snapshot.state == ResourceState::Loaded;
        if (!snapshot.record || !final)
            return snapshot;
        snapshot.record->future.wait();
    }
}

void ResourceLoadWorker::Complete(Resource& resource, const Record& record, ResourceState state)
{
    boost::lock_guard<boost::mutex> lock(LoaderStateMutex());
    if (resource.m_loaderState == record)
        resource.m_loaderState.Reset();
    if (!record->future.is_ready())
        record->promise.set_value(state);
}

void ResourceLoadWorker::Cancel(Resource& resource, const Record& record)
{
    boost::lock_guard<boost::mutex> lock(record->mutex);
    if (!record->future.is_ready())
        Complete(resource, record, resource.GetState());
}

bool ResourceLoadWorker::MayStart(RequestKind kind, Resource& resource, int32_t priority, Snapshot& seen)
{
    const bool waited = priority == PRIORITY_WAITED;
    // The request each kind waits for (or cancels) before its own rules, and
    // the state of a request of its own kind in flight.
    ResourceState before1 = ResourceState::Unloading;
    ResourceState before2 = ResourceState::Unloading;
    ResourceState own = ResourceState::Unloading;
    switch (kind)
    {
    case REQUEST_LOAD:
        before1 = ResourceState::Preparing;
        before2 = ResourceState::Unloading;
        own = ResourceState::Loading;
        break;
    case REQUEST_PREPARE:
        before1 = before2 = ResourceState::Unloading;
        own = ResourceState::Preparing;
        break;
    case REQUEST_UNLOAD:
        before1 = before2 = ResourceState::Loading;
        own = ResourceState::Unloading;
        break;
    }

    seen = Observe(resource);
    if (seen.record && (seen.state == before1 || seen.state == before2))
    {
        // A load takes over from a background prepare or unload (its task
        // finds the request done and skips its step); a waited one, and any
        // request that another kind must see through, is waited for.
        if (kind == REQUEST_LOAD && seen.priority != PRIORITY_WAITED)
        {
            Cancel(resource, seen.record);
            seen = Observe(resource);
            // Cancelled before its step ran: the load starts where it stood.
            // A step that was already running finished first: the rules
            // below decide from where it left the resource.
            if (!seen.record && (seen.state == before1 || seen.state == before2))
                return true;
        }
        else
        {
            seen.record->future.wait();
            seen = Observe(resource);
        }
    }

    if (seen.record && seen.state == own && waited)
    {
        // The same request in flight: join a waited one; raise a background
        // one by queueing a second, urgent task (the first task to run does
        // the step, the other finds it done).
        if (seen.priority == PRIORITY_WAITED)
        {
            seen.record->future.wait();
            return false;
        }
        return true;
    }

    switch (kind)
    {
    case REQUEST_LOAD:
        return seen.state == ResourceState::Unloaded || seen.state == ResourceState::Prepared;
    case REQUEST_PREPARE:
        return seen.state == ResourceState::Unloaded;
    case REQUEST_UNLOAD:
        return seen.state == ResourceState::Loaded;
    }
    return false;
}

ResourceLoadWorker::Future ResourceLoadWorker::Request(RequestKind kind,
                                                       const IntrusivePtr<Resource>& resource,
                                                       ResourceLoader* loader, int32_t priority)
{
    if (!resource)
        return ReadyFuture(ResourceState::Unloaded);
    // A manager whose kind has no loader yet: nothing can carry the request.
    if (loader == nullptr)
        return ReadyFuture(resource->GetState());

    static const char* const PREFIXES[] = {"Request load: ", "Request prepare: ", "Request unload: "};
    static const int32_t LINES[] = {LOAD_LINE, PREPARE_LINE, UNLOAD_LINE};
    static const ResourceState INTERMEDIATE[] = {ResourceState::Loading, ResourceState::Preparing,
                                                 ResourceState::Unloading};
    Record record;
    ResourceState startedFrom = ResourceState::Unloaded;
    for (;;)
    {
        Snapshot seen;
        if (!MayStart(kind, *resource, priority, seen))
            return ReadyFuture(resource->GetState());

        // The decision holds only for what it saw: another request may have
        // started meanwhile, or a step made its closing move. Then decide
        // again.
        boost::lock_guard<boost::mutex> lock(LoaderStateMutex());
        if (resource->m_loaderState != seen.record)
            continue;
        ResourceState expected = seen.state;
        if (!resource->m_state.compare_exchange_strong(expected, INTERMEDIATE[kind],
                                                       std::memory_order_acq_rel))
            continue;
        if (!resource->m_loaderState)
            resource->m_loaderState = MakeShared<Resource::LoaderState>();
        record = resource->m_loaderState;
        VARN_CHECK(record);
        if (!record)
            return ReadyFuture(resource->GetState());
        record->priority = priority;
        startedFrom = seen.state;
        break;
    }
    if (m_log && enable_logs)
    {
        UtfString message(PREFIXES[kind]);
        message += resource->GetName();
        message += " ";
        message += Resource::GetStateName(startedFrom);
        Log(message.c_str(), SOURCE, LINES[kind]);
    }

    Future future = record->future;
    try
    {
        if (kind == REQUEST_LOAD && loader->IsGpuKind())
        {
            // The render thread cannot wait for a task only it runs: its own
            // waited loads run their render half on the pool thread.
            int32_t submission = priority;
            const uint32_t gpuThread = GetGpuThreadId();
            if (priority == PRIORITY_WAITED && gpuThread != 0 && CurrentThreadId() == gpuThread)
                submission = PRIORITY_GPU_THREAD;
            m_pool->submit([this, loader, resource, record, submission]
                           { RunGpuLoad(loader, resource, record, submission); },
                           submission);
        }
        else
        {
            m_pool->submit([kind, loader, resource, record] { RunStep(kind, loader, resource, record); },
                           priority);
        }
    }
    catch (...)
    {
        // The worker is closing: the request ends where it stands, and the
        // caller learns why.
        Cancel(*resource, record);
        throw;
    }
    return future;
}

void ResourceLoadWorker::RunStep(RequestKind kind, ResourceLoader* loader,
                                 const IntrusivePtr<Resource>& resource, const Record& record)
{
    boost::lock_guard<boost::mutex> lock(record->mutex);
    // Cancelled, or done by the other task of a raised request.
    if (record->future.is_ready())
        return;
    try
    {
        switch (kind)
        {
        case REQUEST_LOAD:
            loader->Load(resource);
            break;
        case REQUEST_PREPARE:
            loader->Prepare(resource);
            break;
        case REQUEST_UNLOAD:
            loader->Unload(resource);
            break;
        }
    }
    catch (const std::exception& error)
    {
        LogStepFailure(*resource, error.what());
    }
    catch (...)
    {
        LogStepFailure(*resource, "unknown exception");
    }
    // A failed step left the intermediate state: the request still ends,
    // with that state.
    Complete(*resource, record, resource->GetState());
}

void ResourceLoadWorker::RunGpuLoad(ResourceLoader* loader, const IntrusivePtr<Resource>& resource,
                                    const Record& record, int32_t submission)
{
    // The other task of a raised request got here first.
    if (record->future.is_ready())
        return;
    boost::unique_lock<boost::mutex> gpuLock(*m_gpuMutex);
    try
    {
        loader->Prepare(resource);
    }
    catch (const std::exception& error)
    {
        LogStepFailure(*resource, error.what());
    }
    catch (...)
    {
        LogStepFailure(*resource, "unknown exception");
    }
    if (submission == PRIORITY_GPU_THREAD)
    {
        RunStep(REQUEST_LOAD, loader, resource, record);
        return;
    }
    gpuLock.unlock();

    GpuWorkerTask task;
    task.task = Task([loader, resource, record] { RunStep(REQUEST_LOAD, loader, resource, record); });
    task.priority = submission;
    task.resource = resource;
    task.record = record;
    m_gpuTasks.push(std::move(task));
}

void ResourceLoadWorker::ProcessGpuTasks()
{
    for (;;)
    {
        GpuWorkerTask task;
        if (m_gpuTasks.try_pull(task) != boost::concurrent::queue_op_status::success)
            return;
        boost::lock_guard<boost::mutex> lock(*m_gpuMutex);
        task.task();
    }
}
} // namespace Varn
