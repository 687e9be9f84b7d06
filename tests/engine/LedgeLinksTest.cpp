// labels: unit
// Ground probes over real physics and the height links they let a ledge
// region make, on graphs built by hand over static boxes.
#include "HandBuiltGraph.h"
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PhysicsTest;
using namespace HandBuiltGraph;

namespace
{
class LedgeLinksTest : public PhysicsFixture, public Builder
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        Reset(physics.get());
    }

    // A static box of the group spanning [x0, x1] x [y0, y1] x [z0, z1].
    void Box(float x0, float x1, float y0, float y1, float z0, float z1, uint8_t group = 6)
    {
        ASSERT_NE(nullptr,
                  Create(nextEntity++, MakeBox(x1 - x0, y1 - y0, z1 - z0), PhysicsObject::CREATE_STATIC,
                         Vec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f), Vec3(1, 1, 1), group));
    }

    int32_t AddNode(int32_t i, int32_t j, float z)
    {
        Attributes a;
        a.z = z;
        return AddCell(i, j, a);
    }

    // Floor cells of i, j in [-4, 4] at height z as one region, the cell
    // (0, 0) left out; the ledge is a one-cell region over that cell.
    void PillarLevel(float top, float base = 0.0f)
    {
        Box(-40, 40, -40, 40, base - 2, base);
        Box(0, 4, 0, 4, base, top);
        std::vector<int32_t> floor;
        for (int32_t i = -4; i <= 4; ++i)
            for (int32_t j = -4; j <= 4; ++j)
                if (i != 0 || j != 0)
                    floor.push_back(AddNode(i, j, base));
        floorRegion = AddRegionOver(floor, Vec3(2, 2, base), 36, 36);
        Attributes ledge;
        ledge.z = top;
        ledge.ledge = 1;
        ledgeRegion = AddRegionOver({AddNode(0, 0, top)}, Cell(0, 0, top), E, E, ledge);
    }

    uint32_t nextEntity = 1;
    int32_t floorRegion = -1;
    int32_t ledgeRegion = -1;
};

TEST_F(LedgeLinksTest, SweepFindsGroundOfItsGroupAndJudgesTheSlope)
{
    Box(-20, 20, -20, 20, -2, 0);
    Box(30, 40, -5, 5, -2, 1, 7);
    int32_t distance = -1;
    Vec3 hit(9, 9, 9);
    ASSERT_TRUE(
        Grid::SweepToWalkableGround(*physics, Vec3(2, 3, 10), Vec3(2, 3, -10), distance, 6, hit, 20.0f));
    EXPECT_EQ(8, distance);
    EXPECT_FLOAT_EQ(2.0f, hit.x);
    EXPECT_FLOAT_EQ(3.0f, hit.y);
    EXPECT_NEAR(0.0f, hit.z, 1e-3f);
    // Another group's ground, or none, is no hit and writes nothing.
    hit = Vec3(9, 9, 9);
    EXPECT_FALSE(
        Grid::SweepToWalkableGround(*physics, Vec3(35, 0, 10), Vec3(35, 0, -10), distance, 6, hit, 20.0f));
    EXPECT_FALSE(
        Grid::SweepToWalkableGround(*physics, Vec3(100, 0, 10), Vec3(100, 0, -10), distance, 6, hit, 20.0f));
    EXPECT_FLOAT_EQ(9.0f, hit.z);
    // Starting inside the ground is a hit at distance 0.
    distance = -1;
    Grid::SweepToWalkableGround(*physics, Vec3(2, 3, -0.5f), Vec3(2, 3, -10), distance, 6, hit, 20.0f);
    EXPECT_EQ(0, distance);
}

