// labels: unit
// Audio sources on the recording back end: the state machine, the streaming
// rings (the loader's part played by the test), pitch, default voice gains,
// and the ring the three threads share.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "support/AudioTestFiles.h"
#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "varn/concurrent/LockFreeRingBuffer.h"

namespace
{
using Varn::AudioSource;
using VarnTest::RecordingSource;

constexpr uint32_t BUFFER = 131072;

class AudioSourceTest : public testing::Test
{
protected:
    AudioSourceTest() : m_audio(new VarnTest::RecordingAudio(nullptr, 16)) {}

    // A streamed source over size bytes of a memory stream.
    Varn::IntrusivePtr<RecordingSource> Streamed(uint32_t size, bool looping = false)
    {
        Varn::IntrusivePtr<RecordingSource> source(
            new RecordingSource(nullptr, VarnTest::Pcm16(2), 1, m_audio.get()));
        source->SetStreaming(true);
        source->SetLooping(looping);
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        const std::string bytes = VarnTest::Ramp(size);
        stream->Write(bytes.data(), static_cast<int32_t>(size));
        stream->Seek(0, 0);
        source->SetStream(stream);
        source->SetEndCallback(
            [this](AudioSource*)
            {
                ++m_ended;
                return 7;
            });
        return source;
    }

    // Drives a fresh streamed source into a state. STOPPING keeps a buffer
    // on the voice.
    Varn::IntrusivePtr<RecordingSource> InState(AudioSource::State state)
    {
        Varn::IntrusivePtr<RecordingSource> source = Streamed(3 * BUFFER);
        if (state == AudioSource::STOPPED)
            return source;
        source->SetState(AudioSource::PLAY);
        if (state == AudioSource::STARTING)
            return source;
        source->MarkReady();
        source->Update(0.0f);
        source->Update(0.0f);
        if (state == AudioSource::PAUSED)
            source->SetState(AudioSource::PAUSE);
        if (state == AudioSource::STOPPING)
            source->SetState(AudioSource::STOP);
        return source;
    }

