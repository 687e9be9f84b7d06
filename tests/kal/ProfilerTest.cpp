// The profiler: plugin forwarding, frames, sections, reported values and the
// collect plugin's statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/perf/Profiler.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
using VarnTest::LogText;

using Varn::Profiler;
using Varn::ProfilerCollectPlugin;
using Varn::ProfilerPlugin;
using Varn::ProfileSection;

// Names are keyed by the address of their text, as reporters pass them.
const char FRAME[] = "frame";
const char SECTION_A[] = "section_a";
const char SECTION_B[] = "section_b";
const char SECTION_C[] = "section_c";
const char VALUE[] = "gui_batch_count";
const char OTHER_VALUE[] = "skeleton_count";

uint64_t Key(const char* name)
{
    return reinterpret_cast<uintptr_t>(name);
}

const char* Name(const ProfileSection& section)
{
    return reinterpret_cast<const char*>(section.id);
}

// Every record the plugin hands out, in the order it hands them out. The
// records live as long as the plugin, so their addresses can be compared
// with parent pointers.
std::vector<const ProfileSection*> Records(ProfilerCollectPlugin& plugin)
{
    std::vector<const ProfileSection*> records;
    plugin.ForEachSample([&records](const ProfileSection& section) { records.push_back(&section); });
    return records;
}

const ProfileSection* Find(ProfilerCollectPlugin& plugin, const char* name)
{
    for (const ProfileSection* section : Records(plugin))
    {
        if (section->id == Key(name))
            return section;
    }
    return nullptr;
}

// The collect plugins share per-thread state (open frames, running timers).
// Each scenario runs on a thread of its own, so a failing one leaves nothing
// open for the next.
void OnFreshThread(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

// The log lines written while body runs. The process's first line empties
// the file (a death test's child may have written there before).
std::string LogDuring(const std::function<void()>& body)
{
    const std::string before = LogText();
    body();
    const std::string after = LogText();
    return after.compare(0, before.size(), before) == 0 ? after.substr(before.size()) : after;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Statistics of reported values

TEST(ProfilerCollectTest, TwoReportsInOneFrame)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(VALUE), 2.0f, 1);
            plugin.ReportValue(Key(VALUE), 4.0f, 16); // a later kind does not replace the first
            plugin.EndFrame();
        });

    const std::vector<const ProfileSection*> records = Records(plugin);
    ASSERT_EQ(1u, records.size());
    const ProfileSection& s = *records[0];
    EXPECT_STREQ(VALUE, Name(s));
    EXPECT_EQ(ProfileSection::TYPE_VALUE, s.type);
    EXPECT_EQ(1, s.kind);
    EXPECT_EQ(2.0f, s.calls);
    EXPECT_EQ(6.0f, s.total);
    EXPECT_EQ(2.0f, s.callMinimum);
    EXPECT_EQ(4.0f, s.callMaximum);
    EXPECT_EQ(3.0f, s.callAverage);
    EXPECT_EQ(4.0f, s.last);
    EXPECT_EQ(1.0f, s.frames);
    EXPECT_EQ(6.0f, s.frameMinimum);
    EXPECT_EQ(6.0f, s.frameMaximum);
    EXPECT_EQ(6.0f, s.frameAverage);
    EXPECT_EQ(6.0f, s.lastFrameTotal);
    EXPECT_EQ(0.0f, s.frameTotal);
    EXPECT_EQ(2.0f, s.callsPerFrameMinimum);
    EXPECT_EQ(2.0f, s.callsPerFrameMaximum);
    EXPECT_EQ(2.0f, s.callsPerFrameAverage);
    EXPECT_EQ(0.0f, s.frameCalls);
    EXPECT_EQ(2.0f, s.callsAtFrameEnds);
    // Values count no allocations; the frame statistics of zeros.
    EXPECT_EQ(UINT32_MAX, s.allocationsMinimum);
    EXPECT_EQ(0u, s.frameAllocationsMinimum);
    EXPECT_EQ(0u, s.frameAllocationsMaximum);
    EXPECT_EQ(0u, s.frameAllocationsAverage);
    EXPECT_EQ(0u, s.level);
    EXPECT_EQ(nullptr, s.parent);
}

