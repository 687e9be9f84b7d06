// labels: unit
// The path graph: shared points, forks and joins, revisited points, the
// node limit, the walk to the first visible nodes; and its manager: paths
// hidden until shown, the one-path-per-tick rebuild that reaches the minimap
// N + 2 ticks after N announcements, finished paths.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/PathGraphRig.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"

#include <cmath>
#include <limits>

namespace PathGraphTestLocal
{
using PathGraphRig::Vec2;
using PathGraphRig::Vec3;
using Tarvik::PathGraph;
using Tarvik::PathGraphNode;

Varn::IdString Id(const char* name)
{
    return Varn::IdString(name);
}

std::vector<std::string> Names(const PathGraphNode* node)
{
    std::vector<std::string> names;
    for (Varn::IdString id : node->m_pathIds)
        names.push_back(id.GetString());
    return names;
}

void Add(PathGraph& graph, const std::string& name, const std::vector<Vec3>& points)
{
    graph.AddPath(*PathGraphRig::Announcement(name, points));
}

// Positions of the nodes a walk found, for one player.
std::vector<Vec3> Walk(PathGraph& graph, const Tarvik::PathScreenProjector& camera,
                       const Varn::Math::Frustum<float>& planes = PathGraphRig::OpenFrustum())
{
    Varn::Vector<Tarvik::PathVisibleNode> out;
    graph.CollectVisibleNodes(planes, camera, 7, out);
    std::vector<Vec3> found;
    for (const Tarvik::PathVisibleNode& seen : out)
    {
        EXPECT_EQ(7u, seen.playerId);
        found.push_back(seen.node->m_position);
    }
    return found;
}

bool Same(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST(PathGraphTest, PathsShareTheirCommonPointsAndForkWhereTheyPart)
{
    PathGraph graph;
    // a and b come from different starts, join at (10, 0), run together to
    // (20, 0) and part there.
    Add(graph, "a", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    Add(graph, "b", {{0, 10, 0}, {10, 0, 0}, {20, 0, 0}, {30, 10, 0}});

    EXPECT_EQ(6u, graph.GetNodeCount());
    const PathGraphNode* join = graph.FindNode({10, 0, 0});
    const PathGraphNode* fork = graph.FindNode({20, 0, 0});
    ASSERT_NE(nullptr, join);
    ASSERT_NE(nullptr, fork);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(join));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(fork));
    EXPECT_EQ(2u, join->m_predecessors.size());
    ASSERT_EQ(2u, fork->m_successors.size());
    EXPECT_TRUE(Same(Vec3(30, 0, 0), fork->m_successors[0]->m_position));
    EXPECT_TRUE(Same(Vec3(30, 10, 0), fork->m_successors[1]->m_position));
    EXPECT_EQ("ab", std::string(fork->GetPathNamesText().c_str()));
    EXPECT_EQ(2u, graph.GetStartNodes().size());
    EXPECT_EQ(2u, graph.GetEndNodes().size());
    EXPECT_TRUE(graph.IsBuilt());

    // A path that starts and ends on points of others adds no start or end.
    Add(graph, "c", {{10, 0, 0}, {15, 5, 0}, {30, 0, 0}});
    EXPECT_EQ(2u, graph.GetStartNodes().size());
    EXPECT_EQ(2u, graph.GetEndNodes().size());
    EXPECT_TRUE(PathGraph::IsUpstream(graph.FindNode({30, 0, 0}), graph.FindNode({0, 10, 0})));
    EXPECT_FALSE(PathGraph::IsUpstream(graph.FindNode({0, 10, 0}), graph.FindNode({30, 0, 0})));

    graph.Clear();
    EXPECT_EQ(0u, graph.GetNodeCount());
    EXPECT_TRUE(graph.GetStartNodes().empty());
    EXPECT_FALSE(graph.IsBuilt());
}

TEST(PathGraphTest, ARevisitedPointIsLinkedOnlyAtItsFirstVisit)
{
    PathGraph graph;
    // B twice (the second time after C), and A given twice in a row.
    Add(graph, "loop", {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {10, 0, 0}, {10, 10, 0}});

    const PathGraphNode* a = graph.FindNode({0, 0, 0});
    const PathGraphNode* b = graph.FindNode({10, 0, 0});
    const PathGraphNode* c = graph.FindNode({20, 0, 0});
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(1u, a->m_successors.size()) << "no self link";
    EXPECT_TRUE(a->m_predecessors.empty());
    EXPECT_TRUE(c->m_successors.empty()) << "the revisit adds no link back to B";
    ASSERT_EQ(2u, b->m_successors.size()) << "the point after the revisit links from B";
    EXPECT_TRUE(Same(Vec3(10, 10, 0), b->m_successors[1]->m_position));
    EXPECT_EQ(1u, b->m_pathIds.size());
}

TEST(PathGraphTest, PointsWithinTheEpsilonAreOneNode)
{
    struct Case
    {
        Vec3 first;
        Vec3 second;
        size_t nodes;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, {1.0f + 1e-7f, 2.0f, 3.0f - 1e-7f}, 1},
        {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, 1},
        {{-5e-8f, 0.0f, 0.0f}, {5e-8f, 0.0f, 0.0f}, 1},
        {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, 2},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1e-6f}, 2},
    };
    for (const Case& c : cases)
    {
        PathGraph graph;
        Add(graph, "p", {c.first, c.second});
        EXPECT_EQ(c.nodes, graph.GetNodeCount()) << c.second.x;
        EXPECT_NE(nullptr, graph.FindNode(c.second));
    }
}

