#pragma once
// Maps entities to their bounds lanes and owns the segments that hold them
// (the first receives every new lane; the octree gives each of its other
// nodes one). It follows the scene nodes (a lane's node is its entity's
// node) and its segments (a lane that moved is found again).
#include "varn/Allocator.h"
#include "varn/RefCounter.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"

namespace Varn
{
class NodeManager;

class BoundsMemMgr : public RefCounter, public NodeMemMgr::Listener, public BoundsSegmentMemMgr::Listener
{
public:
    using EntityMap = UnorderedMap<uint32_t, BoundsHandle>;

    BoundsMemMgr(AllocatorCore* allocator, NodeManager* nodes);
    ~BoundsMemMgr() override;
    BoundsMemMgr(const BoundsMemMgr&) = delete;
    BoundsMemMgr& operator=(const BoundsMemMgr&) = delete;

    BoundsSegmentMemMgr* CreateSegment();
    void RemoveSegment(BoundsSegmentMemMgr* segment);
    BoundsSegmentMemMgr* GetFirstSegment() const { return m_segments.front().get(); }
    const Vector<IntrusivePtr<BoundsSegmentMemMgr>>& GetSegments() const noexcept { return m_segments; }

    // The entity's first lane, made in the first segment (following the
    // entity's node) when it has none.
    BoundsHandle GetOrCreateBounds(Entity entity);
    BoundsHandle GetBounds(Entity entity) const;
    BoundsHandle GetNthBounds(Entity entity, uint32_t index) const;
    // Frees every lane of the entity; false when it had none.
    bool RemoveBounds(Entity entity);
    // Moves the entity's index-th lane into target.
    void MoveBounds(BoundsSegmentMemMgr* target, Entity entity, uint32_t index);
    const EntityMap& GetEntityMap() const noexcept { return m_entities; }

    void OnAttach(Entity entity, Node* node) override;
    void OnDetach(Entity entity, Node* node) override;
    void OnLaneMoved(uint64_t oldSlot, uint64_t newSlot, const SoABounds& view) override;

private:
    Vector<IntrusivePtr<BoundsSegmentMemMgr>> m_segments;
    EntityMap m_entities;
    NodeManager* m_nodes;
    AllocatorCore* m_allocator;
};
} // namespace Varn