TEST(ProfilerCollectTest, FramesCountOnlyFramesWithCalls)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(VALUE), 6.0f, 1);
            plugin.EndFrame();

            // A frame without calls leaves the record as it was.
            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(OTHER_VALUE), 1.0f, 1);
            plugin.EndFrame();
            const ProfileSection* s = Find(plugin, VALUE);
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(1.0f, s->frames);
            EXPECT_EQ(6.0f, s->lastFrameTotal);
            EXPECT_EQ(1.0f, s->callsPerFrameMinimum);

            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(VALUE), 3.0f, 1);
            plugin.ReportValue(Key(VALUE), 7.0f, 1);
            plugin.EndFrame();
            EXPECT_EQ(2.0f, s->frames);
            EXPECT_EQ(6.0f, s->frameMinimum);
            EXPECT_EQ(10.0f, s->frameMaximum);
            EXPECT_EQ(8.0f, s->frameAverage);
            EXPECT_EQ(10.0f, s->lastFrameTotal);
            EXPECT_EQ(1.0f, s->callsPerFrameMinimum);
            EXPECT_EQ(2.0f, s->callsPerFrameMaximum);
            EXPECT_EQ(1.5f, s->callsPerFrameAverage);
            EXPECT_EQ(3.0f, s->callsAtFrameEnds);
            EXPECT_EQ(3.0f, s->callMinimum);
            EXPECT_EQ(16.0f / 3.0f, s->callAverage);
        });
}

TEST(ProfilerCollectTest, ReportsOutsideAFrameAreDropped)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.ReportValue(Key(VALUE), 2.0f, 1);
            plugin.BeginSection(Key(SECTION_A), 0);
            plugin.EndSection(Key(SECTION_A));
        });
    EXPECT_TRUE(Records(plugin).empty());
}

TEST(ProfilerCollectTest, RecordsAreVisitedByFrameThenKey)
{
    // Two frame keys on one thread, the higher one used first; within a
    // frame, records by key (the rows of one array ascend).
    static const char names[4][8] = {"n0", "n1", "n2", "n3"};
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(names[1]));
            plugin.ReportValue(Key(names[3]), 1.0f, 1);
            plugin.ReportValue(Key(names[2]), 1.0f, 1);
            plugin.EndFrame();
            plugin.BeginFrame(Key(names[0]));
            plugin.ReportValue(Key(names[0]), 1.0f, 1);
            plugin.EndFrame();
        });
    const std::vector<const ProfileSection*> records = Records(plugin);
    ASSERT_EQ(3u, records.size());
    EXPECT_STREQ("n0", Name(*records[0]));
    EXPECT_STREQ("n2", Name(*records[1]));
    EXPECT_STREQ("n3", Name(*records[2]));
}

// ---------------------------------------------------------------------------
// Sections

TEST(ProfilerCollectTest, NestedSections)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.BeginSection(Key(SECTION_A), 4);
            plugin.BeginSection(Key(SECTION_B), 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            plugin.EndSection(Key(SECTION_B));
            // A is current again: C begins under A.
            plugin.BeginSection(Key(SECTION_C), 6);
            plugin.EndSection(Key(SECTION_C));
            plugin.EndSection(Key(SECTION_A));
            const ProfileSection* b = Find(plugin, SECTION_B);
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(1u, b->level);
            EXPECT_EQ(Find(plugin, SECTION_A), b->parent);
            // Nothing is open: B begins at the top now.
            plugin.BeginSection(Key(SECTION_B), 7);
            EXPECT_EQ(0u, b->level);
            EXPECT_EQ(nullptr, b->parent);
            plugin.EndSection(Key(SECTION_B));
            plugin.EndFrame();
        });

    const ProfileSection* a = Find(plugin, SECTION_A);
    const ProfileSection* b = Find(plugin, SECTION_B);
    const ProfileSection* c = Find(plugin, SECTION_C);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(ProfileSection::TYPE_SECTION, a->type);
    EXPECT_EQ(4, a->kind);
    EXPECT_EQ(5, b->kind);
    EXPECT_EQ(0u, a->level);
    EXPECT_EQ(nullptr, a->parent);
    EXPECT_EQ(1u, c->level);
    EXPECT_EQ(a, c->parent);
    EXPECT_EQ(1.0f, a->calls);
    EXPECT_EQ(1.0f, c->calls);
    EXPECT_EQ(2.0f, b->calls);
    EXPECT_EQ(1.0f, b->frames);
    // Seconds: B slept inside A.
    EXPECT_GE(b->callMaximum, 0.002f);
    EXPECT_GE(a->last, b->callMaximum);
    EXPECT_LT(a->last, 5.0f);
    // Sections count a call's allocations as zero.
    EXPECT_EQ(0u, a->allocationsMinimum);
    EXPECT_EQ(0u, a->allocationsMaximum);
    EXPECT_EQ(0u, a->totalAllocations);
}

