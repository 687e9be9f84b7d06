#pragma once
// A benchmark run: beside the local server, on the main thread, the state
// waits until the simulation has run for "benchmark_delay" seconds of logic
// time, resets the profiler's statistics, lets the game run until the logic
// time passes "benchmark_length", writes the results file (the run's name
// followed by ".zds") and quits. A harness follows the run in the log:
// "#BENCHMARK_START <name>", "#BENCHMARK_PING" every ten seconds and
// "#BENCHMARK_END <name>".
#include "tarvik/app/AppState.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/math/PerfTimer.h"
#include "varn/perf/Profiler.h"

#include <cstdint>
#include <functional>

namespace Tarvik
{
class BenchmarkState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("BenchmarkState")

    // Seconds of main-loop time between two pings.
    static constexpr float PING_SECONDS = 10.0f;

    // What the results file is written from.
    struct Results
    {
        // Seconds from the statistics' reset to the end of the run.
        float benchmarkTime;
        // Hands every collected section to the callback, in the collector's order.
        std::function<void(const Varn::ProfilerCollectPlugin::SampleCallback&)> forEachSample;
        Varn::ProfilerStatTriple totalMemory;
        Varn::ProfilerStatTriple allocationCount;
        uint32_t frameCount;
    };

    // Measures with the collector given, or (null) the application's.
    explicit BenchmarkState(Varn::ProfilerCollectPlugin* collector = nullptr);
    ~BenchmarkState() override;

    const char* GetName() const { return "BenchmarkState"; }

    void OnEnter() override;
    void OnUpdate(float dt) override;

    // Writes the results file and logs the results table of the chosen
    // sections. False when the file could not be written.
    bool SaveResults();

    // The file's content: one "statisticValue" line per value.
    static void WriteResults(const Varn::UtfString& name, Varn::IOStream& file, const Results& results);
    // The table of the sections whose name hashes are in shown.
    static Varn::UtfString BuildResultsTable(const Results& results, const Varn::Set<uint32_t>& shown,
                                             bool withLoadingTime, float loadingTime);

    const Varn::UtfString& GetRunName() const { return m_name; }
    float GetLength() const { return m_length; }
    float GetDelay() const { return m_delay; }
    const Varn::Set<uint32_t>& GetShownSections() const { return m_shownSections; }
    int32_t GetFrameCount() const { return m_frameCount; }
    bool IsProfilingStarted() const { return m_profilingStarted; }
    bool IsLoadingRecorded() const { return m_loadingRecorded; }
    bool HasEnded() const { return m_ended; }
    float GetLoadingTime() const { return m_loadingTime; }

    // The ping accumulator that every benchmark state shares.
    static float GetPingAccumulator();
    static void ResetPingAccumulator();

protected:
    // Ends the program once the run is over; exitCode 0 for a complete run.
    virtual void QuitApplication(int exitCode);
    // Seconds since the application was made.
    virtual float GetSecondsSinceStart() const;
    // Writes the loading profile "loading_<name>".
    virtual void WriteLoadingProfile(const Varn::UtfString& profileName);

private:
    Varn::ProfilerCollectPlugin* GetCollector() const;
    // One reading of the default allocator's usage, for the results' memory lines.
    void SampleMemory() const;

    Varn::ProfilerCollectPlugin* m_collector;
    bool m_profilingStarted;
    bool m_loadingProfiling;
    float m_loadingTime;
    bool m_loadingRecorded;
    float m_length;
    float m_delay;
    Varn::UtfString m_name;
    Varn::Set<uint32_t> m_shownSections;
    Varn::PerfTimer m_timer;
    int32_t m_frameCount;
    // The run has saved its results and asked to quit: the passes of the main
    // loop that may still follow change nothing.
    bool m_ended;
};

// The directory the profiling files go to: the process's working directory
// (the empty path).
const Varn::UtfString& GetProfilingDataDirectory();
// The path of the profiling file "<name>.zds" in that directory. The name
// comes from configuration (a mission's name): one that is empty or holds
// "/", "\\" or ".." would put the file elsewhere, and is refused with a log
// line naming what the file was for (false).
bool MakeProfilingDataPath(const Varn::UtfString& name, const char* what, Varn::UtfString& path);

// The mission after current in the campaign's play order: the first one when
// current is the last or not in the campaign; empty for a campaign without
// missions and (logged) for a campaign that does not exist.
Varn::UtfString GetNextCampaignMission(const Varn::UtfString& current, const Varn::UtfString& campaign);
} // namespace Tarvik
