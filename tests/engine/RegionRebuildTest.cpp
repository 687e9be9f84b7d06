// labels: unit
// Regions rebuilt in place when the nodes under them change: on graphs built
// by hand and on small levels sampled from real physics.
#include "HandBuiltGraph.h"
#include "NavLevelFixtures.h"

#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/NavMeshRebuildListener.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using namespace HandBuiltGraph;

class CountingListener : public NavMeshRebuildListener
{
public:
    void OnNavMeshRebuilt() override { ++calls; }
    int calls = 0;
};

uint32_t TowerBit()
{
    return 1u << NavMeshCostIds::GetTypeId(UtfString("tower"));
}

size_t CountEdgesFlagged(const SparseGraph& graph, uint32_t flags)
{
    size_t count = 0;
    for (const NavMesh* region : Regions(graph))
        for (const GraphEdge& edge : graph.GetRegionEdges(region->m_id))
            count += edge.m_flags == flags ? 1 : 0;
    return count;
}

class RegionRebuildTest : public ::testing::Test, public Builder
{
protected:
    void SetUp() override
    {
        Reset(nullptr);
        grid.SetRebuildListener(&listener);
    }

    CountingListener listener;
};

TEST_F(RegionRebuildTest, NodesOfNoRegionRebuildNothingButStillNotify)
{
    const int32_t a = AddRegion(0, 0, 2, 2);
    const int32_t b = AddRegion(2, 0, 1, 2);
    Link({a, b});
    const int32_t loose = AddCell(5, 5);
    const int32_t nodes[] = {-1, -1, loose};
    grid.RebuildNodeRegions(nodes, 3);
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(2u, Regions().size());
    EXPECT_EQ(2, graph->CountRegionEdges());
    grid.RebuildNodeRegions(nodes, 0);
    EXPECT_EQ(2, listener.calls);
}

TEST_F(RegionRebuildTest, LedgeRegionKeepsItsShapeAndFollowsItsNode)
{
    const int32_t floor = AddRegion(0, 0, 3, 3);
    Attributes ledge;
    ledge.ledge = 1;
    const int32_t cell = AddRegion(3, 1, 1, 1, ledge);
    Link({floor, cell});
    const size_t edges = graph->GetRegionEdges(cell).size();
    ASSERT_EQ(1u, edges);
    const int32_t node = graph->GetRegion(cell)->m_nodes[0];
    graph->SetNodeObstacle(node, TowerBit(), 42);
    grid.RebuildRegions(List({cell}), 1);
    const NavMesh* region = graph->GetRegion(cell);
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(1, region->m_ledgeMark);
    EXPECT_EQ(E, region->m_sizeX);
    EXPECT_EQ(1, region->m_containsObstacle);
    EXPECT_EQ(TowerBit(), region->m_costTag);
    EXPECT_EQ(edges, graph->GetRegionEdges(cell).size());
    EXPECT_EQ(0, listener.calls) << "only the node variants notify";
}

TEST_F(RegionRebuildTest, DissolvedRegionsRegrowIntoFreedIdsAndRelink)
{
    // Two 2 x 4 halves of one 4 x 4 square, named for a rebuild together.
    const int32_t a = AddRegion(0, 0, 2, 4);
    const int32_t b = AddRegion(2, 0, 2, 4);
    const int32_t c = AddRegion(4, 0, 1, 4);
    Link({a, b, c});
    const int32_t nodes[] = {graph->GetRegion(a)->m_nodes[0], graph->GetRegion(b)->m_nodes[3]};
    grid.RebuildNodeRegions(nodes, 2);
    EXPECT_EQ(1, listener.calls);
    // The square regrows whole (with a's freed id), then merges with c.
    ASSERT_EQ(1u, Regions().size());
    EXPECT_EQ(20, Regions()[0]->m_sizeX);
    EXPECT_EQ(16, Regions()[0]->m_sizeY);
    ExpectSeedableNodesOwnedOnce();
}

TEST_F(RegionRebuildTest, LinkRegionGetsOneJumpEdgeFromItsRebuiltGround)
{
    const int32_t ground = AddRegion(0, 0, 2, 2);
    // A link region hanging E over the ground cell (1, 1), attached to it.
    const int32_t link = graph->GetNextFreeRegionId();
    GraphNode node(graph->GetNextFreeNodeIndex(), Cell(1, 1, float(E)), 16, 1.0f);
    node.m_regionId = int16_t(link);
    graph->AddNode(node);
    graph->AddRegion(graph->CreateRegion(node.m_position, Vec3(3, 3, 3), int16_t(link), 1, 16, 0, 0, 1.0f));
    graph->GetRegion(link)->m_nodes.push_back(node.m_index);
    GraphEdge jump(ground, link, 1.0f);
    jump.m_flags = 0x30;
    graph->AddRegionEdge(jump);

    const int32_t nodes[] = {graph->GetRegion(ground)->m_nodes[0]};
    grid.RebuildNodeRegions(nodes, 1);
    ASSERT_EQ(2u, Regions().size());
    ASSERT_EQ(2u, CountEdgesFlagged(*graph, 0x30));
    const std::vector<NavMesh*> grounds = RegionsOfType(4);
    ASSERT_EQ(1u, grounds.size());
    ASSERT_NE(nullptr, EdgeBetween(grounds[0]->m_id, link));
    EXPECT_NEAR((grounds[0]->m_centre - node.m_position).Length(),
                EdgeBetween(grounds[0]->m_id, link)->m_cost, 1e-4f);
    ExpectSeedableNodesOwnedOnce();
}

