// labels: unit
// The region path search on small hand-made graphs: which regions a unit's
// crossing rules open and at what price, jump edges and their limits, the
// crossing multipliers and heuristic weights, equal costs, and ids that name
// no region.
#include <gtest/gtest.h>

#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"

#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::MovementIgnore;
using Tarvik::MovementJumpOver;
using Tarvik::PathSearchCostAStar;
using Varn::GraphEdge;
using Varn::NavMesh;
using Varn::SparseGraph;
using AbilityList = PathSearchCostAStar::AbilityList;
using Vec3 = Varn::Math::Vector3<float>;

uint32_t CostBit(const char* name)
{
    return 1u << Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name));
}

template <class Kind>
Varn::SharedPtr<MovementIgnore> Ability(const char* types, const char* costs)
{
    auto ability = Varn::MakeShared<Kind>();
    ability->ParseTypesAndCosts(Varn::UtfString(costs), Varn::UtfString(types));
    return ability;
}

Varn::SharedPtr<MovementIgnore> Jump(const char* types, const char* costs, float maxHeight, float maxLength,
                                     int32_t staticCost = 0)
{
    auto ability = Varn::MakeShared<MovementJumpOver>();
    if (*types != '\0')
        ability->ParseTypesAndCosts(Varn::UtfString(costs), Varn::UtfString(types));
    ability->m_maxHeight = maxHeight;
    ability->m_maxLength = maxLength;
    ability->m_staticCost = staticCost;
    return ability;
}

// A directed region graph whose regions are points with attributes.
struct SearchGraph
{
    SearchGraph() : graph(true, 4) {}

    int32_t Add(const Vec3& centre, uint32_t costTag = 0)
    {
        const int32_t id = graph.GetNextFreeRegionId();
        graph.AddRegion(
            graph.CreateRegion(centre, Vec3(4, 4, 0), static_cast<int16_t>(id), 0, 0, costTag, 0, 1.0f));
        return id;
    }
    void Edge(int32_t from, int32_t to, float cost, uint32_t flags = 0)
    {
        GraphEdge edge(from, to, cost);
        edge.m_flags = flags;
        graph.AddRegionEdge(edge);
    }
    NavMesh& operator[](int32_t id) { return *graph.GetRegion(id); }

    SparseGraph graph;
};

struct Outcome
{
    int32_t result = -1;
    std::vector<int32_t> path;
};

Outcome RunSearch(const SparseGraph& graph, int32_t source, int32_t target, AbilityList abilities, bool jump)
{
    PathSearchCostAStar search(graph, source, target, std::move(abilities), jump);
    Outcome outcome;
    outcome.result = search.Search();
    const Varn::Vector<int32_t> path = search.GetPath();
    outcome.path.assign(path.begin(), path.end());
    const Varn::Vector<int32_t> back = search.GetPathFromTarget();
    EXPECT_EQ(std::vector<int32_t>(outcome.path.rbegin(), outcome.path.rend()),
              std::vector<int32_t>(back.begin(), back.end()));
    return outcome;
}

// Two ways from S to T: over A (10 + 10, A typed as the case says) or over
// B (10 + 30, untyped). B's estimate is 24.1, A's 24.1 + 2 v (v: the step
// cost of entering A), and T reached over B 40: A is taken while its estimate
// stays below 40, so a step cost of 8 loses to a way that is 12 dearer.
struct DiamondCase
{
    const char* name;
    uint32_t aTypes;
    AbilityList abilities;
    bool jump;
    char expected; // 'A', 'B' or 0 for no path
    uint32_t aEdgeFlags = 0;
    int16_t aYMultiplier = 1;
    int16_t aXMultiplier = 1;
    uint16_t aRegionType = 0;
    float aWeight = 1.0f;
    float aObstacleHeight = 0.0f;
    uint32_t bTypes = 0;
};

