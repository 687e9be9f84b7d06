// Decoding Ogg Theora files read through Ogre's resource groups: the length
// found at load, the frames in order with their pictures and times, looping,
// the end of the file, and damaged or missing files ending as failed loads.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/ogre/video/Theora/TheoraVideoClip_Theora.h"
#include "varn/ogre/video/TheoraDataSource.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraTimer.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "support/TheoraTestVideo.h"

#include <OgreResourceGroupManager.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t FLAT_FRAMES = 12;
constexpr int32_t NOISE_FRAMES = 30;

// What a decoded frame held: its place in the video and its picture.
struct Decoded
{
    int32_t number;
    int32_t iteration;
    float timeToDisplay;
    int32_t minY, maxY, minCb, maxCb, minCr, maxCr;
};

Decoded Inspect(const TheoraVideoFrame& frame, const TheoraVideoClip& clip)
{
    Decoded d{frame.m_frameNumber, frame.m_iteration, frame.m_timeToDisplay, 255, 0, 255, 0, 255, 0};
    const int32_t pixels = clip.GetWidth() * clip.GetHeight();
    for (int32_t i = 0; i < pixels; ++i)
    {
        const unsigned char* p = frame.m_buffer + 4 * i; // Y Cb Cr X
        d.minY = std::min<int32_t>(d.minY, p[0]);
        d.maxY = std::max<int32_t>(d.maxY, p[0]);
        d.minCb = std::min<int32_t>(d.minCb, p[1]);
        d.maxCb = std::max<int32_t>(d.maxCb, p[1]);
        d.minCr = std::min<int32_t>(d.minCr, p[2]);
        d.maxCr = std::max<int32_t>(d.maxCr, p[2]);
    }
    return d;
}

// Decodes until `wanted` frames came out or the clip has nothing more to do,
// taking each ready frame off the front of the queue as the render thread
// would.
std::vector<Decoded> DecodeFrames(TheoraVideoClip_Theora& clip, size_t wanted)
{
    std::vector<Decoded> frames;
    TheoraFrameQueue* queue = clip.GetFrameQueue();
    for (int32_t step = 0; step < 1000 && frames.size() < wanted; ++step)
    {
        const bool progressed = clip.DecodeNextFrame();
        while (TheoraVideoFrame* frame = queue->GetFirstAvailableFrame())
        {
            frames.push_back(Inspect(*frame, clip));
            queue->Pop(1);
        }
        if (!progressed)
            break;
    }
    return frames;
}

class TheoraDecodeTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new std::string(VarnTest::MakeTempDir("videos"));
        const std::string& dir = *s_dir;
        ASSERT_TRUE(VarnTest::WriteFlatTestVideo(dir + "/flat.ogv", FLAT_FRAMES));
        std::mt19937 random(7);
        VarnTest::TheoraTestVideoFormat noise;
        noise.frameCount = NOISE_FRAMES;
        ASSERT_TRUE(VarnTest::WriteTheoraVideo(dir + "/noise.ogv", noise,
                                               [&random](int32_t, const VarnTest::TheoraTestPlanes& planes)
                                               {
                                                   for (int32_t i = 0; i < planes.width * planes.height; ++i)
                                                       planes.y[i] = static_cast<uint8_t>(random());
                                                   for (int32_t i = 0; i < planes.width * planes.height / 4;
                                                        ++i)
                                                       planes.cb[i] = planes.cr[i] = 128;
                                               }));
        ASSERT_TRUE(VarnTest::WriteFlatTestVideo(dir + "/unknown_length.ogv", FLAT_FRAMES));
        ASSERT_TRUE(VarnTest::AppendForeignOggStream(dir + "/unknown_length.ogv", 210 * 1024));
        ASSERT_TRUE(VarnTest::WriteOggWithoutTheora(dir + "/no_theora.ogv"));
        ASSERT_TRUE(VarnTest::WriteFlatTestVideo(dir + "/headers_only.ogv", 0));
        // Cut inside the setup header that follows the first page.
        ASSERT_TRUE(VarnTest::WriteTruncatedCopy(dir + "/flat.ogv", dir + "/truncated_headers.ogv", 300));
        const size_t noiseSize = VarnTest::ReadFile(dir + "/noise.ogv").size();
        ASSERT_GT(noiseSize, 8192u);
        ASSERT_TRUE(
            VarnTest::WriteTruncatedCopy(dir + "/noise.ogv", dir + "/truncated_data.ogv", noiseSize / 2));
        std::ofstream(dir + "/garbage.ogv") << std::string(10000, 'x');
        std::ofstream(dir + "/empty.ogv");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(*s_dir, "FileSystem", "General");
        groups.initialiseResourceGroup("General");
    }
    void TearDown() override { Varn::enable_logs = true; }

    static std::unique_ptr<TheoraVideoClip_Theora> LoadClip(const std::string& name, bool preload = false,
                                                            int32_t precached = 4)
    {
        std::unique_ptr<TheoraVideoClip_Theora> clip(
            new TheoraVideoClip_Theora(name, TH_YUVX, precached, false, preload));
        EXPECT_NO_THROW(clip->Load());
        return clip;
    }

    static std::string* s_dir;
    VarnTest::HeadlessOgre m_ogre;
};

