// labels: unit
// Units routed back onto their path: joined at the nearest segment when the
// way is free, through the graph's crossings when it is far or blocked,
// retried (naming the formation's leader) while the world is not ready, and
// the curve built over the route with hops and rounded corners; on a hand-made
// lattice of regions and on graphs generated from physics levels.
#include <gtest/gtest.h>

#include "engine/NavLevelFixtures.h"
#include "engine/PhysicsTestSupport.h"
#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Bezier.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::MovementComp;
using Tarvik::PathPlannerSingleData;
using Tarvik::PathPlannerSystem;
using Vec3 = Varn::Math::Vector3<float>;

const char* const ROUTE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "marker"
	TeamComp
	{
		team "1"
	}
}
)";

constexpr int32_t ROUTE_COLS = 16;
constexpr int32_t ROUTE_ROWS = 12;

Vec3 RouteCell(int32_t i, int32_t j)
{
    return Vec3(4.0f * static_cast<float>(i) + 2.0f, 4.0f * static_cast<float>(j) + 2.0f, 0.0f);
}

// A lattice of one-cell regions, each joined to its four neighbours at the
// middle of their shared border.
void BuildRouteLattice(Varn::SparseGraph& graph)
{
    for (int32_t j = 0; j < ROUTE_ROWS; ++j)
    {
        for (int32_t i = 0; i < ROUTE_COLS; ++i)
        {
            const int32_t id = j * ROUTE_COLS + i;
            Varn::GraphNode node(id, RouteCell(i, j), 4, 1.0f);
            node.m_regionId = static_cast<int16_t>(id);
            node.m_assigned = 1;
            graph.AddNode(node);
            Varn::NavMesh* region = graph.CreateRegion(RouteCell(i, j), Vec3(4, 4, 0),
                                                       static_cast<int16_t>(id), 0, 4, 0, 0, 1.0f);
            region->m_nodes.push_back(id);
            graph.AddRegion(region);
        }
    }
    for (int32_t j = 0; j < ROUTE_ROWS; ++j)
    {
        for (int32_t i = 0; i < ROUTE_COLS; ++i)
        {
            const int32_t id = j * ROUTE_COLS + i;
            if (i + 1 < ROUTE_COLS)
            {
                Varn::GraphEdge edge(id, id + 1, 4.0f);
                edge.m_point = RouteCell(i, j) + Vec3(2, 0, 0);
                edge.m_flags = Varn::EDGE_ALONG_X;
                edge.m_border = 4;
                graph.AddRegionEdge(edge);
            }
            if (j + 1 < ROUTE_ROWS)
            {
                Varn::GraphEdge edge(id, id + ROUTE_COLS, 4.0f);
                edge.m_point = RouteCell(i, j) + Vec3(0, 2, 0);
                edge.m_flags = Varn::EDGE_ALONG_Y;
                edge.m_border = 4;
                graph.AddRegionEdge(edge);
            }
        }
    }
}

// Records the planner's retries.
class RouteListener : public Varn::Cms::Node
{
public:
    RouteListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::UpdateUnitMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& update = static_cast<const Tarvik::UpdateUnitMsg&>(message);
                            retries.emplace_back(update.m_pathName.c_str(), update.m_unitId);
                        });
    }

    std::vector<std::pair<std::string, uint32_t>> retries;
};

// A game world with the path planner over a registry of paths, a listener
// of its retries and paths along the row y = 6 whose end entity stands on
// their last point.
class RouteWorld
{
protected:
    static constexpr float ROW_Y = 6.0f;

    virtual ~RouteWorld() = default;
    // The region the path points at the position are stored with.
    virtual int32_t RegionAt(const Vec3& at) = 0;

