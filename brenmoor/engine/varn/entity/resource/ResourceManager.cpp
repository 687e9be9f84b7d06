#include "varn/entity/resource/ResourceManager.h"

#include "varn/IdString.h"

#include <atomic>
#include <mutex>

namespace Varn
{
Resource::Resource(const UtfString& name) : m_name(name), m_handle(IdString(name).GetValue()) {}

ResourceManager::ResourceManager()
    : m_resources(Map<uint32_t, IntrusivePtr<Resource>>::allocator_type(AllocatorCore::Instance()))
{
}

IntrusivePtr<Resource> ResourceManager::CreateResource(const UtfString& name)
{
    IntrusivePtr<Resource> resource(new Resource(name));
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    auto inserted = m_resources.emplace(resource->GetHandle(), resource);
    return inserted.first->second;
}

IntrusivePtr<Resource> ResourceManager::Find(uint32_t handle) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto found = m_resources.find(handle);
    return found != m_resources.end() ? found->second : IntrusivePtr<Resource>();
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