// Generation's region steps over a sampled level: growing, links, merge.
class LevelRebuildTest : public NavLevel::NavLevelFixture
{
protected:
    void BuildRegions()
    {
        Sample();
        GrowAll();
        GraphVector<int32_t> ids(GraphAllocator<int32_t>(Graph().GetAllocator()));
        for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
            ids.push_back(id);
        grid.LinkRegions(ids, ids.size());
        GraphVector<int32_t> links(GraphAllocator<int32_t>(Graph().GetAllocator()));
        grid.MergeRegions(nullptr, 0, true, links);
        grid.SetRebuildListener(&listener);
    }

    // The cells of the lattice square [x0, x1) x [y0, y1) at ground height.
    std::vector<int32_t> Footprint(float x0, float y0, float x1, float y1) const
    {
        std::vector<int32_t> nodes;
        for (float x = x0 + 2; x < x1; x += E)
            for (float y = y0 + 2; y < y1; y += E)
            {
                const GraphNode* node = NodeAt(x, y);
                EXPECT_NE(nullptr, node);
                if (node != nullptr)
                    nodes.push_back(node->m_index);
            }
        return nodes;
    }

    void Mark(const std::vector<int32_t>& nodes, uint32_t costTag, uint32_t entity)
    {
        for (const int32_t index : nodes)
            Graph().SetNodeObstacle(index, costTag, entity);
    }

    const GraphEdge* EdgeTo(int32_t from, int32_t to) const
    {
        for (const GraphEdge& edge : Graph().GetRegionEdges(from))
            if (edge.m_to == to)
                return &edge;
        return nullptr;
    }

    CountingListener listener;
};

TEST_F(LevelRebuildTest, TowerPlacedAndSoldOnAFloor)
{
    FlatFloor();
    BuildRegions();
    ASSERT_EQ(1, CountRegions());

    const std::vector<int32_t> footprint = Footprint(12, 12, 20, 20);
    ASSERT_EQ(4u, footprint.size());
    Mark(footprint, TowerBit(), 4242);
    grid.RebuildNodeRegionsAndNeighbours(footprint.data(), footprint.size());
    EXPECT_EQ(1, listener.calls);
    ExpectSeedableNodesOwnedOnce(Graph());
    const int16_t towerRegion = Graph().GetNode(footprint[0]).m_regionId;
    ASSERT_NE(-1, towerRegion);
    for (const int32_t index : footprint)
        EXPECT_EQ(towerRegion, Graph().GetNode(index).m_regionId);
    const NavMesh& tower = *Graph().GetRegion(towerRegion);
    EXPECT_EQ(1, tower.m_containsObstacle);
    EXPECT_EQ(TowerBit(), tower.m_costTag);
    EXPECT_EQ(8, tower.m_sizeX);
    EXPECT_EQ(8, tower.m_sizeY);
    // The open ground around it is linked to it on all four sides.
    EXPECT_EQ(SIDE_MAX_X | SIDE_MIN_X | SIDE_MAX_Y | SIDE_MIN_Y, tower.m_sideLinks);
    for (const GraphEdge& edge : Graph().GetRegionEdges(towerRegion))
        EXPECT_EQ(0, Graph().GetRegion(edge.m_to)->m_containsObstacle);
    EXPECT_GT(CountRegions(), 2);

    // A region that does not touch the tower stays as it is.
    std::vector<std::pair<int16_t, Math::Vector3<float>>> untouched;
    for (const NavMesh* region : Regions(Graph()))
        if (region->m_id != towerRegion && EdgeTo(region->m_id, towerRegion) == nullptr)
            untouched.emplace_back(region->m_id, region->m_centre);
    ASSERT_FALSE(untouched.empty());

    // Sold: the ground around it grows back without any obstacle.
    Mark(footprint, 0, Entity::INVALID_ID);
    grid.RebuildNodeRegionsAndNeighbours(footprint.data(), footprint.size());
    EXPECT_EQ(2, listener.calls);
    ExpectSeedableNodesOwnedOnce(Graph());
    int32_t area = 0;
    for (const NavMesh* region : Regions(Graph()))
    {
        EXPECT_EQ(0, region->m_containsObstacle);
        EXPECT_EQ(0u, region->m_costTag);
        area += region->m_sizeX * region->m_sizeY;
    }
    EXPECT_EQ(40 * 40, area);
    EXPECT_LT(CountRegions(), 6);
    for (const auto& kept : untouched)
    {
        ASSERT_NE(nullptr, Graph().GetRegion(kept.first));
        EXPECT_FLOAT_EQ(kept.second.x, Graph().GetRegion(kept.first)->m_centre.x);
        EXPECT_FLOAT_EQ(kept.second.y, Graph().GetRegion(kept.first)->m_centre.y);
    }
}

TEST_F(LevelRebuildTest, TowerLevelRebuiltWholeCoversTheSameGround)
{
    Tower();
    BuildRegions();
    ExpectSeedableNodesOwnedOnce(Graph());
    const int32_t regions = CountRegions();
    ASSERT_GT(regions, 1);
    // The tower's top is world blocker ground: sampled, but in no region.
    const GraphNode* top = NodeAt(14, 14, 30);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(2, top->m_flags & 2);
    EXPECT_EQ(-1, top->m_regionId);

    std::vector<int32_t> all;
    for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
        all.push_back(i);
    grid.RebuildNodeRegions(all.data(), all.size());
    EXPECT_EQ(1, listener.calls);
    ExpectSeedableNodesOwnedOnce(Graph());
    EXPECT_EQ(regions, CountRegions());
    EXPECT_EQ(-1, NodeAt(14, 14, 30)->m_regionId);
}
} // namespace