    void MakeWorld()
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), ROUTE_BLUEPRINTS));
        m_world = m_maker.Make();
    }
    void StartPlanner()
    {
        m_planner = new PathPlannerSystem(m_world.get());
        m_planner->GetHelperLogic().SetPathPlannerData(&m_registry);
        m_router->RegisterNode(m_planner.get());
        m_router->RegisterNode(m_listener.get());
    }
    void StopPlanner()
    {
        m_router->UnregisterNode(m_planner.get());
        m_router->UnregisterNode(m_listener.get());
        m_world->GetGrid()->DestroyGraph();
    }

    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    Varn::Entity Make(const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("marker"), transform, 0);
    }
    // A path along y = ROW_Y through the x values, walk points unless kinds
    // are given; its end entity stands on the last point.
    PathPlannerSingleData* AddPath(const char* name, const std::vector<float>& xs,
                                   const std::vector<uint16_t>& kinds = {}, const std::vector<float>& zs = {})
    {
        const Varn::Entity start = Make(Vec3(xs.front(), ROW_Y, 0));
        const Varn::Entity end = Make(Vec3(xs.back(), ROW_Y, 0));
        PathPlannerSingleData* path =
            m_registry.AddPath(Varn::UtfString(name), start.id, end.id, {}, {4}, 0, false,
                               PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
        std::vector<Tarvik::PathPlannerPathPointData> points;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const Vec3 at(xs[i], ROW_Y, zs.empty() ? 0.0f : zs[i]);
            points.emplace_back(RegionAt(at), at, 0, kinds.empty() ? uint16_t(1) : kinds[i], 0);
        }
        path->SetPathPoints(points.data(), static_cast<uint32_t>(points.size()));
        return path;
    }
    // A unit with a movement component at the position.
    uint32_t Unit(const Vec3& at)
    {
        const Varn::Entity entity = Make(at);
        MovementComp* movement = m_world->GetEntitiesState()->Add<MovementComp>(entity);
        EXPECT_NE(nullptr, movement);
        return entity.id;
    }
    MovementComp& Movement(uint32_t entity)
    {
        return *m_world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(entity));
    }
    void Route(uint32_t unit, const char* path = "wave")
    {
        m_planner->OnUpdateUnitMsg(Tarvik::UpdateUnitMsg(Varn::UtfString(path), unit));
    }
    std::vector<Vec3> Points(uint32_t unit)
    {
        std::vector<Vec3> out;
        for (const Tarvik::PathPoint& point : Movement(unit).m_pathPoints)
            out.push_back(point.m_position);
        return out;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<RouteListener> m_listener{new RouteListener()};
    Tarvik::PathPlannerData m_registry;
};

