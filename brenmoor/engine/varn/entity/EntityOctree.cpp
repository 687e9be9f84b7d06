#include "varn/entity/EntityOctree.h"

#include "varn/entity/node/Simd4.h"

#include <algorithm>

namespace Varn
{
namespace
{
using Simd::F4;

// Shapes listed per node visit; more are handled in further groups.
constexpr uint32_t GROUP_SIZE = 32;

F4 Splat(float f)
{
    return F4::Splat(f);
}

struct Box4
{
    F4 cx, cy, cz, hx, hy, hz;
};
struct Sphere4
{
    F4 r2, cx, cy, cz;
};
struct Plane4
{
    F4 nx, ny, nz, d;
};
struct Frustum4
{
    Plane4 planes[Math::Frustum<float>::PLANE_COUNT];
};

// Box against box, boundaries included.
bool Overlaps(const Math::Aabb<float>& shape, const Math::Aabb<float>& box)
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs(shape.center[i] - box.center[i]) > shape.halfExtent[i] + box.halfExtent[i])
            return false;
    }
    return true;
}
Box4 Prepare(const Math::Aabb<float>& shape)
{
    return Box4{Splat(shape.center.x),     Splat(shape.center.y),     Splat(shape.center.z),
                Splat(shape.halfExtent.x), Splat(shape.halfExtent.y), Splat(shape.halfExtent.z)};
}
int TestLanes(const Box4& shape, const SoAAabb& lanes)
{
    return Simd::LessEqual(Simd::Abs(shape.cx - F4::Load(lanes.cx)), shape.hx + F4::Load(lanes.hx)) &
           Simd::LessEqual(Simd::Abs(shape.cy - F4::Load(lanes.cy)), shape.hy + F4::Load(lanes.hy)) &
           Simd::LessEqual(Simd::Abs(shape.cz - F4::Load(lanes.cz)), shape.hz + F4::Load(lanes.hz));
}

// Sphere against box: the box point nearest the centre lies strictly inside.
bool Overlaps(const Math::Sphere<float>& shape, const Math::Aabb<float>& box)
{
    float distance2 = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float nearest = std::min(std::max(shape.center[i], box.center[i] - box.halfExtent[i]),
                                       box.center[i] + box.halfExtent[i]);
        distance2 += (nearest - shape.center[i]) * (nearest - shape.center[i]);
    }
    return distance2 < shape.r * shape.r;
}
Sphere4 Prepare(const Math::Sphere<float>& shape)
{
    return Sphere4{Splat(shape.r * shape.r), Splat(shape.center.x), Splat(shape.center.y),
                   Splat(shape.center.z)};
}
int TestLanes(const Sphere4& shape, const SoAAabb& lanes)
{
    const F4 cx = F4::Load(lanes.cx), cy = F4::Load(lanes.cy), cz = F4::Load(lanes.cz);
    const F4 hx = F4::Load(lanes.hx), hy = F4::Load(lanes.hy), hz = F4::Load(lanes.hz);
    const F4 dx = Simd::Min(Simd::Max(shape.cx, cx - hx), cx + hx) - shape.cx;
    const F4 dy = Simd::Min(Simd::Max(shape.cy, cy - hy), cy + hy) - shape.cy;
    const F4 dz = Simd::Min(Simd::Max(shape.cz, cz - hz), cz + hz) - shape.cz;
    return Simd::Less(dx * dx + dy * dy + dz * dz, shape.r2);
}