TEST(PathGraphTest, PointsThatAreNotFiniteAreLeftOutAndHugeOnesKept)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PathGraph graph;
    Add(graph, "p", {{0, 0, 0}, {nan, 0, 0}, {inf, 1, 0}, {1e30f, -1e30f, 0}, {-1e30f, 0, 3e38f}});
    EXPECT_EQ(3u, graph.GetNodeCount());
    const PathGraphNode* huge = graph.FindNode({1e30f, -1e30f, 0});
    ASSERT_NE(nullptr, huge);
    EXPECT_TRUE(Same(Vec3(0, 0, 0), huge->m_predecessors[0]->m_position))
        << "the bad points are skipped over";
    EXPECT_NE(nullptr, graph.FindNode({-1e30f, 0, 3e38f}));
}

TEST(PathGraphTest, TheGraphStopsAddingAtTheNodeLimitWithALogLine)
{
    PathGraph graph;
    std::vector<Vec3> points;
    for (int i = 0; i < 4600; ++i)
        points.push_back(Vec3(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f));
    LogCapture log;
    Add(graph, "long", points);
    EXPECT_EQ(Tarvik::PATH_NODE_LIMIT, graph.GetNodeCount());
    EXPECT_NE(std::string::npos, log.Take().find("node limit"));
    EXPECT_TRUE(graph.GetEndNodes().empty()) << "the last point was never reached";

    // Points already in the graph still take a new path.
    Add(graph, "again", {{0, 0, 0}, {1, 0, 0}, {500, 500, 0}});
    EXPECT_EQ(Tarvik::PATH_NODE_LIMIT, graph.GetNodeCount());
    EXPECT_EQ((std::vector<std::string>{"long", "again"}), Names(graph.FindNode({1, 0, 0})));

    graph.Clear();
    Add(graph, "fresh", {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(2u, graph.GetNodeCount()) << "clearing rewinds the pool";
}

TEST(PathGraphTest, AnAnnouncementWithoutPointsFollowsItsSpline)
{
    Tarvik::SplineRecord spline;
    spline.m_points = {{0, 0, 0}, {100, 0, 0}};
    spline.m_firstHandles = {{30, 0, 0}, {100, 0, 0}};
    spline.m_secondHandles = {{0, 0, 0}, {70, 0, 0}};
    Tarvik::SplineLibrary::Instance().Add("path_graph_test_spline", spline);

    PathGraph graph;
    graph.AddPath(*PathGraphRig::Announcement("air", {}, 1, "path_graph_test_spline"));
    EXPECT_GT(graph.GetNodeCount(), 2u);
    EXPECT_NE(nullptr, graph.FindNode({0, 0, 0}));
    EXPECT_NE(nullptr, graph.FindNode({100, 0, 0}));
    EXPECT_EQ(1, graph.GetStartNodes()[0]->m_kind);

    PathGraph unknown;
    unknown.AddPath(*PathGraphRig::Announcement("lost", {}, 1, "no_such_spline"));
    EXPECT_EQ(0u, unknown.GetNodeCount());
    Tarvik::SplineLibrary::Instance().Remove("path_graph_test_spline");
}

TEST(PathGraphTest, TheWalkFindsTheFirstVisibleNodeOfEachBranch)
{
    PathGraph graph;
    graph.SetScreenMargin(0.05f);
    // From off screen (x < 0) onto it; the fork at (-10, 50) sends one
    // branch on screen over (20, 40) and one over (30, 80); a third path
    // stays off screen.
    Add(graph, "a", {{-50, 50, 0}, {-30, 50, 0}, {-10, 50, 0}, {20, 40, 0}, {40, 40, 0}, {60, 40, 0}});
    Add(graph, "b", {{-60, 50, 0}, {-30, 50, 0}, {-10, 50, 0}, {30, 80, 0}, {50, 80, 0}});
    Add(graph, "off", {{-90, 10, 0}, {-80, 10, 0}});
    const PathGraphRig::FlatCamera camera;

    std::vector<Vec3> found = Walk(graph, camera);
    ASSERT_EQ(2u, found.size()) << "the graph alone hides nothing";
    for (const char* name : {"a", "b", "off"})
        graph.ExcludePath(Id(name));
    EXPECT_TRUE(Walk(graph, camera).empty()) << "excluded paths are not walked";

    graph.IncludePath(Id("a"));
    graph.IncludePath(Id("b"));
    graph.IncludePath(Id("off"));
    found = Walk(graph, camera);
    // The first node after a fork is passed over; each found node once,
    // though both starts lead to the fork.
    ASSERT_EQ(2u, found.size());
    EXPECT_TRUE(Same(Vec3(40, 40, 0), found[0]));
    EXPECT_TRUE(Same(Vec3(50, 80, 0), found[1]));

    // A frustum plane that holds only x >= 45 sends the first branch on to
    // its next node.
    Varn::Math::Frustum<float> planes = PathGraphRig::OpenFrustum();
    planes.planes[0].normal = Vec3(1, 0, 0);
    planes.planes[0].d = -45.0f;
    found = Walk(graph, camera, planes);
    ASSERT_EQ(2u, found.size());
    EXPECT_TRUE(Same(Vec3(60, 40, 0), found[0]));
    EXPECT_TRUE(Same(Vec3(50, 80, 0), found[1]));

    // Within the margin of the screen's edge is not visible.
    graph.SetScreenMargin(0.45f);
    EXPECT_TRUE(Walk(graph, camera).empty());
}

TEST(PathGraphTest, TheWalkEndsOnARingOfSingleSuccessors)
{
    PathGraph graph;
    // Two paths over the same points in opposite directions, all off screen.
    Add(graph, "there", {{-10, 0, 0}, {-20, 0, 0}, {-30, 0, 0}});
    Add(graph, "back", {{-30, 0, 0}, {-20, 0, 0}, {-10, 0, 0}});
    graph.IncludePath(Id("there"));
    graph.IncludePath(Id("back"));
    // A ring with no fork at all: a single path cannot make one, two can.
    Add(graph, "ring1", {{-50, 0, 0}, {-60, 0, 0}});
    Add(graph, "ring2", {{-60, 0, 0}, {-50, 0, 0}});
    graph.IncludePath(Id("ring1"));
    graph.IncludePath(Id("ring2"));
    EXPECT_EQ(1u, graph.FindNode({-60, 0, 0})->m_successors.size());

    EXPECT_TRUE(Walk(graph, PathGraphRig::FlatCamera()).empty());
    // And the screen entry search walking predecessors ends as well.
    Tarvik::PathGraphManager manager(nullptr, nullptr);
    Vec2 entry(0, 0);
    const PathGraphNode* ring = graph.FindNode({-50, 0, 0});
    const PathGraphRig::FlatCamera inside(Vec2(-100, -50));
    manager.MeasureScreenEntry(ring, ring, entry, inside);
}

TEST(PathGraphTest, AFinishedPathCoversItsAtVariantsButNoLongerName)
{
    struct Case
    {
        const char* path;
        bool finished;
    };
    const Case cases[] = {{"p#1", true},   {"p#1@TRANSPORT", true}, {"p#1@x", true},
                          {"p#12", false}, {"p#", false},           {"p#12@TRANSPORT", false}};
    PathGraph graph;
    graph.MarkPathFinished("p#1");
    graph.MarkPathFinished("p#1");
    EXPECT_EQ(1u, graph.GetFinishedPaths().size());
    for (const Case& c : cases)
        EXPECT_EQ(c.finished, graph.IsFinishedPath(Id(c.path))) << c.path;
}

// ---- The manager ----

class PathGraphManagerTest : public testing::Test, protected PathGraphRig::Rig
{
};

TEST_F(PathGraphManagerTest, TheMinimapGetsTheGraphNPlusTwoTicksAfterNAnnouncements)
{
    Announce("p#1", {{0, 0, 0}, {10, 0, 0}});
    Announce("p#2", {{0, 10, 0}, {10, 0, 0}});
    Announce("p#3", {{0, 20, 0}, {20, 20, 0}});
    for (const char* name : {"p#1", "p#2", "p#3"})
        Display(name, Tarvik::PATH_SHOWN);
    const uint32_t before = Minimap().GetPathRedrawCount();

    // Tick 1 resets, ticks 2 to 4 add one path each, tick 5 hands over.
    for (int tick = 1; tick <= 4; ++tick)
    {
        Tick();
        EXPECT_EQ(before, Minimap().GetPathRedrawCount()) << "tick " << tick;
        EXPECT_EQ(static_cast<size_t>(tick == 1   ? 0
                                      : tick == 2 ? 2
                                      : tick == 3 ? 3
                                                  : 5),
                  m_manager->GetGraph().GetNodeCount())
            << "tick " << tick;
    }
    Tick();
    EXPECT_EQ(before + 1, Minimap().GetPathRedrawCount());
    EXPECT_EQ((std::vector<std::string>{"p#1", "p#2", "p#3"}), MinimapPaths());
    Tick();
    EXPECT_EQ(before + 1, Minimap().GetPathRedrawCount()) << "nothing new, no redraw";

    // An announcement during a rebuild starts it again from the first path.
    Announce("p#4", {{0, 30, 0}, {30, 30, 0}});
    Tick(); // reset
    Tick(); // p#1
    Tarvik::WavesInfoMsg waves;
    Send(waves);
    Tick(); // reset again
    EXPECT_EQ(0u, m_manager->GetGraph().GetNodeCount());
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_EQ(before + 1, Minimap().GetPathRedrawCount());
    Tick();
    EXPECT_EQ(before + 2, Minimap().GetPathRedrawCount());
    EXPECT_EQ((std::vector<std::string>{"p#1", "p#2", "p#3"}), MinimapPaths()) << "p#4 is still hidden";
}

TEST_F(PathGraphManagerTest, APathIsHiddenUntilAShowEventNamesIt)
{
    Announce("late", {{0, 0, 0}, {10, 0, 0}});
    Display("early", Tarvik::PATH_SHOWN);
    Tick();
    Announce("early", {{0, 50, 0}, {10, 50, 0}});
    EXPECT_TRUE(m_manager->GetGraph().IsExcludedPath(Id("late")));
    EXPECT_FALSE(m_manager->GetGraph().IsExcludedPath(Id("early"))) << "a show event first keeps it shown";

    // Before the graph is built, display events give the minimap nothing.
    const uint32_t before = Minimap().GetPathRedrawCount();
    Display("late", Tarvik::PATH_HIDDEN);
    Tick();
    EXPECT_EQ(before, Minimap().GetPathRedrawCount());
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_EQ(before + 1, Minimap().GetPathRedrawCount());
    EXPECT_EQ((std::vector<std::string>{"early"}), MinimapPaths());

    // Hide then show, each refreshing the built graph's minimap once.
    Display("late", Tarvik::PATH_HIDDEN);
    Display("late", Tarvik::PATH_SHOWN);
    Tick();
    EXPECT_EQ(before + 3, Minimap().GetPathRedrawCount());
    EXPECT_EQ((std::vector<std::string>{"early", "late"}), MinimapPaths());

    // Repeating a known name replaces it and leaves its display alone.
    Announce("late", {{0, 0, 0}, {20, 0, 0}});
    EXPECT_FALSE(m_manager->GetGraph().IsExcludedPath(Id("late")));
    EXPECT_EQ(20.0f, m_manager->FindPathInfo("late")->m_pathPoints[1].m_point.x);

    // A remove event forgets the path and rebuilds without it.
    Display("late", Tarvik::PATH_REMOVED);
    Display("early", 9);
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_FALSE(m_manager->IsKnownPath("late"));
    EXPECT_EQ((std::vector<std::string>{"early"}), MinimapPaths());
    EXPECT_EQ(nullptr, m_manager->GetGraph().FindNode({20, 0, 0}));
}

TEST_F(PathGraphManagerTest, AirPathsWithoutSplineAndGhostPathsAreIgnored)
{
    Announce("air", {{0, 0, 0}, {10, 0, 0}}, 1);
    Announce("ghost", {{0, 0, 0}, {10, 0, 0}}, 4);
    EXPECT_FALSE(m_manager->IsKnownPath("air"));
    EXPECT_FALSE(m_manager->IsKnownPath("ghost"));
    EXPECT_FALSE(m_manager->GetGraph().IsExcludedPath(Id("air")));
}

// The lines stay when their paths finish (their start markers go, which
// the minimap's own tests show); finishing still redraws them at once.
TEST_F(PathGraphManagerTest, FinishedPathsAreRedrawnAndStayOnTheMinimap)
{
    Announce("p#1", {{0, 0, 0}, {10, 0, 0}});
    Announce("p#12", {{0, 10, 0}, {10, 10, 0}});
    Announce("p#1@TRANSPORT", {{0, 20, 0}, {10, 20, 0}});
    for (const char* name : {"p#1", "p#12", "p#1@TRANSPORT"})
        Display(name, Tarvik::PATH_SHOWN);
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    const std::vector<std::string> all{"p#1", "p#12", "p#1@TRANSPORT"};
    EXPECT_EQ(all, MinimapPaths()) << "a transport's drop path is drawn too";

    const uint32_t before = Minimap().GetPathRedrawCount();
    Tarvik::LastUnitSpawnedMsg spawned("p#1");
    Send(spawned);
    EXPECT_EQ(before + 1, Minimap().GetPathRedrawCount()) << "redrawn at once";
    EXPECT_EQ(all, MinimapPaths());
    EXPECT_TRUE(m_manager->GetGraph().IsFinishedPath(Varn::IdString("p#1@TRANSPORT")));
    Tarvik::LastUnitDroppedMsg dropped("p#12");
    Send(dropped);
    EXPECT_EQ(before + 2, Minimap().GetPathRedrawCount());
    EXPECT_EQ(all, MinimapPaths());

    Tarvik::IntermissionStartMsg start;
    Send(start);
    EXPECT_TRUE(m_manager->GetGraph().GetFinishedPaths().empty());
    EXPECT_TRUE(m_manager->IsIntermission());
}
} // namespace PathGraphTestLocal
