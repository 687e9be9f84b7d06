// labels: unit
#include "NavLevelFixtures.h"

#include "support/TestEnv.h"
#include "varn/base/Errors.h"

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace NavLevel;

namespace
{
class GraphGeneration : public NavLevelFixture
{
protected:
    // Flood fill from the ground cell at (x, y), alone, into an empty graph.
    void FloodFrom(float x, float y, float z)
    {
        PrepareEmpty();
        physics->LockRead();
        grid.AddSurfaceNode(Vec3(x, y, z), 0x4, 1.0f);
        physics->UnlockRead();
    }
    // The cost of the edge a -> b; -1 without one.
    float EdgeCost(const GraphNode& a, const GraphNode& b) const
    {
        for (const GraphEdge& edge : Graph().GetNodeEdges(a.m_index))
        {
            if (edge.GetTo() == b.m_index)
                return edge.m_cost;
        }
        return -1.0f;
    }
    bool Linked(const GraphNode& a, const GraphNode& b) const { return EdgeCost(a, b) >= 0.0f; }
};

TEST_F(GraphGeneration, FlatFloorGivesOneLinkedCellPerLatticePointAndOneSquareRegion)
{
    FlatFloor();
    Sample();
    ASSERT_EQ(100, Graph().GetNodeCount());
    // 10 x 10 cells: 180 neighbour pairs, stored both ways.
    EXPECT_EQ(360, CountEdges());
    EXPECT_EQ(100, CountFlagged(0x4));
    EXPECT_EQ(0, CountFlagged(0x20));
    const GraphNode* corner = NodeAt(2, 2);
    ASSERT_NE(nullptr, corner);
    EXPECT_FLOAT_EQ(0.0f, corner->m_position.z);
    EXPECT_FLOAT_EQ(1.0f, corner->m_costFactor);
    const GraphEdge& edge = Graph().GetNodeEdges(corner->m_index).front();
    EXPECT_FLOAT_EQ(4.0f, edge.m_cost);
    EXPECT_EQ(0x10u, edge.m_flags);
    EXPECT_EQ(4, edge.m_border);

    GrowAll();
    ASSERT_EQ(1, CountRegions());
    const NavMesh& region = *Graph().GetRegion(0);
    EXPECT_EQ(40, region.m_sizeX);
    EXPECT_EQ(40, region.m_sizeY);
    EXPECT_FLOAT_EQ(20.0f, region.m_centre.x);
    EXPECT_FLOAT_EQ(20.0f, region.m_centre.y);
    EXPECT_EQ(0, region.m_ledgeMark);
    EXPECT_EQ(100u, region.m_nodes.size());
    for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
        EXPECT_EQ(0, Graph().GetNode(i).m_regionId);
}

TEST_F(GraphGeneration, EmptyLevelGivesNoCells)
{
    Sample();
    EXPECT_EQ(0, Graph().GetNodeCount());
    GrowAll();
    EXPECT_EQ(0, Graph().GetRegionSlotCount());
}

// Steps between two floors of 5 x 5 cells: which are linked across, which
// cells are marked as near a drop, how far a flood climbs.
TEST_F(GraphGeneration, StepsLinkUpToTwoAndMarkAboveThree)
{
    struct Case
    {
        float rise;
        int32_t edges;
        int32_t nearDrop;
        int32_t floodedUp;
    };
    // Within the floors 2 x 80 edge entries; a linked step adds 5 pairs.
    // Heights are kept whole, so the 3.5 step stands 4 high. The upper cells
    // find the lower ground; the lower cells' probe starts inside the step,
    // whose hit at distance 0 reports the probe's start, 4 up, so they are
    // marked too.
    const Case cases[] = {{2.0f, 170, 0, 50}, {3.0f, 160, 0, 50}, {3.5f, 160, 10, 25}, {4.0f, 160, 10, 25}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rise);
        TearDown();
        SetUp();
        Step(c.rise);
        Sample();
        ASSERT_EQ(50, Graph().GetNodeCount());
        EXPECT_EQ(c.edges, CountEdges());
        EXPECT_EQ(c.nearDrop, CountFlagged(0x20));
        const GraphNode* low = NodeAt(18, 10, 0);
        const GraphNode* high = NodeAt(22, 10, c.rise);
        ASSERT_TRUE(low != nullptr && high != nullptr);
        EXPECT_EQ(c.rise <= 2.0f, Linked(*low, *high));
        if (c.rise <= 2.0f)
        {
            EXPECT_NEAR(std::sqrt(20.0f), EdgeCost(*low, *high), 1e-4f);
        }
        if (c.nearDrop > 0)
        {
            EXPECT_NE(0, high->m_flags & 0x20);
        }

        grid.DestroyGraph();
        FloodFrom(2, 2, 0);
        EXPECT_EQ(c.floodedUp, Graph().GetNodeCount());
    }
}

