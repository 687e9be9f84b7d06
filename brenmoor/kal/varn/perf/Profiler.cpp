#include "varn/perf/Profiler.h"

#include <sched.h>
#include <unistd.h>

#include <cfloat>
#include <new>

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/thread_only.hpp>
#include <boost/thread/tss.hpp>

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/math/PerfTimer.h"

namespace Varn
{
// What a thread keeps while it records into collect plugins; shared by all of
// them. The open frames and running timers are fixed slots, so timing never
// allocates.
struct ProfilerThreadData
{
    ProfileSection* current = nullptr;
    ProfilerCollectPlugin::FrameRecord* openFrames[ProfilerCollectPlugin::MAX_OPEN_FRAMES] = {};
    uint32_t openSections = 0;
    PerfTimer timers[ProfilerCollectPlugin::MAX_OPEN_SECTIONS];
    int32_t depth = -1;
    // Frames and sections begun beyond the slots (or inside a refused frame):
    // their ends are consumed without effect, innermost first.
    uint32_t refusedFrames = 0;
    uint32_t refusedSections = 0;
};

namespace
{
ProfilerThreadData& CurrentThreadData()
{
    // Made by the first call in the process, destroyed at exit; each thread's
    // data is freed when the thread ends.
    static boost::thread_specific_ptr<ProfilerThreadData> s_threadData;
    ProfilerThreadData* data = s_threadData.get();
    if (data == nullptr)
    {
        data = new ProfilerThreadData();
        s_threadData.reset(data);
    }
    return *data;
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

void SleepOneMicrosecond()
{
    boost::this_thread::sleep_until(boost::chrono::system_clock::now() + boost::chrono::microseconds(1));
}

// One call with value v: the call statistics and the open frame's sums.
void ApplyCall(ProfileSection& section, float value)
{
    section.calls += 1.0f;
    const float n = section.calls;
    section.last = value;
    if (value < section.callMinimum)
        section.callMinimum = value;
    if (value > section.callMaximum)
        section.callMaximum = value;
    section.callAverage = ((n - 1.0f) * section.callAverage + value) / n;
    section.total += value;
    section.frameCalls += 1.0f;
    section.frameTotal += value;
}

void ApplyAllocations(ProfileSection& section, uint32_t count)
{
    if (count < section.allocationsMinimum)
        section.allocationsMinimum = count;
    if (count > section.allocationsMaximum)
        section.allocationsMaximum = count;
    const uint32_t c = static_cast<uint32_t>(section.calls);
    section.allocationsAverage = ((c - 1u) * section.allocationsAverage + count) / c;
    section.lastAllocations = count;
    section.totalAllocations += count;
    section.frameAllocations += count;
}

// Folds the open frame's sums into the per-frame statistics.
void EndRecordFrame(ProfileSection& section)
{
    section.callsAtFrameEnds += section.frameCalls;
    section.frames += 1.0f;
    const float f = section.frames;

    if (section.frameCalls < section.callsPerFrameMinimum)
        section.callsPerFrameMinimum = section.frameCalls;
    if (section.frameCalls > section.callsPerFrameMaximum)
        section.callsPerFrameMaximum = section.frameCalls;
    section.callsPerFrameAverage = ((f - 1.0f) * section.callsPerFrameAverage + section.frameCalls) / f;

    if (section.frameTotal < section.frameMinimum)
        section.frameMinimum = section.frameTotal;
    if (section.frameTotal > section.frameMaximum)
        section.frameMaximum = section.frameTotal;
    section.frameAverage = ((f - 1.0f) * section.frameAverage + section.frameTotal) / f;

    if (section.frameAllocations < section.frameAllocationsMinimum)
        section.frameAllocationsMinimum = section.frameAllocations;
    if (section.frameAllocations > section.frameAllocationsMaximum)
        section.frameAllocationsMaximum = section.frameAllocations;
    const uint32_t t = static_cast<uint32_t>(f);
    section.frameAllocationsAverage =
        ((t - 1u) * section.frameAllocationsAverage + section.frameAllocations) / t;

    section.lastFrameTotal = section.frameTotal;
    section.frameTotal = 0.0f;
    section.frameCalls = 0.0f;
    section.frameAllocations = 0;
}

void ResetRecordStats(ProfileSection& section)
{
    section.callMinimum = FLT_MAX;
    section.callMaximum = FLT_MIN;
    section.callAverage = 0.0f;
    section.last = 0.0f;
    section.frames = 0.0f;
    section.frameMinimum = FLT_MAX;
    section.frameMaximum = FLT_MIN;
    section.frameAverage = 0.0f;
    section.frameTotal = 0.0f;
    section.lastFrameTotal = 0.0f;
    section.callsPerFrameMinimum = FLT_MAX;
    section.callsPerFrameMaximum = FLT_MIN;
    section.callsPerFrameAverage = 0.0f;
    section.frameCalls = 0.0f;
    section.callsAtFrameEnds = 0.0f;
    section.total = 0.0f;
    section.calls = 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// Plugins

void ProfilerPlugin::ReportValue(uint64_t, float, int32_t) {}
void ProfilerPlugin::SetFrameTime(float) {}

void ProfilerImplNull::BeginFrame(uint64_t) {}
void ProfilerImplNull::EndFrame() {}
void ProfilerImplNull::BeginSection(uint64_t, int32_t) {}
void ProfilerImplNull::EndSection(uint64_t) {}
void ProfilerImplNull::ReportValue(uint64_t, float, int32_t) {}
void ProfilerImplNull::SetFrameTime(float) {}

ProfileSection::ProfileSection(uint64_t key, int32_t recordType, int32_t recordKind)
    : id(key), type(recordType), callMinimum(FLT_MAX), callMaximum(FLT_MIN), callAverage(0.0f), last(0.0f),
      frames(0.0f), frameMinimum(FLT_MAX), frameMaximum(FLT_MIN), frameAverage(0.0f), frameTotal(0.0f),
      lastFrameTotal(0.0f), callsPerFrameMinimum(FLT_MAX), callsPerFrameMaximum(FLT_MIN),
      callsPerFrameAverage(0.0f), frameCalls(0.0f), callsAtFrameEnds(0.0f), total(0.0f), calls(0.0f),
      allocationsMinimum(UINT32_MAX), allocationsMaximum(0), allocationsAverage(0), lastAllocations(0),
      totalAllocations(0), frameAllocationsMinimum(UINT32_MAX), frameAllocationsMaximum(0),
      frameAllocationsAverage(0), frameAllocations(0), level(0), parent(nullptr), kind(recordKind)
{
}

// ---------------------------------------------------------------------------
// The collect plugin

ProfilerCollectPlugin::ProfilerCollectPlugin()
    : m_frames(), m_readers(0), m_writers(0),
      m_writerFlag(0), m_totalMemory{FLT_MAX, FLT_MIN, 0.0f}, m_allocationCount{FLT_MAX, FLT_MIN, 0.0f},
      m_memoryReadings(0.0f)
{
}

ProfilerCollectPlugin::~ProfilerCollectPlugin() = default;

void ProfilerCollectPlugin::LockWriter()
{
    for (;;)
    {
        m_writers.fetch_add(1);
        if (m_readers.load() == 0)
            break;
        m_writers.fetch_sub(1);
        SleepOneMicrosecond();
    }
    while (m_writerFlag.exchange(1) == 1)
        sched_yield();
}

void ProfilerCollectPlugin::UnlockWriter()
{
    m_writerFlag.store(0);
    m_writers.fetch_sub(1);
}

ProfileSection& ProfilerCollectPlugin::FindOrAddSection(FrameRecord& frame, uint64_t key, int32_t type,
                                                        int32_t kind)
{
    // Only this thread changes the shape of its own frame records, so the
    // lookup needs no lock; an insert must not run under a reader's walk.
    SectionMap::iterator found = frame.sections.find(key);
    if (found != frame.sections.end())
        return found->second;
    LockWriter();
    found = frame.sections.emplace(key, ProfileSection(key, type, kind)).first;
    UnlockWriter();
    return found->second;
}

void ProfilerCollectPlugin::BeginFrame(uint64_t frameKey)
{
    ProfilerThreadData& data = CurrentThreadData();
    if (data.refusedFrames > 0 || data.depth + 1 >= MAX_OPEN_FRAMES)
    {
        Log("ProfilerCollectPlugin::BeginFrame - too many open frames", VARN_SOURCE, __LINE__);
        ++data.refusedFrames;
        return;
    }
    ++data.depth;
    LockWriter();
    FrameMap::iterator found = m_frames.find(FrameMap::key_type(CurrentThreadId(), frameKey));
    if (found == m_frames.end())
        found =
            m_frames.emplace(FrameMap::key_type(CurrentThreadId(), frameKey), FrameRecord(frameKey)).first;
    UnlockWriter();
    data.openFrames[data.depth] = &found->second;
}

void ProfilerCollectPlugin::EndFrame()
{
    ProfilerThreadData& data = CurrentThreadData();
    if (data.refusedFrames > 0)
    {
        --data.refusedFrames;
        return;
    }
    if (data.depth < 0)
    {
        Log("ProfilerCollectPlugin::EndFrame - no open frame", VARN_SOURCE, __LINE__);
        return;
    }
    FrameRecord& frame = *data.openFrames[data.depth];
    ++frame.frameCount;
    for (SectionMap::value_type& entry : frame.sections)
    {
        if (entry.second.frameCalls > 0.0f)
            EndRecordFrame(entry.second);
    }
    --data.depth;
}

void ProfilerCollectPlugin::BeginSection(uint64_t sectionKey, int32_t kind)
{
    ProfilerThreadData& data = CurrentThreadData();
    if (data.depth < 0)
        return;
    if (data.refusedFrames > 0)
    {
        // The frame it belongs to was not opened: drop the section quietly.
        ++data.refusedSections;
        return;
    }
    if (data.openSections >= MAX_OPEN_SECTIONS)
    {
        Log("ProfilerCollectPlugin::BeginSection - too many open sections", VARN_SOURCE, __LINE__);
        ++data.refusedSections;
        return;
    }
    ProfileSection& section =
        FindOrAddSection(*data.openFrames[data.depth], sectionKey, ProfileSection::TYPE_SECTION, kind);
    section.parent = data.current;
    data.current = &section;
    section.level = data.openSections;
    data.timers[data.openSections].Start();
    ++data.openSections;
}

void ProfilerCollectPlugin::EndSection(uint64_t sectionKey)
{
    ProfilerThreadData& data = CurrentThreadData();
    if (data.depth < 0)
        return;
    if (data.refusedSections > 0)
    {
        --data.refusedSections;
        return;
    }
    SectionMap& sections = data.openFrames[data.depth]->sections;
    SectionMap::iterator found = sections.find(sectionKey);
    if (found == sections.end())
        return;
    if (data.openSections == 0)
    {
        Log("ProfilerCollectPlugin::EndSection - no running section", VARN_SOURCE, __LINE__);
        return;
    }
    ProfileSection& section = found->second;
    // The innermost timer, whatever key was passed.
    --data.openSections;
    PerfTimer& timer = data.timers[data.openSections];
    timer.Stop();
    ApplyCall(section, timer.GetStoppedSeconds());
    // No allocation counter is read when a section ends.
    ApplyAllocations(section, 0);
    data.current = section.parent;
}

void ProfilerCollectPlugin::ReportValue(uint64_t valueKey, float value, int32_t kind)
{
    ProfilerThreadData& data = CurrentThreadData();
    if (data.depth < 0 || data.refusedFrames > 0)
        return;
    ApplyCall(FindOrAddSection(*data.openFrames[data.depth], valueKey, ProfileSection::TYPE_VALUE, kind),
              value);
}

void ProfilerCollectPlugin::ForEachSample(SampleCallback callback)
{
    for (;;)
    {
        m_readers.fetch_add(1);
        if (m_writers.load() == 0)
            break;
        m_readers.fetch_sub(1);
        SleepOneMicrosecond();
    }
    // Leaves the count even when the callback throws, or writers would wait forever.
    struct ReaderExit
    {
        std::atomic<int32_t>& readers;
        ~ReaderExit() { readers.fetch_sub(1); }
    } readerExit{m_readers};

    for (const FrameMap::value_type& frame : m_frames)
    {
        for (const SectionMap::value_type& entry : frame.second.sections)
            callback(entry.second);
    }
}

void ProfilerCollectPlugin::ResetStats()
{
    LockWriter();
    for (FrameMap::value_type& frame : m_frames)
    {
        frame.second.frameCount = 0;
        for (SectionMap::value_type& entry : frame.second.sections)
            ResetRecordStats(entry.second);
    }
    UnlockWriter();
}

void ProfilerCollectPlugin::GetMemoryStats(ProfilerStatTriple& totalMemory,
                                           ProfilerStatTriple& allocationCount) const
{
    totalMemory = m_totalMemory;
    allocationCount = m_allocationCount;
}

void ProfilerCollectPlugin::ReportMemoryStats(float totalMemory, float allocationCount)
{
    m_memoryReadings += 1.0f;
    const float n = m_memoryReadings;
    const auto fold = [n](ProfilerStatTriple& triple, float value)
    {
        if (value < triple.minimum)
            triple.minimum = value;
        if (value > triple.maximum)
            triple.maximum = value;
        triple.average = ((n - 1.0f) * triple.average + value) / n;
    };
    fold(m_totalMemory, totalMemory);
    fold(m_allocationCount, allocationCount);
}

// ---------------------------------------------------------------------------
// The profiler

Profiler* Profiler::ms_singleton = nullptr;

Profiler::Profiler() : m_plugins(), m_nullPlugin()
{
    m_plugins.push_back(&m_nullPlugin);
}

void Profiler::Create()
{
    VARN_CHECK_TEXT(ms_singleton == nullptr, "ms_singleton == nullptr", 9);
    if (ms_singleton != nullptr)
        return;
    void* memory = AllocatorCore::Instance()->Allocate(sizeof(Profiler));
    if (memory == nullptr)
    {
        Log("Profiler::Create - out of memory", VARN_SOURCE, __LINE__);
        return;
    }
    ms_singleton = new (memory) Profiler();
}

void Profiler::Destroy()
{
    if (ms_singleton == nullptr)
        return;
    Profiler* profiler = ms_singleton;
    ms_singleton = nullptr;
    profiler->~Profiler();
    AllocatorCore::Instance()->Deallocate(profiler);
}

Profiler* Profiler::Get()
{
    return ms_singleton;
}

void Profiler::AddPlugin(ProfilerPlugin* plugin)
{
    if (plugin == nullptr)
    {
        Log("Profiler::AddPlugin - null plugin", VARN_SOURCE, __LINE__);
        return;
    }
    m_plugins.push_back(plugin);
}

void Profiler::ReportValue(const char* name, float value, int32_t kind)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(name);
    for (ProfilerPlugin* plugin : m_plugins)
        plugin->ReportValue(key, value, kind);
}

void Profiler::SetFrameTime(float seconds)
{
    for (ProfilerPlugin* plugin : m_plugins)
        plugin->SetFrameTime(seconds);
}
} // namespace Varn
