// The gameplay octree against a linear scan of the same items: 10,000
// entity ids tagged with points spread over a 200 x 200 x 200 scene box,
// queried with small spheres (radius 10), with a narrow view frustum
// (a box of about 40 x 200 x 40 in front of a camera) and with boxes of
// 20 x 20 x 20 (the region query over the tree's nodes, into a list). The octree runs at
// the world's depth 2 and at depth 4. Both sides count the same values.
// Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tarvik/gameplay/Octree.h"

namespace
{
using Tree = Tarvik::Octree<uint32_t>;
using P = Tree::Point;

constexpr uint32_t ITEM_COUNT = 10000;
constexpr uint32_t QUERY_COUNT = 64;

struct Item
{
    uint32_t id;
    P point;
};

const std::vector<Item>& Items()
{
    static const std::vector<Item> items = []
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        std::vector<Item> made;
        for (uint32_t i = 0; i < ITEM_COUNT; ++i)
            made.push_back(Item{i, P(coordinate(random), coordinate(random), coordinate(random))});
        return made;
    }();
    return items;
}

const std::vector<P>& Centres()
{
    static const std::vector<P> centres = []
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-90.0f, 90.0f);
        std::vector<P> made;
        for (uint32_t i = 0; i < QUERY_COUNT; ++i)
            made.push_back(P(coordinate(random), coordinate(random), coordinate(random)));
        return made;
    }();
    return centres;
}

// x and z within 20 of the centre, y from the centre up to 200 further.
void FrustumAt(const P& c, Tree::Plane (&planes)[6])
{
    planes[0] = {1, 0, 0, -(c.x - 20)};
    planes[1] = {-1, 0, 0, c.x + 20};
    planes[2] = {0, 0, 1, -(c.z - 20)};
    planes[3] = {0, 0, -1, c.z + 20};
    planes[4] = {0, 1, 0, -c.y};
    planes[5] = {0, -1, 0, c.y + 200};
}

std::unique_ptr<Tree> MakeTree(uint64_t depth)
{
    std::unique_ptr<Tree> tree(new Tree(Tree::Box(P(0, 0, 0), P(100, 100, 100)), depth));
    for (const Item& item : Items())
        tree->Insert(item.id, item.point);
    return tree;
}

void BM_OctreeSphere(benchmark::State& state)
{
    const std::unique_ptr<Tree> tree = MakeTree(static_cast<uint64_t>(state.range(0)));
    uint64_t found = 0;
    for (auto _ : state)
        for (const P& centre : Centres())
            tree->QuerySphere(Tree::Sphere{10.0f, centre}, [&found](uint32_t id) { found += id; });
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_OctreeSphere)->Arg(2)->Arg(4);

void BM_LinearSphere(benchmark::State& state)
{
    uint64_t found = 0;
    for (auto _ : state)
    {
        for (const P& c : Centres())
        {
            for (const Item& item : Items())
            {
                const float dx = item.point.x - c.x;
                const float dy = item.point.y - c.y;
                const float dz = item.point.z - c.z;
                if (dx * dx + dy * dy + dz * dz < 100.0f)
                    found += item.id;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_LinearSphere);

void BM_OctreeFrustum(benchmark::State& state)
{
    const std::unique_ptr<Tree> tree = MakeTree(static_cast<uint64_t>(state.range(0)));
    uint64_t found = 0;
    for (auto _ : state)
    {
        for (const P& centre : Centres())
        {
            Tree::Plane planes[6];
            FrustumAt(centre, planes);
            tree->QueryFrustum(planes, [&found](uint32_t id) { found += id; });
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_OctreeFrustum)->Arg(2)->Arg(4);

void BM_LinearFrustum(benchmark::State& state)
{
    uint64_t found = 0;
    for (auto _ : state)
    {
        for (const P& centre : Centres())
        {
            Tree::Plane planes[6];
            FrustumAt(centre, planes);
            for (const Item& item : Items())
            {
                bool inside = true;
                for (const Tree::Plane& plane : planes)
                {
                    if (plane.nx * item.point.x + plane.ny * item.point.y + plane.nz * item.point.z +
                            plane.d <
                        0.0f)
                    {
                        inside = false;
                        break;
                    }
                }
                if (inside)
                    found += item.id;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_LinearFrustum);

void BM_OctreeBox(benchmark::State& state)
{
    const std::unique_ptr<Tree> tree = MakeTree(static_cast<uint64_t>(state.range(0)));
    Varn::Vector<Tree::Item> found;
    uint64_t sum = 0;
    for (auto _ : state)
    {
        for (const P& centre : Centres())
        {
            found.clear();
            Tarvik::OctreeQueries::QueryBox(tree->GetRoot(), found,
                                            Tarvik::OctreeQueries::BoxRegion{centre, P(10, 10, 10)});
            for (const Tree::Item& item : found)
                sum += item.value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_OctreeBox)->Arg(2)->Arg(4);

void BM_LinearBox(benchmark::State& state)
{
    std::vector<Item> found;
    uint64_t sum = 0;
    for (auto _ : state)
    {
        for (const P& c : Centres())
        {
            found.clear();
            for (const Item& item : Items())
                if (std::fabs(item.point.x - c.x) <= 10.0f && std::fabs(item.point.y - c.y) <= 10.0f &&
                    std::fabs(item.point.z - c.z) <= 10.0f)
                    found.push_back(item);
            for (const Item& item : found)
                sum += item.id;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
}
BENCHMARK(BM_LinearBox);
} // namespace

VARN_BENCHMARK_MAIN();
