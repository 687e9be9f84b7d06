#pragma once
// Resources: named, reference-counted engine objects (materials, meshes,
// skeletons, fonts, particle systems, Lua scripts, physics meshes) that one
// manager per kind files under the IdString hash of their names, and that
// move through six states. Requests to change the state come from any thread;
// the load worker carries them out by calling the resource's loader.
//
//   prepare: Unloaded -> Preparing -> Prepared   (loader's Prepare)
//   load:    Unloaded/Prepared -> Loading -> Loaded
//            (Load; a GPU-kind loader runs Prepare first, then Load on the
//            render thread)
//   unload:  Loaded -> Unloading -> Unloaded     (loader's Unload)
//
// The worker sets the intermediate state when the request starts; the loader
// sets the final one with a compare-and-exchange (CompleteStep) at the end of
// a successful step. A step that fails leaves the intermediate state: the
// resource then stays there, and later requests complete at once with it.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class MemoryStream;
class ResourceLoader;
class ResourceManager;

enum class ResourceState : int32_t
{
    Unloaded = 0,
    Preparing = 1,
    Prepared = 2,
    Loading = 3,
    Loaded = 4,
    Unloading = 5,
};

class Resource : public RefCounter
{
public:
    // The request in flight on one resource (ResourceLoaderState.h), shared by
    // the resource and every task submitted for it.
    struct LoaderState;

    // A new resource is Unloaded and has no request in flight. loader may be
    // null (the manager's loader serves it).
    Resource(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);
    // Waits for a request still in flight, then lets go of the stream.
    ~Resource() override;

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    const UtfString& GetName() const noexcept { return m_name; }
    uint32_t GetHandle() const noexcept { return m_handle; }
    ResourceManager* GetManager() const noexcept { return m_manager; }
    ResourceState GetState() const noexcept { return m_state.load(std::memory_order_acquire); }
    bool IsLoaded() const noexcept { return GetState() == ResourceState::Loaded; }
    bool IsLoading() const noexcept { return GetState() == ResourceState::Loading; }

    // Asks the owning manager to load (unload) this resource and returns when
    // the request has completed.
    void Load();
    void Unload();

    // The loader that serves this resource instead of the manager's (not
    // owned); null: the manager's.
    void SetLoader(ResourceLoader* loader) noexcept { m_loader.store(loader, std::memory_order_release); }
    ResourceLoader* GetLoader() const noexcept { return m_loader.load(std::memory_order_acquire); }

    // "[Unloaded]" ... "[Unloading]"; null for a value outside the six states.
    static const char* GetStateName(ResourceState state) noexcept;

    // The closing move of a loader step: from (Preparing, Loading or
    // Unloading) to the step's final state, only when the state is still
    // from. True when the state moved.
    bool CompleteStep(ResourceState from, ResourceState to) noexcept;

    // The request in flight, if any (a copy taken under the worker's lock).
    SharedPtr<LoaderState> GetLoaderState() const;

private:
    friend class ResourceLoadWorker;

    // Read and written only under the load worker's loader-state mutex.
    SharedPtr<LoaderState> m_loaderState;
    std::atomic<ResourceState> m_state;
    UtfString m_name;
    uint32_t m_handle;
    std::atomic<ResourceLoader*> m_loader;
    ResourceManager* m_manager;
    // Loaded data a kind may keep with the resource; released with it.
    IntrusivePtr<MemoryStream> m_stream;
};

// Does the work of one kind of resource. Each step takes the resource by
// value and, on success, ends with the resource's CompleteStep:
//   Prepare: Preparing -> Prepared; Load: Loading -> Loaded;
//   Unload: Unloading -> Unloaded.
// A step never sets any other state, and must not wait for a request on its
// own resource. The base steps do nothing.
class ResourceLoader
{
public:
    enum Kind : int32_t
    {
        // Every step runs on a load worker thread.
        KIND_WORKER = 1,
        // A load runs Prepare on a worker thread and Load on the render
        // thread; prepare and unload requests run on a worker thread. Any
        // other kind behaves as KIND_WORKER.
        KIND_GPU = 2,
    };

    explicit ResourceLoader(int32_t kind = KIND_WORKER, bool log = false) noexcept : m_log(log), m_kind(kind)
    {
    }
    virtual ~ResourceLoader() = default;

    virtual void Prepare(IntrusivePtr<Resource> resource);
    virtual void Load(IntrusivePtr<Resource> resource);
    virtual void Unload(IntrusivePtr<Resource> resource);

    int32_t GetKind() const noexcept { return m_kind; }
    bool IsGpuKind() const noexcept { return m_kind == KIND_GPU; }
    bool IsLogging() const noexcept { return m_log; }

    // The "resource_log" switch of the configuration (false without one):
    // loaders that log their work read it at construction.
    static bool ReadLogSwitch();

protected:
    bool m_log;
    int32_t m_kind;
};
} // namespace Varn
