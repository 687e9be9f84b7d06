// The decal store against a linear scan of the same decals: 400 decals of
// three limit groups placed one after another over a 200 x 200 level, each
// with the overlap test of its placement (pushing away what it overlaps of
// its own and lower ranks, refused where a higher rank lies), then the
// eviction search of a full store. The scan keeps the decals in one list and
// looks at every one of them for each test. Both sides place and find the
// same decals. Read the ratio, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "BenchWorld.h"

#include "tarvik/gameplay/DecalManager.h"
#include "varn/base/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using V3 = Varn::Math::Vector3<float>;

constexpr uint32_t DECAL_COUNT = 400;
const char* const LIMITS = "small 50\n{\n\tdecals/a\n}\nmedium 100\n{\n\tdecals/b\n}\nbig 200\n{\n\tdecals/c\n}\n";
const char* const GROUPS[3] = {"small", "medium", "big"};
const uint32_t RANKS[3] = {50, 100, 200};
constexpr float MAX_DISTANCE = 0.3f;

struct Placed
{
    uint32_t id;
    int32_t group;
    V3 position;
    V3 scale;
};

const std::vector<Placed>& Decals()
{
    static const std::vector<Placed> decals = []
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        std::uniform_int_distribution<int32_t> group(0, 2);
        std::uniform_real_distribution<float> size(1.0f, 4.0f);
        std::vector<Placed> made;
        for (uint32_t i = 0; i < DECAL_COUNT; ++i)
        {
            const float s = size(random);
            made.push_back(Placed{i + 1, group(random), V3(coordinate(random), coordinate(random), 0), V3(s, s, 0.8f)});
        }
        return made;
    }();
    return decals;
}

struct Setup
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::DecalManager> manager;

    Setup()
    {
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        manager.reset(new Tarvik::DecalManager(world.get()));
        Varn::MemoryStream stream;
        stream.Write(LIMITS, static_cast<int32_t>(std::strlen(LIMITS)));
        stream.Seek(0, 0);
        manager->LoadLimits(stream);
    }
};

void BM_DecalStore(benchmark::State& state)
{
    Setup setup;
    Tarvik::DecalMemManager& store = setup.manager->GetStore();
    const std::vector<Placed>& decals = Decals();
    Varn::Vector<Varn::Entity> pushed;
    Varn::Vector<Varn::Entity> evict;
    size_t kept = 0;
    for (auto _ : state)
    {
        std::vector<uint32_t> live;
        for (const Placed& decal : decals)
        {
            Varn::Math::Transform at;
            at.position = decal.position;
            at.scale = decal.scale;
            pushed.clear();
            const Varn::IdString group(GROUPS[decal.group]);
            if (!store.CanPlace(at, pushed, group))
                continue;
            for (const Varn::Entity old : pushed)
                store.Forget(old);
            store.Add(Varn::Entity(decal.id), at, group, 0.0f);
            live.push_back(decal.id);
        }
        evict.clear();
        store.CollectEvictionCandidates(evict);
        kept = store.GetLimited().size();
        benchmark::DoNotOptimize(evict.data());
        for (uint32_t id : live)
            store.Forget(Varn::Entity(id));
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["evictable"] = static_cast<double>(evict.size());
}

void BM_DecalLinearScan(benchmark::State& state)
{
    const std::vector<Placed>& decals = Decals();
    std::vector<Placed> store;
    std::vector<uint32_t> evict;
    size_t kept = 0;
    for (auto _ : state)
    {
        store.clear();
        for (const Placed& decal : decals)
        {
            const float radius = decal.scale.Length() * MAX_DISTANCE;
            const uint32_t rank = RANKS[decal.group];
            bool refused = false;
            for (const Placed& other : store)
            {
                const float d2 = (other.position - decal.position).Dot(other.position - decal.position);
                if (d2 < radius * radius && RANKS[other.group] > rank)
                {
                    refused = true;
                    break;
                }
            }
            if (refused)
                continue;
            store.erase(std::remove_if(store.begin(), store.end(),
                                       [&](const Placed& other)
                                       {
                                           const V3 d = other.position - decal.position;
                                           return d.Dot(d) < radius * radius && RANKS[other.group] <= rank;
                                       }),
                        store.end());
            store.push_back(decal);
        }
        // No camera: every decal is out of view, the lowest rank present goes.
        evict.clear();
        uint32_t lowest = 0xFFFFFFFFu;
        for (const Placed& decal : store)
            lowest = std::min(lowest, RANKS[decal.group]);
        for (const Placed& decal : store)
            if (RANKS[decal.group] == lowest)
                evict.push_back(decal.id);
        std::sort(evict.begin(), evict.end());
        kept = store.size();
        benchmark::DoNotOptimize(evict.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["evictable"] = static_cast<double>(evict.size());
}

BENCHMARK(BM_DecalStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecalLinearScan)->Unit(benchmark::kMicrosecond);
VARN_BENCHMARK_RATIO("BM_DecalStore", "BM_DecalLinearScan");
} // namespace

VARN_BENCHMARK_MAIN();
