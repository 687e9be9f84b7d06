// labels: unit
// The device back end on made-up devices, its mixer rendered into memory:
// the choice of device and its channel layout, the failures that hand over
// to the silent back end, and what is heard: bus and master gains, 1 ms of
// silence before a buffer on a used voice, panning, a music switch's fade and
// an Ogg file streamed through the loader thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/AudioTestFiles.h"
#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/sound/AudioFileOgg.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/PlatformMusicPlayerEmulator.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/xaudio2/AudioSourceXAudio2.h"
#include "varn/sound/xaudio2/AudioVoiceXAudio2.h"
#include "varn/sound/xaudio2/AudioXAudio2.h"

namespace
{
using Varn::AudioBus;
using Varn::AudioDeviceOffline;
using Varn::AudioSource;
using Varn::AudioXAudio2;
using Varn::IntrusivePtr;

constexpr uint32_t RATE = 48000;

AudioDeviceOffline::Device Device(const char* name, uint32_t role, uint32_t channels = 2, uint32_t mask = 0x3,
                                  uint32_t rate = RATE, int32_t detailsStatus = 0)
{
    AudioDeviceOffline::Device device;
    device.details.displayName = name;
    device.details.role = role;
    device.details.channels = channels;
    device.details.sampleRate = rate;
    device.details.channelMask = mask;
    device.detailsStatus = detailsStatus;
    return device;
}

// Of one channel of interleaved frames.
float Rms(const std::vector<float>& samples, size_t first, size_t count, size_t channels = 1,
          size_t channel = 0)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double sample = samples[(first + i) * channels + channel];
        sum += sample * sample;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

// A back end on made-up devices; the test renders its mixer.
class Offline
{
public:
    explicit Offline(const Varn::Vector<AudioDeviceOffline::Device>& devices = {Device(
                         "Speakers", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL)},
                     int32_t startStatus = 0, uint16_t voices = 16)
        : files(new VarnTest::MemoryFileSystem())
    {
        device = new AudioDeviceOffline(devices);
        device->SetStartStatus(startStatus);
        audio = IntrusivePtr<AudioXAudio2>(
            new AudioXAudio2(files, voices, std::unique_ptr<Varn::AudioDevice>(device)));
    }
    // The preferred device's name; the loader runs on its own thread when enabled.
    int32_t Init(const char* deviceName = "invalid_name", bool threadedLoader = false)
    {
        Varn::SoundSettings settings;
        settings.m_deviceName = deviceName;
        settings.m_enabled = threadedLoader;
        return audio->Init(settings);
    }
    // Frames of the master's channels.
    std::vector<float> Render(uint32_t frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * audio->GetMixer()->GetChannelCount());
        audio->GetMixer()->Render(out.data(), frames);
        return out;
    }
    // A buffer source of 16-bit mono samples at 48 kHz.
    IntrusivePtr<AudioSource> BufferSource(const std::vector<int16_t>& samples, bool looping = false)
    {
        buffers.push_back(audio->CreateBuffer(VarnTest::Pcm16(1, RATE),
                                              static_cast<uint32_t>(samples.size() * 2), nullptr));
        Varn::AudioBuffer& buffer = *buffers.back();
        std::memcpy(buffer.GetData(), samples.data(), samples.size() * 2);
        buffer.MarkFilled(static_cast<uint32_t>(samples.size() * 2));
        IntrusivePtr<AudioSource> source = audio->CreateBufferSource(nullptr, &buffer, 0);
        source->SetLooping(looping);
        return source;
    }

    IntrusivePtr<VarnTest::MemoryFileSystem> files;
    // Owned by the back end.
    AudioDeviceOffline* device;
    IntrusivePtr<AudioXAudio2> audio;
    std::vector<std::unique_ptr<Varn::AudioBuffer>> buffers;
};