    Varn::IntrusivePtr<VarnTest::RecordingAudio> m_audio;
    int m_ended = 0;
};

TEST_F(AudioSourceTest, SetStateByCommandAndState)
{
    struct Case
    {
        AudioSource::State from;
        AudioSource::Command command;
        AudioSource::State to;
        // The back end's call that the command makes, or none.
        const char* call;
    };
    const Case cases[] = {
        {AudioSource::STOPPED, AudioSource::STOP, AudioSource::STOPPED, nullptr},
        {AudioSource::STOPPED, AudioSource::PAUSE, AudioSource::STOPPED, nullptr},
        {AudioSource::STOPPED, AudioSource::PLAY, AudioSource::STARTING, "ApplyVolume"},
        {AudioSource::STARTING, AudioSource::PLAY, AudioSource::STARTING, nullptr},
        {AudioSource::STARTING, AudioSource::PAUSE, AudioSource::PAUSED, "Pause"},
        // Its buffers are still with the loader.
        {AudioSource::STARTING, AudioSource::STOP, AudioSource::STOPPING, "Stop"},
        {AudioSource::PLAYING, AudioSource::PLAY, AudioSource::PLAYING, nullptr},
        {AudioSource::PLAYING, AudioSource::PAUSE, AudioSource::PAUSED, "Pause"},
        {AudioSource::PLAYING, AudioSource::STOP, AudioSource::STOPPING, "Stop"},
        {AudioSource::PAUSED, AudioSource::PLAY, AudioSource::PLAYING, "Resume"},
        {AudioSource::PAUSED, AudioSource::PAUSE, AudioSource::PAUSED, nullptr},
        {AudioSource::PAUSED, AudioSource::STOP, AudioSource::STOPPING, "Stop"},
        {AudioSource::STOPPING, AudioSource::PLAY, AudioSource::STOPPING, nullptr},
        {AudioSource::STOPPING, AudioSource::PAUSE, AudioSource::STOPPING, nullptr},
        {AudioSource::STOPPING, AudioSource::STOP, AudioSource::STOPPING, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " command " << c.command);
        Varn::IntrusivePtr<RecordingSource> source = InState(c.from);
        ASSERT_EQ(c.from, source->GetState());
        source->calls.clear();
        source->SetState(c.command);
        EXPECT_EQ(c.to, source->GetState());
        if (c.call == nullptr)
        {
            EXPECT_TRUE(source->calls.empty());
        }
        else
        {
            EXPECT_EQ(c.call, source->calls.empty() ? "" : source->calls.front());
        }
        EXPECT_EQ(0, m_ended);
    }
}

TEST_F(AudioSourceTest, PausedWhileStartingResumesAsPlaying)
{
    Varn::IntrusivePtr<RecordingSource> source = InState(AudioSource::STARTING);
    source->SetState(AudioSource::PAUSE);
    source->SetState(AudioSource::PLAY);
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
}

TEST_F(AudioSourceTest, BufferSourcePlaysAndStopsAtOnce)
{
    Varn::AudioBuffer buffer(VarnTest::Pcm16(1), 100);
    Varn::IntrusivePtr<RecordingSource> source(
        new RecordingSource(nullptr, buffer.GetFormat(), 1, m_audio.get()));
    source->SetBuffer(&buffer);
    int ended = 0;
    source->SetEndCallback(
        [&](AudioSource*)
        {
            ++ended;
            return 0;
        });
    source->SetState(AudioSource::PLAY);
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
    EXPECT_EQ((std::vector<std::string>{"ApplyVolume", "Start"}), source->calls);
    source->Update(0.1f);
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
    // The voice reports the end; the next update stops the source.
    source->OnVoiceEnd();
    source->Update(0.1f);
    EXPECT_EQ(AudioSource::STOPPED, source->GetState());
    EXPECT_EQ(1, ended);
    // Played again from the start.
    source->SetState(AudioSource::PLAY);
    source->Update(0.1f);
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
}

TEST_F(AudioSourceTest, UpdateByState)
{
    // Starting: plays once a buffer is ready, not before.
    Varn::IntrusivePtr<RecordingSource> starting = InState(AudioSource::STARTING);
    starting->Update(0.0f);
    EXPECT_EQ(AudioSource::STARTING, starting->GetState());
    starting->MarkReady();
    starting->Update(0.0f);
    EXPECT_EQ(AudioSource::PLAYING, starting->GetState());
    EXPECT_EQ("Start", starting->calls.back());

    // Paused: nothing moves.
    Varn::IntrusivePtr<RecordingSource> paused = InState(AudioSource::PAUSED);
    const uint32_t submitted = paused->GetSubmittedCount();
    paused->MarkReady();
    paused->Update(0.0f);
    EXPECT_EQ(AudioSource::PAUSED, paused->GetState());
    EXPECT_EQ(submitted, paused->GetSubmittedCount());
}

TEST_F(AudioSourceTest, StopWithAQueuedBufferWaitsForItsEnd)
{
    Varn::IntrusivePtr<RecordingSource> source = InState(AudioSource::PLAYING);
    ASSERT_EQ(1u, source->GetQueuedBufferCount());
    source->SetState(AudioSource::STOP);
    for (int i = 0; i < 3; ++i)
    {
        source->Update(0.0f);
        EXPECT_EQ(AudioSource::STOPPING, source->GetState());
    }
    // The loader finishes the other buffer; the voice still holds one.
    source->MarkReady();
    source->Update(0.0f);
    EXPECT_EQ(AudioSource::STOPPING, source->GetState());
    EXPECT_EQ(0, m_ended);
    ASSERT_TRUE(source->RaiseBufferEnd());
    source->Update(0.0f);
    EXPECT_EQ(AudioSource::STOPPED, source->GetState());
    EXPECT_EQ(1, m_ended);
    // Rewound, buffers given back.
    EXPECT_EQ(0, source->GetStream()->Tell());
    EXPECT_EQ(nullptr, source->GetStreamBuffer(0));
    source->Update(0.0f);
    EXPECT_EQ(1, m_ended);
}

// Plays a streamed source with the test as loader and voice: every pending
// buffer becomes ready, every queued buffer ends. The number of rounds until
// it stopped, or -1.
int PlayOut(RecordingSource& source, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        while (source.HasPendingBuffers())
            source.MarkReady();
        source.Update(0.0f);
        if (source.GetState() == AudioSource::STOPPED)
            return round;
        while (source.RaiseBufferEnd())
        {
        }
    }
    return -1;
}