TEST(PathSearchTest, CrossingRulesMultipliersAndWeightsChooseTheWay)
{
    using Tarvik::MovementCrawlUnder;
    using Tarvik::MovementDestroy;
    using Tarvik::MovementPassThrough;
    const uint32_t tower = CostBit("tower");
    const uint32_t fence = CostBit("laser_fence");
    const uint32_t alongY = Varn::EDGE_ALONG_Y;
    const uint32_t alongX = Varn::EDGE_ALONG_X;
    const uint16_t road = Varn::NODE_ROAD;
    const std::vector<DiamondCase> cases = {
        {"untyped region", 0, {}, false, 'A'},
        {"typed region without a rule is closed", tower, {}, false, 'B'},
        {"both ways closed", tower, {}, false, 0, 0, 1, 1, 0, 1.0f, 0.0f, tower},
        {"pass-through without cost", tower, {Ability<MovementPassThrough>("tower", "0")}, false, 'A'},
        {"step cost 7", tower, {Ability<MovementPassThrough>("tower", "7")}, false, 'A'},
        {"step cost 8 counts twice", tower, {Ability<MovementPassThrough>("tower", "8")}, false, 'B'},
        {"destroy rule opens", tower, {Ability<MovementDestroy>("tower", "1")}, false, 'A'},
        {"crawl rule opens", tower, {Ability<MovementCrawlUnder>("tower", "1")}, false, 'A'},
        {"rule of another type", tower, {Ability<MovementPassThrough>("laser_fence", "0")}, false, 'B'},
        {"only the first rule of a kind gives the mask",
         tower,
         {Ability<MovementPassThrough>("laser_fence", "0"), Ability<MovementPassThrough>("tower", "0")},
         false,
         'B'},
        {"the first nonzero cost in list order",
         tower,
         {Ability<MovementPassThrough>("tower", "0"), Ability<MovementDestroy>("tower", "8")},
         false,
         'B'},
        {"an earlier nonzero cost wins",
         tower,
         {Ability<MovementPassThrough>("tower", "3"), Ability<MovementDestroy>("tower", "8")},
         false,
         'A'},
        {"several bits find no single-bit cost",
         tower | fence,
         {Ability<MovementPassThrough>("tower|laser_fence", "8|8")},
         false,
         'A'},
        {"a huge cost times a multiplier stays huge",
         tower,
         {Ability<MovementPassThrough>("tower", "1000000")},
         false,
         'B',
         alongY,
         30000},
        {"multiplier A over an edge along y",
         tower,
         {Ability<MovementPassThrough>("tower", "1")},
         false,
         'B',
         alongY,
         8},
        {"multiplier B over an edge along x",
         tower,
         {Ability<MovementPassThrough>("tower", "1")},
         false,
         'B',
         alongX,
         1,
         8},
        {"multiplier A is not used along x",
         tower,
         {Ability<MovementPassThrough>("tower", "1")},
         false,
         'A',
         alongX,
         8},
        {"along both, multiplier A counts",
         tower,
         {Ability<MovementPassThrough>("tower", "1")},
         false,
         'A',
         alongY | alongX,
         1,
         8},
        {"a multiplier leaves a free region free", 0, {}, false, 'A', alongY, 8},
        {"road weight raises the estimate", 0, {}, false, 'B', 0, 1, 1, road, 3.0f},
        {"weight without the road bit is unused", 0, {}, false, 'A', 0, 1, 1, 0, 3.0f},
        {"road weight scales the step cost too",
         tower,
         {Ability<MovementPassThrough>("tower", "10")},
         false,
         'A',
         0,
         1,
         1,
         road,
         0.5f},
        {"obstacle height is no limit without jumping", 0, {}, false, 'A', 0, 1, 1, 0, 1.0f, 12.0f},
        // Jump mode: a typed region costs 6 more, crawling opens nothing.
        {"jump: typed region costs 6 more", tower, {Jump("tower", "0", 10, 20)}, true, 'A'},
        {"jump: 6 more on top of the cost", tower, {Jump("tower", "2", 10, 20)}, true, 'B'},
        {"jump: untyped region without a rule", 0, {}, true, 'A'},
        {"jump: pass-through opens",
         tower,
         {Ability<MovementPassThrough>("tower", "0"), Jump("", "", 10, 20)},
         true,
         'A'},
        {"jump: a typed region is held to the default length",
         tower,
         {Ability<MovementPassThrough>("tower", "0")},
         true,
         'B'},
        {"jump: crawl rule opens nothing", tower, {Ability<MovementCrawlUnder>("tower", "0")}, true, 'B'},
        {"jump: typed region farther than the length", tower, {Jump("tower", "0", 10, 14)}, true, 'B'},
        {"jump: obstacle higher than the height",
         0,
         {Jump("tower", "0", 10, 20)},
         true,
         'B',
         0,
         1,
         1,
         0,
         1.0f,
         12.0f},
        {"jump: obstacle within the height",
         0,
         {Jump("tower", "0", 12, 20)},
         true,
         'A',
         0,
         1,
         1,
         0,
         1.0f,
         12.0f},
    };
    for (const DiamondCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SearchGraph g;
        const int32_t s = g.Add(Vec3(0, 0, 0));
        const int32_t a = g.Add(Vec3(10, 10, 0), c.aTypes);
        const int32_t b = g.Add(Vec3(10, -10, 0), c.bTypes);
        const int32_t t = g.Add(Vec3(20, 0, 0));
        g[a].m_yCrossingMultiplier = c.aYMultiplier;
        g[a].m_xCrossingMultiplier = c.aXMultiplier;
        g[a].m_type = c.aRegionType;
        g[a].m_costFactor = c.aWeight;
        g[a].m_obstacleHeight = c.aObstacleHeight;
        g.Edge(s, a, 10, c.aEdgeFlags);
        g.Edge(a, t, 10);
        g.Edge(s, b, 10);
        g.Edge(b, t, 30);
        const Outcome outcome = RunSearch(g.graph, s, t, c.abilities, c.jump);
        if (c.expected == 0)
        {
            EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND, outcome.result);
            EXPECT_EQ(std::vector<int32_t>{t}, outcome.path);
            continue;
        }
        EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, outcome.result);
        EXPECT_EQ((std::vector<int32_t>{s, c.expected == 'A' ? a : b, t}), outcome.path);
    }
}

