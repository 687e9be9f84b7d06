#pragma once
// Shortest path from one node to another over the node edges of a graph.
// One object serves one search: construct, Search once, then GetPath. The
// graph must not change while the search and its path are in use (the tables
// point into its edge lists).
#include "varn/container/Vector.h"
#include "varn/graph/SparseGraph.h"

#include <cstdint>

namespace Varn
{
class DijkstraSearch
{
public:
    static constexpr int32_t TARGET_FOUND = 0;
    static constexpr int32_t TARGET_NOT_FOUND = 1;

    // Sizes the tables for the graph's node count now. The source and target
    // must be nodes of the graph (the target may be negative: it is never found).
    DijkstraSearch(const SparseGraph& graph, int32_t source, int32_t target);

    // TARGET_FOUND when the target was reached, TARGET_NOT_FOUND when every
    // reachable node was settled first. Of two paths of equal cost the one
    // whose last edge was found first is kept.
    int32_t Search();

    // The nodes from the target back to the source; just the target when it
    // was not reached; empty for a negative target.
    GraphVector<int32_t> GetPath() const;

private:
    const SparseGraph* m_graph;
    Vector<float> m_costToNode;
    // The edge by which each settled node was reached.
    Vector<const GraphEdge*> m_tree;
    // The best edge found so far to each node not yet settled.
    Vector<const GraphEdge*> m_frontier;
    int32_t m_source;
    int32_t m_target;
};
} // namespace Varn
