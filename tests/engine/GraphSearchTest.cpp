// The indexed priority queue and the Dijkstra search over node edges: queue
// order and ties, the search's results and paths, and shortest costs against
// an exhaustive reference on random graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "varn/graph/DijkstraSearch.h"
#include "varn/graph/IndexedPriorityQueue.h"

using namespace Varn;

namespace
{
using Vec = Math::Vector3<float>;

std::vector<int32_t> PopAll(IndexedPriorityQueue& queue)
{
    std::vector<int32_t> order;
    while (!queue.empty())
        order.push_back(queue.Pop());
    return order;
}

// Nodes 0 .. count-1 in a row of lattice cells (positions do not matter to
// the search), joined by the edges in the order given.
void Build(SparseGraph& graph, int32_t count, const std::vector<GraphEdge>& edges)
{
    for (int32_t i = 0; i < count; ++i)
        graph.AddNode(GraphNode(i, Vec(2.0f + 4.0f * i, 2, 0), 1, 1.0f));
    for (const GraphEdge& edge : edges)
        graph.AddEdge(edge);
}

std::vector<int32_t> PathOf(const DijkstraSearch& search)
{
    const GraphVector<int32_t> path = search.GetPath();
    return std::vector<int32_t>(path.begin(), path.end());
}
} // namespace

TEST(GraphSearchTest, EqualKeysLeaveInTheOrderTheyCameAndLoweredKeysMoveUp)
{
    Vector<float> keys{5.0f, 3.0f, 3.0f};
    IndexedPriorityQueue queue(keys, 3);
    for (int32_t i = 0; i < 3; ++i)
        queue.Insert(i);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), PopAll(queue));

    for (int32_t i = 0; i < 3; ++i)
        queue.Insert(i);
    keys[0] = 1.0f;
    queue.ChangePriority(0);
    EXPECT_EQ(0, queue.Pop());
    keys[2] = 2.0f;
    queue.ChangePriority(2);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), PopAll(queue));
}

TEST(GraphSearchTest, DistinctKeysPopInAscendingOrder)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round)
    {
        const int32_t count = 1 + static_cast<int32_t>(random() % 200);
        Vector<float> keys;
        for (int32_t i = 0; i < count; ++i)
            keys.push_back(static_cast<float>(i));
        std::shuffle(keys.begin(), keys.end(), random);
        IndexedPriorityQueue queue(keys, count);
        for (int32_t i = 0; i < count; ++i)
            queue.Insert(i);
        // Lower a few keys below everything while queued.
        for (int32_t i = 0; i < count; i += 7)
        {
            keys[static_cast<size_t>(i)] = -1.0f - static_cast<float>(i);
            queue.ChangePriority(i);
        }
        std::vector<float> popped;
        while (!queue.empty())
            popped.push_back(keys[static_cast<size_t>(queue.Pop())]);
        EXPECT_EQ(static_cast<size_t>(count), popped.size());
        EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    }
}

TEST(GraphSearchTest, ResultsAndPathsOfTheBoundaryCases)
{
    SparseGraph graph(false, 4);
    Build(graph, 5, {GraphEdge(0, 1, 4.0f), GraphEdge(1, 2, 4.0f), GraphEdge(3, 4, 4.0f)});
    struct Case
    {
        int32_t source;
        int32_t target;
        int32_t result;
        std::vector<int32_t> path;
    };
    const Case cases[] = {
        {2, 2, DijkstraSearch::TARGET_FOUND, {2}},       {0, 2, DijkstraSearch::TARGET_FOUND, {2, 1, 0}},
        {2, 0, DijkstraSearch::TARGET_FOUND, {0, 1, 2}}, {0, 4, DijkstraSearch::TARGET_NOT_FOUND, {4}},
        {0, -1, DijkstraSearch::TARGET_NOT_FOUND, {}},
    };
    for (const Case& c : cases)
    {
        DijkstraSearch search(graph, c.source, c.target);
        EXPECT_EQ(c.result, search.Search()) << c.source << " -> " << c.target;
        EXPECT_EQ(c.path, PathOf(search)) << c.source << " -> " << c.target;
    }
}

