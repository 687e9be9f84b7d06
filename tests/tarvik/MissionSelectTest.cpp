// The mission selection and the extra campaigns' mission list on the
// six-mission campaign, with what they send recorded at the router.
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/MissionSelect.h"
#include "tarvik/menu/screen/ExtraCampaignMissionSelect.h"

#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiTextLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using Tarvik::MissionSelect;
namespace Flags = Tarvik::MissionMarkerFlags;

class MissionSelectTest : public VarnTest::MissionMenusHarness
{
protected:
    MissionSelectTest()
    {
        // The game's text styles, for the threats' lines.
        Varn::MemoryStream styles;
        VarnTest::FillMenuStream(styles, ReadFile(VarnTest::GameDataPath("gui/styles.kvp")));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        for (const char* name : {"gui/menu/shop", "gui/menu/main_menu", "gui/menu/player_select", "gui/menu/difficulty"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
    }
    MissionSelect& ShowSelect()
    {
        if (!m_select)
            m_select = Varn::MakeShared<MissionSelect>(m_state, nullptr, m_missions, m_players);
        return Show(m_select);
    }
    Varn::GuiButtonNode* Button(const char* mission)
    {
        Varn::GuiNavMachine* machine = ListMachine(*m_select);
        return machine != nullptr ? dynamic_cast<Varn::GuiButtonNode*>(machine->FindNode(mission)) : nullptr;
    }
    // "name:flags" per order entry, in order.
    std::string Order() const
    {
        std::string out;
        for (const auto& entry : m_select->GetMissionOrder())
            out += std::string(out.empty() ? "" : " ") + entry.second.name.c_str() + ":" +
                   std::to_string(entry.second.flags);
        return out;
    }
    std::string Enabled()
    {
        std::string out;
        for (const char* mission : {"m1", "m2", "m3", "m4", "m5", "m6"})
            if (Varn::GuiButtonNode* button = Button(mission))
                out += button->IsEnabled() ? "1" : "0";
        return out;
    }

    Varn::SharedPtr<MissionSelect> m_select;
};

constexpr int LOCKED_MAIN = Flags::LOCKED | Flags::MAIN;
constexpr int LOCKED_SIDE = Flags::LOCKED | Flags::SIDE;

TEST_F(MissionSelectTest, TheProgressDecidesEachMissionsStateAndButton)
{
    const auto all = [](bool finished)
    {
        std::vector<std::pair<const char*, bool>> missions;
        for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6"})
            missions.push_back({name, finished});
        return missions;
    };
    const std::string lm = std::to_string(LOCKED_MAIN);
    const std::string ls = std::to_string(LOCKED_SIDE);
    const std::string fm = std::to_string(Flags::FINISHED | Flags::MAIN);
    const std::string fs = std::to_string(Flags::FINISHED | Flags::SIDE);
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, bool>> missions;
        std::map<int, float> orders;
        bool unlockAll;
        std::string order;
        std::string enabled;
        std::string selected;
    } cases[] = {
        {"fresh", all(false), {}, false,
         "m1:" + std::to_string(Flags::UNLOCKED | Flags::MAIN) + " m2:" + lm + " m3:" + ls + " m4:" + lm + " m5:" + lm +
             " m6:" + ls,
         "100000", "m1"},
        {"none", {}, {}, false, "m1:" + lm + " m2:" + lm + " m3:" + ls + " m4:" + lm + " m5:" + lm + " m6:" + ls,
         "000000", ""},
        {"none, unlock_all", {}, {}, true,
         "m1:" + lm + " m2:" + lm + " m3:" + ls + " m4:" + lm + " m5:" + lm + " m6:" + ls, "111111", ""},
        {"all finished", all(true), {}, false,
         "m1:" + fm + " m2:" + fm + " m3:" + fs + " m4:" + fm + " m5:" + fm + " m6:" + fs, "111111", ""},
        // m6 comes after m5 in play order and takes the entry; m5 keeps it main.
        {"equal orders", all(false), {{6, 5.0f}}, false,
         "m1:" + std::to_string(Flags::UNLOCKED | Flags::MAIN) + " m2:" + lm + " m3:" + ls + " m4:" + lm + " m6:" + lm,
         "10000", "m1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers(true);
        AddFlow(SixMissions(c.name, c.orders));
        Lead(c.name, c.missions);
        m_config->Set("unlock_all", c.unlockAll ? "1" : "0");
        ShowSelect();
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Enabled(), c.enabled);
        const Varn::GuiNavNode* selected = ListMachine(*m_select)->GetSelectedNode();
        if (!c.selected.empty())
        {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->GetItem().GetName(), c.selected.c_str());
        }
        // Finished missions carry their mark on their button.
        EXPECT_EQ(Visible(*m_select, "scroll_list_0.mask.content_group.m2.finished"), c.missions.size() == 6 && c.missions[0].second);
        CloseMenu();
    }
}

