#include "varn/graph/DijkstraSearch.h"

#include "varn/base/Errors.h"
#include "varn/graph/IndexedPriorityQueue.h"

namespace Varn
{
DijkstraSearch::DijkstraSearch(const SparseGraph& graph, int32_t source, int32_t target)
    : m_graph(&graph), m_costToNode(static_cast<size_t>(graph.GetNodeCount()), 0.0f),
      m_tree(static_cast<size_t>(graph.GetNodeCount()), nullptr),
      m_frontier(static_cast<size_t>(graph.GetNodeCount()), nullptr), m_source(source), m_target(target)
{
    VARN_CHECK(source >= 0 && source < graph.GetNodeCount() && target < graph.GetNodeCount());
}

int32_t DijkstraSearch::Search()
{
    const int32_t nodeCount = m_graph->GetNodeCount();
    if (m_source < 0 || m_source >= nodeCount)
        return TARGET_NOT_FOUND;
    IndexedPriorityQueue queue(m_costToNode, nodeCount);
    queue.Insert(m_source);
    while (!queue.empty())
    {
        const int32_t current = queue.Pop();
        m_tree[static_cast<size_t>(current)] = m_frontier[static_cast<size_t>(current)];
        if (current == m_target)
            return TARGET_FOUND;
        const float base = m_costToNode[static_cast<size_t>(current)];
        for (const GraphEdge& edge : m_graph->GetNodeEdges(current))
        {
            const size_t next = static_cast<size_t>(edge.m_to);
            const float cost = base + edge.m_cost;
            if (m_frontier[next] == nullptr)
            {
                m_costToNode[next] = cost;
                queue.Insert(edge.m_to);
                m_frontier[next] = &edge;
            }
            else if (cost < m_costToNode[next] && m_tree[next] == nullptr)
            {
                m_costToNode[next] = cost;
                queue.ChangePriority(edge.m_to);
                m_frontier[next] = &edge;
            }
        }
    }
    return TARGET_NOT_FOUND;
}

GraphVector<int32_t> DijkstraSearch::GetPath() const
{
    GraphVector<int32_t> path(GraphAllocator<int32_t>(m_graph->GetAllocator()));
    if (m_target < 0)
        return path;
    path.push_back(m_target);
    if (static_cast<size_t>(m_target) >= m_tree.size())
        return path;
    int32_t node = m_target;
    while (node != m_source)
    {
        const GraphEdge* edge = m_tree[static_cast<size_t>(node)];
        if (edge == nullptr)
            break;
        node = edge->m_from;
        path.push_back(node);
    }
    return path;
}
} // namespace Varn
