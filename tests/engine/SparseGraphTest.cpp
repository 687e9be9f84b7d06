// The navigation graph's node and region layers: position and column keys,
// node lookups, edges in both directions, node removal and region-id reuse.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "EntityCoreTestSupport.h"
#include "varn/graph/SparseGraph.h"

using namespace Varn;
using EntityCoreTest::CheckRecorder;

namespace
{
using Vec = Math::Vector3<float>;
constexpr int16_t CELL = 4;

int32_t AddAt(SparseGraph& graph, float x, float y, float z, uint16_t flags = 1)
{
    return graph.AddNode(GraphNode(graph.GetNextFreeNodeIndex(), Vec(x, y, z), flags, 1.0f));
}

std::vector<int32_t> Column(const SparseGraph& graph, int32_t x, int32_t y)
{
    const GraphVector<int32_t>& list = graph.GetCellNodes(x, y);
    return std::vector<int32_t>(list.begin(), list.end());
}

std::vector<int32_t> Targets(const GraphEdgeList& list)
{
    std::vector<int32_t> targets;
    for (const GraphEdge& edge : list)
        targets.push_back(edge.GetTo());
    return targets;
}

// Nodes at the positions, in order, then the edges.
void Build(SparseGraph& graph, std::initializer_list<Vec> positions, std::initializer_list<GraphEdge> edges)
{
    for (const Vec& position : positions)
        AddAt(graph, position.x, position.y, position.z);
    for (const GraphEdge& edge : edges)
        graph.AddEdge(edge);
}

NavMesh* NewRegion(SparseGraph& graph)
{
    return graph.CreateRegion(Vec(10, 10, 0), Vec(8, 4, 0), static_cast<int16_t>(graph.GetNextFreeRegionId()),
                              0, 1, 0, 0, 1.0f);
}
} // namespace

TEST(SparseGraphTest, PositionKeysRoundHalvesAwayFromZeroAfterTheCellOffset)
{
    SparseGraph graph(false, CELL);
    struct Case
    {
        Vec position;
        int32_t key;
    };
    const Case cases[] = {
        {Vec(2, 2, 0), 0},
        {Vec(6, 2, 0), 1000000},
        {Vec(2, 6, 0), 1000},
        {Vec(2, 2, 4), 1},
        {Vec(2, 2, 3.4f), 0},
        {Vec(2, 2, 3.5f), 1},   // rounds to 4
        {Vec(2, 2, -3.5f), -1}, // rounds to -4
        {Vec(2, 2, -3.4f), 0},  // band 0 runs from -3.5 to 3.5
        {Vec(-2, 2, 0), -1000000},
        {Vec(4.4f, 2, 0), 0},
        {Vec(5.5f, 2, 0), 1000000}, // 3.5 rounds to 4
        {Vec(4002, 8002, 40), 1000 * 1000000 + 2000 * 1000 + 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, graph.PositionKey(c.position))
            << c.position.x << " " << c.position.y << " " << c.position.z;
    EXPECT_EQ(2 * 1000000 + 3 * 1000, graph.ColumnKey(8, 12));
    EXPECT_EQ(0, graph.ColumnKey(3, -3));
}

TEST(SparseGraphTest, ATakenPositionKeyIsRefusedAndTheNextBandOfTheColumnIsAccepted)
{
    SparseGraph graph(false, CELL);
    EXPECT_EQ(0, AddAt(graph, 6, 10, 0));
    // Less than a cell higher: the same key.
    EXPECT_EQ(-1, AddAt(graph, 6, 10, 1));
    EXPECT_EQ(1, graph.GetNodeCount());
    EXPECT_EQ(1, graph.GetNextFreeNodeIndex());
    EXPECT_EQ(1, AddAt(graph, 6, 10, 4));
    EXPECT_EQ(2, AddAt(graph, 6, 10, -4));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Column(graph, 4, 8));
    EXPECT_EQ(1, graph.FindNodeAt(Vec(6, 10, 5)).m_index);
    EXPECT_TRUE(Column(graph, 8, 8).empty());
}

