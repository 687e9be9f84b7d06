// labels: unit
// The music player on the recording back end, the back end's update as its
// clock: playlist switches with their fades, pausing and resuming, the next
// track after one ends, dialog ducking and the playlist listeners.
#include <gtest/gtest.h>

#include <string>

#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "varn/math/Random.h"

namespace
{
using Varn::AudioSource;
using Varn::IntrusivePtr;
using Varn::PlatformMusicPlayerBase;
using Varn::PlatformMusicPlayerEmulator;

class MusicPlayerTest : public testing::Test
{
protected:
    MusicPlayerTest() : m_rig(64, true)
    {
        Varn::Random::GetEngine().seed(104);
        Declare("A", {"a1.wav", "a2.wav"});
        Declare("B", {"b1.wav"});
        Declare("C", {"c1.wav"});
        Declare("music/mission", {"mission.wav"});
        Declare("music/mission_intense", {"intense.wav"});
        Player().AddPlaylist("empty");
        m_rig.library->Precache();
        m_rig.audio->SetMusicVolume(0.8f);
    }

    void Declare(const char* playlist, std::initializer_list<const char*> files)
    {
        Player().AddPlaylist(playlist);
        for (const char* file : files)
        {
            Player().AddFile(playlist, file);
            m_rig.PutWav(file, 0.1);
        }
    }
    PlatformMusicPlayerEmulator& Player()
    {
        return static_cast<PlatformMusicPlayerEmulator&>(*m_rig.audio->GetMusicPlayer());
    }
    // One tick of the back end, which runs the player.
    void Tick(float seconds) { m_rig.audio->Update(seconds); }
    float Volume() { return m_rig.audio->GetMusicVolume(); }
    std::string File() { return Player().GetCurrentFile().c_str(); }
    // The voice plays the track's buffers to their end.
    void FinishTrack()
    {
        IntrusivePtr<AudioSource> track = Player().GetSource();
        ASSERT_TRUE(track);
        auto* recorded = static_cast<VarnTest::RecordingSource*>(track.get());
        for (int i = 0; i < 20 && track->GetState() != AudioSource::STOPPED; ++i)
        {
            while (recorded->RaiseBufferEnd())
            {
            }
            Tick(0.05f);
        }
        ASSERT_EQ(AudioSource::STOPPED, track->GetState());
    }
    void Start(const char* playlist)
    {
        ASSERT_TRUE(m_rig.library->SelectMusicPlaylist(playlist, 2.0f));
        Tick(0.0f);
        ASSERT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());
    }

    VarnTest::SoundLibraryRig m_rig;
};

TEST_F(MusicPlayerTest, ASwitchFadesOutThenStartsTheNewPlaylistAtTheSavedVolume)
{
    Start("A");
    IntrusivePtr<AudioSource> first = Player().GetSource();
    EXPECT_TRUE(File() == "a1.wav" || File() == "a2.wav") << File();
    EXPECT_EQ(AudioSource::PLAYING, first->GetState());
    EXPECT_EQ(1, static_cast<int>(first->GetVoice()->bus));

    // The current playlist again: nothing happens.
    m_rig.library->SelectMusicPlaylist("A", 2.0f);
    EXPECT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());

    m_rig.library->SelectMusicPlaylist("B", 2.0f);
    EXPECT_EQ(PlatformMusicPlayerBase::SWITCHING, Player().GetState());
    for (float expected : {0.6f, 0.4f, 0.2f, 0.0f})
    {
        Tick(0.5f);
        EXPECT_NEAR(expected, Volume(), 1e-5f);
        EXPECT_EQ(first, Player().GetSource());
    }
    // The switch completes on the update after the fade reached 0.
    Tick(0.5f);
    EXPECT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());
    EXPECT_EQ("B", std::string(Player().GetPlaylist().c_str()));
    EXPECT_EQ("b1.wav", File());
    EXPECT_NEAR(0.8f, Volume(), 1e-6f);
    EXPECT_NE(AudioSource::PLAYING, first->GetState());
    EXPECT_NE(first, Player().GetSource());
}

TEST_F(MusicPlayerTest, APlaylistChosenDuringASwitchWinsWithoutRestartingTheFade)
{
    Start("C");
    const std::string before = VarnTest::LogText();
    m_rig.library->SelectMusicPlaylist("A", 2.0f);
    Tick(1.0f);
    m_rig.library->SelectMusicPlaylist("B", 2.0f);
    EXPECT_FLOAT_EQ(1.0f, Player().GetFadeRemaining());
    EXPECT_EQ("B", std::string(Player().GetPendingPlaylist().c_str()));
    Tick(1.0f);
    Tick(0.1f);
    EXPECT_EQ("B", std::string(Player().GetPlaylist().c_str()));
    EXPECT_EQ("b1.wav", File());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("SND|Music play: b1.wav of 'B' playlist.")) << log;
    EXPECT_EQ(std::string::npos, log.find("SND|Music play: a")) << log;
}

