#include "varn/entity/component/RenderableDescComp.h"

namespace Varn
{
namespace
{
// The material a renderable gives the sub-mesh: that of the last element
// with its id (later elements replace earlier ones), the empty id when none.
IdString SubMeshMaterial(const Vector<RenderableDescComp::SubMesh>& subMeshes, uint32_t id)
{
    IdString material;
    for (const RenderableDescComp::SubMesh& subMesh : subMeshes)
    {
        if (subMesh.m_id == id)
            material = subMesh.m_material;
    }
    return material;
}

// Non-zero when some sub-mesh named in from gets another material from other.
int CompareSubMeshes(const Vector<RenderableDescComp::SubMesh>& from,
                     const Vector<RenderableDescComp::SubMesh>& other)
{
    for (const RenderableDescComp::SubMesh& subMesh : from)
    {
        if (SubMeshMaterial(from, subMesh.m_id) != SubMeshMaterial(other, subMesh.m_id))
            return 1;
    }
    return 0;
}
} // namespace

int RenderableDescComp::Compare(const void* a, const void* b, const TypeDesc*)
{
    const RenderableDescComp& first = *static_cast<const RenderableDescComp*>(a);
    const RenderableDescComp& second = *static_cast<const RenderableDescComp*>(b);
    if (first.m_mesh != second.m_mesh)
        return 1;
    if (first.m_material != second.m_material)
        return 1;
    if (first.m_subMeshes.size() != second.m_subMeshes.size())
        return 1;
    // Every sub-mesh either record names, whatever its index: a record whose
    // only override is sub-mesh 5 differs from one that gives sub-mesh 5
    // another material.
    if (CompareSubMeshes(first.m_subMeshes, second.m_subMeshes) != 0 ||
        CompareSubMeshes(second.m_subMeshes, first.m_subMeshes) != 0)
        return 1;
    return first.m_flags != second.m_flags ? 1 : 0;
}

void RenderableDescComp::SetMaterial(IdString material)
{
    if (material != m_material)
    {
        m_flags |= FLAG_CHANGED;
        m_material = material;
    }
}

void RenderableDescComp::SetMesh(IdString mesh)
{
    if (mesh != m_mesh)
    {
        m_flags |= FLAG_CHANGED;
        m_mesh = mesh;
    }
}
} // namespace Varn
