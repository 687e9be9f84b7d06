// labels: unit
// The header overlay follows the menu's current screen: each screen shows
// exactly the children its block lists, the header takes the block's
// "menu_header" text, a screen without a block shows nothing, and the
// overlay is rebuilt only when the screen changes.
#include <gtest/gtest.h>

#include "tarvik/MenuHarness.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuOverlay.h"

namespace
{
using Varn::IntrusivePtr;

class MenuOverlayTest : public VarnTest::MenuHarness
{
protected:
    MenuOverlayTest() : m_menu(new Tarvik::Menu(*m_scene, true, nullptr))
    {
        for (const char* name : {"gui/menu/scene_a1", "gui/menu/scene_b", "gui/menu/no_scene"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
    }
    ~MenuOverlayTest() override { m_menu->CloseAll(); }

    std::unique_ptr<Tarvik::MenuOverlay> MakeOverlay(bool withBlocks = true)
    {
        Varn::MemoryStream blocks;
        VarnTest::FillMenuStream(blocks, VarnTest::ReadMenuFixture("menu/menu_overlay.dat"));
        return std::unique_ptr<Tarvik::MenuOverlay>(
            new Tarvik::MenuOverlay(*m_menu, *m_scene, withBlocks ? &blocks : nullptr));
    }
    // The overlay's update before the menu's, as the states run them.
    void Tick(Tarvik::MenuOverlay& overlay)
    {
        overlay.Update();
        Step(*m_menu);
    }
    void Show(Tarvik::MenuOverlay& overlay, const char* screen)
    {
        m_menu->ShowScreen(screen);
        for (int i = 0; i < 4; ++i)
            Tick(overlay);
    }
    static std::string Children(const Tarvik::MenuOverlay& overlay)
    {
        return Json(*overlay.GetRoot());
    }
    static std::string Expected(bool header, const char* text, bool back, bool select)
    {
        const auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
        // Children in the order of their names.
        return std::string("{\"name\":\"menu_overlay\",\"visible\":true,\"children\":[") +
               "{\"name\":\"hint_back\",\"visible\":" + flag(back) + ",\"children\":[]}," +
               "{\"name\":\"hint_select\",\"visible\":" + flag(select) + ",\"children\":[]}," +
               "{\"name\":\"menu_header\",\"visible\":" + flag(header) +
               ",\"children\":[{\"name\":\"label\",\"visible\":true,\"text\":\"" + text + "\"}]}]}";
    }

    IntrusivePtr<Tarvik::Menu> m_menu;
};

TEST_F(MenuOverlayTest, EachScreenShowsItsBlocksChildrenAndTheHeaderText)
{
    std::unique_ptr<Tarvik::MenuOverlay> overlay = MakeOverlay();
    ASSERT_NE(overlay->GetRoot(), nullptr);
    EXPECT_TRUE(overlay->IsHidden());

    Show(*overlay, "gui/menu/scene_a1");
    EXPECT_EQ(Children(*overlay), Expected(true, "HEADER_A1", true, false));
    EXPECT_FALSE(overlay->IsHidden());

    // Without "menu_header" the header is hidden and its text stays.
    Show(*overlay, "gui/menu/scene_b");
    EXPECT_EQ(Children(*overlay), Expected(false, "HEADER_A1", false, true));

    // A screen without a block hides every child.
    Show(*overlay, "gui/menu/no_scene");
    EXPECT_EQ(Children(*overlay), Expected(false, "HEADER_A1", false, false));
}

TEST_F(MenuOverlayTest, TheSameScreenIsNotRebuiltAndNoScreenHidesTheOverlay)
{
    std::unique_ptr<Tarvik::MenuOverlay> overlay = MakeOverlay();
    Show(*overlay, "gui/menu/scene_a1");
    // Something else showed a hint meanwhile: the overlay leaves it.
    overlay->GetRoot()->GetItem("hint_select")->SetVisible(true);
    for (int i = 0; i < 3; ++i)
        Tick(*overlay);
    EXPECT_EQ(Children(*overlay), Expected(true, "HEADER_A1", true, true));

    m_menu->CloseAll();
    Tick(*overlay);
    EXPECT_TRUE(overlay->IsHidden());
    EXPECT_TRUE(overlay->GetShownScreen().empty());
    EXPECT_EQ(Children(*overlay), Expected(false, "HEADER_A1", false, false));
}

TEST_F(MenuOverlayTest, WithoutTheDataFileNothingIsShown)
{
    std::unique_ptr<Tarvik::MenuOverlay> overlay = MakeOverlay(false);
    Show(*overlay, "gui/menu/scene_a1");
    EXPECT_EQ(Children(*overlay), Expected(false, "untitled", false, false));
}
} // namespace
