#pragma once
// The proxies of meshes and particle systems. A mesh proxy keeps which mesh
// it shows with which materials and installs them in its renderable at its
// next Sync; a particle proxy has its renderable listed in the scene and
// its particle system made and released through commands.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/graphics/RenderableProxy.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class MeshRenderable;
class ParticleRenderable;

class MeshRenderableProxy : public RenderableProxy
{
public:
    // Sub-mesh index -> material, ascending by index.
    using SubMeshMaterials = Vector<std::pair<uint64_t, IdString>>;

    // The mesh drawn in place of one that is missing or that no skinning
    // block could hold.
    static constexpr const char* ERROR_MESH = "meshes/error.mesh";
    // The override material that keeps the mesh's own materials.
    static constexpr const char* UNSET_MATERIAL = "unset";
    // The most bones a mesh's per-packet blocks hold (size class 254).
    static constexpr uint32_t MAX_BONES = 254;

    // Takes a mesh renderable from the manager's scene.
    explicit MeshRenderableProxy(GraphicsProxyManager* manager);
    // Has the renderable removed.
    ~MeshRenderableProxy() override;

    void SetQueueGroup(uint8_t group) override;
    // Installs mesh and materials in the renderable when they changed.
    void Sync() override;

    MeshRenderable* GetRenderable() const noexcept;

    IdString GetMesh() const noexcept { return m_mesh; }
    void SetMesh(IdString mesh) noexcept;
    // The whole mesh's material: 0 keeps each sub-mesh's own, as does
    // "unset", which also ignores the sub-mesh entries' absence of one.
    IdString GetMaterial() const noexcept { return m_material; }
    // Also empties the sub-mesh entries.
    void SetMaterial(IdString material);
    // Parameter 0 is the whole mesh's material (SetMaterial); any other
    // index is logged and ignored.
    void SetMaterialParam(uint32_t index, IdString value) override;
    IdString GetMaterialParam(uint32_t index) const override;
    // Inserts or replaces the material of one sub-mesh.
    void SetSubMeshMaterial(uint64_t subMesh, IdString material);
    // The material of the sub-mesh, or 0 when none is set.
    IdString GetSubMeshMaterial(uint64_t subMesh) const;
    const SubMeshMaterials& GetSubMeshMaterials() const noexcept { return m_subMeshMaterials; }
    // The queue group for every sub-renderable, when one was set.
    bool HasQueueGroup() const noexcept { return m_hasQueueGroup; }
    uint8_t GetQueueGroup() const noexcept { return m_queueGroup; }
    bool AreResourcesDirty() const noexcept { return m_resourcesDirty; }

    // The skeleton's bone count the proxy was made for (1 without one).
    uint32_t GetBoneCount() const noexcept { return m_boneCount; }
    void SetBoneCount(uint32_t bones) noexcept { m_boneCount = bones; }

private:
    void ApplyResources();

    IdString m_mesh;
    IdString m_material;
    SubMeshMaterials m_subMeshMaterials;
    uint32_t m_boneCount = 1;
    uint8_t m_queueGroup = 0;
    bool m_hasQueueGroup = false;
    bool m_resourcesDirty = true;
};

class ParticleRenderableProxy : public RenderableProxy
{
public:
    // Takes a particle renderable from the manager's scene and has it listed.
    ParticleRenderableProxy(GraphicsProxyManager* manager, IdString particleTemplate);
    // Has the particle system released, unless it lingers (its release was
    // then sent when the proxy was destroyed).
    ~ParticleRenderableProxy() override;

    void Sync() override {}

    ParticleRenderable* GetRenderable() const noexcept;
    IdString GetTemplate() const noexcept { return m_template; }
    bool IsLingering() const noexcept { return m_lingering; }
    void SetLingering(bool lingering) noexcept { m_lingering = lingering; }

    // Has the particle system fade out over the seconds.
    void FadeOut(float seconds);

private:
    IdString m_template;
    bool m_lingering = false;
};

// Makes the particle renderable's system from the template.
class InitParticleRenderableGraphicsCmd : public GraphicsCmd
{
public:
    InitParticleRenderableGraphicsCmd(ParticleRenderable* renderable, IdString particleTemplate)
        : m_renderable(renderable), m_template(particleTemplate)
    {
    }
    void Execute(GraphicsScene& scene) override;

private:
    ParticleRenderable* m_renderable;
    IdString m_template;
};

// Releases the particle renderable's system: the renderable is unlisted and
// its countdown starts.
class ReleaseParticleSystemGraphicsCmd : public GraphicsCmd
{
public:
    explicit ReleaseParticleSystemGraphicsCmd(ParticleRenderable* renderable) : m_renderable(renderable) {}
    void Execute(GraphicsScene& scene) override;

private:
    ParticleRenderable* m_renderable;
};

class FadeOutParticleSystemGraphicsCmd : public GraphicsCmd
{
public:
    FadeOutParticleSystemGraphicsCmd(ParticleRenderable* renderable, float seconds)
        : m_renderable(renderable), m_seconds(seconds)
    {
    }
    void Execute(GraphicsScene& scene) override;

private:
    ParticleRenderable* m_renderable;
    float m_seconds;
};
} // namespace Varn
