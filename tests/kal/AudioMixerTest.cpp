// labels: unit
// The mixer rendered into memory: pitch by zero crossings, loops without a
// gap, the order of the voices' reports and a flush that reports what it
// dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "varn/compat/audio/AudioMixer.h"

namespace
{
using Varn::AudioMixer;
using Varn::MixerBuffer;
using Varn::MixerSourceVoice;

constexpr uint32_t RATE = 48000;

// 16-bit little-endian samples of a sine.
std::vector<uint8_t> SineBytes(uint32_t rate, uint32_t frames, double hertz, double amplitude = 0.5)
{
    std::vector<uint8_t> bytes(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const int16_t v =
            static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / rate)));
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    return bytes;
}

float Sample(const std::vector<uint8_t>& bytes, uint32_t frame)
{
    return static_cast<float>(static_cast<int16_t>(bytes[2 * frame] | bytes[2 * frame + 1] << 8)) / 32768.0f;
}

Varn::MixerPcmFormat Mono16(uint32_t rate)
{
    Varn::MixerPcmFormat format;
    format.sampleRate = rate;
    format.channels = 1;
    format.bitsPerSample = 16;
    return format;
}

MixerBuffer Whole(const std::vector<uint8_t>& bytes, uint32_t flags = 0, void* context = nullptr)
{
    MixerBuffer buffer;
    buffer.audioBytes = static_cast<uint32_t>(bytes.size());
    buffer.audioData = bytes.data();
    buffer.flags = flags;
    buffer.context = context;
    return buffer;
}

// The left channel of a stereo render.
std::vector<float> Left(const std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    return left;
}

// Writes each report as a word; a report may call the mixer (it is not
// under the mixer's lock).
class Recorder : public Varn::MixerVoiceCallback
{
public:
    void OnStreamEnd() override { Add("stream-end"); }
    void OnBufferStart(void* context) override { Add("start" + Name(context)); }
    void OnBufferEnd(void* context) override
    {
        Add("end" + Name(context));
        if (voice != nullptr)
            queuedAtEnds.push_back(voice->GetQueuedBufferCount());
    }
    void OnLoopEnd(void* context) override { Add("loop" + Name(context)); }

    std::string events;
    MixerSourceVoice* voice = nullptr;
    std::vector<uint32_t> queuedAtEnds;

private:
    static std::string Name(void* context) { return std::to_string(reinterpret_cast<uintptr_t>(context)); }
    void Add(const std::string& word) { events += (events.empty() ? "" : " ") + word; }
};

TEST(AudioMixer, ARatioOfOneAndAHalfRaises440HzAt22050HzTo660Hz)
{
    AudioMixer mixer(2, RATE);
    const std::vector<uint8_t> sine = SineBytes(22050, 22050 * 2, 440.0);
    MixerSourceVoice* voice = mixer.CreateSourceVoice(Mono16(22050), nullptr, nullptr, 8.0f);
    ASSERT_NE(nullptr, voice);
    ASSERT_EQ(0, voice->SubmitBuffer(Whole(sine)));
    voice->SetFrequencyRatio(1.5f);
    voice->Start();
    std::vector<float> out(RATE * 2);
    mixer.Render(out.data(), RATE);
    const std::vector<float> left = Left(out);
    // Rising zero crossings over the second half second.
    int crossings = 0;
    for (uint32_t i = RATE / 2; i < RATE; ++i)
        crossings += left[i - 1] < 0.0f && left[i] >= 0.0f;
    EXPECT_NEAR(660.0, crossings * 2.0, 2.0);
    // The clamp keeps a ratio within the voice's range.
    voice->SetFrequencyRatio(100.0f);
    EXPECT_EQ(8.0f, voice->GetFrequencyRatio());
    voice->SetFrequencyRatio(0.0f);
    EXPECT_EQ(Varn::MIXER_MIN_FREQUENCY_RATIO, voice->GetFrequencyRatio());
}

