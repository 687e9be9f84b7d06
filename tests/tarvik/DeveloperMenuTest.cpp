// labels: unit
// The developer list of the main menu: shown only with "developer_gui", its
// pages (one-player campaigns that are not user content, their missions in
// play order), the single page remembered for going back, and the autoplay
// keys an entry writes before the controller state is asked to move on.
#include <gtest/gtest.h>

#include "tarvik/MainMenuSupport.h"
#include "tarvik/menu/DeveloperGuiListener.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <string>

namespace
{
class DeveloperMenuTest : public VarnTest::MainMenuHarness
{
protected:
    DeveloperMenuTest()
    {
        AddLeadingPlayer(Player("anna", true));
        // Play order follows the links, not the names.
        AddCampaign("main_story", {"sample", "assault", "a_side"});
        AddCampaign("main_story_multiplayer", {"sample"});
        AddCampaign("globe_tour", {"m1"});
        AddCampaign("workshop_trip", {"w1"}, true);
    }
    static std::string Shown(Varn::GuiScrollList& list)
    {
        std::string out;
        for (const Varn::UtfString& name : list.GetItemNames())
            out += std::string(out.empty() ? "" : " | ") + name.c_str();
        return out;
    }
    static void Press(Tarvik::DeveloperGuiListener& listener, Varn::GuiScrollList& list, const char* label)
    {
        Varn::GuiNavNode* node = list.GetListMachine()->FindNode(label);
        ASSERT_NE(node, nullptr) << label;
        EXPECT_EQ(node->GetListener(), &listener);
        EXPECT_TRUE(listener.OnAccept(*node, 0, Varn::GuiInputDevice{0, 0}));
    }
    std::string Config(const char* key)
    {
        Varn::UtfString value;
        m_config->GetString(key, value, "(unset)");
        return value.c_str();
    }
};

TEST_F(DeveloperMenuTest, TheListShowsOnlyWithTheDeveloperKey)
{
    m_config->Set("developer_gui", "0");
    Varn::SharedPtr<VarnTest::TestMainMenu> screen = ShowMainMenu("COMMON_About \"gui/menu/about\"\n");
    auto* list = dynamic_cast<Varn::GuiScrollList*>(screen->GetNavNode(Varn::IdString("scroll_list_1")));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsEnabled());
    EXPECT_FALSE(list->GetItem().IsVisible());
    EXPECT_EQ(screen->GetDeveloperListener(), nullptr);
}

TEST_F(DeveloperMenuTest, PagesGoBackOnePageAndStartAutoplayRuns)
{
    m_config->Set("developer_gui", "1");
    m_config->Set("map", "kept");
    Varn::SharedPtr<VarnTest::TestMainMenu> screen = ShowMainMenu("COMMON_About \"gui/menu/about\"\n");
    auto* list = dynamic_cast<Varn::GuiScrollList*>(screen->GetNavNode(Varn::IdString("scroll_list_1")));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_TRUE(list->GetItem().IsVisible());
    Tarvik::DeveloperGuiListener* listener = screen->GetDeveloperListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(Shown(*list), "Autoplay");

    Press(*listener, *list, "Autoplay");
    // Neither the two-player story nor user content is listed.
    EXPECT_EQ(Shown(*list), "COMMON_Back | globe_tour | main_story");
    Press(*listener, *list, "main_story");
    EXPECT_EQ(Shown(*list), "COMMON_Back | All maps | sample | assault | a_side");
    // One page is remembered: back twice returns to the campaign page.
    Press(*listener, *list, "COMMON_Back");
    EXPECT_EQ(listener->GetCurrentPage(), "Autoplay");
    Press(*listener, *list, "COMMON_Back");
    EXPECT_EQ(listener->GetCurrentPage(), "main_story");
    // A name the page does not have does nothing and adds nothing.
    Varn::GuiNavNode* stranger = screen->GetNavNode(Varn::IdString("b1"));
    ASSERT_NE(stranger, nullptr);
    EXPECT_TRUE(listener->OnAccept(*stranger, 0, Varn::GuiInputDevice{0, 0}));
    EXPECT_EQ(listener->GetCurrentPage(), "main_story");
    EXPECT_EQ(listener->GetLabels("main_story").size(), 5u);
    EXPECT_TRUE(m_controller.m_received.empty());
    const struct
    {
        const char* entry;
        const char* map;
    } CASES[] = {{"All maps", "kept"}, {"assault", "assault"}};
    for (const auto& c : CASES)
    {
        m_config->Set("benchmark_autoplay", "0");
        m_config->Set("campaign_name", "");
        m_controller.m_received.clear();
        Press(*listener, *list, c.entry);
        EXPECT_EQ(Config("benchmark_autoplay"), "1") << c.entry;
        EXPECT_EQ(Config("campaign_name"), "main_story") << c.entry;
        EXPECT_EQ(Config("map"), c.map) << c.entry;
        EXPECT_EQ(m_controller.m_received, std::vector<std::string>{"leave sign-in"}) << c.entry;
    }
}
} // namespace
