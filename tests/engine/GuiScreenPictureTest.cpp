// labels: display
// GUI screens drawn through the GUI render pass by Ogre's OpenGL 3+ render
// system on a 16:9 window and written as PNG files to the test's temporary
// directory: the fixture screen, and a screen made for pixel checks of clip
// edges, a mask's cut-out, alpha 0.5, an atlas cell and the bars of a 4:3
// root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GuiDataMaterials.h"
#include "GuiFrameCapture.h"
#include "GuiSupport.h"
#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;

struct Rgb
{
    int r, g, b;
};

void PrintTo(const Rgb& rgb, std::ostream* out)
{
    *out << "(" << rgb.r << ", " << rgb.g << ", " << rgb.b << ")";
}

MATCHER_P3(IsRgb, r, g, b, "")
{
    return std::abs(arg.r - r) <= 3 && std::abs(arg.g - g) <= 3 && std::abs(arg.b - b) <= 3;
}

class GuiScreenPictureTest : public ::testing::Test
{
protected:
    GuiScreenPictureTest()
        : m_ogre("gui-screen-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT), m_materials(*m_ogre.Root())
    {
        for (const char* name :
             {"gui/default", "gui/no_texture", "gui/stencil_no_texture", "gui/test/halves"})
            m_materials.Load(name);
        VarnTest::CreateGuiManagerWithDataSizes();
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
    }
    ~GuiScreenPictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    void Instantiate(const char* file, const char* id)
    {
        ASSERT_NE(VarnTest::InstantiateFixture(*m_scene, file, id), nullptr);
    }

    // One frame through the triple-buffered host, as the game hands it to
    // the render thread; the picture goes to the temporary directory.
    void Draw(const char* picture)
    {
        m_rgb = VarnTest::DrawGuiFrame(*m_scene, m_host, *m_pass, m_ogre, WIDTH, HEIGHT,
                                       VarnTest::TempHome() + "/" + picture);
        ASSERT_EQ(m_rgb.size(), size_t(WIDTH) * HEIGHT * 3);
    }

    Rgb Pixel(unsigned x, unsigned y) const
    {
        const uint8_t* p = m_rgb.data() + (y * WIDTH + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }

    // A point of a 1024 x 768 root on the screen: 4:3 on 16:9 is scaled by
    // 720 / 768 and centred, with bars of 160 pixels left and right.
    Rgb RootPixel(float x, float y) const
    {
        return Pixel(static_cast<unsigned>(160.0f + x * 0.9375f), static_cast<unsigned>(y * 0.9375f));
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    std::vector<uint8_t> m_rgb;
};

TEST_F(GuiScreenPictureTest, PixelsOfClipsMaskAlphaAndBars)
{
    Instantiate("picture_screen.gui", "picture_screen");
    Draw("gui_picture_screen.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 0u);
    const Rgb backdrop{0, 0, 128};
    // The bars beside the 4:3 root, and the root's own corners.
    EXPECT_THAT(Pixel(80, 360), IsRgb(0, 0, 0));
    EXPECT_THAT(Pixel(1200, 360), IsRgb(0, 0, 0));
    EXPECT_THAT(Pixel(158, 10), IsRgb(0, 0, 0));
    EXPECT_THAT(Pixel(162, 10), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(Pixel(1117, 715), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    // The mask's cut-out: the red fill shows only through the hole (200..400,
    // 150..350), not elsewhere in the group nor beyond it.
    EXPECT_THAT(RootPixel(300, 250), IsRgb(255, 0, 0));
    EXPECT_THAT(RootPixel(205, 155), IsRgb(255, 0, 0));
    EXPECT_THAT(RootPixel(395, 345), IsRgb(255, 0, 0));
    EXPECT_THAT(RootPixel(190, 250), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(300, 360), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(120, 120), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(50, 50), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    // Clip edges of the group at (600..900, 100..300).
    EXPECT_THAT(RootPixel(603, 103), IsRgb(0, 255, 0));
    EXPECT_THAT(RootPixel(897, 297), IsRgb(0, 255, 0));
    EXPECT_THAT(RootPixel(596, 150), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(904, 150), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(700, 96), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    EXPECT_THAT(RootPixel(700, 304), IsRgb(backdrop.r, backdrop.g, backdrop.b));
    // White at alpha 0.5 over the backdrop.
    EXPECT_THAT(RootPixel(700, 550), IsRgb(128, 128, 191));
    // The atlas cell at its own size (64 x 32): red left, blue right.
    EXPECT_THAT(RootPixel(110, 515), IsRgb(255, 0, 0));
    EXPECT_THAT(RootPixel(155, 515), IsRgb(0, 0, 255));
    EXPECT_THAT(RootPixel(170, 515), IsRgb(backdrop.r, backdrop.g, backdrop.b));
}

TEST_F(GuiScreenPictureTest, FixtureScreen)
{
    Instantiate("fixture_screen.gui", "fixture_screen");
    Draw("gui_fixture_screen.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 0u);
    EXPECT_GT(m_pass->GetDrawCallCount(), 0u);
    EXPECT_THAT(Pixel(80, 360), IsRgb(0, 0, 0));
    // The icon at (-50, -50) in the clipping group lies outside its clip.
    EXPECT_THAT(RootPixel(60, 60), IsRgb(20, 40, 80));
    // "half" (gui/default at alpha 0.5) inside the hole of the mask: the
    // checker's magenta over the backdrop.
    EXPECT_THAT(RootPixel(303, 253), IsRgb(138, 20, 168));
}
} // namespace
