// The scene graph's hot paths against the plain ways of doing them, in the
// same run:
// - 100,000 node transforms updated per frame, level by level in four-lane
//   blocks (on one task and on every processor), against a per-node
//   recursive update of a pointer tree of the same shape;
// - 10,000 frustum queries on the entity octree against a linear scan of the
//   same world boxes.
// Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sched.h>
#include <vector>

#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"

using namespace Varn;
using Quat = Math::Quaternion<float>;
using Vec3 = Math::Vector3<float>;

namespace
{
constexpr int NODE_COUNT = 100000;
constexpr int QUERY_COUNT = 10000;
constexpr int ENTITY_COUNT = 20000;

// The processors this process may run on (its affinity), which is what
// "all cores" means on a shared machine.
unsigned Processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, boost::thread::hardware_concurrency());
}

Quat RandomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Quat q(value(random), value(random), value(random), value(random));
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

// The parent of node i (0 is the root): 100 nodes under the root, then
// every node takes children until the count is reached (depth 4).
int ParentOf(int i)
{
    if (i <= 100)
        return 0;
    if (i <= 1100)
        return 1 + (i - 101) / 10;
    if (i <= 11100)
        return 101 + (i - 1101) / 10;
    return 1101 + (i - 11101) / 9;
}

// The peer: one heap object per node, children by pointer, updated by a
// recursive walk from the root.
struct NaiveNode
{
    Math::Transform local;
    Math::Transform derived;
    std::vector<NaiveNode*> children;

    void Update(const Math::Transform& parent)
    {
        const Vec3 scaled(parent.scale.x * local.position.x, parent.scale.y * local.position.y,
                          parent.scale.z * local.position.z);
        derived.orientation = parent.orientation * local.orientation;
        derived.position = parent.orientation * scaled + parent.position;
        derived.scale = Vec3(parent.scale.x * local.scale.x, parent.scale.y * local.scale.y,
                             parent.scale.z * local.scale.z);
        for (NaiveNode* child : children)
            child->Update(derived);
    }
};

struct SceneFixture
{
    SceneFixture() : nodes(nullptr)
    {
        std::mt19937 random(26);
        std::uniform_real_distribution<float> offset(-5.0f, 5.0f);
        engine.push_back(nodes.GetRootNode());
        naive.emplace_back(new NaiveNode());
        for (int i = 1; i <= NODE_COUNT; ++i)
        {
            const Math::Transform local{RandomRotation(random),
                                        Vec3(offset(random), offset(random), offset(random)),
                                        Vec3(1.0f, 1.0f, 1.0f)};
            Node* node = engine[static_cast<size_t>(ParentOf(i))]->CreateChild(false);
            node->SetTransform(local);
            engine.push_back(node);
            naive.emplace_back(new NaiveNode());
            naive.back()->local = local;
            naive[static_cast<size_t>(ParentOf(i))]->children.push_back(naive.back().get());
        }
    }

    NodeManager nodes;
    std::vector<Node*> engine;
    std::vector<std::unique_ptr<NaiveNode>> naive;
};

SceneFixture& Scene()
{
    static SceneFixture scene;
    return scene;
}

void BM_NodeUpdate_Levels(benchmark::State& state)
{
    SceneFixture& scene = Scene();
    for (auto _ : state)
    {
        scene.nodes.Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODE_COUNT);
}
BENCHMARK(BM_NodeUpdate_Levels)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NodeUpdate_LevelsParallel(benchmark::State& state)
{
    SceneFixture& scene = Scene();
    const uint32_t processors = state.range(0) == 0 ? Processors() : static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        scene.nodes.UpdateParallel(processors);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODE_COUNT);
    state.counters["processors"] = processors;
}
// 1: one task; 2: two; 0: every processor this process may use.
BENCHMARK(BM_NodeUpdate_LevelsParallel)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NodeUpdate_NaiveRecursive(benchmark::State& state)
{
    SceneFixture& scene = Scene();
    for (auto _ : state)
    {
        scene.naive[0]->Update(Math::Transform());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NODE_COUNT);
}
BENCHMARK(BM_NodeUpdate_NaiveRecursive)->Unit(benchmark::kMicrosecond)->UseRealTime();