// The route world over the lattice, with the path "wave" through the points
// at x = 2, 14, 26, 38, 50, 62.
class UnitRouteTest : public testing::Test, protected RouteWorld
{
protected:
    void SetUp() override
    {
        MakeWorld();
        ASSERT_FALSE(HasFatalFailure());
        Varn::SparseGraph lattice(false, 4);
        BuildRouteLattice(lattice);
        Varn::MemoryStream stream;
        ASSERT_TRUE(lattice.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
        StartPlanner();
        const std::vector<float> xs = {2, 14, 26, 38, 50, 62};
        AddPath("wave", xs);
    }
    void TearDown() override { StopPlanner(); }

    int32_t RegionAt(const Vec3& at) override
    {
        return static_cast<int32_t>(at.y) / 4 * ROUTE_COLS + static_cast<int32_t>(at.x) / 4;
    }
    // Delivers what the planner posted within the delay.
    void Deliver(float seconds)
    {
        m_router->Update(seconds);
        m_router->Update(0.0f);
    }
    // The route's last entries: the path points from x on and the end.
    static void ExpectTail(const std::vector<Vec3>& route, const std::vector<float>& xs)
    {
        ASSERT_GE(route.size(), xs.size());
        const size_t first = route.size() - xs.size();
        for (size_t i = 0; i < xs.size(); ++i)
        {
            EXPECT_FLOAT_EQ(xs[i], route[first + i].x) << i;
            EXPECT_FLOAT_EQ(ROW_Y, route[first + i].y) << i;
        }
    }
};

TEST_F(UnitRouteTest, ANearUnitJoinsTheNearestSegmentAndAFartherOneComesThroughTheCrossings)
{
    // 5 from the path: straight onto the end of the segment (26, 38).
    const uint32_t near = Unit(Vec3(30, 11, 0));
    Movement(near).m_velocity = Vec3(1, 1, 1);
    Movement(near).m_currentPathPoint = 3;
    Route(near);
    const std::vector<Vec3> nearRoute = Points(near);
    ASSERT_EQ(3u, nearRoute.size());
    ExpectTail(nearRoute, {38, 50, 62});
    EXPECT_EQ(0, Movement(near).m_currentPathPoint);
    EXPECT_FLOAT_EQ(1.0f, Movement(near).m_velocity.x);
    // The joint at 50 gets handles along the line, min(22, 12) / 3 long;
    // the route's two ends keep their controls.
    const Varn::Math::Bezier& curve = Movement(near).m_pathCurve;
    ASSERT_EQ(2u, curve.GetCurveCount());
    EXPECT_FLOAT_EQ(38.0f, curve.GetCurve(0).control1.x);
    EXPECT_FLOAT_EQ(46.0f, curve.GetCurve(0).control2.x);
    EXPECT_FLOAT_EQ(54.0f, curve.GetCurve(1).control1.x);
    EXPECT_FLOAT_EQ(62.0f, curve.GetCurve(1).control2.x);
    EXPECT_FLOAT_EQ(ROW_Y, curve.GetCurve(1).control1.y);

    // 15 from it: a search, the crossings (kind 1, off the path), then the
    // same join.
    const uint32_t far = Unit(Vec3(30, 21, 0));
    Movement(far).m_velocity = Vec3(1, 1, 1);
    Route(far);
    const std::vector<Vec3> farRoute = Points(far);
    ASSERT_GT(farRoute.size(), 3u);
    ExpectTail(farRoute, {38, 50, 62});
    EXPECT_GT(farRoute.front().y, ROW_Y);
    for (const Tarvik::PathPoint& point : Movement(far).m_pathPoints)
        EXPECT_EQ(1u, point.m_kind);
    EXPECT_FLOAT_EQ(0.0f, Movement(far).m_velocity.x);
    EXPECT_TRUE(m_listener->retries.empty());
}

TEST_F(UnitRouteTest, AUnitBeyondEverySegmentJoinsWhereACrossingFirstComesNearThePath)
{
    const uint32_t unit = Unit(Vec3(30, 42, 0));
    Route(unit);
    const std::vector<Vec3> route = Points(unit);
    ASSERT_GT(route.size(), 2u);
    // Crossings until one lies within 12 of a path point; the path from
    // that point on; the end.
    size_t firstOnPath = 0;
    while (firstOnPath < route.size() && route[firstOnPath].y != ROW_Y)
        ++firstOnPath;
    ASSERT_GT(firstOnPath, 0u);
    ASSERT_LT(firstOnPath, route.size());
    const Vec3 lastCrossing = route[firstOnPath - 1];
    const Vec3 join = route[firstOnPath];
    EXPECT_LT((lastCrossing - join).Length(), 12.0f);
    for (size_t i = 0; i + 1 < firstOnPath; ++i)
        EXPECT_GT(route[i].y - ROW_Y, 12.0f - 4.0f) << i;
    EXPECT_FLOAT_EQ(62.0f, route.back().x);
}

TEST_F(UnitRouteTest, AFormationIsRoutedThroughItsLeaderAndRetriesNameTheLeader)
{
    const uint32_t leader = Unit(Vec3(30, 11, 0));
    const uint32_t member = Unit(Vec3(34, 11, 0));
    Movement(member).m_formationLeader = leader;
    Route(member);
    ExpectTail(Points(leader), {38, 50, 62});
    EXPECT_TRUE(Movement(member).m_pathPoints.empty());

    // A jumping or crawling leader: the same message again a second later,
    // for the leader.
    for (bool MovementComp::*busy : {&MovementComp::m_jumping, &MovementComp::m_crawling})
    {
        const uint32_t busyLeader = Unit(Vec3(30, 11, 0));
        const uint32_t busyMember = Unit(Vec3(34, 11, 0));
        Movement(busyMember).m_formationLeader = busyLeader;
        Movement(busyLeader).*busy = true;
        m_listener->retries.clear();
        Route(busyMember);
        EXPECT_TRUE(Movement(busyLeader).m_pathPoints.empty());
        Deliver(0.9f);
        EXPECT_TRUE(m_listener->retries.empty());
        // Landed or out from under before the retry: it routes and asks no more.
        Movement(busyLeader).*busy = false;
        Deliver(0.2f);
        EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"wave", busyLeader}}), m_listener->retries);
    }
}