std::string* TheoraDecodeTest::s_dir = nullptr;

TEST_F(TheoraDecodeTest, LoadFindsSizeRateAndLength)
{
    struct Case
    {
        const char* file;
        bool preload;
        int32_t width, height, frames;
        float fps;
    };
    const Case cases[] = {
        {"flat.ogv", false, 32, 32, FLAT_FRAMES, 10.0f},
        {"flat.ogv", true, 32, 32, FLAT_FRAMES, 10.0f},
        // More than one page and more than one 4096-byte block.
        {"noise.ogv", false, 32, 32, NOISE_FRAMES, 10.0f},
        {"noise.ogv", true, 32, 32, NOISE_FRAMES, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.preload ? " preloaded" : ""));
        std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip(c.file, c.preload, 6);
        ASSERT_FALSE(clip->HasLoadFailed());
        EXPECT_EQ("Theora", clip->GetDecoderName());
        EXPECT_EQ(c.width, clip->GetWidth());
        EXPECT_EQ(c.height, clip->GetHeight());
        EXPECT_EQ(c.width, clip->GetStride());
        EXPECT_EQ(c.frames, clip->GetNumFrames());
        EXPECT_FLOAT_EQ(c.fps, clip->GetFPS());
        EXPECT_FLOAT_EQ(c.frames / c.fps, clip->GetDuration());
        EXPECT_FLOAT_EQ(1.0f / c.fps, clip->m_frameDuration);
        ASSERT_NE(nullptr, clip->GetFrameQueue());
        EXPECT_EQ(6, clip->GetFrameQueue()->GetSize());
        // Loading again changes nothing.
        clip->Load();
        EXPECT_EQ(c.frames, clip->GetNumFrames());
        // Every frame of the file comes out once.
        EXPECT_EQ(static_cast<size_t>(c.frames), DecodeFrames(*clip, 1000).size());
    }
}

TEST_F(TheoraDecodeTest, FramesComeOutInOrderWithTheirPicturesUntilTheEnd)
{
    std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("flat.ogv");
    const std::string before = VarnTest::LogText();
    const std::vector<Decoded> frames = DecodeFrames(*clip, 1000);
    ASSERT_EQ(static_cast<size_t>(FLAT_FRAMES), frames.size());
    for (int32_t i = 0; i < FLAT_FRAMES; ++i)
    {
        SCOPED_TRACE(i);
        const Decoded& d = frames[static_cast<size_t>(i)];
        EXPECT_EQ(i, d.number);
        EXPECT_EQ(0, d.iteration);
        EXPECT_NEAR(i * 0.1f, d.timeToDisplay, 1e-5f);
        // A flat picture survives the encoder within a step or two.
        EXPECT_NEAR(VarnTest::TestVideoLuma(i), d.minY, 2);
        EXPECT_NEAR(VarnTest::TestVideoLuma(i), d.maxY, 2);
        EXPECT_NEAR(VarnTest::TestVideoCb(i), d.minCb, 2);
        EXPECT_NEAR(VarnTest::TestVideoCb(i), d.maxCb, 2);
        EXPECT_NEAR(VarnTest::TestVideoCr(i), d.minCr, 2);
        EXPECT_NEAR(VarnTest::TestVideoCr(i), d.maxCr, 2);
    }
    EXPECT_EQ(FLAT_FRAMES - 1, clip->GetLastDecodedFrameNumber());
    EXPECT_TRUE(clip->m_endOfFile);
    EXPECT_FALSE(clip->m_restarted);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("flat.ogv finished playing"));
    // The claimed frame was given back; an ended clip is not decoded again.
    for (const TheoraVideoFrame* frame : clip->GetFrameQueue()->GetFrameList())
        EXPECT_FALSE(frame->m_inUse);
    EXPECT_FALSE(clip->DecodeNextFrame());
    EXPECT_TRUE(clip->IsDone());
}

