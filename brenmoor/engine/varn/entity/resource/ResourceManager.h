#pragma once
// Resources: named, reference-counted engine objects, one manager per kind,
// keyed by the IdString hash of their names (the resource's handle).
//
// Only what looking a loaded resource up needs lives here yet; loading,
// states and the load worker come with the resource subsystem.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <cstdint>
#include <shared_mutex>

namespace Varn
{
class Resource : public RefCounter
{
public:
    // The handle is the IdString hash of the name (which registers the name).
    explicit Resource(const UtfString& name);
    ~Resource() override = default;

    const UtfString& GetName() const noexcept { return m_name; }
    uint32_t GetHandle() const noexcept { return m_handle; }

private:
    UtfString m_name;
    uint32_t m_handle;
};

class ResourceManager
{
public:
    ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The resource of that name, created and filed under its handle when the
    // manager has none yet.
    IntrusivePtr<Resource> CreateResource(const UtfString& name);
    // The resource filed under the handle, or null. Any thread.
    IntrusivePtr<Resource> Find(uint32_t handle) const;

private:
    mutable std::shared_mutex m_mutex;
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
