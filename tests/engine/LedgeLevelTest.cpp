// labels: unit
// Height links of generated graphs: a ledge over a floor 3 and 10 lower, and
// the link regions after the ground under them is rebuilt.
#include "HandBuiltGraph.h"
#include "NavLevelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace Varn;
using NavLevel::CELL;

class LedgeLevelTest : public NavLevel::NavLevelFixture
{
protected:
    // The link region's edges, expected to be one to a ledge region at the
    // ledge's height and one to ground at the floor's.
    void ExpectLinkJoinsLedgeAndFloor(const NavMesh& link, float drop)
    {
        SCOPED_TRACE(link.m_id);
        EXPECT_EQ(3, link.m_sizeX);
        EXPECT_EQ(3, link.m_sizeY);
        EXPECT_EQ(1, link.m_containsObstacle);
        EXPECT_FLOAT_EQ(drop + float(CELL), link.m_centre.z);
        ASSERT_EQ(1u, link.m_nodes.size());
        EXPECT_EQ(16, Graph().GetNode(link.m_nodes[0]).m_flags);
        EXPECT_EQ(link.m_id, Graph().GetNode(link.m_nodes[0]).m_regionId);
        const GraphEdgeList& edges = Graph().GetRegionEdges(link.m_id);
        ASSERT_EQ(2u, edges.size());
        int ledges = 0;
        int floors = 0;
        for (const GraphEdge& edge : edges)
        {
            EXPECT_TRUE(edge.m_flags == 0x30 || edge.m_flags == 0x22) << edge.m_flags;
            EXPECT_EQ(4, edge.m_border);
            const NavMesh& other = *Graph().GetRegion(edge.m_to);
            if (other.m_ledgeMark != 0)
            {
                ++ledges;
                EXPECT_FLOAT_EQ(drop, other.m_centre.z);
            }
            else
            {
                ++floors;
                EXPECT_FLOAT_EQ(0.0f, other.m_centre.z);
            }
        }
        EXPECT_EQ(1, ledges);
        EXPECT_EQ(1, floors);
    }

    // Generation over a ledge `drop` above the floor: each ledge cell is a
    // one-cell region, and every link region joins one to the floor.
    void CheckLedgeLinks(float drop)
    {
        Ledge(drop);
        Generate(true);
        const std::vector<NavMesh*> ledges = [this]
        {
            std::vector<NavMesh*> marked;
            for (NavMesh* region : HandBuiltGraph::Regions(Graph()))
                if (region->m_ledgeMark != 0)
                    marked.push_back(region);
            return marked;
        }();
        ASSERT_FALSE(ledges.empty());
        for (const NavMesh* ledge : ledges)
        {
            EXPECT_EQ(int16_t(CELL), ledge->m_sizeX);
            EXPECT_EQ(int16_t(CELL), ledge->m_sizeY);
            EXPECT_FLOAT_EQ(drop, ledge->m_centre.z);
        }
        const std::vector<NavMesh*> links = HandBuiltGraph::RegionsOfType(Graph(), 16);
        ASSERT_FALSE(links.empty());
        for (const NavMesh* link : links)
            ExpectLinkJoinsLedgeAndFloor(*link, drop);
        HandBuiltGraph::ExpectSeedableNodesOwnedOnce(Graph());
    }
};

TEST_F(LedgeLevelTest, LedgeThreeAboveTheFloorLinksDown)
{
    CheckLedgeLinks(3.0f);
}

TEST_F(LedgeLevelTest, LedgeTenAboveTheFloorLinksDown)
{
    CheckLedgeLinks(10.0f);
}

TEST_F(LedgeLevelTest, LinkRegionsStayAttachedWhenTheFloorIsRebuilt)
{
    Ledge(10.0f);
    Generate(true);
    const std::vector<NavMesh*> links = HandBuiltGraph::RegionsOfType(Graph(), 16);
    ASSERT_FALSE(links.empty());
    // Rebuild every floor region that some link lands on.
    std::vector<int32_t> nodes;
    for (const NavMesh* link : links)
        for (const GraphEdge& edge : Graph().GetRegionEdges(link->m_id))
            if (Graph().GetRegion(edge.m_to)->m_ledgeMark == 0)
                Graph().GetRegion(edge.m_to)->CollectNodes(nodes);
    ASSERT_FALSE(nodes.empty());
    grid.RebuildNodeRegions(nodes.data(), nodes.size());
    HandBuiltGraph::ExpectSeedableNodesOwnedOnce(Graph());
    for (const NavMesh* link : HandBuiltGraph::RegionsOfType(Graph(), 16))
    {
        SCOPED_TRACE(link->m_id);
        int jumps = 0;
        for (const GraphEdge& edge : Graph().GetRegionEdges(link->m_id))
        {
            const NavMesh& other = *Graph().GetRegion(edge.m_to);
            if (other.m_ledgeMark == 0)
            {
                ++jumps;
                EXPECT_EQ(0x30u, edge.m_flags);
                EXPECT_FLOAT_EQ(0.0f, other.m_centre.z);
            }
        }
        EXPECT_EQ(1, jumps);
    }
}
} // namespace
