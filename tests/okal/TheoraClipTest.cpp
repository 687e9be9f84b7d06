// The video clip's playback rules with a fake decoder that fills frames with
// known pictures, driven by synthetic clock steps: precaching, the display
// time of frames, dropping late frames, pausing, the end of a clip, looping
// (also with an unknown or zero length), and the frame queue itself.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraTimer.h"
#include "varn/ogre/video/TheoraVideoClip.h"

#include "support/TestEnv.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Frames too large for any allocator must come back as null, as they do
// without the sanitizer.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace
{
// A decoder over a synthetic file of `frames` frames at `fps`: frame n shows
// luma 10 + n everywhere (chroma 128), starts at startTime + n / fps and
// follows the real decoder's end-of-data and rewind rules.
class FakeClip : public TheoraVideoClip
{
public:
    FakeClip(int32_t frames, float fps, int32_t precached = 8, TheoraOutputMode mode = TH_YUVX)
        : TheoraVideoClip("clip.ogv", mode, precached, false), m_framesInFile(frames), m_fileFps(fps)
    {
        // The manager fills the colour tables before any clip exists.
        CreateYuvToRgbTables();
    }

    bool ReadData() override { return false; }

    void Load() override
    {
        if (m_frameQueue)
            return;
        m_width = m_codedWidth;
        m_height = 2;
        m_stride = GetWidth();
        m_fps = m_fileFps;
        m_frameDuration = 1.0f / m_fps;
        m_numFrames = m_framesInFile;
        m_duration = m_knownDuration ? static_cast<float>(m_framesInFile) / m_fps : m_forcedDuration;
        TheoraFrameQueue* queue = new TheoraFrameQueue(this);
        queue->SetSize(m_numPrecachedFrames);
        m_frameQueue = queue;
    }

    void Restart() override
    {
        const bool wasPaused = m_timer->m_paused;
        m_timer->m_paused = true;
        m_next = 0;
        m_endOfFile = false;
        m_restarted = true;
        if (!wasPaused)
            m_timer->Play();
    }

    std::string GetDecoderName() override { return "Fake"; }

    bool DecodeNextFrame() override
    {
        if (m_endOfFile)
            return false;
        TheoraVideoFrame* frame = GetFrameQueue()->RequestEmptyFrame();
        if (!frame)
            return false;
        if (m_next == m_framesInFile)
        {
            {
                Varn::ScopedMutexLock lock(GetFrameQueue()->GetMutex());
                frame->m_inUse = false;
            }
            if (m_autoRestart)
            {
                ++m_iteration;
                Restart();
            }
            else
            {
                m_endOfFile = true;
            }
            return true;
        }
        frame->m_timeToDisplay = m_startTime + static_cast<float>(m_next) / m_fps;
        frame->m_iteration = m_iteration;
        frame->m_frameNumber = m_next;
        std::vector<unsigned char> y(static_cast<size_t>(m_width) * m_height, static_cast<unsigned char>(10 + m_next));
        std::vector<unsigned char> c(static_cast<size_t>(m_width / 2) * (m_height / 2), 128);
        TheoraPixelTransform t;
        t.y = y.data();
        t.cb = c.data();
        t.cr = c.data();
        t.yStride = static_cast<uint32_t>(m_width);
        t.cbStride = t.crStride = static_cast<uint32_t>(m_width / 2);
        frame->Decode(&t);
        ++m_next;
        return true;
    }

    // Decodes until the decoder has nothing to do.
    void Fill()
    {
        while (DecodeNextFrame())
        {
        }
    }

    // Decodes at most n frames.
    void Decode(int n)
    {
        for (int i = 0; i < n; ++i)
            DecodeNextFrame();
    }

    float Time() const { return m_timer->m_time; }

    int32_t m_codedWidth = 4;
    bool m_knownDuration = true;
    float m_forcedDuration = -1.0f;
    float m_startTime = 0.0f;

private:
    int32_t m_framesInFile;
    float m_fileFps;
    int32_t m_next = 0;
};

// The luma a fake frame was filled with, read back from its buffer.
int32_t Picture(const TheoraVideoFrame* frame)
{
    return frame ? frame->GetBuffer()[0] - 10 : -1;
}

// One render-thread frame: workers fill the queue, the clock moves, the frame
// due now (if any) is taken and given back. Returns its number or -1.
int32_t RenderStep(FakeClip& clip, float dt)
{
    clip.Fill();
    clip.Update(dt);
    TheoraVideoFrame* frame = clip.GetNextFrame();
    const int32_t shown = frame ? frame->m_frameNumber : -1;
    if (frame)
    {
        EXPECT_EQ(shown % 100, Picture(frame));
        clip.PopFrame();
    }
    return shown;
}

// Fails the whole test program when `body` does not return within ten seconds
// (a clock update that never ends cannot be interrupted otherwise).
template <class Body>
void WithinTenSeconds(const char* what, Body body)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
        {
            std::fprintf(stderr, "%s did not finish within ten seconds\n", what);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    body();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
}

TEST(TheoraClipTest, CreationState)
{
    try
    {
        FakeClip clip(4, 4.0f, 8, TH_UNDEFINED);
        FAIL() << "an undefined output mode was accepted";
    }
    catch (const _TheoraGenericException& e)
    {
        EXPECT_EQ("Invalid output mode: TH_UNDEFINED for video: clip.ogv", e.GetErrorText());
    }

    FakeClip clip(4, 4.0f);
    EXPECT_TRUE(clip.IsPaused());
    EXPECT_TRUE(clip.m_waitingForCache);
    EXPECT_EQ(nullptr, clip.GetFrameQueue());
    EXPECT_EQ(nullptr, clip.GetNextFrame());
    EXPECT_FALSE(clip.IsDone());
    EXPECT_FLOAT_EQ(-1.0f, clip.GetDuration());
    EXPECT_FLOAT_EQ(1.0f, clip.GetPriority());
    EXPECT_EQ(TH_YUVX, clip.GetOutputMode());
    clip.SetSizeHint(64, 32);
    EXPECT_EQ(64, clip.GetWidth());
    EXPECT_EQ(32, clip.GetHeight());
    // The clock of a clip that has not been played does not run.
    clip.Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, clip.Time());

    FakeClip alpha(4, 4.0f, 8, TH_RGBA);
    alpha.SetSizeHint(64, 32);
    EXPECT_TRUE(alpha.m_useAlpha);
    EXPECT_EQ(32, alpha.GetWidth());

    TheoraTimer timer;
    timer.Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, timer.m_time);
    timer.Play();
    timer.SetSpeed(2.0f);
    timer.Update(0.5f);
    EXPECT_FLOAT_EQ(1.0f, timer.m_time);
    timer.Seek(0.25f);
    EXPECT_FLOAT_EQ(0.25f, timer.GetTime());
}