TEST_F(TheoraDecodeTest, LoopingRewindsAndCountsIterationsKeepingTheTimerState)
{
    for (const bool playing : {false, true})
    {
        SCOPED_TRACE(playing ? "playing" : "paused");
        std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("flat.ogv");
        clip->SetAutoRestart(true);
        if (playing)
            clip->Play();
        const std::vector<Decoded> frames = DecodeFrames(*clip, 3 * FLAT_FRAMES);
        ASSERT_EQ(static_cast<size_t>(3 * FLAT_FRAMES), frames.size());
        for (size_t k = 0; k < frames.size(); ++k)
        {
            const int32_t i = static_cast<int32_t>(k) % FLAT_FRAMES;
            EXPECT_EQ(i, frames[k].number) << k;
            EXPECT_EQ(static_cast<int32_t>(k) / FLAT_FRAMES, frames[k].iteration) << k;
            EXPECT_NEAR(i * 0.1f, frames[k].timeToDisplay, 1e-5f) << k;
            EXPECT_NEAR(VarnTest::TestVideoLuma(i), frames[k].minY, 2) << k;
        }
        EXPECT_TRUE(clip->m_restarted);
        EXPECT_FALSE(clip->m_endOfFile);
        EXPECT_EQ(!playing, clip->IsPaused());
    }
}

TEST_F(TheoraDecodeTest, LoopingSwitchedOnAfterTheEndRewinds)
{
    std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("flat.ogv");
    ASSERT_EQ(static_cast<size_t>(FLAT_FRAMES), DecodeFrames(*clip, 1000).size());
    ASSERT_TRUE(clip->m_endOfFile);
    clip->SetAutoRestart(false);
    EXPECT_TRUE(clip->m_endOfFile);
    clip->SetAutoRestart(true);
    EXPECT_FALSE(clip->m_endOfFile);
    const std::vector<Decoded> frames = DecodeFrames(*clip, 2);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(0, frames[0].number);
    EXPECT_EQ(1, frames[0].iteration);
    EXPECT_EQ(1, frames[1].number);
}

TEST_F(TheoraDecodeTest, ALoopingFileWithoutFramesRewindsWithoutClaimingWork)
{
    // A rewind after a loop that produced frames is work done; a rewind of a
    // file that holds no frame is not, so its worker rests in between.
    std::unique_ptr<TheoraVideoClip_Theora> flat = LoadClip("flat.ogv");
    flat->SetAutoRestart(true);
    ASSERT_EQ(static_cast<size_t>(FLAT_FRAMES), DecodeFrames(*flat, FLAT_FRAMES).size());
    EXPECT_TRUE(flat->DecodeNextFrame()); // the end of the data, then the rewind
    EXPECT_EQ(1, flat->m_iteration);

    std::unique_ptr<TheoraVideoClip_Theora> empty = LoadClip("headers_only.ogv");
    ASSERT_NE(nullptr, empty->GetFrameQueue());
    EXPECT_EQ(0, empty->m_numFrames);
    empty->SetAutoRestart(true);
    for (int32_t i = 1; i <= 3; ++i)
    {
        EXPECT_FALSE(empty->DecodeNextFrame()) << i;
        EXPECT_EQ(i, empty->m_iteration);
        EXPECT_FALSE(empty->m_endOfFile);
    }
    EXPECT_EQ(0, empty->GetFrameQueue()->GetReadyCount());
}

TEST_F(TheoraDecodeTest, LateFramesAreDroppedInTheFirstLoopOnly)
{
    std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("flat.ogv");
    clip->SetAutoRestart(true);
    clip->Play();
    // Frames 1 to 5 end (plus a frame) before 0.75 s; frame 0 is kept as a
    // multiple of 16.
    clip->GetTimer()->Seek(0.75f);
    const std::vector<Decoded> frames = DecodeFrames(*clip, 7 + FLAT_FRAMES);
    std::vector<int32_t> numbers;
    for (const Decoded& d : frames)
        numbers.push_back(d.number);
    const std::vector<int32_t> expected = {0, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(expected, numbers);
}

TEST_F(TheoraDecodeTest, LengthNotFoundNearTheEndIsLoggedAndUnknown)
{
    const std::string before = VarnTest::LogText();
    std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("unknown_length.ogv");
    ASSERT_FALSE(clip->HasLoadFailed());
    EXPECT_EQ(-1, clip->GetNumFrames());
    EXPECT_FLOAT_EQ(-1.0f, clip->GetDuration());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("unable to determine file duration!"));
    // The pages of the other stream are passed over.
    EXPECT_EQ(static_cast<size_t>(FLAT_FRAMES), DecodeFrames(*clip, 1000).size());
}

TEST_F(TheoraDecodeTest, TruncatedDataEndsAtTheCut)
{
    std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip("truncated_data.ogv");
    ASSERT_FALSE(clip->HasLoadFailed());
    EXPECT_GT(clip->GetNumFrames(), 0);
    EXPECT_LT(clip->GetNumFrames(), NOISE_FRAMES);
    const std::vector<Decoded> frames = DecodeFrames(*clip, 1000);
    EXPECT_GE(static_cast<int32_t>(frames.size()), clip->GetNumFrames());
    EXPECT_LT(frames.size(), static_cast<size_t>(NOISE_FRAMES));
    EXPECT_TRUE(clip->m_endOfFile);
}

