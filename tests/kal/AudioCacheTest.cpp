// The audio cache: decoding files into buffers, making sources from
// definitions (instance limits, distance curves, files that could not be
// cached) and stopping, pausing and resuming its sources by bus.
#include <gtest/gtest.h>

#include <string>

#include "support/AudioTestFiles.h"
#include "support/LogCapture.h"
#include "support/RecordingAudio.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/xaudio2/DistanceCurveXAudio2.h"

using namespace Varn;

namespace
{
int g_checks = 0;

int32_t CountCheck(int32_t, const char*, const char*, const char*, int32_t)
{
    ++g_checks;
    return DeveloperBox::ANSWER_CONTINUE;
}

// The recording back end with the device back end's curves.
class CurvedAudio : public VarnTest::RecordingAudio
{
public:
    using RecordingAudio::RecordingAudio;
    int32_t Init(const SoundSettings& settings) override
    {
        RecordingAudio::Init(settings);
        m_curveFactory.reset(new DistanceCurveFactoryXAudio2(500.0f));
        SetDefaultDistanceCurve(130.0f, 0.25f);
        return 0;
    }
};

class AudioCacheTest : public testing::Test
{
protected:
    AudioCacheTest()
        : m_files(new VarnTest::MemoryFileSystem()), m_audio(new CurvedAudio(m_files, 16)),
          m_previousHook(DeveloperBox::SetTestHook(&CountCheck))
    {
        g_checks = 0;
        SoundDb::CreateInstance();
        SoundSettings settings;
        settings.m_enabled = false;
        m_audio->Init(settings);
        m_manager.reset(new AudioManager(m_audio.get()));
        m_files->Put("a.wav", VarnTest::PcmWav(1, VarnTest::Ramp(64)));
        m_files->Put("b.wav", VarnTest::PcmWav(1, VarnTest::Ramp(32, 7)));
    }
    ~AudioCacheTest() override
    {
        m_manager.reset();
        SoundDb::DestroyInstance();
        DeveloperBox::SetTestHook(m_previousHook);
    }

    SoundDef* Define(const char* name, const char* file, bool streaming = false, const char* group = "")
    {
        SoundDef* def = SoundDb::Instance()->AddSoundDef(IdString(name));
        def->m_streaming = streaming;
        def->m_group = IdString(group);
        def->AddFile(file);
        return def;
    }
    IntrusivePtr<AudioSource> Play(const SoundDef& def, AudioBus bus = AudioBus::SFX)
    {
        IntrusivePtr<AudioSource> source = m_manager->CreateSourceCopy(def, def.m_files[0]);
        if (source)
        {
            EXPECT_EQ(0, m_audio->PlaySource(source, bus, false));
        }
        return source;
    }
    // Lets the voices play out what they hold, so that stopping sources stop.
    void Drain()
    {
        for (int round = 0; round < 4; ++round)
        {
            for (const IntrusivePtr<AudioSource>& source : m_sources)
                static_cast<VarnTest::RecordingSource*>(source.get())->RaiseBufferEnd();
            m_audio->Update(0.01f);
        }
    }

    IntrusivePtr<VarnTest::MemoryFileSystem> m_files;
    IntrusivePtr<CurvedAudio> m_audio;
    std::unique_ptr<AudioManager> m_manager;
    std::vector<IntrusivePtr<AudioSource>> m_sources;
    DeveloperBox::TestHook m_previousHook;
};

TEST_F(AudioCacheTest, CachingLogsTheDecodedSizeAndPrecacheSumsIt)
{
    m_files->Put("big.wav", VarnTest::PcmWav(2, std::string(3 * 1024 * 1024, '\x01')));
    LogCapture logs;
    m_manager->CacheFile("big.wav");
    m_manager->CacheFile("missing.wav");
    // A WAV whose header is refused opens as a file of no samples.
    m_files->Put("bad.wav", "RIFF-and-no-wave-after-it");
    m_manager->CacheFile("bad.wav");
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("Audio: caching 'bad.wav', 0.0MB"));
    ASSERT_NE(nullptr, m_manager->FindBuffer("bad.wav"));
    EXPECT_EQ(0u, m_manager->FindBuffer("bad.wav")->GetSize());
    EXPECT_NE(std::string::npos, text.find("Audio: caching 'big.wav', 3.0MB"));
    EXPECT_NE(std::string::npos, text.find("Error: Unable to open audio file: missing.wav"));
    ASSERT_NE(nullptr, m_manager->FindBuffer("big.wav"));
    EXPECT_EQ(3u * 1024 * 1024, m_manager->FindBuffer("big.wav")->GetSize());
    EXPECT_EQ(nullptr, m_manager->FindBuffer("missing.wav"));
    EXPECT_EQ(3u * 1024 * 1024, m_manager->GetBytesCached());
}