TEST_F(LedgeLinksTest, SweepRefusesGroundAsSteepAsTheLimit)
{
    // A slab tilted 30 degrees about x.
    const float angle = 30.0f * 3.1415927f / 180.0f;
    const Quat tilt(std::cos(angle / 2), std::sin(angle / 2), 0, 0);
    ASSERT_NE(nullptr, physics->CreateObject(1, MakeBox(40, 40, 2), 6, PhysicsObject::CREATE_STATIC,
                                             physics->GetDefaultMaterial(), Vec3(0, 0, -1), tilt,
                                             Vec3(1, 1, 1), 0xFFFFFFFFu));
    int32_t distance = 0;
    Vec3 hit;
    EXPECT_FALSE(
        Grid::SweepToWalkableGround(*physics, Vec3(0, 0, 20), Vec3(0, 0, -20), distance, 6, hit, 20.0f));
    EXPECT_TRUE(
        Grid::SweepToWalkableGround(*physics, Vec3(0, 0, 20), Vec3(0, 0, -20), distance, 6, hit, 31.0f));
}

TEST_F(LedgeLinksTest, HeightBreaksUnderTheLine)
{
    // A floor at 0 with a pit 3 deep at x 20..30; beyond a gap at y 20..30,
    // a floor whose first 10 units along y lie 2 lower.
    Box(-20, 20, -20, 20, -2, 0);
    Box(20, 30, -20, 20, -5, -3);
    Box(30, 60, -20, 20, -2, 0);
    Box(-20, 60, 40, 80, -2, 0);
    Box(-20, 60, 30, 40, -4, -2);
    physics->LockRead();
    EXPECT_FALSE(grid.HasHeightBreak(Vec3(2, 2, 0), Vec3(14, 2, 0))) << "flat floor";
    EXPECT_FALSE(grid.HasHeightBreak(Vec3(2, 2, 0), Vec3(2, 2, 0))) << "one point";
    EXPECT_TRUE(grid.HasHeightBreak(Vec3(26, 2, 0), Vec3(26, 2, 0))) << "the start itself is tested";
    EXPECT_TRUE(grid.HasHeightBreak(Vec3(2, 2, 0), Vec3(42, 2, 0))) << "a drop of 3 on the way";
    EXPECT_FALSE(grid.HasHeightBreak(Vec3(2, 50, 0), Vec3(2, 22, 0))) << "a drop of 2 and a hole";
    physics->UnlockRead();
}

TEST_F(LedgeLinksTest, HeightBreakProbesAtTheStartsHeightWhereverItLies)
{
    // A floor at -20 with a pit 3 deeper under the middle of the line.
    Box(-20, 12, -20, 20, -22, -20);
    Box(12, 20, -20, 20, -25, -23);
    Box(20, 60, -20, 20, -22, -20);
    physics->LockRead();
    EXPECT_FALSE(grid.HasHeightBreak(Vec3(2, 2, -20), Vec3(10, 2, -20)));
    EXPECT_TRUE(grid.HasHeightBreak(Vec3(2, 2, -20), Vec3(42, 2, -20)));
    physics->UnlockRead();
}

TEST_F(LedgeLinksTest, LandingSnapsToTheCellCentreOnEitherSideOfZero)
{
    Box(-40, 40, -40, 40, -2, 0);
    physics->LockRead();
    // Landings at 5.3 and -5.3 along either axis.
    const struct
    {
        float x, y, dx, dy;
        float expectedX;
        float expectedY;
    } cases[] = {
        {1.3f, 2, 4, 0, 6, 2}, {-1.3f, 2, -4, 0, -6, 2}, {2, 1.3f, 0, 4, 2, 6}, {2, -1.3f, 0, -4, 2, -6}};
    for (const auto& c : cases)
    {
        Vec3 start(c.x, c.y, 0);
        Vec3 landing;
        int32_t cell = 7;
        EXPECT_EQ(-1, grid.ProbeLanding(start, Vec3(c.dx, c.dy, 0), landing, 2, cell));
        EXPECT_FLOAT_EQ(2.0f, start.z) << "the start is raised";
        EXPECT_EQ(-1, cell) << "no cell in an empty graph";
        EXPECT_FLOAT_EQ(c.expectedX, landing.x) << c.x;
        EXPECT_FLOAT_EQ(c.expectedY, landing.y) << c.y;
        EXPECT_FLOAT_EQ(0.0f, landing.z);
    }
    physics->UnlockRead();
}

