// labels: unit
// The audio loader: opening files by extension, the metadata cache, the
// order in which load requests run, failed loads, and streaming a whole
// file through the loader's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/AudioTestFiles.h"
#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "varn/sound/AudioFileOgg.h"
#include "varn/sound/AudioLoader.h"

namespace
{
using Varn::AudioSource;
using VarnTest::RecordingSource;

class AudioLoaderTest : public testing::Test
{
protected:
    AudioLoaderTest() : m_files(new VarnTest::MemoryFileSystem()) {}

    // A back end with the loader threaded or not, and a streamed source
    // playing the path through it.
    Varn::IntrusivePtr<RecordingSource> StreamedSource(VarnTest::RecordingAudio& audio,
                                                       const std::string& path)
    {
        Varn::AudioFormat format;
        uint32_t size = 0;
        audio.GetLoader()->GetMetadata(path.c_str(), format, size);
        Varn::IntrusivePtr<Varn::AudioSource> created = audio.CreateStreamSource(nullptr, format, 1);
        Varn::IntrusivePtr<RecordingSource> source(static_cast<RecordingSource*>(created.get()));
        source->SetFileName(path.c_str());
        source->SetStream(audio.GetStreamFactory()->CreateStream(path.c_str(), source.get()));
        source->SetEndCallback(
            [this](AudioSource*)
            {
                ++m_ended;
                return 0;
            });
        return source;
    }

    static void Destroy(VarnTest::RecordingAudio& audio, Varn::IntrusivePtr<RecordingSource>& source)
    {
        Varn::IntrusivePtr<Varn::AudioSource> handle(source);
        source = nullptr;
        audio.DestroySource(handle);
        EXPECT_EQ(nullptr, handle);
    }

    Varn::IntrusivePtr<VarnTest::RecordingAudio> Audio(bool threaded)
    {
        Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(m_files, 8));
        Varn::SoundSettings settings;
        settings.m_enabled = threaded;
        audio->Init(settings);
        return audio;
    }

    Varn::IntrusivePtr<VarnTest::MemoryFileSystem> m_files;
    int m_ended = 0;
};

