// labels: unit
// The benchmark state driven tick by tick with an injected logic clock: the
// configuration it reads, the order of loading record, statistics reset and
// end, the pings, and the next mission of a campaign.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/TestEnv.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/gameplay/LogicTime.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Records what the state would do to the application.
class TestBenchmark : public Tarvik::BenchmarkState
{
public:
    explicit TestBenchmark(Varn::ProfilerCollectPlugin* collector) : Tarvik::BenchmarkState(collector) {}
    ~TestBenchmark() override { LeaveAndJoin(); }

    std::vector<int> m_quits;
    std::vector<std::string> m_loadingProfiles;

protected:
    void QuitApplication(int exitCode) override { m_quits.push_back(exitCode); }
    float GetSecondsSinceStart() const override { return 12.5f; }
    void WriteLoadingProfile(const Varn::UtfString& profileName) override
    {
        m_loadingProfiles.push_back(profileName.c_str());
    }
};

class BenchmarkStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        // Results files go to the working directory.
        m_workingDirectory.reset(new VarnTest::ScopedWorkingDirectory(VarnTest::MakeTempDir("benchmark")));
        ASSERT_TRUE(m_workingDirectory->IsEntered());
        Tarvik::SetLogicTime(0.0f);
        Tarvik::BenchmarkState::ResetPingAccumulator();
    }
    void TearDown() override
    {
        m_workingDirectory.reset();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
        Tarvik::SetLogicTime(0.0f);
    }

    // One main-loop pass at logic time t.
    void Tick(TestBenchmark& state, float t, float dt = 0.016f)
    {
        Tarvik::SetLogicTime(t);
        state.OnUpdate(dt);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::ProfilerCollectPlugin m_collector;
    std::unique_ptr<VarnTest::ScopedWorkingDirectory> m_workingDirectory;
};

TEST_F(BenchmarkStateTest, EntryReadsTheRunsKeys)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> keys;
        float length;
        float delay;
        const char* name;
        // Pieces whose hashes must be chosen, and pieces that must not.
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    const Case cases[] = {
        {{}, 5.0f, 0.0f, "bench_noname", {}, {""}},
        // A name given empty stays empty.
        {{{"benchmark_name", ""}, {"benchmark_length", "30"}, {"benchmark_delay", "2.5"}},
         30.0f,
         2.5f,
         "",
         {},
         {}},
        // Pieces are not trimmed.
        {{{"benchmark_name", "run1"}, {"benchmark_show_sections", "a, b"}},
         5.0f,
         0.0f,
         "run1",
         {"a", " b"},
         {"b"}},
        // A leading comma and two adjacent ones give empty pieces, a trailing one none.
        {{{"benchmark_show_sections", ",x,,y,"}}, 5.0f, 0.0f, "bench_noname", {"", "x", "y"}, {","}},
    };
    for (const Case& c : cases)
    {
        m_config->Clear();
        for (const auto& key : c.keys)
            m_config->Set(key.first, key.second);
        TestBenchmark state(&m_collector);
        state.OnEnter();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.length, state.GetLength());
        EXPECT_EQ(c.delay, state.GetDelay());
        EXPECT_EQ(Varn::UtfString(c.name), state.GetRunName());
        EXPECT_EQ(c.shown.size(), state.GetShownSections().size());
        for (const char* piece : c.shown)
            EXPECT_EQ(1u, state.GetShownSections().count(Varn::IdString(piece).GetValue()))
                << "'" << piece << "'";
        for (const char* piece : c.notShown)
            EXPECT_EQ(0u, state.GetShownSections().count(Varn::IdString(piece).GetValue()))
                << "'" << piece << "'";
    }
}