TEST_F(MissionSelectTest, CyclesAndUnknownRequirementsEndTheMainPathWalk)
{
    Tarvik::CampaignFlow flow = SixMissions();
    // m5 requires m4 and a name the campaign does not have; m2 requires m5
    // back, which closes a circle m2 -> m4 -> m5 -> m2.
    flow.FindMissionRule("m5")->mission_requirement.push_back("nowhere");
    flow.FindMissionRule("m2")->mission_requirement.push_back("m5");
    AddFlow(flow);
    Lead("six", {{"m1", true}});
    ShowSelect();
    const auto& order = m_select->GetMissionOrder();
    ASSERT_EQ(order.size(), 6u);
    EXPECT_NE(order.at(2.0f).flags & Flags::MAIN, 0);
    EXPECT_NE(order.at(1.0f).flags & Flags::MAIN, 0);
    EXPECT_NE(order.at(3.0f).flags & Flags::SIDE, 0);
}

TEST_F(MissionSelectTest, WithoutTheCampaignsProgressTheScreenStaysEmpty)
{
    AddFlow(SixMissions());
    Lead("six", {}, nullptr, false);
    LogCapture logs;
    ShowSelect();
    EXPECT_NE(logs.Take().find("SingleCampaignProgress is null!"), std::string::npos);
    EXPECT_TRUE(m_select->GetMissionOrder().empty());
    EXPECT_EQ(Button("m1"), nullptr);
}

TEST_F(MissionSelectTest, AMissionInProgressResumesAndTheOthersAskFirst)
{
    AddFlow(SixMissions());
    Lead("six", {{"m1", true}, {"m2", false}, {"m3", false}}, "m2");
    ShowSelect();
    EXPECT_TRUE(Visible(*m_select, "scroll_list_0.mask.content_group.m2.in_progress"));
    EXPECT_TRUE(Visible(*m_select, "scroll_list_0.mask.content_group.m2.in_progress_up"));
    EXPECT_EQ(Button("m3")->GetPopupGuiId(), "gui/popup/popup_template_2buttons");
    EXPECT_EQ(Button("m3")->GetPopupContentId(), "gui/popup/change_mission");
    EXPECT_TRUE(Button("m2")->GetPopupGuiId().empty());
    EXPECT_TRUE(Button("m4")->GetPopupGuiId().empty());
    EXPECT_EQ(ListMachine(*m_select)->GetSelectedNode()->GetItem().GetName(), "m2");

    m_select->OnMissionChosen("m2");
    m_router.Update(0.0f);
    EXPECT_EQ(m_sent, std::vector<std::string>({"gameplay 1 m2 six"}));
    EXPECT_EQ(Pending(), "");
    // The difficulty the screen shows goes to a progress that had none.
    EXPECT_EQ(LeadProgress()->difficulty, "normal");
}

TEST_F(MissionSelectTest, AStoryMissionGoesThroughTheShopAndDropsTheOneInProgress)
{
    AddFlow(SixMissions());
    Lead("six", {{"m1", true}, {"m2", false}, {"m3", false}}, "m2");
    ShowSelect();
    m_select->OnMissionChosen("m3");
    m_router.Update(0.0f);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(Pending(), "gui/menu/shop");
    EXPECT_EQ(LeadProgress()->missionInProgress, Tarvik::NO_MISSION_IN_PROGRESS);
    EXPECT_EQ(Leading().GetCurrentMissionName(), "m3");
}

