#pragma once
// Navigation graphs built by hand through the graph's own API, for the tests
// of the region passes: a grid whose graph (cell size 4) is read from an
// empty graph file, cells joined to their lattice neighbours, and regions
// laid over rectangles of cells.
#include "varn/base/MemoryStream.h"
#include "varn/graph/Grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace HandBuiltGraph
{
using namespace Varn;
using Vec3 = Math::Vector3<float>;

constexpr int32_t E = 4;
// Blocker, world, road, water, chunk builder.
const uint32_t GROUPS[Grid::COLLISION_GROUP_COUNT] = {5, 6, 7, 8, 9};

struct Attributes
{
    float z = 0.0f;
    uint16_t flags = 4;
    uint32_t costTag = 0;
    float costFactor = 1.0f;
    uint8_t obstacle = 0;
    uint8_t ledge = 0;
};

inline std::vector<NavMesh*> Regions(const SparseGraph& graph)
{
    std::vector<NavMesh*> regions;
    for (int32_t id = 0; id < graph.GetRegionSlotCount(); ++id)
        if (graph.GetRegion(id) != nullptr)
            regions.push_back(graph.GetRegion(id));
    return regions;
}

inline std::vector<NavMesh*> RegionsOfType(const SparseGraph& graph, uint16_t type)
{
    std::vector<NavMesh*> regions;
    for (NavMesh* region : Regions(graph))
        if (region->m_type == type)
            regions.push_back(region);
    return regions;
}

// Every node that the region growing may seed (valid, no flag that keeps it
// out, not a link node) sits in exactly one region, the one its region id
// names; every node an ordinary region lists is marked assigned.
inline void ExpectSeedableNodesOwnedOnce(const SparseGraph& graph)
{
    std::vector<int> owners(size_t(graph.GetNodeCount()), 0);
    for (const NavMesh* region : Regions(graph))
        for (const int32_t index : region->m_nodes)
        {
            ++owners[size_t(index)];
            EXPECT_EQ(region->m_id, graph.GetNode(index).m_regionId) << "node " << index;
            if (region->m_type != 16)
            {
                EXPECT_EQ(1, graph.GetNode(index).m_assigned) << "node " << index;
            }
        }
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
    {
        const GraphNode& node = graph.GetNode(i);
        const uint16_t f = node.m_flags & 0xFE3F;
        const bool seedable = node.IsValid() && (f & 0x2402) == 0 && ((f & 0x20) == 0 || (f & 0x4000) != 0) &&
                              node.m_flags != 16;
        if (seedable)
            EXPECT_EQ(1, owners[size_t(i)]) << "node " << i;
        else
            EXPECT_GE(1, owners[size_t(i)]) << "node " << i;
    }
}

class Builder
{
public:
    // A fresh empty graph in the grid (any earlier one destroyed).
    void Reset(Physics* physics)
    {
        grid.DestroyGraph();
        SparseGraph empty(false, E);
        MemoryStream stream;
        ASSERT_TRUE(empty.Save(stream));
        stream.Seek(0, 0);
        ASSERT_TRUE(grid.LoadGraph(stream, physics, GROUPS, nullptr));
        graph = grid.GetGraph();
        ASSERT_EQ(E, graph->GetCellSize());
    }

    static Vec3 Cell(int32_t i, int32_t j, float z) { return Vec3(float(E * i + 2), float(E * j + 2), z); }

    // A cell with node edges to the cells already on its four sides.
    int32_t AddCell(int32_t i, int32_t j, const Attributes& a = Attributes())
    {
        GraphNode node(graph->GetNextFreeNodeIndex(), Cell(i, j, a.z), a.flags, a.costFactor);
        node.m_costTag = a.costTag;
        const int32_t index = node.m_index;
        EXPECT_EQ(index, graph->AddNode(node));
        const int32_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& o : offsets)
        {
            const int32_t other =
                graph->FindNearestNodeInColumn(E * (i + o[0]), E * (j + o[1]), 10.0f, Cell(i, j, a.z));
            if (other != -1 && other != index)
                graph->AddEdge(GraphEdge(index, other, float(E)));
        }
        return index;
    }

    // A region over the given nodes, with the given centre and size.
    int32_t AddRegionOver(const std::vector<int32_t>& nodes, const Vec3& centre, int32_t sx, int32_t sy,
                          const Attributes& a = Attributes())
    {
        const int32_t id = graph->GetNextFreeRegionId();
        NavMesh* region = graph->CreateRegion(centre, Vec3(float(sx), float(sy), float(E)), int16_t(id),
                                              a.obstacle, a.flags, a.costTag, a.ledge, a.costFactor);
        graph->AddRegion(region);
        for (const int32_t index : nodes)
        {
            graph->GetNode(index).m_assigned = 1;
            graph->GetNode(index).m_regionId = int16_t(id);
            region->m_nodes.push_back(index);
        }
        return id;
    }

    // nx x ny new cells from (i0, j0), column by column, under one region.
    int32_t AddRegion(int32_t i0, int32_t j0, int32_t nx, int32_t ny, const Attributes& a = Attributes())
    {
        std::vector<int32_t> nodes;
        for (int32_t i = i0; i < i0 + nx; ++i)
            for (int32_t j = j0; j < j0 + ny; ++j)
                nodes.push_back(AddCell(i, j, a));
        const Vec3 centre(float(E * i0) + float(E * nx) * 0.5f, float(E * j0) + float(E * ny) * 0.5f, a.z);
        return AddRegionOver(nodes, centre, E * nx, E * ny, a);
    }

    GraphVector<int32_t> List(const std::vector<int32_t>& ids) const
    {
        GraphVector<int32_t> list(GraphAllocator<int32_t>(graph->GetAllocator()));
        list.insert(list.end(), ids.begin(), ids.end());
        return list;
    }

    void Link(const std::vector<int32_t>& ids)
    {
        const GraphVector<int32_t> list = List(ids);
        grid.LinkRegions(list, list.size());
    }

    const GraphEdge* EdgeBetween(int32_t from, int32_t to) const
    {
        for (const GraphEdge& edge : graph->GetRegionEdges(from))
            if (edge.m_to == to)
                return &edge;
        return nullptr;
    }

    std::vector<NavMesh*> Regions() const { return HandBuiltGraph::Regions(*graph); }
    std::vector<NavMesh*> RegionsOfType(uint16_t type) const
    {
        return HandBuiltGraph::RegionsOfType(*graph, type);
    }
    void ExpectSeedableNodesOwnedOnce() const { HandBuiltGraph::ExpectSeedableNodesOwnedOnce(*graph); }

    Grid grid;
    SparseGraph* graph = nullptr;
};
} // namespace HandBuiltGraph