TEST_F(AudioLoaderTest, OpensByExactExtension)
{
    Varn::AudioLoader loader(m_files, false);
    const std::string wav = VarnTest::PcmWav(1, VarnTest::Ramp(100));
    struct Case
    {
        const char* path;
        bool opens;
        const char* logged;
    };
    const Case cases[] = {
        {"a.wav", true, nullptr},
        {"LOUD.WAV", false, "Error: Unsupported audio file extension: .WAV"},
        {"a.mp3", false, "Error: Unsupported audio file extension: .mp3"},
        {"wav", false, "Error: Unsupported audio file extension: wav"},
        // Known types without a reader.
        {"a.msf", false, nullptr},
        {"a.xma", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        m_files->Put(c.path, wav);
        const std::string before = VarnTest::LogText();
        Varn::AudioFormat format;
        Varn::IntrusivePtr<Varn::AudioFile> file = loader.OpenFile(c.path, format);
        EXPECT_EQ(c.opens, file != nullptr);
        const std::string log = VarnTest::LogSince(before);
        if (c.logged != nullptr)
        {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        }
        else
        {
            EXPECT_TRUE(log.empty()) << log;
        }
        if (c.opens)
        {
            EXPECT_EQ(1, format.channels);
        }
    }
    // A missing file is no error of the loader's.
    Varn::AudioFormat format;
    EXPECT_EQ(nullptr, loader.OpenFile("missing.wav", format));
}

TEST_F(AudioLoaderTest, MetadataIsCachedOnceValidAndRetriedWhileNot)
{
    Varn::AudioLoader loader(m_files, false);
    m_files->Put("s.wav", "RIFF broken");
    Varn::AudioFormat format;
    uint32_t size = 7;
    EXPECT_EQ(nullptr, loader.GetMetadata("s.wav", format, size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0, format.channels);

    m_files->Put("s.wav", VarnTest::PcmWav(2, VarnTest::Ramp(400)));
    Varn::IntrusivePtr<Varn::AudioFileMetadata> record = loader.GetMetadata("s.wav", format, size);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(400u, size);
    EXPECT_EQ(2, format.channels);
    const int opens = m_files->Opens();
    EXPECT_EQ(record, loader.GetMetadata("s.wav", format, size));
    EXPECT_EQ(opens, m_files->Opens());
}

TEST_F(AudioLoaderTest, GroupsRunInFillPassOrder)
{
    m_files->Put("a.wav", VarnTest::PcmWav(1, VarnTest::Ramp(200)));
    m_files->Put("b.wav", VarnTest::PcmWav(1, VarnTest::Ramp(200)));
    Varn::AudioLoader loader(m_files, false);
    Varn::IntrusivePtr<RecordingSource> a(new RecordingSource(nullptr, VarnTest::Pcm16(1), 1, nullptr));
    Varn::IntrusivePtr<RecordingSource> b(new RecordingSource(nullptr, VarnTest::Pcm16(1), 2, nullptr));
    char memory[6][10];
    struct Queued
    {
        const char* path;
        uint32_t offset;
        int32_t pass;
        RecordingSource* source;
    };
    // Listed out of order; A's pass 9 has two requests.
    const Queued queued[] = {{"a.wav", 90, 9, a.get()},
                             {"b.wav", 80, 8, b.get()},
                             {"a.wav", 70, 7, a.get()},
                             {"a.wav", 100, 9, a.get()}};
    Varn::LoadRequestList list;
    int slot = 0;
    for (const Queued& q : queued)
    {
        Varn::LoadRequest request(q.path, reinterpret_cast<uint8_t*>(memory[slot++]), q.offset, 10,
                                  Varn::IntrusivePtr<Varn::AudioSource>(q.source));
        request.fillPass = q.pass;
        list.push_back(std::move(request));
    }
    const size_t before = m_files->Reads().size();
    Varn::AudioLoaderWorker worker(loader);
    worker.Load(list);
    EXPECT_TRUE(list.empty());
    std::vector<std::string> reads = m_files->Reads();
    reads.erase(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(before));
    // Each open reads the 36-byte header and the chunk header, then the samples.
    std::vector<std::string> samples;
    for (const std::string& read : reads)
    {
        if (read.find("@44") == std::string::npos && read.find("@36") == std::string::npos &&
            read.find("@0") == std::string::npos)
            samples.push_back(read);
    }
    EXPECT_EQ((std::vector<std::string>{"a.wav@114", "b.wav@124", "a.wav@134", "a.wav@144"}), samples);
    EXPECT_EQ(VarnTest::Ramp(200).substr(70, 10), std::string(memory[2], 10));
    // The sources were told once per group; no request is left with them.
    EXPECT_EQ(2u, a->GetReadyCount());
    EXPECT_EQ(1u, b->GetReadyCount());
}

TEST_F(AudioLoaderTest, AStreamReadBecomesARequestFilledAtDispatch)
{
    m_files->Put("a.wav", VarnTest::PcmWav(1, VarnTest::Ramp(200)));
    Varn::AudioLoader loader(m_files, false);
    Varn::AudioLoaderStream stream("a.wav", loader, nullptr);
    EXPECT_EQ(200, stream.GetSize());
    char memory[50] = {};
    EXPECT_EQ(50, stream.Read(memory, 50));
    EXPECT_EQ(50, stream.Tell());
    EXPECT_TRUE(loader.HasPendingRequests());
    // Nothing is there before the request runs.
    EXPECT_NE(VarnTest::Ramp(50), std::string(memory, 50));
    loader.DispatchPending();
    EXPECT_FALSE(loader.HasPendingRequests());
    EXPECT_EQ(VarnTest::Ramp(50), std::string(memory, 50));
}

TEST_F(AudioLoaderTest, AFileGoneAfterCachingStopsItsSource)
{
    for (bool threaded : {false, true})
    {
        for (bool shortened : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "threaded " << threaded << " shortened " << shortened);
            m_ended = 0;
            m_files->Put("gone.wav", VarnTest::PcmWav(2, VarnTest::Ramp(300000)));
            Varn::IntrusivePtr<VarnTest::RecordingAudio> audio = Audio(threaded);
            Varn::IntrusivePtr<RecordingSource> source = StreamedSource(*audio, "gone.wav");
            if (shortened)
                m_files->Put("gone.wav", VarnTest::PcmWav(2, VarnTest::Ramp(1000)));
            else
                m_files->Remove("gone.wav");
            const std::string before = VarnTest::LogText();
            ASSERT_EQ(0, audio->PlaySource(source, Varn::AudioBus::MUSIC, false));
            EXPECT_EQ(1u, audio->GetUsedVoiceCount());
            EXPECT_TRUE(VarnTest::Eventually(
                [&]
                {
                    audio->Update(0.016f);
                    return source->GetState() == AudioSource::STOPPED && audio->GetPlayingSourceCount() == 0;
                }));
            EXPECT_EQ(1, m_ended);
            EXPECT_EQ(0u, audio->GetUsedVoiceCount());
            EXPECT_EQ(1u, audio->GetFreeVoiceCount());
            EXPECT_EQ(shortened, VarnTest::LogSince(before).find("AudioLoaderWorker::Load underflow") !=
                                     std::string::npos);
            Destroy(*audio, source);
        }
    }
}

TEST_F(AudioLoaderTest, ShutdownDoesNotWaitForAFailedStream)
{
    m_files->Put("gone.wav", VarnTest::PcmWav(2, VarnTest::Ramp(300000)));
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio = Audio(true);
    Varn::IntrusivePtr<RecordingSource> source = StreamedSource(*audio, "gone.wav");
    m_files->Remove("gone.wav");
    ASSERT_EQ(0, audio->PlaySource(source, Varn::AudioBus::MUSIC, false));
    const std::string before = VarnTest::LogText();
    audio->Shutdown();
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(std::string::npos, log.find("timed out")) << log;
    EXPECT_NE(std::string::npos, log.find("Audio shutdown finished successfully in ~")) << log;
    EXPECT_EQ(AudioSource::STOPPED, source->GetState());
    EXPECT_EQ(1, m_ended);
}

TEST_F(AudioLoaderTest, TwoSecondOggStreamsToItsEndThroughTheLoaderThread)
{
    const std::vector<int16_t> input = VarnTest::Sine(2, 44100, 88200, 330.0);
    const std::string clip = VarnTest::EncodeVorbis(input, 2, 44100);
    ASSERT_FALSE(clip.empty());
    m_files->Put("music/two.ogg", clip);
    // What the file decodes to, read whole.
    std::string decoded;
    {
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(clip.data(), static_cast<int32_t>(clip.size()));
        stream->Seek(0, 0);
        Varn::AudioFileOgg file(stream, nullptr);
        char chunk[4096];
        for (int32_t n; (n = file.Read(chunk, sizeof(chunk))) > 0;)
            decoded.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_EQ(input.size() * 2, decoded.size());

    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio = Audio(true);
    ASSERT_TRUE(audio->GetLoader()->IsThreaded());
    Varn::IntrusivePtr<RecordingSource> source = StreamedSource(*audio, "music/two.ogg");
    EXPECT_EQ(static_cast<int32_t>(decoded.size()), source->GetStream()->GetSize());
    ASSERT_EQ(0, audio->PlaySource(source, Varn::AudioBus::MUSIC, false));
    EXPECT_TRUE(VarnTest::Eventually(
        [&]
        {
            audio->Update(0.016f);
            while (source->RaiseBufferEnd())
            {
            }
            return source->GetState() == AudioSource::STOPPED;
        }));
    EXPECT_EQ(1, m_ended);
    EXPECT_TRUE(source->played == decoded);
    EXPECT_EQ(3u, source->GetSubmittedCount());
    audio->Shutdown();
    Destroy(*audio, source);
}
} // namespace