TEST(TheoraClipTest, FrameQueueRing)
{
    FakeClip clip(20, 4.0f, 3, TH_RGB);
    clip.m_codedWidth = 6;
    clip.Load();
    TheoraFrameQueue* queue = clip.GetFrameQueue();
    ASSERT_EQ(3, queue->GetSize());
    std::vector<TheoraVideoFrame*> frames(queue->GetFrameList().begin(), queue->GetFrameList().end());
    for (TheoraVideoFrame* frame : frames)
    {
        EXPECT_EQ(3, frame->m_bpp);
        EXPECT_EQ(3u * 6u * 2u, frame->GetBufferSize());
        EXPECT_FALSE(frame->m_inUse);
        EXPECT_FALSE(frame->m_ready);
    }
    EXPECT_EQ(nullptr, queue->GetFirstAvailableFrame());

    // Claims go front first; a claimed frame is not yet available.
    EXPECT_EQ(frames[0], queue->RequestEmptyFrame());
    EXPECT_EQ(frames[1], queue->RequestEmptyFrame());
    EXPECT_EQ(nullptr, queue->GetFirstAvailableFrame());
    EXPECT_EQ(0, queue->GetReadyCount());
    TheoraPixelTransform t;
    std::vector<unsigned char> y(12 * 2, 126), c(3, 128);
    t.y = y.data();
    t.cb = t.cr = c.data();
    t.yStride = 6;
    t.cbStride = t.crStride = 3;
    frames[0]->Decode(&t);
    EXPECT_TRUE(frames[0]->m_ready);
    EXPECT_EQ(frames[0], queue->GetFirstAvailableFrame());
    EXPECT_EQ(128, frames[0]->GetBuffer()[0]);
    EXPECT_EQ(128, frames[0]->GetBuffer()[3 * 6 * 2 - 1]);
    EXPECT_EQ(1, queue->GetReadyCount());
    EXPECT_EQ(frames[2], queue->RequestEmptyFrame());
    EXPECT_EQ(nullptr, queue->RequestEmptyFrame());

    // A popped frame is freed and goes to the back.
    queue->Pop(1);
    EXPECT_FALSE(frames[0]->m_inUse);
    EXPECT_FALSE(frames[0]->m_ready);
    EXPECT_EQ(frames[0], queue->GetFrameList().back());
    EXPECT_EQ(frames[1], queue->GetFrameList().front());
    EXPECT_EQ(frames[0], queue->RequestEmptyFrame());
    EXPECT_EQ(3, queue->GetSize());
}

