// labels: unit
// The video clip manager: which clip the scheduler hands a worker, the work
// log behind that choice, taking clips out of use, and the decoding workers
// themselves (one and several), with fake clips whose decoding is observed.
#include <gtest/gtest.h>

#include <pthread.h>

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TheoraTestVideo.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/Theora/TheoraVideoClip_Theora.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraPixelTransform.h"
#include "varn/ogre/video/TheoraTimer.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/ogre/video/TheoraVideoManager.h"
#include "varn/ogre/video/TheoraWorkerThread.h"

namespace
{
using ClipPtr = TheoraVideoManager::ClipPtr;

std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// What a fake clip saw, kept apart from the clip so that it outlives it.
struct Probe
{
    std::atomic<int32_t> loads{0};
    std::atomic<int32_t> decodes{0};
    // Two threads inside DecodeNextFrame of one clip at once.
    std::atomic<int32_t> overlaps{0};
    std::atomic<bool> inDecode{false};
    std::atomic<int32_t> decodeDelayMicroseconds{0};
    std::atomic<bool> deleted{false};
    std::mutex mutex;
    std::set<std::string> decoderThreadNames;
    std::string deletedOnThread;
};

// A clip whose "decoding" marks the next free frame ready. Loading makes a
// queue of the requested length at 10 frames per second, or raises the
// decoder's exception when told to.
class FakeClip : public TheoraVideoClip
{
public:
    FakeClip(const std::string& name, std::shared_ptr<Probe> probe, int32_t precachedFrames = 4,
             bool failLoad = false)
        : TheoraVideoClip(name, TH_YUVX, precachedFrames, false), m_probe(std::move(probe)),
          m_failLoad(failLoad)
    {
    }
    ~FakeClip() override
    {
        std::lock_guard<std::mutex> lock(m_probe->mutex);
        m_probe->deletedOnThread = CurrentThreadName();
        m_probe->deleted = true;
    }

    void Load() override
    {
        ++m_probe->loads;
        if (m_frameQueue.load() != nullptr)
            return;
        if (m_failLoad)
            throw THEORA_EXCEPTION("invalid theora stream");
        m_width = 16;
        m_height = 16;
        m_stride = 16;
        m_fps = 10.0f;
        m_frameDuration = 0.1f;
        m_numFrames = 100;
        m_duration = 10.0f;
        TheoraFrameQueue* queue = new TheoraFrameQueue(this);
        queue->SetSize(m_numPrecachedFrames);
        m_frameQueue = queue;
    }
    bool ReadData() override { return false; }
    void Restart() override {}
    std::string GetDecoderName() override { return "Fake"; }
    bool DecodeNextFrame() override
    {
        if (m_probe->inDecode.exchange(true))
            ++m_probe->overlaps;
        ++m_probe->decodes;
        {
            std::lock_guard<std::mutex> lock(m_probe->mutex);
            m_probe->decoderThreadNames.insert(CurrentThreadName());
        }
        const int32_t delay = m_probe->decodeDelayMicroseconds;
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        bool decoded = false;
        TheoraFrameQueue* queue = m_frameQueue.load();
        if (TheoraVideoFrame* frame = queue->RequestEmptyFrame())
        {
            Varn::ScopedMutexLock lock(queue->GetMutex());
            frame->m_timeToDisplay = static_cast<float>(m_decoded) * m_frameDuration;
            frame->m_frameNumber = m_decoded++;
            frame->m_ready = true;
            decoded = true;
        }
        m_probe->inDecode = false;
        return decoded;
    }

private:
    std::shared_ptr<Probe> m_probe;
    bool m_failLoad;
    int32_t m_decoded = 0;
};

// The manager with its lists open to the tests, registering clips the way
// the video manager does at a frame start.
class TestManager : public TheoraVideoManager
{
public:
    using TheoraVideoManager::TheoraVideoManager;
    ~TestManager() override
    {
        DestroyWorkerThreads();
        boost::unique_lock<boost::shared_mutex> lock(m_clipsMutex);
        m_clips.clear();
    }