TEST_F(BenchmarkStateTest, ComparisonsWithTheLogicTimeAreStrict)
{
    m_config->Set("benchmark_name", "strict");
    m_config->Set("benchmark_length", "5");
    m_config->Set("benchmark_delay", "1");
    TestBenchmark state(&m_collector);
    LogCapture logs;
    state.OnEnter();

    // Waiting for the simulation: nothing but the pings.
    Tick(state, 0.0f);
    EXPECT_FALSE(state.IsLoadingRecorded());
    EXPECT_EQ(0, state.GetFrameCount());
    // The first update with logic time records the loading.
    Tick(state, 0.5f);
    EXPECT_TRUE(state.IsLoadingRecorded());
    EXPECT_EQ(12.5f, state.GetLoadingTime());
    EXPECT_EQ(std::vector<std::string>{"loading_strict"}, state.m_loadingProfiles);
    EXPECT_FALSE(state.IsProfilingStarted());
    // A logic time equal to the delay does not start the measurement.
    Tick(state, 1.0f);
    EXPECT_FALSE(state.IsProfilingStarted());
    Tick(state, 1.1f);
    EXPECT_TRUE(state.IsProfilingStarted());
    // Equal to the length: not the end.
    Tick(state, 5.0f);
    EXPECT_TRUE(state.m_quits.empty());
    Tick(state, 5.1f);
    EXPECT_EQ(std::vector<int>{0}, state.m_quits);
    // Every update with logic time counts, those before the delay too.
    EXPECT_EQ(5, state.GetFrameCount());
    // A pass of the main loop before it sees the quit ends nothing twice.
    Tick(state, 5.2f);
    EXPECT_EQ(std::vector<int>{0}, state.m_quits);
    EXPECT_EQ(5, state.GetFrameCount());
    EXPECT_EQ(std::vector<std::string>{"loading_strict"}, state.m_loadingProfiles);

    const std::string log = logs.Take();
    const size_t start = log.find("#BENCHMARK_START strict");
    const size_t reset = log.find("Profiler collector reset");
    const size_t end = log.find("#BENCHMARK_END strict");
    const size_t wrote = log.find("Wrote benchmark results: strict , file: strict.zds");
    ASSERT_NE(std::string::npos, start);
    ASSERT_NE(std::string::npos, reset);
    ASSERT_NE(std::string::npos, end);
    ASSERT_NE(std::string::npos, wrote);
    EXPECT_LT(start, reset);
    EXPECT_LT(reset, end);
    EXPECT_LT(end, wrote);
    EXPECT_EQ(std::string::npos, log.find("Profiler collector reset", reset + 1)) << "the reset happens once";
    EXPECT_EQ(std::string::npos, log.find("#BENCHMARK_END", end + 1));
    EXPECT_EQ(std::string::npos, log.find("Wrote benchmark results", wrote + 1));
    EXPECT_FALSE(VarnTest::ReadFile("strict.zds").empty());
}

TEST_F(BenchmarkStateTest, WithTheDefaultsTheFirstSimulatedUpdateStartsEverything)
{
    m_config->Set("loading_profiling", "0");
    TestBenchmark state(&m_collector);
    state.OnEnter();
    Tick(state, 0.0f);
    EXPECT_FALSE(state.IsProfilingStarted());
    Tick(state, 1.0f / 30.0f);
    EXPECT_TRUE(state.IsLoadingRecorded());
    EXPECT_TRUE(state.IsProfilingStarted());
    // Without loading profiling no profile is written and no time taken.
    EXPECT_TRUE(state.m_loadingProfiles.empty());
    EXPECT_EQ(0.0f, state.GetLoadingTime());
}

TEST_F(BenchmarkStateTest, AClockThatNeverAdvancesOnlyPings)
{
    TestBenchmark state(&m_collector);
    LogCapture logs;
    state.OnEnter();
    // The accumulator sums the frame times as the state does, in floats.
    float sum = 0.0f;
    int expectedPingAt = 0;
    for (int i = 1; expectedPingAt == 0; ++i)
    {
        sum += 0.016f;
        if (sum >= 10.0f)
            expectedPingAt = i;
    }
    for (int i = 1; i < expectedPingAt; ++i)
        Tick(state, 0.0f);
    EXPECT_EQ(std::string::npos, logs.Take().find("#BENCHMARK_PING"));
    LogCapture more;
    Tick(state, 0.0f);
    EXPECT_NE(std::string::npos, more.Take().find("#BENCHMARK_PING"));
    // The excess is dropped: the next ping is a whole period later.
    EXPECT_EQ(0.0f, Tarvik::BenchmarkState::GetPingAccumulator());
    EXPECT_FALSE(state.IsLoadingRecorded());
    EXPECT_TRUE(state.m_quits.empty());
    EXPECT_EQ(0, state.GetFrameCount());
}

TEST_F(BenchmarkStateTest, TheNextMissionOfACampaign)
{
    Tarvik::CampaignsDb* campaigns = Tarvik::CampaignsDb::CreateInstance();
    campaigns->SetCampaignMissions("story", {"m1", "m2", "m3"});
    campaigns->SetCampaignMissions("empty", {});
    struct Case
    {
        const char* current;
        const char* campaign;
        const char* next;
    };
    const Case cases[] = {
        {"m1", "story", "m2"},
        {"m2", "story", "m3"},
        // After the last, and for a mission not in the campaign: the first.
        {"m3", "story", "m1"},
        {"m", "story", "m1"},
        {"m10", "story", "m1"},
        {"", "story", "m1"},
        {"m1", "empty", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Varn::UtfString(c.next), Tarvik::GetNextCampaignMission(c.current, c.campaign))
            << c.current << " in " << c.campaign;

    // A campaign the database does not hold: logged, and no mission.
    LogCapture logs;
    EXPECT_EQ(Varn::UtfString(), Tarvik::GetNextCampaignMission("m1", "nowhere"));
    EXPECT_NE(std::string::npos, logs.Take().find("no campaign named \"nowhere\""));
    Tarvik::CampaignsDb::DestroyInstance();
    EXPECT_EQ(Varn::UtfString(), Tarvik::GetNextCampaignMission("m1", "story"));
}
} // namespace