TEST(GraphSearchTest, OfTwoEqualPathsTheOneWhoseLastEdgeWasFoundFirstIsKept)
{
    // 0 -> 1 -> 3 and 0 -> 2 -> 3 cost the same; which comes first in
    // node 0's list decides.
    for (const bool oneFirst : {true, false})
    {
        SparseGraph graph(false, 4);
        std::vector<GraphEdge> edges{GraphEdge(0, 1, 1.0f), GraphEdge(0, 2, 1.0f), GraphEdge(1, 3, 1.0f),
                                     GraphEdge(2, 3, 1.0f)};
        if (!oneFirst)
            std::swap(edges[0], edges[1]);
        Build(graph, 4, edges);
        DijkstraSearch search(graph, 0, 3);
        EXPECT_EQ(DijkstraSearch::TARGET_FOUND, search.Search());
        EXPECT_EQ((std::vector<int32_t>{3, oneFirst ? 1 : 2, 0}), PathOf(search));
    }
    // A strictly cheaper path found later replaces the frontier edge.
    SparseGraph graph(false, 4);
    Build(graph, 4,
          {GraphEdge(0, 3, 5.0f), GraphEdge(0, 1, 1.0f), GraphEdge(1, 2, 1.0f), GraphEdge(2, 3, 1.0f)});
    DijkstraSearch search(graph, 0, 3);
    EXPECT_EQ(DijkstraSearch::TARGET_FOUND, search.Search());
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 0}), PathOf(search));
}

TEST(GraphSearchTest, PathsCostWhatAnExhaustiveSearchFinds)
{
    std::mt19937 random(11);
    const float INF = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 30; ++round)
    {
        const int32_t count = 2 + static_cast<int32_t>(random() % 25);
        SparseGraph graph(false, 4);
        std::vector<GraphEdge> edges;
        for (int32_t k = 0; k < count * 2; ++k)
            edges.emplace_back(static_cast<int32_t>(random() % count), static_cast<int32_t>(random() % count),
                               static_cast<float>(1 + random() % 9));
        Build(graph, count, edges);
        // Floyd-Warshall over the graph's own (first-wins) edges.
        std::vector<std::vector<float>> best(count, std::vector<float>(count, INF));
        for (int32_t i = 0; i < count; ++i)
        {
            best[i][i] = 0.0f;
            for (const GraphEdge& edge : graph.GetNodeEdges(i))
                best[i][edge.m_to] = std::min(best[i][edge.m_to], edge.m_cost);
        }
        for (int32_t m = 0; m < count; ++m)
            for (int32_t i = 0; i < count; ++i)
                for (int32_t j = 0; j < count; ++j)
                    best[i][j] = std::min(best[i][j], best[i][m] + best[m][j]);

        const int32_t source = static_cast<int32_t>(random() % count);
        const int32_t target = static_cast<int32_t>(random() % count);
        DijkstraSearch search(graph, source, target);
        const int32_t result = search.Search();
        const std::vector<int32_t> path = PathOf(search);
        if (best[source][target] == INF)
        {
            EXPECT_EQ(DijkstraSearch::TARGET_NOT_FOUND, result);
            EXPECT_EQ((std::vector<int32_t>{target}), path);
            continue;
        }
        ASSERT_EQ(DijkstraSearch::TARGET_FOUND, result);
        ASSERT_EQ(source, path.back());
        float cost = 0.0f;
        for (size_t k = path.size() - 1; k > 0; --k)
        {
            const GraphEdgeList& list = graph.GetNodeEdges(path[k]);
            const auto edge = std::find_if(list.begin(), list.end(),
                                           [&](const GraphEdge& e) { return e.m_to == path[k - 1]; });
            ASSERT_NE(list.end(), edge);
            cost += edge->m_cost;
        }
        EXPECT_EQ(best[source][target], cost) << "round " << round;
    }
}
