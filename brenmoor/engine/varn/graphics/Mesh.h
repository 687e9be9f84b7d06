#pragma once
// Mesh resources: filed in the global mesh manager under the IdString of the
// mesh's name, with what the entity side reads of them (the bounding box,
// the sub-meshes' materials, the size of the bone map). A mesh made from a
// file holds its Ogre mesh, which the mesh loader reads (MeshLoader) and
// from which it fills those values; meshes made in code carry them as set.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/graphics/OgreFwd.h"
#include "varn/math/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace Varn
{
class Mesh : public Resource
{
public:
    Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);
    Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
         const Ogre::MeshPtr& ogreMesh);
    ~Mesh() override;

    // Null for meshes made in code. Render thread only (or under the mesh
    // loader's lock).
    const Ogre::MeshPtr& GetOgreResource() const;
    // Takes the bounds, the sub-meshes' materials and the bone map size from
    // the loaded Ogre mesh.
    void ReadOgreMesh();
    // Set when reading the mesh's file failed (missing or damaged): the mesh
    // stays unloaded and its users draw the error mesh in its place.
    bool HasLoadFailed() const noexcept { return m_loadFailed.load(std::memory_order_acquire); }
    void SetLoadFailed(bool failed) noexcept { m_loadFailed.store(failed, std::memory_order_release); }

    void SetBounds(const Math::Vector3<float>& minimum, const Math::Vector3<float>& maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    const Math::Vector3<float>& GetBoundsMinimum() const noexcept { return m_minimum; }
    const Math::Vector3<float>& GetBoundsMaximum() const noexcept { return m_maximum; }

    // The material each sub-mesh names, in sub-mesh order.
    void SetSubMeshMaterials(Vector<IdString> materials) { m_subMeshMaterials = std::move(materials); }
    const Vector<IdString>& GetSubMeshMaterials() const noexcept { return m_subMeshMaterials; }
    // Entries of the map from the mesh's blend indices to skeleton bones.
    void SetBoneMapSize(uint32_t entries) noexcept { m_boneMapSize = entries; }
    uint32_t GetBoneMapSize() const noexcept { return m_boneMapSize; }

private:
    Math::Vector3<float> m_minimum = Math::Vector3<float>::ZERO;
    Math::Vector3<float> m_maximum = Math::Vector3<float>::ZERO;
    Vector<IdString> m_subMeshMaterials;
    uint32_t m_boneMapSize = 0;
    std::unique_ptr<Ogre::MeshPtr> m_ogreMesh;
    std::atomic<bool> m_loadFailed{false};
};

class MeshManager : public ResourceManager
{
public:
    // No loader: CreateInstance gives the global manager a MeshLoader.
    explicit MeshManager(const IntrusivePtr<ResourceLoadWorker>& worker);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static MeshManager* GetInstance() noexcept;
    // With a MeshLoader whose loads finish on the render thread.
    static MeshManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    static void DestroyInstance();

    // A new Unloaded mesh filed under the IdString of its name.
    IntrusivePtr<Mesh> CreateMesh(const UtfString& name, ResourceLoader* loader = nullptr);
    // A new resource for the Ogre mesh of that file name in the group
    // "General" (created or retrieved; static write-only buffers without
    // shadow copies), filed under the IdString of the name; it starts Loaded
    // when Ogre has loaded the mesh already. A second resource of a name is
    // made but not filed (the manager reports the duplicate). Null when Ogre
    // refuses the name. Render thread.
    IntrusivePtr<Mesh> Create(const UtfString& name, ResourceLoader* loader = nullptr);
    // Load (waited) as a mesh; null for a handle that is not filed.
    IntrusivePtr<Mesh> LoadMesh(uint32_t handle);
};
} // namespace Varn
