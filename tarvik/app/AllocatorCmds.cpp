#include "tarvik/app/AllocatorCmds.h"

#include "tarvik/app/cmd/CmdArgs.h"
#include "varn/app/console/Console.h"

#include <mutex>

namespace Tarvik
{
std::atomic<bool> g_showAllocatorStats{false};

namespace
{
std::mutex& DetailsNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

Varn::UtfString& DetailsName()
{
    static Varn::UtfString name;
    return name;
}
} // namespace

Varn::UtfString GetAllocatorDetailsName()
{
    std::lock_guard<std::mutex> lock(DetailsNameMutex());
    return DetailsName();
}

void ShowAllocatorStatsCommand(const Varn::Cmd* /*command*/, const Varn::Vector<Varn::UtfString>& words)
{
    bool value = false;
    if (words.size() == 2 && ParseBoolWord(words[1], value))
    {
        g_showAllocatorStats.store(value, std::memory_order_relaxed);
        return;
    }
    Varn::Console::Instance().Print("show_allocator_stats [ 0|1 ]");
}

void ShowAllocatorDetailsCommand(const Varn::Cmd* /*command*/, const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() == 2)
    {
        std::lock_guard<std::mutex> lock(DetailsNameMutex());
        DetailsName() = words[1];
        return;
    }
    Varn::Console::Instance().Print("show_allocator_details [ allocator_name ]");
}

const Varn::UtfString& AllocatorReport::Build(const Varn::Vector<const Varn::ProfilingAllocator*>& allocators,
                                              const Varn::UtfString& detailsName, double seconds)
{
    ++m_builds;
    m_text.clear();
    const Varn::ProfilingAllocator* chosen = nullptr;
    for (const Varn::ProfilingAllocator* allocator : allocators)
    {
        Varn::AllocatorStatistics record = {};
        allocator->GetStatistics(record);
        // The record holds bytes in use, bytes taken from the system and the
        // number of system allocations; the allocation count is its
        // histogram's total.
        const uint64_t used = record.totals[0];
        const uint64_t allocated = record.totals[1];
        int64_t count = 0;
        for (const Varn::AllocatorStatistics::Bucket& bucket : record.buckets)
            count += bucket.count;
        const double wastage =
            allocated > used ? static_cast<double>(allocated - used) * 100.0 / static_cast<double>(allocated)
                             : 0.0;
        m_text += Varn::UtfString::Format(
            "%s bytes_used %7lldkB, alloc_count %6d, bytes_allocated %7lldkB, system_alloc_count %6d, "
            "wastage %.2f%%\n",
            allocator->GetName() != nullptr ? allocator->GetName() : "", static_cast<long long>(used / 1024),
            static_cast<int>(count), static_cast<long long>(allocated / 1024),
            static_cast<int>(record.totals[2]), wastage);
        if (!detailsName.empty() && allocator->GetName() != nullptr && detailsName == allocator->GetName())
            chosen = allocator;
    }
    if (chosen == nullptr)
        return m_text;
    if (!m_hasHistogram || m_histogramName != detailsName ||
        seconds - m_histogramTime >= HISTOGRAM_REFRESH_SECONDS)
    {
        Varn::AllocatorStatistics record = {};
        chosen->GetStatistics(record);
        m_histogram.clear();
        for (const Varn::AllocatorStatistics::Bucket& bucket : record.buckets)
        {
            if (bucket.count != 0)
                m_histogram +=
                    Varn::UtfString::Format("bucket_size %6d, alloc_count %6d\n", bucket.size, bucket.count);
        }
        m_histogramName = detailsName;
        m_histogramTime = seconds;
        m_hasHistogram = true;
    }
    m_text += m_histogram;
    return m_text;
}

const Varn::UtfString& AllocatorReport::Build(const Varn::AllocatorRegistry& registry,
                                              const Varn::UtfString& detailsName, double seconds)
{
    // The registry never lets an allocator go, so the pointers outlive its lock.
    Varn::Vector<const Varn::ProfilingAllocator*> allocators;
    registry.ForEach([&allocators](const Varn::ProfilingAllocator& allocator)
                     { allocators.push_back(&allocator); });
    return Build(allocators, detailsName, seconds);
}

void RegisterAllocatorCommands()
{
    Varn::Console& console = Varn::Console::Instance();
    console.RegisterCommandName("show_allocator_stats");
    console.RegisterCommand("show_allocator_stats", &ShowAllocatorStatsCommand);
    console.RegisterCommandName("show_allocator_details");
    console.RegisterCommand("show_allocator_details", &ShowAllocatorDetailsCommand);
}
} // namespace Tarvik
