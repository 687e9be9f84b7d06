#pragma once
// A world's entity bounds: creates bounds from components, drops them for
// destroyed entities and recomputes every world box once per world update,
// segments spread over the task pool.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
class NodeManager;

class BoundsManager : public RefCounter
{
public:
    explicit BoundsManager(NodeManager* nodes);

    BoundsMemMgr* GetBoundsMemMgr(uint32_t index) const { return m_memMgrs[index].get(); }

    // The entity's local box from the bounding box of the mesh of that name
    // (loaded and waited for); the null handle, and nothing made, when the
    // name is empty or the mesh does not load.
    BoundsHandle CreateBoundsFromMesh(IdString mesh, Entity entity);
    // Bounds from the renderable's mesh, unless an explicit local box
    // component is there to give them.
    void CreateBoundsForEntity(const EntitiesState& state, Entity entity);
    void CreateBoundsForBlueprint(const EntityBlueprint& blueprint, Entity entity);
    // CreateBoundsForEntity for every entity with a renderable.
    void CreateBoundsForAllEntities(const EntitiesState& state);

    // A tiny box at the entity's origin (for particle systems).
    bool CreatePointBounds(Entity entity);
    // The blueprint's local box (through its parents), when it has one.
    void SetBoundsFromComponent(const EntityBlueprint& blueprint, Entity entity);
    // The entity's own local box component, which is then removed: the box
    // lives in the bounds store.
    void ApplyComponent(EntitiesState& state, Entity entity);
    // Every entity's local box into its local box component.
    void StoreComponents(EntitiesState& state, uint32_t index);

    void ProcessDestroyedEntities(EventManager& events);
    // World boxes from local boxes and node transforms, at most one task per
    // processor (the processor count as the system reports it); a store of
    // at most lanesUpdatedHere boxes is updated on the calling thread.
    static constexpr uint64_t LANES_UPDATED_HERE = 4096;
    void Update();
    void Update(uint32_t processors, uint64_t lanesUpdatedHere = LANES_UPDATED_HERE);

    // The world boxes of blocks [first, first + count) of a segment.
    static void UpdateSegmentBlocks(BoundsSegmentMemMgr& segment, uint64_t firstBlock, uint64_t blockCount);

private:
    Vector<IntrusivePtr<BoundsMemMgr>> m_memMgrs;
};
} // namespace Varn
