#include "varn/physics/physx/PhysxMeshManager.h"

namespace Varn
{
namespace
{
GlobalResourceManager<ResourceManager> s_instance;
} // namespace

ResourceManager* PhysxMeshManager::Instance() noexcept
{
    return s_instance.Get();
}

ResourceManager* PhysxMeshManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker)
{
    // No loader yet: reading the meshes' files comes with the physics meshes.
    // Until then a load request completes at once and leaves a mesh Unloaded.
    return s_instance.Create(worker);
}

void PhysxMeshManager::DestroyInstance()
{
    s_instance.Destroy();
}
} // namespace Varn
