#pragma once
// The records of the navigation graph: its nodes (walkable cells of the
// lattice) and its edges (between nodes, or between regions), and the
// containers the graph keeps them in, which allocate through the owner's
// allocator.
#include "varn/StlAllocator.h"
#include "varn/WrappedAllocator.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
template <class T>
using GraphAllocator = StlAllocatorWrapper<T, WrappedAllocator>;

template <class T>
using GraphVector = Vector<T, GraphAllocator<T>>;

// One walkable cell: its ground position and attributes.
struct GraphNode
{
    GraphNode() = default;
    GraphNode(int32_t index, const Math::Vector3<float>& position, uint16_t flags, float costFactor)
        : m_index(index), m_position(position), m_flags(flags), m_costFactor(costFactor)
    {
    }

    bool IsValid() const { return m_index != -1; }

    // The node's slot in the node table; -1 once the node was removed.
    int32_t m_index = -1;
    // x, y the cell centre on the lattice, z the ground height.
    Math::Vector3<float> m_position;
    // The entity standing on the cell.
    uint32_t m_obstacleEntity = Entity::INVALID_ID;
    // 1 when a region holds the node.
    uint8_t m_assigned = 0;
    int16_t m_regionId = -1;
    // Surface and state bits; the graph stores them without reading them.
    uint16_t m_flags = 1;
    // Cost types (bit 1 << id) of the obstacle on the cell.
    uint32_t m_costTag = 0;
    float m_costFactor = 1.0f;
};

// Node kind bits: the ground a node stands on and how it is walked.
constexpr uint16_t NODE_WORLD_BLOCKER = 0x2;
constexpr uint16_t NODE_WORLD = 0x4;
constexpr uint16_t NODE_ROAD = 0x8;
// The one node of a link region.
constexpr uint16_t NODE_LINK = 0x10;
constexpr uint16_t NODE_NEAR_DROP = 0x20;
constexpr uint16_t NODE_LEDGE = 0x200;
constexpr uint16_t NODE_WATER = 0x400;
constexpr uint16_t NODE_CHUNK_BUILDER = 0x4000;

// The region type of link regions, which join a ledge to the ground below.
constexpr uint16_t REGION_TYPE_LINK = 16;

// Edge kind bits.
enum GraphEdgeFlags : uint32_t
{
    // The two regions touch across a side parallel to y (neighbours along x).
    EDGE_ALONG_X = 0x02,
    // The two regions touch across a side parallel to x (neighbours along y);
    // every node edge carries it.
    EDGE_ALONG_Y = 0x10,
    // Jump edges to and from a link region.
    EDGE_LINK_TO = 0x20,
    EDGE_LINK_FROM = 0x40,
};

// An edge between two nodes, or between two regions.
struct GraphEdge
{
    GraphEdge() = default;
    GraphEdge(int32_t from, int32_t to, float cost) : m_from(from), m_to(to), m_cost(cost) {}

    int32_t GetTo() const { return m_to; }

    int32_t m_from = -1;
    int32_t m_to = -1;
    // Travel cost, world units.
    float m_cost = 0.0f;
    // Cost types met on the crossing (region edges); 0 on node edges.
    uint32_t m_costTag = 0;
    // Crossing point: the middle of the shared border, or a jump's end.
    Math::Vector3<float> m_point;
    uint32_t m_flags = 0;
    // Length of the crossing.
    uint16_t m_border = 0;
};

using GraphEdgeList = GraphVector<GraphEdge>;
} // namespace Varn