TEST(TheoraClipTest, AlphaClipFramesHoldTheLeftHalf)
{
    FakeClip clip(20, 4.0f, 2, TH_YUVA);
    clip.m_codedWidth = 8;
    clip.Load();
    EXPECT_EQ(4, clip.GetStride());
    clip.Decode(1);
    TheoraVideoFrame* frame = clip.GetFrameQueue()->GetFirstAvailableFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_EQ(4u * 4u * 2u, frame->GetBufferSize());
    // Luma 10 everywhere, so the alpha half reads as transparent.
    for (size_t p = 0; p < 8; ++p)
    {
        EXPECT_EQ(10, frame->GetBuffer()[p * 4]);
        EXPECT_EQ(0, frame->GetBuffer()[p * 4 + 3]);
    }
}

TEST(TheoraClipTest, FramesThatCannotBeAllocatedShortenTheQueue)
{
    FakeClip clip(20, 4.0f, 3, TH_RGBA);
    clip.Load();
    // A frame size no allocator can serve.
    clip.m_stride = 1 << 30;
    clip.m_height = 1 << 22;
    const std::string before = VarnTest::LogText();
    clip.GetFrameQueue()->SetSize(3);
    EXPECT_EQ(0, clip.GetFrameQueue()->GetSize());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "TheoraFrameQueue: unable to create 3 frames, out of memory. Created 0 frames."));
}

TEST(TheoraClipTest, NothingShowsUntilTheQueueIsFullThenTheFirstFrameAtOnce)
{
    FakeClip clip(20, 4.0f);
    clip.m_startTime = 0.5f; // the first frame is due after the clock's start
    clip.Load();
    clip.Play();
    clip.Decode(7);
    EXPECT_EQ(nullptr, clip.GetNextFrame());
    clip.Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, clip.Time()) << "the clock ran while precaching";
    clip.Decode(1);
    TheoraVideoFrame* first = clip.GetNextFrame();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, Picture(first));
    EXPECT_FALSE(clip.m_waitingForCache);
    clip.PopFrame();
    EXPECT_TRUE(clip.m_firstFrameDisplayed);

    // From now on a frame waits for its time: frame 1 is due at 0.75.
    EXPECT_EQ(nullptr, clip.GetNextFrame());
    clip.Update(0.5f);
    EXPECT_EQ(nullptr, clip.GetNextFrame());
    clip.Update(0.25f);
    TheoraVideoFrame* second = clip.GetNextFrame();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, Picture(second));
}

TEST(TheoraClipTest, LateFramesAreDroppedOnlyFromAFullEnoughQueue)
{
    struct Case
    {
        int popped;    // ready frames taken away before the clock jumps
        float clock;   // clock after the first frame was shown
        int expected;  // frame shown
    };
    // After the first frame, frames 1..7 (due 0.25 apart) are ready.
    const Case cases[] = {
        {0, 1.0f, 3},   // 1 and 2 are late; 3 ends exactly at 1.0, which is not late
        {0, 100.0f, 7}, // everything is late but the last ready frame stays
        {2, 100.0f, 7}, // 5 ready: still dropped down to one
        {3, 100.0f, 4}, // 4 ready: half the queue or less, nothing is dropped
        {0, 0.25f, 1},
    };
    for (const Case& c : cases)
    {
        FakeClip clip(20, 4.0f);
        clip.Load();
        clip.Play();
        clip.Fill();
        ASSERT_EQ(0, Picture(clip.GetNextFrame()));
        clip.PopFrame();
        clip.GetFrameQueue()->Pop(c.popped);
        clip.Update(c.clock);
        TheoraVideoFrame* frame = clip.GetNextFrame();
        ASSERT_NE(nullptr, frame) << c.clock;
        EXPECT_EQ(c.expected, frame->m_frameNumber) << "popped " << c.popped << " clock " << c.clock;
    }
}

TEST(TheoraClipTest, PauseWaitsForAFullQueueAgain)
{
    FakeClip clip(40, 4.0f);
    clip.Load();
    clip.Play();
    std::vector<int32_t> shown;
    for (int i = 0; i < 4; ++i)
        shown.push_back(RenderStep(clip, 0.25f));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), shown);
    const float time = clip.Time();

    clip.Pause();
    EXPECT_TRUE(clip.IsPaused());
    clip.Update(1.0f);
    EXPECT_FLOAT_EQ(time, clip.Time());
    clip.Play();
    // One frame short of full: nothing shows and the clock stands.
    ASSERT_EQ(7, clip.GetFrameQueue()->GetReadyCount());
    clip.Update(0.25f);
    EXPECT_EQ(nullptr, clip.GetNextFrame());
    EXPECT_FLOAT_EQ(time, clip.Time());
    // The step that fills the queue does not move the clock, and frame 4 is
    // due one step later.
    EXPECT_EQ(-1, RenderStep(clip, 0.25f));
    EXPECT_FLOAT_EQ(time, clip.Time());
    EXPECT_EQ(4, RenderStep(clip, 0.25f));
    EXPECT_EQ(5, RenderStep(clip, 0.25f));
}

