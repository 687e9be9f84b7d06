#pragma once
// The game-side record of one entity's mesh: which mesh it shows, with which
// materials, and its two render flags. The render side reads it.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/entity/Entity.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class RenderableProxy
{
public:
    // Sub-mesh index -> material, ascending by index.
    using SubMeshMaterials = Vector<std::pair<uint32_t, IdString>>;

    RenderableProxy(Entity entity, IdString mesh) : m_entity(entity), m_mesh(mesh) {}

    Entity GetEntity() const noexcept { return m_entity; }
    IdString GetMesh() const noexcept { return m_mesh; }

    bool IsVisible() const noexcept { return m_visible; }
    void SetVisible(bool visible) noexcept { m_visible = visible; }
    bool GetAltFlag() const noexcept { return m_altFlag; }
    void SetAltFlag(bool flag) noexcept { m_altFlag = flag; }

    // The whole mesh's material; the empty id keeps the mesh's own.
    IdString GetMaterial() const noexcept { return m_material; }
    void SetMaterial(IdString material) noexcept { m_material = material; }
    // Inserts or replaces the material of one sub-mesh.
    void SetSubMeshMaterial(uint32_t subMesh, IdString material);
    // The material of the sub-mesh, or the empty id when none is set.
    IdString GetSubMeshMaterial(uint32_t subMesh) const;
    const SubMeshMaterials& GetSubMeshMaterials() const noexcept { return m_subMeshMaterials; }

private:
    Entity m_entity;
    IdString m_mesh;
    IdString m_material;
    SubMeshMaterials m_subMeshMaterials;
    bool m_visible = true;
    bool m_altFlag = false;
};
} // namespace Varn
