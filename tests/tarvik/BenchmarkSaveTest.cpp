// labels: unit
// The results of a benchmark run: the results file against a golden file
// made from a fake collector, the table of the chosen sections, a results
// file that cannot be opened, and the memory lines fed from the engine
// allocator.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/gameplay/LogicTime.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/win32/DeveloperBox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
const char* const UPDATE = "update";
const char* const RENDER = "render";
const char* const GPU_MEMORY = "gpu_total_memory_usage";
const char* const NEVER = "never";

Varn::ProfileSection Timed(const char* name, float calls, float minimum, float average, float maximum)
{
    Varn::ProfileSection section(reinterpret_cast<uint64_t>(name), Varn::ProfileSection::TYPE_SECTION, 0);
    section.calls = calls;
    section.frameMinimum = minimum;
    section.frameAverage = average;
    section.frameMaximum = maximum;
    return section;
}

// A collector's sections as fixed values: timed ones with and without
// memory figures, a reported value and a section never sampled.
std::vector<Varn::ProfileSection> FakeSections()
{
    std::vector<Varn::ProfileSection> sections;
    sections.push_back(Timed(UPDATE, 3.0f, 0.0009765625f, 0.001953125f, 0.00390625f));
    Varn::ProfileSection render = Timed(RENDER, 2.0f, 0.25f, 0.5f, 1.0f);
    render.frameAllocationsMinimum = 1;
    render.frameAllocationsAverage = 2;
    render.frameAllocationsMaximum = 4;
    sections.push_back(render);
    Varn::ProfileSection value(reinterpret_cast<uint64_t>(GPU_MEMORY), Varn::ProfileSection::TYPE_VALUE, 2);
    value.calls = 4.0f;
    value.frameMinimum = 1.5f;
    value.callAverage = 2.25f;
    value.frameAverage = 2.5f;
    value.frameMaximum = 3.75f;
    sections.push_back(value);
    sections.push_back(Timed(NEVER, 0.0f, 0.0f, 0.0f, 0.0f));
    return sections;
}

Tarvik::BenchmarkState::Results FakeResults()
{
    Tarvik::BenchmarkState::Results results{};
    results.benchmarkTime = 5.5f;
    results.frameCount = 0;
    results.totalMemory = Varn::ProfilerStatTriple{1024.0f, 4096.0f, 2048.0f};
    results.allocationCount = Varn::ProfilerStatTriple{10.0f, 40.0f, 25.0f};
    results.forEachSample = [](const Varn::ProfilerCollectPlugin::SampleCallback& callback)
    {
        for (const Varn::ProfileSection& section : FakeSections())
            callback(section);
    };
    return results;
}

