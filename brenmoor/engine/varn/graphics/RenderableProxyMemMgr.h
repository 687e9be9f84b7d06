#pragma once
// Pooled storage of the renderable proxies and their index by entity: every
// entity index has a chain of its proxies under the generation that made
// them. A newer generation of the index meeting a stale chain is an entity
// collision: the stale proxies go before the new one is filed.
//
// Game side only; no locks are taken.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class BlockPool;
class DynamicRenderableProxy;
class GraphicsProxyManager;
class MeshRenderableProxy;
class ParticleRenderableProxy;
class RenderableProxy;

class RenderableProxyMemMgr
{
public:
    static constexpr size_t BLOCK_ELEMENTS = 512;

    // Stale proxies of a collision are destroyed through the owner, so that
    // they also leave its lists; without an owner they are destroyed here.
    explicit RenderableProxyMemMgr(GraphicsProxyManager* owner);
    // The owner destroys every proxy first.
    ~RenderableProxyMemMgr();
    RenderableProxyMemMgr(const RenderableProxyMemMgr&) = delete;
    RenderableProxyMemMgr& operator=(const RenderableProxyMemMgr&) = delete;

    // A new proxy filed under the entity; null when no memory is left.
    MeshRenderableProxy* CreateMeshProxy(Entity entity);
    DynamicRenderableProxy* CreateDynamicProxy(Entity entity);
    ParticleRenderableProxy* CreateParticleProxy(Entity entity, IdString particleTemplate);

    // Files the proxy at the end of the entity's chain (see the header).
    void Register(Entity entity, RenderableProxy* proxy);
    // The first proxy of the entity, or null (also for another generation).
    RenderableProxy* GetProxies(Entity entity) const;
    // Takes the proxy out of its entity's chain, then destroys it when asked.
    // A proxy in no chain is left alone.
    void Unlink(RenderableProxy* proxy, bool destroy);
    // Destroys the entity's chain, when it is of the entity's generation.
    void DestroyAll(Entity entity);
    // Runs the proxy's destructor and returns it to its pool; a proxy of an
    // unknown type is logged and left alone.
    void DestroyProxy(RenderableProxy* proxy);

    uint32_t GetProxyCount(Entity entity) const;

private:
    struct Slot
    {
        RenderableProxy* first = nullptr;
        uint8_t generation = 0;
        uint8_t count = 0;
    };

    BlockPool* PoolOf(uint8_t type) const;
    template <class T, class... Args>
    T* Create(BlockPool& pool, Entity entity, Args... args);

    Vector<Slot> m_entities;
    BlockPool* m_meshes;
    BlockPool* m_dynamics;
    BlockPool* m_particles;
    GraphicsProxyManager* m_owner;
};
} // namespace Varn
