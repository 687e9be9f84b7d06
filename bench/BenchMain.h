#pragma once
// The benches' main. The engine's log writes each line to standard output
// as well as to standard error, and Ogre's log may write to std::cout: a
// bench whose code logs would mix those lines into the report, and
// `--benchmark_format=json` would no longer parse. So the report goes to the
// real standard output through a stream of its own, and file descriptor 1,
// which everything else writes to, is pointed at standard error.
//
// VARN_BENCHMARK_MAIN() for benches that need nothing;
// VARN_BENCHMARK_MAIN_WITH_DISPLAY() for benches that draw through Ogre's
// OpenGL render system: without DISPLAY they say so and end (run them under
// Xvfb, as tools/run_benches.sh does).
//
// VARN_BENCHMARK_RATIO(ours, peer) names a pair measured side by side: after
// the run, the bench prints ours' time over the peer's (real and CPU time per
// iteration; with repetitions, their medians) to standard error. A name is
// the function with its arguments, then "/threads:N" where the benchmark
// sets its thread counts: "Work<A>/64", "Work<A>/threads:4".
#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace VarnBench
{
enum class Display
{
    NotNeeded,
    Needed
};

using RatioList = std::vector<std::pair<std::string, std::string>>;

inline RatioList& Ratios()
{
    static RatioList ratios;
    return ratios;
}

inline bool AddRatio(const char* ours, const char* peer)
{
    Ratios().emplace_back(ours, peer);
    return true;
}

// Passes everything on to the reporter that writes the report, keeping the
// times per benchmark for the ratios.
class RatioReporter : public benchmark::BenchmarkReporter
{
public:
    explicit RatioReporter(benchmark::BenchmarkReporter& inner) : m_inner(inner) {}

    bool ReportContext(const Context& context) override { return m_inner.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // "threads:4" only where the benchmark sets its threads, so one
            // function run on one thread and on four keeps two names.
            if (!run.run_name.threads.empty())
                name += "/" + run.run_name.threads;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            Times& times = run.run_type == Run::RT_Iteration ? m_iterations[name] : m_medians[name];
            // In nanoseconds, whatever unit the benchmark reports in.
            const double scale = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            times.real += run.GetAdjustedRealTime() * scale;
            times.cpu += run.GetAdjustedCPUTime() * scale;
            ++times.count;
        }
        m_inner.ReportRuns(runs);
    }
    void Finalize() override { m_inner.Finalize(); }

    void PrintRatios() const
    {
        for (const auto& pair : Ratios())
        {
            Times ours;
            Times peer;
            if (!Find(pair.first, ours) || !Find(pair.second, peer) || peer.real <= 0.0 || peer.cpu <= 0.0)
                continue;
            std::fprintf(stderr, "ratio %s / %s: %.2fx real time, %.2fx CPU time\n", pair.first.c_str(),
                         pair.second.c_str(), ours.real / peer.real, ours.cpu / peer.cpu);
        }
    }

private:
    struct Times
    {
        double real = 0.0;
        double cpu = 0.0;
        int count = 0;
    };

    // The times per iteration of the named benchmark; false when it did not run.
    bool Find(const std::string& name, Times& times) const
    {
        // With repetitions, their median: a shared machine's stalls make
        // outliers that a mean would carry. Otherwise the one run.
        auto found = m_medians.find(name);
        if (found == m_medians.end() || found->second.count == 0)
        {
            found = m_iterations.find(name);
            if (found == m_iterations.end() || found->second.count == 0)
                return false;
        }
        times = found->second;
        times.real /= times.count;
        times.cpu /= times.count;
        return true;
    }

    benchmark::BenchmarkReporter& m_inner;
    std::map<std::string, Times> m_iterations;
    std::map<std::string, Times> m_medians;
};

inline int RunBenchmarks(int argc, char** argv, Display display)
{
    if (display == Display::Needed && std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr,
                     "%s draws through OpenGL and needs an X display: set DISPLAY (e.g. run it under "
                     "xvfb-run, as tools/run_benches.sh does)\n",
                     argv[0]);
        return 2;
    }
    // Read before Initialize takes the flags out of argv.
    const char* format = "console";
    static const char FORMAT_FLAG[] = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], FORMAT_FLAG, sizeof(FORMAT_FLAG) - 1) == 0)
            format = argv[i] + sizeof(FORMAT_FLAG) - 1;
    }

    std::cout.flush();
    std::fflush(stdout);
    const int reportFd = ::dup(STDOUT_FILENO);
    if (reportFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    {
        std::perror("cannot set standard output aside for the report");
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> reportBuffer(reportFd, std::ios::out);
    std::ostream report(&reportBuffer);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library's CSV reporter is on its way out; json and console remain.
    std::unique_ptr<benchmark::BenchmarkReporter> reporter;
    if (std::strcmp(format, "json") == 0)
        reporter.reset(new benchmark::JSONReporter());
    else if (std::strcmp(format, "console") != 0)
    {
        std::fprintf(stderr, "unknown --benchmark_format=%s: json or console\n", format);
        return 1;
    }
    else
        reporter.reset(new benchmark::ConsoleReporter(::isatty(reportFd) != 0
                                                          ? benchmark::ConsoleReporter::OO_Defaults
                                                          : benchmark::ConsoleReporter::OO_Tabular));
    reporter->SetOutputStream(&report);
    reporter->SetErrorStream(&std::cerr);
    RatioReporter ratios(*reporter);
    benchmark::RunSpecifiedBenchmarks(&ratios);
    benchmark::Shutdown();
    report.flush();
    ratios.PrintRatios();
    return 0;
}
} // namespace VarnBench

#define VARN_BENCHMARK_MAIN()                                                                                \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        return ::VarnBench::RunBenchmarks(argc, argv, ::VarnBench::Display::NotNeeded);                      \
    }

#define VARN_BENCHMARK_MAIN_WITH_DISPLAY()                                                                   \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        return ::VarnBench::RunBenchmarks(argc, argv, ::VarnBench::Display::Needed);                         \
    }

#define VARN_BENCHMARK_RATIO_JOIN2(a, b) a##b
#define VARN_BENCHMARK_RATIO_JOIN(a, b) VARN_BENCHMARK_RATIO_JOIN2(a, b)
#define VARN_BENCHMARK_RATIO(ours, peer)                                                                     \
    static const bool VARN_BENCHMARK_RATIO_JOIN(g_varnBenchRatio, __LINE__) =                                \
        ::VarnBench::AddRatio(ours, peer)
