#pragma once
// Developer console commands that switch on the allocator report the
// rendering state prints: the summary of all allocators, and the details of
// one allocator chosen by name. Registered before main, so they exist from
// the first console line.
#include "varn/ProfilingAllocator.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <atomic>

namespace Varn
{
class Cmd;
}

namespace Tarvik
{
extern std::atomic<bool> g_showAllocatorStats;

// The name of the allocator whose details the report lists; empty for none.
// Written by the console's thread and read by the renderer's, so handed over
// under a lock.
Varn::UtfString GetAllocatorDetailsName();

void ShowAllocatorStatsCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void ShowAllocatorDetailsCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);

// Registers both with the console ("show_allocator_stats" first).
void RegisterAllocatorCommands();

// The text of the allocator report: a line for each allocator, then, when an
// allocator of that name is among them, its size histogram. The histogram's
// counts are taken again at most every 250 ms; the summary every time.
// Render thread only.
class AllocatorReport
{
public:
    static constexpr double HISTOGRAM_REFRESH_SECONDS = 0.25;

    // seconds: a steady clock's reading.
    const Varn::UtfString& Build(const Varn::Vector<const Varn::ProfilingAllocator*>& allocators,
                                 const Varn::UtfString& detailsName, double seconds);
    // Every allocator of the registry.
    const Varn::UtfString& Build(const Varn::AllocatorRegistry& registry, const Varn::UtfString& detailsName,
                                 double seconds);
    const Varn::UtfString& GetText() const { return m_text; }
    // How often the report was built.
    uint64_t GetBuildCount() const { return m_builds; }

private:
    Varn::UtfString m_text;
    Varn::UtfString m_histogram;
    Varn::UtfString m_histogramName;
    double m_histogramTime = 0.0;
    bool m_hasHistogram = false;
    uint64_t m_builds = 0;
};
} // namespace Tarvik
