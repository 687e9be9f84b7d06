#pragma once
// The resources of one kind, filed under their handles (the IdString hash of
// their names). Lookups and requests come from any thread; the requests go to
// the one load worker that all managers share. Resources stay filed until the
// manager goes: unloading keeps them, so they can be loaded again.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace Varn
{
class OgreDataStream;
class ResourceLoadWorker;

class ResourceManager
{
public:
    // No loader yet (the creator sets it), nothing filed, not recording.
    explicit ResourceManager(const IntrusivePtr<ResourceLoadWorker>& worker);
    // Deletes the loader, then lets go of the worker and of every resource.
    ~ResourceManager();

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The default loader of this manager's resources; the manager owns it
    // (memory from the engine allocator's operator new) and deletes the one
    // it replaces.
    void SetLoader(ResourceLoader* loader);
    ResourceLoader* GetLoader() const noexcept { return m_loader; }
    const IntrusivePtr<ResourceLoadWorker>& GetWorker() const noexcept { return m_worker; }

    // A new Unloaded resource of the plain kind, filed under the IdString of
    // its name. It is returned even when its handle is taken already: the
    // first resource stays filed (see AddResource).
    IntrusivePtr<Resource> CreateResource(const UtfString& name, ResourceLoader* loader = nullptr);
    // The same for a concrete kind T, constructed as
    // T(manager, name, handle, loader, extra...).
    template <class T, class... Extra>
    IntrusivePtr<T> CreateResourceOfKind(const UtfString& name, ResourceLoader* loader, Extra&&... extra)
    {
        const uint32_t handle = MakeHandle(name);
        IntrusivePtr<T> resource(new T(this, name, handle, loader, std::forward<Extra>(extra)...));
        AddResource(resource);
        return resource;
    }

    // Files the resource unless its handle is taken; a taken handle keeps its
    // resource and the collision is logged.
    void AddResource(const IntrusivePtr<Resource>& resource);

    // The resource filed under the handle, whatever its state, or null.
    IntrusivePtr<Resource> Find(uint32_t handle) const;
    template <class T>
    IntrusivePtr<T> FindAs(uint32_t handle) const
    {
        // Every resource a manager of kind T files is a T.
        return IntrusivePtr<T>(static_cast<T*>(Find(handle).get()));
    }

    // Waited load (priority 1) of the resource; nothing for null. Recorded
    // in the request list while recording is on.
    void RequestLoad(const IntrusivePtr<Resource>& resource);
    // Find, then RequestLoad. Null (and nothing requested) for a handle that
    // is not filed.
    IntrusivePtr<Resource> Load(uint32_t handle);
    // Background load (priority 0); returns at once, records nothing.
    void LoadAsync(const IntrusivePtr<Resource>& resource);
    IntrusivePtr<Resource> LoadAsync(uint32_t handle);
    // Waited prepare.
    void Prepare(const IntrusivePtr<Resource>& resource);
    IntrusivePtr<Resource> Prepare(uint32_t handle);
    // Waited unload.
    void Unload(const IntrusivePtr<Resource>& resource);
    void Unload(uint32_t handle);

    // Waited load (unload) of every filed resource, one after another. The
    // table stays locked for lookups only: a loader that runs meanwhile must
    // not create resources in this manager.
    void LoadAll();
    void UnloadAll();

    // Appends the name of every filed resource (the vector is not cleared).
    void GetResourceNames(Vector<UtfString>& names) const;

    // While on, every waited load appends the resource's handle to the
    // request list (the game's precache report reads it). Off at first.
    void SetRecordRequests(bool record) noexcept
    {
        m_recordRequests.store(record, std::memory_order_relaxed);
    }
    bool IsRecordingRequests() const noexcept { return m_recordRequests.load(std::memory_order_relaxed); }
    // A copy of the request list.
    Vector<uint32_t> GetRequestList() const;

    // The handle of a name: its IdString (which also files the name's text).
    static uint32_t MakeHandle(const UtfString& name);

private:
    ResourceLoader* ChooseLoader(const Resource& resource) const noexcept;

    // The resources by handle: a hashed map, kept in the source with its
    // header.
    struct Table;

    ResourceLoader* m_loader;
    std::unique_ptr<Table> m_resources;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::atomic<bool> m_recordRequests;
    // The locks are held apart: boost.thread's headers are costly for this
    // header's many users.
    std::unique_ptr<boost::mutex> m_requestListMutex;
    Vector<uint32_t> m_requestList;
    std::unique_ptr<boost::shared_mutex> m_tableLock;
};

// The global slot of one kind's manager: empty until Create, empty again after
// Destroy. Create keeps a manager that is there already (and returns it).
template <class Manager>
class GlobalResourceManager
{
public:
    Manager* Get() const noexcept { return m_instance.load(std::memory_order_acquire); }

    template <class... Extra>
    Manager* Create(const IntrusivePtr<ResourceLoadWorker>& worker, Extra&&... extra)
    {
        if (Manager* present = Get())
            return present;
        Manager* manager = new Manager(worker, std::forward<Extra>(extra)...);
        Manager* expected = nullptr;
        if (!m_instance.compare_exchange_strong(expected, manager, std::memory_order_acq_rel))
        {
            // Another thread made it meanwhile: that one stays.
            delete manager;
            return expected;
        }
        return manager;
    }

    void Destroy() { delete m_instance.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<Manager*> m_instance{nullptr};
};

// Opens a file by name from the first resource group of the global pool that
// holds it (groups in the order Ogre lists them). Null when no group holds it
// or there is no Ogre root; never throws.
IntrusivePtr<OgreDataStream> OpenResourceStream(const UtfString& name);
} // namespace Varn
