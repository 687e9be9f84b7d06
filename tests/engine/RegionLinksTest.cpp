// labels: unit
// Region edges between touching regions, the merge of equal neighbours and
// the re-attachment of link regions, on graphs built by hand.
#include "HandBuiltGraph.h"

#include "varn/graph/NavMeshCostIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace HandBuiltGraph;

namespace
{
class RegionLinksTest : public ::testing::Test, public Builder
{
protected:
    void SetUp() override { Reset(nullptr); }

    void Unlink(const Vec3& a, const Vec3& b)
    {
        graph->RemoveEdge(graph->FindNodeAt(a).m_index, graph->FindNodeAt(b).m_index);
    }

    void MergeAll()
    {
        GraphVector<int32_t> links = List({});
        grid.MergeRegions(nullptr, 0, true, links);
    }

    void ExpectNodesOwnedOnce() const { ExpectSeedableNodesOwnedOnce(); }
};

TEST_F(RegionLinksTest, NeighboursAlongXGetOneEdgePairAcrossTheMiddleOfTheirBorder)
{
    const int32_t a = AddRegion(0, 0, 2, 2);
    const int32_t b = AddRegion(2, 0, 2, 2);
    Link({a, b});
    ASSERT_EQ(2, graph->CountRegionEdges());
    const GraphEdge* edge = EdgeBetween(a, b);
    ASSERT_NE(nullptr, edge);
    EXPECT_EQ(uint32_t(EDGE_ALONG_X), edge->m_flags);
    EXPECT_EQ(8, edge->m_border);
    EXPECT_FLOAT_EQ(8.0f, edge->m_point.x);
    EXPECT_FLOAT_EQ(4.0f, edge->m_point.y);
    EXPECT_FLOAT_EQ(8.0f, edge->m_cost);
    const GraphEdge* back = EdgeBetween(b, a);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(edge->m_flags, back->m_flags);
    EXPECT_FLOAT_EQ(edge->m_cost, back->m_cost);
    EXPECT_EQ(SIDE_MAX_X, graph->GetRegion(a)->m_sideLinks);
    EXPECT_EQ(SIDE_MIN_X, graph->GetRegion(b)->m_sideLinks);

    // A second run adds nothing.
    Link({a, b});
    EXPECT_EQ(2, graph->CountRegionEdges());
}

TEST_F(RegionLinksTest, PartialOverlapAlongYMeetsInTheMiddleOfTheOverlap)
{
    const int32_t a = AddRegion(0, 0, 3, 1);
    const int32_t b = AddRegion(2, 1, 1, 1);
    Link({a});
    const GraphEdge* edge = EdgeBetween(a, b);
    ASSERT_NE(nullptr, edge);
    EXPECT_EQ(uint32_t(EDGE_ALONG_Y), edge->m_flags);
    EXPECT_EQ(4, edge->m_border);
    EXPECT_FLOAT_EQ(10.0f, edge->m_point.x);
    EXPECT_FLOAT_EQ(4.0f, edge->m_point.y);
    EXPECT_NEAR(std::sqrt(20.0f) + 2.0f, edge->m_cost, 1e-4f);
    EXPECT_EQ(SIDE_MAX_Y, graph->GetRegion(a)->m_sideLinks);
    EXPECT_EQ(SIDE_MIN_Y, graph->GetRegion(b)->m_sideLinks);
}

TEST_F(RegionLinksTest, NoEdgeWithoutJoinedFacingCells)
{
    // A wall: the facing cells are not joined.
    const int32_t a = AddRegion(0, 0, 1, 1);
    const int32_t b = AddRegion(1, 0, 1, 1);
    Unlink(Cell(0, 0, 0), Cell(1, 0, 0));
    // A cliff: joined cells, but 6 apart.
    const int32_t c = AddRegion(0, 2, 1, 1);
    Attributes high;
    high.z = 6.0f;
    const int32_t d = AddRegion(1, 2, 1, 1, high);
    graph->AddEdge(
        GraphEdge(graph->FindNodeAt(Cell(0, 2, 0)).m_index, graph->FindNodeAt(Cell(1, 2, 6)).m_index, 4));
    // Ids of a free slot and of no slot are skipped.
    const int32_t freed = AddRegion(5, 5, 1, 1);
    NavMesh* region = graph->GetRegion(freed);
    graph->RemoveRegion(freed);
    graph->DestroyRegion(region);
    Link({a, b, c, d, freed, 999});
    EXPECT_EQ(0, graph->CountRegionEdges());
}

TEST_F(RegionLinksTest, RoadFactorsAndLedgeCellsScaleTheCost)
{
    Attributes road;
    road.flags = 8;
    road.costFactor = 1.5f;
    const int32_t a = AddRegion(0, 0, 1, 1, road);
    const int32_t b = AddRegion(1, 0, 1, 1, road);
    Attributes ledge;
    ledge.ledge = 1;
    const int32_t c = AddRegion(0, 3, 1, 1, ledge);
    const int32_t d = AddRegion(1, 3, 1, 1);
    Link({a, c});
    ASSERT_NE(nullptr, EdgeBetween(a, b));
    EXPECT_NEAR(2.0f * 1.4f + 2.0f * 1.4f, EdgeBetween(a, b)->m_cost, 1e-5f);
    ASSERT_NE(nullptr, EdgeBetween(c, d));
    EXPECT_FLOAT_EQ(8.0f, EdgeBetween(c, d)->m_cost);
}

TEST_F(RegionLinksTest, LongSideGetsOneEdgePerNeighbour)
{
    const int32_t a = AddRegion(0, 0, 1, 5);
    const int32_t b = AddRegion(1, 0, 1, 5);
    const int32_t c = AddRegion(1, 5, 1, 1);
    const int32_t d = AddRegion(0, 5, 1, 1);
    Link({a, d});
    EXPECT_EQ(1, std::count_if(graph->GetRegionEdges(a).begin(), graph->GetRegionEdges(a).end(),
                               [b](const GraphEdge& e) { return e.m_to == b; }));
    EXPECT_EQ(20, EdgeBetween(a, b)->m_border);
    EXPECT_NE(nullptr, EdgeBetween(a, d));
    EXPECT_NE(nullptr, EdgeBetween(d, c));
    EXPECT_EQ(6, graph->CountRegionEdges());
}

TEST(RegionMergeRatioTest, BoundsOfMergedRoadRegions)
{
    EXPECT_TRUE(Grid::IsMergeRatioAcceptable(151, 100));
    EXPECT_FALSE(Grid::IsMergeRatioAcceptable(152, 100));
    EXPECT_FALSE(Grid::IsMergeRatioAcceptable(66, 100));
    EXPECT_TRUE(Grid::IsMergeRatioAcceptable(67, 100));
}

TEST_F(RegionLinksTest, ThreeEqualCellsInARowMergeIntoOneRegion)
{
    const int32_t a = AddRegion(0, 0, 1, 1);
    const int32_t b = AddRegion(1, 0, 1, 1);
    const int32_t c = AddRegion(2, 0, 1, 1);
    Link({a, b, c});
    MergeAll();
    const std::vector<NavMesh*> regions = Regions();
    ASSERT_EQ(1u, regions.size());
    EXPECT_EQ(12, regions[0]->m_sizeX);
    EXPECT_EQ(4, regions[0]->m_sizeY);
    EXPECT_FLOAT_EQ(6.0f, regions[0]->m_centre.x);
    EXPECT_FLOAT_EQ(2.0f, regions[0]->m_centre.y);
    EXPECT_EQ(0, regions[0]->m_containsObstacle);
    ExpectNodesOwnedOnce();
    EXPECT_EQ(0, graph->CountRegionEdges());
}

TEST_F(RegionLinksTest, MergedRegionTakesTheVisitedIdAndKeepsItsNeighbours)
{
    const int32_t a = AddRegion(0, 0, 1, 4);
    const int32_t b = AddRegion(1, 0, 1, 4);
    Attributes other;
    other.costTag = 2;
    const int32_t c = AddRegion(2, 0, 2, 4, other);
    Link({a, b, c});
    MergeAll();
    ASSERT_NE(nullptr, graph->GetRegion(a));
    EXPECT_EQ(nullptr, graph->GetRegion(b));
    EXPECT_EQ(8, graph->GetRegion(a)->m_sizeX);
    EXPECT_EQ(16, graph->GetRegion(a)->m_sizeY);
    EXPECT_EQ(b, graph->GetNextFreeRegionId());
    ASSERT_NE(nullptr, EdgeBetween(a, c));
    EXPECT_EQ(16, EdgeBetween(a, c)->m_border);
    EXPECT_NE(nullptr, EdgeBetween(c, a));
    ExpectNodesOwnedOnce();
}

// Pairs of touching regions that must stay apart.
TEST_F(RegionLinksTest, UnequalOrOversizedNeighboursAreNotMerged)
{
    struct Case
    {
        const char* name;
        int32_t nx, ny;
        Attributes a, b;
    };
    Attributes road;
    road.flags = 8;
    Attributes higher;
    higher.z = 1.75f;
    Attributes tagged;
    tagged.costTag = 4;
    Attributes dearer;
    dearer.costFactor = 1.2f;
    Attributes obstacle;
    obstacle.obstacle = 1;
    Attributes ledge;
    ledge.ledge = 1;
    Attributes water;
    water.flags = 0x400;
    const Case cases[] = {
        {"32 x 32 pair", 8, 8, {}, {}},         {"narrow road pair", 1, 4, road, road},
        {"height", 1, 1, {}, higher},           {"cost tag", 1, 1, {}, tagged},
        {"cost factor", 1, 1, {}, dearer},      {"type", 1, 1, {}, water},
        {"obstacle", 1, 1, obstacle, obstacle}, {"ledge", 1, 1, ledge, ledge},
    };
    for (const Case& c : cases)
    {
        Reset(nullptr);
        const int32_t a = AddRegion(0, 0, c.nx, c.ny, c.a);
        const int32_t b = AddRegion(c.nx, 0, c.nx, c.ny, c.b);
        Link({a, b});
        ASSERT_NE(nullptr, EdgeBetween(a, b)) << c.name;
        MergeAll();
        EXPECT_EQ(2u, Regions().size()) << c.name;
    }
}

TEST_F(RegionLinksTest, PairTouchingOverAShorterBorderIsNotMerged)
{
    const int32_t a = AddRegion(0, 0, 1, 2);
    const int32_t b = AddRegion(1, 0, 1, 1);
    Link({a, b});
    MergeAll();
    EXPECT_EQ(2u, Regions().size());
    // The same pair merges once it shares a whole side.
    const int32_t c = AddRegion(1, 1, 1, 1);
    Link({a, b, c});
    MergeAll();
    ASSERT_EQ(1u, Regions().size());
    EXPECT_EQ(8, Regions()[0]->m_sizeX);
    EXPECT_EQ(8, Regions()[0]->m_sizeY);
    ExpectNodesOwnedOnce();
}

TEST_F(RegionLinksTest, RoadRegionsMergeWithinTheRatio)
{
    Attributes road;
    road.flags = 8;
    road.costFactor = 0.5f;
    const int32_t a = AddRegion(0, 0, 2, 2, road);
    const int32_t b = AddRegion(2, 0, 1, 2, road);
    Link({a, b});
    MergeAll();
    ASSERT_EQ(1u, Regions().size());
    EXPECT_EQ(12, Regions()[0]->m_sizeX);
    EXPECT_FLOAT_EQ(0.5f, Regions()[0]->m_costFactor);
}

TEST_F(RegionLinksTest, ListModeMergesOnlyTheListedRegionsAndWhatTheyBecome)
{
    const int32_t a = AddRegion(0, 0, 1, 1);
    const int32_t b = AddRegion(1, 0, 1, 1);
    const int32_t c = AddRegion(2, 0, 1, 1);
    const int32_t d = AddRegion(0, 3, 1, 1);
    const int32_t e = AddRegion(1, 3, 1, 1);
    Link({a, b, c, d, e});
    GraphVector<int32_t> list = List({a});
    GraphVector<int32_t> links = List({});
    grid.MergeRegions(&list, list.size(), false, links);
    // a took b, then the merged region took c (under b's id, the oldest
    // free one); d and e were not named.
    EXPECT_EQ(3u, Regions().size());
    EXPECT_EQ(nullptr, graph->GetRegion(a));
    ASSERT_NE(nullptr, graph->GetRegion(b));
    EXPECT_EQ(12, graph->GetRegion(b)->m_sizeX);
    EXPECT_EQ(a, graph->GetNextFreeRegionId());
    EXPECT_NE(nullptr, graph->GetRegion(d));
    EXPECT_NE(nullptr, graph->GetRegion(e));
    EXPECT_TRUE(links.empty());
}

class LinkRegionReattachTest : public RegionLinksTest
{
protected:
    // A link region whose one node hangs E above the ground cell (1, 1).
    int32_t AddLinkRegion()
    {
        const int32_t id = graph->GetNextFreeRegionId();
        const Vec3 at = Cell(1, 1, float(E));
        GraphNode node(graph->GetNextFreeNodeIndex(), at, 16, 1.0f);
        node.m_regionId = int16_t(id);
        graph->AddNode(node);
        NavMesh* link = graph->CreateRegion(at, Vec3(3, 3, 3), int16_t(id), 1, 16, 0, 0, 1.0f);
        link->m_nodes.push_back(node.m_index);
        graph->AddRegion(link);
        return id;
    }

