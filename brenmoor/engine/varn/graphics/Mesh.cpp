#include "varn/graphics/Mesh.h"

namespace Varn
{
namespace
{
GlobalResourceManager<MeshManager> s_instance;
} // namespace

Mesh::Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader)
{
}

MeshManager::MeshManager(const IntrusivePtr<ResourceLoadWorker>& worker) : ResourceManager(worker) {}

MeshManager* MeshManager::GetInstance() noexcept
{
    return s_instance.Get();
}

MeshManager* MeshManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker)
{
    return s_instance.Create(worker);
}

void MeshManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<Mesh> MeshManager::CreateMesh(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Mesh>(name, loader);
}

IntrusivePtr<Mesh> MeshManager::LoadMesh(uint32_t handle)
{
    // Every resource of this manager is a mesh (CreateMesh).
    return IntrusivePtr<Mesh>(static_cast<Mesh*>(Load(handle).get()));
}
} // namespace Varn
