// labels: unit
// Rectangle region growing over hand-built cells: what joins a rectangle,
// what keeps cells apart, and the pass that takes them.
#include "HandBuiltGraph.h"

using namespace HandBuiltGraph;

namespace
{
class RegionGrowth : public ::testing::Test
{
protected:
    void SetUp() override { build.Reset(nullptr); }

    // One pass over every cell; the ids it created.
    std::vector<int32_t> Pass(int32_t minSide)
    {
        GraphVector<int32_t> cells(GraphAllocator<int32_t>(build.graph->GetAllocator()));
        for (int32_t i = 0; i < build.graph->GetNodeCount(); ++i)
            cells.push_back(i);
        GraphVector<int32_t> out(GraphAllocator<int32_t>(build.graph->GetAllocator()));
        build.grid.GrowRegions(minSide, cells, cells.size(), out);
        return std::vector<int32_t>(out.begin(), out.end());
    }
    std::vector<int32_t> AllPasses()
    {
        std::vector<int32_t> ids;
        for (int32_t side = 10; side >= 1; --side)
        {
            const std::vector<int32_t> pass = Pass(side);
            ids.insert(ids.end(), pass.begin(), pass.end());
        }
        return ids;
    }
    void Square(int32_t n, const Attributes& a = Attributes())
    {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j)
                build.AddCell(i, j, a);
    }
    const NavMesh& Region(int32_t id) const { return *build.graph->GetRegion(id); }

    Builder build;
};

TEST_F(RegionGrowth, LargeFloorsAreCutIntoSquaresOfTenAtMost)
{
    Square(12);
    const std::vector<int32_t> ids = AllPasses();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(40, Region(ids.front()).m_sizeX);
    EXPECT_EQ(40, Region(ids.front()).m_sizeY);
    size_t covered = 0;
    for (const int32_t id : ids)
    {
        EXPECT_LE(Region(id).m_sizeX, 40);
        EXPECT_LE(Region(id).m_sizeY, 40);
        covered += Region(id).m_nodes.size();
    }
    EXPECT_EQ(144u, covered);
}

TEST_F(RegionGrowth, RoadRectanglesStopAtFiveCells)
{
    Attributes road;
    road.flags = 0x8;
    Square(8, road);
    for (int32_t side = 10; side >= 6; --side)
        EXPECT_TRUE(Pass(side).empty()) << side;
    const std::vector<int32_t> ids = Pass(5);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(20, Region(ids[0]).m_sizeX);
    EXPECT_EQ(20, Region(ids[0]).m_sizeY);
}

TEST_F(RegionGrowth, ALoneCellIsTakenOnlyByTheLastPass)
{
    build.AddCell(0, 0);
    for (int32_t side = 10; side >= 2; --side)
        EXPECT_TRUE(Pass(side).empty()) << side;
    const std::vector<int32_t> ids = Pass(1);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(4, Region(ids[0]).m_sizeX);
    EXPECT_EQ(0, Region(ids[0]).m_ledgeMark);
}

TEST_F(RegionGrowth, LedgeCellBecomesItsOwnMarkedRegionInTheFirstPass)
{
    Square(4);
    build.graph->GetNode(5).m_flags |= 0x200;
    const std::vector<int32_t> ids = Pass(10);
    ASSERT_EQ(1u, ids.size());
    const NavMesh& region = Region(ids[0]);
    EXPECT_EQ(1, region.m_ledgeMark);
    EXPECT_EQ(4, region.m_sizeX);
    ASSERT_EQ(1u, region.m_nodes.size());
    EXPECT_EQ(5, region.m_nodes[0]);
    EXPECT_EQ(ids[0], build.graph->GetNode(5).m_regionId);
}

TEST_F(RegionGrowth, CellsThatNeverSeedStayOutside)
{
    for (const uint16_t flags : {uint16_t(0x2), uint16_t(0x400), uint16_t(0x2000), uint16_t(0x24)})
    {
        SCOPED_TRACE(flags);
        build.Reset(nullptr);
        Attributes a;
        a.flags = flags;
        Square(3, a);
        EXPECT_TRUE(AllPasses().empty());
    }
    // Near a drop, chunk-builder ground is still covered.
    build.Reset(nullptr);
    Attributes chunk;
    chunk.flags = 0x4020;
    Square(3, chunk);
    EXPECT_EQ(1u, AllPasses().size());
}

// What keeps a second cell out of the seed's rectangle, beside it on x.
TEST_F(RegionGrowth, MismatchingNeighboursEndTheRectangle)
{
    struct Case
    {
        const char* what;
        Attributes other;
        size_t regions;
    };
    Attributes high;
    high.z = 2.0f;
    Attributes near;
    near.z = 1.5f;
    Attributes flags;
    flags.flags = 0x4 | 0x1000;
    Attributes ignoredBits;
    ignoredBits.flags = 0x4 | 0x40 | 0x100;
    Attributes tag;
    tag.costTag = 2;
    Attributes cost;
    cost.costFactor = 0.5f;
    const Case cases[] = {{"height 2", high, 2},           {"height 1.5", near, 1}, {"flags", flags, 2},
                          {"bits 6 to 8", ignoredBits, 1}, {"cost tag", tag, 2},    {"cost factor", cost, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        build.Reset(nullptr);
        build.AddCell(0, 0);
        build.AddCell(0, 1);
        build.AddCell(1, 0, c.other);
        build.AddCell(1, 1, c.other);
        EXPECT_EQ(c.regions, AllPasses().size());
    }
}

TEST_F(RegionGrowth, RegionTypeKeepsTheMinimumCornersIgnoredBits)
{
    Attributes marked;
    marked.flags = 0x4 | 0x80;
    build.AddCell(0, 0, marked);
    build.AddCell(0, 1);
    build.AddCell(1, 0);
    build.AddCell(1, 1);
    const std::vector<int32_t> ids = AllPasses();
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(0x84, Region(ids[0]).m_type);
}

TEST_F(RegionGrowth, MissingNodeEdgePreventsTheSquare)
{
    Square(2);
    build.graph->RemoveEdge(0, 2);
    for (const int32_t id : AllPasses())
        EXPECT_FALSE(Region(id).m_sizeX == 8 && Region(id).m_sizeY == 8);
}

TEST_F(RegionGrowth, AssignedCellsAreNeverTakenAgain)
{
    Square(2);
    EXPECT_EQ(1u, AllPasses().size());
    EXPECT_TRUE(AllPasses().empty());
    GraphVector<int32_t> none(GraphAllocator<int32_t>(build.graph->GetAllocator()));
    build.grid.GrowRegions(1, none, 0, none);
    EXPECT_EQ(1, build.graph->GetRegionSlotCount());
}
} // namespace