TEST_F(UnitRouteTest, UnitsThatCannotBeRoutedNowAreRetriedOrLeftAlone)
{
    // A path without points yet: again in a second.
    m_registry.AddPath(Varn::UtfString("empty"), Make(Vec3(2, 6, 0)).id, Make(Vec3(62, 6, 0)).id, {}, {4}, 0,
                       false, PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
    const uint32_t unit = Unit(Vec3(30, 11, 0));
    Route(unit, "empty");
    Deliver(1.1f);
    EXPECT_EQ(1u, m_listener->retries.size());

    // A move type that owns the unit, a path nobody registered: nothing. (The
    // first unit's retry reaches the planner and keeps coming back each
    // second while its path has no points.)
    m_listener->retries.clear();
    const uint32_t other = Unit(Vec3(34, 11, 0));
    Movement(other).m_types = MovementComp::MOVE_SPOT_MOVE;
    Route(other);
    Movement(other).m_types = 0;
    Route(other, "missing");
    Deliver(1.1f);
    EXPECT_TRUE(Movement(other).m_pathPoints.empty());
    for (const auto& retry : m_listener->retries)
        EXPECT_EQ(unit, retry.second) << retry.first;
}

TEST_F(UnitRouteTest, AFailedSearchLeavesTheRouteEmptyAndRetriesAfterARandomDelay)
{
    // The unit's cell cut off from its four neighbours.
    const int32_t island = RegionAt(Vec3(30, 42, 0));
    for (const int32_t neighbour : {island - 1, island + 1, island - ROUTE_COLS, island + ROUTE_COLS})
    {
        Graph().RemoveRegionEdge(island, neighbour);
        Graph().RemoveRegionEdge(neighbour, island);
    }
    const uint32_t unit = Unit(Vec3(30, 42, 0));
    Movement(unit).m_pathPoints.resize(2);
    Route(unit);
    EXPECT_TRUE(Movement(unit).m_pathPoints.empty());
    Deliver(0.099f);
    EXPECT_TRUE(m_listener->retries.empty());
    Deliver(0.91f);
    EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"wave", unit}}), m_listener->retries);
}

TEST_F(UnitRouteTest, AUnitWhoseRegionIsGoneKeepsItsRouteAndOneOutsideEveryRegionWaits)
{
    const uint32_t unit = Unit(Vec3(30, 42, 0));
    Tarvik::PathPoint old;
    old.m_position = Vec3(1, 2, 3);
    Movement(unit).m_pathPoints.push_back(old);
    Movement(unit).m_currentPathPoint = 7;

    // A rebuild removed its region: not passable, nothing changes, no retry.
    Graph().RemoveRegion(RegionAt(Vec3(30, 42, 0)));
    Route(unit);
    Deliver(1.1f);
    ASSERT_EQ(1u, Movement(unit).m_pathPoints.size());
    EXPECT_EQ(7, Movement(unit).m_currentPathPoint);
    EXPECT_TRUE(m_listener->retries.empty());

    // Its grid node in no region: the old route back, logged, retried later.
    Graph().FindNodeAt(Vec3(30, 42, 0)).m_regionId = -1;
    LogCapture log;
    Route(unit);
    EXPECT_NE(std::string::npos, log.Take().find("Wrong path - wait for next one!!!"));
    ASSERT_EQ(1u, Movement(unit).m_pathPoints.size());
    EXPECT_EQ(7, Movement(unit).m_currentPathPoint);
    Deliver(1.1f);
    EXPECT_EQ(1u, m_listener->retries.size());
}

TEST_F(UnitRouteTest, ATwoPointPathNearItsLastPointLeadsToTheEnd)
{
    AddPath("short", {2, 14});
    const uint32_t unit = Unit(Vec3(18, 6, 0));
    Route(unit, "short");
    const std::vector<Vec3> route = Points(unit);
    ASSERT_EQ(2u, route.size());
    EXPECT_FLOAT_EQ(14.0f, route[0].x);
    EXPECT_FLOAT_EQ(14.0f, route[1].x);
}

