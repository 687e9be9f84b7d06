// Region path queries of the game's path search (crossing rules, jump mode,
// shared working tables, indexed heap) against a textbook A* (a binary heap
// of (f, region) with lazy deletion, Euclidean heuristic, tables per query)
// that prices and passes regions by the same rules, on the same graphs and
// source/target pairs in the same run:
// - the ledge level of the navigation tests (a 20 x 20 ledge 10 above a
//   40 x 40 floor, generated from physics boxes with ledge links), every
//   ordered pair of regions, searched by a jumper;
// - a lattice of 181 x 181 one-cell regions (32,761: region ids are 16-bit,
//   so no graph holds more) whose edges cost the step times a factor of 1 to
//   2, with a tenth of the regions typed
//   "tower" (crossed at a cost), a twentieth "laser_fence" (closed), and
//   road regions with heuristic weights; random pairs, a walker.
// Read the ratios, not the absolute times.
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

#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "varn/app/config/Config.h"
#include "varn/entity/EntityManager.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

namespace
{
using Tarvik::MovementIgnore;
using Tarvik::PathSearchCostAStar;
using Varn::GraphEdge;
using Varn::NavMesh;
using Varn::SparseGraph;
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr int32_t LATTICE_SIDE = 181;
constexpr float LATTICE_STEP = 4.0f;
constexpr int32_t LATTICE_QUERIES = 16;

uint32_t BenchCostBit(const char* name)
{
    return 1u << Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name));
}

// One unit kind: its crossing rules and the mode it searches in.
struct Unit
{
    PathSearchCostAStar::AbilityList abilities;
    bool jump = false;
};

// The search the game runs, as the planner runs it: built, searched, read.
size_t OursQuery(const SparseGraph& graph, const Unit& unit, int32_t source, int32_t target)
{
    PathSearchCostAStar search(graph, source, target, unit.abilities, unit.jump);
    benchmark::DoNotOptimize(search.Search());
    return search.GetPath().size();
}

// The same prices and passability, decided per edge from the unit's rules.
class PeerRules
{
public:
    explicit PeerRules(const Unit& unit) : m_unit(unit)
    {
        uint32_t pass = 0, destroy = 0, jumpOver = 0, crawl = 0;
        const MovementIgnore* jumpRule = nullptr;
        for (const auto& rule : unit.abilities)
        {
            uint32_t* mask = rule->m_kind == MovementIgnore::KIND_PASS_THROUGH  ? &pass
                             : rule->m_kind == MovementIgnore::KIND_DESTROY     ? &destroy
                             : rule->m_kind == MovementIgnore::KIND_JUMP_OVER   ? &jumpOver
                             : rule->m_kind == MovementIgnore::KIND_CRAWL_UNDER ? &crawl
                                                                                : nullptr;
            if (mask != nullptr && *mask == 0)
                *mask = rule->m_typeMask;
            if (rule->m_kind == MovementIgnore::KIND_JUMP_OVER && jumpRule == nullptr)
                jumpRule = rule.get();
        }
        m_allowed = unit.jump ? pass | destroy | jumpOver : pass | crawl | destroy;
        if (const auto* jump = dynamic_cast<const Tarvik::MovementJumpOver*>(jumpRule))
            m_limits = *jump;
    }

    // False when the unit may not take the edge; else the step cost.
    bool Step(const NavMesh& from, const NavMesh& to, const GraphEdge& edge, int32_t& step) const
    {
        const uint32_t types = to.m_costTag;
        if (types != 0 && (types & m_allowed) == 0)
            return false;
        step = 0;
        if (types != 0)
            for (const auto& rule : m_unit.abilities)
            {
                const auto found = rule->m_costs.find(static_cast<int32_t>(types));
                if (found != rule->m_costs.end() && found->second != 0)
                {
                    step = found->second;
                    break;
                }
            }
        const bool jumpEdge = (edge.m_flags & (Varn::EDGE_LINK_TO | Varn::EDGE_LINK_FROM)) != 0;
        if (!m_unit.jump)
        {
            if (jumpEdge)
                return false;
        }
        else
        {
            if (types != 0)
                step += 6;
            if (to.m_obstacleHeight > m_limits.m_maxHeight)
                return false;
            if (jumpEdge)
                step += m_limits.m_staticCost;
            const float length = (from.m_centre - to.m_centre).Length();
            const bool linkTo = (edge.m_flags & Varn::EDGE_LINK_TO) != 0;
            if ((types != 0 || linkTo) && length > m_limits.m_maxLength)
                return false;
            if (linkTo && std::fabs(from.m_centre.z - to.m_centre.z) > m_limits.m_maxHeight)
                return false;
        }
        if ((edge.m_flags & Varn::EDGE_ALONG_Y) != 0)
            step *= to.m_yCrossingMultiplier;
        else if ((edge.m_flags & Varn::EDGE_ALONG_X) != 0)
            step *= to.m_xCrossingMultiplier;
        return true;
    }

private:
    const Unit& m_unit;
    uint32_t m_allowed = 0;
    Tarvik::MovementJumpOver m_limits;
};