    void Register(const ClipPtr& clip, bool prepare)
    {
        {
            boost::unique_lock<boost::shared_mutex> lock(m_clipsMutex);
            m_clips.push_back(clip);
        }
        if (prepare)
        {
            boost::lock_guard<boost::mutex> lock(m_prepareMutex);
            m_clipsToPrepare.push_back(clip);
        }
    }
    void AddToPrepare(const ClipPtr& clip)
    {
        boost::lock_guard<boost::mutex> lock(m_prepareMutex);
        m_clipsToPrepare.push_back(clip);
    }
    size_t WorkLogSize()
    {
        boost::shared_lock<boost::shared_mutex> lock(m_clipsMutex);
        return m_workLog.size();
    }
    int32_t WorkLogEntries(const ClipPtr& clip)
    {
        boost::shared_lock<boost::shared_mutex> lock(m_clipsMutex);
        return static_cast<int32_t>(std::count(m_workLog.begin(), m_workLog.end(), clip));
    }
    // Every clip's access count equals its entries in the log, and the log
    // keeps at most 32 entries per registered clip.
    void ExpectWorkLogConsistent()
    {
        boost::shared_lock<boost::shared_mutex> lock(m_clipsMutex);
        EXPECT_LE(m_workLog.size(), m_clips.size() * 32);
        for (const ClipPtr& clip : m_clips)
            EXPECT_EQ(clip->m_threadAccessCount, std::count(m_workLog.begin(), m_workLog.end(), clip))
                << clip->m_name;
    }
    bool IsRegistered(const ClipPtr& clip)
    {
        boost::shared_lock<boost::shared_mutex> lock(m_clipsMutex);
        return std::find(m_clips.begin(), m_clips.end(), clip) != m_clips.end();
    }
    size_t PrepareCount()
    {
        boost::lock_guard<boost::mutex> lock(m_prepareMutex);
        return m_clipsToPrepare.size();
    }
    size_t DeleteCount()
    {
        boost::lock_guard<boost::mutex> lock(m_deleteMutex);
        return m_clipsToDelete.size();
    }
};

// Marks the first n free frames of a loaded clip ready.
void FillReady(const ClipPtr& clip, int32_t n)
{
    TheoraFrameQueue* queue = clip->m_frameQueue.load();
    for (int32_t i = 0; i < n; ++i)
    {
        TheoraVideoFrame* frame = queue->RequestEmptyFrame();
        ASSERT_NE(frame, nullptr);
        Varn::ScopedMutexLock lock(queue->GetMutex());
        frame->m_timeToDisplay = 0.1f * static_cast<float>(i);
        frame->m_ready = true;
    }
}

// Scheduler tests drive RequestWork by hand: the manager's own workers are
// stopped, and the "workers" are worker objects whose threads never start.
class SchedulerTest : public ::testing::Test
{
protected:
    SchedulerTest() : m_manager(1), m_w1(&m_manager), m_w2(&m_manager), m_w3(&m_manager), m_w4(&m_manager)
    {
        m_manager.DestroyWorkerThreads();
    }

    // A registered, loaded clip; playing unless told otherwise.
    ClipPtr AddClip(const std::string& name, bool playing = true, int32_t precached = 4)
    {
        ClipPtr clip = std::make_shared<FakeClip>(name, std::make_shared<Probe>(), precached);
        m_manager.LoadClipNow(clip);
        if (playing)
            clip->Play();
        m_manager.Register(clip, false);
        return clip;
    }
    // Asks for work and lets the clip go at once, as a worker that decoded
    // would.
    ClipPtr RequestAndRelease(TheoraWorkerThread* worker)
    {
        ClipPtr clip = m_manager.RequestWork(worker);
        if (clip)
            clip->m_assignedWorkerThread = nullptr;
        return clip;
    }