TEST_F(MissionSelectTest, SurvivalMapsStartAtOnceAndStayLockedUntilAStoryBegins)
{
    Tarvik::CampaignFlow flow = SixMissions("main_survival");
    AddFlow(flow);
    AddFlow(SixMissions("main_story"));
    m_missions.LoadCampaign("main_survival");
    m_missions.WaitUntilLoaded();
    for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6"})
        m_missions.FindEntry(name).m_survival = 1;
    const struct
    {
        const char* name;
        bool storyFirstWon;
        bool flag;
        bool locked;
    } cases[] = {{"nothing won", false, false, true}, {"story won", true, false, false}, {"flag", false, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers();
        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName("main_survival");
        player.first_mission_finished = c.flag;
        Tarvik::SingleCampaignProgress& survival = player.GetCampaignsProgress().AddCampaign("main_survival");
        for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6"})
            survival.AddMissionProgress(name, false);
        player.GetCampaignsProgress().AddCampaign("main_story").AddMissionProgress("m1", c.storyFirstWon);
        AddLeadingPlayer(player);
        m_config->Set("unlock_all", "1");
        ShowSelect();
        EXPECT_TRUE(m_select->IsSurvivalList());
        EXPECT_EQ(m_select->IsSurvivalLocked(), c.locked);
        EXPECT_EQ(Button("m1")->IsEnabled(), !c.locked);
        EXPECT_TRUE(Visible(*m_select, "survival_info") == !c.locked);
        EXPECT_FALSE(Visible(*m_select, "threat"));
        CloseMenu();
    }
    m_sent.clear();
    ShowSelect();
    m_select->OnMissionChosen("m4");
    m_router.Update(0.0f);
    EXPECT_EQ(m_sent, std::vector<std::string>({"gameplay 0 m4"}));
    EXPECT_EQ(LeadProgress()->missionInProgress, "m4");
    EXPECT_EQ(Tarvik::TarvikApp::GetMissionFailCount("m4"), "0");
}

TEST_F(MissionSelectTest, FourUnitsMakeTwoRowsOfTheGridAndThreatsARowEach)
{
    Tarvik::CampaignFlow flow = SixMissions();
    for (const char* threat : {"COMMON_enemies_tanks", "COMMON_enemies_bombers"})
    {
        Varn::SharedPtr<Tarvik::ThreatInfo> info = Varn::MakeShared<Tarvik::ThreatInfo>();
        info->name = threat;
        info->threat = 3.0f;
        flow.FindMissionRule("m1")->ThreatInfos.push_back(info);
    }
    AddFlow(flow);
    m_missions.LoadCampaign("six");
    m_missions.WaitUntilLoaded();
    Tarvik::MissionListEntry& entry = m_missions.FindEntry("m1");
    for (const char* unit : {"units/ground/tank", "units/ground/walker", "rover"})
        entry.m_groundUnits.push_back({Varn::IdString(unit), 2, 10.0f});
    entry.m_airUnits.push_back({Varn::IdString("units/air/bomber"), 1, 5.0f});
    Lead("six", {{"m1", false}});
    ShowSelect();

    const Varn::GuiGroup* grid =
        dynamic_cast<const Varn::GuiGroup*>(m_select->GetRoot()->GetItem("mission_info.mask.content_group.m1"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetChildList().size(), 4u);
    const Varn::GuiItem* first = grid->GetChildList()[0];
    const Varn::GuiItem* fourth = grid->GetChildList()[3];
    EXPECT_FLOAT_EQ(fourth->GetOffset().x, first->GetOffset().x);
    EXPECT_FLOAT_EQ(fourth->GetOffset().y, first->GetOffset().y + first->GetSize().y);
    EXPECT_FLOAT_EQ(grid->GetSize().y, 2.0f * first->GetSize().y);
    EXPECT_TRUE(grid->IsVisible());

    const Varn::GuiGroup* threats =
        dynamic_cast<const Varn::GuiGroup*>(m_select->GetRoot()->GetItem("threat.mask.content_group.m1"));
    ASSERT_NE(threats, nullptr);
    ASSERT_EQ(threats->GetChildList().size(), 2u);
    EXPECT_FLOAT_EQ(threats->GetSize().y, 2.0f * threats->GetChildList()[0]->GetSize().y);
    // The air threat (the bombers) is written in the air enemies' style, the
    // ground's (the tanks) keeps the row's own.
    const Varn::IntrusivePtr<Varn::GuiTextStyleDef> air =
        Varn::GuiDatabase::Instance()->GetTextStyle(Tarvik::AIR_ENEMY_TEXT_STYLE);
    ASSERT_TRUE(air) << "the game's styles name " << Tarvik::AIR_ENEMY_TEXT_STYLE.c_str();
    const auto unitStyle = [&](size_t row)
    {
        const auto* group = dynamic_cast<const Varn::GuiGroup*>(threats->GetChildList()[row]);
        const auto* unit = group != nullptr ? dynamic_cast<const Varn::GuiTextLine*>(group->GetItem("unit")) : nullptr;
        return unit != nullptr ? unit->GetStyle() : Varn::IntrusivePtr<Varn::GuiTextStyleDef>();
    };
    EXPECT_NE(air, unitStyle(0)) << "the tanks";
    EXPECT_EQ(air, unitStyle(1)) << "the bombers";
    // Three cells fill one row exactly: no second row is counted.
    entry.m_airUnits.clear();
    m_menu->CloseAll();
    Steps(*m_menu, 5);
    ShowSelect();
    grid = dynamic_cast<const Varn::GuiGroup*>(m_select->GetRoot()->GetItem("mission_info.mask.content_group.m1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid->GetSize().y, grid->GetChildList()[0]->GetSize().y);
}

TEST_F(MissionSelectTest, BackFollowsThePlayerCountAndTheDifficultyButtonShowsTheChoice)
{
    AddFlow(SixMissions());
    Lead("six", {{"m1", false}});
    ShowSelect();
    EXPECT_EQ(m_select->GetDifficulty(), "normal");
    const auto* label = dynamic_cast<const Varn::GuiTextLine*>(
        m_select->GetRoot()->GetItem("button_change_difficulty.neutral.label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetContent(), "DIFFICULTY_normal");
    m_select->OnNavEvent(m_select->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(Pending(), "gui/menu/main_menu");
    Steps(*m_menu, 6);

    AddLeadingPlayer(Player("second", false));
    ShowSelect();
    m_select->OnNavEvent(m_select->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(Pending(), "gui/menu/player_select");
}

class ExtraCampaignTest : public VarnTest::MissionMenusHarness
{
protected:
    ExtraCampaignTest()
    {
        for (const char* name : {"gui/menu/shop", "gui/menu/campaign_list", "gui/menu/player_select"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_screen = Varn::MakeShared<Tarvik::ExtraCampaignMissionSelect>(m_root, m_players);
    }
    Varn::SharedPtr<Tarvik::ExtraCampaignMissionSelect> m_screen;
};

TEST_F(ExtraCampaignTest, OpenMissionsThenFinishedOnesInTheFrameTheirNumberNeeds)
{
    AddFlow(SixMissions());
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, bool>> missions;
        std::string labels;
        bool large;
    } cases[] = {
        {"fresh", {{"m1", false}, {"m2", false}}, "m1", false},
        {"all finished", {{"m1", true}, {"m2", true}, {"m3", true}, {"m4", true}, {"m5", true}, {"m6", true}},
         "m1 m2 m3 m4 m5 m6", true},
        {"two open", {{"m1", true}, {"m2", false}, {"m3", false}}, "m2 m3 m1", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers();
        Lead("six", c.missions);
        Show(m_screen);
        std::string labels;
        for (const Varn::UtfString& label : m_screen->GetLabels())
            labels += std::string(labels.empty() ? "" : " ") + label.c_str();
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(Visible(*m_screen, "scroll_list_0.main_menu_frame"), c.large);
        EXPECT_EQ(Visible(*m_screen, "scroll_list_0.main_menu_frame_small"), !c.large);
        const bool finished = c.missions[0].second;
        EXPECT_EQ(Visible(*m_screen, "scroll_list_0.mask.content_group.m1.neutral.image_end"), finished);
        EXPECT_EQ(Visible(*m_screen, "scroll_list_0.mask.content_group.m1.neutral.image"), !finished);
        CloseMenu();
    }
    Press(*m_screen, *ListMachine(Show(m_screen)), "m2");
    EXPECT_EQ(Leading().GetCurrentMissionName(), "m2");
    EXPECT_EQ(Current(*m_menu), "gui/menu/shop");
}
} // namespace

namespace
{
// Every mission of the sample's campaigns and patches has its preview
// picture, with its size in the GUI metadata, so that the front end's
// precache finds each one and the selection shows it.
TEST(MissionPreviewTest, EverySampleMissionHasItsPreviewPicture)
{
    const std::string pictures = VarnTest::ReadFile(VarnTest::GameDataPath("materials/gui_menu_pictures.material"));
    const std::string sizes =
        VarnTest::ReadFile(VarnTest::GameDataPath("../data_startup/materials/scripts/gui_metadata.ini"));
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(sizes.empty());
    size_t missions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VarnTest::GameDataPath("scripts/campaigns")))
    {
        Varn::MemoryStream stream;
        VarnTest::FillMenuStream(stream, VarnTest::ReadFile(entry.path().string()));
        Tarvik::CampaignFlow flow;
        ASSERT_TRUE(Tarvik::ReadCampaignFile(stream, entry.path().c_str(), flow)) << entry.path();
        for (const Tarvik::MissionRule* rule : flow.MissionInfos)
        {
            const std::string material = std::string("menu/mission_screen/") + rule->name.c_str();
            EXPECT_NE(std::string::npos, pictures.find("material " + material + "\n")) << material;
            EXPECT_NE(std::string::npos, sizes.find("\n" + material + "=")) << material;
            ++missions;
        }
    }
    EXPECT_GE(missions, 5u);
}
} // namespace