TEST_F(GraphGeneration, FloodFollowsAStepDownOfTwoButNotOfThree)
{
    for (const float rise : {2.0f, 3.0f})
    {
        SCOPED_TRACE(rise);
        TearDown();
        SetUp();
        Step(rise);
        FloodFrom(38, 2, rise);
        EXPECT_EQ(rise <= 2.0f ? 50 : 25, Graph().GetNodeCount());
    }
}

TEST_F(GraphGeneration, WallStopsTheFloodAndAHoleHasNoCell)
{
    WallAndHole();
    FloodFrom(2, 2, 0);
    // The five rows south of the wall, less the hole.
    EXPECT_EQ(49, Graph().GetNodeCount());
    EXPECT_EQ(nullptr, NodeAt(26, 6));
    // Ground without any floor under one corner is no drop.
    EXPECT_EQ(0, CountFlagged(0x20));

    grid.DestroyGraph();
    Sample();
    EXPECT_EQ(99, Graph().GetNodeCount());
    const GraphNode* besideHole = NodeAt(22, 6);
    ASSERT_NE(nullptr, besideHole);
    EXPECT_EQ(3u, Graph().GetNodeEdges(besideHole->m_index).size());
}

TEST_F(GraphGeneration, RoadOverWorldTakesTheRoadMultiplierAndSmallRegions)
{
    RoadStrip(0.5f);
    Sample();
    ASSERT_EQ(100, Graph().GetNodeCount());
    EXPECT_EQ(20, CountFlagged(0x8));
    EXPECT_EQ(80, CountFlagged(0x4));
    const GraphNode* road = NodeAt(18, 10);
    const GraphNode* ground = NodeAt(10, 10);
    ASSERT_TRUE(road != nullptr && ground != nullptr);
    EXPECT_EQ(0x8, road->m_flags);
    EXPECT_FLOAT_EQ(0.5f, road->m_costFactor);
    EXPECT_FLOAT_EQ(0.0f, road->m_position.z);
    EXPECT_FLOAT_EQ(1.0f, ground->m_costFactor);

    GrowAll();
    int32_t roadCells = 0;
    for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
    {
        const NavMesh* region = Graph().GetRegion(id);
        ASSERT_NE(nullptr, region);
        if ((region->m_type & 0x8) == 0)
            continue;
        EXPECT_LE(region->m_sizeX, 20);
        EXPECT_LE(region->m_sizeY, 20);
        EXPECT_FLOAT_EQ(0.5f, region->m_costFactor);
        roadCells += static_cast<int32_t>(region->m_nodes.size());
    }
    EXPECT_EQ(20, roadCells);
}

TEST_F(GraphGeneration, RoadOverChunkBuilderGround)
{
    struct Case
    {
        float multiplier;
        float expected;
    };
    // Without a node culler the road costs 0.8 over chunk-builder ground.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{-1.0f, 0.8f}})
    {
        SCOPED_TRACE(c.multiplier);
        TearDown();
        SetUp();
        RoadStrip(c.multiplier, Grid::GROUP_CHUNK_BUILDER);
        Sample();
        const GraphNode* road = NodeAt(22, 10);
        const GraphNode* ground = NodeAt(30, 10);
        ASSERT_TRUE(road != nullptr && ground != nullptr);
        EXPECT_EQ(0x4008, road->m_flags);
        EXPECT_FLOAT_EQ(c.expected, road->m_costFactor);
        EXPECT_EQ(0x4000, ground->m_flags);
        EXPECT_FLOAT_EQ(1.0f, ground->m_costFactor);
    }
}

TEST_F(GraphGeneration, WorldRoadWithoutNodeCullerKeepsCostOne)
{
    RoadStrip(-1.0f);
    Sample();
    const GraphNode* road = NodeAt(18, 10);
    ASSERT_NE(nullptr, road);
    EXPECT_EQ(0x8, road->m_flags);
    EXPECT_FLOAT_EQ(1.0f, road->m_costFactor);
}

TEST_F(GraphGeneration, WaterAndWorldBlockerSurfacesGiveUnlinkedCellsOutsideRegions)
{
    Slab(Grid::GROUP_WATER, 0, 0, 12, 12, 0);
    Slab(Grid::GROUP_WORLD_BLOCKER, 100, 0, 112, 12, 0);
    Sample();
    ASSERT_EQ(18, Graph().GetNodeCount());
    EXPECT_EQ(9, CountFlagged(0x400));
    EXPECT_EQ(9, CountFlagged(0x2));
    // The linking sweep looks through both to the ground under them.
    EXPECT_EQ(0, CountEdges());
    GrowAll();
    EXPECT_EQ(0, Graph().GetRegionSlotCount());
}

