#pragma once
// Resources: named, reference-counted engine objects, one manager per kind,
// keyed by the IdString hash of their names (the resource's handle).
//
// A resource is declared (filed, not loaded yet) or created (filed and
// loaded). Find only ever answers loaded resources and never loads; Load
// brings a declared resource in on the calling thread. What loading reads is
// the kind's own business (Resource::LoadImpl); the load worker and resource
// groups come with the resource subsystem.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace Varn
{
class Resource : public RefCounter
{
public:
    enum State : uint32_t
    {
        STATE_UNLOADED = 0,
        STATE_PREPARING = 1,
        STATE_PREPARED = 2,
        STATE_LOADING = 3,
        STATE_LOADED = 4,
        STATE_UNLOADING = 5,
    };

    // The handle is the IdString hash of the name (which registers the name).
    // A new resource is unloaded.
    explicit Resource(const UtfString& name);
    ~Resource() override = default;

    const UtfString& GetName() const noexcept { return m_name; }
    uint32_t GetHandle() const noexcept { return m_handle; }
    State GetState() const noexcept { return m_state.load(std::memory_order_acquire); }
    bool IsLoaded() const noexcept { return GetState() == STATE_LOADED; }

protected:
    // Reads what the resource is made of; false leaves it unloaded. The base
    // kind has nothing to read.
    virtual bool LoadImpl() { return true; }

private:
    friend class ResourceManager;

    UtfString m_name;
    uint32_t m_handle;
    std::atomic<State> m_state;
};

class ResourceManager
{
public:
    ResourceManager();
    virtual ~ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The resource of that name, declared and loaded when the manager has
    // none yet (an existing one is loaded if it is not). Null when it cannot
    // be loaded.
    IntrusivePtr<Resource> CreateResource(const UtfString& name);
    // The resource of that name, filed unloaded when the manager has none yet.
    IntrusivePtr<Resource> DeclareResource(const UtfString& name);
    // The loaded resource filed under the handle, or null; never loads. Any thread.
    IntrusivePtr<Resource> Find(uint32_t handle) const;
    // The resource filed under the handle, loaded on the calling thread first
    // when it is not loaded yet (a load running on another thread is waited
    // for). Null when there is no such resource or it cannot be loaded.
    IntrusivePtr<Resource> Load(uint32_t handle);

protected:
    // A new, unloaded resource of the manager's kind.
    virtual IntrusivePtr<Resource> NewResource(const UtfString& name);

private:
    bool EnsureLoaded(Resource& resource);

    mutable std::shared_mutex m_mutex;
    // Loads run one at a time: a second caller waits for the first.
    std::mutex m_loadMutex;
    Map<uint32_t, IntrusivePtr<Resource>> m_resources;
};

// The manager of the physics meshes ("*.nxs"): null until the application
// creates it.
class PhysxMeshManager
{
public:
    static ResourceManager* Instance() noexcept;
    // Installs the manager (not owned); null removes it.
    static void SetInstance(ResourceManager* manager) noexcept;
};
} // namespace Varn