TEST(ProfilerCollectTest, EndSectionOfAnUnknownKeyLeavesTheTimerRunning)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.BeginSection(Key(SECTION_A), 0);
            plugin.EndSection(Key(SECTION_B));
            const ProfileSection* a = Find(plugin, SECTION_A);
            ASSERT_NE(nullptr, a);
            EXPECT_EQ(0.0f, a->calls);
            EXPECT_EQ(nullptr, Find(plugin, SECTION_B));
            plugin.EndSection(Key(SECTION_A));
            EXPECT_EQ(1.0f, a->calls);
            // A's timer ran through; a section begun now is outermost again.
            plugin.BeginSection(Key(SECTION_C), 0);
            EXPECT_EQ(0u, Find(plugin, SECTION_C)->level);
            plugin.EndSection(Key(SECTION_C));
            plugin.EndFrame();
        });
}

// ---------------------------------------------------------------------------
// Reset and memory statistics

TEST(ProfilerCollectTest, ResetStatsKeepsRecords)
{
    ProfilerCollectPlugin plugin;
    // Frame records belong to their thread: record again on the same one.
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.BeginSection(Key(SECTION_A), 3);
            plugin.BeginSection(Key(SECTION_B), 0);
            plugin.EndSection(Key(SECTION_B));
            plugin.EndSection(Key(SECTION_A));
            plugin.ReportValue(Key(VALUE), 5.0f, 2);
            plugin.EndFrame();
            plugin.ResetStats();

            const std::vector<const ProfileSection*> records = Records(plugin);
            ASSERT_EQ(3u, records.size());
            for (const ProfileSection* s : records)
            {
                SCOPED_TRACE(Name(*s));
                EXPECT_EQ(FLT_MAX, s->callMinimum);
                EXPECT_EQ(FLT_MIN, s->callMaximum);
                EXPECT_EQ(0.0f, s->callAverage);
                EXPECT_EQ(0.0f, s->last);
                EXPECT_EQ(0.0f, s->frames);
                EXPECT_EQ(FLT_MAX, s->frameMinimum);
                EXPECT_EQ(FLT_MIN, s->frameMaximum);
                EXPECT_EQ(0.0f, s->lastFrameTotal);
                EXPECT_EQ(FLT_MAX, s->callsPerFrameMinimum);
                EXPECT_EQ(0.0f, s->callsAtFrameEnds);
                EXPECT_EQ(0.0f, s->total);
                EXPECT_EQ(0.0f, s->calls);
            }
            const ProfileSection* a = Find(plugin, SECTION_A);
            const ProfileSection* b = Find(plugin, SECTION_B);
            const ProfileSection* v = Find(plugin, VALUE);
            // What identifies a record stays, and so do the allocation statistics.
            EXPECT_EQ(3, a->kind);
            EXPECT_EQ(2, v->kind);
            EXPECT_EQ(ProfileSection::TYPE_VALUE, v->type);
            EXPECT_EQ(1u, b->level);
            EXPECT_EQ(a, b->parent);
            EXPECT_EQ(0u, a->allocationsMinimum);

            // Recording goes on from the initial values.
            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(VALUE), 9.0f, 2);
            plugin.EndFrame();
            EXPECT_EQ(9.0f, v->callMinimum);
            EXPECT_EQ(1.0f, v->frames);
            EXPECT_EQ(9.0f, v->frameAverage);
            EXPECT_EQ(3u, Records(plugin).size());
        });
}

TEST(ProfilerCollectTest, MemoryStatsAreTheInitialTriples)
{
    ProfilerCollectPlugin plugin;
    Varn::ProfilerStatTriple memory{1.0f, 2.0f, 3.0f};
    Varn::ProfilerStatTriple allocations{1.0f, 2.0f, 3.0f};
    plugin.GetMemoryStats(memory, allocations);
    for (const Varn::ProfilerStatTriple& triple : {memory, allocations})
    {
        EXPECT_EQ(3.40282347e+38f, triple.minimum);
        EXPECT_EQ(1.17549435e-38f, triple.maximum);
        EXPECT_EQ(0.0f, triple.average);
    }
}