TEST(AudioXAudio2, ChoosesTheLastDeviceOfThePreferredNameElseTheLastDefaultOne)
{
    const Varn::Vector<AudioDeviceOffline::Device> devices = {
        Device("Speakers", 0),
        Device("Headset", Varn::AUDIO_DEVICE_ROLE_DEFAULT_GAME),
        Device("Speakers", 0, 2, 0x3, 44100),
        Device("Monitor", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL),
        Device("Broken", 0, 2, 0x3, RATE, -7),
    };
    struct Case
    {
        const char* preferred;
        uint32_t chosen;
    };
    for (const Case& c : {Case{"Speakers", 2}, Case{"Headset", 1}, Case{"speakers", 3}, Case{"", 3}})
    {
        SCOPED_TRACE(c.preferred);
        const std::string before = VarnTest::LogText();
        Offline rig(devices);
        ASSERT_EQ(0, rig.Init(c.preferred));
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(c.chosen, rig.audio->GetChosenDevice());
        EXPECT_EQ(static_cast<int32_t>(c.chosen), rig.device->GetOpenedIndex());
        EXPECT_EQ(rig.audio->GetDeviceDetails().sampleRate, rig.audio->GetMixer()->GetSampleRate());
        EXPECT_NE(std::string::npos, log.find("XAudio2 engine started. Detected 4/5 devices:")) << log;
        EXPECT_NE(std::string::npos, log.find(" (#3) Monitor <default>")) << log;
        EXPECT_NE(std::string::npos, log.find("Failed acquiring device #4, details: fffffff9")) << log;
    }
    // Without a default game device the first one plays.
    Offline plain({Device("A", 0), Device("B", Varn::AUDIO_DEVICE_ROLE_DEFAULT_CONSOLE)});
    ASSERT_EQ(0, plain.Init());
    EXPECT_EQ(0u, plain.audio->GetChosenDevice());
}

TEST(AudioXAudio2, TheDevicesChannelsGiveTheLayoutAndTheLowFrequencyChannel)
{
    struct Case
    {
        uint32_t channels;
        uint32_t mask;
        const char* line;
        int32_t lowFrequency;
        uint32_t outputs;
    };
    const Case cases[] = {
        {6, 0x3F, "Initializing XAudio2. Channels: 5.1; Sample rate: 44100Hz", 3, 6},
        {3, 0xB, "Initializing XAudio2. Channels: 2.1; Sample rate: 44100Hz", 2, 3},
        {2, 0x3, "Initializing XAudio2. Channels: 2.0; Sample rate: 44100Hz", -1, 2},
        {10, 0x63F, "Initializing XAudio2. Channels: 7.1; Sample rate: 44100Hz", 3, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        const std::string before = VarnTest::LogText();
        Offline rig({Device("Out", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL, c.channels, c.mask, 44100)});
        ASSERT_EQ(0, rig.Init());
        const std::string log = VarnTest::LogSince(before);
        EXPECT_NE(std::string::npos, log.find(c.line)) << log;
        EXPECT_EQ(c.lowFrequency, rig.audio->GetLowFrequencyChannel());
        EXPECT_EQ(c.outputs, rig.audio->GetOutputChannelCount());
        EXPECT_EQ(c.outputs, rig.device->GetOpenedChannels());
        EXPECT_EQ(c.channels > 8, log.find("Warning: Audio device output channels count out of limit: 10") !=
                                      std::string::npos)
            << log;
        for (AudioBus bus : {AudioBus::SFX, AudioBus::MUSIC, AudioBus::DIALOG})
        {
            ASSERT_NE(nullptr, rig.audio->GetBusVoice(bus));
            EXPECT_EQ(c.outputs, rig.audio->GetBusVoice(bus)->GetChannelCount());
        }
        // A voice's level matrix fits the mixer's voice.
        IntrusivePtr<AudioSource> source = rig.BufferSource(std::vector<int16_t>(480, 1000));
        ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, false));
        float matrix[64] = {};
        static_cast<Varn::AudioVoiceXAudio2*>(source->GetVoice().get())
            ->GetSourceVoice()
            ->GetOutputMatrix(matrix);
        EXPECT_EQ(1.0f, matrix[0]);
        EXPECT_EQ(c.outputs > 3 ? 1.0f : 0.0f, matrix[3]);
    }
}

