#pragma once
// The gameplay octree: a fixed-depth octree over a centre and half-extent
// box that stores values tagged with a point and finds them again by sphere
// or by frustum, shell or vertical cylinder. Children are made only where a
// value goes.
//
// All nodes come from one block sized for 8^depth nodes and handed out front
// to back; nodes are never freed one by one. That is fewer nodes than a full
// tree of the depth (64 against 73 for depth 2): when a child is needed and
// the block is used up, the value stays in the node that needed the child.
//
// No lock: the world's thread uses it.
#include "varn/GlobalAllocator.h"
#include "varn/RefCounter.h"
#include "varn/base/Errors.h"
#include "varn/container/Vector.h"
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

namespace Tarvik
{
namespace OctreeDetail
{
constexpr uint64_t MAX_DEPTH = 6;

// Reports a depth above the maximum through the check reporter and goes on.
inline void CheckDepth(uint64_t depth)
{
    if (depth <= MAX_DEPTH)
        return;
    const std::string text = "Max allowed octree depth 6, got:  " + std::to_string(depth);
    Varn::ReportFailedCheck(text.c_str(), VARN_SOURCE, __LINE__);
}

// 8^depth, saturated so that a silly depth cannot wrap to a small block.
inline uint64_t NodeCapacity(uint64_t depth)
{
    uint64_t count = 1;
    for (uint64_t level = 0; level < depth; ++level)
    {
        if (count > (uint64_t(1) << 40))
            return count;
        count *= 8;
    }
    return count;
}
} // namespace OctreeDetail

template <class T>
class Octree
{
public:
    using Box = Varn::Math::Aabb<float>;
    using Point = Varn::Math::Vector3<float>;

    struct Sphere
    {
        float radius;
        Point centre;
    };
    // normal x, y, z, then distance; a point is inside when normal . p + distance >= 0.
    struct Plane
    {
        float nx, ny, nz, d;
    };

    struct Item
    {
        T value;
        Point point;
    };

    class Arena;
    struct Node
    {
        Box box;
        Varn::Vector<Item> items;
        Node* children[8] = {};
        Varn::IntrusivePtr<Arena> arena;
    };

    // One block of nodes with a bump cursor, shared by the octree and its nodes.
    class Arena : public Varn::RefCounter
    {
    public:
        explicit Arena(uint64_t capacity) : m_capacity(capacity)
        {
            m_block = static_cast<unsigned char*>(Varn::GetGlobalAllocator()->Allocate(
                static_cast<size_t>(capacity) * sizeof(Node), alignof(Node)));
            if (m_block == nullptr)
                m_capacity = 0;
        }
        ~Arena() override
        {
            if (m_block != nullptr)
                Varn::GetGlobalAllocator()->Deallocate(m_block);
        }
        // The node at the cursor (raw storage), or null when all are taken.
        void* Take()
        {
            if (m_cursor >= m_capacity)
                return nullptr;
            return m_block + static_cast<size_t>(m_cursor++) * sizeof(Node);
        }
        void Reset() noexcept { m_cursor = 0; }
        uint64_t GetCapacity() const noexcept { return m_capacity; }
        uint64_t GetUsed() const noexcept { return m_cursor; }

    private:
        unsigned char* m_block = nullptr;
        uint64_t m_capacity;
        uint64_t m_cursor = 0;
    };

    Octree(const Box& box, uint64_t depth) : m_depth(depth)
    {
        OctreeDetail::CheckDepth(depth);
        m_arena = new Arena(OctreeDetail::NodeCapacity(depth));
        m_root = MakeNode(box);
    }
    ~Octree() { Destroy(); }
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // Stores the value in the deepest reachable node whose box holds the
    // point (at the root when it lies outside the root box) and returns that node.
    Node* Insert(const T& value, const Point& point)
    {
        Node* node = m_root;
        if (node == nullptr)
            return nullptr;
        for (uint64_t level = 0; level < m_depth; ++level)
        {
            Box boxes[8];
            ChildBoxes(node->box, boxes);
            int32_t slot = -1;
            for (int32_t i = 0; i < 8 && slot < 0; ++i)
                if (Contains(boxes[i], point))
                    slot = i;
            if (slot < 0)
                break;
            if (node->children[slot] == nullptr)
            {
                Node* child = MakeNode(boxes[slot]);
                if (child == nullptr)
                    break; // block used up: the value stays here
                node->children[slot] = child;
            }
            node = node->children[slot];
        }
        node->items.push_back(Item{value, point});
        return node;
    }

