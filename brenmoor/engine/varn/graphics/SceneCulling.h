#pragma once
// The per-frame culling of the graphics proxies on the task pool: which
// renderable proxies a camera sees, which cast shadows into each of its
// shadow lights, and the task graph that joins those results. Entities come
// from the entity octree; the work on each is split into at most 16 chunks,
// and the task that finishes last merges the chunks in chunk order, so the
// merged lists do not depend on the pool's scheduling.
//
// The tasks only read proxies, bounds and the octree, and write their own
// chunk records; nothing here touches Ogre's managers.
#include "varn/concurrent/FutureFwd.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"
#include "varn/math/Frustum.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Varn
{
// What culling reads of one renderable proxy of an entity's chain.
struct CullingProxy
{
    const void* proxy = nullptr;
    uint32_t visibilityMask = 0;
    bool visible = false;
    bool castsShadows = false;
    // Particle proxies reach a camera through their own list, not the octree.
    bool isParticle = false;
};

// The scene as culling sees it (implemented by the proxy manager).
class CullingSource
{
public:
    virtual ~CullingSource() = default;
    // The entities whose bounds intersect frustum.
    virtual void QueryFrustum(const Math::Frustum<float>& frustum, std::vector<Entity>& out) const = 0;
    // The renderable proxies of entity's chain, in chain order, appended.
    virtual void GetProxies(Entity entity, std::vector<CullingProxy>& out) const = 0;
    // The entity's bounds as a world box; false when it has none.
    virtual bool GetWorldBounds(Entity entity, Math::Aabb<float>& box) const = 0;
};

// The proxies drawn by some camera or shadow light this frame; shared by all
// culling tasks of a frame.
class UsedRenderables
{
public:
    UsedRenderables();
    ~UsedRenderables();

    void Add(const void* proxy);
    bool Contains(const void* proxy) const;
    size_t GetCount() const;
    void Clear();

private:
    // Held apart: boost.thread's headers are costly for this header's users.
    std::unique_ptr<boost::mutex> m_mutex;
    std::unordered_set<const void*> m_proxies;
};

// The split of n entities: chunks of ceil(n / 16) entities, 16 of them (the
// trailing ones possibly empty) from 16 entities on, else one per entity.
struct CullingSplit
{
    static constexpr uint32_t MAX_CHUNKS = 16;

    uint32_t chunkSize = 0;
    uint32_t chunkCount = 0;

    static CullingSplit For(uint32_t entityCount);
    // The entities [first, end) of chunk; empty past the last entity.
    void GetRange(uint32_t chunk, uint32_t entityCount, uint32_t& first, uint32_t& end) const;
};

// Runs chunkWork(chunk, first, end) for every chunk of the split of
// entityCount on the task pool, then join() on the task that completes the
// last chunk (on the calling thread when there are no chunks). The future is
// ready once join has returned.
boost::future<void> RunChunked(uint32_t entityCount,
                               std::function<void(uint32_t chunk, uint32_t first, uint32_t end)> chunkWork,
                               std::function<void()> join);

struct CameraCullResult
{
    // Visible proxies with the camera's layer, in chunk order.
    std::vector<const void*> renderables;
    // The world box of those of them that cast shadows and have bounds.
    Math::Aabb<float> casterBox;
};

// The camera's renderables: visible proxies of the frustum's entities whose
// mask has layerBit. Non-particle ones are added to used. source, result and
// used must outlive the future.
boost::future<void> CullCameraRenderables(const CullingSource& source, const Math::Frustum<float>& frustum,
                                          uint32_t layerBit, CameraCullResult& result, UsedRenderables& used);

// The shadow casters of a light: visible proxies of the light frustum's
// entities whose mask has layerBit and that cast shadows, appended to
// casters and added to used.
boost::future<void> CullShadowCasters(const CullingSource& source, const Math::Frustum<float>& lightFrustum,
                                      uint32_t layerBit, std::vector<const void*>& casters,
                                      UsedRenderables& used);

// The shadow-light stage of one camera over lightCount shadow-casting
// lights, in order: prepare(d) fits light d's shadow camera, and false
// declines the light for this frame (it gets no casters); otherwise
// cullCasters(d) starts its caster culling. The future is ready when every
// started culling has finished.
boost::future<void> RunShadowLightStage(uint32_t lightCount, const std::function<bool(uint32_t)>& prepare,
                                        const std::function<boost::future<void>(uint32_t)>& cullCasters);
} // namespace Varn
