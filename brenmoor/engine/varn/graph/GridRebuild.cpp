#include "varn/entity/Entity.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMeshRebuildListener.h"
#include "varn/graph/RegionLookup.h"

#include <algorithm>

namespace Varn
{
namespace
{
// Region growing starts with squares of this many cells a side.
constexpr int32_t REBUILD_LARGEST_MIN_SIDE = 10;

// The distinct region ids of the listed nodes, ascending.
void CollectNodeRegions(const SparseGraph& graph, const int32_t* nodes, size_t count,
                        GraphVector<int32_t>& out)
{
    for (size_t n = 0; n < count; ++n)
    {
        if (nodes[n] < 0 || nodes[n] >= graph.GetNodeCount())
            continue;
        const int32_t region = graph.GetNode(nodes[n]).m_regionId;
        if (region != -1)
            out.push_back(region);
    }
}

void SortUnique(GraphVector<int32_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}
} // namespace

void Grid::RebuildNodeRegions(const int32_t* nodes, size_t count)
{
    if (m_graph != nullptr)
    {
        GraphVector<int32_t> regions(GraphAllocator<int32_t>(m_graph->GetAllocator()));
        CollectNodeRegions(*m_graph, nodes, count, regions);
        SortUnique(regions);
        RebuildRegions(regions, regions.size());
    }
    if (m_rebuildListener != nullptr)
        m_rebuildListener->OnNavMeshRebuilt();
}

void Grid::RebuildNodeRegionsAndNeighbours(const GraphVector<int32_t>& nodes)
{
    RebuildNodeRegionsAndNeighbours(nodes.data(), nodes.size());
}

void Grid::RebuildNodeRegionsAndNeighbours(const int32_t* nodes, size_t count)
{
    if (m_graph != nullptr)
    {
        SparseGraph& graph = *m_graph;
        GraphVector<int32_t> regions(GraphAllocator<int32_t>(graph.GetAllocator()));
        CollectNodeRegions(graph, nodes, count, regions);
        const size_t own = regions.size();
        // Open ground around the changed regions is regrown with them, so
        // that it can merge with what they become.
        for (size_t n = 0; n < own; ++n)
        {
            if (FindRegion(graph, regions[n]) == nullptr)
                continue;
            for (const GraphEdge& edge : graph.GetRegionEdges(regions[n]))
            {
                const NavMesh* target = FindRegion(graph, edge.m_to);
                if (target != nullptr && target->m_type != REGION_TYPE_LINK &&
                    target->m_containsObstacle == 0)
                    regions.push_back(edge.m_to);
            }
        }
        SortUnique(regions);
        RebuildRegions(regions, regions.size());
    }
    if (m_rebuildListener != nullptr)
        m_rebuildListener->OnNavMeshRebuilt();
}

void Grid::RebuildRegions(const GraphVector<int32_t>& ids, size_t count)
{
    if (m_graph == nullptr)
        return;
    SparseGraph& graph = *m_graph;
    const GraphAllocator<int32_t> allocator(graph.GetAllocator());
    GraphVector<int32_t> regrow(allocator);
    GraphVector<int32_t> relink(allocator);
    GraphVector<int32_t> linkRegions(allocator);

    count = std::min(count, ids.size());
    for (size_t n = 0; n < count; ++n)
    {
        NavMesh* region = FindRegion(graph, ids[n]);
        if (region == nullptr)
            continue;
        if (region->m_ledgeMark != 0)
        {
            // A ledge cell stays its own region; only what stands on it changes.
            if (!region->m_nodes.empty())
            {
                const GraphNode& node = graph.GetNode(region->m_nodes.front());
                region->m_containsObstacle = node.m_obstacleEntity != Entity::INVALID_ID ? 1 : 0;
                region->m_costTag = node.m_costTag;
            }
            continue;
        }
        region->CollectNodes(regrow);
        CollectNeighbourRegions(region->m_id, relink, linkRegions);
        graph.RemoveRegion(region->m_id);
        graph.DestroyRegion(region);
    }
    for (const int32_t index : regrow)
    {
        GraphNode& node = graph.GetNode(index);
        node.m_assigned = 0;
        node.m_regionId = -1;
    }
    for (int32_t side = REBUILD_LARGEST_MIN_SIDE; side >= 1; --side)
        GrowRegions(side, regrow, regrow.size(), relink);
    LinkRegions(relink, relink.size());
    MergeRegions(&relink, relink.size(), false, linkRegions);
    RelinkLinkRegions(linkRegions);
}
} // namespace Varn
