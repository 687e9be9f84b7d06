// labels: unit
// Point lists rebuilt from region paths over small hand-made graphs: a jump
// over a link region and a crawl zone, run-ups in front of jump zones, two
// jumps merged into one, lines pulled straight over a lattice (and held by
// weighted regions and by changing path counts), long legs split, transport
// and end marks, and the message that publishes a rebuilt path.
#include <gtest/gtest.h>

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"
#include "tarvik/gameplay/system/PointListRebuild.h"
#include "tarvik/gameplay/system/path/PathInfo.h"

#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::MovementIgnore;
using Tarvik::MovementJumpOver;
using Tarvik::PathPlannerSingleData;
using Tarvik::PointListRebuildContext;
using Varn::GraphEdge;
using Varn::GraphNode;
using Varn::SparseGraph;
using Vec3 = Varn::Math::Vector3<float>;

uint32_t PointCostBit(const char* name)
{
    return 1u << Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name));
}

// A directed region graph on the 4-unit lattice; nodes are added where a
// case needs them (the start, the destination, a lattice of ground).
struct PointGraph
{
    PointGraph() : graph(true, 4) {}

    int32_t Region(const Vec3& centre, uint32_t costTag = 0, uint16_t type = 0)
    {
        const int32_t id = graph.GetNextFreeRegionId();
        graph.AddRegion(
            graph.CreateRegion(centre, Vec3(4, 4, 0), static_cast<int16_t>(id), 0, type, costTag, 0, 1.0f));
        return id;
    }
    void Edge(int32_t from, int32_t to, const Vec3& point, uint16_t border, uint32_t flags = 0)
    {
        GraphEdge edge(from, to, 1.0f);
        edge.m_point = point;
        edge.m_border = border;
        edge.m_flags = flags;
        graph.AddRegionEdge(edge);
    }
    void Node(const Vec3& position, int32_t region, uint16_t flags = Varn::NODE_WORLD)
    {
        GraphNode node(graph.GetNextFreeNodeIndex(), position, flags, 1.0f);
        node.m_regionId = static_cast<int16_t>(region);
        node.m_assigned = 1;
        ASSERT_NE(-1, graph.AddNode(node));
    }
    // Nodes on every lattice cell of [x0, x1) x [y0, y1) at height z.
    void Lattice(float x0, float x1, float y0, float y1, float z, int32_t region)
    {
        for (float x = x0 + 2.0f; x < x1; x += 4.0f)
            for (float y = y0 + 2.0f; y < y1; y += 4.0f)
                Node(Vec3(x, y, z), region);
    }

    SparseGraph graph;
};

struct Expected
{
    float x, y, z;
    uint16_t kind;
    int32_t region;
    int32_t mask;
    int32_t edgeClass;
};

struct Rebuild
{
    Varn::Vector<Varn::SharedPtr<MovementIgnore>> rules;
    const char* name = "wave_1";
    bool endMark = false;
    PointListRebuildContext context;

