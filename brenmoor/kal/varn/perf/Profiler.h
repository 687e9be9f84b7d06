#pragma once
// The profiler: timed sections grouped into frames per thread, and values that
// engine parts report once per frame.
//
// Varn::Profiler is a process-wide list of plugins that forwards every report
// to each of them. ProfilerCollectPlugin keeps statistics for every section and
// value and hands them out record by record.
//
// Keys are the addresses of constant name texts: two records are the same when
// the same text object was passed, and a record's name is read back from its
// key as a C string (reinterpret_cast<const char*>(section.id)).
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
// Receives every report of the profiler.
class ProfilerPlugin
{
public:
    virtual ~ProfilerPlugin() = default;
    virtual void BeginFrame(uint64_t frameKey) = 0;
    virtual void EndFrame() = 0;
    virtual void BeginSection(uint64_t sectionKey, int32_t kind) = 0;
    virtual void EndSection(uint64_t sectionKey) = 0;
    virtual void ReportValue(uint64_t valueKey, float value, int32_t kind);
    virtual void SetFrameTime(float seconds);
};

// The plugin that does nothing.
class ProfilerImplNull : public ProfilerPlugin
{
public:
    void BeginFrame(uint64_t frameKey) override;
    void EndFrame() override;
    void BeginSection(uint64_t sectionKey, int32_t kind) override;
    void EndSection(uint64_t sectionKey) override;
    void ReportValue(uint64_t valueKey, float value, int32_t kind) override;
    void SetFrameTime(float seconds) override;
};

// The statistics of one timed section (type 0, values in seconds) or one
// reported value (type 1).
struct ProfileSection
{
    static constexpr int32_t TYPE_SECTION = 0;
    static constexpr int32_t TYPE_VALUE = 1;

    ProfileSection(uint64_t key, int32_t recordType, int32_t recordKind);

    uint64_t id;
    int32_t type;
    // Single calls.
    float callMinimum;
    float callMaximum;
    float callAverage;
    float last;
    // Ended frames in which the record had at least one call, and the totals
    // of those frames.
    float frames;
    float frameMinimum;
    float frameMaximum;
    float frameAverage;
    float frameTotal; // of the frame still open
    float lastFrameTotal;
    // Calls per ended frame.
    float callsPerFrameMinimum;
    float callsPerFrameMaximum;
    float callsPerFrameAverage;
    float frameCalls; // in the frame still open
    float callsAtFrameEnds;
    float total;
    float calls;
    // Allocation counts per call and per frame. Nothing counts allocations
    // here, so these carry the statistics of zeros.
    uint32_t allocationsMinimum;
    uint32_t allocationsMaximum;
    uint32_t allocationsAverage;
    uint32_t lastAllocations;
    uint32_t totalAllocations;
    uint32_t frameAllocationsMinimum;
    uint32_t frameAllocationsMaximum;
    uint32_t frameAllocationsAverage;
    uint32_t frameAllocations;
    // Sections open on the thread when this one last began (0: outermost),
    // and the innermost of them.
    uint32_t level;
    ProfileSection* parent;
    // The kind of the first call; later calls with another kind keep it.
    int32_t kind;
};

// Minimum, maximum and average of a measurement.
struct ProfilerStatTriple
{
    float minimum;
    float maximum;
    float average;
};

// Keeps statistics per thread, frame key and section or value key.
//
// Any thread may report; each thread has its own frame records and timers.
// Creating records (a frame key's or a section key's first use on a thread in
// a frame) and ResetStats exclude ForEachSample; everything else records
// without a lock. A reader may thus see a record of another thread while that
// thread is updating it: the values are each whole, but may belong to calls on
// either side of the read.
//
// A thread nests at most MAX_OPEN_FRAMES frames and MAX_OPEN_SECTIONS
// sections; deeper ones are refused with a log line and their ends are
// consumed without effect, so the pairs around them stay matched.
class ProfilerCollectPlugin : public ProfilerPlugin
{
public:
    static constexpr int32_t MAX_OPEN_FRAMES = 20;
    static constexpr uint32_t MAX_OPEN_SECTIONS = 20;

    using SectionMap = Map<uint64_t, ProfileSection>;

    // The records of one frame key on one thread.
    struct FrameRecord
    {
        explicit FrameRecord(uint64_t frameKey) : key(frameKey), sections(), frameCount(0) {}

        uint64_t key;
        SectionMap sections;
        int32_t frameCount; // how many times the frame was ended
    };

    // (thread id, frame key): ordered by thread, then by key.
    using FrameMap = Map<std::pair<uint32_t, uint64_t>, FrameRecord>;
    using SampleCallback = std::function<void(const ProfileSection&)>;

    ProfilerCollectPlugin();
    ~ProfilerCollectPlugin() override;
    ProfilerCollectPlugin(const ProfilerCollectPlugin&) = delete;
    ProfilerCollectPlugin& operator=(const ProfilerCollectPlugin&) = delete;

    void BeginFrame(uint64_t frameKey) override;
    void EndFrame() override;
    void BeginSection(uint64_t sectionKey, int32_t kind) override;
    void EndSection(uint64_t sectionKey) override;
    void ReportValue(uint64_t valueKey, float value, int32_t kind) override;

    // Calls the callback for every record: frames by thread id then frame key,
    // records of a frame by key. The callback must not begin frames nor make
    // the first report of a key on its own thread: that waits for this walk.
    void ForEachSample(SampleCallback callback);
    // Clears every statistic that calls and frames feed; keeps every record.
    void ResetStats();
    void GetMemoryStats(ProfilerStatTriple& totalMemory, ProfilerStatTriple& allocationCount) const;
    // Folds one reading of the memory in use and of the live allocations
    // into the two triples that GetMemoryStats hands out (ResetStats keeps
    // them). One thread at a time.
    void ReportMemoryStats(float totalMemory, float allocationCount);

private:
    void LockWriter();
    void UnlockWriter();
    // The record of key in frame, made (under the writer lock) when missing.
    ProfileSection& FindOrAddSection(FrameRecord& frame, uint64_t key, int32_t type, int32_t kind);

    FrameMap m_frames;
    std::atomic<int32_t> m_readers;
    std::atomic<int32_t> m_writers;
    std::atomic<int32_t> m_writerFlag;
    ProfilerStatTriple m_totalMemory;
    ProfilerStatTriple m_allocationCount;
    float m_memoryReadings;
};

// The process-wide list of plugins. The profiler does not own them.
class Profiler
{
public:
    // Makes the process-wide profiler; a second one is a failed check.
    static void Create();
    // Destroys it; the registered plugins stay.
    static void Destroy();
    // Null before Create and after Destroy.
    static Profiler* Get();

    // Appends the plugin; the same plugin added twice is called twice.
    void AddPlugin(ProfilerPlugin* plugin);
    // Forwards to every plugin in registration order, with the address of the
    // name text as the key.
    void ReportValue(const char* name, float value, int32_t kind);
    void SetFrameTime(float seconds);

private:
    Profiler();

    static Profiler* ms_singleton;

    SmallVector<ProfilerPlugin*, 2> m_plugins;
    ProfilerImplNull m_nullPlugin;
};
} // namespace Varn