TEST_F(LedgeLinksTest, ProbeLandingReportsTheRegionOfTheCellLandedOn)
{
    PillarLevel(10);
    physics->LockRead();
    Vec3 start(2, 4, 10);
    Vec3 landing;
    int32_t cell = -1;
    EXPECT_EQ(floorRegion, grid.ProbeLanding(start, Vec3(0, 8, 0), landing, 2, cell));
    EXPECT_EQ(graph->FindNodeAt(Cell(0, 3, 0)).m_index, cell);
    EXPECT_FLOAT_EQ(14.0f, landing.y);

    // A cell on an obstacle is no landing.
    graph->GetNode(cell).m_obstacleEntity = 99;
    start = Vec3(2, 4, 10);
    EXPECT_EQ(-1, grid.ProbeLanding(start, Vec3(0, 8, 0), landing, 2, cell));
    EXPECT_EQ(-1, cell);
    // A cell of no region is reported, with no region.
    graph->GetNode(graph->FindNodeAt(Cell(0, -2, 0)).m_index).m_regionId = -1;
    start = Vec3(2, 0, 10);
    EXPECT_EQ(-1, grid.ProbeLanding(start, Vec3(0, -8, 0), landing, 2, cell));
    EXPECT_EQ(graph->FindNodeAt(Cell(0, -2, 0)).m_index, cell);
    physics->UnlockRead();
}

TEST_F(LedgeLinksTest, ProbeLandingFailsOverAWallOrADeepDrop)
{
    PillarLevel(10);
    Box(4, 5, -10, 10, 0, 30);
    Box(-40, 40, -60, -41, -40, -30);
    physics->LockRead();
    Vec3 start(4, 2, 10);
    Vec3 landing;
    int32_t cell = 0;
    EXPECT_EQ(-1, grid.ProbeLanding(start, Vec3(8, 0, 0), landing, 2, cell)) << "wall";
    start = Vec3(2, -36, 10);
    EXPECT_EQ(-1, grid.ProbeLanding(start, Vec3(0, -12, 0), landing, 3, cell)) << "ground 40 below";
    physics->UnlockRead();
}

TEST_F(LedgeLinksTest, LedgeOverLowFloorLinksEachSideAndOneCorner)
{
    PillarLevel(10);
    GraphVector<int32_t> ids(GraphAllocator<int32_t>(graph->GetAllocator()));
    ids.insert(ids.end(), {ledgeRegion, floorRegion, ledgeRegion, 55});
    const int32_t nodesBefore = graph->GetNodeCount();
    grid.LinkLedgeRegions(ids, ids.size());
    EXPECT_EQ(std::vector<int32_t>({floorRegion, ledgeRegion, 55}),
              std::vector<int32_t>(ids.begin(), ids.end()));

    const std::vector<NavMesh*> links = RegionsOfType(16);
    ASSERT_EQ(5u, links.size());
    EXPECT_EQ(nodesBefore + 5, graph->GetNodeCount());
    const struct
    {
        Vec3 at;
        uint32_t flags;
        float extra;
    } expected[] = {{Vec3(2, 12, 14), 0x30, 0},
                    {Vec3(2, -8, 14), 0x30, 0},
                    {Vec3(12, 2, 14), 0x22, 0},
                    {Vec3(-8, 2, 14), 0x22, 0},
                    {Vec3(16, -12, 14), 0x30, 9}};
    for (size_t n = 0; n < 5; ++n)
    {
        const NavMesh& link = *links[n];
        EXPECT_FLOAT_EQ(expected[n].at.x, link.m_centre.x) << n;
        EXPECT_FLOAT_EQ(expected[n].at.y, link.m_centre.y) << n;
        EXPECT_FLOAT_EQ(expected[n].at.z, link.m_centre.z) << n;
        EXPECT_EQ(3, link.m_sizeX);
        EXPECT_EQ(1, link.m_containsObstacle);
        ASSERT_EQ(1u, link.m_nodes.size());
        const GraphNode& node = graph->GetNode(link.m_nodes[0]);
        EXPECT_EQ(16, node.m_flags);
        EXPECT_EQ(link.m_id, node.m_regionId);
        const GraphEdge* fromLedge = EdgeBetween(ledgeRegion, link.m_id);
        const GraphEdge* fromFloor = EdgeBetween(floorRegion, link.m_id);
        ASSERT_NE(nullptr, fromLedge) << n;
        ASSERT_NE(nullptr, fromFloor) << n;
        EXPECT_EQ(expected[n].flags, fromLedge->m_flags) << n;
        EXPECT_EQ(expected[n].flags, fromFloor->m_flags) << n;
        EXPECT_EQ(4, fromLedge->m_border);
        EXPECT_NEAR((Cell(0, 0, 10) - expected[n].at).Length() + expected[n].extra, fromLedge->m_cost, 1e-4f);
        EXPECT_NEAR((Vec3(2, 2, 0) - expected[n].at).Length() + expected[n].extra, fromFloor->m_cost, 1e-4f);
        EXPECT_NE(nullptr, EdgeBetween(link.m_id, ledgeRegion)) << "undirected";
    }
}