TEST_F(MusicPlayerTest, PauseFadesOutAndResumeBringsItBack)
{
    Start("A");
    IntrusivePtr<AudioSource> track = Player().GetSource();
    // Resumed during the fade-out: the saved volume at once, the track plays on.
    Player().Pause();
    EXPECT_EQ(PlatformMusicPlayerBase::FADING_OUT, Player().GetState());
    Tick(0.5f);
    EXPECT_NEAR(0.6f, Volume(), 1e-5f);
    Player().Resume();
    EXPECT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());
    EXPECT_NEAR(0.8f, Volume(), 1e-6f);
    EXPECT_EQ(AudioSource::PLAYING, track->GetState());

    // A full fade-out pauses the track and leaves the volume for the next start.
    Player().Pause();
    for (int i = 0; i < 4; ++i)
        Tick(0.5f);
    EXPECT_EQ(PlatformMusicPlayerBase::STOPPED, Player().GetState());
    EXPECT_EQ(AudioSource::PAUSED, track->GetState());
    EXPECT_NEAR(0.8f, Volume(), 1e-6f);
    Player().Resume();
    EXPECT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());
    EXPECT_EQ(AudioSource::PLAYING, track->GetState());
    EXPECT_EQ(track, Player().GetSource());
}

TEST_F(MusicPlayerTest, AnEndedTrackIsFollowedByAnotherOfThePlaylist)
{
    // One file: it plays again.
    Start("B");
    IntrusivePtr<AudioSource> first = Player().GetSource();
    const std::string before = VarnTest::LogText();
    FinishTrack();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("SND|Music restart."));
    ASSERT_TRUE(Player().GetSource());
    EXPECT_NE(first, Player().GetSource());
    EXPECT_EQ("b1.wav", File());
    EXPECT_EQ(PlatformMusicPlayerBase::PLAYING, Player().GetState());

    // Two files: they alternate.
    m_rig.library->SelectMusicPlaylist("A", 2.0f);
    for (int i = 0; i < 6; ++i)
        Tick(0.5f);
    ASSERT_EQ("A", std::string(Player().GetPlaylist().c_str()));
    std::string previous = File();
    for (int i = 0; i < 4; ++i)
    {
        FinishTrack();
        EXPECT_NE(previous, File());
        previous = File();
    }
}

TEST_F(MusicPlayerTest, DialogsDuckTheMusic)
{
    Start("A");
    Player().SetDialogMaxVolume(0.3f);
    Player().BeginDialog();
    EXPECT_NEAR(0.3f, Volume(), 1e-6f);
    Player().EndDialog();
    EXPECT_NEAR(0.8f, Volume(), 1e-6f);

    // A volume somebody set during the dialog stays.
    Player().BeginDialog();
    m_rig.audio->SetMusicVolume(0.5f);
    Player().EndDialog();
    EXPECT_NEAR(0.5f, Volume(), 1e-6f);
}

class IntensePlaylist : public Varn::PlatformMusicPlayerPlaylistChangeCallback
{
public:
    Varn::UtfString ResolvePlaylist(const Varn::UtfString& name) override
    {
        return name == "music/mission" ? Varn::UtfString("music/mission_intense") : name;
    }
    Varn::UtfString GetDebugText() override { return "intense\n"; }
};

TEST_F(MusicPlayerTest, AListenerReplacesThePlaylist)
{
    IntensePlaylist listener;
    Player().AddListener(&listener);
    const std::string before = VarnTest::LogText();
    Start("music/mission");
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("SelectPlaylist( music/mission )")) << log;
    EXPECT_NE(std::string::npos, log.find("  fadeTime = 2")) << log;
    EXPECT_EQ("intense.wav", File());
    EXPECT_EQ("PLAYING: music/mission_intense - intense.wav\nintense\n",
              std::string(Player().GetDebugText().c_str()));
    Player().RemoveListener(&listener);
    EXPECT_EQ("PLAYING: music/mission_intense - intense.wav\n", std::string(Player().GetDebugText().c_str()));
}

TEST_F(MusicPlayerTest, APlaylistWithoutFilesStartsNothing)
{
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(m_rig.library->SelectMusicPlaylist("empty", 2.0f));
    Tick(0.1f);
    EXPECT_FALSE(Player().GetSource());
    EXPECT_EQ(PlatformMusicPlayerBase::IDLE, Player().GetState());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("SND|Music playlist has no files: 'empty'"));
    // A playlist nobody declared: nothing either.
    m_rig.library->SelectMusicPlaylist("undeclared", 2.0f);
    Tick(0.1f);
    EXPECT_FALSE(Player().GetSource());
    // Then a real one plays.
    Start("C");
    EXPECT_EQ("c1.wav", File());
}
} // namespace
