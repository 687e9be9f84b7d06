// labels: unit
// The sound overlay over the recording back end: the panel's first line,
// one row and one marker per source of each emitter, the speaker gains of
// a positional source, the listener lines, and markers left over hidden.
#include <gtest/gtest.h>

#include <string>

#include "OverlaySupport.h"
#include "support/RecordingAudio.h"
#include "varn/gui/overlay/SoundGui.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/SoundDef.h"

namespace
{
using namespace Varn;

class SoundGuiTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        ASSERT_EQ(UtfString(SoundGui::GUI_NAME), LoadScreen("engine/sound.gui"));
        m_audio = IntrusivePtr<VarnTest::RecordingAudio>(new VarnTest::RecordingAudio(nullptr, 16, 2));
        m_gui.reset(new SoundGui(m_audio.get()));
        m_gui->SetScene(m_scene.get());
        m_gui->Show();
    }
    void TearDown() override
    {
        m_gui.reset();
        m_audio = nullptr;
        OverlayTestBase::TearDown();
    }

    IntrusivePtr<AudioSource> Source(const SoundDef& def)
    {
        AudioFormat mono;
        mono.sampleRate = 22050;
        mono.dataType = 1;
        mono.bitsPerSample = 16;
        mono.channels = 1;
        return IntrusivePtr<AudioSource>(new VarnTest::RecordingSource(&def, mono, 0, m_audio.get()));
    }
    void Frame()
    {
        GuiMatrix4 identity;
        m_gui->Update(0.033f, identity, identity);
    }
    std::string Panel() { return TextOf(m_gui->GetGroup(), "text"); }

    IntrusivePtr<VarnTest::RecordingAudio> m_audio;
    std::unique_ptr<SoundGui> m_gui;
};

TEST_F(SoundGuiTest, WithoutEmittersThePanelCountsNothing)
{
    Frame();
    EXPECT_EQ("Emitters: 0, spacial sources: 0\nMaster|SFX,Music,Dialog  1.00| 1.00, 1.00, 1.00\n\n",
              Panel());
    EXPECT_TRUE(m_gui->GetMarkers().empty());
    EXPECT_TRUE(m_gui->GetListedSources().empty());
}

TEST_F(SoundGuiTest, TwoSourcesOfOneEmitterGiveTwoMarkersAtOneSpot)
{
    const SoundDef hum(IdString("lamp_hum"));
    const SoundDef fire(IdString("fire_crackle"));
    AudioObject3d listener;
    m_audio->AddListener(listener);

    uint32_t id = 0;
    IntrusivePtr<AudioEmitter> lamp = m_audio->CreateEmitter(id);
    ASSERT_TRUE(lamp);
    lamp->SetPosition(Math::Vector3<float>(0.5f, -0.5f, -100.0f));
    IntrusivePtr<AudioSource> first = Source(hum);
    IntrusivePtr<AudioSource> second = Source(fire);
    lamp->AddSource(first, nullptr);
    lamp->AddSource(second, nullptr);
    // Straight ahead and far: half of the gain to each speaker.
    lamp->SetPosition(Math::Vector3<float>(0.0f, 0.0f, -100.0f));
    ASSERT_TRUE(m_audio->PositionSource(lamp, first));
    lamp->SetPosition(Math::Vector3<float>(0.5f, -0.5f, -100.0f));
    IntrusivePtr<AudioEmitter> silent = m_audio->CreateEmitter(id);
    silent->SetPosition(Math::Vector3<float>(-0.5f, 0.5f, -10.0f));

    Frame();
    const std::string panel = Panel();
    EXPECT_EQ(0u, panel.find("Emitters: 2, spacial sources: 3\n")) << panel;
    EXPECT_NE(
        std::string::npos,
        panel.find("                        lamp_hum (   0.5;  -0.5;-100.0) dist=100.0 FreqR=1.0 mtx{ 0.500 "
                   "0.500 } mtx.sum=1.00 * 1.00 (0.0dB)\n"))
        << panel;
    EXPECT_NE(std::string::npos,
              panel.find("fire_crackle (   0.5;  -0.5;-100.0) dist=100.0 FreqR=1.0 mtx{ 0.000 "
                         "0.000 } mtx.sum=0.00 * 1.00 (0.0dB)\n"))
        << "a source without a voice has no gains";
    EXPECT_EQ(std::string::npos, panel.find("STREAMS:")) << "the lists are for a game without listeners";

    ASSERT_EQ(3u, m_gui->GetMarkers().size());
    EXPECT_EQ(nullptr, m_gui->GetListedSources()[2]) << "the emitter without sources";
    GuiItem* m0 = m_gui->GetMarkers()[0];
    GuiItem* m1 = m_gui->GetMarkers()[1];
    EXPECT_EQ("m0", std::string(m0->GetName().c_str()));
    EXPECT_EQ("m1", std::string(m1->GetName().c_str()));
    EXPECT_EQ(m0->GetOffset().x, m1->GetOffset().x);
    EXPECT_EQ(m0->GetOffset().y, m1->GetOffset().y);
    // (0.5, -0.5) on the view is three quarters across and down the screen.
    EXPECT_FLOAT_EQ(0.75f * 1920.0f, m0->GetOffset().x);
    EXPECT_FLOAT_EQ(0.75f * 1080.0f, m0->GetOffset().y);
    EXPECT_EQ("lamp_hum", TextOf(dynamic_cast<GuiGroup*>(m0), "sound_id"));
    EXPECT_EQ("fire_crackle", TextOf(dynamic_cast<GuiGroup*>(m1), "sound_id"));
    EXPECT_EQ("", TextOf(dynamic_cast<GuiGroup*>(m_gui->GetMarkers()[2]), "sound_id"));
    EXPECT_TRUE(m_gui->GetMarkers()[2]->IsVisible());
    EXPECT_EQ("Listener#0: (0.0; 0.0; 0.0) Rot#0: (1.000; 0.000; 0.000; 0.000)",
              TextOf(m_gui->GetGroup(), "listener0"));

    // Fewer rows: the markers left over are hidden, and none is made anew.
    m_audio->DestroyEmitter(id);
    Frame();
    ASSERT_EQ(3u, m_gui->GetMarkers().size());
    EXPECT_TRUE(m0->IsVisible());
    EXPECT_FALSE(m_gui->GetMarkers()[2]->IsVisible());

    // Hidden, it lists nothing; shown again, it lists at the next frame.
    m_gui->Hide();
    EXPECT_TRUE(m_gui->GetListedSources().empty());
    Frame();
    EXPECT_TRUE(m_gui->GetListedSources().empty());
    m_gui->Show();
    Frame();
    EXPECT_EQ(2u, m_gui->GetListedSources().size());
}

TEST_F(SoundGuiTest, WithoutListenersThePlayingSourcesAreListed)
{
    const SoundDef music(IdString("music_track"));
    IntrusivePtr<AudioSource> track = Source(music);
    track->SetStreaming(true);
    track->SetVolume(0.5f);
    ASSERT_EQ(0, m_audio->PlaySource(track, AudioBus::MUSIC, false));
    Frame();
    const std::string panel = Panel();
    EXPECT_NE(std::string::npos, panel.find("STREAMS:\nmusic_track * 0.50 (-6.0dB)\n")) << panel;
    EXPECT_EQ(std::string::npos, panel.find("PRELOADED:")) << "no heading over an empty list";
    m_audio->StopAllSources();
}
} // namespace
