// The entity store against plain per-type hash maps on the same entity
// workloads: 60,000 entities with three components each, created and
// destroyed, queried by component mask, and read component by component.
// (A world's id space holds 65,536 indices, 1,024 of which wait between a
// destruction and the reuse, so 60,000 live entities stay inside it while
// they are created and destroyed over and over.)
// Read the ratios, not the absolute times.
//
// Each entity carries ParentComp (A) and two of OrientComp (B),
// LocalAabbComp (C) and ParticleDescComp (D): entity i lacks B, C or D by
// i % 3. The query asks for all entities with A and B but without C (the
// third that lacks C), in ascending id order, and reads A and B of each.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/ParticleDescComp.h"

namespace
{
using namespace Varn;

constexpr uint32_t ENTITY_COUNT = 60000;

// Both sides fill the components the same way.
void Fill(ParentComp& a, uint32_t i)
{
    a.m_parent = i;
}
void Fill(OrientComp& b, uint32_t i)
{
    b.m_q.x = static_cast<float>(i);
}
void Fill(LocalAabbComp& c, uint32_t i)
{
    c.m_localAabb.center.x = static_cast<float>(i);
}
void Fill(ParticleDescComp& d, uint32_t i)
{
    d.m_flags = i;
}

struct Ours
{
    IntrusivePtr<EntityManager> manager{new EntityManager()};
    EventManager events;
    std::vector<Entity> entities;

    void Create()
    {
        EntitiesState& state = *manager->GetEntitiesState();
        entities.clear();
        entities.reserve(ENTITY_COUNT);
        for (uint32_t i = 0; i < ENTITY_COUNT; ++i)
        {
            const Entity entity = manager->CreateEntity();
            entities.push_back(entity);
            Fill(*state.Add<ParentComp>(entity), i);
            if (i % 3 != 0)
                Fill(*state.Add<OrientComp>(entity), i);
            if (i % 3 != 1)
                Fill(*state.Add<LocalAabbComp>(entity), i);
            if (i % 3 != 2)
                Fill(*state.Add<ParticleDescComp>(entity), i);
        }
    }

    // Sum over the selected entities, so nothing is optimised away.
    double Query(std::vector<uint32_t>& ids)
    {
        const EntitiesState& state = *manager->GetEntitiesState();
        Vector<Entity> selected;
        state.GetEntities(selected, Component<ParentComp>::s_type.mask | Component<OrientComp>::s_type.mask,
                          Component<LocalAabbComp>::s_type.mask);
        double sum = 0;
        ids.clear();
        for (Entity entity : selected)
        {
            sum += state.Get<ParentComp>(entity)->m_parent + state.Get<OrientComp>(entity)->m_q.x;
            ids.push_back(entity.id);
        }
        return sum;
    }

    double ReadAll()
    {
        const EntitiesState& state = *manager->GetEntitiesState();
        double sum = 0;
        for (Entity entity : entities)
        {
            sum += state.Get<ParentComp>(entity)->m_parent;
            if (const LocalAabbComp* c = state.Get<LocalAabbComp>(entity))
                sum += c->m_localAabb.center.x;
        }
        return sum;
    }

    void Destroy()
    {
        for (Entity entity : entities)
            manager->DestroyEntity(entity);
        manager->PublishDestroyed(events);
    }
};

// The peer: one std::unordered_map from id to component per type.
struct Plain
{
    uint32_t nextId = 0;
    std::unordered_map<uint32_t, ParentComp> a;
    std::unordered_map<uint32_t, OrientComp> b;
    std::unordered_map<uint32_t, LocalAabbComp> c;
    std::unordered_map<uint32_t, ParticleDescComp> d;
    std::vector<uint32_t> entities;

    void Create()
    {
        entities.clear();
        entities.reserve(ENTITY_COUNT);
        for (uint32_t i = 0; i < ENTITY_COUNT; ++i)
        {
            const uint32_t id = nextId++;
            entities.push_back(id);
            Fill(a[id], i);
            if (i % 3 != 0)
                Fill(b[id], i);
            if (i % 3 != 1)
                Fill(c[id], i);
            if (i % 3 != 2)
                Fill(d[id], i);
        }
    }

    double Query(std::vector<uint32_t>& ids)
    {
        ids.clear();
        for (const auto& entry : a)
        {
            if (b.count(entry.first) != 0 && c.count(entry.first) == 0)
                ids.push_back(entry.first);
        }
        std::sort(ids.begin(), ids.end());
        double sum = 0;
        for (uint32_t id : ids)
            sum += a.find(id)->second.m_parent + b.find(id)->second.m_q.x;
        return sum;
    }

    double ReadAll()
    {
        double sum = 0;
        for (uint32_t id : entities)
        {
            sum += a.find(id)->second.m_parent;
            const auto found = c.find(id);
            if (found != c.end())
                sum += found->second.m_localAabb.center.x;
        }
        return sum;
    }

    void Destroy()
    {
        for (uint32_t id : entities)
        {
            a.erase(id);
            b.erase(id);
            c.erase(id);
            d.erase(id);
        }
    }
};

// Create 60,000 entities with their components, then destroy them all.
template <class World>
void CreateDestroy(benchmark::State& state)
{
    World world;
    for (auto _ : state)
    {
        world.Create();
        world.Destroy();
    }
    state.SetItemsProcessed(state.iterations() * ENTITY_COUNT);
}

template <class World>
void QueryByMask(benchmark::State& state)
{
    World world;
    world.Create();
    std::vector<uint32_t> ids;
    ids.reserve(ENTITY_COUNT);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Query(ids));
    state.counters["selected"] = static_cast<double>(ids.size());
    state.SetItemsProcessed(state.iterations() * ENTITY_COUNT);
}

// Two component reads per entity, one of a type only two thirds have.
template <class World>
void ReadComponents(benchmark::State& state)
{
    World world;
    world.Create();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.ReadAll());
    state.SetItemsProcessed(state.iterations() * ENTITY_COUNT);
}

BENCHMARK_TEMPLATE(CreateDestroy, Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(CreateDestroy, Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(QueryByMask, Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(QueryByMask, Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ReadComponents, Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ReadComponents, Plain)->Unit(benchmark::kMillisecond);
VARN_BENCHMARK_RATIO("CreateDestroy<Ours>", "CreateDestroy<Plain>");
VARN_BENCHMARK_RATIO("QueryByMask<Ours>", "QueryByMask<Plain>");
VARN_BENCHMARK_RATIO("ReadComponents<Ours>", "ReadComponents<Plain>");
} // namespace

VARN_BENCHMARK_MAIN();