TEST(SparseGraphTest, AddingANodeBelowTheNodeCountOverwritesItsSlotAndKeepsTheMaps)
{
    SparseGraph graph(false, CELL);
    AddAt(graph, 2, 2, 0);
    AddAt(graph, 6, 2, 0);
    GraphNode replacement(0, Vec(50, 50, 0), 8, 0.5f);
    EXPECT_EQ(2, graph.AddNode(replacement));
    EXPECT_EQ(2, graph.GetNextFreeNodeIndex());
    EXPECT_EQ(2, graph.GetNodeCount());
    EXPECT_EQ(8, graph.GetNode(0).m_flags);
    // The old key still leads to the slot, the new position is not indexed.
    EXPECT_EQ(0, graph.FindNodeAt(Vec(2, 2, 0)).m_index);
    EXPECT_EQ(-1, graph.FindNodeAt(Vec(50, 50, 0)).m_index);
}

TEST(SparseGraphTest, AMissGivesTheSharedInvalidNodeAfreshEachTime)
{
    SparseGraph graph(false, CELL);
    AddAt(graph, 2, 2, 0);
    GraphNode& miss = graph.FindNodeAt(Vec(100, 100, 0));
    EXPECT_EQ(-1, miss.m_index);
    EXPECT_EQ(-1, miss.m_regionId);
    EXPECT_EQ(1, miss.m_flags);
    EXPECT_EQ(1, miss.m_assigned);
    EXPECT_EQ(1.0f, miss.m_costFactor);
    EXPECT_EQ(0u, miss.m_costTag);
    EXPECT_EQ(Entity::INVALID_ID, miss.m_obstacleEntity);
    EXPECT_EQ(0.0f, miss.m_position.x);
    miss.m_flags = 99;
    miss.m_index = 7;
    const GraphNode& again = graph.FindNodeAt(Vec(200, 100, 0));
    EXPECT_EQ(-1, again.m_index);
    EXPECT_EQ(1, again.m_flags);
    EXPECT_EQ(1, graph.GetNodeCount());
}

TEST(SparseGraphTest, ColumnSearchesKeepToTheirLimitsAndTheFirstNodeWinsATie)
{
    SparseGraph graph(false, CELL);
    AddAt(graph, 2, 2, 0);  // 0
    AddAt(graph, 2, 2, 8);  // 1
    AddAt(graph, 2, 2, 4);  // 2
    AddAt(graph, 2, 2, 12); // 3
    graph.RemoveNode(3);
    struct Case
    {
        float z;
        float limit;
        int32_t below;
        int32_t nearest;
    };
    const Case cases[] = {
        {5.0f, 3.0f, 2, 2},    // drop 1 to node 2, nodes above ignored
        {4.0f, 0.0f, 2, 2},    // a drop of 0 qualifies
        {3.0f, 0.5f, -1, -1},  // node 0 is too deep, node 2 above
        {3.0f, 3.0f, 0, 2},    // nearest looks up as well as down
        {6.0f, 2.0f, 2, 1},    // nodes 1 and 2 are both 2 away: column order
        {13.0f, 2.0f, -1, -1}, // the removed node is skipped
        {100.0f, 200.0f, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.below, graph.FindNodeBelow(0, 0, c.limit, Vec(2, 2, c.z))) << c.z;
        EXPECT_EQ(c.nearest, graph.FindNearestNodeInColumn(0, 0, c.limit, Vec(2, 2, c.z))) << c.z;
    }
    EXPECT_EQ(-1, graph.FindNodeBelow(4, 0, 100.0f, Vec(6, 2, 50)));
}