    std::vector<const GraphEdge*> JumpEdges() const
    {
        std::vector<const GraphEdge*> edges;
        for (int32_t id = 0; id < graph->GetRegionSlotCount(); ++id)
            if (graph->GetRegion(id) != nullptr)
                for (const GraphEdge& edge : graph->GetRegionEdges(id))
                    if (edge.m_flags == 0x30)
                        edges.push_back(&edge);
        return edges;
    }
};

TEST_F(LinkRegionReattachTest, GroundRegionGetsTheJumpEdgeWhenNoTowerStandsBeside)
{
    const int32_t ground = AddRegion(0, 0, 2, 2);
    const int32_t link = AddLinkRegion();
    grid.RelinkLinkRegions(List({link, 77}));
    const std::vector<const GraphEdge*> edges = JumpEdges();
    ASSERT_EQ(2u, edges.size());
    const GraphEdge* edge = EdgeBetween(ground, link);
    ASSERT_NE(nullptr, edge);
    EXPECT_EQ(4, edge->m_border);
    EXPECT_EQ(0u, edge->m_costTag);
    EXPECT_FLOAT_EQ(6.0f, edge->m_point.x);
    EXPECT_FLOAT_EQ(0.0f, edge->m_point.z);
    EXPECT_NEAR(std::sqrt(4.0f + 4.0f + 16.0f), edge->m_cost, 1e-5f);
}

TEST_F(LinkRegionReattachTest, TowerRegionBesideTheGroundTakesTheJumpEdge)
{
    const int32_t ground = AddRegion(0, 0, 2, 2);
    Attributes tower;
    tower.costTag = 1u << NavMeshCostIds::GetTypeId(UtfString("tower"));
    tower.obstacle = 1;
    const int32_t towerRegion = AddRegion(2, 0, 1, 2, tower);
    Link({ground});
    const int32_t link = AddLinkRegion();
    grid.RelinkLinkRegions(List({link}));
    ASSERT_EQ(2u, JumpEdges().size());
    EXPECT_NE(nullptr, EdgeBetween(towerRegion, link));
    EXPECT_EQ(nullptr, EdgeBetween(ground, link));
}

TEST_F(LinkRegionReattachTest, LinkRegionWithoutGroundBelowStaysAlone)
{
    AddRegion(3, 3, 1, 1);
    const int32_t link = AddLinkRegion();
    grid.RelinkLinkRegions(List({link}));
    EXPECT_EQ(0, graph->CountRegionEdges());
}
} // namespace
