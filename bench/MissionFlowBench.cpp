// The mission flow's per-tick cost and its block lookup. Update runs a flow
// of 2,000 blocks of which 50 run; FindChunk looks blocks up by id the way
// the flow does (its index beside the block lists, checked against the lists
// on every lookup) against a boost::unordered_map from id to block over the
// same ids, in the same run. Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/base/Errors.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int BLOCKS = 2000;
constexpr int RUNNING_BLOCKS = 50;
// Ids looked up per iteration, spread over the whole list.
constexpr int LOOKUPS = 64;

// A block that keeps running and does a little work per tick.
class BusyBlock : public Tarvik::MissionChunk
{
public:
    void Execute(float dt) override { m_elapsed += dt; }
    float m_elapsed = 0.0f;
};

std::string BlockId(int index)
{
    return "block_" + std::to_string(index);
}

// "default" starts the first RUNNING_BLOCKS blocks; the others wait behind
// them and never become active.
Varn::IntrusivePtr<Tarvik::MissionFlow> MakeFlow()
{
    Varn::enable_logs = false;
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow(new Tarvik::MissionFlow());
    auto* start = new Tarvik::MissionStart("default");
    flow->AddChunk(start);
    for (int i = 0; i < BLOCKS - 1; ++i)
    {
        auto* block = new BusyBlock();
        block->m_selfId = BlockId(i).c_str();
        if (i < RUNNING_BLOCKS)
        {
            block->m_parentIds.push_back("default");
            start->m_childIds.push_back(block->m_selfId);
        }
        else
            block->m_parentIds.push_back(BlockId(i % RUNNING_BLOCKS).c_str());
        flow->AddChunk(block);
    }
    flow->Start(nullptr);
    flow->Update(0.033f);
    flow->Update(0.033f);
    return flow;
}

std::vector<Varn::UtfString> LookupIds()
{
    std::vector<Varn::UtfString> ids;
    for (int i = 0; i < LOOKUPS; ++i)
        ids.emplace_back(BlockId((i * 7919) % (BLOCKS - 1)).c_str());
    return ids;
}

void BM_FlowUpdate(benchmark::State& state)
{
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow = MakeFlow();
    if (!flow->IsChunkRunning(BlockId(RUNNING_BLOCKS - 1).c_str()))
        state.SkipWithError("the running blocks did not start");
    for (auto _ : state)
        flow->Update(0.033f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlowUpdate);

void BM_FindChunk(benchmark::State& state)
{
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow = MakeFlow();
    const std::vector<Varn::UtfString> ids = LookupIds();
    for (auto _ : state)
    {
        for (const Varn::UtfString& id : ids)
            benchmark::DoNotOptimize(flow->FindChunk(id));
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_FindChunk);

struct UtfStringHash
{
    size_t operator()(const Varn::UtfString& text) const
    {
        return boost::hash_range(text.c_str(), text.c_str() + text.size());
    }
};

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow = MakeFlow();
    boost::unordered_map<Varn::UtfString, Tarvik::MissionChunk*, UtfStringHash> byId;
    for (Tarvik::MissionChunk* chunk : flow->GetChunks())
        byId.emplace(chunk->GetSelfId(), chunk);
    const std::vector<Varn::UtfString> ids = LookupIds();
    for (auto _ : state)
    {
        for (const Varn::UtfString& id : ids)
            benchmark::DoNotOptimize(byId.find(id));
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_UnorderedMapLookup);
} // namespace

VARN_BENCHMARK_RATIO("BM_FindChunk", "BM_UnorderedMapLookup");
VARN_BENCHMARK_MAIN();
