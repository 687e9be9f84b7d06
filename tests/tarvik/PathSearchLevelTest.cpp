// labels: unit
// The region path search on graphs generated from physics levels: jumping up
// a ledge within the jump limits, a road strip made a wall of typed regions,
// and a region carrying a tall obstacle.
#include "engine/NavLevelFixtures.h"

#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"

#include "varn/graph/NavMeshCostIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Tarvik::MovementIgnore;
using Tarvik::MovementJumpOver;
using Tarvik::PathSearchCostAStar;
using AbilityList = PathSearchCostAStar::AbilityList;

Varn::SharedPtr<MovementIgnore> LevelJump(float maxHeight, float maxLength, const char* types = nullptr)
{
    auto ability = Varn::MakeShared<MovementJumpOver>();
    if (types != nullptr)
        ability->ParseTypesAndCosts(Varn::UtfString("0"), Varn::UtfString(types));
    ability->m_maxHeight = maxHeight;
    ability->m_maxLength = maxLength;
    return ability;
}

template <class Kind>
Varn::SharedPtr<MovementIgnore> LevelRule(const char* types)
{
    auto ability = Varn::MakeShared<Kind>();
    ability->ParseTypesAndCosts(Varn::UtfString("0"), Varn::UtfString(types));
    return ability;
}

float RegionDistance(const Varn::NavMesh& a, const Varn::NavMesh& b)
{
    return (a.m_centre - b.m_centre).Length();
}

class PathSearchLevelTest : public NavLevel::NavLevelFixture
{
protected:
    int32_t RegionAt(float x, float y, float z = 0.0f) const
    {
        const Varn::GraphNode* node = NodeAt(x, y, z);
        EXPECT_NE(nullptr, node);
        return node != nullptr ? node->m_regionId : -1;
    }

    // Runs the search; a found path must start at the source, end at the
    // target and step only along region edges the mode may use.
    std::pair<int32_t, std::vector<int32_t>> Run(int32_t source, int32_t target, AbilityList abilities,
                                                 bool jump)
    {
        PathSearchCostAStar search(Graph(), source, target, std::move(abilities), jump);
        const int32_t result = search.Search();
        const Varn::Vector<int32_t> found = search.GetPath();
        std::vector<int32_t> path(found.begin(), found.end());
        if (result != PathSearchCostAStar::TARGET_FOUND)
        {
            EXPECT_EQ(std::vector<int32_t>{target}, path);
            return {result, path};
        }
        EXPECT_EQ(source, path.front());
        EXPECT_EQ(target, path.back());
        for (size_t i = 0; i + 1 < path.size(); ++i)
        {
            const Varn::GraphEdge* edge = Edge(path[i], path[i + 1]);
            EXPECT_NE(nullptr, edge) << path[i] << " -> " << path[i + 1];
            if (edge != nullptr && !jump)
            {
                EXPECT_EQ(0u, edge->m_flags & (Varn::EDGE_LINK_TO | Varn::EDGE_LINK_FROM));
            }
        }
        return {result, path};
    }

    const Varn::GraphEdge* Edge(int32_t from, int32_t to) const
    {
        for (const Varn::GraphEdge& edge : Graph().GetRegionEdges(from))
            if (edge.m_to == to)
                return &edge;
        return nullptr;
    }
};

TEST_F(PathSearchLevelTest, LedgeIsReachedOnlyByJumpingWithinTheLimits)
{
    Ledge(10.0f);
    Generate(true);
    const int32_t floor = RegionAt(34, 34);
    const int32_t ledge = RegionAt(2, 2, 10);
    ASSERT_TRUE(floor >= 0 && ledge >= 0);

    // Each link region joins the floor to the ledge by two jumps; a way up
    // needs both within the limits. Every climb to a link is the same.
    float climb = 0.0f;
    float shortest = std::numeric_limits<float>::max();
    for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
    {
        const Varn::NavMesh* link = Graph().GetRegion(id);
        if (link == nullptr || link->m_type != Varn::REGION_TYPE_LINK)
            continue;
        float longer = 0.0f;
        for (const Varn::GraphEdge& edge : Graph().GetRegionEdges(id))
        {
            const Varn::NavMesh& end = *Graph().GetRegion(edge.m_to);
            climb = std::max(climb, std::fabs(link->m_centre.z - end.m_centre.z));
            longer = std::max(longer, RegionDistance(*link, end));
        }
        shortest = std::min(shortest, longer);
    }
    ASSERT_GT(climb, 10.0f);
    ASSERT_LT(shortest, 40.0f);

    EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND, Run(floor, ledge, {LevelJump(40, 40)}, false).first);

    for (const bool down : {false, true})
    {
        SCOPED_TRACE(down ? "down" : "up");
        const int32_t from = down ? ledge : floor;
        const int32_t to = down ? floor : ledge;
        const auto jumped = Run(from, to, {LevelJump(climb, 40)}, true);
        ASSERT_EQ(PathSearchCostAStar::TARGET_FOUND, jumped.first);
        const auto link = std::find_if(jumped.second.begin(), jumped.second.end(),
                                       [this](int32_t id)
                                       { return Graph().GetRegion(id)->m_type == Varn::REGION_TYPE_LINK; });
        EXPECT_NE(jumped.second.end(), link) << "the way leads through a link region";
        // A unit without a jump rule jumps by the rule's own limits.
        EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND, Run(from, to, {}, true).first);
    }
    EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND,
              Run(floor, ledge, {LevelJump(climb - 0.5f, 40)}, true).first);
    EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND,
              Run(floor, ledge, {LevelJump(climb, shortest - 0.1f)}, true).first);
    EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND,
              Run(floor, ledge, {LevelJump(climb, shortest + 0.1f)}, true).first);
}