// The slope limit is 50 degrees; the contact normal of a tilted box carries
// float noise, so the steep ramp stands a degree past the limit.
TEST_F(GraphGeneration, GroundSteeperThanFiftyDegreesGivesNoCell)
{
    Ramp(10, 10, 0, 24, 49.0f);
    Ramp(110, 10, 0, 24, 51.0f);
    Sample();

    EXPECT_NE(nullptr, NodeAt(10, 10, 0));
    EXPECT_EQ(nullptr, NodeAt(110, 10, 0));
}

TEST_F(GraphGeneration, ChunkBuilderCellNearADropLosesItsChunkBit)
{
    // A chunk-builder floor ending 1 beyond its last cells, a floor 5 lower
    // beside it.
    Slab(Grid::GROUP_CHUNK_BUILDER, 0, 0, 19, 20, 5, 7);
    Slab(Grid::GROUP_WORLD, 19, 0, 40, 20, 0);
    Sample();
    const GraphNode* edge = NodeAt(18, 10, 5);
    const GraphNode* inner = NodeAt(10, 10, 5);
    ASSERT_TRUE(edge != nullptr && inner != nullptr);
    EXPECT_EQ(0x20, edge->m_flags);
    EXPECT_EQ(0x4000, inner->m_flags);
}

TEST_F(GraphGeneration, TowerRegionKeepsTheObstacleHeight)
{
    const uint32_t tower = Tower();
    Sample();
    // The tower's top is world-blocker ground.
    const GraphNode* top = NodeAt(14, 14, 30);
    ASSERT_NE(nullptr, top);
    EXPECT_NE(0, top->m_flags & 0x2);
    EXPECT_FLOAT_EQ(30.0f, top->m_position.z);
    // A unit standing on the floor's corner cells.
    for (const float x : {2.0f, 6.0f})
    {
        for (const float y : {2.0f, 6.0f})
        {
            const GraphNode* cell = NodeAt(x, y);
            ASSERT_NE(nullptr, cell);
            Graph().SetNodeObstacle(cell->m_index, 0, tower);
        }
    }
    GrowAll();
    const NavMesh* region = Graph().GetRegion(NodeAt(2, 2)->m_regionId);
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(1, region->m_containsObstacle);
    EXPECT_EQ(4u, region->m_nodes.size());
    // The physics bounds carry a small margin.
    EXPECT_NEAR(30.0f, region->m_obstacleHeight, 0.5f);
}

// The messages the generation logged, in order.
std::vector<std::string> GridLines(const std::string& log)
{
    const std::string source = "engine/varn/graph/Grid:";
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t at = line.find(source);
        const size_t text = line.find(" - ", at);
        if (at != std::string::npos && text != std::string::npos)
            lines.push_back(line.substr(text + 3));
    }
    return lines;
}

class GraphGenerationDriver : public GraphGeneration
{
protected:
    // Every valid cell that region growing may seed lies in exactly one
    // region, whose node list holds it and whose id it carries.
    void ExpectSeedableCellsCoveredOnce()
    {
        std::vector<int32_t> holders(static_cast<size_t>(Graph().GetNodeCount()), 0);
        for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
        {
            const NavMesh* region = Graph().GetRegion(id);
            if (region == nullptr)
                continue;
            for (const int32_t index : region->m_nodes)
            {
                ASSERT_GE(index, 0);
                ++holders[static_cast<size_t>(index)];
                EXPECT_EQ(id, Graph().GetNode(index).m_regionId);
            }
        }
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
        {
            const GraphNode& node = Graph().GetNode(i);
            const uint16_t flags = static_cast<uint16_t>(node.m_flags & 0xFE3F);
            const bool seedable =
                node.IsValid() && ((flags & 0x20) == 0 || (flags & 0x4000) != 0) && (flags & 0x2402) == 0;
            if (seedable)
            {
                EXPECT_EQ(1, holders[static_cast<size_t>(i)]) << "cell " << i;
            }
        }
    }
};

TEST_F(GraphGenerationDriver, LogsEachStepInOrder)
{
    FlatFloor();
    const std::string before = VarnTest::LogText();
    Generate();
    const std::vector<std::string> lines = GridLines(VarnTest::LogSince(before));
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("Starting graph creation", lines[0]);
    EXPECT_EQ("Edges360", lines[1]);
    EXPECT_EQ("Nodes100", lines[2]);
    EXPECT_EQ("Edges360", lines[3]);
    EXPECT_EQ("1", lines[4]);
    EXPECT_EQ("Region :1", lines[5]);
    EXPECT_EQ(0u, lines[6].find("Graph generated in "));
    EXPECT_EQ(lines[6].size() - 5, lines[6].rfind(" sec."));
    ASSERT_EQ(1, CountRegions());
    EXPECT_EQ(100u, Graph().GetRegion(0)->m_nodes.size());
    ExpectSeedableCellsCoveredOnce();
}