TEST(AudioMixer, ReportsComeInQueueOrderOutsideTheLock)
{
    AudioMixer mixer(2, RATE);
    Recorder recorder;
    MixerSourceVoice* voice = mixer.CreateSourceVoice(Mono16(RATE), &recorder, nullptr, 8.0f);
    recorder.voice = voice;
    const std::vector<uint8_t> bytes = SineBytes(RATE, 100, 1000.0);
    for (uintptr_t i = 0; i < 4; ++i)
        ASSERT_EQ(0, voice->SubmitBuffer(
                         Whole(bytes, i == 3 ? Varn::MIXER_END_OF_STREAM : 0, reinterpret_cast<void*>(i))));
    EXPECT_EQ(4u, voice->GetQueuedBufferCount());
    voice->Start();
    std::vector<float> out(1000 * 2);
    mixer.Render(out.data(), 1000);
    EXPECT_EQ("start0 end0 start1 end1 start2 end2 start3 end3 stream-end", recorder.events);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), recorder.queuedAtEnds);
    // Every frame of the four buffers played, one after another.
    const std::vector<float> left = Left(out);
    for (uint32_t i = 0; i < 400; ++i)
        ASSERT_FLOAT_EQ(Sample(bytes, i % 100), left[i + 1]) << i;
    EXPECT_EQ(0.0f, left[401]);
    EXPECT_EQ(400u, voice->GetFramesPlayed());
}

TEST(AudioMixer, AFlushReportsEachDroppedBufferAfterTheNextPass)
{
    AudioMixer mixer(2, RATE);
    Recorder recorder;
    MixerSourceVoice* voice = mixer.CreateSourceVoice(Mono16(RATE), &recorder, nullptr, 8.0f);
    const std::vector<uint8_t> bytes = SineBytes(RATE, 100, 1000.0);
    for (uintptr_t i = 0; i < 3; ++i)
        voice->SubmitBuffer(Whole(bytes, 0, reinterpret_cast<void*>(i)));
    std::vector<float> out(50 * 2);

    // Running: the buffer begun plays on.
    voice->Start();
    mixer.Render(out.data(), 50);
    EXPECT_EQ("start0", recorder.events);
    voice->FlushBuffers();
    EXPECT_EQ(1u, voice->GetQueuedBufferCount());
    EXPECT_EQ("start0", recorder.events);
    mixer.Render(out.data(), 50);
    EXPECT_EQ("start0 end1 end2", recorder.events);
    mixer.Render(out.data(), 50);
    EXPECT_EQ("start0 end1 end2 end0", recorder.events);

    // Stopped: everything goes, and nothing of it sounds afterwards.
    recorder.events.clear();
    for (uintptr_t i = 3; i < 5; ++i)
        voice->SubmitBuffer(Whole(bytes, 0, reinterpret_cast<void*>(i)));
    mixer.Render(out.data(), 50);
    voice->Stop();
    voice->FlushBuffers();
    EXPECT_EQ(0u, voice->GetQueuedBufferCount());
    mixer.Render(out.data(), 50);
    EXPECT_EQ("start3 end3 end4", recorder.events);
    voice->Start();
    mixer.Render(out.data(), 50);
    for (float sample : out)
        ASSERT_EQ(0.0f, sample);
}

TEST(AudioMixer, LoopsPlayWithoutAGap)
{
    AudioMixer mixer(2, RATE);
    Recorder recorder;
    MixerSourceVoice* voice = mixer.CreateSourceVoice(Mono16(RATE), &recorder, nullptr, 8.0f);
    // 100 frames of lead-in, then one period of 480 frames that loops twice more.
    std::vector<uint8_t> bytes(100 * 2, 0);
    const std::vector<uint8_t> period = SineBytes(RATE, 480, 100.0);
    bytes.insert(bytes.end(), period.begin(), period.end());
    MixerBuffer buffer = Whole(bytes, Varn::MIXER_END_OF_STREAM);
    buffer.loopBegin = 100;
    buffer.loopLength = 480;
    buffer.loopCount = 2;
    ASSERT_EQ(0, voice->SubmitBuffer(buffer));
    voice->Start();
    std::vector<float> out(2000 * 2);
    mixer.Render(out.data(), 2000);
    const std::vector<float> left = Left(out);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(0.0f, left[i + 1]);
    for (uint32_t i = 0; i < 3 * 480; ++i)
        ASSERT_FLOAT_EQ(Sample(period, i % 480), left[101 + i]) << i;
    EXPECT_EQ(0.0f, left[101 + 3 * 480]);
    EXPECT_EQ("start0 loop0 loop0 end0 stream-end", recorder.events);

    // A region that cannot be played is refused.
    MixerBuffer bad = Whole(bytes);
    bad.loopBegin = 600;
    bad.loopCount = 1;
    EXPECT_EQ(Varn::MIXER_ERROR_INVALID_CALL, voice->SubmitBuffer(bad));
    bad = Whole(bytes);
    bad.playBegin = 500;
    bad.playLength = 100;
    EXPECT_EQ(Varn::MIXER_ERROR_INVALID_CALL, voice->SubmitBuffer(bad));
    bad = Whole(bytes);
    bad.audioBytes = 3;
    EXPECT_EQ(Varn::MIXER_ERROR_INVALID_CALL, voice->SubmitBuffer(bad));
}