TEST(AudioXAudio2, FailuresLeaveInitNonZeroAndTheEngineReleased)
{
    {
        const std::string before = VarnTest::LogText();
        Offline rig({Device("Out", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL)}, -9);
        EXPECT_FALSE(rig.audio->HasEngine());
        EXPECT_NE(0, rig.Init());
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Failed to init XAudio2 engine: -9"));
    }
    {
        // The device cannot be opened: ten tries 10 ms apart.
        const std::string before = VarnTest::LogText();
        Offline rig;
        rig.device->SetOpenStatus(-4);
        EXPECT_EQ(-4, rig.Init());
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(10u, rig.device->GetOpenAttempts());
        EXPECT_NE(std::string::npos,
                  log.find("Failed creating mastering voice, attempt #10, error code: fffffffc"));
        EXPECT_NE(std::string::npos, log.find("Failed creating mastering voice: fffffffc"));
        EXPECT_FALSE(rig.audio->HasEngine());
        EXPECT_EQ(nullptr, rig.audio->GetMixer());
    }
    {
        // Its details cannot be read.
        Offline rig({Device("Out", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL, 2, 0x3, RATE, -3)});
        EXPECT_EQ(-3, rig.Init());
        EXPECT_FALSE(rig.audio->HasEngine());
    }
    {
        // A bus that cannot be made: no voice would have a bus to feed.
        const std::string before = VarnTest::LogText();
        Offline rig({Device("Mute", Varn::AUDIO_DEVICE_ROLE_DEFAULT_ALL, 0, 0)});
        EXPECT_NE(0, rig.Init());
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Failed creating bus voice #0"));
        EXPECT_FALSE(rig.audio->HasEngine());
        EXPECT_EQ(nullptr, rig.audio->GetBusVoice(AudioBus::SFX));
        EXPECT_FALSE(rig.audio->CreateVoice(VarnTest::Pcm16(1, RATE), AudioBus::SFX, false));
    }
}

TEST(AudioXAudio2, ALostOutputIsLoggedOnceAsACriticalError)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    const std::string before = VarnTest::LogText();
    rig.audio->Update(0.01f);
    rig.device->SetOutputStatus(-4);
    rig.audio->Update(0.01f);
    rig.audio->Update(0.01f);
    const std::string log = VarnTest::LogSince(before);
    const std::string line = "Error: XAudio2 critical error: -4";
    const size_t at = log.find(line);
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find("critical error", at + line.size())) << log;
    // Nothing is restarted: the back end carries on over the lost output.
    EXPECT_TRUE(rig.audio->HasEngine());
    EXPECT_NE(nullptr, rig.audio->GetMixer());
}

TEST(AudioXAudio2, BusAndMasterGainsScaleWhatIsHeard)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    IntrusivePtr<AudioSource> source = rig.BufferSource(VarnTest::Sine(1, RATE, 4800, 500.0), true);
    ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, false));
    const float full = Rms(rig.Render(4800), 0, 4800, 2);
    EXPECT_NEAR(0.5 / std::sqrt(2.0), full, 0.005);
    struct Case
    {
        float sfx;
        float music;
        float master;
        float factor;
    };
    for (const Case& c : {Case{0.5f, 1.0f, 1.0f, 0.5f}, Case{0.5f, 0.0f, 0.5f, 0.25f},
                          Case{1.0f, 1.0f, 0.2f, 0.2f}, Case{0.0f, 1.0f, 1.0f, 0.0f}})
    {
        rig.audio->SetSfxVolume(c.sfx);
        rig.audio->SetMusicVolume(c.music);
        rig.audio->SetMasterVolume(c.master);
        EXPECT_NEAR(full * c.factor, Rms(rig.Render(4800), 0, 4800, 2), 0.002) << c.sfx << " " << c.master;
    }
    // A paused output is silent and plays on.
    rig.audio->SetSfxVolume(1.0f);
    rig.audio->SetMasterVolume(1.0f);
    rig.audio->PauseOutput();
    EXPECT_EQ(0.0f, Rms(rig.Render(4800), 0, 4800, 2));
    rig.audio->ResumeOutput();
    EXPECT_NEAR(full, Rms(rig.Render(4800), 0, 4800, 2), 0.005);
}

// The first frame of the render that is not silent.
size_t FirstSound(const std::vector<float>& stereo)
{
    for (size_t i = 0; i < stereo.size() / 2; ++i)
    {
        if (stereo[2 * i] != 0.0f)
            return i;
    }
    return stereo.size();
}

TEST(AudioXAudio2, ABufferOnAUsedVoiceFollows1MsOfSilence)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    const std::vector<int16_t> level(1000, 16384);
    size_t first[2];
    for (int play = 0; play < 2; ++play)
    {
        IntrusivePtr<AudioSource> source = rig.BufferSource(level);
        ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, false));
        EXPECT_EQ(1u, rig.audio->GetUsedVoiceCount());
        const std::vector<float> out = rig.Render(2000);
        first[play] = FirstSound(out);
        // The buffer's end (after the silence's, on the used voice) and the
        // stream's end came back; the update then stops the source.
        EXPECT_EQ(static_cast<uint32_t>(play + 1), source->GetPlayedCount());
        rig.audio->Update(0.01f);
        EXPECT_EQ(AudioSource::STOPPED, source->GetState());
        EXPECT_EQ(1u, rig.audio->GetFreeVoiceCount());
        EXPECT_EQ(play == 1, static_cast<Varn::AudioSourceXAudio2&>(*source).GetPrimingBuffer() != nullptr);
    }
    EXPECT_EQ(1u, first[0]);
    EXPECT_EQ(first[0] + RATE / 1000, first[1]);
}