    // Removes the first item of the value from every node that holds it;
    // true when one was there.
    bool Remove(const T& value) { return RemoveFrom(m_root, value); }
    // Empties every node; the nodes and their boxes stay.
    void Clear() { ClearFrom(m_root); }

    // Calls f(value) for each value whose point lies strictly inside the sphere.
    template <class F>
    void QuerySphere(const Sphere& sphere, F&& f) const
    {
        QuerySphere(m_root, sphere, f);
    }
    // Calls f(value) for each value on the inner side of all 6 planes.
    template <class F>
    void QueryFrustum(const Plane (&planes)[6], F&& f) const
    {
        QueryFrustum(m_root, planes, f);
    }

    // Calls f(value) for each value whose point lies in the box (inclusive);
    // nodes whose box does not meet it are skipped.
    template <class F>
    void QueryBox(const Box& box, F&& f) const
    {
        QueryBox(m_root, box, f);
    }

    // Calls f(value) for each value whose squared distance d2 from the centre
    // lies strictly between inner^2 and outer^2; nodes are skipped as by
    // QuerySphere with the outer radius.
    template <class F>
    void QueryShell(const Point& centre, float inner, float outer, F&& f) const
    {
        QueryShell(m_root, centre, inner * inner, Sphere{outer, centre}, f);
    }
    // Calls f(value) for each value at p whose t = (p - base) . axis lies in
    // [0, length] and whose squared distance from the axis lies strictly
    // between inner^2 and outer^2 (axis a unit vector). A node is visited
    // when its box meets (touching counts) the box from base - (outer, outer,
    // 0) to base + (outer, outer, length), the cylinder's box for an axis
    // along +Z.
    template <class F>
    void QueryCylinder(const Point& axis, const Point& base, float inner, float outer, float length, F&& f) const
    {
        const Point low(base.x - outer, base.y - outer, base.z);
        const Point high(base.x + outer, base.y + outer, base.z + length);
        QueryCylinder(m_root, axis, base, inner * inner, outer * outer, length, low, high, f);
    }

    // Inclusive on every axis; a comparison with NaN fails.
    static bool Contains(const Box& box, const Point& p)
    {
        return std::fabs(p.x - box.center.x) <= box.halfExtent.x &&
               std::fabs(p.y - box.center.y) <= box.halfExtent.y &&
               std::fabs(p.z - box.center.z) <= box.halfExtent.z;
    }
    // Child i spans from the centre to one corner: signs (x, y, z) of 0..7 are
    // (-,-,-) (-,-,+) (+,-,+) (+,-,-) (-,+,-) (-,+,+) (+,+,+) (+,+,-).
    static void ChildBoxes(const Box& box, Box (&out)[8])
    {
        static const int8_t SIGNS[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                           {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
        const Point half = box.halfExtent * 0.5f;
        for (int32_t i = 0; i < 8; ++i)
        {
            out[i].halfExtent = half;
            out[i].center = Point(box.center.x + SIGNS[i][0] * half.x, box.center.y + SIGNS[i][1] * half.y,
                                  box.center.z + SIGNS[i][2] * half.z);
        }
    }

    const Node* GetRoot() const noexcept { return m_root; }
    uint64_t GetDepth() const noexcept { return m_depth; }
    const Arena* GetArena() const noexcept { return m_arena.get(); }

private:
    Node* MakeNode(const Box& box)
    {
        void* storage = m_arena->Take();
        if (storage == nullptr)
            return nullptr;
        Node* node = new (storage) Node();
        node->box = box;
        node->arena = m_arena;
        return node;
    }

    void Destroy()
    {
        DestroyNode(m_root);
        m_root = nullptr;
        if (m_arena)
            m_arena->Reset();
        m_arena = nullptr;
    }
    static void DestroyNode(Node* node)
    {
        if (node == nullptr)
            return;
        for (Node* child : node->children)
            DestroyNode(child);
        // The node's own arena reference goes last: it may be the block's last.
        Varn::IntrusivePtr<Arena> keep = std::move(node->arena);
        node->~Node();
    }

    static void ClearFrom(Node* node)
    {
        if (node == nullptr)
            return;
        node->items.clear();
        for (Node* child : node->children)
            ClearFrom(child);
    }

    static bool RemoveFrom(Node* node, const T& value)
    {
        if (node == nullptr)
            return false;
        bool removed = false;
        Varn::Vector<Item>& items = node->items;
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (items[i].value == value)
            {
                items[i] = items.back();
                items.pop_back();
                removed = true;
                break;
            }
        }
        for (Node* child : node->children)
            removed = RemoveFrom(child, value) || removed;
        return removed;
    }

    static float Square(float v) { return v * v; }

    template <class F>
    static void QuerySphere(const Node* node, const Sphere& s, F& f)
    {
        if (node == nullptr || !SphereMeetsBox(node, s))
            return;
        const float radius2 = s.radius * s.radius;
        for (const Item& item : node->items)
        {
            const float d2 = Square(item.point.x - s.centre.x) + Square(item.point.y - s.centre.y) +
                             Square(item.point.z - s.centre.z);
            if (d2 < radius2)
                f(item.value);
        }
        for (const Node* child : node->children)
            QuerySphere(child, s, f);
    }

    static bool SphereMeetsBox(const Node* node, const Sphere& s)
    {
        const Point low = node->box.GetMin();
        const Point high = node->box.GetMax();
        float distance = 0.0f;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const float c = s.centre[axis];
            const float nearest = c < low[axis] ? low[axis] : (c > high[axis] ? high[axis] : c);
            distance += Square(nearest - c);
        }
        return distance < s.radius * s.radius;
    }

