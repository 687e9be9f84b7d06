// labels: unit
// The allocator console commands and the report the render thread builds
// from them: a rejected argument keeps the switch, the allocator name
// crosses threads whole, and the report lists each allocator and the chosen
// one's histogram, refreshed at most every 250 ms.
#include <gtest/gtest.h>

#include "GuiFrameWriter.h"
#include "support/TestEnv.h"
#include "tarvik/app/AllocatorCmds.h"
#include "tarvik/app/RenderingState.h"
#include "varn/app/console/Console.h"
#include "varn/graphics/GraphicsScene.h"

#include <atomic>
#include <string>
#include <thread>

namespace
{
class Lines : public Varn::ConsoleOutput
{
public:
    void OnLine(const Varn::UtfString& line) override { text += std::string(line.c_str()) + "\n"; }
    std::string text;
};

// An allocator that reports the statistics it is given.
class ReportingAllocator : public Varn::ProfilingAllocator
{
public:
    explicit ReportingAllocator(const char* name) : Varn::ProfilingAllocator(name) {}
    void* Allocate(size_t, size_t, const Varn::AllocationInfo*) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Owns(const void*) const override { return false; }
    void GetStatistics(Varn::AllocatorStatistics& record) const override { record = statistics; }

    Varn::AllocatorStatistics statistics = {};
};

class NoFrames : public Tarvik::FrameRenderer
{
public:
    bool BindContext() override { return true; }
    void ReleaseContext() override {}
    void Render(Varn::IdString, const Tarvik::GuiLayer&, const Tarvik::GuiLayer&, float) override {}
};

TEST(AllocatorCommands, ARejectedSwitchPrintsTheUsageAndKeepsTheSetting)
{
    Varn::Console& console = Varn::Console::Instance();
    Lines lines;
    console.RegisterOutput(&lines);
    for (const char* setting : {"1", "0"})
    {
        console.Execute((std::string("show_allocator_stats ") + setting).c_str());
        const bool kept = Tarvik::g_showAllocatorStats.load();
        lines.text.clear();
        console.Execute("show_allocator_stats 2");
        EXPECT_EQ(kept, Tarvik::g_showAllocatorStats.load()) << setting;
        EXPECT_EQ("show_allocator_stats [ 0|1 ]\n", lines.text) << setting;
    }
    console.UnregisterOutput(&lines);
}

TEST(AllocatorCommands, TheNameCrossesToAnotherThreadWhole)
{
    Varn::Console& console = Varn::Console::Instance();
    const std::string longName(200, 'a');
    console.Execute("show_allocator_details pool");
    std::atomic<bool> stop(false);
    std::atomic<int> torn(0);
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                const std::string name = Tarvik::GetAllocatorDetailsName().c_str();
                if (name != "pool" && name != longName)
                    torn.fetch_add(1);
            }
        });
    for (int i = 0; i < 2000; ++i)
        console.Execute(i % 2 == 0 ? ("show_allocator_details " + longName).c_str()
                                   : "show_allocator_details pool");
    stop.store(true);
    reader.join();
    EXPECT_EQ(0, torn.load());
}

TEST(AllocatorCommands, TheReportListsEveryAllocatorAndTheChosenOnesHistogram)
{
    ReportingAllocator pool("pool");
    pool.statistics.totals[0] = 3 * 1024;
    pool.statistics.totals[1] = 4 * 1024;
    pool.statistics.totals[2] = 2;
    pool.statistics.buckets[0] = {16, 5};
    pool.statistics.buckets[3] = {64, 1};
    ReportingAllocator idle("idle");
    Tarvik::AllocatorReport report;

    report.Build({&pool, &idle}, "", 0.0);
    EXPECT_EQ("pool bytes_used       3kB, alloc_count      6, bytes_allocated       4kB, system_alloc_count  "
              "    2, "
              "wastage 25.00%\n"
              "idle bytes_used       0kB, alloc_count      0, bytes_allocated       0kB, system_alloc_count  "
              "    0, "
              "wastage 0.00%\n",
              std::string(report.GetText().c_str()));

    report.Build({&pool, &idle}, "pool", 1.0);
    const std::string histogram =
        "bucket_size     16, alloc_count      5\nbucket_size     64, alloc_count      1\n";
    std::string text = report.GetText().c_str();
    ASSERT_GE(text.size(), histogram.size());
    EXPECT_EQ(histogram, text.substr(text.size() - histogram.size()));

    // Counts change; the histogram waits out its 250 ms, the summary does not.
    pool.statistics.buckets[0].count = 9;
    report.Build({&pool, &idle}, "pool", 1.2);
    text = report.GetText().c_str();
    EXPECT_NE(std::string::npos, text.find("alloc_count     10,"));
    EXPECT_NE(std::string::npos, text.find("bucket_size     16, alloc_count      5\n"));
    report.Build({&pool, &idle}, "pool", 1.25);
    EXPECT_NE(std::string::npos,
              std::string(report.GetText().c_str()).find("bucket_size     16, alloc_count      9\n"));

    // A name no allocator has adds nothing.
    report.Build({&pool, &idle}, "nothing", 2.0);
    EXPECT_EQ(std::string::npos, std::string(report.GetText().c_str()).find("bucket_size"));
}

TEST(AllocatorCommands, TheRenderThreadBuildsTheReportOnlyWhileSwitchedOn)
{
    Varn::Console& console = Varn::Console::Instance();
    console.Execute("show_allocator_stats 0");
    NoFrames renderer;
    Tarvik::RenderingState rendering;
    rendering.HandOverContext(&renderer);
    rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
    VarnTest::GuiFrameWriter game(rendering);
    // The report is read on the thread that builds it.
    auto builds = [&rendering]
    {
        std::atomic<int> seen(-1);
        rendering.QueueGeneric([&seen](Tarvik::RenderingState& state)
                               { seen.store(static_cast<int>(state.GetAllocatorReport().GetBuildCount())); });
        EXPECT_TRUE(VarnTest::Eventually([&] { return seen.load() >= 0; }));
        return seen.load();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, builds());
    console.Execute("show_allocator_stats 1");
    EXPECT_TRUE(VarnTest::Eventually([&] { return builds() >= 2; }));
    console.Execute("show_allocator_stats 0");
    const int stopped = builds();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(builds(), stopped + 1);
}
} // namespace
