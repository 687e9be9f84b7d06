// labels: unit
// The statistic entries written from profiler sections: the benchmark's
// results file of a run named run1 against its golden file, and the
// loading profile's section totals through the same entries.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/BenchmarkState.h"
#include "tarvik/core/StatisticValue.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const UPDATE = "Update";
const char* const DRAW = "Draw";
const char* const UNITS = "Units";
const char* const IDLE = "Idle";

Varn::ProfileSection Section(const char* name, int32_t type, float calls)
{
    Varn::ProfileSection section(reinterpret_cast<uint64_t>(name), type, 0);
    section.calls = calls;
    return section;
}

// A fake collector's sections: timed with memory figures, timed without,
// a value section and a timed section that caught no sample.
std::vector<Varn::ProfileSection> Sections()
{
    std::vector<Varn::ProfileSection> sections;
    Varn::ProfileSection update = Section(UPDATE, Varn::ProfileSection::TYPE_SECTION, 120.0f);
    update.frameAverage = 0.0078125f;
    update.frameMaximum = 0.03125f;
    update.total = 0.9375f;
    update.frameAllocationsMinimum = 64;
    update.frameAllocationsAverage = 96;
    update.frameAllocationsMaximum = 128;
    sections.push_back(update);
    Varn::ProfileSection draw = Section(DRAW, Varn::ProfileSection::TYPE_SECTION, 60.0f);
    draw.frameAverage = 0.015625f;
    draw.frameMaximum = 0.0625f;
    draw.total = 0.5f;
    sections.push_back(draw);
    Varn::ProfileSection units = Section(UNITS, Varn::ProfileSection::TYPE_VALUE, 30.0f);
    units.frameMinimum = 4.0f;
    units.callAverage = 6.5f;
    units.frameAverage = 7.25f;
    units.frameMaximum = 12.0f;
    units.total = 217.5f;
    sections.push_back(units);
    Varn::ProfileSection idle = Section(IDLE, Varn::ProfileSection::TYPE_SECTION, 0.0f);
    idle.frameAverage = 1.0f;
    idle.total = 1.0f;
    sections.push_back(idle);
    return sections;
}

// The entries of a tree as (key, value) pairs, in order.
std::vector<std::pair<std::string, std::string>> Entries(const Varn::PTree& tree)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& child : tree)
    {
        EXPECT_EQ(Varn::UtfString("statisticValue"), child.first);
        entries.emplace_back(child.second.GetAttribute("key").c_str(),
                             child.second.GetAttribute("value").c_str());
    }
    return entries;
}

TEST(BenchmarkResultsTest, ARunNamedRun1MatchesTheGoldenFile)
{
    Tarvik::BenchmarkState::Results results{};
    results.benchmarkTime = 1.5f;
    results.frameCount = 300;
    results.totalMemory = Varn::ProfilerStatTriple{1048576.0f, 4194304.0f, 2097152.0f};
    results.allocationCount = Varn::ProfilerStatTriple{100.0f, 400.0f, 250.0f};
    results.forEachSample = [](const Varn::ProfilerCollectPlugin::SampleCallback& callback)
    {
        for (const Varn::ProfileSection& section : Sections())
            callback(section);
    };
    Varn::MemoryStream stream;
    testing::internal::CaptureStdout();
    Tarvik::BenchmarkState::WriteResults("run1", stream, results);
    EXPECT_EQ("Benchmark Complete", testing::internal::GetCapturedStdout());
    const std::string written(reinterpret_cast<const char*>(stream.GetData()),
                              static_cast<size_t>(stream.GetSize()));
    EXPECT_EQ(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/benchmark/run1.zds"), written);
}

TEST(BenchmarkResultsTest, TheLoadingProfileWritesTheTotalsOfTimedSectionsOnly)
{
    Varn::PTree tree;
    const Tarvik::LoadingProfileSectionWriter writer("loading_sample", tree);
    for (const Varn::ProfileSection& section : Sections())
        writer(section);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"loading_sample_Update_ft_sum", "937.500000"},
        {"loading_sample_Update_samples_caught", "120.000000"},
        {"loading_sample_Draw_ft_sum", "500.000000"},
        {"loading_sample_Draw_samples_caught", "60.000000"},
    };
    EXPECT_EQ(expected, Entries(tree));

    // The benchmark's writer on the same tree appends after what is there.
    const Tarvik::BenchmarkSectionWriter benchmark("b", tree);
    benchmark(Sections()[1]);
    const std::vector<std::pair<std::string, std::string>> all = Entries(tree);
    ASSERT_EQ(7u, all.size());
    EXPECT_EQ(std::make_pair(std::string("b_Draw_ft_avg"), std::string("15625.000000")), all[4]);
    EXPECT_EQ(std::make_pair(std::string("b_Draw_samples_caught"), std::string("60.000000")), all[6]);
}
} // namespace