TEST_F(AudioCacheTest, TheDefinitionTheDatabaseYieldsLastDecidesWhetherASharedFileIsCached)
{
    Define("one", "a.wav", false);
    Define("two", "a.wav", true);
    Define("three", "b.wav", false);
    bool lastStreams = false;
    for (const auto& entry : SoundDb::Instance()->GetSounds())
    {
        if (!entry.second.m_files.empty() && entry.second.m_files[0] == "a.wav")
            lastStreams = entry.second.m_streaming;
    }
    LogCapture logs;
    m_manager->PrecacheAll();
    const std::string text = logs.Take();
    EXPECT_EQ(lastStreams, m_manager->FindBuffer("a.wav") == nullptr);
    EXPECT_NE(nullptr, m_manager->FindBuffer("b.wav"));
    EXPECT_NE(std::string::npos, text.find("Audio cache size: 0.0MB"));

    // A second precache leaves the buffers that sources may be playing from.
    const AudioBuffer* before = m_manager->FindBuffer("b.wav");
    const uint64_t bytes = m_manager->GetBytesCached();
    m_manager->PrecacheAll();
    EXPECT_EQ(before, m_manager->FindBuffer("b.wav"));
    EXPECT_EQ(bytes, m_manager->GetBytesCached());
}

TEST_F(AudioCacheTest, TheInstanceLimitCountsLiveSourcesOfTheSameNameUntilTheFinishedAreRemoved)
{
    SoundDef* limited = Define("shot", "a.wav", false, "weapons");
    limited->m_instanceLimit = 2;
    SoundDef* other = Define("reload", "b.wav", false, "weapons");
    other->m_instanceLimit = 1;
    m_manager->PrecacheAll();
    m_sources.push_back(Play(*limited));
    m_sources.push_back(Play(*limited));
    ASSERT_TRUE(m_sources[0] && m_sources[1]);
    EXPECT_FALSE(m_manager->CreateSourceCopy(*limited, "a.wav"));
    // Another name of the group has its own count.
    m_sources.push_back(Play(*other));
    EXPECT_TRUE(m_sources[2]);
    EXPECT_EQ(3u, m_manager->GetGroupSourceCount(IdString("weapons")));

    m_manager->StopSound(IdString("shot"));
    Drain();
    EXPECT_EQ(AudioSource::STOPPED, m_sources[0]->GetState());
    // Stopped, but still held until the finished sources are dropped.
    EXPECT_FALSE(m_manager->CreateSourceCopy(*limited, "a.wav"));
    m_manager->RemoveFinishedSources();
    EXPECT_EQ(1u, m_manager->GetGroupSourceCount(IdString("weapons")));
    EXPECT_TRUE(m_manager->CreateSourceCopy(*limited, "a.wav"));
}

TEST_F(AudioCacheTest, ANonStreamedFileThatWasNotCachedGivesNoSource)
{
    SoundDef* def = Define("gone", "missing.wav", false);
    def->m_looping = true;
    m_manager->PrecacheAll();
    LogCapture logs;
    EXPECT_FALSE(m_manager->CreateSourceCopy(*def, "missing.wav"));
    EXPECT_NE(std::string::npos, logs.Take().find("SND ERROR @ CreateSourceCopy: gone looped "));
    EXPECT_EQ(0u, m_manager->GetLiveSourceCount());
}

TEST_F(AudioCacheTest, SourcesTakeTheDefinitionsGainLoopingAndCurve)
{
    SoundDef* def = Define("door", "a.wav");
    def->m_gain = 0.4f;
    def->m_looping = true;
    def->m_referenceDistance = 20.0f;
    def->m_rolloffFactor = 2.0f;
    m_manager->PrecacheAll();
    IntrusivePtr<AudioSource> source = m_manager->CreateSourceCopy(*def, "a.wav");
    ASSERT_TRUE(source);
    EXPECT_EQ(0.4f, source->GetVolume());
    EXPECT_TRUE(source->IsLooping());
    DistanceCurve* curve = m_audio->GetDistanceCurveFactory()->GetCurveById(source->GetCurveId());
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(20.0f, curve->GetReferenceDistance());
    EXPECT_EQ(2.0f, curve->GetRolloffFactor());
    EXPECT_EQ(m_audio->GetDistanceCurveFactory()->FindOrCreateCurveId(20.0f, 2.0f), source->GetCurveId());
}