// S reaches T either over J (an edge of the case's flags up to J, z above
// S, then 8 on to T) or the long way over W (25 + 25).
struct JumpCase
{
    const char* name;
    uint32_t edgeFlags;
    float jz;
    AbilityList abilities;
    bool jump;
    bool overJ;
};

TEST(PathSearchTest, JumpEdgesOnlyInJumpModeAndWithinTheLimits)
{
    const uint32_t to = Varn::EDGE_LINK_TO;
    const uint32_t from = Varn::EDGE_LINK_FROM;
    const std::vector<JumpCase> cases = {
        {"plain edge", 0, 6, {}, false, true},
        {"jumper off jump mode: link-to edge", to, 6, {Jump("", "", 10, 10)}, false, false},
        {"jumper off jump mode: link-from edge", from, 6, {Jump("", "", 10, 10)}, false, false},
        {"jump within both limits (length exactly 10)", to, 6, {Jump("", "", 10, 10)}, true, true},
        {"jump longer than the length", to, 6, {Jump("", "", 10, 9)}, true, false},
        {"jump higher than the height", to, 6, {Jump("", "", 5, 10)}, true, false},
        {"link-from edges have no limits", from, 6, {Jump("", "", 5, 9)}, true, true},
        {"plain edges have no limits for untyped regions", 0, 6, {Jump("", "", 5, 9)}, true, true},
        {"static cost on a jump edge", to, 6, {Jump("", "", 10, 10, 20)}, true, false},
        {"small static cost", to, 6, {Jump("", "", 10, 10, 5)}, true, true},
        {"static cost on a link-from edge", from, 6, {Jump("", "", 10, 10, 20)}, true, false},
        {"no static cost on a plain edge", 0, 6, {Jump("", "", 10, 10, 20)}, true, true},
        {"without a jump rule the default limits hold", to, 6, {}, true, true},
        {"without a jump rule: beyond the default limits", to, 10.5f, {}, true, false},
    };
    for (const JumpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SearchGraph g;
        const int32_t s = g.Add(Vec3(0, 0, 0));
        const int32_t j = g.Add(Vec3(8, 0, c.jz));
        const int32_t w = g.Add(Vec3(8, 20, 0));
        const int32_t t = g.Add(Vec3(16, 0, 0));
        g.Edge(s, j, 8, c.edgeFlags);
        g.Edge(j, t, 8);
        g.Edge(s, w, 25);
        g.Edge(w, t, 25);
        const Outcome outcome = RunSearch(g.graph, s, t, c.abilities, c.jump);
        EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, outcome.result);
        EXPECT_EQ((std::vector<int32_t>{s, c.overJ ? j : w, t}), outcome.path);
    }
}