bool Overlaps(const Math::Frustum<float>& shape, const Math::Aabb<float>& box)
{
    return shape.Intersects(box);
}
Frustum4 Prepare(const Math::Frustum<float>& shape)
{
    Frustum4 prepared;
    for (int i = 0; i < Math::Frustum<float>::PLANE_COUNT; ++i)
    {
        const Math::Plane<float>& plane = shape.planes[i];
        prepared.planes[i] =
            Plane4{Splat(plane.normal.x), Splat(plane.normal.y), Splat(plane.normal.z), Splat(plane.d)};
    }
    return prepared;
}
int TestLanes(const Frustum4& shape, const SoAAabb& lanes)
{
    const F4 cx = F4::Load(lanes.cx), cy = F4::Load(lanes.cy), cz = F4::Load(lanes.cz);
    const F4 hx = F4::Load(lanes.hx), hy = F4::Load(lanes.hy), hz = F4::Load(lanes.hz);
    int alive = 0xF;
    for (const Plane4& plane : shape.planes)
    {
        const F4 distance = plane.nx * cx + plane.ny * cy + plane.nz * cz + plane.d;
        const F4 radius = Simd::Abs(plane.nx * hx) + Simd::Abs(plane.ny * hy) + Simd::Abs(plane.nz * hz);
        alive &= ~Simd::Less(distance, -radius);
        if (alive == 0)
            break;
    }
    return alive;
}

// Cylinders have no four-lane form: each lane's box is tested on its own.
bool Overlaps(const Math::Cylinder<float>& shape, const Math::Aabb<float>& box)
{
    return shape.Intersects(box);
}
Math::Cylinder<float> Prepare(const Math::Cylinder<float>& shape)
{
    return shape;
}
int TestLanes(const Math::Cylinder<float>& shape, const SoAAabb& lanes)
{
    int mask = 0;
    for (int lane = 0; lane < 4; ++lane)
    {
        const Math::Aabb<float> box(Math::Vector3<float>(lanes.cx[lane], lanes.cy[lane], lanes.cz[lane]),
                                    Math::Vector3<float>(lanes.hx[lane], lanes.hy[lane], lanes.hz[lane]));
        if (shape.Intersects(box))
            mask |= 1 << lane;
    }
    return mask;
}

// Both corners of the lane's box inside the node box, boundaries included.
int InsideLanes(const Math::Aabb<float>& node, const SoAAabb& lanes)
{
    int inside = 0xF;
    const float* centres[3] = {lanes.cx, lanes.cy, lanes.cz};
    const float* halves[3] = {lanes.hx, lanes.hy, lanes.hz};
    for (int i = 0; i < 3; ++i)
    {
        const F4 c = F4::Load(centres[i]);
        const F4 h = F4::Load(halves[i]);
        const F4 nodeCentre = Splat(node.center[i]);
        const F4 nodeHalf = Splat(node.halfExtent[i]);
        inside &= Simd::LessEqual(Simd::Abs(c + h - nodeCentre), nodeHalf) &
                  Simd::LessEqual(Simd::Abs(c - h - nodeCentre), nodeHalf);
    }
    return inside;
}

template <class Prepared>
struct Scratch
{
    Prepared prepared[GROUP_SIZE];
    Vector<Entity>* results[GROUP_SIZE];
};

template <class Shape>
struct PreparedOf;
template <>
struct PreparedOf<Math::Aabb<float>>
{
    using Type = Box4;
};
template <>
struct PreparedOf<Math::Sphere<float>>
{
    using Type = Sphere4;
};
template <>
struct PreparedOf<Math::Frustum<float>>
{
    using Type = Frustum4;
};
template <>
struct PreparedOf<Math::Cylinder<float>>
{
    using Type = Math::Cylinder<float>;
};

bool Accepts(const EntityQueryFilter& filter, Entity entity, const SoABounds& view, uint32_t lane)
{
    if (filter.empty())
        return true;
    SoABounds at = view;
    at.position = lane;
    return filter(entity, at, static_cast<uint8_t>(lane)) == QueryFilterResult::ACCEPT;
}
} // namespace

EntityOctree::EntityOctree(BoundsMemMgr* bounds, uint32_t depth, const Math::Aabb<float>& rootBox,
                           EntityManager* entities)
    : m_bounds(bounds), m_entities(entities)
{
    depth = std::max(depth, 1u);
    m_levels.resize(depth);
    m_levels[0].push_back(OctNode{this, bounds->GetFirstSegment(), -1, -1, rootBox});
    for (uint32_t level = 1; level < depth; ++level)
    {
        Vector<OctNode>& above = m_levels[level - 1];
        Vector<OctNode>& nodes = m_levels[level];
        nodes.reserve(above.size() * 8);
        for (size_t j = 0; j < above.size(); ++j)
        {
            above[j].firstChild = static_cast<int32_t>(nodes.size());
            for (uint32_t k = 0; k < 8; ++k)
                nodes.push_back(OctNode{this, bounds->CreateSegment(), -1, static_cast<int32_t>(j),
                                        ChildBox(above[j].box, k)});
        }
    }
}