TEST_F(GraphGenerationDriver, WithoutLogsTheGraphIsTheSame)
{
    RoadStrip(0.5f);
    const bool logs = enable_logs;
    enable_logs = false;
    const std::string before = VarnTest::LogText();
    Generate();
    const std::string log = VarnTest::LogSince(before);
    enable_logs = logs;
    EXPECT_TRUE(GridLines(log).empty());
    EXPECT_EQ(100, Graph().GetNodeCount());
    EXPECT_EQ(360, CountEdges());
    ExpectSeedableCellsCoveredOnce();
}

TEST_F(GraphGenerationDriver, GroupsMatchingNothingStoreAnEmptyGraph)
{
    FlatFloor();
    for (uint32_t& group : groups)
        group = 31;
    const std::string before = VarnTest::LogText();
    Generate();
    const std::vector<std::string> lines = GridLines(VarnTest::LogSince(before));
    ASSERT_NE(nullptr, grid.GetGraph());
    EXPECT_EQ(0, Graph().GetNodeCount());
    EXPECT_EQ(0, Graph().GetRegionSlotCount());
    EXPECT_EQ(0u, Graph().GetLevelHash());
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("Edges0", lines[1]);
    EXPECT_EQ("Nodes0", lines[2]);
    EXPECT_EQ("0", lines[4]);
    EXPECT_EQ("Region :0", lines[5]);
}

TEST_F(GraphGenerationDriver, LedgesAreMarkedInsideTheTopAndLinkedDownWhenHigh)
{
    for (const float drop : {3.0f, 10.0f})
    {
        SCOPED_TRACE(drop);
        TearDown();
        SetUp();
        Ledge(drop);
        Generate(true);
        // The ledge top is 5 x 5 cells, the floor around it 75; the height
        // links add a node of their own per link region.
        int32_t linkRegions = 0;
        for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
        {
            const NavMesh* region = Graph().GetRegion(id);
            linkRegions += region != nullptr && region->m_type == 16 ? 1 : 0;
        }
        EXPECT_EQ(100, Graph().GetNodeCount() - CountFlagged(0x10));
        EXPECT_EQ(linkRegions, CountFlagged(0x10));
        std::set<int32_t> marked;
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
        {
            const GraphNode& node = Graph().GetNode(i);
            if ((node.m_flags & 0x200) == 0)
                continue;
            marked.insert(i);
            // Only the fully linked cells beside the top's open border.
            EXPECT_FLOAT_EQ(drop, node.m_position.z);
            EXPECT_EQ(4u, Graph().GetNodeEdges(i).size());
            EXPECT_TRUE(node.m_position.x == 14.0f || node.m_position.y == 14.0f);
            const NavMesh* region = Graph().GetRegion(node.m_regionId);
            ASSERT_NE(nullptr, region);
            EXPECT_EQ(1, region->m_ledgeMark);
            EXPECT_EQ(1u, region->m_nodes.size());
        }
        EXPECT_GE(marked.size(), 2u);
        for (const int32_t i : marked)
        {
            for (const GraphEdge& edge : Graph().GetNodeEdges(i))
                EXPECT_EQ(0u, marked.count(edge.GetTo()));
        }
        if (drop > 5.0f)
        {
            EXPECT_GT(linkRegions, 0);
        }
        // The top's open border cells stand more than 3 over the floor only
        // at a drop of 10.
        EXPECT_EQ(drop > 5.0f ? 9 : 0, CountFlagged(0x20));
        ExpectSeedableCellsCoveredOnce();
    }
}

TEST_F(GraphGenerationDriver, WithoutLedgeMarkingNoCellIsALedge)
{
    Ledge(10.0f);
    Generate(false);
    EXPECT_EQ(0, CountFlagged(0x200));
}

TEST_F(GraphGenerationDriver, FootprintRebuildKeepsEveryCellInOneRegion)
{
    const uint32_t tower = Tower();
    Generate();
    ExpectSeedableCellsCoveredOnce();
    std::vector<int32_t> footprint;
    for (const float x : {2.0f, 6.0f})
    {
        for (const float y : {2.0f, 6.0f})
        {
            const GraphNode* cell = NodeAt(x, y);
            ASSERT_NE(nullptr, cell);
            Graph().SetNodeObstacle(cell->m_index, 1, tower);
            footprint.push_back(cell->m_index);
        }
    }
    grid.RebuildNodeRegions(footprint.data(), footprint.size());
    ExpectSeedableCellsCoveredOnce();
    const NavMesh* region = Graph().GetRegion(NodeAt(2, 2)->m_regionId);
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(1, region->m_containsObstacle);
    EXPECT_EQ(1u, region->m_costTag);
}
} // namespace
