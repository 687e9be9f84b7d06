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
    ResourceManager* manager = s_instance.Create(worker);
    if (manager != nullptr && manager->GetLoader() == nullptr)
        manager->SetLoader(new PhysxMeshLoader());
    return manager;
}

void PhysxMeshManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<PhysxMesh> PhysxMeshManager::CreateMesh(const UtfString& name)
{
    ResourceManager* manager = Instance();
    if (manager == nullptr)
        return nullptr;
    return manager->CreateResourceOfKind<PhysxMesh>(name, nullptr);
}

IntrusivePtr<PhysxMesh> PhysxMeshManager::LoadMesh(uint32_t handle)
{
    ResourceManager* manager = Instance();
    if (manager == nullptr)
        return nullptr;
    IntrusivePtr<Resource> resource = manager->Load(handle);
    // Names filed as plain resources are no meshes.
    IntrusivePtr<PhysxMesh> mesh(dynamic_cast<PhysxMesh*>(resource.get()));
    if (!mesh || !mesh->IsLoaded())
        return nullptr;
    return mesh;
}
} // namespace Varn
