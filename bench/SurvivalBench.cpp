// A survival flow's tick at its 500th cycle against the same flow's tick at
// its first, in the same run: the chain of survival intermissions grows by
// one block a cycle and the flow looks blocks up in its lists, so the tick
// must not grow with the chain. Each flow is brought to its cycle, then its
// update runs without time passing (the state stays that of the cycle).
// Read the ratio, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// start -> survival intermission of a short countdown and a budget that
// buys nothing, beside three group templates; run until the cycle entered.
struct SurvivalBenchFlow
{
    explicit SurvivalBenchFlow(int cycles)
    {
        Varn::enable_logs = false;
        router->RegisterNode(flow.get());
        auto* start = new Tarvik::MissionStart("default");
        start->m_childIds.push_back("survival");
        flow->AddChunk(start);
        auto* survival = new Tarvik::IntermissionSurvival();
        survival->m_selfId = "survival";
        survival->m_parentIds.push_back("default");
        survival->m_delay = 0.1f;
        survival->m_costBudget = 0;
        flow->AddChunk(survival);
        for (const char* id : {"group_a", "group_b", "group_c"})
        {
            auto* group = new Tarvik::WaveGroupStart();
            group->m_selfId = id;
            group->m_cost = 10;
            flow->AddChunk(group);
        }
        // No difficulty here: the countdown ends without waiting for a player.
        flow->m_shouldStopTimer = false;
        flow->Start(nullptr);
        for (int tick = 0; tick < cycles * 200 && Tarvik::MissionFlow::s_survivalIntermissionIndex < cycles;
             ++tick)
        {
            PassSavePoints();
            Tick(0.1f);
        }
        if (Tarvik::MissionFlow::s_survivalIntermissionIndex != cycles)
        {
            std::fprintf(stderr, "the flow stopped at cycle %d of %d\n",
                         static_cast<int>(Tarvik::MissionFlow::s_survivalIntermissionIndex), cycles);
            std::abort();
        }
    }
    ~SurvivalBenchFlow() { router->UnregisterNode(flow.get()); }

    // No scripts, saves or players here: the save points' wait observers end
    // at once, their saves are gathered at once, and the cycle after a save
    // point is started as soon as it lets the player skip.
    void PassSavePoints()
    {
        for (const auto& entry : flow->GetActiveChunks())
        {
            Tarvik::MissionChunk* block = entry.second;
            if (block->GetState() != Tarvik::RUNNING)
                continue;
            if (block->GetType() == Tarvik::OBSERVER)
                block->SetState(Tarvik::FINISHED);
            else if (block->GetType() == Tarvik::SAVE_BLOCK)
                flow->Send(block->GetId(),
                           Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::SaveGatherFinishedMsg()));
            else if (block->GetType() == Tarvik::INTERMISSION_SURVIVAL)
                flow->Send(block->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::NextWaveMsg()));
        }
    }

    void Tick(float dt)
    {
        flow->Update(dt);
        router->Update(dt);
    }

    Varn::IntrusivePtr<Varn::Cms::Router> router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow{new Tarvik::MissionFlow()};
};

void RunCycle(benchmark::State& state, int cycles)
{
    SurvivalBenchFlow bench(cycles);
    for (auto _ : state)
        bench.flow->Update(0.0f);
    state.counters["blocks"] = static_cast<double>(bench.flow->GetChunks().size());
    state.counters["active"] = static_cast<double>(bench.flow->GetActiveChunks().size());
}

void BM_SurvivalTickAtCycle500(benchmark::State& state)
{
    RunCycle(state, 500);
}
BENCHMARK(BM_SurvivalTickAtCycle500)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_SurvivalTickAtCycle1(benchmark::State& state)
{
    RunCycle(state, 1);
}
BENCHMARK(BM_SurvivalTickAtCycle1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_RATIO("BM_SurvivalTickAtCycle500", "BM_SurvivalTickAtCycle1");
VARN_BENCHMARK_MAIN();
