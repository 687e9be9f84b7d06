// Path queries on a generated 1,000 x 1,000-node lattice graph (4-neighbour
// edges, each cell with a cost factor from 1 to 2): the engine's Dijkstra
// search against a plain textbook A* (binary heap with lazy deletion,
// Manhattan heuristic) over the same graph and the same source/target pairs.
// The textbook search with a zero heuristic (a plain Dijkstra) runs too, to
// tell the algorithm's share from the implementation's. Read the ratios, not
// the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "varn/graph/DijkstraSearch.h"
#include "varn/graph/SparseGraph.h"

namespace
{
using Varn::GraphEdge;
using Varn::SparseGraph;
constexpr int32_t SIDE = 1000;
constexpr float CELL = 4.0f;
constexpr int32_t QUERY_COUNT = 16;

struct Fixture
{
    Fixture() : graph(false, static_cast<int16_t>(CELL))
    {
        std::mt19937 random(20261215);
        std::uniform_real_distribution<float> factor(1.0f, 2.0f);
        std::vector<float> factors(static_cast<size_t>(SIDE) * SIDE);
        for (float& f : factors)
            f = factor(random);
        for (int32_t i = 0; i < SIDE * SIDE; ++i)
        {
            const Varn::Math::Vector3<float> position(2.0f + CELL * (i % SIDE), 2.0f + CELL * (i / SIDE),
                                                      0.0f);
            graph.AddNode(Varn::GraphNode(i, position, 1, factors[static_cast<size_t>(i)]));
        }
        // Crossing from one cell to the next costs the step times the mean of
        // the two cells' factors, never less than the step: the Manhattan
        // distance stays a lower bound.
        const auto cost = [&](int32_t a, int32_t b)
        { return CELL * 0.5f * (factors[static_cast<size_t>(a)] + factors[static_cast<size_t>(b)]); };
        for (int32_t i = 0; i < SIDE * SIDE; ++i)
        {
            if (i % SIDE + 1 < SIDE)
                graph.AddEdge(GraphEdge(i, i + 1, cost(i, i + 1)));
            if (i / SIDE + 1 < SIDE)
                graph.AddEdge(GraphEdge(i, i + SIDE, cost(i, i + SIDE)));
        }
        std::uniform_int_distribution<int32_t> node(0, SIDE * SIDE - 1);
        for (int32_t q = 0; q < QUERY_COUNT; ++q)
            queries.emplace_back(node(random), node(random));
    }

    SparseGraph graph;
    std::vector<std::pair<int32_t, int32_t>> queries;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The textbook search: g costs, parents and a closed set per query; the open
// set is a binary heap of (f, node) in which a node may appear more than once
// (stale entries are skipped when popped).
float TextbookAStar(const SparseGraph& graph, int32_t source, int32_t target, bool heuristic,
                    std::vector<int32_t>& path)
{
    const size_t count = static_cast<size_t>(graph.GetNodeCount());
    std::vector<float> g(count, std::numeric_limits<float>::infinity());
    std::vector<int32_t> parent(count, -1);
    std::vector<uint8_t> closed(count, 0);
    const Varn::Math::Vector3<float> goal = graph.GetNode(target).m_position;
    const auto h = [&](int32_t n)
    {
        if (!heuristic)
            return 0.0f;
        const Varn::Math::Vector3<float>& p = graph.GetNode(n).m_position;
        return std::fabs(p.x - goal.x) + std::fabs(p.y - goal.y);
    };
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    g[static_cast<size_t>(source)] = 0.0f;
    open.emplace(h(source), source);
    while (!open.empty())
    {
        const int32_t current = open.top().second;
        open.pop();
        if (closed[static_cast<size_t>(current)] != 0)
            continue;
        closed[static_cast<size_t>(current)] = 1;
        if (current == target)
            break;
        for (const GraphEdge& edge : graph.GetNodeEdges(current))
        {
            const size_t next = static_cast<size_t>(edge.m_to);
            const float tentative = g[static_cast<size_t>(current)] + edge.m_cost;
            if (closed[next] == 0 && tentative < g[next])
            {
                g[next] = tentative;
                parent[next] = current;
                open.emplace(tentative + h(edge.m_to), edge.m_to);
            }
        }
    }
    path.clear();
    for (int32_t n = target; n != -1; n = parent[static_cast<size_t>(n)])
        path.push_back(n);
    return g[static_cast<size_t>(target)];
}

void BM_EngineDijkstra(benchmark::State& state)
{
    Fixture& fixture = Shared();
    size_t q = 0;
    size_t steps = 0;
    for (auto _ : state)
    {
        const auto& query = fixture.queries[q++ % fixture.queries.size()];
        Varn::DijkstraSearch search(fixture.graph, query.first, query.second);
        benchmark::DoNotOptimize(search.Search());
        steps += search.GetPath().size();
    }
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["path nodes"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

void Textbook(benchmark::State& state, bool heuristic)
{
    Fixture& fixture = Shared();
    size_t q = 0;
    size_t steps = 0;
    std::vector<int32_t> path;
    for (auto _ : state)
    {
        const auto& query = fixture.queries[q++ % fixture.queries.size()];
        benchmark::DoNotOptimize(TextbookAStar(fixture.graph, query.first, query.second, heuristic, path));
        steps += path.size();
    }
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["path nodes"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

void BM_TextbookAStarManhattan(benchmark::State& state)
{
    Textbook(state, true);
}

void BM_TextbookDijkstra(benchmark::State& state)
{
    Textbook(state, false);
}
} // namespace

// Whole cycles of the query list, so every search meets the same pairs.
BENCHMARK(BM_EngineDijkstra)->Unit(benchmark::kMillisecond)->Iterations(QUERY_COUNT);
BENCHMARK(BM_TextbookAStarManhattan)->Unit(benchmark::kMillisecond)->Iterations(QUERY_COUNT);
BENCHMARK(BM_TextbookDijkstra)->Unit(benchmark::kMillisecond)->Iterations(QUERY_COUNT);

VARN_BENCHMARK_MAIN();
