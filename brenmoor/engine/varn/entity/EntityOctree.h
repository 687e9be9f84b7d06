#pragma once
// The entity octree: each node owns a segment of the bounds store, and an
// entity's bounds lane lives in the segment of the deepest node whose box
// holds the entity's whole world box. Update moves lanes up and down once
// per world update; queries walk the nodes their shapes meet and test the
// lanes four at a time.
//
// Lanes outside the root box stay in the root, and the root's own lanes are
// tested against every query, so an entity outside the world box is still
// found by the shapes that meet it.
#include "varn/container/Vector.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitySpatialStructure.h"

#include <cstdint>

namespace Varn
{
class EntityManager;

class EntityOctree : public EntitySpatialStructure
{
public:
    struct OctNode
    {
        EntityOctree* octree;
        BoundsSegmentMemMgr* segment;
        // Index of the first of eight children in the next level, -1 in the last.
        int32_t firstChild;
        // Index of the parent in the level above, -1 for the root.
        int32_t parent;
        Math::Aabb<float> box;
    };

    // depth levels: the root, then eight children per node of the level above.
    EntityOctree(BoundsMemMgr* bounds, uint32_t depth, const Math::Aabb<float>& rootBox,
                 EntityManager* entities = nullptr);
    ~EntityOctree() override;
    EntityOctree(const EntityOctree&) = delete;
    EntityOctree& operator=(const EntityOctree&) = delete;

    const Vector<Vector<OctNode>>& GetLevels() const noexcept { return m_levels; }

    void Update() override;
    void QueryFrustums(EntityQueryBatch<Math::Frustum<float>>& batch) const override;
    void QuerySpheres(EntityQueryBatch<Math::Sphere<float>>& batch) const override;
    void QueryCylinder(Vector<Entity>& results, const Math::Cylinder<float>& cylinder) const override;
    void QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere,
                     const EntityQueryFilter& filter) const override;
    void QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum,
                      const EntityQueryFilter& filter) const override;
    void QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box,
                   const EntityQueryFilter& filter) const override;
    void QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere) const override;
    void QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum) const override;
    void QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box) const override;

    // The child box k of a node box: octant k (x, y, z below or above the
    // centre: 0 ---, 1 --+, 2 +-+, 3 +--, 4 -+-, 5 -++, 6 +++, 7 ++-).
    static Math::Aabb<float> ChildBox(const Math::Aabb<float>& box, uint32_t k);

private:
    template <class Shape>
    void Query(const Shape* shapes, Vector<Entity>* const* results, uint32_t count,
               const EntityQueryFilter& filter) const;
    template <class Shape, class Scratch>
    void Visit(uint32_t level, uint32_t index, const Shape* shapes, Vector<Entity>* const* results,
               uint32_t count, EntityQueryFilter filter, Scratch& scratch) const;
    // Moves to target every lane of source whose world box is (or, with
    // inside false, is not) inside box, visiting the lanes last to first.
    void MoveLanes(BoundsSegmentMemMgr* source, const Math::Aabb<float>& box, bool inside,
                   BoundsSegmentMemMgr* target);

    BoundsMemMgr* m_bounds;
    Vector<Vector<OctNode>> m_levels;
    // The world's entity store; no query reads it yet.
    [[maybe_unused]] EntityManager* m_entities;
};
} // namespace Varn
