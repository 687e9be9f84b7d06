#include "varn/entity/resource/ResourceManager.h"

#include "varn/IdString.h"

#include <atomic>
#include <mutex>

namespace Varn
{
Resource::Resource(const UtfString& name)
    : m_name(name), m_handle(IdString(name).GetValue()), m_state(STATE_UNLOADED)
{
}

ResourceManager::ResourceManager()
    : m_resources(Map<uint32_t, IntrusivePtr<Resource>>::allocator_type(AllocatorCore::Instance()))
{
}

IntrusivePtr<Resource> ResourceManager::NewResource(const UtfString& name)
{
    return IntrusivePtr<Resource>(new Resource(name));
}

IntrusivePtr<Resource> ResourceManager::DeclareResource(const UtfString& name)
{
    const uint32_t handle = IdString(name).GetValue();
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        auto found = m_resources.find(handle);
        if (found != m_resources.end())
            return found->second;
    }
    IntrusivePtr<Resource> resource = NewResource(name);
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Another thread may have filed the name meanwhile: its resource stays.
    auto inserted = m_resources.emplace(handle, resource);
    return inserted.first->second;
}

IntrusivePtr<Resource> ResourceManager::CreateResource(const UtfString& name)
{
    IntrusivePtr<Resource> resource = DeclareResource(name);
    return EnsureLoaded(*resource) ? resource : IntrusivePtr<Resource>();
}

IntrusivePtr<Resource> ResourceManager::Find(uint32_t handle) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto found = m_resources.find(handle);
    if (found == m_resources.end() || !found->second->IsLoaded())
        return IntrusivePtr<Resource>();
    return found->second;
}

IntrusivePtr<Resource> ResourceManager::Load(uint32_t handle)
{
    IntrusivePtr<Resource> resource;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        auto found = m_resources.find(handle);
        if (found == m_resources.end())
            return IntrusivePtr<Resource>();
        resource = found->second;
    }
    return EnsureLoaded(*resource) ? resource : IntrusivePtr<Resource>();
}

bool ResourceManager::EnsureLoaded(Resource& resource)
{
    if (resource.IsLoaded())
        return true;
    std::lock_guard<std::mutex> lock(m_loadMutex);
    if (resource.IsLoaded())
        return true;
    resource.m_state.store(Resource::STATE_LOADING, std::memory_order_release);
    const bool loaded = resource.LoadImpl();
    resource.m_state.store(loaded ? Resource::STATE_LOADED : Resource::STATE_UNLOADED,
                           std::memory_order_release);
    return loaded;
}

namespace
{
std::atomic<ResourceManager*> s_physxMeshManager{nullptr};
}

ResourceManager* PhysxMeshManager::Instance() noexcept
{
    return s_physxMeshManager.load(std::memory_order_acquire);
}

void PhysxMeshManager::SetInstance(ResourceManager* manager) noexcept
{
    s_physxMeshManager.store(manager, std::memory_order_release);
}
} // namespace Varn