TEST(SparseGraphTest, EdgesGoBothWaysOnceAndNeverToARemovedNode)
{
    SparseGraph graph(false, CELL);
    for (int i = 0; i < 4; ++i)
        AddAt(graph, 2.0f + 4.0f * i, 2, 0);
    graph.RemoveNode(3);
    GraphEdge edge(0, 1, 4.0f);
    edge.m_flags = EDGE_ALONG_Y;
    edge.m_border = 4;
    graph.AddEdge(edge);
    graph.AddEdge(edge);
    graph.AddEdge(GraphEdge(1, 0, 9.0f));
    graph.AddEdge(GraphEdge(1, 2, 4.0f));
    graph.AddEdge(GraphEdge(2, 3, 4.0f));
    graph.AddEdge(GraphEdge(3, 2, 4.0f));
    graph.AddEdge(GraphEdge(2, 7, 4.0f));
    EXPECT_EQ((std::vector<int32_t>{1}), Targets(graph.GetNodeEdges(0)));
    EXPECT_EQ((std::vector<int32_t>{0, 2}), Targets(graph.GetNodeEdges(1)));
    EXPECT_EQ((std::vector<int32_t>{1}), Targets(graph.GetNodeEdges(2)));
    EXPECT_TRUE(graph.GetNodeEdges(3).empty());
    // The reverse is a copy with the ends swapped.
    const GraphEdge& reverse = graph.GetNodeEdges(1)[0];
    EXPECT_EQ(1, reverse.m_from);
    EXPECT_EQ(4.0f, reverse.m_cost);
    EXPECT_EQ(uint32_t(EDGE_ALONG_Y), reverse.m_flags);
    EXPECT_EQ(4, reverse.m_border);

    graph.RemoveEdge(1, 2);
    EXPECT_EQ((std::vector<int32_t>{0}), Targets(graph.GetNodeEdges(1)));
    EXPECT_TRUE(graph.GetNodeEdges(2).empty());
}

TEST(SparseGraphTest, RemovingANodeDropsItsEdgesAndLookupsAndAnEmptiedColumn)
{
    SparseGraph graph(false, CELL);
    Build(graph, {Vec(2, 2, 0), Vec(6, 2, 0), Vec(6, 2, 4)},
          {GraphEdge(0, 1, 4.0f), GraphEdge(1, 2, 4.0f), GraphEdge(0, 2, 5.0f)});
    graph.RemoveNode(1);
    EXPECT_EQ(-1, graph.GetNode(1).m_index);
    EXPECT_EQ((std::vector<int32_t>{2}), Targets(graph.GetNodeEdges(0)));
    EXPECT_EQ((std::vector<int32_t>{0}), Targets(graph.GetNodeEdges(2)));
    EXPECT_TRUE(graph.GetNodeEdges(1).empty());
    EXPECT_EQ(-1, graph.FindNodeAt(Vec(6, 2, 0)).m_index);
    EXPECT_EQ((std::vector<int32_t>{2}), Column(graph, 4, 0));
    graph.RemoveNode(2);
    EXPECT_TRUE(Column(graph, 4, 0).empty());
    // The slot stays: a node at the freed key gets a new index.
    EXPECT_EQ(3, AddAt(graph, 6, 2, 0));
    EXPECT_EQ(3, graph.FindNodeAt(Vec(6, 2, 0)).m_index);
}

TEST(SparseGraphTest, ADirectedGraphAddsNoReverseAndCullsEdgesOfARemovedNode)
{
    SparseGraph graph(true, CELL);
    Build(graph, {Vec(2, 2, 0), Vec(6, 2, 0), Vec(10, 2, 0)},
          {GraphEdge(0, 1, 1.0f), GraphEdge(2, 1, 1.0f), GraphEdge(0, 2, 1.0f)});
    EXPECT_TRUE(graph.GetNodeEdges(1).empty());
    graph.RemoveNode(1);
    EXPECT_EQ((std::vector<int32_t>{2}), Targets(graph.GetNodeEdges(0)));
    EXPECT_TRUE(graph.GetNodeEdges(2).empty());
}