TEST(TheoraClipTest, AClipThatDoesNotLoopStopsAtItsEnd)
{
    FakeClip clip(6, 4.0f, 4); // 1.5 seconds
    clip.Load();
    clip.Play();
    std::vector<int32_t> shown;
    int firstDone = -1;
    for (int i = 0; i < 12; ++i)
    {
        shown.push_back(RenderStep(clip, 0.25f));
        if (firstDone < 0 && clip.IsDone())
            firstDone = i;
    }
    // Done once the last frame has been shown, not before.
    EXPECT_EQ(5, firstDone);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1}), shown);
    EXPECT_TRUE(clip.m_endOfFile);
    EXPECT_TRUE(clip.IsDone());
    EXPECT_EQ(1.5f, clip.Time()) << "the clock passed the end";
    clip.Update(10.0f);
    EXPECT_EQ(1.5f, clip.Time());
    EXPECT_EQ(0, clip.m_playbackIteration);

    // Looping turned off leaves the end as it is; turned on, it clears it.
    clip.SetAutoRestart(false);
    EXPECT_TRUE(clip.m_endOfFile);
    clip.SetAutoRestart(true);
    EXPECT_FALSE(clip.m_endOfFile);
}

TEST(TheoraClipTest, ALoopingClipWrapsItsClock)
{
    FakeClip clip(4, 4.0f, 4); // 1 second
    clip.SetAutoRestart(true);
    clip.Load();
    clip.Play();
    ASSERT_EQ(0, RenderStep(clip, 0.0f));

    // Before the decoder has rewound, the clock waits at the end.
    clip.Update(3.0f);
    EXPECT_EQ(1.0f, clip.Time());
    EXPECT_EQ(0, clip.m_playbackIteration);
    EXPECT_FALSE(clip.m_restarted);

    // The decoder rewinds into the free frame, the clock wraps, frames 1 to 3
    // of the first loop are late and dropped, and the next loops play whole.
    std::vector<int32_t> shown;
    for (int i = 0; i < 8; ++i)
        shown.push_back(RenderStep(clip, 0.25f));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3}), shown);
    EXPECT_TRUE(clip.m_restarted);
    EXPECT_EQ(3, clip.m_iteration);
    EXPECT_EQ(3, clip.m_playbackIteration);

    // A step past the end by more than one length wraps as many times.
    const int32_t loops = clip.m_playbackIteration;
    clip.m_timer->Seek(0.5f);
    clip.Update(2.75f); // 3.25 seconds: three wraps
    EXPECT_EQ(loops + 3, clip.m_playbackIteration);
    EXPECT_FLOAT_EQ(0.25f, clip.Time());

    // A stall of many thousand lengths ends at once with every loop counted.
    clip.m_timer->Seek(0.0f);
    WithinTenSeconds("a long stall", [&] { clip.Update(1.0e7f); });
    EXPECT_GE(clip.Time(), 0.0f);
    EXPECT_LT(clip.Time(), 1.0f);
    EXPECT_NEAR(loops + 3 + 1.0e7, clip.m_playbackIteration, 1.0e3);
}

TEST(TheoraClipTest, ALoopingClipWithoutALengthNeverSpins)
{
    // Unknown (-1) and zero lengths; once the decoder has rewound, a looping
    // clip could only wrap its clock by subtracting nothing or less.
    const float lengths[] = {-1.0f, 0.0f};
    for (float length : lengths)
    {
        FakeClip clip(4, 4.0f, 4);
        clip.m_knownDuration = false;
        clip.m_forcedDuration = length;
        clip.SetAutoRestart(true);
        clip.Load();
        clip.Play();
        ASSERT_EQ(0, RenderStep(clip, 0.0f));
        clip.m_restarted = true;
        WithinTenSeconds("a clock update of a clip without a length", [&] {
            for (int i = 0; i < 40; ++i)
                RenderStep(clip, 0.25f);
        });
        EXPECT_EQ(length, clip.Time());
        EXPECT_EQ(0, clip.m_playbackIteration);
    }
}
} // namespace
