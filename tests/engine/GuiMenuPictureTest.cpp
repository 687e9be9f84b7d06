// labels: display
// The sample menu drawn as the game draws it: the main menu screen shown by
// a menu with its background, the second button selected, through the GUI
// render pass on a 16:9 window; the picture goes to the test's temporary
// directory as menu_second_selected.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GuiDataMaterials.h"
#include "GuiFrameCapture.h"
#include "GuiSupport.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/gui/navigation/GuiSliderNode.h"
#include "varn/gui/navigation/GuiTab.h"

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

class GuiMenuPictureTest : public ::testing::Test
{
protected:
    GuiMenuPictureTest()
        : m_ogre("gui-menu-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT), m_materials(*m_ogre.Root())
    {
        for (const char* name :
             {"gui/default", "gui/no_texture", "gui/menu/button", "gui/menu/button_selected",
              "gui/menu/panel", "gui/menu/logo", "gui/stencil_no_texture", "gui/hud/health_bar"})
            m_materials.Load(name);
        VarnTest::CreateGuiManagerWithDataSizes();
        // The three-button sample menu with its settings tab (tests' data),
        // with the game's popup and background.
        for (const std::string& file : {std::string(VARN_TEST_DATA_DIR) + "/gui/sample_menu/main_menu.gui",
                                        DATA + "/gui/popup/popup_template_2buttons.gui", DATA + "/gui/menu_bg.gui"})
        {
            MemoryStream stream;
            VarnTest::FillStream(stream, VarnTest::ReadFile(file));
            EXPECT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
    }
    ~GuiMenuPictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    // The main menu screen shown by the menu, its first frames run.
    SharedPtr<MenuScreen> ShowMainMenu(Menu& menu)
    {
        SharedPtr<MenuScreen> screen = MakeShared<MenuScreen>("gui/menu/main_menu");
        menu.AddScreen(screen);
        menu.ShowScreen("gui/menu/main_menu");
        Run(menu, 2, 0.0f);
        return screen;
    }
    // Draws the scene into m_rgb and into the picture of that name in the
    // test's directory; false when the frame was not read back whole.
    bool Draw(const std::string& name)
    {
        const std::string png = VarnTest::TempHome() + "/" + name;
        m_rgb = VarnTest::DrawGuiFrame(*m_scene, m_host, *m_pass, m_ogre, WIDTH, HEIGHT, png);
        std::cout << "Picture: " << png << std::endl;
        return m_rgb.size() == size_t(WIDTH) * HEIGHT * 3;
    }

    // Frames of the menu state's thread, without drawing.
    void Run(Menu& menu, int frames, float dt)
    {
        GuiSceneState state(0, AllocatorCore::Instance());
        for (int i = 0; i < frames; ++i)
        {
            menu.Update(dt, m_scene->GetLastTransforms());
            state.Reset();
            m_scene->Update(dt, state);
        }
    }

    std::vector<int> Pixel(unsigned x, unsigned y) const
    {
        const uint8_t* p = m_rgb.data() + (y * WIDTH + x) * 3;
        return {p[0], p[1], p[2]};
    }
    // A point of the 1920 x 1080 design on the window.
    std::vector<int> DesignPixel(float x, float y) const
    {
        return Pixel(static_cast<unsigned>(x * WIDTH / 1920.0f), static_cast<unsigned>(y * HEIGHT / 1080.0f));
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    std::vector<uint8_t> m_rgb;
};

TEST_F(GuiMenuPictureTest, TheSampleMenuWithItsSecondButtonSelected)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    IntrusivePtr<Menu> menu(new Menu(*m_scene, true));
    SharedPtr<MenuScreen> screen = ShowMainMenu(*menu);
    ASSERT_TRUE(screen->GetNavMachine());
    ASSERT_TRUE(screen->SelectNode("buttons.sound"));
    // The show animation, then the selected button's nudge, play out.
    Run(*menu, 20, 0.1f);
    ASSERT_TRUE(Draw("menu_second_selected.png"));

    // The background in the colour of the screen's own full-size quad (an
    // opaque dark green, which the screen hides), framed by the box.
    EXPECT_EQ(DesignPixel(60.0f, 300.0f), (std::vector<int>{0, 40, 20}));
    EXPECT_EQ(DesignPixel(4.0f, 540.0f), (std::vector<int>{48, 96, 160}));
    // The selected "sound" button (second of three, centred at 960, 640)
    // wears the orange frame; "play" above it does not.
    const std::vector<int> sound = DesignPixel(700.0f, 640.0f);
    const std::vector<int> play = DesignPixel(700.0f, 530.0f);
    EXPECT_GT(sound[0] - sound[2], 80) << sound[0] << "," << sound[1] << "," << sound[2];
    EXPECT_GT((sound[0] - sound[2]) - (play[0] - play[2]), 40) << play[0] << "," << play[1] << "," << play[2];
}
} // namespace

namespace
{
TEST_F(GuiMenuPictureTest, TheSampleMenuWithItsSettingsTab)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    IntrusivePtr<Menu> menu(new Menu(*m_scene, true));
    SharedPtr<MenuScreen> screen = ShowMainMenu(*menu);
    ASSERT_TRUE(screen->GetNavMachine());
    GuiNavMachine& machine = *screen->GetNavMachine();
    const GuiInputDevice keyboard{0, 0};
    // Right from the buttons selects the tab; the audio sub-tab shows its slider.
    ASSERT_TRUE(machine.OnInput(0 /* Right */, keyboard, true));
    auto* tab = dynamic_cast<GuiTab*>(machine.GetSelectedNode());
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->GetCurrentSubTab(), nullptr);
    auto* slider = dynamic_cast<GuiSliderNode*>(tab->GetCurrentSubTab()->GetMachine().GetSelectedNode());
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    for (int i = 0; i < 4; ++i)
        machine.OnInput(2 /* Left */, keyboard, true);
    EXPECT_NEAR(slider->GetValue(), 0.6f, 1e-5f);
    Run(*menu, 20, 0.1f);
    ASSERT_TRUE(Draw("menu_settings_audio.png"));
    // The bar is green up to 60 % of its 440 units from x 1385, red after.
    const std::vector<int> filled = DesignPixel(1500.0f, 615.0f);
    const std::vector<int> empty = DesignPixel(1750.0f, 615.0f);
    EXPECT_GT(filled[1], filled[0] + 60) << filled[0] << "," << filled[1] << "," << filled[2];
    EXPECT_GT(empty[0], empty[1] + 60) << empty[0] << "," << empty[1] << "," << empty[2];
    // The active "audio" header is orange, the "credits" header grey-blue.
    const std::vector<int> active = DesignPixel(1360.0f, 450.0f);
    const std::vector<int> other = DesignPixel(1650.0f, 450.0f);
    EXPECT_GT(active[0] - active[2], 100) << active[0] << "," << active[1] << "," << active[2];
    EXPECT_LT(other[0] - other[2], 0) << other[0] << "," << other[1] << "," << other[2];

    // RB shows the credits: five lines, three in view; two Downs scroll by one line.
    machine.OnInput(9 /* RB */, keyboard, true);
    auto* list = dynamic_cast<GuiScrollList*>(tab->GetCurrentSubTab()->GetMachine().GetSelectedNode());
    ASSERT_NE(list, nullptr);
    machine.OnInput(1 /* Down */, keyboard, true);
    machine.OnInput(1 /* Down */, keyboard, true);
    EXPECT_FLOAT_EQ(list->GetContentGroup().GetOffset().y, -60.0f);
    Run(*menu, 20, 0.1f);
    ASSERT_TRUE(Draw("menu_settings_credits.png"));
    // The selected third line sits in the middle of the three shown (its
    // orange at y 600 to 656), the second line above it is not selected.
    const std::vector<int> selected = DesignPixel(1400.0f, 628.0f);
    EXPECT_GT(selected[0] - selected[2], 60) << selected[0] << "," << selected[1] << "," << selected[2];
    const std::vector<int> above = DesignPixel(1400.0f, 568.0f);
    EXPECT_LT(above[0] - above[2], 0) << above[0] << "," << above[1] << "," << above[2];
}
} // namespace