TEST_F(UnitRouteTest, ABlockerBetweenUnitAndPathSendsTheUnitThroughTheGraph)
{
    const uint8_t blocker = Varn::Physics::GroupIdFromName(Varn::UtfString("world_blocker"));
    Varn::Physics* physics = m_world->GetPhysics();
    ASSERT_NE(nullptr, physics->CreateObject(5000, PhysicsTest::MakeBox(20, 1, 10), blocker,
                                             Varn::PhysicsObject::CREATE_STATIC,
                                             physics->GetDefaultMaterial(), Vec3(30, 8.5f, 2),
                                             Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
    const uint32_t unit = Unit(Vec3(30, 11, 0));
    Route(unit);
    // Unblocked, the unit walks straight onto (38, 6); blocked, it takes the
    // crossings of its region path first.
    const std::vector<Vec3> route = Points(unit);
    ASSERT_GT(route.size(), 3u);
    ExpectTail(route, {38, 50, 62});
    EXPECT_NE(38.0f, route.front().x);
}

TEST_F(UnitRouteTest, TheSweepStopsAtEveryBlockingGroupButNotAtTeamFourGroundUnits)
{
    Varn::Physics* physics = m_world->GetPhysics();
    const uint32_t mask = []
    {
        uint32_t bits = 0;
        for (const char* name : {"world", "destructible", "nav_blocker", "chunk", "world_blocker",
                                 "laser_fence", "destructor", "chunk_builder", "ground_unit"})
            bits |= 1u << Varn::Physics::GroupIdFromName(Varn::UtfString(name));
        return bits;
    }();
    uint32_t entity = 6000;
    float x = 10.0f;
    for (const char* name : {"world", "destructible", "nav_blocker", "chunk", "world_blocker", "laser_fence",
                             "destructor", "chunk_builder"})
    {
        SCOPED_TRACE(name);
        const uint8_t group = Varn::Physics::GroupIdFromName(Varn::UtfString(name));
        ASSERT_NE(nullptr, physics->CreateObject(
                               entity++, PhysicsTest::MakeBox(1, 1, 6), group,
                               Varn::PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(),
                               Vec3(x, 20, 2), Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
        Vec3 hit(-1, -1, -1);
        physics->LockRead();
        EXPECT_TRUE(m_planner->SweepForBlocker(Vec3(x, 10, 2), Vec3(x, 30, 2), mask, 0, hit));
        // Diagonal too: the box turns to look along the way.
        EXPECT_TRUE(m_planner->SweepForBlocker(Vec3(x - 6, 14, 2), Vec3(x + 6, 26, 2), mask, 0, hit));
        physics->UnlockRead();
        EXPECT_NEAR(x, hit.x, 3.0f);
        x += 8.0f;
    }

    // A ground unit of team 4 is walked through; of another team it blocks.
    const uint8_t groundUnit = Varn::Physics::GroupIdFromName(Varn::UtfString("ground_unit"));
    const Varn::Entity friendly = Make(Vec3(90, 20, 2));
    m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(friendly)->m_team = 4;
    ASSERT_NE(nullptr, physics->CreateObject(friendly.id, PhysicsTest::MakeBox(1, 1, 6), groundUnit,
                                             Varn::PhysicsObject::CREATE_STATIC,
                                             physics->GetDefaultMaterial(), Vec3(90, 20, 2),
                                             Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
    Vec3 hit;
    physics->LockRead();
    EXPECT_FALSE(m_planner->SweepForBlocker(Vec3(90, 10, 2), Vec3(90, 30, 2), mask, 0, hit));
    physics->UnlockRead();
    m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(friendly)->m_team = 1;
    physics->LockRead();
    EXPECT_TRUE(m_planner->SweepForBlocker(Vec3(90, 10, 2), Vec3(90, 30, 2), mask, 0, hit));
    // Nothing in the way, or too short a way to matter.
    EXPECT_FALSE(m_planner->SweepForBlocker(Vec3(95, 10, 2), Vec3(95, 30, 2), mask, 0, hit));
    EXPECT_FALSE(m_planner->SweepForBlocker(Vec3(90, 19.5f, 2), Vec3(90, 20.5f, 2), mask, 0, hit));
    physics->UnlockRead();
}

TEST_F(UnitRouteTest, ATakeOffHopsOverItsApexUnlessItHasNoLanding)
{
    // Take-off at 38, apex at 50 (height 6), the end as landing.
    AddPath("hop", {2, 14, 26, 38, 50, 62}, {1, 1, 1, 2, 4, 1}, {0, 0, 0, 0, 6, 0});
    const uint32_t unit = Unit(Vec3(30, 11, 0));
    Route(unit, "hop");
    const Varn::Math::Bezier& curve = Movement(unit).m_pathCurve;
    ASSERT_EQ(2u, curve.GetCurveCount());
    const Varn::Math::BezierCurve& up = curve.GetCurve(0);
    const Varn::Math::BezierCurve& down = curve.GetCurve(1);
    EXPECT_FLOAT_EQ(3.0f, up.control1.z);
    EXPECT_FLOAT_EQ(38.0f, up.control1.x);
    EXPECT_FLOAT_EQ(6.0f, up.control2.z);
    EXPECT_FLOAT_EQ(38.0f, up.control2.x);
    EXPECT_FLOAT_EQ(62.0f, down.control1.x);
    EXPECT_FLOAT_EQ(6.0f, down.control1.z);
    EXPECT_FLOAT_EQ(3.0f, down.control2.z);

    // The take-off is the route's last path point: a straight segment on.
    AddPath("late", {2, 14, 26, 38, 50, 62}, {1, 1, 1, 1, 2, 1});
    const uint32_t other = Unit(Vec3(42, 11, 0));
    Route(other, "late");
    ASSERT_EQ(2u, Movement(other).m_pathPoints.size());
    ASSERT_EQ(1u, Movement(other).m_pathCurve.GetCurveCount());
    const Varn::Math::BezierCurve& straight = Movement(other).m_pathCurve.GetCurve(0);
    EXPECT_FLOAT_EQ(50.0f, straight.control1.x);
    EXPECT_FLOAT_EQ(62.0f, straight.control2.x);
}

TEST_F(UnitRouteTest, CornersGetTangentHandlesAndStraightLinesKeepThemOnTheLine)
{
    struct Case
    {
        Vec3 p0, p1, p2;
        Vec3 in, out;
    };
    const float third = 10.0f / 3.0f;
    const float diagonal = third / std::sqrt(2.0f);
    const Case cases[] = {
        // Collinear: back along the line and on along it, min(22, length) / 3.
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(100, 0, 0), Vec3(-third, 0, 0), Vec3(22.0f / 3.0f, 0, 0)},
        // z does not count.
        {Vec3(0, 0, 5), Vec3(10, 0, 0), Vec3(100, 0, -5), Vec3(-third, 0, 0), Vec3(22.0f / 3.0f, 0, 0)},
        // A left turn: handles across the bisector, pointing on round the corner.
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0), Vec3(-diagonal, -diagonal, 0),
         Vec3(diagonal, diagonal, 0)},
        // A right turn.
        {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, -10, 0), Vec3(-diagonal, diagonal, 0),
         Vec3(diagonal, -diagonal, 0)},
    };
    for (const Case& c : cases)
    {
        Vec3 in;
        Vec3 out;
        PathPlannerSystem::ComputeCornerTangents(c.p0, c.p1, c.p2, in, out, 0.0f);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(c.in[k], in[k], 1e-4f) << c.p2.y << " " << k;
            EXPECT_NEAR(c.out[k], out[k], 1e-4f) << c.p2.y << " " << k;
        }
    }
}
} // namespace