TEST(AudioMixer, EightBitStereoGoesThroughTheMatrixAndTheGains)
{
    AudioMixer mixer(2, RATE);
    Varn::MixerSubmixVoice* bus = mixer.CreateSubmixVoice(2, RATE);
    Varn::MixerPcmFormat format;
    format.sampleRate = RATE;
    format.channels = 2;
    format.bitsPerSample = 8;
    MixerSourceVoice* voice = mixer.CreateSourceVoice(format, nullptr, bus, 8.0f);
    ASSERT_NE(nullptr, voice);
    // Left rises, right falls; unsigned samples around 128.
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < 64; ++i)
    {
        bytes.push_back(static_cast<uint8_t>(128 + i));
        bytes.push_back(static_cast<uint8_t>(128 - i));
    }
    ASSERT_EQ(0, voice->SubmitBuffer(Whole(bytes)));
    // The channels swapped, the right one at half; then the voice, bus and master gains.
    const float matrix[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    ASSERT_EQ(0, voice->SetOutputMatrix(2, 2, matrix));
    voice->SetVolume(0.5f);
    bus->SetVolume(0.5f);
    mixer.SetMasterVolume(2.0f);
    voice->Start();
    std::vector<float> out(100 * 2);
    mixer.Render(out.data(), 100);
    for (uint32_t i = 0; i < 64; ++i)
    {
        const float left = static_cast<float>(i) / 128.0f;
        const float right = -static_cast<float>(i) / 128.0f;
        ASSERT_FLOAT_EQ(right * 0.5f, out[2 * (i + 1)]) << i;
        ASSERT_FLOAT_EQ(left * 0.25f, out[2 * (i + 1) + 1]) << i;
    }
    EXPECT_EQ(0.0f, out[2 * 65]);
}

TEST(AudioMixer, RefusesWhatItCannotPlay)
{
    AudioMixer mixer(2, RATE);
    Varn::MixerPcmFormat format = Mono16(RATE);
    format.bitsPerSample = 24;
    EXPECT_EQ(nullptr, mixer.CreateSourceVoice(format, nullptr, nullptr, 8.0f));
    format = Mono16(RATE);
    format.channels = 9;
    EXPECT_EQ(nullptr, mixer.CreateSourceVoice(format, nullptr, nullptr, 8.0f));
    EXPECT_EQ(nullptr, mixer.CreateSubmixVoice(2, 44100));
    EXPECT_EQ(nullptr, mixer.CreateSubmixVoice(0, RATE));
    Varn::MixerSubmixVoice* bus = mixer.CreateSubmixVoice(2, RATE);
    ASSERT_NE(nullptr, bus);
    MixerSourceVoice* voice = mixer.CreateSourceVoice(Mono16(RATE), nullptr, bus, 8.0f);
    ASSERT_NE(nullptr, voice);
    const float matrix[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(Varn::MIXER_ERROR_INVALID_CALL, voice->SetOutputMatrix(2, 2, matrix));
    // A bus still fed by a voice stays.
    EXPECT_FALSE(mixer.DestroySubmixVoice(bus));
    mixer.DestroySourceVoice(voice);
    EXPECT_TRUE(mixer.DestroySubmixVoice(bus));
}
} // namespace
