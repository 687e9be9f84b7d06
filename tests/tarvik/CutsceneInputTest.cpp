// labels: unit
// The cut-scene input dispatcher through a two-player world: the rewind
// input of either player turns, tick by tick, into rewind speeds and the
// cut-scene element's indicator; every other input passes it by.
#include "tarvik/InputDispatchSupport.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudStatus.h"

#include "varn/app/config/Config.h"

namespace
{
using namespace VarnTest;

class CutsceneInputTest : public InputWorldTest
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Set("cutscene_rewind_speed", "0.25");
        InputWorldTest::SetUp();
        m_cutscene = dynamic_cast<Tarvik::HudCutscene*>(
            m_world->GetHudManager()->GetElement(Tarvik::HudCutscene::ELEMENT_ID).get());
        ASSERT_NE(nullptr, m_cutscene);
        m_dispatcher = new Tarvik::CutseneInputDispatcher(m_world.get(), &m_players);
        m_router->RegisterNode(m_dispatcher.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_dispatcher.get());
        m_dispatcher = nullptr;
        InputWorldTest::TearDown();
        m_config = nullptr;
        Varn::Config::Release();
    }

    // One tick of the server: the update, then the router delivers.
    std::vector<float> Tick()
    {
        m_recorder->m_speeds.clear();
        m_dispatcher->UpdateRewind();
        Flush();
        return m_recorder->m_speeds;
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Tarvik::HudCutscene* m_cutscene = nullptr;
    Varn::IntrusivePtr<Tarvik::CutseneInputDispatcher> m_dispatcher;
};

TEST_F(CutsceneInputTest, NothingHappensBeforeTheFirstRewindInput)
{
    m_dispatcher->SetRewindEnabled(true);
    m_cutscene->SetRewinding(true);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(m_cutscene->IsRewinding());

    // Other inputs, pressed or released, are not the rewind input.
    m_dispatcher->OnButtonDown(KEYBOARD_ID, KEY_SPACE);
    m_dispatcher->OnButtonUp(KEYBOARD_ID, KEY_ESCAPE);
    m_dispatcher->OnButtonDown(PAD_SECOND, PAD_BUTTON_A);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(m_cutscene->IsRewinding());
    EXPECT_EQ(0u, Controller(0).GetInputFlags());
    EXPECT_TRUE(m_recorder->m_pauses.empty());
}

TEST_F(CutsceneInputTest, HeldInputSendsTheSpeedEveryTickAndItsReleaseMinusOne)
{
    m_dispatcher->SetRewindEnabled(true);
    m_dispatcher->OnButtonDown(KEYBOARD_ID, KEY_R);
    EXPECT_EQ(std::vector<float>{0.25f}, Tick());
    EXPECT_TRUE(m_cutscene->IsRewinding());
    EXPECT_TRUE(m_dispatcher->IsRewinding());
    // A new speed in the configuration counts from the next tick.
    m_config->Set("cutscene_rewind_speed", "0.5");
    EXPECT_EQ(std::vector<float>{0.5f}, Tick());

    m_dispatcher->OnButtonUp(KEYBOARD_ID, KEY_R);
    EXPECT_EQ(std::vector<float>{-1.0f}, Tick());
    EXPECT_FALSE(m_cutscene->IsRewinding());
    // The released input keeps being announced while rewinding is enabled.
    EXPECT_EQ(std::vector<float>{-1.0f}, Tick());
}

TEST_F(CutsceneInputTest, HalfCountsAsHeld)
{
    m_dispatcher->SetRewindEnabled(true);
    m_dispatcher->HandleGameInput(PAD_SECOND, Tarvik::INPUT_REWIND, 0.5f, PAD_BUTTON_B);
    EXPECT_EQ(std::vector<float>{0.25f}, Tick());
    m_dispatcher->HandleGameInput(PAD_SECOND, Tarvik::INPUT_REWIND, 0.49f, PAD_BUTTON_B);
    EXPECT_EQ(std::vector<float>{-1.0f}, Tick());
}

TEST_F(CutsceneInputTest, DisabledRewindMovesTheIndicatorButPostsNothing)
{
    m_dispatcher->OnButtonDown(PAD_SECOND, PAD_BUTTON_B);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(m_cutscene->IsRewinding());
    m_dispatcher->OnButtonUp(PAD_SECOND, PAD_BUTTON_B);
    EXPECT_TRUE(Tick().empty());
    EXPECT_FALSE(m_cutscene->IsRewinding());
}

TEST_F(CutsceneInputTest, ASequenceStartingWhileTheInputIsHeldGetsTheSpeedAtOnce)
{
    // Not held yet: the start changes nothing.
    m_dispatcher->SetRewindEnabled(true);
    m_dispatcher->RefreshRewind();
    Flush();
    EXPECT_TRUE(m_recorder->m_speeds.empty());

    m_dispatcher->SetRewindEnabled(false);
    m_dispatcher->OnButtonDown(KEYBOARD_ID, KEY_R);
    Tick();
    m_cutscene->SetRewinding(false);
    m_dispatcher->SetRewindEnabled(true);
    m_dispatcher->RefreshRewind();
    Flush();
    EXPECT_EQ(std::vector<float>{0.25f}, m_recorder->m_speeds);
    EXPECT_TRUE(m_cutscene->IsRewinding());
}

TEST_F(CutsceneInputTest, UnownedDeviceGoesToTheWorldsLeaderOnly)
{
    m_dispatcher->OnButtonDown(PAD_NEW, PAD_BUTTON_B);
    Flush();
    // The world's record changed at once; the collection's did not.
    EXPECT_EQ((Varn::Vector<Varn::ControllerId>{PAD_NEW}), PlayerAt(0).GetInfo().GetDevices());
    EXPECT_EQ(Tarvik::PAD1, PlayerAt(0).GetInfo().GetControllerPreset());
    EXPECT_EQ((Varn::Vector<Varn::ControllerId>{KEYBOARD_ID, MOUSE_ID}), LeadingRecord().GetDevices());
    ASSERT_EQ(1u, m_recorder->m_changes.size());
    EXPECT_EQ(PlayerAt(0).GetInfo().id, m_recorder->m_changes[0].first);
    EXPECT_EQ(Tarvik::PAD1, m_recorder->m_changes[0].second);
    // The pad's press was the rewind input.
    m_dispatcher->SetRewindEnabled(true);
    EXPECT_EQ(std::vector<float>{0.25f}, Tick());
}
} // namespace