    TestManager m_manager;
    TheoraWorkerThread m_w1, m_w2, m_w3, m_w4;
};

TEST_F(SchedulerTest, OneClipIsNeverLoggedAndAnOldLogIsTrimmed)
{
    ClipPtr a = AddClip("a");
    ClipPtr full = AddClip("full");
    FillReady(full, 4); // never a candidate

    // Two clips: every hand-out is logged, the log stays at 32 per clip.
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(RequestAndRelease(&m_w1), a);
    EXPECT_EQ(m_manager.WorkLogSize(), 64u);
    EXPECT_EQ(a->m_threadAccessCount, 64);

    // One clip left: nothing more is logged and the old log is cut to 32.
    m_manager.DestroyVideoClip(full);
    EXPECT_EQ(RequestAndRelease(&m_w1), a);
    EXPECT_EQ(m_manager.WorkLogSize(), 32u);
    EXPECT_EQ(a->m_threadAccessCount, 32);
    EXPECT_EQ(RequestAndRelease(&m_w2), a);
    EXPECT_EQ(m_manager.WorkLogSize(), 32u);
    m_manager.ExpectWorkLogConsistent();
}

TEST_F(SchedulerTest, EqualClipsTakeTurnsAndAHeldClipGoesToNoOtherWorker)
{
    ClipPtr a = AddClip("a");
    ClipPtr b = AddClip("b");

    // Equal priority and queue: fewer log entries wins, the first registered
    // on a tie.
    std::vector<ClipPtr> order;
    for (int32_t i = 0; i < 6; ++i)
        order.push_back(RequestAndRelease(&m_w1));
    EXPECT_EQ(order, (std::vector<ClipPtr>{a, b, a, b, a, b}));

    // Four workers at once: each clip goes to one of them only.
    EXPECT_EQ(m_manager.RequestWork(&m_w1), a);
    EXPECT_EQ(a->m_assignedWorkerThread.load(), &m_w1);
    EXPECT_EQ(m_manager.RequestWork(&m_w2), b);
    EXPECT_EQ(m_manager.RequestWork(&m_w3), nullptr);
    EXPECT_EQ(m_manager.RequestWork(&m_w4), nullptr);
    b->m_assignedWorkerThread = nullptr;
    EXPECT_EQ(m_manager.RequestWork(&m_w3), b);
    m_manager.ExpectWorkLogConsistent();
}

struct QueueCase
{
    int32_t readyA;
    float priorityA;
    int32_t readyB;
    float priorityB;
    const char* expected;
};

TEST(SchedulerTableTest, QueuedVideoLowersPriorityByUpToHalf)
{
    // A with 4 ready of 8 frames at 10 fps has the most video queued: its
    // priority is halved; B with none keeps its own.
    const QueueCase cases[] = {
        {0, 1.0f, 0, 1.0f, "a"}, // a tie goes to the first registered
        {4, 1.0f, 0, 1.0f, "b"}, // 0.5 against 1
        {4, 1.9f, 0, 1.0f, "b"}, // 0.95 against 1
        {4, 2.1f, 0, 1.0f, "a"}, // 1.05 against 1
        {2, 1.0f, 4, 1.0f, "a"}, // 0.75 against 0.5
    };
    for (const QueueCase& c : cases)
    {
        TestManager manager(1);
        manager.DestroyWorkerThreads();
        TheoraWorkerThread worker(&manager);
        ClipPtr clips[2];
        const int32_t ready[2] = {c.readyA, c.readyB};
        const float priority[2] = {c.priorityA, c.priorityB};
        for (int32_t i = 0; i < 2; ++i)
        {
            clips[i] = std::make_shared<FakeClip>(i == 0 ? "a" : "b", std::make_shared<Probe>(), 8);
            manager.LoadClipNow(clips[i]);
            clips[i]->Play();
            clips[i]->SetPriority(priority[i]);
            FillReady(clips[i], ready[i]);
            manager.Register(clips[i], false);
        }
        const ClipPtr chosen = manager.RequestWork(&worker);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->m_name, c.expected)
            << "ready " << c.readyA << "/" << c.readyB << " priority " << c.priorityA << "/" << c.priorityB;
    }
}

TEST(SchedulerTableTest, WhichClipsAreCandidates)
{
    struct Case
    {
        const char* state;
        bool candidate;
    };
    const Case cases[] = {
        {"free frames", true},
        {"whole queue ready", false},
        {"not loaded", false},
        {"destroyed", false},
        {"ended, nothing ready", false},
        {"ended, ready frame before the end", true},
        {"ended, ready frame at the end", false},
    };
    for (const Case& c : cases)
    {
        TestManager manager(1);
        manager.DestroyWorkerThreads();
        TheoraWorkerThread worker(&manager);
        const std::string state = c.state;
        ClipPtr clip = std::make_shared<FakeClip>("clip", std::make_shared<Probe>());
        if (state != "not loaded")
            manager.LoadClipNow(clip);
        clip->Play();
        if (state == "whole queue ready")
            FillReady(clip, 4);
        if (state == "destroyed")
            clip->m_destroyed = true;
        if (state.rfind("ended", 0) == 0)
        {
            clip->m_endOfFile = true;
            if (state != "ended, nothing ready")
                FillReady(clip, 1);
            if (state == "ended, ready frame at the end")
                clip->m_duration = 0.0f; // the front frame starts at 0
        }
        manager.Register(clip, false);
        EXPECT_EQ(manager.RequestWork(&worker) == clip, c.candidate) << c.state;
    }
}