TEST_F(AudioSourceTest, StreamPlaysToItsLastBufferThenStops)
{
    Varn::IntrusivePtr<RecordingSource> source = Streamed(BUFFER + 1000);
    source->SetState(AudioSource::PLAY);
    EXPECT_NE(-1, PlayOut(*source, 20));
    EXPECT_EQ(1, m_ended);
    EXPECT_EQ(VarnTest::Ramp(BUFFER + 1000), source->played);
    EXPECT_EQ(2u, source->GetSubmittedCount());
    EXPECT_EQ("Submit end", source->calls[source->calls.size() - 2]);
}

TEST_F(AudioSourceTest, LoopedStreamEndingOnABufferBoundaryGoesOn)
{
    Varn::IntrusivePtr<RecordingSource> source = Streamed(BUFFER, true);
    source->SetState(AudioSource::PLAY);
    EXPECT_EQ(-1, PlayOut(*source, 10));
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
    EXPECT_GE(source->GetSubmittedCount(), 9u);
    // Every buffer is the whole file again.
    const std::string once = VarnTest::Ramp(BUFFER);
    ASSERT_EQ(0u, source->played.size() % BUFFER);
    for (size_t at = 0; at < source->played.size(); at += BUFFER)
        EXPECT_EQ(0, source->played.compare(at, BUFFER, once));
    EXPECT_EQ(0, m_ended);
}

TEST_F(AudioSourceTest, ShortLoopFillsWholeBuffersWithRepeats)
{
    Varn::IntrusivePtr<RecordingSource> source = Streamed(1000, true);
    source->SetState(AudioSource::PLAY);
    EXPECT_EQ(-1, PlayOut(*source, 3));
    ASSERT_GE(source->played.size(), BUFFER);
    for (size_t i = 0; i < BUFFER; i += 997)
        EXPECT_EQ(static_cast<char>(static_cast<uint8_t>(i % 1000)), source->played[i]) << i;
}

TEST_F(AudioSourceTest, StreamWithNothingToReadStopsInsteadOfWaiting)
{
    Varn::IntrusivePtr<RecordingSource> source = Streamed(0);
    source->SetState(AudioSource::PLAY);
    source->Update(0.0f);
    EXPECT_EQ(AudioSource::STOPPED, source->GetState());
    EXPECT_EQ(1, m_ended);
}

TEST_F(AudioSourceTest, FailedLoadStopsTheSourceOnce)
{
    for (AudioSource::State state : {AudioSource::STARTING, AudioSource::PLAYING})
    {
        m_ended = 0;
        Varn::IntrusivePtr<RecordingSource> source = InState(state);
        // A request of the failed group is still with the loader.
        source->LoadQueued();
        source->MarkLoadFailed();
        source->Update(0.0f);
        EXPECT_EQ(AudioSource::STOPPING, source->GetState());
        source->LoadFinished();
        while (source->RaiseBufferEnd())
        {
        }
        source->Update(0.0f);
        EXPECT_EQ(AudioSource::STOPPED, source->GetState());
        source->Update(0.0f);
        EXPECT_EQ(1, m_ended);
        // It can be played again.
        source->SetState(AudioSource::PLAY);
        EXPECT_EQ(AudioSource::STARTING, source->GetState());
        EXPECT_TRUE(source->HasPendingBuffers());
    }
}

TEST_F(AudioSourceTest, FrequencyRatioReachesTheVoiceOnlyUnderControl)
{
    Varn::IntrusivePtr<VarnTest::FakeVoice> voice(new VarnTest::FakeVoice(0, 1, 2, false, 1));
    Varn::IntrusivePtr<RecordingSource> source(
        new RecordingSource(nullptr, VarnTest::Pcm16(1), 1, m_audio.get()));
    source->SetBaseFrequencyRatio(2.0f);
    source->SetVoice(voice);
    EXPECT_FLOAT_EQ(2.0f, voice->ratio);
    EXPECT_EQ(source.get(), voice->boundSource);

    source->SetRuntimeFrequencyRatio(1.5f);
    EXPECT_FLOAT_EQ(1.5f, source->GetRuntimeFrequencyRatio());
    EXPECT_FLOAT_EQ(2.0f, voice->ratio);

    source->SetRuntimeFrequencyControl(true);
    source->SetRuntimeFrequencyRatio(0.5f);
    EXPECT_FLOAT_EQ(1.0f, voice->ratio);
    source->SetBaseFrequencyRatio(4.0f);
    EXPECT_FLOAT_EQ(2.0f, voice->ratio);

    source->SetVoice(nullptr);
    EXPECT_EQ(nullptr, voice->boundSource);
}

