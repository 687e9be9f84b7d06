// The difficulty screen's three roads: a new story from the main menu, a
// change from the mission selection, and a restart after a lost mission.
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/menu/screen/DifficultiesMenuScreen.h"
#include "varn/gui/GuiTextLine.h"

#include <gtest/gtest.h>

namespace
{
using Tarvik::DifficultyMenuScreen;

class DifficultyTest : public VarnTest::MissionMenusHarness
{
protected:
    DifficultyTest()
    {
        AddFlow(SixMissions("main_story"));
        AddFlow(SixMissions("dlc_2"));
        for (const char* name : {"gui/menu/mission_select", "gui/menu/mission_failed", "gui/menu/intro",
                                 "gui/menu/player_select", "gui/menu/settings"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_difficulty = Varn::MakeShared<DifficultyMenuScreen>(m_players, m_root);
        m_menu->AddScreen(m_difficulty);
    }
    // The difficulty screen opened from the named screen.
    void OpenFrom(const char* previous)
    {
        m_menu->ShowScreen(previous);
        Steps(*m_menu, 6);
        m_menu->ShowScreen(DifficultyMenuScreen::NAME);
        Steps(*m_menu, 6);
        ASSERT_EQ(Current(*m_menu), DifficultyMenuScreen::NAME);
    }
    Varn::GuiButtonNode* Entry(const char* name)
    {
        return dynamic_cast<Varn::GuiButtonNode*>(ListMachine(*m_difficulty)->FindNode(name));
    }
    std::string Info() const
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(m_difficulty->GetRoot()->GetItem("info.info"));
        return text != nullptr ? text->GetContent().c_str() : "";
    }

    Varn::SharedPtr<DifficultyMenuScreen> m_difficulty;
};

TEST_F(DifficultyTest, ANewStoryFromTheMainMenuStartsItsFirstMission)
{
    Lead("", {});
    const Varn::SharedPtr<VarnTest::TestMainMenu> mainMenu = ShowMainMenu("");
    mainMenu->OnNavEvent(mainMenu->GetRoot()->GetItem("b1_frame.main_story"),
                         Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    Steps(*m_menu, 6);
    ASSERT_EQ(Current(*m_menu), DifficultyMenuScreen::NAME);
    EXPECT_EQ(m_difficulty->GetNames().size(), 3u);
    // Nothing chosen yet: the database's current difficulty is focused.
    EXPECT_EQ(ListMachine(*m_difficulty)->GetSelectedNode()->GetItem().GetName(), "normal");
    EXPECT_EQ(Info(), "DIFFICULTY_normal_info");
    EXPECT_TRUE(Entry("hard")->GetPopupGuiId().empty());

    Press(*m_difficulty, *ListMachine(*m_difficulty), "hard");
    EXPECT_EQ(m_sent, std::vector<std::string>({"gameplay 0 m1"}));
    EXPECT_EQ(LeadProgress()->missionInProgress, "m1");
    EXPECT_EQ(LeadProgress()->difficulty, "hard");
    EXPECT_EQ(Leading().GetCurrentMissionName(), "m1");
}

TEST_F(DifficultyTest, FromTheMissionSelectionAChangeAsksFirstAndDropsTheMissionInProgress)
{
    const struct
    {
        const char* name;
        const char* choice;
        const char* difficulty;
        const char* inProgress;
    } cases[] = {{"changed", "hard", "hard", Tarvik::NO_MISSION_IN_PROGRESS.c_str()},
                 {"unchanged", "easy", "easy", "m2"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers();
        Lead("main_story", {{"m1", true}, {"m2", false}}, "m2");
        {
            Tarvik::PlayerInfo lead = Leading();
            lead.GetCampaignProgress("main_story")->difficulty = "easy";
            AddLeadingPlayer(lead);
        }
        OpenFrom("gui/menu/mission_select");
        EXPECT_EQ(ListMachine(*m_difficulty)->GetSelectedNode()->GetItem().GetName(), "easy");
        EXPECT_TRUE(Entry("easy")->GetPopupGuiId().empty());
        EXPECT_EQ(Entry("hard")->GetPopupContentId(), "gui/popup/changing_difficulty");
        EXPECT_EQ(Entry("hard")->GetPopupConfirmationNode(), "button_yes");

        m_difficulty->ChooseDifficulty(c.choice);
        EXPECT_EQ(LeadProgress()->difficulty, c.difficulty);
        EXPECT_EQ(LeadProgress()->missionInProgress, c.inProgress);
        EXPECT_EQ(Pending(), "gui/menu/mission_select");
        Steps(*m_menu, 6);
        EXPECT_TRUE(m_sent.empty());
    }
}

TEST_F(DifficultyTest, AfterALostMissionAChangeRestartsItAndTheScreenStays)
{
    Lead("main_story", {{"m1", true}, {"m2", false}}, "m2");
    OpenFrom("gui/menu/mission_failed");
    m_difficulty->ChooseDifficulty("hard");
    // The resume is handled at once (and takes the collection's lock); the
    // start goes out at the router's next update.
    EXPECT_EQ(m_sent, std::vector<std::string>({"resume"}));
    m_router.Update(0.0f);
    EXPECT_EQ(m_sent, std::vector<std::string>({"resume", "gameplay 0 m2"}));
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(Current(*m_menu), DifficultyMenuScreen::NAME);
    EXPECT_EQ(LeadProgress()->difficulty, "hard");
}

TEST_F(DifficultyTest, TheSecondExpeditionGoesOnToItsMissionsWhereverItCameFrom)
{
    Lead("dlc_2", {{"m1", false}});
    OpenFrom("gui/menu/player_select");
    m_difficulty->ChooseDifficulty("easy");
    EXPECT_EQ(Pending(), "gui/menu/mission_select");
    EXPECT_EQ(LeadProgress()->difficulty, "easy");
    // An unknown name describes nothing rather than the last description.
    m_difficulty->ShowDescription("nightmare");
    EXPECT_EQ(Info(), "");
}
} // namespace