EntityOctree::~EntityOctree()
{
    for (size_t level = 1; level < m_levels.size(); ++level)
    {
        for (const OctNode& node : m_levels[level])
            m_bounds->RemoveSegment(node.segment);
    }
}

Math::Aabb<float> EntityOctree::ChildBox(const Math::Aabb<float>& box, uint32_t k)
{
    // Signs of x, y and z per child.
    static constexpr int SIGNS[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                        {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    const Math::Vector3<float> half = box.halfExtent * 0.5f;
    return Math::Aabb<float>(Math::Vector3<float>(box.center.x + SIGNS[k][0] * half.x,
                                                  box.center.y + SIGNS[k][1] * half.y,
                                                  box.center.z + SIGNS[k][2] * half.z),
                             half);
}

void EntityOctree::MoveLanes(BoundsSegmentMemMgr* source, const Math::Aabb<float>& box, bool inside,
                             BoundsSegmentMemMgr* target)
{
    const uint64_t count = source->GetLaneCount();
    if (count == 0)
        return;
    // Backwards: a freed lane takes the segment's last lane, already visited.
    for (uint64_t block = (count + 3) / 4; block-- > 0;)
    {
        const SoABounds view = source->GetView(block * 4);
        int mask = InsideLanes(box, *view.world);
        if (!inside)
            mask = ~mask & 0xF;
        const uint32_t lanes = static_cast<uint32_t>(std::min<uint64_t>(4, count - block * 4));
        for (uint32_t lane = lanes; lane-- > 0;)
        {
            if ((mask >> lane) & 1)
                m_bounds->MoveBounds(target, source->GetView(block * 4 + lane).entities[lane], 0);
        }
    }
}

void EntityOctree::Update()
{
    // Up: a lane that left its node climbs one level per level visited, so it
    // reaches the first ancestor that holds it...
    for (size_t level = m_levels.size(); level-- > 1;)
    {
        for (const OctNode& node : m_levels[level])
            MoveLanes(node.segment, node.box, false,
                      m_levels[level - 1][static_cast<size_t>(node.parent)].segment);
    }
    // ...then down through every child that holds it.
    for (size_t level = 0; level + 1 < m_levels.size(); ++level)
    {
        for (const OctNode& node : m_levels[level])
        {
            for (uint32_t k = 0; k < 8; ++k)
            {
                const OctNode& child = m_levels[level + 1][static_cast<size_t>(node.firstChild) + k];
                MoveLanes(node.segment, child.box, true, child.segment);
            }
        }
    }
}

template <class Shape, class ScratchArea>
void EntityOctree::Visit(uint32_t level, uint32_t index, const Shape* shapes, Vector<Entity>* const* results,
                         uint32_t count, EntityQueryFilter filter, ScratchArea& scratch) const
{
    const OctNode& node = m_levels[level][index];
    const BoundsSegmentMemMgr& segment = *node.segment;
    const uint64_t lanes = segment.GetLaneCount();
    bool anyOverlap = false;
    for (uint32_t group = 0; group < count; group += GROUP_SIZE)
    {
        const uint32_t end = std::min(count, group + GROUP_SIZE);
        uint32_t listed = 0;
        for (uint32_t i = group; i < end; ++i)
        {
            const bool overlaps = Overlaps(shapes[i], node.box);
            anyOverlap = anyOverlap || overlaps;
            // The root also holds the lanes outside the world box: its lanes
            // meet every shape.
            if (overlaps || level == 0)
            {
                scratch.prepared[listed] = Prepare(shapes[i]);
                scratch.results[listed] = results[i];
                ++listed;
            }
        }
        if (listed == 0 || lanes == 0)
            continue;
        const SoABounds first = segment.GetView(0);
        const uint64_t fullBlocks = lanes / 4;
        for (uint64_t b = 0; b < fullBlocks; ++b)
        {
            const SoABounds view = first.Advanced(b);
            for (uint32_t s = 0; s < listed; ++s)
            {
                const int mask = TestLanes(scratch.prepared[s], *view.world);
                for (uint32_t lane = 0; mask != 0 && lane < 4; ++lane)
                {
                    if (((mask >> lane) & 1) && Accepts(filter, view.entities[lane], view, lane))
                        scratch.results[s]->push_back(view.entities[lane]);
                }
            }
        }
        const uint32_t rest = static_cast<uint32_t>(lanes % 4);
        if (rest != 0)
        {
            const SoABounds view = first.Advanced(fullBlocks);
            int masks[GROUP_SIZE];
            for (uint32_t s = 0; s < listed; ++s)
                masks[s] = TestLanes(scratch.prepared[s], *view.world);
            for (uint32_t lane = 0; lane < rest; ++lane)
            {
                for (uint32_t s = 0; s < listed; ++s)
                {
                    if (((masks[s] >> lane) & 1) && Accepts(filter, view.entities[lane], view, lane))
                        scratch.results[s]->push_back(view.entities[lane]);
                }
            }
        }
    }
    if (!anyOverlap || node.firstChild < 0)
        return;
    for (uint32_t k = 0; k < 8; ++k)
        Visit(level + 1, static_cast<uint32_t>(node.firstChild) + k, shapes, results, count, filter, scratch);
}

template <class Shape>
void EntityOctree::Query(const Shape* shapes, Vector<Entity>* const* results, uint32_t count,
                         const EntityQueryFilter& filter) const
{
    if (count == 0)
        return;
    Scratch<typename PreparedOf<Shape>::Type> scratch;
    Visit(0, 0, shapes, results, count, filter, scratch);
}

namespace
{
template <class Shape>
void BatchPointers(EntityQueryBatch<Shape>& batch, Vector<Vector<Entity>*>& out)
{
    const size_t count = std::min(batch.results.size(), batch.shapes.size());
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(&batch.results[i]);
}
} // namespace

void EntityOctree::QueryFrustums(EntityQueryBatch<Math::Frustum<float>>& batch) const
{
    Vector<Vector<Entity>*> results;
    BatchPointers(batch, results);
    Query(batch.shapes.data(), results.data(), static_cast<uint32_t>(results.size()), EntityQueryFilter());
}

void EntityOctree::QuerySpheres(EntityQueryBatch<Math::Sphere<float>>& batch) const
{
    Vector<Vector<Entity>*> results;
    BatchPointers(batch, results);
    Query(batch.shapes.data(), results.data(), static_cast<uint32_t>(results.size()), EntityQueryFilter());
}

void EntityOctree::QueryCylinder(Vector<Entity>& results, const Math::Cylinder<float>& cylinder) const
{
    Vector<Entity>* out = &results;
    Query(&cylinder, &out, 1, EntityQueryFilter());
}

void EntityOctree::QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere,
                               const EntityQueryFilter& filter) const
{
    Vector<Entity>* out = &results;
    Query(&sphere, &out, 1, filter);
}

void EntityOctree::QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum,
                                const EntityQueryFilter& filter) const
{
    Vector<Entity>* out = &results;
    Query(&frustum, &out, 1, filter);
}

void EntityOctree::QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box,
                             const EntityQueryFilter& filter) const
{
    Vector<Entity>* out = &results;
    Query(&box, &out, 1, filter);
}

void EntityOctree::QuerySphere(Vector<Entity>& results, const Math::Sphere<float>& sphere) const
{
    QuerySphere(results, sphere, EntityQueryFilter());
}

void EntityOctree::QueryFrustum(Vector<Entity>& results, const Math::Frustum<float>& frustum) const
{
    QueryFrustum(results, frustum, EntityQueryFilter());
}

void EntityOctree::QueryAabb(Vector<Entity>& results, const Math::Aabb<float>& box) const
{
    QueryAabb(results, box, EntityQueryFilter());
}
} // namespace Varn