TEST_F(SchedulerTest, PausedClipsPrecacheOnlyWhenNoPlayingClipNeedsWork)
{
    ClipPtr paused = AddClip("paused", false);
    ClipPtr playing = AddClip("playing");
    EXPECT_EQ(RequestAndRelease(&m_w1), playing);
    EXPECT_EQ(RequestAndRelease(&m_w1), playing); // fewer log entries do not help a paused clip

    FillReady(playing, 4);
    EXPECT_EQ(RequestAndRelease(&m_w1), paused);
}

TEST_F(SchedulerTest, WithoutCandidatesPreparesNewestFirstThenHandsOutDeletedClips)
{
    ClipPtr first = std::make_shared<FakeClip>("first", std::make_shared<Probe>());
    ClipPtr second = std::make_shared<FakeClip>("second", std::make_shared<Probe>());
    ClipPtr dropped = std::make_shared<FakeClip>("dropped", std::make_shared<Probe>());
    m_manager.Register(first, true);
    m_manager.Register(second, true);
    m_manager.AddToPrepare(dropped);
    dropped->m_destroyed = true;

    // Off the back of the list; a destroyed clip is dropped on the way.
    EXPECT_EQ(RequestAndRelease(&m_w1), second);
    EXPECT_EQ(m_manager.PrepareCount(), 1u);
    EXPECT_EQ(RequestAndRelease(&m_w1), first);
    EXPECT_EQ(m_manager.PrepareCount(), 0u);

    // Nothing to prepare: the newest clip to delete, left on its list.
    ClipPtr older = AddClip("older");
    ClipPtr newer = AddClip("newer");
    m_manager.DestroyVideoClip(older);
    m_manager.DestroyVideoClip(newer);
    ASSERT_EQ(first->m_frameQueue.load(), nullptr); // registered but no candidate: not loaded
    ASSERT_EQ(m_manager.DeleteCount(), 2u);
    EXPECT_EQ(m_manager.RequestWork(&m_w1), newer);
    EXPECT_EQ(m_manager.DeleteCount(), 2u);

    // A worker's pending deletes also drop the clip from the prepare list.
    m_manager.AddToPrepare(older);
    m_manager.ProcessPendingDeletes();
    EXPECT_EQ(m_manager.DeleteCount(), 0u);
    EXPECT_EQ(m_manager.PrepareCount(), 0u);
}

TEST_F(SchedulerTest, PrepareListSkipsAClipAnotherWorkerHolds)
{
    ClipPtr clip = AddClip("clip");
    m_manager.AddToPrepare(clip);
    EXPECT_EQ(m_manager.RequestWork(&m_w1), clip); // as a candidate
    EXPECT_EQ(m_manager.RequestWork(&m_w2), nullptr);
    EXPECT_EQ(clip->m_assignedWorkerThread.load(), &m_w1);
    EXPECT_EQ(m_manager.PrepareCount(), 0u);
}

