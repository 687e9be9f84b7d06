#include "varn/graphics/RenderableProxyMemMgr.h"

#include "varn/BlockPool.h"
#include "varn/base/Errors.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"

#include <new>
#include <string>

namespace Varn
{
RenderableProxyMemMgr::RenderableProxyMemMgr(GraphicsProxyManager* owner)
    : m_entities(ENTITY_INDEX_COUNT), m_meshes(new BlockPool(sizeof(MeshRenderableProxy), BLOCK_ELEMENTS)),
      m_dynamics(new BlockPool(sizeof(DynamicRenderableProxy), BLOCK_ELEMENTS)),
      m_particles(new BlockPool(sizeof(ParticleRenderableProxy), BLOCK_ELEMENTS)), m_owner(owner)
{
}

RenderableProxyMemMgr::~RenderableProxyMemMgr()
{
    delete m_meshes;
    delete m_dynamics;
    delete m_particles;
}

template <class T, class... Args>
T* RenderableProxyMemMgr::Create(BlockPool& pool, Entity entity, Args... args)
{
    // The chain's count is a byte: a 256th proxy of one entity is refused.
    if (m_entities[entity.GetIndex()].count == UINT8_MAX &&
        m_entities[entity.GetIndex()].generation == entity.GetGeneration())
    {
        Log(("Too many renderable proxies for entity " + std::to_string(entity.GetId())).c_str(), VARN_SOURCE,
            __LINE__);
        return nullptr;
    }
    void* memory = pool.Allocate();
    if (memory == nullptr)
    {
        Log("Out of memory for a renderable proxy", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    T* proxy = new (memory) T(args...);
    proxy->m_entity = entity;
    Register(entity, proxy);
    return proxy;
}

MeshRenderableProxy* RenderableProxyMemMgr::CreateMeshProxy(Entity entity)
{
    return Create<MeshRenderableProxy>(*m_meshes, entity, m_owner);
}

DynamicRenderableProxy* RenderableProxyMemMgr::CreateDynamicProxy(Entity entity)
{
    if (m_owner == nullptr)
        return nullptr;
    return Create<DynamicRenderableProxy, GraphicsProxyManager*>(*m_dynamics, entity, m_owner);
}

ParticleRenderableProxy* RenderableProxyMemMgr::CreateParticleProxy(Entity entity, IdString particleTemplate)
{
    return Create<ParticleRenderableProxy>(*m_particles, entity, m_owner, particleTemplate);
}

void RenderableProxyMemMgr::Register(Entity entity, RenderableProxy* proxy)
{
    Slot& slot = m_entities[entity.GetIndex()];
    const uint8_t generation = static_cast<uint8_t>(entity.GetGeneration());
    if (slot.first != nullptr && slot.generation != generation)
    {
        if (enable_logs)
        {
            const std::string line = "RenderableProxyMemMgr: entity collision,  new ent id " +
                                     std::to_string(entity.GetId()) +
                                     " ,idx : " + std::to_string(entity.GetIndex()) +
                                     " new generation: " + std::to_string(generation) +
                                     ", existing generation " + std::to_string(slot.generation);
            Log(line.c_str(), VARN_SOURCE, __LINE__);
        }
        // The stale proxies leave the owner's lists too, and their
        // renderables wait for the render side like any destroyed proxy's.
        const Entity stale = Entity::Make(entity.GetIndex(), slot.generation);
        if (m_owner != nullptr)
            m_owner->DestroyEntityProxies(stale);
        else
            DestroyAll(stale);
    }
    proxy->m_next = nullptr;
    if (slot.first != nullptr)
    {
        RenderableProxy* last = slot.first;
        while (last->m_next != nullptr)
            last = last->m_next;
        last->m_next = proxy;
        ++slot.count;
        return;
    }
    slot.first = proxy;
    slot.generation = generation;
    slot.count = 1;
}

RenderableProxy* RenderableProxyMemMgr::GetProxies(Entity entity) const
{
    const Slot& slot = m_entities[entity.GetIndex()];
    return slot.generation == entity.GetGeneration() ? slot.first : nullptr;
}

uint32_t RenderableProxyMemMgr::GetProxyCount(Entity entity) const
{
    const Slot& slot = m_entities[entity.GetIndex()];
    return slot.first != nullptr && slot.generation == entity.GetGeneration() ? slot.count : 0;
}

void RenderableProxyMemMgr::Unlink(RenderableProxy* proxy, bool destroy)
{
    Slot& slot = m_entities[proxy->GetEntity().GetIndex()];
    RenderableProxy** link = &slot.first;
    while (*link != nullptr && *link != proxy)
        link = &(*link)->m_next;
    if (*link == nullptr)
        return;
    *link = proxy->m_next;
    proxy->m_next = nullptr;
    if (--slot.count == 0 || slot.first == nullptr)
    {
        slot.first = nullptr;
        slot.count = 0;
    }
    if (destroy)
        DestroyProxy(proxy);
}

void RenderableProxyMemMgr::DestroyAll(Entity entity)
{
    Slot& slot = m_entities[entity.GetIndex()];
    if (slot.first == nullptr || slot.generation != entity.GetGeneration())
        return;
    RenderableProxy* proxy = slot.first;
    slot.first = nullptr;
    slot.count = 0;
    while (proxy != nullptr)
    {
        RenderableProxy* next = proxy->m_next;
        proxy->m_next = nullptr;
        DestroyProxy(proxy);
        proxy = next;
    }
}

BlockPool* RenderableProxyMemMgr::PoolOf(uint8_t type) const
{
    switch (type)
    {
    case RenderableProxy::TYPE_MESH:
        return m_meshes;
    case RenderableProxy::TYPE_PARTICLE:
        return m_particles;
    case RenderableProxy::TYPE_DYNAMIC:
        return m_dynamics;
    default:
        return nullptr;
    }
}

void RenderableProxyMemMgr::DestroyProxy(RenderableProxy* proxy)
{
    if (proxy == nullptr)
        return;
    BlockPool* pool = PoolOf(proxy->GetRenderableType());
    if (pool == nullptr || !pool->Owns(proxy))
    {
        if (enable_logs)
            Log(("Deleting unknown renderable proxy! Ent " + std::to_string(proxy->GetEntity().GetId()))
                    .c_str(),
                VARN_SOURCE, __LINE__);
        return;
    }
    proxy->~RenderableProxy();
    pool->Free(proxy);
}
} // namespace Varn