TEST(AudioVoice, DefaultLevelMatrices)
{
    struct Case
    {
        uint8_t bus;
        uint8_t sourceChannels;
        uint8_t outputChannels;
        std::vector<float> first;
    };
    const Case cases[] = {
        // Dialog goes mainly to the centre speaker.
        {2, 1, 6, {0.292f, 0.292f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {2, 1, 2, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {0, 1, 6, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {0, 2, 6, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
        {1, 2, 2, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.bus) << " " << int(c.sourceChannels));
        VarnTest::FakeVoice voice(c.bus, c.sourceChannels, c.outputChannels, false, 1);
        std::fill(std::begin(voice.levelMatrix), std::end(voice.levelMatrix), 9.0f);
        voice.ResetLevelMatrix();
        for (size_t i = 0; i < Varn::AudioVoice::LEVEL_MATRIX_SIZE; ++i)
            EXPECT_FLOAT_EQ(i < c.first.size() ? c.first[i] : 0.0f, voice.levelMatrix[i]) << i;
    }
}

TEST(AudioSourceBufferSize, ByDataType)
{
    struct Case
    {
        uint16_t dataType;
        uint8_t channels;
        int32_t multiplier;
        uint32_t size;
    };
    for (const Case& c : {Case{1, 2, 1, 131072}, Case{10, 1, 2, 262144}, Case{4, 3, 1, 2 * 8448},
                          Case{5, 2, 1, 2 * 6688}, Case{6, 6, 1, 6 * 8448}, Case{7, 2, 1, 0}})
    {
        Varn::AudioFormat format = VarnTest::Pcm16(c.channels);
        format.dataType = c.dataType;
        RecordingSource source(nullptr, format, 1, nullptr);
        source.SetBufferSizeMultiplier(c.multiplier);
        EXPECT_EQ(c.size, source.GetStreamBufferSize()) << c.dataType;
    }
}

TEST(LockFreeRingBuffer, HoldsOneLessThanItsSlotsInOrder)
{
    Varn::LockFreeRingBuffer<uint32_t, 3> ring;
    EXPECT_TRUE(ring.Push(4));
    EXPECT_TRUE(ring.Push(5));
    EXPECT_FALSE(ring.Push(6));
    EXPECT_EQ(2u, ring.Count());
    uint32_t value = 0;
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(4u, value);
    EXPECT_TRUE(ring.Push(7));
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(5u, value);
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(7u, value);
    EXPECT_FALSE(ring.Pop(value));
    EXPECT_TRUE(ring.Empty());
}

TEST(LockFreeRingBuffer, TwoProducersAndAConsumerLoseNothing)
{
    Varn::LockFreeRingBuffer<uint32_t, 3> ring;
    constexpr uint32_t PER_PRODUCER = 3000;
    std::atomic<bool> go(false);
    auto produce = [&](uint32_t base)
    {
        while (!go.load())
        {
        }
        for (uint32_t i = 0; i < PER_PRODUCER; ++i)
        {
            while (!ring.Push(base + i))
                std::this_thread::yield();
        }
    };
    std::thread first(produce, 0u);
    std::thread second(produce, 1000000u);
    std::set<uint32_t> seen;
    uint32_t lastFirst = 0, lastSecond = 1000000;
    bool ordered = true;
    go.store(true);
    while (seen.size() < 2 * PER_PRODUCER)
    {
        uint32_t value;
        if (!ring.Pop(value))
        {
            std::this_thread::yield();
            continue;
        }
        uint32_t& last = value >= 1000000 ? lastSecond : lastFirst;
        if (!seen.empty() && value != last && value < last)
            ordered = false;
        last = value;
        seen.insert(value);
    }
    first.join();
    second.join();
    EXPECT_EQ(2 * PER_PRODUCER, seen.size());
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(ring.Empty());
}
} // namespace