// The textbook search: g costs, parents and a closed set per query; the open
// set is a binary heap in which a region may appear more than once (stale
// entries are skipped when popped).
size_t PeerQuery(const SparseGraph& graph, const PeerRules& rules, int32_t source, int32_t target)
{
    const size_t count = static_cast<size_t>(graph.GetRegionSlotCount());
    std::vector<float> g(count, std::numeric_limits<float>::infinity());
    std::vector<int32_t> parent(count, -1);
    std::vector<uint8_t> closed(count, 0);
    const Vec3 goal = graph.GetRegion(target)->m_centre;
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    g[static_cast<size_t>(source)] = 0.0f;
    open.emplace((graph.GetRegion(source)->m_centre - goal).Length(), source);
    while (!open.empty())
    {
        const int32_t current = open.top().second;
        open.pop();
        if (closed[static_cast<size_t>(current)] != 0)
            continue;
        closed[static_cast<size_t>(current)] = 1;
        if (current == target)
            break;
        const NavMesh& from = *graph.GetRegion(current);
        for (const GraphEdge& edge : graph.GetRegionEdges(current))
        {
            const size_t next = static_cast<size_t>(edge.m_to);
            const NavMesh* to = graph.GetRegion(edge.m_to);
            int32_t step = 0;
            if (closed[next] != 0 || to == nullptr || !rules.Step(from, *to, edge, step))
                continue;
            const float tentative = g[static_cast<size_t>(current)] + edge.m_cost + static_cast<float>(step);
            if (tentative < g[next])
            {
                g[next] = tentative;
                parent[next] = current;
                open.emplace(tentative + (to->m_centre - goal).Length(), edge.m_to);
            }
        }
    }
    size_t length = 0;
    for (int32_t n = target; n != -1; n = parent[static_cast<size_t>(n)])
        ++length;
    return length;
}

// A graph, the unit that searches it and the pairs it is asked for.
struct Case
{
    const SparseGraph* graph = nullptr;
    Unit unit;
    std::vector<std::pair<int32_t, int32_t>> queries;
};

// The navigation tests' ledge level, generated from physics boxes.
class LedgeLevel
{
public:
    LedgeLevel()
    {
        Varn::PhysicsPhysx::RegisterMaterial(Varn::UtfString("default"));
        m_physics = new Varn::Physics(nullptr);
        m_physics->Init(Varn::Config(), nullptr, nullptr,
                        Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(2000, 2000, 500)));
        Varn::Physics::CreateMaterials(m_physics);
        const char* const names[Varn::Grid::COLLISION_GROUP_COUNT] = {"world_blocker", "world", "road",
                                                                      "water", "chunk_builder"};
        for (int i = 0; i < Varn::Grid::COLLISION_GROUP_COUNT; ++i)
            m_groups[i] = Varn::Physics::GroupIdFromName(Varn::UtfString(names[i]));
        m_manager = new Varn::EntityManager();
        Slab(0, 0, 40, 40, 0.0f, 2.0f);
        Slab(0, 0, 20, 20, 10.0f, 10.0f);
        m_grid.GenerateGraph(4, m_physics.get(), m_groups, m_manager.get(), true);
    }

    const SparseGraph& Graph() const { return *m_grid.GetGraph(); }

private:
    void Slab(float x0, float y0, float x1, float y1, float top, float depth)
    {
        auto box = Varn::MakeShared<Varn::PhysicsBoxShape>();
        box->m_x = x1 - x0;
        box->m_y = y1 - y0;
        box->m_z = depth;
        m_physics->CreateObject(m_nextEntity++, box, static_cast<uint8_t>(m_groups[Varn::Grid::GROUP_WORLD]),
                                Varn::PhysicsObject::CREATE_STATIC, m_physics->GetDefaultMaterial(),
                                Vec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, top - depth * 0.5f), Quat(),
                                Vec3(1, 1, 1), 0xFFFFFFFFu);
    }

    Varn::IntrusivePtr<Varn::Physics> m_physics;
    Varn::IntrusivePtr<Varn::EntityManager> m_manager;
    uint32_t m_groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
    uint32_t m_nextEntity = 1000;
    Varn::Grid m_grid;
};

Case& LedgeCase()
{
    static LedgeLevel level;
    static Case c = []
    {
        Case made;
        made.graph = &level.Graph();
        // The blueprint limits 10 and 10, stored 4 more, as the game reads them.
        auto jump = Varn::MakeShared<Tarvik::MovementJumpOver>();
        jump->m_maxHeight = 14.0f;
        jump->m_maxLength = 20.0f;
        made.unit.abilities.push_back(jump);
        made.unit.jump = true;
        for (int32_t s = 0; s < made.graph->GetRegionSlotCount(); ++s)
            for (int32_t t = 0; t < made.graph->GetRegionSlotCount(); ++t)
                if (made.graph->GetRegion(s) != nullptr && made.graph->GetRegion(t) != nullptr)
                    made.queries.emplace_back(s, t);
        return made;
    }();
    return c;
}

