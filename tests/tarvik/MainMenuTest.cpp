// labels: unit
// The main menu over the game's own definition: the entry list and its frame
// for 2 to 8 entries, which entries each platform and store keeps, the story
// popup of "b3" on a fresh profile, Cancel from a choice back to its frame,
// the second player dropped, where the campaign choices lead, and the
// globe's flags of the six-mission campaign (requirement circle and unknown
// requirement included).
#include <gtest/gtest.h>

#include "tarvik/MainMenuSupport.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <map>
#include <string>

namespace
{
using Tarvik::MainMenuScreen;
using VarnTest::TestMainMenu;

// n entries that every platform keeps.
std::string Entries(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "entry_" + std::to_string(i) + " \"gui/menu/about\"\n";
    return text;
}

class MainMenuTest : public VarnTest::MainMenuHarness
{
protected:
    MainMenuTest()
    {
        AddCampaign("main_story", {"sample", "sample_assault"});
        AddCampaign("main_story_multiplayer", {"sample"});
        AddLeadingPlayer(Player("anna", true));
    }
    static Varn::GuiButtonNode* Button(TestMainMenu& screen, const char* path)
    {
        return dynamic_cast<Varn::GuiButtonNode*>(screen.GetNavNode(Varn::IdString(path)));
    }
    static std::string Selected(const TestMainMenu& screen)
    {
        const Varn::GuiNavNode* node = screen.GetNavMachine()->GetSelectedNode();
        return node != nullptr ? node->GetItem().GetPath(screen.GetRoot()).c_str() : "";
    }
    bool Input(TestMainMenu& screen, Varn::GuiInputCode code)
    {
        const bool consumed = screen.GetNavMachine()->OnInput(code, Varn::GuiInputDevice{0, 0}, true);
        Steps(*m_menu, 2);
        return consumed;
    }
    static bool Visible(TestMainMenu& screen, const char* path)
    {
        const Varn::GuiItem* item = screen.GetRoot()->GetItem(path);
        return item != nullptr && item->IsVisible();
    }
};

TEST_F(MainMenuTest, TheEntryCountChoosesTheFrameTheMaskAndTheSpacing)
{
    // The mask's place in the definition is (20, 20); the frames sit 40, 40,
    // 30 and 0 below the list's top, so a frame's delta is its own offset.
    const struct
    {
        int entries;
        const char* frame;
        float maskY;
        float spacing;
    } CASES[] = {
        {2, "tiny_frame", 95.0f, 10.0f},   {3, "tiny_frame", 60.0f, 10.0f},  {4, "small_frame", 95.0f, 10.0f},
        {5, "medium_frame", 65.0f, 5.0f},  {6, "medium_frame", 50.0f, 10.0f}, {7, "main_menu_frame", 43.0f, 0.0f},
        {8, "main_menu_frame", 20.0f, 10.0f},
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(c.entries);
        Varn::SharedPtr<TestMainMenu> screen = ShowMainMenu(Entries(c.entries));
        auto* list = dynamic_cast<Varn::GuiScrollList*>(screen->GetNavNode(Varn::IdString("scroll_list_0")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetItemNames().size(), static_cast<size_t>(c.entries));
        Varn::GuiGroup& item = list->GetItem();
        for (const char* frame : {"tiny_frame", "small_frame", "medium_frame", "main_menu_frame"})
            EXPECT_EQ(item.GetItem(frame)->IsVisible(), std::string(frame) == c.frame) << frame;
        EXPECT_FLOAT_EQ(item.GetItem("mask")->GetOffset().x, 20.0f);
        EXPECT_FLOAT_EQ(item.GetItem("mask")->GetOffset().y, c.maskY);
        EXPECT_FLOAT_EQ(list->GetSpacing(), c.spacing);
    }
}

TEST_F(MainMenuTest, EntriesKeepFileOrderTheirTargetsAndTheQuitPopup)
{
    Varn::SharedPtr<TestMainMenu> screen =
        ShowMainMenu("// the sample's entries\nCOMMON_Settings \"gui/menu/settings\"\nCOMMON_About \"gui/menu/about\"\n"
                     "COMMON_Workshop \"gui/menu/workshop\"\nCOMMON_Exit_Game \"gui/menu/main_menu\"\n");
    const Varn::Vector<Varn::UtfString>& labels = screen->GetEntryLabels();
    // No workshop service: its entry is left out.
    EXPECT_EQ(std::vector<Varn::UtfString>(labels.begin(), labels.end()),
              (std::vector<Varn::UtfString>{"COMMON_Settings", "COMMON_About", "COMMON_Exit_Game"}));
    auto* list = dynamic_cast<Varn::GuiScrollList*>(screen->GetNavNode(Varn::IdString("scroll_list_0")));
    auto* quit = dynamic_cast<Varn::GuiButtonNode*>(list->GetListMachine()->FindNode("COMMON_Exit_Game"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetPopupGuiId(), "gui/popup/popup_template_2buttons");
    EXPECT_EQ(quit->GetPopupConfirmationNode(), "button_yes");
    EXPECT_EQ(quit->GetPopupContentId(), "gui/popup/exit_game_from_menu");
    EXPECT_NE(quit->GetListener(), list->GetListMachine()->FindNode("COMMON_About")->GetListener());

    // An entry opens its screen; a label that is no entry leaves the press to the button.
    EXPECT_TRUE(screen->OnMenuButton("COMMON_About", Varn::GuiInputDevice{0, 0}));
    EXPECT_EQ(Pending(), "gui/menu/about");
    EXPECT_FALSE(screen->OnMenuButton("COMMON_Workshop", Varn::GuiInputDevice{0, 0}));
    EXPECT_EQ(screen->GetLastPressed(), "COMMON_Workshop");
}

TEST_F(MainMenuTest, PlatformsAndStoreServicesFilterTheEntries)
{
    using Filter = MainMenuScreen::EntryFilter;
    const auto filter = [](int32_t platform, bool services, bool china = false, const char* region = "")
    {
        Filter f;
        f.platform = platform;
        f.achievements = f.leaderboards = f.workshop = services;
        f.china = china;
        f.region = region;
        return f;
    };
    const struct
    {
        const char* label;
        Filter filter;
        bool kept;
    } CASES[] = {
        {"COMMON_Workshop", filter(0, false), false},
        {"COMMON_Download_Content", filter(0, false), false},
        {"COMMON_Workshop", filter(0, true), true},
        {"COMMON_Workshop", filter(0, true, true), false},
        {"COMMON_Workshop", filter(3, true), false},
        {"COMMON_Download_Content", filter(0, true), true},
        {"COMMON_Download_Content", filter(4, false), true},
        {"COMMON_Download_Content", filter(5, true), false},
        {"COMMON_Achievements", filter(0, false), false},
        {"COMMON_Achievements", filter(3, false), true},
        {"COMMON_Leaderboards", filter(0, false), false},
        {"COMMON_Leaderboards", filter(0, true), true},
        {"COMMON_Exit_Game", filter(0, true), true},
        {"COMMON_Exit_Game", filter(4, true), false},
        {"COMMON_Exit_Game", filter(3, true), true},
        {"COMMON_account_picker", filter(0, true), false},
        {"COMMON_account_picker", filter(2, true), true},
        {"COMMON_account_picker", filter(3, true), true},
        {"COMMON_customer_support", filter(0, true), false},
        {"COMMON_customer_support", filter(5, true, false, "SCEE"), false},
        {"COMMON_customer_support", filter(5, true, false, "SCEJ"), true},
        {"COMMON_Credits", filter(0, false, true), true},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(MainMenuScreen::KeepEntry(c.label, c.filter), c.kept)
            << c.label << " on " << c.filter.platform << (c.filter.china ? " (china)" : "");
}

TEST_F(MainMenuTest, AFreshProfileSeesTheStoryPopupOnTheFirstExpeditionOnce)
{
    AddCampaign("dlc_1", {"d1"});
    AddCampaign("dlc_1_multiplayer", {"d1"});
    const struct
    {
        const char* name;
        bool storyStarted;
        bool firstFinished;
        bool popup;
    } CASES[] = {
        {"fresh", false, false, true},
        {"story's first mission won", true, false, false},
        {"a first mission finished", false, true, false},
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(c.name);
        // The popup is asked for once per main menu object.
        ForgetMainMenu();
        Tarvik::PlayerInfo anna = Player("anna", true);
        if (c.storyStarted)
            anna.GetCampaignsProgress().AddCampaign("main_story").AddMissionProgress("sample", true);
        anna.first_mission_finished = c.firstFinished;
        AddLeadingPlayer(anna);
        Varn::SharedPtr<TestMainMenu> screen = ShowMainMenu(Entries(3));
        Varn::GuiButtonNode* b3 = Button(*screen, "b3");
        ASSERT_NE(b3, nullptr);
        EXPECT_EQ(b3->GetPopupContentId(), c.popup ? "gui/popup/dlc_no_story_save" : "");
        if (c.popup)
        {
            ASSERT_TRUE(screen->SelectNode("b3"));
            Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
            ASSERT_NE(screen->GetPopupMenu(), nullptr);
            Varn::MenuScreen* popup = screen->GetPopupMenu()->GetCurrentScreen();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->GetName(), "gui/popup/popup_template_1button");
            EXPECT_FALSE(Visible(*screen, "b3_frame"));
            // "button_ok" opens the frame and the popup is gone for good.
            popup->GetNavMachine()->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0}, true);
            Steps(*m_menu, 3);
            EXPECT_TRUE(Visible(*screen, "b3_frame"));
            EXPECT_TRUE(b3->GetPopupGuiId().empty());
            ASSERT_TRUE(screen->SelectNode("b3"));
            Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
            EXPECT_FALSE(Visible(*screen, "b3_frame"));
            Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
            EXPECT_EQ(screen->GetPopupMenu(), nullptr);
            EXPECT_TRUE(Visible(*screen, "b3_frame"));
            // Shown again in the same stay, the main menu asks no more.
            m_menu->ShowScreen(MainMenuScreen::NAME);
            Steps(*m_menu, 4);
            EXPECT_TRUE(Button(*screen, "b3")->GetPopupGuiId().empty());
        }
    }
}

TEST_F(MainMenuTest, OpeningAFrameFocusesItsChoiceAndCancelClosesIt)
{
    Varn::SharedPtr<TestMainMenu> screen = ShowMainMenu(Entries(3));
    EXPECT_EQ(Selected(*screen), "b1");
    EXPECT_FALSE(Visible(*screen, "b1_frame"));
    EXPECT_FALSE(Button(*screen, "b1_frame.main_story")->IsEnabled());

    Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
    EXPECT_TRUE(Visible(*screen, "b1_frame"));
    EXPECT_TRUE(Button(*screen, "b1_frame.main_story_coop")->IsEnabled());
    EXPECT_EQ(Selected(*screen), "b1_frame.main_story");
    EXPECT_TRUE(Visible(*screen, "deselect_b1_right"));
    EXPECT_FALSE(Visible(*screen, "deselect_b2"));

    // Cancel on the choice: back on "b1", its frame closed.
    EXPECT_TRUE(Input(*screen, Varn::GUI_NAV_INPUT_CANCEL));
    EXPECT_EQ(Selected(*screen), "b1");
    EXPECT_FALSE(Button(*screen, "b1")->IsActive());
    EXPECT_FALSE(Visible(*screen, "b1_frame"));
    EXPECT_FALSE(Visible(*screen, "deselect_b1_right"));
    EXPECT_FALSE(Button(*screen, "b1_frame.main_story")->IsEnabled());
    // Elsewhere Cancel is the machine's.
    EXPECT_FALSE(screen->BackToFrameButton("b2"));

    // Opening another frame closes the open one.
    Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
    ASSERT_TRUE(screen->SelectNode("b2"));
    Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
    EXPECT_TRUE(Visible(*screen, "b2_frame"));
    EXPECT_FALSE(Button(*screen, "b1")->IsActive());
    EXPECT_FALSE(Visible(*screen, "b1_frame"));

    // Accept on the story's choice presses it: a new player goes on to the difficulty.
    ASSERT_TRUE(screen->SelectNode("b1"));
    Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
    ASSERT_EQ(Selected(*screen), "b1_frame.main_story");
    Input(*screen, Varn::GUI_NAV_INPUT_ACCEPT);
    EXPECT_EQ(screen->GetLastPressed(), "main_story");
    EXPECT_EQ(Leading().GetCurrentCampaignName(), "main_story");
    EXPECT_EQ(Current(*m_menu) == "gui/menu/difficulty" || Pending() == "gui/menu/difficulty", true)
        << Current(*m_menu) << " / " << Pending();
}

TEST_F(MainMenuTest, ReturningToTheMainMenuDropsTheSecondPlayer)
{
    m_players.Lock();
    ASSERT_TRUE(m_players.AddPlayer(Player("ben", false)));
    ASSERT_EQ(m_players.GetCount(), 2u);
    m_players.Unlock();
    ShowMainMenu(Entries(3));
    m_players.Lock();
    EXPECT_EQ(m_players.GetCount(), 1u);
    EXPECT_NE(m_players.FindPlayer("anna"), nullptr);
    m_players.Unlock();
}

TEST_F(MainMenuTest, TheChoicesSetTheCampaignAndLeadToTheNextScreen)
{
    const struct
    {
        const char* choice;
        const char* inProgress; // the leading player's mission in progress; null: no progress
        bool pad;
        const char* campaign;
        const char* next;
        Tarvik::ControllerPreset preset;
    } CASES[] = {
        {"b1_frame.main_story", nullptr, false, "main_story", "gui/menu/difficulty", Tarvik::KEYBOARD},
        {"b1_frame.main_story", "sample", true, "main_story", "gui/menu/mission_select", Tarvik::PAD1},
        {"b1_frame.main_story", "NO_MISSION_IN_PROGRESS", false, "main_story", "gui/menu/difficulty",
         Tarvik::KEYBOARD},
        {"b1_frame.main_story_coop", nullptr, true, "main_story_multiplayer", "gui/menu/difficulty",
         Tarvik::KEYBOARD2},
        {"b2_frame.main_survival", nullptr, true, "main_survival", "gui/menu/mission_select", Tarvik::PAD1},
        {"b2_frame.main_survival_coop", nullptr, false, "main_survival_multiplayer", "gui/menu/player_select",
         Tarvik::KEYBOARD2},
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(std::string(c.choice) + (c.inProgress != nullptr ? c.inProgress : ""));
        Tarvik::PlayerInfo anna = Player("anna", true);
        anna.current_controller_preset = Tarvik::KEYBOARD2;
        if (c.inProgress != nullptr)
            anna.GetCampaignsProgress().AddCampaign("main_story").SetMissionInProgress(c.inProgress);
        AddLeadingPlayer(anna);
        Varn::SharedPtr<TestMainMenu> screen = ShowMainMenu(Entries(3));
        screen->m_pad = c.pad;
        Varn::GuiNavNode* choice = screen->GetNavNode(Varn::IdString(c.choice));
        ASSERT_NE(choice, nullptr);
        screen->OnNavEvent(&choice->GetItem(), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        EXPECT_EQ(Pending(), c.next);
        EXPECT_EQ(Leading().GetCurrentCampaignName(), c.campaign);
        EXPECT_EQ(Leading().GetControllerPreset(), c.preset);
        EXPECT_EQ(screen->GetLastPressed(), choice->GetItem().GetName());
    }
}

TEST_F(MainMenuTest, ChoicesOfBegunCampaignsSayContinue)
{
    Tarvik::PlayerInfo anna = Player("anna", true);
    anna.GetCampaignsProgress().AddCampaign("main_story").AddMissionProgress("sample", true);
    AddLeadingPlayer(anna);
    Varn::SharedPtr<TestMainMenu> screen = ShowMainMenu(Entries(3));
    const auto label = [&screen](const char* path)
    {
        auto* text = dynamic_cast<Varn::GuiTextLine*>(screen->GetRoot()->GetItem(path));
        return text != nullptr ? std::string(text->GetContent().c_str()) : std::string("(none)");
    };
    // The choices are plain buttons: four looks, no active ones.
    EXPECT_EQ(label("b1_frame.main_story.active.label"), "(none)");
    for (const char* state : {"neutral", "neutral_selected", "disabled", "disabled_selected"})
    {
        EXPECT_EQ(label((std::string("b1_frame.main_story.") + state + ".label").c_str()), "COMMON_Continue_Campaign")
            << state;
        // No progress of the two-player story: its label stays.
        EXPECT_EQ(label((std::string("b1_frame.main_story_coop.") + state + ".label").c_str()), "COMMON_Coop") << state;
    }
}

TEST(MainMenuGlobeTest, MainMissionsLeadToALastMissionAlongTheRequirements)
{
    Varn::RegisterEntityTypes();
    Varn::MemoryStream stream;
    VarnTest::FillMenuStream(stream, VarnTest::ReadMenuFixture("menu/globe_tour.campaign"));
    Tarvik::CampaignFlow flow;
    ASSERT_TRUE(Tarvik::ReadCampaignFile(stream, "globe_tour.campaign", flow));
    Tarvik::SingleCampaignProgress progress;
    progress.InitFromCampaign(flow);
    progress.MarkMissionFinished("m1");

    // Declared here: a batch's other sources may bring Tarvik's own
    // FINISHED (a chunk's state) into the global namespace.
    using Tarvik::MissionMarkerFlags::FINISHED;
    using Tarvik::MissionMarkerFlags::LOCKED;
    using Tarvik::MissionMarkerFlags::MAIN;
    using Tarvik::MissionMarkerFlags::SIDE;
    using Tarvik::MissionMarkerFlags::UNLOCKED;
    using Flags = std::map<std::string, int>;
    const struct
    {
        const char* name;
        std::vector<const char*> last;
        Flags expected;
    } CASES[] = {
        {"no last mission", {}, {{"m1", FINISHED | SIDE}, {"m2", UNLOCKED | SIDE}, {"m3", UNLOCKED | SIDE},
                                 {"m4", LOCKED | SIDE}, {"m5", LOCKED | SIDE}, {"m6", LOCKED | SIDE}}},
        // m5 leads round m4 and back; m6 needs a mission the campaign lacks.
        {"circle and unknown", {"m5", "m6"}, {{"m1", FINISHED | SIDE}, {"m2", UNLOCKED | SIDE},
                                             {"m3", UNLOCKED | SIDE}, {"m4", LOCKED | MAIN}, {"m5", LOCKED | MAIN},
                                             {"m6", LOCKED | MAIN}}},
        // m1 is required by both: walked once, main.
        {"shared requirement", {"m2", "m3"}, {{"m1", FINISHED | MAIN}, {"m2", UNLOCKED | MAIN},
                                             {"m3", UNLOCKED | MAIN}, {"m4", LOCKED | SIDE}, {"m5", LOCKED | SIDE},
                                             {"m6", LOCKED | SIDE}}},
    };
    for (const auto& c : CASES)
    {
        for (Tarvik::MissionRule* rule : flow.MissionInfos)
            rule->last_mission = std::find_if(c.last.begin(), c.last.end(), [rule](const char* name)
                                              { return rule->name == name; }) != c.last.end();
        Flags flags;
        for (const auto& entry : Tarvik::CampaignMarkerFlags(flow, progress))
            flags[entry.first.c_str()] = entry.second;
        EXPECT_EQ(flags, c.expected) << c.name;
    }
}
} // namespace
