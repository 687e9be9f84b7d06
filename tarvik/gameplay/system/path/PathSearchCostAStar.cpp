#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"

#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "varn/graph/IndexedPriorityQueue.h"
#include "varn/graph/SparseGraph.h"

#include <cmath>
#include <utility>

namespace Tarvik
{
namespace
{
// Entering a typed region by jumping costs this much more than its rule says.
constexpr int32_t PATH_SEARCH_JUMP_TYPE_COST = 6;
constexpr uint32_t PATH_SEARCH_JUMP_EDGES = Varn::EDGE_LINK_TO | Varn::EDGE_LINK_FROM;

// The tables every search works in, kept for the program's lifetime so that
// a search allocates nothing but its tree.
struct PathSearchTables
{
    // Per region the best edge found so far to it.
    Varn::Vector<const Varn::GraphEdge*> searchFrontier;
    Varn::Vector<float> fCosts;
    Varn::Vector<float> gCosts;
    // Ordered by fCosts.
    Varn::IndexedPriorityQueue queue{fCosts, 0};
};

PathSearchTables& PathSearchSharedTables()
{
    static PathSearchTables tables;
    return tables;
}

float PathSearchDistance(const Varn::Math::Vector3<float>& a, const Varn::Math::Vector3<float>& b)
{
    return (a - b).Length();
}
} // namespace

PathSearchCostAStar::PathSearchCostAStar(const Varn::SparseGraph& graph, int32_t source, int32_t target,
                                         AbilityList abilities, bool jump)
    : m_graph(&graph), m_source(source), m_target(target), m_abilities(std::move(abilities)),
      m_jump(jump ? 1 : 0)
{
}

PathSearchCostAStar::~PathSearchCostAStar() = default;

int32_t PathSearchCostAStar::Search()
{
    const Varn::SparseGraph& graph = *m_graph;
    const int32_t count = graph.GetRegionSlotCount();
    const size_t size = static_cast<size_t>(count);
    m_path.assign(size, nullptr);
    PathSearchTables& tables = PathSearchSharedTables();
    tables.searchFrontier.assign(size, nullptr);
    tables.fCosts.assign(size, 0.0f);
    tables.gCosts.assign(size, 0.0f);

    // Region ids kept across rebuilds may name a slot that is gone or freed:
    // such a region is not passable, so nothing can be found.
    const auto regionOf = [&graph, count](int32_t id) -> const Varn::NavMesh*
    { return id >= 0 && id < count ? graph.GetRegion(id) : nullptr; };
    const Varn::NavMesh* targetRegion = regionOf(m_target);
    if (regionOf(m_source) == nullptr || targetRegion == nullptr)
        return TARGET_NOT_FOUND;
    const Varn::Math::Vector3<float> goal = targetRegion->m_centre;

    const AbilityList& rules = m_abilities;
    const uint32_t allowed = MovementIgnoreMask(rules, MovementIgnore::KIND_PASS_THROUGH) |
                             MovementIgnoreMask(rules, MovementIgnore::KIND_DESTROY) |
                             MovementIgnoreMask(rules, m_jump != 0 ? MovementIgnore::KIND_JUMP_OVER
                                                                   : MovementIgnore::KIND_CRAWL_UNDER);
    // A jumper without its own rule jumps within the rule's defaults.
    static const MovementJumpOver defaultJump;
    const auto* jumpRule =
        dynamic_cast<const MovementJumpOver*>(&FindMovementIgnore(rules, MovementIgnore::KIND_JUMP_OVER));
    const MovementJumpOver& jump = jumpRule != nullptr ? *jumpRule : defaultJump;

    Varn::Vector<const Varn::GraphEdge*>& frontier = tables.searchFrontier;
    Varn::Vector<float>& fCosts = tables.fCosts;
    Varn::Vector<float>& gCosts = tables.gCosts;
    Varn::IndexedPriorityQueue& queue = tables.queue;
    queue.Reset(count);
    queue.Insert(m_source);
    while (!queue.empty())
    {
        const int32_t current = queue.Pop();
        const size_t at = static_cast<size_t>(current);
        m_path[at] = frontier[at];
        if (current == m_target)
            return TARGET_FOUND;
        const Varn::NavMesh& from = *graph.GetRegion(current);
        const float base = gCosts[at];
        for (const Varn::GraphEdge& edge : graph.GetRegionEdges(current))
        {
            // A settled region keeps its edge, and the way back to the source
            // is never cheaper than starting there: nothing to price.
            if (edge.m_to == m_source ||
                (edge.m_to >= 0 && edge.m_to < count && m_path[static_cast<size_t>(edge.m_to)] != nullptr))
                continue;
            const Varn::NavMesh* region = regionOf(edge.m_to);
            if (region == nullptr)
                continue;
            const uint32_t types = region->m_costTag;
            if (types != 0 && (types & allowed) == 0)
                continue;
            // 64 bits: a relaxed search's costs of a million times a crossing
            // multiplier from a graph file must not wrap to a bargain.
            int64_t stepCost = types != 0 ? MovementIgnoreCost(rules, static_cast<int32_t>(types)) : 0;
            if (m_jump == 0)
            {
                if ((edge.m_flags & PATH_SEARCH_JUMP_EDGES) != 0)
                    continue;
            }
            else
            {
                if (types != 0)
                    stepCost += PATH_SEARCH_JUMP_TYPE_COST;
                if (region->m_obstacleHeight > jump.m_maxHeight)
                    continue;
                if ((edge.m_flags & PATH_SEARCH_JUMP_EDGES) != 0)
                    stepCost += jump.m_staticCost;
                const bool linkTo = (edge.m_flags & Varn::EDGE_LINK_TO) != 0;
                if ((types != 0 || linkTo) &&
                    PathSearchDistance(from.m_centre, region->m_centre) > jump.m_maxLength)
                    continue;
                if (linkTo && std::fabs(from.m_centre.z - region->m_centre.z) > jump.m_maxHeight)
                    continue;
            }
            if ((edge.m_flags & Varn::EDGE_ALONG_Y) != 0)
                stepCost *= region->m_yCrossingMultiplier;
            else if ((edge.m_flags & Varn::EDGE_ALONG_X) != 0)
                stepCost *= region->m_xCrossingMultiplier;

            const float step = static_cast<float>(stepCost);
            // The step cost enters the estimate as well: paths through few
            // costly regions win over the strictly cheapest one.
            float estimate = PathSearchDistance(region->m_centre, goal) + step;
            if ((region->m_type & Varn::NODE_ROAD) != 0)
                estimate *= region->m_costFactor;
            const float cost = edge.m_cost + base + step;
            const size_t next = static_cast<size_t>(edge.m_to);
            if (frontier[next] == nullptr)
            {
                fCosts[next] = cost + estimate;
                gCosts[next] = cost;
                queue.Insert(edge.m_to);
                frontier[next] = &edge;
            }
            else if (cost < gCosts[next] && m_path[next] == nullptr)
            {
                fCosts[next] = cost + estimate;
                gCosts[next] = cost;
                queue.ChangePriority(edge.m_to);
                frontier[next] = &edge;
            }
        }
    }
    return TARGET_NOT_FOUND;
}

int32_t PathSearchCostAStar::PreviousRegion(int32_t region) const
{
    if (region == m_source || static_cast<size_t>(region) >= m_path.size())
        return -1;
    const Varn::GraphEdge* edge = m_path[static_cast<size_t>(region)];
    return edge != nullptr ? edge->m_from : -1;
}

Varn::Vector<int32_t> PathSearchCostAStar::GetPathFromTarget() const
{
    Varn::Vector<int32_t> path;
    if (m_target < 0)
        return path;
    size_t length = 1;
    for (int32_t region = PreviousRegion(m_target); region >= 0; region = PreviousRegion(region))
        ++length;
    path.reserve(length);
    for (int32_t region = m_target; region >= 0; region = PreviousRegion(region))
        path.push_back(region);
    return path;
}

Varn::Vector<int32_t> PathSearchCostAStar::GetPath() const
{
    Varn::Vector<int32_t> path;
    if (m_target < 0)
        return path;
    size_t length = 1;
    for (int32_t region = PreviousRegion(m_target); region >= 0; region = PreviousRegion(region))
        ++length;
    path.resize(length);
    for (int32_t region = m_target; region >= 0; region = PreviousRegion(region))
        path[--length] = region;
    return path;
}
} // namespace Tarvik