TEST_F(SchedulerTest, DestroyWaitsForTheWorkerThatHoldsTheClip)
{
    ClipPtr a = AddClip("a");
    ClipPtr b = AddClip("b");
    for (int32_t i = 0; i < 4; ++i)
        RequestAndRelease(&m_w1);
    ASSERT_EQ(m_manager.RequestWork(&m_w1), a);

    const std::string logBefore = VarnTest::LogText();
    std::atomic<bool> done{false};
    std::thread render(
        [&]
        {
            m_manager.DestroyVideoClip(a);
            done = true;
        });
    // The worker is let go only once the destroying thread says it waits: on
    // a loaded machine that thread may not have started within any fixed time.
    const std::string wait = " - Waiting for WorkerThread to finish decoding in order to destroy";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (VarnTest::LogSince(logBefore).find(wait) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    EXPECT_TRUE(m_manager.IsRegistered(a));
    a->m_assignedWorkerThread = nullptr;
    render.join();

    const std::string log = VarnTest::LogSince(logBefore);
    EXPECT_NE(log.find(wait), std::string::npos) << log;
    EXPECT_EQ(log.find(wait), log.rfind(wait)) << "logged once per destruction";
    EXPECT_FALSE(m_manager.IsRegistered(a));
    EXPECT_TRUE(a->m_destroyed);
    EXPECT_EQ(m_manager.WorkLogEntries(a), 0);
    EXPECT_EQ(m_manager.DeleteCount(), 1u);
    EXPECT_EQ(m_manager.RequestWork(&m_w2), b);
}

TEST(TheoraVideoManagerTest, RefusesNoWorkersAndReportsASecondManager)
{
    try
    {
        TestManager none(0);
        FAIL() << "a manager without workers was made";
    }
    catch (const _TheoraGenericException& error)
    {
        EXPECT_EQ(error.GetErrorText(),
                  "Unable to create TheoraVideoManager, at least one worker thread is reqired");
    }
    EXPECT_EQ(TheoraVideoManager::GetSingleton(), nullptr);

    static std::vector<std::string> checks;
    checks.clear();
    const auto previous = Varn::DeveloperBox::SetTestHook(
        [](int32_t, const char* message, const char*, const char*, int32_t) -> int32_t
        {
            checks.push_back(message != nullptr ? message : "");
            return Varn::DeveloperBox::ANSWER_CONTINUE;
        });
    {
        TestManager first(1);
        EXPECT_EQ(TheoraVideoManager::GetSingleton(), &first);
        EXPECT_TRUE(checks.empty());
        // The colour tables are filled by then (luma 235 is 219 x 9535.988).
        EXPECT_EQ(TheoraYTable[235], 2088381);
        {
            TestManager second(1);
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_NE(checks[0].find("g_ManagerSingleton == nullptr"), std::string::npos) << checks[0];
            EXPECT_EQ(TheoraVideoManager::GetSingleton(), &second);
        }
    }
    Varn::DeveloperBox::SetTestHook(previous);
    EXPECT_EQ(TheoraVideoManager::GetSingleton(), nullptr);
}

TEST(TheoraVideoManagerTest, UpdateAdvancesThePlayingRegisteredClips)
{
    TestManager manager(1);
    manager.DestroyWorkerThreads();
    ClipPtr playing = std::make_shared<FakeClip>("playing", std::make_shared<Probe>());
    ClipPtr paused = std::make_shared<FakeClip>("paused", std::make_shared<Probe>());
    for (const ClipPtr& clip : {playing, paused})
    {
        manager.LoadClipNow(clip);
        clip->m_waitingForCache = false;
        manager.Register(clip, false);
    }
    playing->Play();
    manager.Update(0.25f);
    EXPECT_FLOAT_EQ(playing->m_timer->GetTime(), 0.25f);
    EXPECT_FLOAT_EQ(paused->m_timer->GetTime(), 0.0f);
}

TEST(TheoraVideoManagerTest, CreateVideoClipMakesAnUnregisteredDecoderClip)
{
    TestManager manager(1);
    const ClipPtr clip = manager.CreateVideoClip("intro.ogv", TH_YUVX, 0, false, true);
    const auto* theora = dynamic_cast<const TheoraVideoClip_Theora*>(clip.get());
    ASSERT_NE(theora, nullptr);
    EXPECT_EQ(clip->m_numPrecachedFrames, 8);
    EXPECT_EQ(manager.CreateVideoClip("intro.ogv", TH_YUVX, 3)->m_numPrecachedFrames, 3);
    EXPECT_TRUE(theora->GetPreload());
    EXPECT_EQ(clip->m_name, "intro.ogv");
    EXPECT_FALSE(manager.IsRegistered(clip));
    EXPECT_EQ(manager.PrepareCount(), 0u);
}

// Real workers: the test thread plays the render thread, showing and giving
// back frames while the workers load and decode.
class WorkerTest : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(WorkerTest, WorkersShareClipsAndNeverDecodeOneClipTwiceAtOnce)
{
    const int32_t workers = GetParam();
    TestManager manager(workers);
    EXPECT_EQ(manager.GetNumWorkerThreads(), workers);

    std::vector<std::shared_ptr<Probe>> probes;
    std::vector<ClipPtr> clips;
    for (int32_t i = 0; i < 6; ++i)
    {
        probes.push_back(std::make_shared<Probe>());
        probes.back()->decodeDelayMicroseconds = 200;
        clips.push_back(std::make_shared<FakeClip>("clip" + std::to_string(i), probes.back()));
        clips.back()->SetPriority(1.0f + static_cast<float>(i % 3));
        if (i != 5)
            clips.back()->Play(); // clip5 stays paused: it only precaches
        manager.Register(clips.back(), true);
    }

    // The render side shows a frame of each playing clip every 5 ms, far
    // faster than a video plays yet slow enough to leave the workers idle
    // moments in which they prepare the clips still waiting (a registered
    // clip that needs decoding always comes first). It runs at least 400 ms
    // and until every clip has been loaded and decoded.
    const auto start = std::chrono::steady_clock::now();
    const auto allServed = [&]
    {
        for (const auto& probe : probes)
        {
            if (probe->loads == 0 || probe->decodes == 0)
                return false;
        }
        return true;
    };
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400) ||
           (!allServed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)))
    {
        manager.Update(0.005f);
        for (int32_t i = 0; i < 5; ++i)
        {
            TheoraFrameQueue* queue = clips[i]->m_frameQueue.load();
            if (queue != nullptr && queue->GetFirstAvailableFrame() != nullptr)
                queue->Pop(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    manager.DestroyWorkerThreads();

    std::set<std::string> threads;
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(probes[i]->overlaps, 0) << i;
        EXPECT_EQ(probes[i]->loads, 1) << "loaded once, on a worker: clip " << i;
        EXPECT_GT(probes[i]->decodes, 0) << i;
        threads.insert(probes[i]->decoderThreadNames.begin(), probes[i]->decoderThreadNames.end());
        EXPECT_EQ(clips[i]->m_assignedWorkerThread.load(), nullptr) << i;
    }
    for (const std::string& name : threads)
        EXPECT_EQ(name.rfind("TheoraWorker_", 0), 0u) << name;
    EXPECT_LE(threads.size(), static_cast<size_t>(workers));
    if (workers > 1)
    {
        EXPECT_GT(threads.size(), 1u) << "the clips were shared out";
    }
    EXPECT_EQ(manager.PrepareCount(), 0u);
    manager.ExpectWorkLogConsistent();
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerTest, ::testing::Values(1, 4));

TEST(TheoraWorkerTest, DestroyedClipsAreDeletedOnAWorker)
{
    TestManager manager(2);
    auto probe = std::make_shared<Probe>();
    ClipPtr clip = std::make_shared<FakeClip>("clip", probe);
    clip->Play();
    manager.Register(clip, true);
    ASSERT_TRUE(VarnTest::Eventually([&] { return probe->decodes > 0; }));

    // With the workers stopped the manager's list holds the last reference
    // once this test lets go; the restarted workers must drop it.
    manager.DestroyWorkerThreads();
    manager.DestroyVideoClip(clip);
    clip.reset();
    EXPECT_FALSE(probe->deleted);
    manager.CreateWorkerThreads(2);
    ASSERT_TRUE(VarnTest::Eventually([&] { return probe->deleted.load(); }));
    std::lock_guard<std::mutex> lock(probe->mutex);
    EXPECT_EQ(probe->deletedOnThread.rfind("TheoraWorker_", 0), 0u) << probe->deletedOnThread;
}

TEST(TheoraWorkerTest, DestroyWorkerThreadsJoinsEveryWorker)
{
    TestManager manager(3);
    std::vector<std::shared_ptr<Probe>> probes;
    for (int32_t i = 0; i < 3; ++i)
    {
        probes.push_back(std::make_shared<Probe>());
        probes.back()->decodeDelayMicroseconds = 5000;
        ClipPtr clip = std::make_shared<FakeClip>("clip" + std::to_string(i), probes.back(), 64);
        clip->Play();
        manager.Register(clip, true);
    }
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            int32_t busy = 0;
            for (const auto& probe : probes)
                busy += probe->inDecode ? 1 : 0;
            return busy >= 2;
        }));

    manager.DestroyWorkerThreads();
    EXPECT_EQ(manager.GetNumWorkerThreads(), 0);
    int32_t decodes = 0;
    for (const auto& probe : probes)
    {
        EXPECT_FALSE(probe->inDecode) << "a decode outlived its worker";
        decodes += probe->decodes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int32_t later = 0;
    for (const auto& probe : probes)
        later += probe->decodes;
    EXPECT_EQ(later, decodes);
}