Math::Plane<float> MakePlane(float x, float y, float z, float d)
{
    Math::Plane<float> plane;
    plane.normal = Vec3(x, y, z);
    plane.d = d;
    return plane;
}

struct WorldFixture
{
    WorldFixture() : nodes(nullptr), bounds(new BoundsManager(&nodes))
    {
        const Math::Aabb<float> world(Vec3(0, 0, 0), Vec3(1000, 200, 1000));
        octree = IntrusivePtr<EntityOctree>(new EntityOctree(bounds->GetBoundsMemMgr(0), 3, world));
        std::mt19937 random(133);
        std::uniform_real_distribution<float> x(-990, 990), y(-190, 190), half(0.5f, 4.0f);
        for (uint32_t i = 0; i < ENTITY_COUNT; ++i)
        {
            const Entity e = Entity::Make(i, 0);
            Node* node = nodes.GetRootNode()->CreateChild(false);
            node->SetPosition(Vec3(x(random), y(random), x(random)));
            node->AttachEntity(e);
            bounds->GetBoundsMemMgr(0)->GetOrCreateBounds(e).SetLocalAabb(
                Math::Aabb<float>(Vec3(0, 0, 0), Vec3(half(random), half(random), half(random))));
        }
        nodes.Update();
        bounds->Update();
        octree->Update();
        for (uint32_t i = 0; i < ENTITY_COUNT; ++i)
        {
            Math::Aabb<float> box;
            bounds->GetBoundsMemMgr(0)->GetBounds(Entity::Make(i, 0)).GetWorldAabb(box);
            boxes.push_back(box);
        }
        // View-sized boxes as frustums: 60 units wide, 40 high, anywhere.
        for (int q = 0; q < QUERY_COUNT; ++q)
        {
            const Vec3 c(x(random), y(random), x(random));
            Math::Frustum<float> frustum;
            frustum.planes[0] = MakePlane(1, 0, 0, 30 - c.x);
            frustum.planes[1] = MakePlane(-1, 0, 0, 30 + c.x);
            frustum.planes[2] = MakePlane(0, 1, 0, 20 - c.y);
            frustum.planes[3] = MakePlane(0, -1, 0, 20 + c.y);
            frustum.planes[4] = MakePlane(0, 0, 1, 30 - c.z);
            frustum.planes[5] = MakePlane(0, 0, -1, 30 + c.z);
            frustums.push_back(frustum);
        }
    }

    NodeManager nodes;
    IntrusivePtr<BoundsManager> bounds;
    IntrusivePtr<EntityOctree> octree;
    std::vector<Math::Aabb<float>> boxes;
    std::vector<Math::Frustum<float>> frustums;
};

WorldFixture& World()
{
    static WorldFixture world;
    return world;
}

void BM_FrustumQueries_Octree(benchmark::State& state)
{
    WorldFixture& world = World();
    Vector<Entity> results;
    size_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const Math::Frustum<float>& frustum : world.frustums)
        {
            results.clear();
            world.octree->QueryFrustum(results, frustum);
            found += results.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FrustumQueries_Octree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrustumQueries_LinearScan(benchmark::State& state)
{
    WorldFixture& world = World();
    std::vector<Entity> results;
    size_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const Math::Frustum<float>& frustum : world.frustums)
        {
            results.clear();
            for (size_t i = 0; i < world.boxes.size(); ++i)
            {
                if (frustum.Intersects(world.boxes[i]))
                    results.push_back(Entity::Make(static_cast<uint32_t>(i), 0));
            }
            found += results.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * QUERY_COUNT);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FrustumQueries_LinearScan)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

VARN_BENCHMARK_MAIN();