TEST_F(TheoraDecodeTest, UnreadableFilesAreLoggedFailedLoads)
{
    struct Case
    {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.ogv", "the file cannot be opened"},
        // A material that names no video gives its clip an empty name.
        {"", "the file cannot be opened"},
        {"no_theora.ogv", "no Theora video stream found"},
        {"garbage.ogv", "no Theora video stream found"},
        {"empty.ogv", "no Theora video stream found"},
        {"truncated_headers.ogv", "TheoraGenericException: ["},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string before = VarnTest::LogText();
        std::unique_ptr<TheoraVideoClip_Theora> clip = LoadClip(c.file);
        const std::string logged = VarnTest::LogSince(before);
        EXPECT_TRUE(clip->HasLoadFailed());
        EXPECT_NE(std::string::npos,
                  logged.find("Unable to load video file \"" + std::string(c.file) + "\": "))
            << logged;
        EXPECT_NE(std::string::npos, logged.find(c.reason)) << logged;
        // Ended with no frames: never decoded, never shown, done at once.
        EXPECT_EQ(0, clip->GetWidth());
        ASSERT_NE(nullptr, clip->GetFrameQueue());
        EXPECT_EQ(0, clip->GetFrameQueue()->GetSize());
        EXPECT_FALSE(clip->DecodeNextFrame());
        EXPECT_TRUE(clip->IsDone());
        EXPECT_EQ(nullptr, clip->GetNextFrame());
        // A second load does not try again.
        const std::string second = VarnTest::LogText();
        clip->Load();
        EXPECT_EQ("", VarnTest::LogSince(second));
    }
    const std::string before = VarnTest::LogText();
    LoadClip("truncated_headers.ogv");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("End of file found prematurely"));
}

TEST_F(TheoraDecodeTest, DataStreamReadsThroughResourceGroups)
{
    const std::string bytes = VarnTest::ReadFile(*s_dir + "/flat.ogv");
    for (const bool preload : {false, true})
    {
        Ogre::OgreTheoraDataStream stream("flat.ogv", "NoSuchGroup", preload);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ("flat.ogv", stream.Repr());
        EXPECT_EQ(bytes.size(), stream.GetSize());
        stream.Seek(10);
        EXPECT_EQ(10u, stream.GetPosition());
        char four[4];
        ASSERT_EQ(4, stream.Read(four, 4));
        EXPECT_EQ(bytes.substr(10, 4), std::string(four, 4));
        // Past the end is the end.
        stream.Seek(bytes.size() + 100);
        EXPECT_EQ(bytes.size(), stream.GetPosition());
        EXPECT_EQ(0, stream.Read(four, 4));
    }
    Ogre::OgreTheoraDataStream missing("missing.ogv", "General", true);
    EXPECT_FALSE(missing.IsOpen());
    char byte;
    EXPECT_EQ(0, missing.Read(&byte, 1));
    EXPECT_EQ(0u, missing.GetSize());
}

TEST(TheoraExceptionTest, ReprNamesTypePlaceAndText)
{
    struct Case
    {
        const char* type;
        const char* file;
        int32_t line;
        const char* expected;
    };
    const Case cases[] = {
        {"TheoraGenericException", "/home/dev/src/video/Clip.cpp", 12,
         "TheoraGenericException: [video/Clip.cpp:12] - oops"},
        {"TheoraGenericException", "okal/varn/ogre/video/Clip.cpp", 7,
         "TheoraGenericException: [okal/varn/ogre/video/Clip.cpp:7] - oops"},
        {"", "", 3, "oops"},
        {"T", "", 3, "T: oops"},
        {"", "a/src/b.cpp", 5, "[b.cpp:5] - oops"},
    };
    for (const Case& c : cases)
    {
        const _TheoraGenericException error("oops", c.type, c.file, c.line);
        EXPECT_EQ(c.expected, error.Repr());
        EXPECT_EQ("oops", error.GetErrorText());
    }
}

TEST(TheoraSampleVideoTest, SampleDataDecodes)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/video", "FileSystem", "General");
    groups.initialiseResourceGroup("General");
    TheoraVideoClip_Theora clip("sample.ogv", TH_YUVX, 8, false, true);
    clip.Load();
    ASSERT_FALSE(clip.HasLoadFailed());
    EXPECT_EQ(128, clip.GetWidth());
    EXPECT_EQ(64, clip.GetHeight());
    EXPECT_EQ(24, clip.GetNumFrames());
    EXPECT_FLOAT_EQ(2.0f, clip.GetDuration());
    const std::vector<Decoded> frames = DecodeFrames(clip, 1000);
    ASSERT_EQ(24u, frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(static_cast<int32_t>(i), frames[i].number);
}
} // namespace
