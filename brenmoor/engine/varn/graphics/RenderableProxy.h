#pragma once
// The game-side record of one entity's renderable: which mesh it shows, with
// which materials, and its two render flags. The render side reads it. Kinds
// of renderable whose data goes to the render side in each frame packet
// derive from it and hand their data over in Sync.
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

    // Renderable type indices of the render side.
    static constexpr uint8_t TYPE_MESH = 0;
    static constexpr uint8_t TYPE_DYNAMIC = 2;

    RenderableProxy(Entity entity, IdString mesh) : m_entity(entity), m_mesh(mesh) {}
    virtual ~RenderableProxy() = default;
    RenderableProxy(const RenderableProxy&) = delete;
    RenderableProxy& operator=(const RenderableProxy&) = delete;

    // Hands what changed since the last packet to the packet being filled.
    // A plain mesh record has nothing of its own to send.
    virtual void Sync() {}

    uint8_t GetRenderableType() const noexcept { return m_type; }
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

protected:
    RenderableProxy(Entity entity, uint8_t type) : m_entity(entity), m_type(type) {}

private:
    Entity m_entity;
    uint8_t m_type = TYPE_MESH;
    IdString m_mesh;
    IdString m_material;
    SubMeshMaterials m_subMeshMaterials;
    bool m_visible = true;
    bool m_altFlag = false;
};
} // namespace Varn
