// labels: unit
// The audio core over the recording back end and the silent one: the voice
// pool and its limit, playing and resuming sources, bus volumes, shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "varn/sound/AudioNull.h"

namespace
{
using Varn::AudioBus;
using Varn::AudioSource;
using VarnTest::Pcm16;
using VarnTest::RecordingSource;

Varn::IntrusivePtr<RecordingSource> BufferSource(Varn::AudioBase& audio, Varn::AudioBuffer& buffer)
{
    Varn::IntrusivePtr<Varn::AudioSource> created = audio.CreateBufferSource(nullptr, &buffer, 1);
    return Varn::IntrusivePtr<RecordingSource>(static_cast<RecordingSource*>(created.get()));
}

TEST(AudioCore, SoundEffectsLeaveTheLastFiveVoices)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 250));
    std::vector<Varn::IntrusivePtr<Varn::AudioVoice>> held;
    while (Varn::IntrusivePtr<Varn::AudioVoice> voice = audio->AcquireVoice(Pcm16(1), AudioBus::SFX, false))
        held.push_back(voice);
    EXPECT_EQ(245u, held.size());
    EXPECT_EQ(245u, audio->GetUsedVoiceCount());
    EXPECT_EQ(5u, audio->GetAvailableVoiceCount());
    for (AudioBus bus :
         {AudioBus::MUSIC, AudioBus::DIALOG, AudioBus::MUSIC, AudioBus::MUSIC, AudioBus::DIALOG})
        EXPECT_NE(nullptr, audio->AcquireVoice(Pcm16(2), bus, false));
    EXPECT_EQ(nullptr, audio->AcquireVoice(Pcm16(2), AudioBus::MUSIC, false));
    EXPECT_EQ(250, audio->createdVoices);
}

TEST(AudioCore, ReleasedVoicesAreReusedAndDroppedWhenThePoolIsFull)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 8));
    Varn::AudioBuffer mono(Pcm16(1), 10);
    Varn::AudioBuffer stereo(Pcm16(2), 10);
    Varn::IntrusivePtr<RecordingSource> first = BufferSource(*audio, mono);
    ASSERT_TRUE(audio->AssignVoice(first, AudioBus::SFX, false));
    Varn::AudioVoice* voice = first->GetVoice().get();
    audio->ReleaseVoice(first);
    EXPECT_EQ(nullptr, first->GetVoice());
    EXPECT_EQ(1u, audio->GetFreeVoiceCount());
    EXPECT_EQ(0u, audio->GetUsedVoiceCount());

    // Same format, bus and placement: the kept voice.
    Varn::IntrusivePtr<RecordingSource> second = BufferSource(*audio, mono);
    ASSERT_TRUE(audio->AssignVoice(second, AudioBus::SFX, false));
    EXPECT_EQ(voice, second->GetVoice().get());
    EXPECT_EQ(1, audio->createdVoices);
    // Another bus: a new voice.
    Varn::IntrusivePtr<RecordingSource> third = BufferSource(*audio, mono);
    ASSERT_TRUE(audio->AssignVoice(third, AudioBus::DIALOG, false));
    EXPECT_EQ(2, audio->createdVoices);
    // A source already on the bus keeps its voice.
    EXPECT_TRUE(audio->AssignVoice(third, AudioBus::DIALOG, false));
    EXPECT_EQ(2u, audio->GetUsedVoiceCount());

    // A source that changes bus gives its old voice back.
    const std::string before = VarnTest::LogText();
    ASSERT_TRUE(audio->AssignVoice(third, AudioBus::MUSIC, false));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("SOUND: Warning: buss change"));
    EXPECT_EQ(2u, audio->GetUsedVoiceCount());
    EXPECT_EQ(1u, audio->GetFreeVoiceCount());

    // Pool of two, full: one used, one kept that fits nothing asked.
    Varn::IntrusivePtr<VarnTest::RecordingAudio> small(new VarnTest::RecordingAudio(nullptr, 2));
    Varn::IntrusivePtr<RecordingSource> a = BufferSource(*small, mono);
    Varn::IntrusivePtr<RecordingSource> b = BufferSource(*small, mono);
    ASSERT_TRUE(small->AssignVoice(a, AudioBus::MUSIC, false));
    ASSERT_TRUE(small->AssignVoice(b, AudioBus::MUSIC, false));
    small->ReleaseVoice(b);
    Varn::IntrusivePtr<RecordingSource> c = BufferSource(*small, stereo);
    ASSERT_TRUE(small->AssignVoice(c, AudioBus::MUSIC, false));
    EXPECT_EQ(3, small->createdVoices);
    EXPECT_EQ(0u, small->GetFreeVoiceCount());
    EXPECT_EQ(2u, small->GetUsedVoiceCount());
}

