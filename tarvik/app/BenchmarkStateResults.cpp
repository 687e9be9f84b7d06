// The results of a benchmark run: the results file and the table of the
// chosen profiler sections.
#include "tarvik/app/BenchmarkState.h"

#include "tarvik/core/StatisticValue.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/container/Map.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeWriterXml.h"

#include <unistd.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace Tarvik
{
namespace
{
void AddReal(Varn::PTree& tree, const Varn::UtfString& key, float value)
{
    AddStatisticValue(tree, key, &value);
}

// Whether somebody sits at the screen to close a box: the game's input comes
// from a terminal. Scripted and test runs (on a virtual X server, input from
// elsewhere) only log the table.
bool UserCanAnswer()
{
    return isatty(STDIN_FILENO) == 1;
}
} // namespace

void BenchmarkState::WriteResults(const Varn::UtfString& name, Varn::IOStream& file, const Results& results)
{
    Varn::PTree tree;
    if (results.forEachSample)
        results.forEachSample(BenchmarkSectionWriter(name, tree));
    AddReal(tree, name + "_total_memory_min", results.totalMemory.minimum);
    AddReal(tree, name + "_total_memory_avg", results.totalMemory.average);
    AddReal(tree, name + "_total_memory_max", results.totalMemory.maximum);
    AddReal(tree, name + "_alloc_count_min", results.allocationCount.minimum);
    AddReal(tree, name + "_alloc_count_avg", results.allocationCount.average);
    AddReal(tree, name + "_alloc_count_max", results.allocationCount.maximum);
    AddStatisticValue(tree, name + "_frame_count", results.frameCount);
    AddReal(tree, name + "_benchmark_time", results.benchmarkTime);

    Varn::PTreeWriterXml writer(tree, false);
    writer.Write(file);
    std::fputs("Benchmark Complete", stdout);
    std::fflush(stdout);
}

Varn::UtfString BenchmarkState::BuildResultsTable(const Results& results, const Varn::Set<uint32_t>& shown,
                                                  bool withLoadingTime, float loadingTime)
{
    std::ostringstream table;
    table << std::fixed << std::setprecision(2);
    if (withLoadingTime)
        table << "Loading time: " << loadingTime << " [s]\n\n";
    table << std::left << std::setw(30) << "Section" << std::right << std::setw(15) << "Min [ms]"
          << std::setw(15) << "Avg [ms]" << std::setw(15) << "Max [ms]"
          << "\n"
          << std::string(79, '-') << "\n";
    if (results.forEachSample)
    {
        results.forEachSample(
            [&table, &shown](const Varn::ProfileSection& section)
            {
                const char* name = ProfileSectionName(section);
                if (shown.find(Varn::IdString(name).GetValue()) == shown.end())
                    return;
                table << std::left << std::setw(30) << name << std::right << std::setw(15)
                      << section.frameMinimum * 1000.0f << std::setw(15) << section.frameAverage * 1000.0f
                      << std::setw(15) << section.frameMaximum * 1000.0f << "\n";
            });
    }
    const std::string text = table.str();
    return Varn::UtfString(text.data(), text.size());
}

bool BenchmarkState::SaveResults()
{
    Varn::UtfString path;
    Varn::NativeFilePosix file;
    bool opened = false;
    if (MakeProfilingDataPath(m_name, "benchmark results", path))
    {
        opened = file.Open(path, Varn::NativeFilePosix::MODE_WRITE) == 1;
        if (!opened)
            Varn::Log(("Error: Failed to open file: " + path + " (benchmark results not written)").c_str(),
                      VARN_SOURCE, __LINE__);
    }

    // One last reading, so that the memory lines hold the end of the run too.
    SampleMemory();
    Results results{};
    results.benchmarkTime = m_profilingStarted ? m_timer.GetStoppedSeconds() : 0.0f;
    results.frameCount = static_cast<uint32_t>(m_frameCount);
    results.totalMemory = Varn::ProfilerStatTriple{0.0f, 0.0f, 0.0f};
    results.allocationCount = Varn::ProfilerStatTriple{0.0f, 0.0f, 0.0f};
    if (Varn::ProfilerCollectPlugin* collector = GetCollector())
    {
        collector->GetMemoryStats(results.totalMemory, results.allocationCount);
        results.forEachSample = [collector](const Varn::ProfilerCollectPlugin::SampleCallback& callback)
        { collector->ForEachSample(callback); };
    }

    bool written = false;
    if (opened)
    {
        WriteResults(m_name, file, results);
        written = file.Flush() == 1;
        written = file.Close() == 1 && written;
        if (!written)
            Varn::Log(("Error: Failed to write file: " + path + " (benchmark results incomplete)").c_str(),
                      VARN_SOURCE, __LINE__);
        else if (Varn::enable_logs)
            Varn::Log(("Wrote benchmark results: " + m_name + " , file: " + path).c_str(), VARN_SOURCE,
                      __LINE__);
    }

    if (!m_shownSections.empty())
    {
        const Varn::UtfString table =
            BuildResultsTable(results, m_shownSections, m_loadingProfiling, m_loadingTime);
        Varn::Log(("Benchmark results\n" + table).c_str(), VARN_SOURCE, __LINE__);
        if (UserCanAnswer())
            Varn::DeveloperBox::Show(Varn::DeveloperBox::KIND_INFORMATION, "Benchmark results", table.c_str(),
                                     nullptr, 0);
    }
    return written;
}
} // namespace Tarvik
