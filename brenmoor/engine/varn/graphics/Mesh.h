#pragma once
// Mesh resources as far as the entity side uses them: filed in the global
// mesh manager under the IdString of the mesh's name, with the mesh's
// bounding box (minimum and maximum corners). Reading ".mesh" files and the
// scene-library mesh come with the graphics subsystem; until then meshes are
// made in code and a load request leaves a mesh as it is.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class Mesh : public Resource
{
public:
    Mesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);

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
};

class MeshManager : public ResourceManager
{
public:
    explicit MeshManager(const IntrusivePtr<ResourceLoadWorker>& worker);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static MeshManager* GetInstance() noexcept;
    static MeshManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    static void DestroyInstance();

    // A new Unloaded mesh filed under the IdString of its name.
    IntrusivePtr<Mesh> CreateMesh(const UtfString& name, ResourceLoader* loader = nullptr);
    // Load (waited) as a mesh; null for a handle that is not filed.
    IntrusivePtr<Mesh> LoadMesh(uint32_t handle);
};
} // namespace Varn