TEST(TheoraWorkerTest, AClipThatFailsToLoadIsLoggedAndLeftAlone)
{
    TestManager manager(2);
    auto badProbe = std::make_shared<Probe>();
    auto goodProbe = std::make_shared<Probe>();
    ClipPtr bad = std::make_shared<FakeClip>("bad.ogv", badProbe, 4, true);
    ClipPtr good = std::make_shared<FakeClip>("good.ogv", goodProbe);
    bad->Play();
    good->Play();

    const std::string logBefore = VarnTest::LogText();
    manager.Register(good, true);
    manager.Register(bad, true);
    // The failed load counts before its worker writes the log line: on a busy
    // machine that worker may not run again for a while, so wait for the line.
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            return badProbe->loads > 0 && goodProbe->decodes >= 4 &&
                   VarnTest::LogSince(logBefore).find("] - invalid theora stream") != std::string::npos;
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(badProbe->loads, 1);
    EXPECT_EQ(badProbe->decodes, 0);
    const std::string log = VarnTest::LogSince(logBefore);
    EXPECT_NE(log.find("bad.ogv: unable to load: TheoraGenericException: ["), std::string::npos) << log;
    EXPECT_NE(log.find("] - invalid theora stream"), std::string::npos) << log;

    // Loading at once swallows the failure as well.
    ClipPtr now = std::make_shared<FakeClip>("now.ogv", std::make_shared<Probe>(), 4, true);
    EXPECT_NO_THROW(manager.LoadClipNow(now));
    EXPECT_EQ(now->m_frameQueue.load(), nullptr);
}

