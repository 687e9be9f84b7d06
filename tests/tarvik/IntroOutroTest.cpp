// labels: unit
// The story movies' screens on the sample data's definitions and subtitle
// files: which movie, text and sound track each campaign gets, how a key or
// the movie's end hands on (the mission resumes, the campaign's mission
// selection, the credits), and the music paused meanwhile.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "tarvik/ListenServerProbe.h"
#include "tarvik/MainMenuSupport.h"
#include "tarvik/SoundCallLog.h"
#include "tarvik/menu/screen/CreditsScreen.h"
#include "tarvik/menu/screen/IntroScreen.h"
#include "tarvik/menu/screen/OutroScreen.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <OgreResourceGroupManager.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using VarnTest::ListenServerProbe;

// The movie's end is the test's to say: there is no video playback here.
template <class Screen>
class TimedScreen : public Screen
{
public:
    using Screen::Screen;
    bool m_movieDone = false;

protected:
    bool IsMovieDone() const override { return m_movieDone; }
};
using TestIntro = TimedScreen<Tarvik::IntroScreen>;
using TestOutro = TimedScreen<Tarvik::OutroScreen>;

class IntroOutroTest : public VarnTest::MainMenuHarness
{
protected:
    IntroOutroTest()
    {
        // The outro's stand-in of the menu fixtures is loaded already.
        for (const char* file : {"gui/menu/intro.gui"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, ReadFile(VarnTest::GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        // The sample's subtitle files as the game finds them, by their names
        // (copied: the data folder's scripts would need a render system).
        const std::string root = VarnTest::MakeTempDir("intro_outro");
        std::system(("mkdir -p " + root + "/gui/menu && cp " + VarnTest::GameDataPath("gui/menu") +
                     "/*.srt " + root + "/gui/menu/")
                        .c_str());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("IntroOutroData", true);
        groups.addResourceLocation(root, "FileSystem", "IntroOutroData", true);
        groups.initialiseResourceGroup("IntroOutroData");
        for (const char* sound : {"video/intro", "video/outro", "video/intro_dlc_1", "video/outro_dlc_1",
                                  "video/intro_dlc_3", "video/outro_dlc_3"})
            m_sounds.rig.Define(sound, {(std::string(sound) + ".wav").c_str()});
        m_sounds.rig.cache->PrecacheAll();
        m_router.RegisterNode(&m_listenServer);
        AddLeadingPlayer(Player("anna", true));
    }
    ~IntroOutroTest() override
    {
        // The screens leave while the sounds they stop still exist.
        m_menu->CloseAll();
        m_router.UnregisterNode(&m_listenServer);
    }

    void SetCampaign(const char* campaign)
    {
        Tarvik::PlayerInfo leading = Leading();
        leading.SetCurrentCampaignName(campaign);
        AddLeadingPlayer(leading);
    }
    template <class Screen>
    Varn::SharedPtr<Screen> Add()
    {
        Varn::SharedPtr<Screen> screen = Varn::MakeShared<Screen>(m_players, m_root, m_sounds.library.get());
        m_menu->AddScreen(screen);
        return screen;
    }
    // Shows the screen and plays the menu for the seconds given.
    void Show(const char* name, float seconds)
    {
        m_menu->ShowScreen(name);
        Play(seconds);
        ASSERT_EQ(Current(*m_menu), name);
    }
    void Play(float seconds) { Steps(*m_menu, static_cast<int>(seconds / DT + 0.5f)); }
    // The subtitle line's text while it shows, else "".
    std::string Subtitle() const
    {
        Varn::MenuScreen* screen = m_menu->GetCurrentScreen();
        Varn::GuiGroup* root = screen != nullptr ? screen->GetRoot() : nullptr;
        auto* line = root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(root->GetItem("subtitle")) : nullptr;
        return line != nullptr && line->IsVisible() ? line->GetContent().c_str() : "";
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::RecordingSounds m_sounds;
    ListenServerProbe m_listenServer;
};

// The intro's black behind the movie is its full-size "bg_fade_0" quad, so
// the menu draws its background in that black (and logs no missing quad).
TEST_F(IntroOutroTest, TheIntroDarkensByAFullSizeFadeQuad)
{
    const auto* root = dynamic_cast<const Varn::GuiRootGroupDef*>(
        Varn::GuiDatabase::Instance()->GetDefinition(Tarvik::IntroScreen::NAME));
    ASSERT_NE(nullptr, root);
    const auto* fade = dynamic_cast<const Varn::GuiQuadDef*>(root->GetChildDef("bg_fade_0"));
    ASSERT_NE(nullptr, fade);
    EXPECT_EQ(fade->m_size[0], root->m_size[0]);
    EXPECT_EQ(fade->m_size[1], root->m_size[1]);
}

TEST_F(IntroOutroTest, EachCampaignGetsItsIntro)
{
    const auto intro = Add<TestIntro>();
    const struct
    {
        const char* campaign;
        const char* sound;
        const char* text;
        bool campaignIntro;
    } CASES[] = {
        {"main_story", "video/intro", "The outpost went quiet at dawn.", false},
        {"dlc_1_multiplayer", "video/intro_dlc_1", "Far to the south, a new signal.", true},
        // The main story's own text again after another campaign's.
        {"main_story", "video/intro", "The outpost went quiet at dawn.", true},
        {"dlc_3", "video/intro_dlc_3", "A cold wind over the northern ridge.", true},
    };
    for (const auto& c : CASES)
    {
        SetCampaign(c.campaign);
        m_sounds.Take();
        Show(Tarvik::IntroScreen::NAME, 1.0f);
        EXPECT_EQ(Subtitle(), c.text) << c.campaign;
        EXPECT_EQ((std::vector<std::string>{std::string("play ") + c.sound, "pause"}), m_sounds.Take())
            << c.campaign;
        EXPECT_EQ(intro->IsCampaignIntro(), c.campaignIntro) << c.campaign;
        m_menu->ShowScreen(Tarvik::MainMenuScreen::NAME);
        Steps(*m_menu, 3);
        const std::vector<std::string> left = m_sounds.Take();
        EXPECT_EQ(left.back(), "resume") << c.campaign;
        EXPECT_EQ(left.front(), "stop") << c.campaign;
    }
}

TEST_F(IntroOutroTest, TheMainStoryIntroEndsThePauseItWasShownThrough)
{
    const auto intro = Add<TestIntro>();
    SetCampaign("main_story");
    // Shown by the pause: no history. A key sends the resume to every node.
    Show(Tarvik::IntroScreen::NAME, 0.5f);
    intro->OnButtonDown(Varn::ControllerId(0, 0), 32);
    Play(0.1f);
    EXPECT_EQ(m_listenServer.m_resumed, 1);
    EXPECT_EQ(Pending(), "");
    // The movie's end hides the screen; its end sends the resume too.
    Play(0.5f);
    intro->m_movieDone = true;
    Steps(*m_menu, 1);
    EXPECT_GE(m_listenServer.m_resumed, 2);
    const int resumed = m_listenServer.m_resumed;
    // The local server closes the menu; the intro sends nothing more.
    m_menu->CloseAll();
    Play(0.5f);
    EXPECT_EQ(Current(*m_menu), "");
    EXPECT_LE(m_listenServer.m_resumed, resumed + 1);
}

TEST_F(IntroOutroTest, ADownloadableCampaignsIntroLeadsToItsMissionSelection)
{
    const auto intro = Add<TestIntro>();
    SetCampaign("dlc_1");
    m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>("gui/menu/mission_select"));
    ShowMainMenu("");
    Show(Tarvik::IntroScreen::NAME, 0.5f);
    intro->OnButtonDown(Varn::ControllerId(1, 0), 256);
    Steps(*m_menu, 1);
    EXPECT_EQ(Pending(), "gui/menu/mission_select");
    EXPECT_EQ(m_listenServer.m_resumed, 0);
}

TEST_F(IntroOutroTest, TheOutroEndsInTheCredits)
{
    const auto outro = Add<TestOutro>();
    m_menu->AddScreen(Varn::MakeShared<Tarvik::CreditsScreen>());
    const struct
    {
        const char* campaign;
        bool byKey;
        const char* sound;
        const char* text;
    } CASES[] = {
        {"main_story", true, "video/outro", "The valley holds."},
        {"dlc_1_multiplayer", false, "video/outro_dlc_1", "The southern signal is silent again."},
        {"dlc_3", false, "video/outro_dlc_3", "The ridge is quiet once more."},
        // A downloadable outro's text does not stay for the main story's.
        {"main_story", false, "video/outro", "The valley holds."},
    };
    for (const auto& c : CASES)
    {
        SetCampaign(c.campaign);
        outro->m_movieDone = false;
        m_sounds.Take();
        Show(Tarvik::OutroScreen::NAME, 1.0f);
        EXPECT_EQ(Subtitle(), c.text) << c.campaign;
        EXPECT_EQ(Pending(), "") << c.campaign;
        if (c.byKey)
            outro->OnKeyPressed(Varn::ControllerId(2, 0), 512);
        else
            outro->m_movieDone = true;
        Steps(*m_menu, 1);
        EXPECT_EQ(Pending(), Tarvik::OutroScreen::CREDITS) << c.campaign;
        EXPECT_EQ((std::vector<std::string>{std::string("play ") + c.sound, "pause", "stop", "resume"}),
                  m_sounds.Take())
            << c.campaign;
        Play(0.5f);
        EXPECT_EQ(Current(*m_menu), Tarvik::OutroScreen::CREDITS) << c.campaign;
    }
}
} // namespace