// ---------------------------------------------------------------------------
// Fixed slots: refused nesting and unpaired ends

TEST(ProfilerCollectTest, FramesBeyondTheSlotsAreRefused)
{
    static const char frameNames[ProfilerCollectPlugin::MAX_OPEN_FRAMES + 1][8] = {};
    static const char valueNames[ProfilerCollectPlugin::MAX_OPEN_FRAMES + 1][8] = {};
    const int32_t total = ProfilerCollectPlugin::MAX_OPEN_FRAMES + 1;
    ProfilerCollectPlugin plugin;
    const std::string log = LogDuring(
        [&]
        {
            OnFreshThread(
                [&]
                {
                    for (int32_t i = 0; i < total; ++i)
                    {
                        plugin.BeginFrame(Key(frameNames[i]));
                        plugin.ReportValue(Key(valueNames[i]), 1.0f, 1);
                    }
                    // Inside the refused frame: a section and its end are consumed.
                    plugin.BeginSection(Key(SECTION_A), 0);
                    plugin.EndSection(Key(SECTION_A));
                    for (int32_t i = 0; i < total; ++i)
                        plugin.EndFrame();
                    // Every real frame was ended once; none is open any more.
                    plugin.ReportValue(Key(VALUE), 1.0f, 1);
                });
        });
    EXPECT_EQ(1u, Count(log, "ProfilerCollectPlugin::BeginFrame - too many open frames"));
    EXPECT_EQ(0u, Count(log, "ProfilerCollectPlugin::EndFrame - no open frame"));

    const std::vector<const ProfileSection*> records = Records(plugin);
    ASSERT_EQ(static_cast<size_t>(ProfilerCollectPlugin::MAX_OPEN_FRAMES), records.size());
    for (const ProfileSection* s : records)
    {
        EXPECT_NE(Key(valueNames[total - 1]), s->id);
        EXPECT_EQ(1.0f, s->calls);
        EXPECT_EQ(1.0f, s->frames);
        EXPECT_EQ(0.0f, s->frameCalls);
    }
}

TEST(ProfilerCollectTest, EndFrameWithoutAnOpenFrameIsIgnored)
{
    ProfilerCollectPlugin plugin;
    const std::string log = LogDuring(
        [&]
        {
            OnFreshThread(
                [&]
                {
                    plugin.EndFrame();
                    plugin.BeginFrame(Key(FRAME));
                    plugin.ReportValue(Key(VALUE), 2.0f, 1);
                    plugin.EndFrame();
                    plugin.EndFrame();
                    plugin.ReportValue(Key(VALUE), 2.0f, 1);
                });
        });
    EXPECT_EQ(2u, Count(log, "ProfilerCollectPlugin::EndFrame - no open frame"));
    const ProfileSection* s = Find(plugin, VALUE);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1.0f, s->calls);
    EXPECT_EQ(1.0f, s->frames);
}

TEST(ProfilerCollectTest, SectionsBeyondTheSlotsAreRefused)
{
    const uint32_t total = ProfilerCollectPlugin::MAX_OPEN_SECTIONS + 1;
    static const char names[ProfilerCollectPlugin::MAX_OPEN_SECTIONS + 1][8] = {};
    ProfilerCollectPlugin plugin;
    const std::string log = LogDuring(
        [&]
        {
            OnFreshThread(
                [&]
                {
                    plugin.BeginFrame(Key(FRAME));
                    for (uint32_t i = 0; i < total; ++i)
                        plugin.BeginSection(Key(names[i]), 0);
                    for (uint32_t i = total; i-- > 0;)
                        plugin.EndSection(Key(names[i]));
                    // All timers are free again: the next section is outermost.
                    plugin.BeginSection(Key(SECTION_A), 0);
                    plugin.EndSection(Key(SECTION_A));
                    plugin.EndFrame();
                });
        });
    EXPECT_EQ(1u, Count(log, "ProfilerCollectPlugin::BeginSection - too many open sections"));
    EXPECT_EQ(nullptr, Find(plugin, names[total - 1]));
    for (uint32_t i = 0; i + 1 < total; ++i)
    {
        const ProfileSection* s = Find(plugin, names[i]);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(i, s->level);
        EXPECT_EQ(i == 0 ? nullptr : Find(plugin, names[i - 1]), s->parent);
        EXPECT_EQ(1.0f, s->calls);
    }
    const ProfileSection* a = Find(plugin, SECTION_A);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, a->level);
    EXPECT_EQ(nullptr, a->parent);
}