    template <class F>
    static void QueryShell(const Node* node, const Point& centre, float inner2, const Sphere& outer, F& f)
    {
        if (node == nullptr || !SphereMeetsBox(node, outer))
            return;
        const float outer2 = outer.radius * outer.radius;
        for (const Item& item : node->items)
        {
            const float d2 = Square(item.point.x - centre.x) + Square(item.point.y - centre.y) +
                             Square(item.point.z - centre.z);
            if (inner2 < d2 && d2 < outer2)
                f(item.value);
        }
        for (const Node* child : node->children)
            QueryShell(child, centre, inner2, outer, f);
    }

    template <class F>
    static void QueryCylinder(const Node* node, const Point& axis, const Point& base, float inner2, float outer2,
                              float length, const Point& low, const Point& high, F& f)
    {
        if (node == nullptr)
            return;
        const Point nodeLow = node->box.GetMin();
        const Point nodeHigh = node->box.GetMax();
        for (int32_t i = 0; i < 3; ++i)
            if (!(nodeLow[i] <= high[i] && low[i] <= nodeHigh[i]))
                return;
        for (const Item& item : node->items)
        {
            const Point offset(item.point.x - base.x, item.point.y - base.y, item.point.z - base.z);
            const float t = offset.x * axis.x + offset.y * axis.y + offset.z * axis.z;
            if (!(t >= 0.0f && t <= length))
                continue;
            const float d2 = Square(offset.x - t * axis.x) + Square(offset.y - t * axis.y) +
                             Square(offset.z - t * axis.z);
            if (inner2 < d2 && d2 < outer2)
                f(item.value);
        }
        for (const Node* child : node->children)
            QueryCylinder(child, axis, base, inner2, outer2, length, low, high, f);
    }