TEST(AudioXAudio2, ALoopingMemorySoundIsSubmittedOnceAndLoopsWithoutAGap)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    // One period of a 100 Hz tone at the output rate.
    const std::vector<int16_t> period = VarnTest::Sine(1, RATE, 480, 100.0);
    IntrusivePtr<AudioSource> source = rig.BufferSource(period, true);
    ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, false));
    const std::vector<float> out = rig.Render(480 * 5);
    for (size_t i = 0; i + 1 < 480 * 5; ++i)
        ASSERT_FLOAT_EQ(period[i % 480] / 32768.0f, out[2 * (i + 1)]) << i;
    EXPECT_EQ(1u, source->GetQueuedBufferCount());
    EXPECT_EQ(0u, source->GetPlayedCount());
    rig.audio->Update(0.01f);
    EXPECT_EQ(AudioSource::PLAYING, source->GetState());
    // Stopped, it ends at once and its voice goes back to the pool.
    rig.audio->StopSource(source);
    rig.audio->Update(0.01f);
    EXPECT_EQ(AudioSource::STOPPED, source->GetState());
    EXPECT_EQ(0u, rig.audio->GetUsedVoiceCount());
}

TEST(AudioXAudio2, AnEmitterRightOfTheListenerIsLouderOnTheRight)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    rig.audio->SetDistanceScale(500.0f);
    rig.audio->AddListener(Varn::AudioObject3d());
    IntrusivePtr<AudioSource> source = rig.BufferSource(VarnTest::Sine(1, RATE, 4800, 500.0), true);
    uint32_t id = 0;
    IntrusivePtr<Varn::AudioEmitter> emitter = rig.audio->CreateEmitter(id);
    ASSERT_TRUE(emitter);
    emitter->AddSource(source, nullptr);
    // Right of a listener facing -Z, and far enough to be panned fully.
    emitter->SetPosition(Varn::Math::Vector3<float>(90.0f, 0.0f, -30.0f));
    ASSERT_TRUE(rig.audio->PositionSource(emitter, source));
    ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, true));
    rig.audio->Update(0.01f);
    float gains[8] = {};
    rig.audio->PanForListener(rig.audio->GetListener(0), *emitter, gains);
    ASSERT_GT(gains[1], gains[0]);
    const std::vector<float> out = rig.Render(4800);
    const float sourceRms = static_cast<float>(0.5 / std::sqrt(2.0));
    EXPECT_NEAR(sourceRms * gains[0], Rms(out, 0, 4800, 2), 0.003);
    EXPECT_NEAR(sourceRms * gains[1], Rms(out, 0, 4800, 2, 1), 0.003);
}

TEST(AudioXAudio2, AMusicSwitchFadesOverTwoSecondsThenPlaysTheNewPlaylist)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init());
    Varn::SoundDb::CreateInstance();
    {
        Varn::AudioManager cache(rig.audio.get());
        Varn::SoundLibrary library(&cache);
        auto& player = static_cast<Varn::PlatformMusicPlayerEmulator&>(*rig.audio->GetMusicPlayer());
        const std::pair<const char*, double> playlists[] = {{"A", 440.0}, {"B", 660.0}};
        for (const auto& playlist : playlists)
        {
            const std::string file = std::string(playlist.first) + ".wav";
            player.AddPlaylist(playlist.first);
            player.AddFile(playlist.first, file.c_str());
            const std::vector<int16_t> sine = VarnTest::Sine(1, 22050, 22050 * 5, playlist.second);
            rig.files->Put(file, VarnTest::PcmWav(1, std::string(reinterpret_cast<const char*>(sine.data()),
                                                                 sine.size() * 2)));
        }
        library.Precache();
        rig.audio->SetMusicVolume(0.8f);
        ASSERT_TRUE(library.SelectMusicPlaylist("A", 2.0f));

        // One 10 ms step: the update, the loader's reads (on this thread), the mix.
        std::vector<float> heard;
        auto step = [&]()
        {
            rig.audio->Update(0.01f);
            for (int i = 0; i < 100 && player.GetSource() && player.GetSource()->HasPendingBuffers(); ++i)
                rig.audio->Update(0.0f);
            const std::vector<float> out = rig.Render(480);
            heard.insert(heard.end(), out.begin(), out.end());
        };
        for (int i = 0; i < 100; ++i)
            step();
        ASSERT_EQ("A", std::string(player.GetCurrentPlaylist().c_str()));
        const float before = Rms(heard, 24000, 24000, 2);
        EXPECT_NEAR(0.8 * 0.5 / std::sqrt(2.0), before, 0.01);

        ASSERT_TRUE(library.SelectMusicPlaylist("B", 2.0f));
        const size_t switched = heard.size() / 2;
        for (int i = 0; i < 300; ++i)
            step();
        // The volume falls along the ramp: at t seconds (2 - t) / 2 of it.
        for (double t : {0.25, 0.5, 1.0, 1.5, 1.75})
        {
            const size_t at = switched + static_cast<size_t>((t - 0.05) * RATE);
            EXPECT_NEAR((2.0 - t) / 2.0, Rms(heard, at, 4800, 2) / before, 0.03) << t;
        }
        EXPECT_EQ("B", std::string(player.GetCurrentPlaylist().c_str()));
        EXPECT_NEAR(1.0, Rms(heard, switched + static_cast<size_t>(2.5 * RATE), 24000, 2) / before, 0.03);
        player.Detach();
        library.StopAll();
        for (int i = 0; i < 10; ++i)
            step();
    }
    Varn::SoundDb::DestroyInstance();
}

