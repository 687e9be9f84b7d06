#include "varn/graphics/RenderableProxy.h"

#include <algorithm>

namespace Varn
{
namespace
{
bool IndexBelow(const std::pair<uint32_t, IdString>& entry, uint32_t subMesh)
{
    return entry.first < subMesh;
}
} // namespace

void RenderableProxy::SetSubMeshMaterial(uint32_t subMesh, IdString material)
{
    const auto at =
        std::lower_bound(m_subMeshMaterials.begin(), m_subMeshMaterials.end(), subMesh, IndexBelow);
    if (at != m_subMeshMaterials.end() && at->first == subMesh)
        at->second = material;
    else
        m_subMeshMaterials.insert(at, std::make_pair(subMesh, material));
}

IdString RenderableProxy::GetSubMeshMaterial(uint32_t subMesh) const
{
    const auto at =
        std::lower_bound(m_subMeshMaterials.begin(), m_subMeshMaterials.end(), subMesh, IndexBelow);
    return at != m_subMeshMaterials.end() && at->first == subMesh ? at->second : IdString();
}
} // namespace Varn
