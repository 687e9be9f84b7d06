// labels: unit
// Shooting spots beside a unit's path: the order of lateral offsets and
// steps, the window of path segments searched, the nodes a spot may stand
// on, the reachability sweep that must stay clear beyond the spot on its own
// side, the radius kept, the retry, and the segment projection.
#include "tarvik/SpotWorldSupport.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/entity/NodeMemMgr.h"

#include <cmath>

namespace
{
using SpotTest::Vec3;
using Tarvik::MovementComp;
using Tarvik::PathPlannerSystem;

// The path runs along y = 26 from x = 10 to 20; the unit stands on it at
// x = 11 and the target 100 to its left, so a candidate's offset d from the
// path puts it 100 - d from the target (a little more six further along).
constexpr float PATH_Y = 26.0f;
const Vec3 UNIT_AT(11, PATH_Y, 0);

class ArtillerySpotTest : public SpotTest::SpotWorld
{
protected:
    void SetUp() override
    {
        SpotWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_unit = Unit(UNIT_AT, 5);
        SetPath(m_unit, {Vec3(10, PATH_Y, 0), Vec3(20, PATH_Y, 0)});
        m_target = Make(UNIT_AT + Vec3(0, 100, 0)).id;
    }
    // Searches with the target window [near, far] (weapon ranges near - 6
    // to far + 6); the spot's offset from the path, or NaN without one.
    float Search(float near, float far)
    {
        m_planner->GetArtillerySpotUnits().clear();
        if (Tarvik::TurretComp* turrets = m_world->GetEntitiesState()->Get<Tarvik::TurretComp>(Varn::Entity(m_unit)))
            turrets->m_turrets.clear();
        Arm(m_unit, near - 6.0f, far + 6.0f);
        Vec3 spot;
        if (!m_planner->FindArtillerySpot(m_unit, Movement(m_unit), 4.0f, spot, m_target))
            return std::nanf("");
        EXPECT_NEAR(UNIT_AT.x, spot.x, 1e-4f);
        return spot.y - PATH_Y;
    }
    Varn::GraphNode& NodeAt(float offset) { return Graph().FindNodeAt(Vec3(UNIT_AT.x, PATH_Y + offset, 0)); }