TEST(SparseGraphTest, RemovedRegionIdsAreReusedOldestFirst)
{
    SparseGraph graph(false, CELL);
    for (int i = 0; i < 10; ++i)
        graph.AddRegion(NewRegion(graph));
    GraphEdge link(5, 4, 8.0f);
    link.m_flags = EDGE_ALONG_X;
    graph.AddRegionEdge(link);
    graph.AddRegionEdge(GraphEdge(5, 6, 8.0f));
    graph.AddRegionEdge(GraphEdge(2, 3, 8.0f));
    EXPECT_EQ(6, graph.CountRegionEdges());

    NavMesh* five = graph.GetRegion(5);
    NavMesh* nine = graph.GetRegion(9);
    graph.RemoveRegion(5);
    graph.RemoveRegion(9);
    graph.DestroyRegion(five);
    graph.DestroyRegion(nine);
    EXPECT_EQ(nullptr, graph.GetRegion(5));
    EXPECT_EQ(2, graph.CountRegionEdges());
    EXPECT_TRUE(graph.GetRegionEdges(4).empty());
    EXPECT_EQ(10, graph.GetRegionSlotCount());

    const int32_t expected[] = {5, 9, 10};
    for (const int32_t id : expected)
    {
        EXPECT_EQ(id, graph.GetNextFreeRegionId());
        NavMesh* region = NewRegion(graph);
        graph.AddRegion(region);
        EXPECT_EQ(id, region->m_id);
        EXPECT_EQ(region, graph.GetRegion(id));
        EXPECT_TRUE(graph.GetRegionEdges(id).empty());
    }
    EXPECT_EQ(11, graph.GetRegionSlotCount());
    // An edge to a free slot is not added.
    graph.RemoveRegion(9);
    graph.AddRegionEdge(GraphEdge(1, 9, 1.0f));
    EXPECT_TRUE(graph.GetRegionEdges(1).empty());
}

TEST(SparseGraphTest, RegionSidesRunAtTheCentreHeight)
{
    SparseGraph graph(false, CELL);
    NavMesh* region = graph.CreateRegion(Vec(10, 20, 3), Vec(8.9f, 4.2f, 99), 0, 0, 1, 0, 0, 1.0f);
    EXPECT_EQ(8, region->m_sizeX);
    EXPECT_EQ(4, region->m_sizeY);
    EXPECT_EQ(1, region->m_xCrossingMultiplier);
    EXPECT_EQ(0, region->m_sideLinks);
    Vec a;
    Vec b;
    struct Case
    {
        void (NavMesh::*side)(Vec&, Vec&) const;
        float ax, ay, bx, by;
    };
    const Case cases[] = {
        {&NavMesh::GetMinXSide, 6, 18, 6, 22},
        {&NavMesh::GetMaxXSide, 14, 18, 14, 22},
        {&NavMesh::GetMinYSide, 14, 18, 6, 18},
        {&NavMesh::GetMaxYSide, 14, 22, 6, 22},
    };
    for (const Case& c : cases)
    {
        (region->*c.side)(a, b);
        EXPECT_EQ(c.ax, a.x);
        EXPECT_EQ(c.ay, a.y);
        EXPECT_EQ(c.bx, b.x);
        EXPECT_EQ(c.by, b.y);
        EXPECT_EQ(3.0f, a.z);
        EXPECT_EQ(3.0f, b.z);
    }
    std::vector<int32_t> collected{42};
    region->m_nodes.push_back(3);
    region->m_nodes.push_back(4);
    region->CollectNodes(collected);
    EXPECT_EQ((std::vector<int32_t>{42, 3, 4}), collected);
    graph.DestroyRegion(region);
}

TEST(SparseGraphTest, ClearStartsNodeIndicesAgain)
{
    SparseGraph graph(false, CELL);
    AddAt(graph, 2, 2, 0);
    AddAt(graph, 6, 2, 0);
    graph.AddEdge(GraphEdge(0, 1, 4.0f));
    graph.Clear();
    EXPECT_EQ(0, graph.GetNodeCount());
    EXPECT_EQ(-1, graph.FindNodeAt(Vec(2, 2, 0)).m_index);
    EXPECT_TRUE(Column(graph, 0, 0).empty());
    EXPECT_EQ(0, AddAt(graph, 6, 2, 0));
    EXPECT_TRUE(graph.GetNodeEdges(0).empty());
}

TEST(SparseGraphTest, IndicesOutOfRangeAreFailedChecksThatChangeNothing)
{
    CheckRecorder checks;
    SparseGraph graph(false, CELL);
    AddAt(graph, 2, 2, 0);
    EXPECT_EQ(-1, graph.GetNode(5).m_index);
    EXPECT_TRUE(graph.GetNodeEdges(-1).empty());
    EXPECT_EQ(nullptr, graph.GetRegion(0));
    graph.RemoveNode(3);
    graph.RemoveRegion(0);
    graph.RemoveNode(0);
    graph.RemoveNode(0); // already removed
    EXPECT_EQ(6u, checks.Count());
    EXPECT_EQ(1, graph.GetNodeCount());
}
