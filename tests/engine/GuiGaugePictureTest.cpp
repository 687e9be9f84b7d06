// labels: display
// The gauges drawn by Ogre's OpenGL 3+ render system and written as PNG
// files to the test's temporary directory: bars filling in four directions,
// a circle bar at 0.3, a ring and a disc, and an image stepping through the
// eight frames of its material's texture animation.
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
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiManager.h"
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

MATCHER_P(Is, expected, "")
{
    return std::abs(arg.r - expected.r) <= 3 && std::abs(arg.g - expected.g) <= 3 &&
           std::abs(arg.b - expected.b) <= 3;
}

// The colours of tools/make_gui_gauges.py.
const Rgb BACKDROP{0, 0, 128};
const Rgb GREEN{40, 200, 60};
const Rgb RED{200, 40, 40};
const Rgb ORANGE{255, 160, 0};
const Rgb DARK{30, 30, 70};
const Rgb WHITE{255, 255, 255};
const Rgb YELLOW{255, 255, 0};

Rgb BeaconFrame(int frame)
{
    return Rgb{frame * 32 + 16, 255 - frame * 32, 96};
}

class GuiGaugePictureTest : public ::testing::Test
{
protected:
    GuiGaugePictureTest()
        : m_ogre("gui-gauge-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT), m_materials(*m_ogre.Root())
    {
        for (const char* name :
             {"gui/default", "gui/no_texture", "gui/stencil_no_texture", "gui/hud/health_bar",
              "gui/hud/health_bar_v", "gui/hud/cooldown", "gui/hud/beacon"})
            m_materials.Load(name);
        GuiManager::CreateInstance();
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
        m_root = VarnTest::InstantiateFixture(*m_scene, "gauge_screen.gui", "gauge_screen");
    }
    ~GuiGaugePictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    void Draw(const std::string& picture)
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

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    GuiGroup* m_root = nullptr;
    std::vector<uint8_t> m_rgb;
};

TEST_F(GuiGaugePictureTest, BarsCircleBarAndRings)
{
    ASSERT_NE(m_root, nullptr);
    Draw("gui_gauges.png");
    EXPECT_EQ(m_pass->GetSkippedRecordCount(), 0u);
    // Three quarters green, one quarter red, segment 0 at the start of each
    // direction: right (40..296 x 40..104) fills from the left, left
    // (40..296 x 140..204) from the right, down (400..464 x 40..296) from the
    // top, up (520..584 x 40..296) from the bottom.
    EXPECT_THAT(Pixel(44, 72), Is(GREEN));
    EXPECT_THAT(Pixel(228, 72), Is(GREEN));
    EXPECT_THAT(Pixel(236, 72), Is(RED));
    EXPECT_THAT(Pixel(292, 72), Is(RED));
    EXPECT_THAT(Pixel(300, 72), Is(BACKDROP));
    EXPECT_THAT(Pixel(44, 172), Is(RED));
    EXPECT_THAT(Pixel(100, 172), Is(RED));
    EXPECT_THAT(Pixel(108, 172), Is(GREEN));
    EXPECT_THAT(Pixel(292, 172), Is(GREEN));
    EXPECT_THAT(Pixel(432, 44), Is(GREEN));
    EXPECT_THAT(Pixel(432, 228), Is(GREEN));
    EXPECT_THAT(Pixel(432, 236), Is(RED));
    EXPECT_THAT(Pixel(432, 292), Is(RED));
    EXPECT_THAT(Pixel(552, 44), Is(RED));
    EXPECT_THAT(Pixel(552, 100), Is(RED));
    EXPECT_THAT(Pixel(552, 108), Is(GREEN));
    EXPECT_THAT(Pixel(552, 292), Is(GREEN));
    // The circle bar (700..892 x 40..232, centre 796, 136) is filled
    // clockwise from twelve o'clock to 0.3 of a turn, a little past three.
    EXPECT_THAT(Pixel(820, 60), Is(ORANGE));
    EXPECT_THAT(Pixel(880, 100), Is(ORANGE));
    EXPECT_THAT(Pixel(880, 145), Is(ORANGE));
    EXPECT_THAT(Pixel(880, 190), Is(DARK));
    EXPECT_THAT(Pixel(796, 220), Is(DARK));
    EXPECT_THAT(Pixel(720, 136), Is(DARK));
    EXPECT_THAT(Pixel(772, 60), Is(DARK));
    // The ring (centre 1010, 100; radii 45 and 60) and the yellow disc
    // (centre 1130, 90; radius 30).
    EXPECT_THAT(Pixel(1010, 47), Is(WHITE));
    EXPECT_THAT(Pixel(1062, 100), Is(WHITE));
    EXPECT_THAT(Pixel(1010, 100), Is(BACKDROP));
    EXPECT_THAT(Pixel(1010, 35), Is(BACKDROP));
    EXPECT_THAT(Pixel(1130, 90), Is(YELLOW));
    EXPECT_THAT(Pixel(1150, 90), Is(YELLOW));
    EXPECT_THAT(Pixel(1165, 90), Is(BACKDROP));
}

TEST_F(GuiGaugePictureTest, TextureAnimationStepsThroughEightFrames)
{
    ASSERT_NE(m_root, nullptr);
    GuiItem* beacon = m_root->FindChild(IdString("beacon"));
    ASSERT_NE(beacon, nullptr);
    GuiAnimationPlayParams endless;
    endless.m_loops = -1;
    ASSERT_TRUE(beacon->PlayAnimation("spin", endless));
    // Frame k of the definition shows at k / 30 s; each picture is taken
    // after the scene's animations have advanced to it.
    float shown = 0.0f;
    for (int frame : {0, 2, 5, 7})
    {
        // Just before the end for the last frame: at the end the loop restarts.
        const float at = frame / 30.0f + (frame == 7 ? -0.001f : 0.001f);
        m_scene->GetAnimationsSystem()->Update(at - shown);
        shown = at;
        EXPECT_EQ(static_cast<GuiImage*>(beacon)->GetTextureFrame(), frame);
        Draw("gui_beacon_" + std::to_string(frame) + ".png");
        EXPECT_THAT(Pixel(104, 464), Is(BeaconFrame(frame))) << "frame " << frame;
    }
    // Past the end the loop starts again from the first frame.
    m_scene->GetAnimationsSystem()->Update(0.01f);
    Draw("gui_beacon_again.png");
    EXPECT_THAT(Pixel(104, 464), Is(BeaconFrame(0)));
}
} // namespace
