#include "varn/graphics/Mesh.h"

#include "varn/base/Errors.h"
#include "varn/graphics/mesh/MeshLoader.h"

#include <OgreException.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSubMesh.h>

#include <algorithm>

namespace Varn
{
namespace
{
GlobalResourceManager<MeshManager> s_instance;
} // namespace

Mesh::Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader), m_ogreMesh(new Ogre::MeshPtr())
{
}

Mesh::Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
           const Ogre::MeshPtr& ogreMesh)
    : Resource(manager, name, handle, loader), m_ogreMesh(new Ogre::MeshPtr(ogreMesh))
{
}

Mesh::~Mesh() = default;

const Ogre::MeshPtr& Mesh::GetOgreResource() const
{
    return *m_ogreMesh;
}

void Mesh::ReadOgreMesh()
{
    const Ogre::MeshPtr& mesh = *m_ogreMesh;
    if (!mesh || !mesh->isLoaded())
        return;
    const Ogre::AxisAlignedBox& bounds = mesh->getBounds();
    if (bounds.isFinite())
    {
        const Ogre::Vector3& minimum = bounds.getMinimum();
        const Ogre::Vector3& maximum = bounds.getMaximum();
        SetBounds(Math::Vector3<float>(minimum.x, minimum.y, minimum.z),
                  Math::Vector3<float>(maximum.x, maximum.y, maximum.z));
    }
    Vector<IdString> materials;
    size_t boneMap = mesh->sharedBlendIndexToBoneIndexMap.size();
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        materials.push_back(IdString(subMesh->getMaterialName().c_str()));
        boneMap = std::max(boneMap, subMesh->blendIndexToBoneIndexMap.size());
    }
    SetSubMeshMaterials(std::move(materials));
    SetBoneMapSize(static_cast<uint32_t>(boneMap));
}

MeshManager::MeshManager(const IntrusivePtr<ResourceLoadWorker>& worker) : ResourceManager(worker) {}

MeshManager* MeshManager::GetInstance() noexcept
{
    return s_instance.Get();
}

MeshManager* MeshManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker)
{
    MeshManager* present = s_instance.Get();
    MeshManager* manager = s_instance.Create(worker);
    if (manager != present)
        manager->SetLoader(new MeshLoader());
    return manager;
}

void MeshManager::DestroyInstance()
{
    s_instance.Destroy();
}

IntrusivePtr<Mesh> MeshManager::CreateMesh(const UtfString& name, ResourceLoader* loader)
{
    return CreateResourceOfKind<Mesh>(name, loader);
}

IntrusivePtr<Mesh> MeshManager::Create(const UtfString& name, ResourceLoader* loader)
{
    Ogre::MeshPtr ogre;
    try
    {
        ogre = Ogre::static_pointer_cast<Ogre::Mesh>(
            Ogre::MeshManager::getSingleton()
                .createOrRetrieve(name.c_str(), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME,
                                  false, nullptr, nullptr, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                  Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false, false)
                .first);
    }
    catch (const Ogre::Exception& error)
    {
        Log(("Mesh " + name + ": " + error.getDescription().c_str()).c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    IntrusivePtr<Mesh> mesh = CreateResourceOfKind<Mesh>(name, loader, ogre);
    if (ogre->isLoaded())
    {
        mesh->ReadOgreMesh();
        mesh->CompleteStep(ResourceState::Unloaded, ResourceState::Loaded);
    }
    return mesh;
}

IntrusivePtr<Mesh> MeshManager::LoadMesh(uint32_t handle)
{
    // Every resource of this manager is a mesh (CreateMesh).
    return IntrusivePtr<Mesh>(static_cast<Mesh*>(Load(handle).get()));
}
} // namespace Varn