TEST(PathSearchTest, SourceEqualToTargetAndMissingRegions)
{
    SearchGraph g;
    const int32_t s = g.Add(Vec3(0, 0, 0));
    const int32_t t = g.Add(Vec3(8, 0, 0));
    const int32_t lone = g.Add(Vec3(16, 0, 0));
    const int32_t freed = g.Add(Vec3(24, 0, 0));
    g.Edge(s, t, 8);
    g.Edge(t, s, 8);
    NavMesh* removed = &g[freed];
    g.graph.RemoveRegion(freed);
    g.graph.DestroyRegion(removed);
    const int32_t pastTable = g.graph.GetRegionSlotCount();

    Outcome same = RunSearch(g.graph, t, t, {}, false);
    EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, same.result);
    EXPECT_EQ(std::vector<int32_t>{t}, same.path);

    Outcome found = RunSearch(g.graph, s, t, {}, false);
    EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, found.result);
    EXPECT_EQ((std::vector<int32_t>{s, t}), found.path);

    const struct
    {
        const char* name;
        int32_t source;
        int32_t target;
        std::vector<int32_t> path;
    } misses[] = {
        {"unreachable target", s, lone, {lone}},
        {"freed target", s, freed, {freed}},
        {"target past the table", s, pastTable, {pastTable}},
        {"freed source", freed, t, {t}},
        {"source past the table", pastTable + 5, t, {t}},
        {"negative source", -1, t, {t}},
        {"negative target", s, -1, {}},
    };
    for (const auto& miss : misses)
    {
        SCOPED_TRACE(miss.name);
        for (const bool jump : {false, true})
        {
            const Outcome outcome = RunSearch(g.graph, miss.source, miss.target, {}, jump);
            EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND, outcome.result);
            EXPECT_EQ(miss.path, outcome.path);
        }
    }
}

TEST(PathSearchTest, EqualCostsFollowTheHeapOrder)
{
    // S's four neighbours A, B, C, D share one point and one estimate; they
    // leave the heap A, D, C, B (the last entry replaces the root and stays
    // there against equal children). A's way on to T is dear; the first of
    // the others popped gives T an estimate below theirs, so T is settled
    // over D.
    SearchGraph g;
    const int32_t s = g.Add(Vec3(0, 0, 0));
    int32_t n[4];
    for (int32_t& id : n)
        id = g.Add(Vec3(10, 0, 0));
    const int32_t t = g.Add(Vec3(20, 0, 0));
    for (const int32_t id : n)
        g.Edge(s, id, 10);
    g.Edge(n[0], t, 50);
    for (int i = 1; i < 4; ++i)
        g.Edge(n[i], t, 5);
    EXPECT_EQ((std::vector<int32_t>{s, n[3], t}), RunSearch(g.graph, s, t, {}, false).path);

    // Two ways of equal cost: the one whose first region was queued first.
    for (const bool upperFirst : {true, false})
    {
        SCOPED_TRACE(upperFirst);
        SearchGraph e;
        const int32_t es = e.Add(Vec3(0, 0, 0));
        const int32_t upper = e.Add(Vec3(10, 10, 0));
        const int32_t lower = e.Add(Vec3(10, -10, 0));
        const int32_t et = e.Add(Vec3(20, 0, 0));
        e.Edge(es, upperFirst ? upper : lower, 10);
        e.Edge(es, upperFirst ? lower : upper, 10);
        e.Edge(upper, et, 10);
        e.Edge(lower, et, 10);
        EXPECT_EQ((std::vector<int32_t>{es, upperFirst ? upper : lower, et}),
                  RunSearch(e.graph, es, et, {}, false).path);
    }
}

TEST(PathSearchTest, SearchesOneAfterAnotherOnGraphsOfOtherSizes)
{
    // The working tables are shared: a big graph searched after a small one
    // and a small one after it must each see fresh tables.
    for (const int32_t length : {3, 40, 2, 40})
    {
        SCOPED_TRACE(length);
        SearchGraph g;
        std::vector<int32_t> chain;
        for (int32_t i = 0; i < length; ++i)
            chain.push_back(g.Add(Vec3(float(i) * 4, 0, 0)));
        for (int32_t i = 0; i + 1 < length; ++i)
        {
            g.Edge(chain[size_t(i)], chain[size_t(i) + 1], 4);
            g.Edge(chain[size_t(i) + 1], chain[size_t(i)], 4);
        }
        EXPECT_EQ(chain, RunSearch(g.graph, chain.front(), chain.back(), {}, false).path);
        EXPECT_EQ(std::vector<int32_t>(chain.rbegin(), chain.rend()),
                  RunSearch(g.graph, chain.back(), chain.front(), {}, true).path);
    }
}
} // namespace