    template <class F>
    static void QueryBox(const Node* node, const Box& box, F& f)
    {
        if (node == nullptr)
            return;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(node->box.center[axis] - box.center[axis]) >
                node->box.halfExtent[axis] + box.halfExtent[axis])
                return;
        }
        for (const Item& item : node->items)
            if (Contains(box, item.point))
                f(item.value);
        for (const Node* child : node->children)
            QueryBox(child, box, f);
    }

    template <class F>
    static void QueryFrustum(const Node* node, const Plane (&planes)[6], F& f)
    {
        if (node == nullptr)
            return;
        const Point& c = node->box.center;
        const Point& h = node->box.halfExtent;
        for (const Plane& plane : planes)
        {
            const float r = std::fabs(plane.nx) * h.x + std::fabs(plane.ny) * h.y + std::fabs(plane.nz) * h.z;
            const float d = plane.nx * c.x + plane.ny * c.y + plane.nz * c.z + plane.d;
            if (d < -r)
                return;
        }
        for (const Item& item : node->items)
        {
            bool inside = true;
            for (const Plane& plane : planes)
            {
                if (plane.nx * item.point.x + plane.ny * item.point.y + plane.nz * item.point.z + plane.d <
                    0.0f)
                {
                    inside = false;
                    break;
                }
            }
            if (inside)
                f(item.value);
        }
        for (const Node* child : node->children)
            QueryFrustum(child, planes, f);
    }

    Node* m_root = nullptr;
    uint64_t m_depth;
    Varn::IntrusivePtr<Arena> m_arena;
};
// The region queries of the gameplay managers' octrees as free functions
// over a tree's nodes: each walks from the given node, skips a subtree
// whose bounds the region cannot touch, and appends copies of the matching
// items to the caller's list (never clearing it), a node's own items before
// those of its children, children 0 to 7 in order.
namespace OctreeQueries
{
using Point = Varn::Math::Vector3<float>;

// An axis-aligned box by centre and half-extents.
struct BoxRegion
{
    Point centre;
    Point halfExtents;
};
// n . p + w > 0 on the positive side.
struct Plane
{
    float nx, ny, nz, w;
};
struct SphereRegion
{
    float radius;
    Point centre;
};
// An item with bounds of its own.
struct BoxItem
{
    uint32_t entity;
    Point centre;
    Point halfExtents;
};
// A node of a tree of box items.
struct BoxNode
{
    Point centre;
    Point halfExtents;
    Varn::Vector<BoxItem> items;
    BoxNode* children[8] = {};
};

// -1 when the box lies wholly on the plane's negative side, +1 wholly on
// its positive side, 0 when the plane cuts it.
inline int32_t ClassifyBox(const Point& c, const Point& h, const Plane& plane)
{
    const float d = plane.nx * c.x + plane.ny * c.y + plane.nz * c.z + plane.w;
    const float r = std::fabs(plane.nx * h.x) + std::fabs(plane.ny * h.y) + std::fabs(plane.nz * h.z);
    return d < -r ? -1 : (d > r ? 1 : 0);
}

inline float SquaredDistanceToBox(const Point& c, const Point& h, const Point& s)
{
    float distance = 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const float low = c[axis] - h[axis];
        const float high = c[axis] + h[axis];
        const float clamped = s[axis] < low ? low : (s[axis] > high ? high : s[axis]);
        distance += (s[axis] - clamped) * (s[axis] - clamped);
    }
    return distance;
}

// Point items ({value, point}) of Octree nodes: the items inside the box,
// faces included; a node that only touches the box is visited.
template <class Node, class Item>
void QueryBox(const Node* node, Varn::Vector<Item>& out, const BoxRegion& box)
{
    if (node == nullptr)
        return;
    for (int32_t axis = 0; axis < 3; ++axis)
        if (std::fabs(box.centre[axis] - node->box.center[axis]) > node->box.halfExtent[axis] + box.halfExtents[axis])
            return;
    for (const Item& item : node->items)
    {
        bool inside = true;
        for (int32_t axis = 0; axis < 3 && inside; ++axis)
            inside = std::fabs(box.centre[axis] - item.point[axis]) <= box.halfExtents[axis];
        if (inside)
            out.push_back(item);
    }
    for (const Node* child : node->children)
        QueryBox(child, out, box);
}

// The box items not wholly behind any of the six planes.
inline void QueryFrustum(const BoxNode* node, Varn::Vector<BoxItem>& out, const Plane (&planes)[6])
{
    if (node == nullptr)
        return;
    for (const Plane& plane : planes)
        if (ClassifyBox(node->centre, node->halfExtents, plane) == -1)
            return;
    for (const BoxItem& item : node->items)
    {
        bool outside = false;
        for (const Plane& plane : planes)
            if ((outside = ClassifyBox(item.centre, item.halfExtents, plane) == -1))
                break;
        if (!outside)
            out.push_back(item);
    }
    for (const BoxNode* child : node->children)
        QueryFrustum(child, out, planes);
}

// The box items the sphere enters; a box only touching its surface is not.
inline void QuerySphere(const BoxNode* node, Varn::Vector<BoxItem>& out, const SphereRegion& sphere)
{
    if (node == nullptr)
        return;
    const float radius2 = sphere.radius * sphere.radius;
    if (!(radius2 > SquaredDistanceToBox(node->centre, node->halfExtents, sphere.centre)))
        return;
    for (const BoxItem& item : node->items)
        if (radius2 > SquaredDistanceToBox(item.centre, item.halfExtents, sphere.centre))
            out.push_back(item);
    for (const BoxNode* child : node->children)
        QuerySphere(child, out, sphere);
}
} // namespace OctreeQueries
} // namespace Tarvik