std::string Written(const Varn::UtfString& name, const Tarvik::BenchmarkState::Results& results)
{
    Varn::MemoryStream stream;
    testing::internal::CaptureStdout();
    Tarvik::BenchmarkState::WriteResults(name, stream, results);
    EXPECT_EQ("Benchmark Complete", testing::internal::GetCapturedStdout());
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

TEST(BenchmarkSaveTest, TheResultsFileMatchesTheGoldenFile)
{
    EXPECT_EQ(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/benchmark/bench_noname.zds"),
              Written("bench_noname", FakeResults()));
}

TEST(BenchmarkSaveTest, KeysStartWithTheRunsNameEvenWhenItIsEmptyAndAreEscaped)
{
    Tarvik::BenchmarkState::Results results = FakeResults();
    results.forEachSample = nullptr;
    results.frameCount = 300;
    const std::string empty = Written("", results);
    EXPECT_EQ(0u, empty.find("<statisticValue key=\"_total_memory_min\" value=\"1024.000000\" />\n"));
    EXPECT_NE(std::string::npos, empty.find("<statisticValue key=\"_frame_count\" value=\"300\" />\n"));
    const std::string odd = Written("a\"<&b", results);
    EXPECT_NE(std::string::npos, odd.find("key=\"a&quot;&lt;&amp;b_benchmark_time\""));
}

TEST(BenchmarkSaveTest, TheTableListsTheChosenSectionsThatWereCollected)
{
    Varn::Set<uint32_t> shown;
    for (const char* name : {UPDATE, GPU_MEMORY, "missing", " render"})
        shown.insert(Varn::IdString(name).GetValue());
    EXPECT_EQ(
        Varn::UtfString("Loading time: 3.25 [s]\n\n"
                        "Section                              Min [ms]       Avg [ms]       Max [ms]\n"
                        "-------------------------------------------------------------------------------\n"
                        "update                                   0.98           1.95           3.91\n"
                        "gpu_total_memory_usage                1500.00        2500.00        3750.00\n"),
        Tarvik::BenchmarkState::BuildResultsTable(FakeResults(), shown, true, 3.25f));
    // Without loading profiling the table starts with its header; a name
    // longer than the column is not cut.
    const char* const LONG_NAME = "a_section_name_longer_than_thirty";
    Varn::ProfileSection longSection = Timed(LONG_NAME, 1.0f, 0.001f, 0.001f, 0.001f);
    Tarvik::BenchmarkState::Results results = FakeResults();
    results.forEachSample = [&longSection](const Varn::ProfilerCollectPlugin::SampleCallback& callback)
    { callback(longSection); };
    Varn::Set<uint32_t> longShown;
    longShown.insert(Varn::IdString(LONG_NAME).GetValue());
    const Varn::UtfString table = Tarvik::BenchmarkState::BuildResultsTable(results, longShown, false, 0.0f);
    EXPECT_EQ(0u, table.find("Section "));
    EXPECT_NE(Varn::UtfString::npos, table.find("a_section_name_longer_than_thirty           1.00"));
}

// A run driven to its end, with the state's quit recorded.
class SavingBenchmark : public Tarvik::BenchmarkState
{
public:
    explicit SavingBenchmark(Varn::ProfilerCollectPlugin* collector) : Tarvik::BenchmarkState(collector) {}
    ~SavingBenchmark() override { LeaveAndJoin(); }
    std::vector<int> m_quits;

protected:
    void QuitApplication(int exitCode) override { m_quits.push_back(exitCode); }
    void WriteLoadingProfile(const Varn::UtfString&) override {}
};

int32_t CountBoxes(int32_t, const char*, const char*, const char*, int32_t);
int32_t g_boxes = 0;
int32_t CountBoxes(int32_t, const char*, const char*, const char*, int32_t)
{
    ++g_boxes;
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

class BenchmarkSaveRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        m_dir = VarnTest::MakeTempDir("benchmark_save");
        m_workingDirectory.reset(new VarnTest::ScopedWorkingDirectory(m_dir));
        ASSERT_TRUE(m_workingDirectory->IsEntered());
        m_previousHook = Varn::DeveloperBox::SetTestHook(&CountBoxes);
        g_boxes = 0;
    }
    void TearDown() override
    {
        Varn::DeveloperBox::SetTestHook(m_previousHook);
        m_workingDirectory.reset();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
        Tarvik::SetLogicTime(0.0f);
    }

    // Enters and runs past the length (5 s by default).
    void Run(SavingBenchmark& state)
    {
        state.OnEnter();
        for (float t : {0.5f, 2.0f, 5.5f})
        {
            Tarvik::SetLogicTime(t);
            state.OnUpdate(0.016f);
        }
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    std::unique_ptr<VarnTest::ScopedWorkingDirectory> m_workingDirectory;
    std::string m_dir;
    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
};

TEST_F(BenchmarkSaveRunTest, AnUnopenableResultsFileIsOneErrorAndAFailedRun)
{
    // A directory in the results file's place.
    ASSERT_EQ(0, mkdir("run.zds", 0755));
    m_config->Set("benchmark_name", "run");
    m_config->Set("benchmark_show_sections", "update");
    Varn::ProfilerCollectPlugin collector;
    SavingBenchmark state(&collector);
    LogCapture logs;
    Run(state);
    const std::string log = logs.Take();
    EXPECT_EQ(std::vector<int>{1}, state.m_quits);
    const size_t error = log.find("Failed to open file: run.zds");
    ASSERT_NE(std::string::npos, error);
    EXPECT_EQ(std::string::npos, log.find("Failed to open file: ", error + 1));
    EXPECT_EQ(std::string::npos, log.find("Wrote benchmark results"));
    // The table is still logged.
    EXPECT_NE(std::string::npos, log.find("Benchmark results"));
    // The box waits for a user; this run has none at its terminal.
    if (isatty(STDIN_FILENO) != 1)
    {
        EXPECT_EQ(0, g_boxes);
    }
}

// The run's name comes from configuration (a mission's name): one that
// would put the file anywhere but in the profiling directory is refused, and
// the run fails.
TEST_F(BenchmarkSaveRunTest, ANameThatIsNoFileNameWritesNothing)
{
    ASSERT_EQ(0, mkdir("runs", 0755));
    for (const char* name : {"runs/first", "../up", "a\\b", "..", ""})
    {
        SCOPED_TRACE(name);
        m_config->Set("benchmark_name", name);
        Varn::ProfilerCollectPlugin collector;
        SavingBenchmark state(&collector);
        LogCapture logs;
        Run(state);
        const std::string log = logs.Take();
        EXPECT_EQ(std::vector<int>{1}, state.m_quits);
        EXPECT_NE(std::string::npos, log.find("Error: the name \"" + std::string(name) +
                                              "\" is no file name (benchmark results not written)"))
            << log;
        EXPECT_EQ(std::string::npos, log.find("Wrote benchmark results"));
        EXPECT_EQ(std::string::npos, log.find("Failed to open file"));
    }
    // Nothing went into the sub-directory (only an empty one can be removed)
    // or above the directory.
    EXPECT_EQ(0, rmdir("runs"));
    struct stat info;
    EXPECT_NE(0, stat((m_dir + "/../up.zds").c_str(), &info));
    EXPECT_NE(0, stat("a\\b.zds", &info));

    // The loading profile's writer takes names by the same rule.
    Varn::UtfString path;
    EXPECT_FALSE(Tarvik::MakeProfilingDataPath("loading_runs/first", "loading profile", path));
    EXPECT_TRUE(Tarvik::MakeProfilingDataPath("loading_run.1", "loading profile", path));
    EXPECT_EQ(Varn::UtfString("loading_run.1.zds"), path);
}

// The memory lines hold what the engine allocator had handed out during the
// run, not the collector's start values.
TEST_F(BenchmarkSaveRunTest, MemoryLinesComeFromTheEngineAllocator)
{
    Varn::ProfilerCollectPlugin collector;
    SavingBenchmark state(&collector);
    Run(state);
    const std::string text = VarnTest::ReadFile(m_dir + "/bench_noname.zds");
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> keys = {"total_memory_min", "total_memory_avg", "total_memory_max",
                                           "alloc_count_min",  "alloc_count_avg",  "alloc_count_max"};
    std::vector<double> values;
    size_t previous = 0;
    for (const std::string& key : keys)
    {
        const std::regex line("key=\"bench_noname_" + key + "\" value=\"([0-9.]+)\"");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(text, match, line)) << key;
        const size_t at = static_cast<size_t>(match.position(0));
        EXPECT_GT(at, previous) << key << " in order";
        previous = at;
        values.push_back(std::strtod(match[1].str().c_str(), nullptr));
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Strings and containers of the test itself live on the engine allocator.
        EXPECT_GT(values[i], 0.0) << keys[i];
        EXPECT_LT(values[i], 1e15) << keys[i] << " is no start value";
    }
    EXPECT_LE(values[0], values[1]);
    EXPECT_LE(values[1], values[2]);
    EXPECT_LE(values[3], values[4]);
    EXPECT_LE(values[4], values[5]);
}
} // namespace