// The decoded samples of an Ogg Vorbis file, as the engine's reader gives them.
std::vector<int16_t> Decode(const std::string& bytes)
{
    IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Seek(0, 0);
    Varn::AudioFileOgg file(stream, nullptr);
    std::vector<int16_t> samples(static_cast<size_t>(file.GetSize()) / 2);
    int32_t read = 0;
    while (read < file.GetSize())
    {
        const int32_t n = file.Read(reinterpret_cast<char*>(samples.data()) + read, file.GetSize() - read);
        if (n <= 0)
            break;
        read += n;
    }
    samples.resize(static_cast<size_t>(read) / 2);
    return samples;
}

TEST(AudioXAudio2, AnOggStreamedThroughTheLoaderThreadPlaysItsDecodedSamples)
{
    Offline rig;
    ASSERT_EQ(0, rig.Init("invalid_name", true));
    ASSERT_TRUE(rig.audio->GetLoader()->IsThreaded());
    const std::string ogg = VarnTest::EncodeVorbis(VarnTest::Sine(1, RATE, RATE * 3, 330.0), 1, RATE);
    ASSERT_FALSE(ogg.empty());
    const std::vector<int16_t> expected = Decode(ogg);
    // Three stream buffers' worth.
    ASSERT_GT(expected.size() * 2, 2u * 131072u);
    rig.files->Put("sound/long.ogg", ogg);
    Varn::SoundDb::CreateInstance();
    std::vector<float> heard;
    {
        Varn::SoundDef& def = *Varn::SoundDb::Instance()->AddSoundDef(Varn::IdString("long"));
        def.m_streaming = true;
        def.AddFile("sound/long.ogg");
        Varn::AudioManager cache(rig.audio.get());
        IntrusivePtr<AudioSource> source = cache.CreateSourceCopy(def, "sound/long.ogg");
        ASSERT_TRUE(source);
        ASSERT_EQ(0, rig.audio->PlaySource(source, AudioBus::SFX, false));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (source->GetState() != AudioSource::STOPPED && std::chrono::steady_clock::now() < deadline)
        {
            rig.audio->Update(0.01f);
            // The voice is fed before it plays on: a buffer on its way from
            // the loader is waited for.
            if (source->HasPendingBuffers() || source->GetState() == AudioSource::STARTING)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::vector<float> out = rig.Render(480);
            for (size_t i = 0; i < out.size(); i += 2)
                heard.push_back(out[i]);
        }
        ASSERT_EQ(AudioSource::STOPPED, source->GetState());
        EXPECT_EQ(3u, source->GetPlayedCount());
    }
    Varn::SoundDb::DestroyInstance();
    ASSERT_GT(heard.size(), expected.size());
    EXPECT_EQ(0.0f, heard[0]);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_FLOAT_EQ(static_cast<float>(expected[i]) / 32768.0f, heard[i + 1]) << i;
    for (size_t i = expected.size() + 1; i < heard.size(); ++i)
        ASSERT_EQ(0.0f, heard[i]) << i;
}
} // namespace