Case& LatticeCase()
{
    static SparseGraph graph(false, static_cast<int16_t>(LATTICE_STEP));
    static Case c = []
    {
        std::mt19937 random(20261217);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const uint32_t tower = BenchCostBit("tower");
        const uint32_t fence = BenchCostBit("laser_fence");
        for (int32_t i = 0; i < LATTICE_SIDE * LATTICE_SIDE; ++i)
        {
            const float draw = unit(random);
            const uint32_t types = draw < 0.10f ? tower : draw < 0.15f ? fence : 0u;
            const bool road = draw > 0.9f;
            const Vec3 centre(2.0f + LATTICE_STEP * float(i % LATTICE_SIDE),
                              2.0f + LATTICE_STEP * float(i / LATTICE_SIDE), 0.0f);
            NavMesh* region =
                graph.CreateRegion(centre, Vec3(LATTICE_STEP, LATTICE_STEP, 0), static_cast<int16_t>(i), 0,
                                   road ? Varn::NODE_ROAD : Varn::NODE_WORLD, types, 0, road ? 0.8f : 1.0f);
            region->m_yCrossingMultiplier = 2;
            graph.AddRegion(region);
        }
        std::vector<float> factors(static_cast<size_t>(LATTICE_SIDE) * LATTICE_SIDE);
        for (float& f : factors)
            f = 1.0f + unit(random);
        const auto join = [&](int32_t a, int32_t b, uint32_t flags)
        {
            GraphEdge edge(a, b, LATTICE_STEP * 0.5f * (factors[size_t(a)] + factors[size_t(b)]));
            edge.m_flags = flags;
            graph.AddRegionEdge(edge);
        };
        for (int32_t i = 0; i < LATTICE_SIDE * LATTICE_SIDE; ++i)
        {
            if (i % LATTICE_SIDE + 1 < LATTICE_SIDE)
                join(i, i + 1, Varn::EDGE_ALONG_X);
            if (i / LATTICE_SIDE + 1 < LATTICE_SIDE)
                join(i, i + LATTICE_SIDE, Varn::EDGE_ALONG_Y);
        }
        Case made;
        made.graph = &graph;
        auto pass = Varn::MakeShared<Tarvik::MovementPassThrough>();
        pass->ParseTypesAndCosts(Varn::UtfString("3"), Varn::UtfString("tower"));
        made.unit.abilities.push_back(pass);
        // Pairs far apart whose ends are open ground.
        std::uniform_int_distribution<int32_t> pick(0, LATTICE_SIDE * LATTICE_SIDE - 1);
        while (made.queries.size() < size_t(LATTICE_QUERIES))
        {
            const int32_t s = pick(random);
            const int32_t t = pick(random);
            const Vec3 d = graph.GetRegion(s)->m_centre - graph.GetRegion(t)->m_centre;
            if (graph.GetRegion(s)->m_costTag == 0 && graph.GetRegion(t)->m_costTag == 0 &&
                d.Length() > LATTICE_STEP * LATTICE_SIDE * 0.5f)
                made.queries.emplace_back(s, t);
        }
        return made;
    }();
    return c;
}

template <bool Ours>
void RunQueries(benchmark::State& state, Case& c)
{
    const PeerRules rules(c.unit);
    size_t q = 0;
    size_t regions = 0;
    for (auto _ : state)
    {
        const auto& query = c.queries[q++ % c.queries.size()];
        regions += Ours ? OursQuery(*c.graph, c.unit, query.first, query.second)
                        : PeerQuery(*c.graph, rules, query.first, query.second);
    }
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["path regions"] = static_cast<double>(regions) / static_cast<double>(state.iterations());
}

void BM_LedgeOurs(benchmark::State& state)
{
    RunQueries<true>(state, LedgeCase());
}
void BM_LedgeTextbook(benchmark::State& state)
{
    RunQueries<false>(state, LedgeCase());
}
void BM_LatticeOurs(benchmark::State& state)
{
    RunQueries<true>(state, LatticeCase());
}
void BM_LatticeTextbook(benchmark::State& state)
{
    RunQueries<false>(state, LatticeCase());
}
} // namespace

BENCHMARK(BM_LedgeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LedgeTextbook)->Unit(benchmark::kMicrosecond);
// Whole cycles of the query list, so both searches meet the same pairs.
BENCHMARK(BM_LatticeOurs)->Unit(benchmark::kMillisecond)->Iterations(LATTICE_QUERIES * 4);
BENCHMARK(BM_LatticeTextbook)->Unit(benchmark::kMillisecond)->Iterations(LATTICE_QUERIES * 4);
VARN_BENCHMARK_RATIO("BM_LedgeOurs", "BM_LedgeTextbook");
VARN_BENCHMARK_RATIO("BM_LatticeOurs", "BM_LatticeTextbook");

VARN_BENCHMARK_MAIN();