// ---- Routes over graphs generated from physics levels ----

namespace
{
// The navigation test levels built in the world's own physics scene, their
// graph generated as the level loader does, with the planner over it.
class UnitRouteLevelTest : public NavLevel::NavLevelFixture, protected RouteWorld
{
protected:
    void SetUp() override
    {
        MakeWorld();
        ASSERT_FALSE(HasFatalFailure());
        physics = m_world->GetPhysics();
        manager = m_world->GetEntityManager();
        for (const auto& group : {std::make_pair(Varn::Grid::GROUP_WORLD_BLOCKER, "world_blocker"),
                                  std::make_pair(Varn::Grid::GROUP_WORLD, "world"),
                                  std::make_pair(Varn::Grid::GROUP_ROAD, "road"),
                                  std::make_pair(Varn::Grid::GROUP_WATER, "water"),
                                  std::make_pair(Varn::Grid::GROUP_CHUNK_BUILDER, "chunk_builder")})
            groups[group.first] = Varn::Physics::GroupIdFromName(Varn::UtfString(group.second));
        StartPlanner();
    }
    void TearDown() override
    {
        StopPlanner();
        physics = nullptr;
        manager = nullptr;
    }

    // The world's graph from the level built so far, and the path "wave"
    // through the x values.
    void GenerateWithPath(const std::vector<float>& xs)
    {
        m_world->GetGrid()->GenerateGraph(NavLevel::CELL, physics.get(), groups, manager.get(), false);
        ASSERT_NE(nullptr, m_world->GetGrid()->GetGraph());
        AddPath("wave", xs);
    }
    int32_t RegionAt(const Vec3& at) override { return RouteWorld::Graph().FindNodeAt(at).m_regionId; }
};

TEST_F(UnitRouteLevelTest, OnAFloorUnitsAtFiveToThirtyApproachThePath)
{
    FlatFloor();
    GenerateWithPath({2, 14, 26, 38});
    struct Case
    {
        float distance;
        bool searched;
        float joinX;
    };
    // Within 10 the unit walks straight onto the end of the nearest segment;
    // beyond it the graph is searched first; at 30 no segment is near
    // enough, and the route joins at the path point nearest to the unit.
    const Case cases[] = {{5, false, 26}, {8, false, 26}, {15, true, 26}, {30, true, 14}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const uint32_t unit = Unit(Vec3(20, ROW_Y + c.distance, 0));
        ASSERT_GE(RegionAt(Vec3(20, ROW_Y + c.distance, 0)), 0);
        Movement(unit).m_velocity = Vec3(1, 1, 1);
        Route(unit);
        const std::vector<Vec3> route = Points(unit);
        ASSERT_GE(route.size(), 2u);
        EXPECT_FLOAT_EQ(38.0f, route.back().x);
        EXPECT_FLOAT_EQ(ROW_Y, route.back().y);
        // The path's own points come after any crossings, from the join on.
        size_t join = 0;
        while (join < route.size() && route[join].y != ROW_Y)
            ++join;
        ASSERT_LT(join, route.size());
        EXPECT_FLOAT_EQ(c.joinX, route[join].x);
        EXPECT_EQ(c.searched ? 0.0f : 1.0f, Movement(unit).m_velocity.x);
        EXPECT_EQ(0, Movement(unit).m_currentPathPoint);
    }
    EXPECT_TRUE(m_listener->retries.empty());
}

TEST_F(UnitRouteLevelTest, AWallBetweenANearUnitAndThePathSendsItRoundTheWall)
{
    FlatFloor();
    // A blocker wall 8 high over x in [12, 28] between the row and the unit
    // 8 from it, which walks straight on without the wall (test above).
    Slab(Varn::Grid::GROUP_WORLD_BLOCKER, 12, 9.5f, 28, 10.5f, 8, 8);
    GenerateWithPath({2, 14, 26, 38});

    // The sweep stops at the wall, and passes beside it.
    const uint32_t mask = []
    {
        uint32_t bits = 0;
        for (const char* name : {"world", "destructible", "nav_blocker", "chunk", "world_blocker",
                                 "laser_fence", "destructor", "chunk_builder"})
            bits |= 1u << Varn::Physics::GroupIdFromName(Varn::UtfString(name));
        return bits;
    }();
    Vec3 hit(-1, -1, -1);
    physics->LockRead();
    EXPECT_TRUE(m_planner->SweepForBlocker(Vec3(20, ROW_Y, 2), Vec3(20, ROW_Y + 8, 2), mask, 0, hit));
    const bool besideBlocked =
        m_planner->SweepForBlocker(Vec3(34, ROW_Y, 2), Vec3(34, ROW_Y + 8, 2), mask, 0, hit);
    physics->UnlockRead();
    EXPECT_NEAR(10.0f, hit.y, 2.5f);
    EXPECT_FALSE(besideBlocked);

    const uint32_t unit = Unit(Vec3(20, ROW_Y + 8, 0));
    ASSERT_GE(RegionAt(Vec3(20, ROW_Y + 8, 0)), 0);
    Movement(unit).m_velocity = Vec3(1, 1, 1);
    Route(unit);
    const std::vector<Vec3> route = Points(unit);
    EXPECT_EQ(0.0f, Movement(unit).m_velocity.x);
    // Crossings round an end of the wall, then the path from the point
    // after the nearest segment, then the end.
    ASSERT_EQ(3u, route.size());
    EXPECT_TRUE(route[0].x <= 12.0f || route[0].x >= 28.0f) << route[0].x;
    EXPECT_NE(ROW_Y, route[0].y);
    EXPECT_FLOAT_EQ(26.0f, route[1].x);
    EXPECT_FLOAT_EQ(38.0f, route[2].x);
    EXPECT_FLOAT_EQ(ROW_Y, route[2].y);
    EXPECT_TRUE(m_listener->retries.empty());
}
} // namespace
