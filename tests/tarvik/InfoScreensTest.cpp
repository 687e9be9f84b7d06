// labels: unit
// The information screens: the about text's lines culled strictly at the
// mask's edges as it scrolls, the credits' way back after the outro and
// elsewhere, and the extra content's list and the campaigns it starts.
#include <gtest/gtest.h>

#include "tarvik/MainMenuSupport.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/screen/AboutScreen.h"
#include "tarvik/menu/screen/CampaignList.h"
#include "tarvik/menu/screen/CreditsScreen.h"
#include "tarvik/menu/screen/ExtraContent.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <string>

namespace
{
class InfoScreensTest : public VarnTest::MainMenuHarness
{
protected:
    InfoScreensTest() { AddLeadingPlayer(Player("anna", true)); }

    // The named screen shown after the screens before it, each settled.
    void Walk(std::initializer_list<const char*> screens)
    {
        for (const char* name : screens)
        {
            m_menu->ShowScreen(name);
            Steps(*m_menu, 20);
            ASSERT_EQ(Current(*m_menu), name);
        }
    }
    void PressBack()
    {
        Varn::MenuScreen* screen = m_menu->GetCurrentScreen();
        ASSERT_NE(screen, nullptr);
        Varn::GuiNavNode* back = screen->GetNavNode(Varn::IdString("button_back"));
        ASSERT_NE(back, nullptr);
        screen->OnNavEvent(&back->GetItem(), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    }
};

TEST(AboutCullingTest, LinesTouchingAnEdgeOfTheMaskAreHidden)
{
    // A mask 600 high, its content scrolled up by 100: in view from 100 to 700.
    const struct
    {
        float top;
        float height;
        bool shown;
    } CASES[] = {
        {700.0f, 40.0f, false}, {699.5f, 40.0f, true}, {60.0f, 40.0f, false},
        {60.5f, 40.0f, true},   {300.0f, 40.0f, true}, {-200.0f, 1000.0f, true},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(Tarvik::AboutScreen::IsLineInView(c.top, c.height, 600.0f, -100.0f), c.shown)
            << c.top << " + " << c.height;
}

TEST_F(InfoScreensTest, TheAboutTextShowsOnlyTheLinesInView)
{
    m_menu->AddScreen(Varn::MakeShared<Tarvik::AboutScreen>());
    Walk({"gui/menu/about"});
    Varn::GuiGroup* root = m_menu->GetCurrentScreen()->GetRoot();
    auto* content = dynamic_cast<Varn::GuiGroup*>(root->GetItem("main_scroll_list_0.mask.content_group"));
    ASSERT_NE(content, nullptr);
    // Sixteen lines 50 apart (each less than 50 high) in a mask of 600: the
    // last four wait below.
    const auto shown = [root](int line)
    { return root->GetItem(("main_scroll_list_0.mask.content_group.text_" + std::to_string(line)).c_str())->IsVisible(); };
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(11));
    EXPECT_FALSE(shown(12));
    // Scrolled by 100: line 14's top lies on the lower edge exactly, line 1
    // has gone above.
    content->SetPosition2D(Varn::Math::Vector2<float>(0.0f, -100.0f));
    Steps(*m_menu, 1);
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(3));
    EXPECT_TRUE(shown(13));
    EXPECT_FALSE(shown(14));
    EXPECT_FALSE(shown(15));
}

TEST_F(InfoScreensTest, CreditsAfterTheOutroGoBackToTheMainMenu)
{
    for (const char* name : {"gui/menu/outro", "gui/menu/help_and_options"})
        m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
    m_menu->AddScreen(Varn::MakeShared<Tarvik::CreditsScreen>());
    ShowMainMenu("COMMON_Credits \"gui/menu/credits\"\n");
    Walk({"gui/menu/outro", "gui/menu/credits"});
    PressBack();
    Steps(*m_menu, 20);
    EXPECT_EQ(Current(*m_menu), "gui/menu/main_menu");

    Walk({"gui/menu/help_and_options", "gui/menu/credits"});
    PressBack();
    Steps(*m_menu, 20);
    EXPECT_EQ(Current(*m_menu), "gui/menu/help_and_options");
}

TEST_F(InfoScreensTest, ExtraContentListsTheExpeditionsAndStartsTheChosenOne)
{
    const auto labels = []
    {
        std::string out;
        for (const Varn::UtfString& label : Tarvik::ExtraContent::CollectLabels(Tarvik::CampaignsDb::Instance()))
            out += std::string(out.empty() ? "" : " ") + label.c_str();
        return out;
    };
    AddCampaign("main_story", {"sample"});
    AddCampaign("main_survival", {"sample_survival"});
    // A players' scenario of one mission or a two-player campaign leaves
    // the one-player campaign list nothing to show: no entry for it.
    AddCampaign("7001", {"sample"}, true);
    AddCampaign("side_trip_multiplayer", {"m1", "m2"}, true);
    EXPECT_EQ(labels(), "COMMON_Workshop COMMON_Back");
    AddCampaign("side_trip", {"m1", "m2"}, true);
    EXPECT_EQ(labels(), "COMMON_Workshop COMMON_Campaign_List COMMON_Back");
    AddCampaign("dlc_1", {"d1"});
    AddCampaign("dlc_1_multiplayer", {"d1"});
    EXPECT_EQ(labels(), "COMMON_Workshop COMMON_Campaign_List dlc_1 dlc_1_multiplayer COMMON_Back");

    Varn::SharedPtr<Tarvik::ExtraContent> screen = Varn::MakeShared<Tarvik::ExtraContent>(m_state, m_players);
    m_menu->AddScreen(screen);
    Walk({"gui/menu/extra_content"});
    auto* list = dynamic_cast<Varn::GuiScrollList*>(screen->GetNavNode(Varn::IdString("scroll_list_0")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemNames().size(), 5u);

    const struct
    {
        const char* entry;
        const char* next;
        const char* campaign;
    } CASES[] = {
        {"dlc_1_multiplayer", "gui/menu/player_select", "dlc_1_multiplayer"},
        {"dlc_1", "gui/menu/mission_select", "dlc_1"},
        {"COMMON_Workshop", "gui/menu/workshop", "dlc_1"},
        {"COMMON_Campaign_List", "gui/menu/campaign_list", "dlc_1"},
        {"COMMON_Back", "gui/menu/main_menu", "dlc_1"},
    };
    for (const auto& c : CASES)
    {
        Varn::GuiNavNode* node = list->GetListMachine()->FindNode(c.entry);
        ASSERT_NE(node, nullptr) << c.entry;
        screen->OnNavEvent(&node->GetItem(), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        EXPECT_EQ(Pending(), c.next) << c.entry;
        EXPECT_EQ(screen->GetSelected(), c.entry);
        EXPECT_EQ(Leading().GetCurrentCampaignName(), c.campaign) << c.entry;
    }
}

TEST_F(InfoScreensTest, TheCampaignListEntryOpensTheOnePlayerListAndItsBackReturns)
{
    AddCampaign("side_trip", {"m1", "m2"}, true);
    AddCampaign("coop_trip_multiplayer", {"m1", "m2"}, true);
    Varn::SharedPtr<Tarvik::ExtraContent> extra = Varn::MakeShared<Tarvik::ExtraContent>(m_state, m_players);
    Varn::SharedPtr<Tarvik::CampaignList> campaigns = Varn::MakeShared<Tarvik::CampaignList>(m_state, m_players);
    m_menu->AddScreen(extra);
    m_menu->AddScreen(campaigns);
    // Left on the two-player list by an earlier showing.
    campaigns->SetTwoPlayers(true);
    Walk({"gui/menu/extra_content"});
    auto* list = dynamic_cast<Varn::GuiScrollList*>(extra->GetNavNode(Varn::IdString("scroll_list_0")));
    ASSERT_NE(list, nullptr);
    Varn::GuiNavNode* entry = list->GetListMachine()->FindNode("COMMON_Campaign_List");
    ASSERT_NE(entry, nullptr);
    extra->OnNavEvent(&entry->GetItem(), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    Steps(*m_menu, 20);
    ASSERT_EQ(Current(*m_menu), "gui/menu/campaign_list");
    EXPECT_FALSE(campaigns->IsTwoPlayers());
    auto* shown = dynamic_cast<Varn::GuiScrollList*>(campaigns->GetNavNode(Varn::IdString("scroll_list_0")));
    ASSERT_NE(shown, nullptr);
    const Varn::Vector<Varn::UtfString>& names = shown->GetItemNames();
    EXPECT_EQ(std::vector<Varn::UtfString>(names.begin(), names.end()), std::vector<Varn::UtfString>{"side_trip"});
    PressBack();
    EXPECT_EQ(Pending(), "gui/menu/extra_content");
}
} // namespace
