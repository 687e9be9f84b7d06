// labels: display slow
// A benchmark run of the game on its sample data: it goes straight into the
// sample level, measures three seconds of logic time, writes bench.zds into
// its working directory, logs the markers a harness follows and exits with 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "GameProcess.h"
#include "support/TestEnv.h"

namespace
{
const std::string& DATA_DIR = VarnTest::GameDataDir();

// The exit status, or -1 when the game did not end within two minutes (it is killed then).
int RunToTheEnd(const std::string& home)
{
    const pid_t pid = VarnTest::StartGame(home, {"map=sample", "benchmark_name=bench", "benchmark_length=3"});
    return VarnTest::WaitForGameExit(pid, std::chrono::seconds(120));
}

TEST(BenchmarkStateRun, ABenchmarkRunWritesItsResultsAndExitsWithZero)
{
    const std::string results = DATA_DIR + "/bin/bench.zds";
    std::remove(results.c_str());
    const std::string home = VarnTest::MakeTempDir("benchmark_home");
    const int status = RunToTheEnd(home);
    const std::string log = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
    EXPECT_EQ(0, WEXITSTATUS(status)) << log;

    const size_t start = log.find(" - #BENCHMARK_START bench\n");
    const size_t end = log.find(" - #BENCHMARK_END bench\n");
    const size_t wrote = log.find("Wrote benchmark results: bench , file: bench.zds");
    ASSERT_NE(std::string::npos, start) << log;
    ASSERT_NE(std::string::npos, end) << log;
    ASSERT_NE(std::string::npos, wrote) << log;
    EXPECT_LT(start, end);
    EXPECT_LT(end, wrote);
    // The run ends once, whatever passes of the main loop follow.
    EXPECT_EQ(std::string::npos, log.find("#BENCHMARK_END", end + 4)) << log;

    const std::string text = VarnTest::ReadFile(results);
    size_t at = 0;
    for (const char* key : {"bench_total_memory_min", "bench_total_memory_avg", "bench_total_memory_max",
                            "bench_alloc_count_min", "bench_alloc_count_avg", "bench_alloc_count_max",
                            "bench_frame_count", "bench_benchmark_time"})
    {
        const size_t found = text.find(std::string("<statisticValue key=\"") + key + "\" value=\"", at);
        ASSERT_NE(std::string::npos, found) << key << "\n" << text;
        at = found;
    }
    std::remove(results.c_str());
    std::remove((DATA_DIR + "/bin/loading_bench.zds").c_str());
}
} // namespace