    uint32_t m_unit = 0;
    uint32_t m_target = 0;
};

TEST_F(ArtillerySpotTest, OffsetsMinusOneOneMinusTwoTwoWithLateralStepsSixThenFourThenTwo)
{
    struct Case
    {
        float near;
        float far;
        float offset;
    };
    // Distances at the unit: step 6: 106, 94, 112, 88; step 4: 104, 96,
    // 108, 92; step 2: 102, 98, 104, 96.
    const Case cases[] = {{0, 200, -6},  {90, 100, 6},  {107, 113, -12}, {87, 89, 12},
                          {103, 105, -4}, {101, 102, -2}, {97, 98, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.near << ".." << c.far);
        EXPECT_FLOAT_EQ(c.offset, Search(c.near, c.far));
    }
    EXPECT_TRUE(std::isnan(Search(150, 160)));
    // Without spherical or cylindrical aim volumes nothing is ever in range.
    m_world->GetEntitiesState()->Get<Tarvik::TurretComp>(Varn::Entity(m_unit))->m_turrets.clear();
    Vec3 spot;
    EXPECT_FALSE(m_planner->FindArtillerySpot(m_unit, Movement(m_unit), 4.0f, spot, m_target));
}

TEST_F(ArtillerySpotTest, OnlyNodesWithFourEdgesOfUsableNodesAtTheUnitsHeightTakeASpot)
{
    EXPECT_FLOAT_EQ(-6.0f, Search(0, 200));
    struct Case
    {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const int32_t index = NodeAt(-6).m_index;
    const int32_t below = NodeAt(-10).m_index;
    ASSERT_NE(-1, index);
    ASSERT_NE(-1, below);
    Varn::GraphEdge extra(index, below + 1, 5.0f);
    const Case cases[] = {
        {"three edges", [&] { Graph().GetNodeEdges(index).pop_back(); },
         [&] { Graph().GetNodeEdges(index).push_back(Varn::GraphEdge(index, index - 1, 4.0f)); }},
        {"five edges", [&] { Graph().GetNodeEdges(index).push_back(extra); },
         [&] { Graph().GetNodeEdges(index).pop_back(); }},
        {"flag 0x400", [&] { Graph().GetNode(index).m_flags |= 0x400; },
         [&] { Graph().GetNode(index).m_flags = 4; }},
        {"flag 0x20 next door", [&] { Graph().GetNode(below).m_flags |= 0x20; },
         [&] { Graph().GetNode(below).m_flags = 4; }},
        {"no region next door", [&] { Graph().GetNode(below).m_regionId = -1; },
         [&] { Graph().GetNode(below).m_regionId = 0; }},
        {"no region", [&] { Graph().GetNode(index).m_regionId = -1; },
         [&] { Graph().GetNode(index).m_regionId = 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.spoil();
        EXPECT_FLOAT_EQ(6.0f, Search(0, 200));
        c.mend();
        EXPECT_FLOAT_EQ(-6.0f, Search(0, 200));
    }
    // A unit more than 1 above or below the nodes finds none.
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_unit));
    node->SetPosition(UNIT_AT + Vec3(0, 0, 1.5f));
    EXPECT_TRUE(std::isnan(Search(0, 200)));
    node->SetPosition(UNIT_AT + Vec3(0, 0, 0.5f));
    EXPECT_FLOAT_EQ(-6.0f, Search(0, 200));
}

TEST_F(ArtillerySpotTest, TheWayMustStayClearOneLateralStepBeyondTheSpotOnItsOwnSide)
{
    // A wall 10 to the right of the path: the spot 6 to the right needs the
    // way to 12 clear, so the spot goes left.
    Box("world", Vec3(15, PATH_Y - 10, 2), Vec3(40, 1, 4));
    EXPECT_FLOAT_EQ(6.0f, Search(0, 200));
    // Walls on both sides: the steps of 4 and 2 reach 8 and 4 at most.
    Box("laser_fence", Vec3(15, PATH_Y + 10, 2), Vec3(40, 1, 4));
    EXPECT_FLOAT_EQ(-4.0f, Search(0, 200));
}

TEST_F(ArtillerySpotTest, OnlySegmentsFromBeforeThePointAheadToTenPointsOnAreSearched)
{
    // Points 10 apart along the row; the unit stands on segment 12.
    std::vector<Vec3> points;
    for (int32_t i = 0; i < 15; ++i)
        points.push_back(Vec3(10.0f * static_cast<float>(i) - 110.0f, PATH_Y, 0));
    SetPath(m_unit, points);
    Movement(m_unit).m_currentPathPoint = 2;
    EXPECT_TRUE(std::isnan(Search(0, 200)));
    Movement(m_unit).m_currentPathPoint = 3;
    EXPECT_FLOAT_EQ(-6.0f, Search(0, 200));
    // A point index past the route's end reads nothing beyond it.
    Movement(m_unit).m_currentPathPoint = 40;
    EXPECT_TRUE(std::isnan(Search(0, 200)));
}

TEST_F(ArtillerySpotTest, TheHandlerKeepsTheClearanceLessThreeAndRepeatsEverySecondUntilFound)
{
    Arm(m_unit, 0, 200);
    // Unit size 5: the search keeps radius 5 - 1 and the spot 5 - 3.
    m_planner->GetArtillerySpotUnits().push_back({Vec3(11, 0, 0), 1.0f, 999, -1});
    Send(new Tarvik::FindArtillerySpotOnMapMsg(m_unit, m_target));
    PathPlannerSystem::UnitSpots& spots = m_planner->GetArtillerySpotUnits();
    ASSERT_EQ(2u, spots.size());
    EXPECT_EQ(m_unit, spots.front().unit);
    EXPECT_FLOAT_EQ(2.0f, spots.front().radius);
    EXPECT_FLOAT_EQ(PATH_Y - 6.0f, spots.front().position.y);
    EXPECT_EQ(1u, m_planner->GetSpotCounter());
    EXPECT_TRUE(Alive(spots.front().marker));
    EXPECT_EQ(MovementComp::MOVE_LOOK_FOR_SPOT | 0x4248u, Movement(m_unit).m_types);
    EXPECT_FLOAT_EQ(11.0f, Movement(m_unit).m_separationWeight);
    EXPECT_FLOAT_EQ(PATH_Y - 6.0f, Movement(m_unit).m_targetPosition.y);

    // Held already; then a unit whose target is out of every range.
    Send(new Tarvik::FindArtillerySpotOnMapMsg(m_unit, m_target));
    EXPECT_EQ(2u, spots.size());
    const uint32_t other = Unit(UNIT_AT, 5);
    SetPath(other, {Vec3(10, PATH_Y, 0), Vec3(20, PATH_Y, 0)});
    Arm(other, 0, 20);
    Send(new Tarvik::FindArtillerySpotOnMapMsg(other, m_target));
    Send(new Tarvik::FindArtillerySpotOnMapMsg(other, 0xFFFFFFFFu));
    EXPECT_EQ(2u, spots.size());
    Deliver(0.9f);
    EXPECT_TRUE(m_listener->artilleryRequests.empty());
    Deliver(0.2f);
    ASSERT_EQ(1u, m_listener->artilleryRequests.size());
    EXPECT_EQ(other, m_listener->artilleryRequests[0].m_unitId);
    EXPECT_EQ(m_target, m_listener->artilleryRequests[0].m_targetId);
}

TEST_F(ArtillerySpotTest, ProjectionOntoASegment)
{
    struct Case
    {
        Vec3 a;
        Vec3 b;
        Vec3 p;
        bool on;
        Vec3 out;
    };
    const Case cases[] = {
        // An end point is its own projection.
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 0, 0), true, Vec3(10, 0, 0)},
        // Along an axis: the ordinary projection ahead of a ...
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(4, 3, 0), true, Vec3(4, 0, 0)},
        // ... mirrored behind it, and off the segment beyond b.
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(-4, 3, 0), true, Vec3(4, 0, 0)},
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(14, 0, 0), false, Vec3(14, 0, 0)},
        // Products coordinate by coordinate: (5, -5) from a on the diagonal
        // lands half way, not at a.
        {Vec3(0, 0, 0), Vec3(10, 10, 0), Vec3(5, -5, 0), true, Vec3(5, 5, 0)},
        // Too short a segment.
        {Vec3(0, 0, 0), Vec3(0.5f, 0, 0), Vec3(0.25f, 1, 0), false, Vec3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " onto " << c.b.x << "," << c.b.y);
        Vec3 out(-99, -99, -99);
        EXPECT_EQ(c.on, PathPlannerSystem::ProjectOntoSegment(c.a, c.b, c.p, out));
        if (c.b.x >= 1.0f)
        {
            EXPECT_NEAR(c.out.x, out.x, 1e-4f);
            EXPECT_NEAR(c.out.y, out.y, 1e-4f);
        }
    }
}
} // namespace