// The decoder behind the workers: a good file is loaded and precached on a
// worker; a missing file and a file without video are logged failures that
// are never scheduled again.
TEST(TheoraWorkerTest, DecoderClipsOfGoodAndBadFiles)
{
    VarnTest::HeadlessOgre ogre;
    const std::string dir = VarnTest::MakeTempDir("videos");
    ASSERT_TRUE(VarnTest::WriteFlatTestVideo(dir + "/good.ogv", 12));
    ASSERT_TRUE(VarnTest::WriteOggWithoutTheora(dir + "/novideo.ogv"));
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(dir, "FileSystem", "General");
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("General");

    {
        // One worker: a load reads through Ogre's resource groups, which take
        // one caller at a time.
        TestManager manager(1);
        ClipPtr good = manager.CreateVideoClip("good.ogv", TH_YUVX);
        ClipPtr missing = manager.CreateVideoClip("missing.ogv", TH_YUVX);
        ClipPtr novideo = manager.CreateVideoClip("novideo.ogv", TH_YUVX);
        for (const ClipPtr& clip : {good, missing, novideo})
            manager.Register(clip, true);

        // Paused clips precache: the whole queue of the good clip fills.
        ASSERT_TRUE(VarnTest::Eventually(
            [&]
            {
                TheoraFrameQueue* queue = good->m_frameQueue.load();
                return queue != nullptr && queue->GetReadyCount() == 8;
            }));
        ASSERT_TRUE(VarnTest::Eventually([&] { return manager.PrepareCount() == 0; }));
        manager.DestroyWorkerThreads();

        EXPECT_EQ(good->GetWidth(), 32);
        for (const ClipPtr& clip : {missing, novideo})
            EXPECT_TRUE(static_cast<TheoraVideoClip_Theora&>(*clip).HasLoadFailed()) << clip->m_name;
        manager.ExpectWorkLogConsistent();
    }
    Ogre::ResourceGroupManager::getSingleton().removeResourceLocation(dir, "General");
}
} // namespace