TEST_F(LedgeLinksTest, DiagonalLinksReachNoFurtherThanTenDown)
{
    PillarLevel(12);
    GraphVector<int32_t> ids = List({ledgeRegion});
    grid.LinkLedgeRegions(ids, ids.size());
    const std::vector<NavMesh*> links = RegionsOfType(16);
    ASSERT_EQ(4u, links.size());
    for (const NavMesh* link : links)
        EXPECT_TRUE(link->m_centre.x == 2.0f || link->m_centre.y == 2.0f) << "straight only";
}

TEST_F(LedgeLinksTest, LinkPointsStayACellAwayFromHeightZero)
{
    // Taking off at -4 puts the link point at 0, which moves up to E.
    PillarLevel(-4, -14);
    GraphVector<int32_t> ids = List({ledgeRegion});
    grid.LinkLedgeRegions(ids, ids.size());
    const std::vector<NavMesh*> links = RegionsOfType(16);
    ASSERT_EQ(5u, links.size());
    for (const NavMesh* link : links)
        EXPECT_FLOAT_EQ(float(E), link->m_centre.z);
}

TEST_F(LedgeLinksTest, LedgeLinksNeedADropOrABreak)
{
    // Two units down, with no break on the way: walkable without a link.
    PillarLevel(2);
    GraphVector<int32_t> ids(GraphAllocator<int32_t>(graph->GetAllocator()));
    ids.push_back(ledgeRegion);
    grid.LinkLedgeRegions(ids, ids.size());
    EXPECT_TRUE(RegionsOfType(16).empty());
}

TEST_F(LedgeLinksTest, LedgeWithAllSidesLinkedToLargeRegionsMakesNoLinks)
{
    PillarLevel(10);
    graph->GetRegion(ledgeRegion)->m_sideLinks = SIDE_MAX_X | SIDE_MIN_X | SIDE_MAX_Y | SIDE_MIN_Y;
    graph->AddRegionEdge(GraphEdge(ledgeRegion, floorRegion, 1.0f));
    grid.LinkLedgeRegion(*graph->GetRegion(ledgeRegion));
    EXPECT_TRUE(RegionsOfType(16).empty());
    // A floor region of a single cell beside it lifts the respect.
    graph->GetRegion(floorRegion)->m_sizeX = E;
    graph->GetRegion(floorRegion)->m_sizeY = E;
    physics->LockRead();
    grid.LinkLedgeRegion(*graph->GetRegion(ledgeRegion));
    physics->UnlockRead();
    EXPECT_EQ(5u, RegionsOfType(16).size());
}
} // namespace