    PathPlannerSingleData Run(const SparseGraph& graph, std::vector<int32_t> regions, const Vec3& start,
                              const Vec3& destination)
    {
        PathPlannerSingleData path(Varn::UtfString(name), 1u, 2u, rules, Varn::Vector<int32_t>{4}, 0u, endMark,
                                   PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
        path.SetNodes(regions.data(), static_cast<uint32_t>(regions.size()));
        context.hasStartPosition = true;
        context.startPosition = start;
        context.destinationPosition = destination;
        EXPECT_TRUE(Tarvik::RebuildPointList(context, path, graph));
        return path;
    }
};

void ExpectPoints(const std::vector<Expected>& expected, const PathPlannerSingleData& path)
{
    ASSERT_EQ(expected.size(), path.m_points.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("point " + std::to_string(i));
        const Tarvik::PathPlannerPathPointData& point = path.m_points[i];
        EXPECT_NEAR(expected[i].x, point.m_position.x, 1e-3f);
        EXPECT_NEAR(expected[i].y, point.m_position.y, 1e-3f);
        EXPECT_NEAR(expected[i].z, point.m_position.z, 1e-3f);
        EXPECT_EQ(expected[i].kind, point.m_flags);
        EXPECT_EQ(expected[i].region, point.m_index);
        EXPECT_EQ(expected[i].mask, point.m_firstValue);
        EXPECT_EQ(expected[i].edgeClass, point.m_lastValue);
    }
}

Varn::SharedPtr<MovementIgnore> JumpRule(const char* types, float maxHeight, float maxLength)
{
    auto rule = Varn::MakeShared<MovementJumpOver>();
    if (types != nullptr)
        rule->ParseTypesAndCosts(Varn::UtfString("0"), Varn::UtfString(types));
    rule->m_maxHeight = maxHeight;
    rule->m_maxLength = maxLength;
    return rule;
}

Varn::SharedPtr<MovementIgnore> CrawlRule(const char* types)
{
    auto rule = Varn::MakeShared<Tarvik::MovementCrawlUnder>();
    rule->ParseTypesAndCosts(Varn::UtfString("0"), Varn::UtfString(types));
    return rule;
}

// Ground A and B, a jump down from B over the link region K to C, a crawl
// zone D (props the unit crawls under) between C and E, and F at the end.
TEST(PointListTest, JumpAndCrawlGraphGivesTheLabelledGoldenList)
{
    const uint32_t prop = PointCostBit("prop_small");
    PointGraph g;
    const int32_t a = g.Region(Vec3(10, 10, 0));
    const int32_t b = g.Region(Vec3(30, 10, 0));
    const int32_t k = g.Region(Vec3(42, 10, 10), 0, Varn::REGION_TYPE_LINK);
    const int32_t c = g.Region(Vec3(60, 10, 0));
    const int32_t d = g.Region(Vec3(80, 10, 0), prop);
    const int32_t e = g.Region(Vec3(100, 10, 0));
    const int32_t f = g.Region(Vec3(120, 10, 0));
    g.Edge(a, b, Vec3(20, 10, 0), 10);
    g.Edge(b, k, Vec3(38, 10, 0), 5, Varn::EDGE_LINK_TO);
    g.Edge(k, c, Vec3(46, 10, 0), 5, Varn::EDGE_LINK_TO);
    g.Edge(c, d, Vec3(74, 10, 0), 8);
    g.Edge(d, e, Vec3(86, 10, 0), 8);
    g.Edge(e, f, Vec3(100, 10, 0), 10);
    g.Node(Vec3(4, 10, 0), a);
    // The one ground node a long leg is split at.
    g.Node(Vec3(110, 10, 0), f);
    g.Node(Vec3(124, 10, 0), f);

    Rebuild rebuild;
    rebuild.rules = {JumpRule("tower", 10.0f, 30.0f), CrawlRule("prop_small")};
    rebuild.context.smoothPath = false;
    const PathPlannerSingleData path =
        rebuild.Run(g.graph, {a, b, k, c, d, e, f}, Vec3(4, 10, 0), Vec3(124, 10, 0));
    // The run-up ends 1 unit in front of the take-off edge, the landing
    // reaches a third of the way to C's centre (at least 4), the apex stands
    // 15 above the landing between its neighbours, the crawl starts 1 in
    // front of the zone and ends 4 behind it toward the next crossing, and the last leg of 24 is split
    // at a ground node.
    ExpectPoints({{4, 10, 0, 1, a, 0, 4},
                  {20, 10, 0, 1, a, 0, 10},
                  {37, 10, 0, 2, b, 0, 5},
                  {43.8333f, 10, 15, 4, k, 0, 4},
                  {50.6667f, 10, 0, 8, k, 0, 5},
                  {73, 10, 0, 16, c, static_cast<int32_t>(prop), 8},
                  {90, 10, 0, 32, d, 0, 8},
                  {100, 10, 0, 1, e, 0, 10},
                  {112, 10, 0, 1, f, 0, 4},
                  {124, 10, 0, 1, f, 0, 4}},
                 path);
}

TEST(PointListTest, RunUpInFrontOfAJumpZoneLiesFourToSixFromTheCrossing)
{
    const uint32_t trees = PointCostBit("tree_small");
    const struct
    {
        const char* name;
        float startX;
        // A walk point between the start and the zone, or 0 for none.
        float middleX;
        float runUpX;
        size_t runUpIndex;
    } rows[] = {
        {"far start: 6", 4.0f, 0.0f, 34.0f, 1},
        {"10 away: half of it", 30.0f, 0.0f, 35.0f, 1},
        {"7 away: at least 4", 33.0f, 0.0f, 36.0f, 1},
        {"3 away from the start: the start stays", 37.0f, 0.0f, 36.0f, 1},
        {"a walk point 3 away gives way", 4.0f, 37.0f, 34.0f, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        PointGraph g;
        const int32_t a = g.Region(Vec3(20, 10, 0));
        const int32_t m = g.Region(Vec3(38, 10, 0));
        const int32_t z = g.Region(Vec3(50, 10, 0), trees);
        const int32_t e = g.Region(Vec3(70, 10, 0));
        std::vector<int32_t> regions{a};
        if (row.middleX != 0.0f)
        {
            g.Edge(a, m, Vec3(row.middleX, 10, 0), 10);
            g.Edge(m, z, Vec3(40, 10, 0), 10);
            regions.push_back(m);
        }
        else
            g.Edge(a, z, Vec3(40, 10, 0), 10);
        g.Edge(z, e, Vec3(60, 10, 0), 10);
        regions.push_back(z);
        regions.push_back(e);
        g.Node(Vec3(row.startX, 10, 0), a);

        Rebuild rebuild;
        rebuild.rules = {JumpRule("tree_small", 10.0f, 30.0f)};
        rebuild.context.smoothPath = false;
        const PathPlannerSingleData path = rebuild.Run(g.graph, regions, Vec3(row.startX, 10, 0), Vec3(0, 0, 0));
        ASSERT_GT(path.m_points.size(), row.runUpIndex);
        EXPECT_EQ(Vec3(row.startX, 10, 0), path.m_points[0].m_position);
        EXPECT_NEAR(row.runUpX, path.m_points[row.runUpIndex].m_position.x, 1e-4f);
        EXPECT_EQ(2, path.m_points[row.runUpIndex].m_flags);
        EXPECT_EQ(static_cast<int32_t>(trees), path.m_points[row.runUpIndex].m_firstValue);
    }
}

// Two jumps over the link regions K1 and K2 with C between them.
TEST(PointListTest, TwoJumpsWithinTheLimitsBecomeOne)
{
    const struct
    {
        const char* name;
        float maxLength;
        float maxHeight;
        bool merged;
    } rows[] = {
        {"within the limits", 40.0f, 10.0f, true},
        {"ends 29 apart, too long", 20.0f, 10.0f, false},
        {"height margin of 4 left", 40.0f, 4.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        PointGraph g;
        const int32_t a = g.Region(Vec3(10, 10, 0));
        const int32_t k1 = g.Region(Vec3(22, 10, 8), 0, Varn::REGION_TYPE_LINK);
        const int32_t c = g.Region(Vec3(30, 10, 0));
        const int32_t k2 = g.Region(Vec3(38, 10, 8), 0, Varn::REGION_TYPE_LINK);
        const int32_t d = g.Region(Vec3(50, 10, 0));
        g.Edge(a, k1, Vec3(18, 10, 0), 5, Varn::EDGE_LINK_TO);
        g.Edge(k1, c, Vec3(26, 10, 0), 5, Varn::EDGE_LINK_TO);
        g.Edge(c, k2, Vec3(34, 10, 0), 5, Varn::EDGE_LINK_TO);
        g.Edge(k2, d, Vec3(42, 10, 0), 5, Varn::EDGE_LINK_TO);
        g.Node(Vec3(4, 10, 0), a);
        g.Node(Vec3(56, 10, 0), d);

        Rebuild rebuild;
        rebuild.rules = {JumpRule(nullptr, row.maxHeight, row.maxLength)};
        rebuild.context.smoothPath = false;
        const PathPlannerSingleData path = rebuild.Run(g.graph, {a, k1, c, k2, d}, Vec3(4, 10, 0), Vec3(56, 10, 0));
        if (row.merged)
            ExpectPoints({{4, 10, 0, 1, a, 0, 4},
                          {17, 10, 0, 2, a, 0, 5},
                          {31.5f, 10, 15, 4, a, 0x40000000, 4},
                          {46, 10, 0, 8, k2, 0, 5},
                          {56, 10, 0, 1, d, 0, 4}},
                         path);
        else
            ExpectPoints({{4, 10, 0, 1, a, 0, 4},
                          {17, 10, 0, 2, a, 0, 5},
                          {23.5f, 10, 15, 4, k1, 0, 4},
                          {30, 10, 0, 8, k1, 0, 5},
                          {33, 10, 0, 2, c, 0, 5},
                          {39.5f, 10, 15, 4, k2, 0, 4},
                          {46, 10, 0, 8, k2, 0, 5},
                          {56, 10, 0, 1, d, 0, 4}},
                         path);
    }
}

// Ground W1 (x below 40) and W2 beside it, a lattice of nodes over both; the
// region path crosses at (40, 34) on its way from (6, 6) to (74, 6).
struct LatticeCase
{
    PointGraph g;
    int32_t w1 = -1;
    int32_t w2 = -1;

    explicit LatticeCase(uint16_t w2Type = 0)
    {
        w1 = g.Region(Vec3(20, 20, 0));
        w2 = g.Region(Vec3(60, 20, 0), 0, w2Type);
        g.Edge(w1, w2, Vec3(40, 34, 0), 12);
        g.Lattice(0, 40, 0, 40, 0, w1);
        g.Lattice(40, 80, 0, 40, 0, w2);
    }
    PathPlannerSingleData Run(Rebuild& rebuild)
    {
        return rebuild.Run(g.graph, {w1, w2}, Vec3(6, 6, 0), Vec3(74, 6, 0));
    }
};

TEST(PointListTest, SmoothingPullsTheLineStraightAndLongLegsAreSplit)
{
    LatticeCase level;
    Rebuild rebuild;
    rebuild.context.mergePath = false;
    const PathPlannerSingleData smoothed = level.Run(rebuild);
    const int32_t w1 = level.w1;
    const int32_t w2 = level.w2;
    ExpectPoints({{6, 6, 0, 1, w1, 0, 4},
                  {23, 6, 0, 1, w1, 0, 4},
                  {40, 6, 0, 1, w1, 0, 4},
                  {57, 6, 0, 1, w2, 0, 4},
                  {74, 6, 0, 1, w2, 0, 4}},
                 smoothed);

    // Off, the crossing stays and each leg of 44 is split into four.
    rebuild.context.smoothPath = false;
    ExpectPoints({{6, 6, 0, 1, w1, 0, 4},
                  {14.5f, 13, 0, 1, w1, 0, 4},
                  {23, 20, 0, 1, w1, 0, 4},
                  {31.5f, 27, 0, 1, w1, 0, 4},
                  {40, 34, 0, 1, w1, 0, 12},
                  {48.5f, 27, 0, 1, w2, 0, 4},
                  {57, 20, 0, 1, w2, 0, 4},
                  {65.5f, 13, 0, 1, w2, 0, 4},
                  {74, 6, 0, 1, w2, 0, 4}},
                 level.Run(rebuild));
}

TEST(PointListTest, WeightedRegionsAndChangingPathCountsKeepTheCrossing)
{
    {
        SCOPED_TRACE("W2 is a road");
        LatticeCase level(Varn::NODE_ROAD);
        Rebuild rebuild;
        rebuild.context.mergePath = false;
        const PathPlannerSingleData path = level.Run(rebuild);
        ASSERT_GE(path.m_points.size(), 3u);
        bool kept = false;
        for (const auto& point : path.m_points)
            kept = kept || point.m_position == Vec3(40, 34, 0);
        EXPECT_TRUE(kept);
    }
    {
        SCOPED_TRACE("another path joins at the destination");
        LatticeCase level;
        Tarvik::PathPlannerHelperLogic::CellUseMap uses;
        uses[Tarvik::PathPlannerHelperLogic::GridNodeKey(Vec3(6, 6, 0))] = 1;
        uses[Tarvik::PathPlannerHelperLogic::GridNodeKey(Vec3(74, 6, 0))] = 2;
        Rebuild rebuild;
        rebuild.context.cellUse = &uses;
        const PathPlannerSingleData path = level.Run(rebuild);
        bool kept = false;
        for (const auto& point : path.m_points)
            kept = kept || point.m_position == Vec3(40, 34, 0);
        EXPECT_TRUE(kept);
    }
    {
        SCOPED_TRACE("the same count all along");
        LatticeCase level;
        Tarvik::PathPlannerHelperLogic::CellUseMap uses;
        uses[Tarvik::PathPlannerHelperLogic::GridNodeKey(Vec3(6, 6, 0))] = 2;
        uses[Tarvik::PathPlannerHelperLogic::GridNodeKey(Vec3(40, 34, 0))] = 2;
        uses[Tarvik::PathPlannerHelperLogic::GridNodeKey(Vec3(74, 6, 0))] = 2;
        Rebuild rebuild;
        rebuild.context.cellUse = &uses;
        const PathPlannerSingleData path = level.Run(rebuild);
        for (const auto& point : path.m_points)
            EXPECT_NE(Vec3(40, 34, 0), point.m_position);
    }
}

TEST(PointListTest, TransportAndEndMarksAndAStartOffTheGraph)
{
    LatticeCase level;
    const struct
    {
        const char* name;
        bool endMark;
        uint16_t first;
        uint16_t last;
    } rows[] = {
        {"wave_1", false, 1, 1},
        {"wave_1@TRANSPORT", false, 256, 1},
        {"wave_1@TRANSPORT@2", true, 256, 128},
        {"TRANSPORT", true, 1, 128},
        {"wave_1@transport", false, 1, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rebuild rebuild;
        rebuild.name = row.name;
        rebuild.endMark = row.endMark;
        const PathPlannerSingleData path = level.Run(rebuild);
        ASSERT_GE(path.m_points.size(), 2u);
        EXPECT_EQ(row.first, path.m_points.front().m_flags);
        EXPECT_EQ(row.last, path.m_points.back().m_flags);
    }

    // A start in no region, or an empty region path, leaves the old points.
    PathPlannerSingleData path(Varn::UtfString("wave_1"), 1u, 2u, {}, {}, 0u, false,
                               PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
    const Tarvik::PathPlannerPathPointData old(0, Vec3(1, 2, 3), 0, 1, 4);
    path.SetPathPoints(&old, 1);
    PointListRebuildContext context;
    context.hasStartPosition = true;
    context.startPosition = Vec3(500, 500, 0);
    const int32_t regions[] = {level.w1, level.w2};
    path.SetNodes(regions, 2);
    EXPECT_FALSE(Tarvik::RebuildPointList(context, path, level.g.graph));
    path.SetNodes(nullptr, 0);
    context.startPosition = Vec3(6, 6, 0);
    EXPECT_FALSE(Tarvik::RebuildPointList(context, path, level.g.graph));
    ASSERT_EQ(1u, path.m_points.size());
    EXPECT_EQ(Vec3(1, 2, 3), path.m_points[0].m_position);
}

TEST(PointListTest, PathInfoAddsMidpointsBeforeFarWalkPoints)
{
    PathPlannerSingleData path(Varn::UtfString("wave_1"), 1u, 2u, {}, Varn::Vector<int32_t>{2, 4}, 0x200000u,
                               false, PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
    const Tarvik::PathPlannerPathPointData points[] = {
        {0, Vec3(0, 0, 0), 0, 1, 4},  {0, Vec3(20, 0, 0), 0, 1, 9}, {0, Vec3(36, 0, 0), 0, 1, 9},
        {0, Vec3(60, 0, 0), 0, 2, 5}, {0, Vec3(60, 0, 20), 0, 4, 4},
    };
    path.SetPathPoints(points, 5);
    const Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message = Tarvik::MakePathInfo(path);
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(Varn::UtfString("wave_1"), message->m_pathName);
    EXPECT_EQ(Tarvik::INVALID_SPLINE_NAME, message->m_splineName);
    EXPECT_EQ(2, message->m_pathType);
    EXPECT_EQ(0x200000u, message->m_movementTypes);
    EXPECT_EQ((Varn::Vector<int32_t>{2, 4}), message->m_pathWidth);
    const struct
    {
        float x, z;
        int32_t type, edgeSize;
    } expected[] = {{0, 0, 1, 4}, {10, 0, 1, 9}, {20, 0, 1, 9}, {36, 0, 1, 9}, {60, 0, 2, 5}, {60, 20, 4, 4}};
    ASSERT_EQ(6u, message->m_pathPoints.size());
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Vec3(expected[i].x, 0, expected[i].z), message->m_pathPoints[i].m_point);
        EXPECT_EQ(expected[i].type, message->m_pathPoints[i].m_type);
        EXPECT_EQ(expected[i].edgeSize, message->m_pathPoints[i].m_edgeSize);
        EXPECT_FALSE(message->m_pathPoints[i].m_predicted);
    }

    path.m_kind = PathPlannerSingleData::KIND_GHOST;
    EXPECT_EQ(Varn::UtfString("effects/path_boss"), Tarvik::MakePathInfo(path)->m_splineName);
    path.m_display = false;
    EXPECT_EQ(nullptr, Tarvik::MakePathInfo(path));
    path.m_display = true;
    path.SetPathPoints(points, 1);
    EXPECT_EQ(nullptr, Tarvik::MakePathInfo(path));
}
} // namespace
