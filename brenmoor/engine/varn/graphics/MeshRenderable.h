#pragma once
// The render-side renderables the game side's mesh and particle proxies
// feed. Both are made from the scene's renderable pools on the game side and
// filled there before any packet lists them; afterwards only the render
// thread touches them until their release countdown lets the game side
// return them to the pools.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/RenderQueue.h"
#include "varn/graphics/particle/ParticleRenderable.h"

#include <cstdint>

namespace Varn
{
class MeshRenderable : public SynchronizableRenderable
{
public:
    static constexpr uint8_t TYPE_INDEX = 0;

    // One sub-mesh of the installed mesh as drawn: its material (the
    // "error" material when the sub-mesh's own is not loaded), its index in
    // the mesh and its queue group; what queueing needs of the material (its
    // own group, when it sets one) and the first pass of its first technique
    // (null until the material has published one).
    struct SubRenderable
    {
        IdString material;
        uint32_t subMesh = 0;
        uint8_t queueGroup = DEFAULT_QUEUE_GROUP;
        RenderMaterialTraits materialTraits;
        const void* pass = nullptr;
    };

    MeshRenderable() : SynchronizableRenderable(TYPE_INDEX) {}

    // Gives the sub-renderable the material, with the first pass it published.
    static void SetSubMaterial(SubRenderable& sub, IdString material);

    // Installs the mesh: one sub-renderable per sub-mesh, with the material
    // that sub-mesh names. A null mesh leaves none.
    void SetMesh(const IntrusivePtr<Mesh>& mesh);
    const IntrusivePtr<Mesh>& GetMesh() const noexcept { return m_mesh; }

    Vector<SubRenderable>& GetSubRenderables() noexcept { return m_subRenderables; }
    const Vector<SubRenderable>& GetSubRenderables() const noexcept { return m_subRenderables; }

private:
    IntrusivePtr<Mesh> m_mesh;
    Vector<SubRenderable> m_subRenderables;
};

// Where mesh and particle renderables are made and returned: fixed-size
// pools that grow by whole blocks of 512. Game side only.
class RenderablePools
{
public:
    static constexpr size_t BLOCK_ELEMENTS = 512;

    RenderablePools();
    // Destroys nothing: the owner returns every renderable first.
    ~RenderablePools();
    RenderablePools(const RenderablePools&) = delete;
    RenderablePools& operator=(const RenderablePools&) = delete;

    // Null when no memory is left.
    MeshRenderable* CreateMeshRenderable();
    ParticleRenderable* CreateParticleRenderable();
    // Destroys the renderable in the pool whose blocks hold it; an address
    // in no pool is ignored. False then.
    bool DestroyRenderable(SynchronizableRenderable* renderable);

private:
    struct Pools;
    Pools* m_pools;
};
} // namespace Varn