TEST_F(PathSearchLevelTest, TypedRoadStripIsCrossedOnlyByUnitsWithARule)
{
    RoadStrip(0.5f);
    Generate();
    const uint32_t fence = 1u << Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("laser_fence"));
    std::vector<int32_t> road;
    for (float x = 18; x < 24; x += 4)
        for (float y = 2; y < 40; y += 4)
            road.push_back(NodeAt(x, y)->m_index);
    for (const int32_t index : road)
        Graph().SetNodeObstacle(index, fence, 77);
    grid.RebuildNodeRegionsAndNeighbours(road.data(), road.size());
    const int32_t west = RegionAt(6, 20);
    const int32_t east = RegionAt(34, 20);

    using Tarvik::MovementCrawlUnder;
    using Tarvik::MovementDestroy;
    using Tarvik::MovementPassThrough;
    const struct
    {
        const char* name;
        AbilityList abilities;
        bool jump;
        bool crosses;
    } cases[] = {
        {"no rule", {}, false, false},
        {"no rule, jumping", {}, true, false},
        {"pass through", {LevelRule<MovementPassThrough>("laser_fence")}, false, true},
        {"destroy", {LevelRule<MovementDestroy>("laser_fence")}, false, true},
        {"crawl under", {LevelRule<MovementCrawlUnder>("laser_fence")}, false, true},
        {"crawl under, jumping", {LevelRule<MovementCrawlUnder>("laser_fence")}, true, false},
        {"rule for another type", {LevelRule<MovementPassThrough>("tower")}, false, false},
        {"jump over", {LevelJump(14, 40, "laser_fence")}, true, true},
        {"jump over, too short", {LevelJump(14, 1, "laser_fence")}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outcome = Run(west, east, c.abilities, c.jump);
        EXPECT_EQ(c.crosses ? PathSearchCostAStar::TARGET_FOUND : PathSearchCostAStar::TARGET_NOT_FOUND,
                  outcome.first);
        if (c.crosses)
        {
            const bool typed =
                std::any_of(outcome.second.begin(), outcome.second.end(),
                            [this, fence](int32_t id) { return Graph().GetRegion(id)->m_costTag == fence; });
            EXPECT_TRUE(typed);
        }
    }
}

TEST_F(PathSearchLevelTest, TallObstacleStopsJumpersOnly)
{
    const uint32_t tower = Tower();
    Generate();
    // A unit standing on the corner cells gives their region the tower's
    // height (30).
    std::vector<int32_t> corner;
    for (const float x : {2.0f, 6.0f})
        for (const float y : {2.0f, 6.0f})
            corner.push_back(NodeAt(x, y)->m_index);
    for (const int32_t index : corner)
        Graph().SetNodeObstacle(index, 0, tower);
    grid.RebuildNodeRegions(corner.data(), corner.size());
    const int32_t target = RegionAt(2, 2);
    ASSERT_GE(target, 0);
    ASSERT_GT(Graph().GetRegion(target)->m_obstacleHeight, 20.0f);
    const int32_t source = RegionAt(34, 34);

    EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, Run(source, target, {}, false).first);
    EXPECT_EQ(PathSearchCostAStar::TARGET_NOT_FOUND, Run(source, target, {LevelJump(14, 40)}, true).first);
    EXPECT_EQ(PathSearchCostAStar::TARGET_FOUND, Run(source, target, {LevelJump(40, 40)}, true).first);
}
} // namespace