TEST(ProfilerCollectTest, EndSectionWithoutARunningTimerIsIgnored)
{
    ProfilerCollectPlugin plugin;
    const std::string log = LogDuring(
        [&]
        {
            OnFreshThread(
                [&]
                {
                    plugin.BeginFrame(Key(FRAME));
                    plugin.BeginSection(Key(SECTION_A), 0);
                    plugin.EndSection(Key(SECTION_A));
                    plugin.EndSection(Key(SECTION_A)); // the record exists, no timer runs
                    plugin.EndFrame();
                });
        });
    EXPECT_EQ(1u, Count(log, "ProfilerCollectPlugin::EndSection - no running section"));
    const ProfileSection* a = Find(plugin, SECTION_A);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1.0f, a->calls);
}

// ---------------------------------------------------------------------------
// Several threads

TEST(ProfilerCollectTest, ThreadsRecordIntoFramesOfTheirOwn)
{
    constexpr int THREADS = 4;
    constexpr int FRAMES = 300;
    constexpr int KEYS = 32;
    static const char keys[KEYS][4] = {};
    ProfilerCollectPlugin plugin;
    std::atomic<bool> done(false);

    // Readers and resets run against threads that create frames and records.
    std::atomic<int> walks(0);
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                size_t seen = 0;
                plugin.ForEachSample(
                    [&seen](const ProfileSection& s)
                    {
                        if (s.id != 0)
                            ++seen;
                    });
                ++walks;
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
    {
        workers.emplace_back(
            [&plugin, &walks]
            {
                // Start once the reader walks, so that reads overlap the
                // writes even when the machine is too busy to run them all.
                while (walks.load() == 0)
                    std::this_thread::yield();
                for (int f = 0; f < FRAMES; ++f)
                {
                    plugin.BeginFrame(Key(FRAME));
                    plugin.BeginSection(Key(SECTION_A), 0);
                    // A new key in most frames, so records are created while others read.
                    plugin.ReportValue(Key(keys[f % KEYS]), 1.0f, 1);
                    plugin.ReportValue(Key(VALUE), 2.0f, 1);
                    plugin.EndSection(Key(SECTION_A));
                    plugin.EndFrame();
                }
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    done = true;
    reader.join();
    EXPECT_GT(walks.load(), 0);

    // One frame record per thread, each with every key once.
    const std::vector<const ProfileSection*> records = Records(plugin);
    ASSERT_EQ(static_cast<size_t>(THREADS * (KEYS + 2)), records.size());
    int values = 0;
    for (const ProfileSection* s : records)
    {
        if (s->id == Key(VALUE))
        {
            ++values;
            EXPECT_EQ(static_cast<float>(FRAMES), s->calls);
            EXPECT_EQ(static_cast<float>(FRAMES), s->frames);
            EXPECT_EQ(2.0f, s->frameAverage);
        }
        else if (s->id == Key(SECTION_A))
        {
            EXPECT_EQ(static_cast<float>(FRAMES), s->calls);
            EXPECT_EQ(0u, s->level);
        }
        else
        {
            // keys[k] was reported in the frames f with f % KEYS == k.
            const uint64_t k = (s->id - Key(keys[0])) / sizeof(keys[0]);
            ASSERT_LT(k, static_cast<uint64_t>(KEYS));
            EXPECT_EQ(static_cast<float>(FRAMES / KEYS + (k < FRAMES % KEYS ? 1 : 0)), s->calls);
        }
    }
    EXPECT_EQ(THREADS, values);
}

TEST(ProfilerCollectTest, ResetStatsWaitsForReaders)
{
    ProfilerCollectPlugin plugin;
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            plugin.ReportValue(Key(VALUE), 2.0f, 1);
            plugin.EndFrame();
        });

    std::atomic<bool> inside(false);
    std::atomic<bool> reset(false);
    std::thread resetter;
    float seenDuringWalk = 0.0f;
    plugin.ForEachSample(
        [&](const ProfileSection& s)
        {
            inside = true;
            resetter = std::thread(
                [&]
                {
                    plugin.ResetStats();
                    reset = true;
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The reset has not passed the walk.
            EXPECT_FALSE(reset.load());
            seenDuringWalk = s.calls;
        });
    resetter.join();
    EXPECT_TRUE(inside.load());
    EXPECT_TRUE(reset.load());
    EXPECT_EQ(1.0f, seenDuringWalk);
    EXPECT_EQ(0.0f, Find(plugin, VALUE)->calls);
}

// ---------------------------------------------------------------------------
// The profiler and its plugins

// Records what reaches it, in order, into a shared journal.
class JournalPlugin : public ProfilerPlugin
{
public:
    JournalPlugin(const char* tag, std::vector<std::string>& journal, int& destroyed)
        : m_tag(tag), m_journal(journal), m_destroyed(destroyed)
    {
    }
    ~JournalPlugin() override { ++m_destroyed; }
    void BeginFrame(uint64_t) override {}
    void EndFrame() override {}
    void BeginSection(uint64_t, int32_t) override {}
    void EndSection(uint64_t) override {}
    void ReportValue(uint64_t key, float value, int32_t kind) override
    {
        m_journal.push_back(std::string(m_tag) + " value " + reinterpret_cast<const char*>(key) + " " +
                            std::to_string(value) + " " + std::to_string(kind));
    }
    void SetFrameTime(float seconds) override
    {
        m_journal.push_back(std::string(m_tag) + " time " + std::to_string(seconds));
    }

private:
    const char* m_tag;
    std::vector<std::string>& m_journal;
    int& m_destroyed;
};

TEST(ProfilerTest, ForwardsToPluginsInOrder)
{
    ASSERT_EQ(nullptr, Profiler::Get());
    Profiler::Create();
    Profiler* profiler = Profiler::Get();
    ASSERT_NE(nullptr, profiler);

    std::vector<std::string> journal;
    int destroyed = 0;
    {
        JournalPlugin first("first", journal, destroyed);
        JournalPlugin second("second", journal, destroyed);
        profiler->AddPlugin(&first);
        profiler->AddPlugin(&second);
        profiler->AddPlugin(&first); // no check for duplicates: called twice
        profiler->ReportValue(VALUE, 1.5f, 16);
        profiler->SetFrameTime(0.25f);
        const std::vector<std::string> expected = {"first value gui_batch_count 1.500000 16",
                                                   "second value gui_batch_count 1.500000 16",
                                                   "first value gui_batch_count 1.500000 16",
                                                   "first time 0.250000",
                                                   "second time 0.250000",
                                                   "first time 0.250000"};
        EXPECT_EQ(expected, journal);

        Profiler::Destroy();
        EXPECT_EQ(nullptr, Profiler::Get());
        // The plugins belong to their owners.
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(2, destroyed);
    Profiler::Destroy(); // none left: nothing happens
}

TEST(ProfilerTest, ReportedValuesReachTheCollectPluginByAddress)
{
    Profiler::Create();
    ProfilerCollectPlugin plugin;
    Profiler::Get()->AddPlugin(&plugin);
    // A null plugin is refused, and reports still go to the others.
    const std::string log = LogDuring([] { Profiler::Get()->AddPlugin(nullptr); });
    EXPECT_EQ(1u, Count(log, "Profiler::AddPlugin - null plugin"));

    // A text with the same characters at another address is another record.
    static const char sameName[] = "gui_batch_count";
    OnFreshThread(
        [&plugin]
        {
            plugin.BeginFrame(Key(FRAME));
            Profiler::Get()->ReportValue(VALUE, 2.0f, 1);
            Profiler::Get()->ReportValue(sameName, 3.0f, 1);
            plugin.EndFrame();
        });
    Profiler::Destroy();

    const std::vector<const ProfileSection*> records = Records(plugin);
    ASSERT_EQ(2u, records.size());
    for (const ProfileSection* s : records)
    {
        EXPECT_STREQ("gui_batch_count", Name(*s));
        EXPECT_EQ(s->id == Key(VALUE) ? 2.0f : 3.0f, s->total);
    }
}

TEST(ProfilerDeathTest, CreateTwiceIsAFailedCheck)
{
    EXPECT_DEATH(
        {
            Profiler::Create();
            Profiler::Create();
        },
        "kal/varn/perf/Profiler:9 - ms_singleton == nullptr");
}
} // namespace
