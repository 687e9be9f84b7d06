#pragma once
// A world's spatial index of entities: finds the entities whose world boxes
// meet a box, a sphere, a frustum or a cylinder, optionally through a
// per-entity filter.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"
#include "varn/math/Cylinder.h"
#include "varn/math/Frustum.h"
#include "varn/math/Sphere.h"

#include <boost/function/function3.hpp>

#include <cstdint>

namespace Varn
{
enum class QueryFilterResult : uint8_t
{
    ACCEPT = 0,
    REJECT = 1,
};

// Given (entity, view of the lane's block, lane position 0-3); anything but
// ACCEPT leaves the entity out. A query works on its own copy, and every
// child visit of the traversal on a copy of its parent visit's: state kept
// inside a filter does not add up over a query (keep it behind a reference).
// An empty filter lets every entity through.
using EntityQueryFilter = boost::function<QueryFilterResult(Entity, const SoABounds&, uint8_t)>;

// Many shapes in one traversal: results[i] receives the entities of
// shapes[i]; a batch with fewer result vectors than shapes handles only as
// many shapes as it has result vectors.
template <class Shape>
struct EntityQueryBatch
{
    Vector<Vector<Entity>> results;
    Vector<Shape> shapes;
};

class EntitySpatialStructure : public RefCounter
{
public:
    // Results are appended; a query never clears them.
    virtual void Update() = 0;
    virtual void QueryFrustums(EntityQueryBatch<Math::Frustum<float>>& batch) const = 0;
    virtual void QuerySpheres(EntityQueryBatch<Math::Sphere<float>>& batch) const = 0;
    virtual void QueryCylinder(Vector<Entity>& results, const Math::Cylinder<float>& cylinder) const = 0;
    virtual void QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere,
                             const EntityQueryFilter& filter) const = 0;
    virtual void QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum,
                              const EntityQueryFilter& filter) const = 0;
    virtual void QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box,
                           const EntityQueryFilter& filter) const = 0;
    virtual void QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere) const = 0;
    virtual void QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum) const = 0;
    virtual void QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box) const = 0;
};
} // namespace Varn