TEST_F(AudioCacheTest, ParametersOutsideTheCurvesDomainAreLoggedAndTakeTheDefaultCurve)
{
    const struct
    {
        const char* name;
        float reference;
        float rolloff;
    } cases[] = {
        {"flat", 1.0f, 0.0f}, {"negative", 1.0f, -2.0f}, {"far", 600.0f, 1.0f}, {"zero", 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SoundDef* def = Define(c.name, "a.wav");
        def->m_referenceDistance = c.reference;
        def->m_rolloffFactor = c.rolloff;
    }
    m_manager->PrecacheAll();
    const uint32_t curvesBefore = m_audio->GetDistanceCurveFactory()->GetCurveCount();
    for (const auto& c : cases)
    {
        LogCapture logs;
        IntrusivePtr<AudioSource> source =
            m_manager->CreateSourceCopy(*SoundDb::Instance()->GetSoundDef(IdString(c.name)), "a.wav");
        ASSERT_TRUE(source) << c.name;
        EXPECT_EQ(m_audio->GetDefaultDistanceCurveId(), source->GetCurveId()) << c.name;
        EXPECT_NE(std::string::npos, logs.Take().find(std::string("Error: sound ") + c.name)) << c.name;
    }
    EXPECT_EQ(curvesBefore, m_audio->GetDistanceCurveFactory()->GetCurveCount());
    EXPECT_EQ(0, g_checks);
}

TEST_F(AudioCacheTest, PauseAndResumeFollowTheBus)
{
    SoundDef* effect = Define("effect", "a.wav");
    SoundDef* voice = Define("voice", "b.wav");
    m_manager->PrecacheAll();
    m_sources.push_back(Play(*effect, AudioBus::SFX));
    m_sources.push_back(Play(*voice, AudioBus::DIALOG));
    m_manager->PauseSources(AudioBus::ALL);
    EXPECT_EQ(AudioSource::PAUSED, m_sources[0]->GetState());
    EXPECT_EQ(AudioSource::PAUSED, m_sources[1]->GetState());
    m_manager->ResumeSources(AudioBus::SFX);
    EXPECT_NE(AudioSource::PAUSED, m_sources[0]->GetState());
    EXPECT_EQ(AudioSource::PAUSED, m_sources[1]->GetState());
    m_manager->StopSources(AudioBus::DIALOG);
    Drain();
    EXPECT_EQ(AudioSource::STOPPED, m_sources[1]->GetState());
    EXPECT_NE(AudioSource::STOPPED, m_sources[0]->GetState());
    m_manager->StopSources(AudioBus::ALL);
    Drain();
    EXPECT_EQ(AudioSource::STOPPED, m_sources[0]->GetState());
}
} // namespace

namespace
{
TEST_F(AudioCacheTest, SourcesTakeTheirPitchAndItsRuntimeControlFromTheDefinition)
{
    SoundDef* loop = Define("beam_loop", "a.wav");
    loop->m_freqRatio = 0.5f;
    SoundDef* fixed = Define("fixed_pitch", "b.wav");
    fixed->m_freqRatioRuntimeControl = false;
    m_manager->PrecacheAll();
    struct Case
    {
        const SoundDef* def;
        float base;
        float voiceAfterRuntime2;
    };
    // A pitch the game changes while the sound plays reaches the voice only
    // when the definition allows it.
    const Case cases[] = {{loop, 0.5f, 1.0f}, {fixed, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        IntrusivePtr<AudioSource> source = Play(*c.def);
        ASSERT_TRUE(source);
        m_sources.push_back(source);
        EXPECT_FLOAT_EQ(c.base, source->GetBaseFrequencyRatio()) << c.def->m_name.GetString();
        auto* voice = static_cast<VarnTest::FakeVoice*>(source->GetVoice().get());
        ASSERT_NE(nullptr, voice);
        EXPECT_FLOAT_EQ(c.base, voice->ratio);
        source->SetRuntimeFrequencyRatio(2.0f);
        EXPECT_FLOAT_EQ(c.voiceAfterRuntime2, voice->ratio) << c.def->m_name.GetString();
    }
}
} // namespace
