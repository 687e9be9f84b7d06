#include "varn/graphics/MeshRenderable.h"

#include "varn/BlockPool.h"
#include "varn/graphics/material/Material.h"

#include <new>

namespace Varn
{
namespace
{
IntrusivePtr<Material> FindLoadedMaterial(IdString name)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (materials == nullptr || name.GetValue() == 0)
        return nullptr;
    IntrusivePtr<Material> material = materials->FindMaterial(name.GetValue());
    return material != nullptr && material->IsLoaded() ? material : nullptr;
}

// The material to draw with: the named one when it is loaded, else "error".
IdString ResolveMaterial(IdString name)
{
    return FindLoadedMaterial(name) != nullptr ? name : IdString("error");
}

template <class T>
T* Construct(BlockPool& pool)
{
    void* memory = pool.Allocate();
    return memory != nullptr ? new (memory) T() : nullptr;
}
} // namespace

void MeshRenderable::SetMesh(const IntrusivePtr<Mesh>& mesh)
{
    m_mesh = mesh;
    m_subRenderables.clear();
    if (mesh == nullptr)
        return;
    const Vector<IdString>& materials = mesh->GetSubMeshMaterials();
    m_subRenderables.reserve(materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
    {
        SubRenderable sub;
        SetSubMaterial(sub, ResolveMaterial(materials[i]));
        sub.subMesh = static_cast<uint32_t>(i);
        m_subRenderables.push_back(sub);
    }
}

void MeshRenderable::SetSubMaterial(SubRenderable& sub, IdString material)
{
    sub.material = material;
    sub.pass = nullptr;
    sub.materialTraits = RenderMaterialTraits();
    if (const IntrusivePtr<Material> loaded = FindLoadedMaterial(material))
        if (const std::shared_ptr<const MaterialSnapshot> snapshot = loaded->GetSnapshot())
        {
            sub.pass = snapshot->pass;
            sub.materialTraits.hasQueueGroup = snapshot->hasQueueGroup;
            sub.materialTraits.queueGroup = snapshot->queueGroup;
            sub.materialTraits.transparent = snapshot->transparent;
        }
}

struct RenderablePools::Pools
{
    BlockPool meshes{sizeof(MeshRenderable), BLOCK_ELEMENTS};
    BlockPool particles{sizeof(ParticleRenderable), BLOCK_ELEMENTS};
};

RenderablePools::RenderablePools() : m_pools(new Pools) {}

RenderablePools::~RenderablePools()
{
    delete m_pools;
}

MeshRenderable* RenderablePools::CreateMeshRenderable()
{
    return Construct<MeshRenderable>(m_pools->meshes);
}

ParticleRenderable* RenderablePools::CreateParticleRenderable()
{
    return Construct<ParticleRenderable>(m_pools->particles);
}

bool RenderablePools::DestroyRenderable(SynchronizableRenderable* renderable)
{
    for (BlockPool* pool : {&m_pools->meshes, &m_pools->particles})
    {
        if (!pool->Owns(renderable))
            continue;
        renderable->~SynchronizableRenderable();
        return pool->Free(renderable);
    }
    return false;
}
} // namespace Varn
