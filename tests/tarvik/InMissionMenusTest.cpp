// The in-mission screens: the pause menu, the survival start-up and the
// lost mission's screen, with what they send recorded at the router.
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/menu/screen/MissionFailedMenuScreen.h"
#include "tarvik/menu/screen/PauseMenuScreen.h"
#include "tarvik/menu/screen/SurvivalStartupScreen.h"
#include "varn/gui/GuiTextLine.h"

#include <gtest/gtest.h>

namespace
{
using Tarvik::PauseMenuScreen;

class TestPause : public PauseMenuScreen
{
public:
    TestPause(Tarvik::PlayerInfoCollection& players) : PauseMenuScreen(players, nullptr) {}
    std::string m_entries;
    EntryFilter m_filter;
    bool m_survival = false;

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenEntryFile() const override
    {
        if (m_entries.empty())
            return Varn::IntrusivePtr<Varn::SeekableStream>();
        auto* stream = new Varn::MemoryStream();
        VarnTest::FillMenuStream(*stream, m_entries);
        return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
    }
    EntryFilter MakeEntryFilter() const override { return m_filter; }
    bool IsSurvivalMission() const override { return m_survival; }
};

class PauseMenuTest : public VarnTest::MissionMenusHarness
{
protected:
    PauseMenuTest()
    {
        AddFlow(SixMissions("main_story"));
        for (const char* name : {"gui/menu/controls", "gui/menu/leaderboards", "gui/menu/achievements"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_pause = Varn::MakeShared<TestPause>(m_players);
        m_root.RegisterNode(m_pause.get());
    }
    ~PauseMenuTest() override
    {
        m_menu->CloseAll();
        Steps(*m_menu, 5);
        m_root.UnregisterNode(m_pause.get());
    }
    static std::string Entries(int count)
    {
        const char* lines[] = {"COMMON_Resume_Game \"resume\"",
                               "COMMON_Restart \"restart\"",
                               "COMMON_Load_Checkpoint \"last_checkpoint\"",
                               "COMMON_Controls \"gui/menu/controls\"",
                               "COMMON_Leaderboards \"gui/menu/leaderboards\"",
                               "COMMON_Main_Menu \"main_menu\"",
                               "COMMON_Credits \"gui/menu/credits\"",
                               "COMMON_Achievements \"gui/menu/achievements\"",
                               "COMMON_Exit_Game \"quit\""};
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(lines[i]) + "\n";
        return text;
    }
    TestPause& Open(const std::string& entries)
    {
        m_pause->m_entries = entries;
        return Show(m_pause);
    }
    Varn::GuiButtonNode* Entry(const char* label)
    {
        return dynamic_cast<Varn::GuiButtonNode*>(ListMachine(*m_pause)->FindNode(label));
    }

    Varn::SharedPtr<TestPause> m_pause;
};

TEST_F(PauseMenuTest, TheEntryCountChoosesTheFrameTheMaskAndTheSpacing)
{
    Lead("main_story", {{"m1", false}});
    const float maskY = Tarvik::FindScreenGroupDef(PauseMenuScreen::NAME, "scroll_list_0.mask")->m_offset[1];
    const struct
    {
        int entries;
        bool medium;
        float spacing;
        float maskShift;
    } cases[] = {{5, false, 8.0f, 0.0f},
                 {6, true, 7.0f, 0.0f},
                 {7, false, 10.0f, 28.0f},
                 {8, false, 7.0f, 0.0f},
                 {9, false, 8.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entries);
        Open(Entries(c.entries));
        ASSERT_EQ(m_pause->GetEntryLabels().size(), static_cast<size_t>(c.entries));
        EXPECT_EQ(Visible(*m_pause, "scroll_list_0.medium_frame"), c.medium);
        EXPECT_EQ(Visible(*m_pause, "scroll_list_0.main_menu_frame"), !c.medium);
        auto* list = dynamic_cast<Varn::GuiScrollList*>(m_pause->GetNavNode(Varn::IdString("scroll_list_0")));
        EXPECT_FLOAT_EQ(list->GetSpacing(), c.spacing);
        EXPECT_FLOAT_EQ(m_pause->GetRoot()->GetItem("scroll_list_0.mask")->GetOffset().y,
                        maskY + c.maskShift);
        CloseMenu();
    }
}

TEST_F(PauseMenuTest, CancelResumesAndEachEntryAsksOrActs)
{
    Lead("main_story", {{"m1", false}});
    Open(Entries(9));
    EXPECT_EQ(Entry("COMMON_Restart")->GetPopupContentId(), "gui/popup/restart_level");
    EXPECT_EQ(Entry("COMMON_Main_Menu")->GetPopupContentId(), "gui/popup/exit_to_menu");
    EXPECT_EQ(Entry("COMMON_Exit_Game")->GetPopupContentId(), "gui/popup/exit_game");
    EXPECT_EQ(Entry("COMMON_Load_Checkpoint")->GetPopupContentId(), "gui/popup/load_last_checkpoint");
    EXPECT_TRUE(Entry("COMMON_Resume_Game")->GetPopupGuiId().empty());
    // Nothing in progress: no checkpoint to go back to.
    EXPECT_FALSE(Entry("COMMON_Load_Checkpoint")->IsEnabled());

    for (Varn::GuiInputCode code : {Varn::GUI_NAV_INPUT_CANCEL, Varn::GUI_NAV_INPUT_ALTER_2})
    {
        m_sent.clear();
        ListMachine(*m_pause)->SelectNode(Entry("COMMON_Main_Menu"));
        ListMachine(*m_pause)->OnInput(code, Varn::GuiInputDevice{0, 0}, true);
        EXPECT_EQ(m_sent, std::vector<std::string>({"resume"})) << int(code);
    }
    m_sent.clear();
    EXPECT_TRUE(m_pause->ExecuteEntry("COMMON_Main_Menu"));
    EXPECT_FALSE(m_pause->ExecuteEntry("COMMON_Nothing"));
    EXPECT_EQ(m_sent, std::vector<std::string>({"close gui/menu/main_menu"}));
    EXPECT_TRUE(m_pause->ExecuteEntry("COMMON_Controls"));
    EXPECT_EQ(Pending(), "gui/menu/controls");
    CloseMenu();
    Open(Entries(9));
    // No platform view of the achievements here: the game's own page opens.
    EXPECT_TRUE(m_pause->ExecuteEntry("COMMON_Achievements"));
    EXPECT_EQ(Pending(), "gui/menu/achievements");
}

TEST_F(PauseMenuTest, TheCheckpointReloadsTheMissionInProgress)
{
    Lead("main_story", {{"m1", true}, {"m2", false}}, "m2");
    Open(Entries(3));
    EXPECT_TRUE(Entry("COMMON_Load_Checkpoint")->IsEnabled());
    EXPECT_TRUE(m_pause->ExecuteEntry("COMMON_Load_Checkpoint"));
    m_router.Update(0.0f);
    EXPECT_EQ(m_sent, std::vector<std::string>({"resume", "gameplay 1 m2 main_story"}));
}

TEST_F(PauseMenuTest, RestartInPlaceOnlyWhereTheShopWouldChangeNothing)
{
    const struct
    {
        const char* name;
        const char* campaign;
        const char* mission;
        bool firstHasProgress;
        bool survival;
        std::vector<std::string> sent;
    } cases[] = {
        {"story's first mission, fresh", "main_story", "m1", false, false, {"restart", "resume"}},
        {"story's first mission, played", "main_story", "m1", true, false, {"close gui/menu/shop"}},
        {"a later mission", "main_story", "m2", false, false, {"close gui/menu/shop"}},
        {"survival", "main_survival", "m3", true, true, {"restart", "resume"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers();
        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName(c.campaign);
        player.SetCurrentMissionName(c.mission);
        Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign(c.campaign);
        if (c.firstHasProgress)
            progress.AddMissionProgress("m1", false);
        AddLeadingPlayer(player);
        m_pause->m_survival = c.survival;
        Open(Entries(2));
        m_sent.clear();
        EXPECT_TRUE(m_pause->ExecuteEntry("COMMON_Restart"));
        EXPECT_EQ(m_sent, c.sent);
        CloseMenu();
    }
}

TEST(PauseMenuEntriesTest, PlatformServicesAndVariantLeaveEntriesOut)
{
    const struct
    {
        const char* label;
        const char* platform;
        bool services;
        bool china;
        bool kept;
    } cases[] = {
        {"COMMON_Exit_Game", "ps4", true, false, false},
        {"COMMON_Exit_Game", "xbone", true, false, false},
        {"COMMON_Exit_Game", "win32", true, false, true},
        {"COMMON_Leaderboards", "win32", false, false, false},
        {"COMMON_Leaderboards", "ps4", false, false, true},
        {"COMMON_Achievements", "win32", false, false, false},
        {"COMMON_Credits", "win32", true, true, false},
        {"COMMON_Credits", "win32", true, false, true},
        {"COMMON_Resume_Game", "ps4", false, true, true},
    };
    for (const auto& c : cases)
    {
        Tarvik::PauseMenuEntryFilter filter;
        filter.platform = c.platform;
        filter.leaderboards = filter.achievements = c.services;
        filter.china = c.china;
        EXPECT_EQ(Tarvik::KeepPauseMenuEntry(c.label, filter), c.kept) << c.label << " " << c.platform;
    }
}

class TestSurvivalStartup : public Tarvik::SurvivalStartupScreen
{
public:
    TestSurvivalStartup() : Tarvik::SurvivalStartupScreen(nullptr) {}
    Varn::Vector<Varn::UtfString> m_active;
    int m_resumes = 0;

protected:
    Varn::Vector<Varn::UtfString> CollectActiveRewards() const override { return m_active; }
    void Resume() override { ++m_resumes; }
};

class SurvivalStartupTest : public VarnTest::MissionMenusHarness
{
};

TEST_F(SurvivalStartupTest, SevenRewardsFillTwoRowsAndAGapStaysForAnUnknownOne)
{
    const Varn::SharedPtr<TestSurvivalStartup> screen = Varn::MakeShared<TestSurvivalStartup>();
    screen->m_active = {"core_weapon", "faster_ghost", "no_such_upgrade", "tower_air_basic", "plasma",
                        "laser",       "bombs"};
    Show(screen);
    const Varn::GuiGroup* root = screen->GetRoot();
    EXPECT_EQ(root->GetItem("upgrade"), nullptr);
    const Varn::GuiItem* first = root->GetItem("core_weapon");
    ASSERT_NE(first, nullptr);
    const Varn::Math::Vector2<float> at = first->GetOffset();
    const float w = first->GetSize().x;
    const float h = first->GetSize().y;
    const struct
    {
        const char* name;
        float column;
        float row;
    } cells[] = {{"faster_ghost", 1, 0},
                 {"tower_air_basic", 0, 1},
                 {"plasma", 1, 1},
                 {"laser", 2, 1},
                 {"bombs", 0, 2}};
    for (const auto& cell : cells)
    {
        const Varn::GuiItem* item = root->GetItem(cell.name);
        ASSERT_NE(item, nullptr) << cell.name;
        EXPECT_FLOAT_EQ(item->GetOffset().x, at.x + cell.column * w) << cell.name;
        EXPECT_FLOAT_EQ(item->GetOffset().y, at.y + cell.row * h) << cell.name;
    }
    EXPECT_EQ(root->GetItem("no_such_upgrade"), nullptr);
    const auto* label = dynamic_cast<const Varn::GuiTextLine*>(root->GetItem("faster_ghost.label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetContent(), "gui/menu/shop/description_header_faster_ghost");
    screen->OnNavEvent(root->GetItem("button_continue"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(screen->m_resumes, 1);
}

TEST(SurvivalStartupRewardsTest, TheCoreListComesFirstThenTowersThenThePlayers)
{
    Tarvik::CampaignRewards rewards;
    const auto add = [](Tarvik::Rewards& list, const char* name)
    {
        Tarvik::BaseReward* reward = Tarvik::NewReward<Tarvik::WeaponUnlock>();
        reward->name = name;
        list.Add(reward);
    };
    add(rewards.player, "plasma");
    add(rewards.player, "laser");
    add(rewards.tower, "tower_air_basic");
    add(rewards.core, "core_weapon");
    add(rewards.core, "bigger_collector");
    const Varn::Vector<Varn::UtfString> names = Tarvik::SurvivalStartupScreen::ActiveRewards(
        rewards, [](const Varn::UtfString& name) { return name != "bigger_collector"; });
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "core_weapon");
    EXPECT_EQ(names[1], "tower_air_basic");
    EXPECT_EQ(names[2], "plasma");
    EXPECT_EQ(names[3], "laser");
}

class MissionFailedTest : public VarnTest::MissionMenusHarness
{
protected:
    MissionFailedTest() { m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>("gui/menu/difficulty")); }
    Varn::SharedPtr<Tarvik::MissionFailedMenuScreen> Open(const char* hint)
    {
        Tarvik::CampaignFlow flow = SixMissions("main_story");
        flow.FindMissionRule("m2")->hint_movie_name = hint;
        AddFlow(flow);
        Lead("main_story", {{"m1", true}, {"m2", false}}, "m2");
        m_screen = Varn::MakeShared<Tarvik::MissionFailedMenuScreen>(m_players, "m2", nullptr);
        m_root.RegisterNode(m_screen.get());
        Show(m_screen);
        return m_screen;
    }
    ~MissionFailedTest() override
    {
        m_menu->CloseAll();
        Steps(*m_menu, 5);
        if (m_screen)
            m_root.UnregisterNode(m_screen.get());
    }
    std::string Tip() const
    {
        const auto* tip = dynamic_cast<const Varn::GuiTextLine*>(m_screen->GetRoot()->GetItem("tip"));
        return tip != nullptr ? tip->GetContent().c_str() : "";
    }
    void Press(const char* button)
    {
        m_screen->OnNavEvent(m_screen->GetRoot()->GetItem(button),
                             Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        m_router.Update(0.0f);
    }
    Varn::SharedPtr<Tarvik::MissionFailedMenuScreen> m_screen;
};

TEST_F(MissionFailedTest, AHintMovieBringsTheLongTip)
{
    Open("menu/movies/hint_m2");
    EXPECT_TRUE(m_screen->IsHintShown());
    EXPECT_EQ(Tip(), "DIALOG/generic/dialog_alien_mission_failed_info_long");
}

TEST_F(MissionFailedTest, WithoutAHintTheTipStaysShortAndTheFourWaysLeadOn)
{
    Open("");
    EXPECT_FALSE(m_screen->IsHintShown());
    EXPECT_EQ(Tip(), "DIALOG/generic/dialog_alien_mission_failed_info_short");
    auto* mainMenu =
        dynamic_cast<Varn::GuiButtonNode*>(m_screen->GetNavNode(Varn::IdString("button_main_menu")));
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_EQ(mainMenu->GetPopupContentId(), "gui/popup/exit_to_menu");
    EXPECT_EQ(mainMenu->GetPopupConfirmationNode(), "button_yes");

    Press("button_main_menu");
    Press("button_restart");
    Press("button_load_checkpoint");
    EXPECT_EQ(m_sent, std::vector<std::string>(
                          {"close gui/menu/main_menu", "close gui/menu/shop", "gameplay 1 m2 main_story"}));
    Press("button_change_difficulty");
    EXPECT_EQ(Pending(), "gui/menu/difficulty");
}
} // namespace