TEST(AudioCore, PlayAndResumeResults)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 1));
    Varn::AudioBuffer buffer(Pcm16(1), 10);
    EXPECT_EQ(1, audio->PlaySource(nullptr, AudioBus::SFX, false));

    // A limit of 1 leaves sound effects nothing: the pool refuses.
    Varn::IntrusivePtr<RecordingSource> effect = BufferSource(*audio, buffer);
    EXPECT_EQ(1, audio->PlaySource(effect, AudioBus::SFX, false));
    EXPECT_EQ(0u, audio->GetPlayingSourceCount());

    Varn::IntrusivePtr<RecordingSource> music = BufferSource(*audio, buffer);
    EXPECT_EQ(0, audio->PlaySource(music, AudioBus::MUSIC, false));
    EXPECT_EQ(AudioSource::PLAYING, music->GetState());
    EXPECT_EQ(1u, audio->GetPlayingSourceCount());
    // No voice left.
    Varn::IntrusivePtr<RecordingSource> late = BufferSource(*audio, buffer);
    EXPECT_EQ(2, audio->PlaySource(late, AudioBus::MUSIC, false));

    // Pause and resume on the voice.
    EXPECT_EQ(0, audio->PauseSource(music));
    EXPECT_EQ(AudioSource::PAUSED, music->GetState());
    EXPECT_EQ(0, audio->ResumeSource(music));
    EXPECT_EQ(AudioSource::PLAYING, music->GetState());

    // A stopped source without a voice: 2, and nothing logged.
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(2, audio->ResumeSource(late));
    EXPECT_TRUE(VarnTest::LogSince(before).empty());

    // The voice ends; the next update stops the source and frees its voice.
    music->OnVoiceEnd();
    audio->Update(0.016f);
    EXPECT_EQ(AudioSource::STOPPED, music->GetState());
    EXPECT_EQ(0u, audio->GetPlayingSourceCount());
    EXPECT_EQ(1u, audio->GetAvailableVoiceCount());
    EXPECT_EQ(0, audio->PlaySource(late, AudioBus::MUSIC, false));
}

TEST(AudioCore, BusVolumesAreClampedAndApplied)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 4));
    struct Case
    {
        void (Varn::AudioBase::*set)(float);
        float (Varn::AudioBase::*get)();
        int bus;
    };
    const Case cases[] = {{&Varn::AudioBase::SetSfxVolume, &Varn::AudioBase::GetSfxVolume, 0},
                          {&Varn::AudioBase::SetMusicVolume, &Varn::AudioBase::GetMusicVolume, 1},
                          {&Varn::AudioBase::SetDialogVolume, &Varn::AudioBase::GetDialogVolume, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bus);
        EXPECT_FLOAT_EQ(1.0f, (audio.get()->*c.get)());
        for (const std::pair<float, float>& value :
             {std::make_pair(1.5f, 1.0f), std::make_pair(-0.2f, 0.0f), std::make_pair(0.25f, 0.25f)})
        {
            audio->appliedBuses.clear();
            (audio.get()->*c.set)(value.first);
            EXPECT_FLOAT_EQ(value.second, (audio.get()->*c.get)());
            EXPECT_EQ(std::vector<int>{c.bus}, audio->appliedBuses);
        }
    }
}

TEST(AudioCore, ShutdownStopsEverythingAndReportsItsWait)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 8));
    Varn::AudioBuffer buffer(Pcm16(1), 10);
    Varn::IntrusivePtr<RecordingSource> music = BufferSource(*audio, buffer);
    int ended = 0;
    music->SetEndCallback(
        [&](AudioSource*)
        {
            ++ended;
            return 0;
        });
    ASSERT_EQ(0, audio->PlaySource(music, AudioBus::MUSIC, false));
    const std::string before = VarnTest::LogText();
    audio->Shutdown();
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("Audio shutdown starts...")) << log;
    EXPECT_NE(std::string::npos, log.find("Audio shutdown finished successfully in ~0ms\n")) << log;
    EXPECT_EQ(AudioSource::STOPPED, music->GetState());
    EXPECT_EQ(1, ended);
    EXPECT_EQ(0u, audio->GetUsedVoiceCount());
    EXPECT_EQ(0u, audio->GetFreeVoiceCount());
    EXPECT_EQ(0u, audio->GetPlayingSourceCount());
}

TEST(AudioCore, DestroyingAPlayingSourceIsReported)
{
    Varn::IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 8));
    Varn::AudioBuffer buffer(Pcm16(1), 10);
    Varn::IntrusivePtr<Varn::AudioSource> source = audio->CreateBufferSource(nullptr, &buffer, 1);
    source->SetFileName("sound/loop.wav");
    ASSERT_EQ(0, audio->PlaySource(source, AudioBus::SFX, false));
    const std::string before = VarnTest::LogText();
    audio->DestroySource(source);
    EXPECT_EQ(nullptr, source);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Error: destroying not-stopped sound source: sound/loop.wav"));
    // Still in the table until it is purged.
    EXPECT_EQ(1u, audio->GetPlayingSourceCount());
    EXPECT_TRUE(audio->PurgeSources(false));
    EXPECT_FALSE(audio->PurgeSources(true));
    EXPECT_EQ(0u, audio->GetPlayingSourceCount());
}

TEST(AudioNull, PlaysNothingAndNeverFails)
{
    Varn::IntrusivePtr<Varn::AudioNull> audio(new Varn::AudioNull(nullptr));
    Varn::SoundSettings settings;
    settings.m_enabled = false;
    EXPECT_EQ(0, audio->Init(settings));
    ASSERT_NE(nullptr, audio->GetLoader());
    ASSERT_NE(nullptr, audio->GetStreamFactory());
    EXPECT_FALSE(audio->GetLoader()->IsThreaded());

    std::unique_ptr<Varn::AudioBuffer> buffer = audio->CreateBuffer(Pcm16(2), 100000, nullptr);
    EXPECT_EQ(1u, buffer->GetCapacity());
    EXPECT_EQ(0u, buffer->GetSize());
    Varn::IntrusivePtr<Varn::AudioSource> source = audio->CreateBufferSource(nullptr, buffer.get(), 5);
    EXPECT_EQ(2, source->GetFormat().channels);
    EXPECT_EQ(5u, source->GetFileKey());
    EXPECT_EQ(2, audio->PlaySource(source, AudioBus::SFX, false));
    EXPECT_EQ(nullptr, source->GetVoice());
    EXPECT_EQ(0u, audio->GetUsedVoiceCount());

    audio->SetMasterVolume(0.7f);
    EXPECT_EQ(0.0f, audio->GetMasterVolume());
    audio->SetMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(0.5f, audio->GetMusicVolume());
    audio->Update(0.016f);
    audio->Shutdown();
}
} // namespace
