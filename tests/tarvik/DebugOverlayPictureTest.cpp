// labels: display
// The debug overlay drawn by the GUI render pass with the sample data's
// fonts: a text queued at a screen position and a label queued at a world
// point show where they were asked for, over a frame the main GUI scene
// left empty; the rest of the window stays black. The picture goes to the
// tests' build directory (debug_overlay.png).
#include <gtest/gtest.h>

#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/GuiDataMaterials.h"
#include "engine/GuiFonts.h"
#include "engine/GuiFrameCapture.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "varn/entity/component/ComponentRecords.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/entity/Camera.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/World.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace
{
using namespace Varn;

constexpr unsigned OVERLAY_WIDTH = 1280;
constexpr unsigned OVERLAY_HEIGHT = 720;

class DebugOverlayPictureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    DebugOverlayPictureTest()
        : m_ogre("debug-overlay-picture", Ogre::ColourValue::Black, OVERLAY_WIDTH, OVERLAY_HEIGHT),
          m_overlays(VarnTest::OverlaysWithSystemFonts()), m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/default", "gui/no_texture", "gui/stencil_no_texture"})
            m_materials.Load(name);
        VarnTest::CreateGuiManagerWithDataSizes();
        VarnTest::LoadGuiFonts(m_materials);
        MemoryStream styles;
        VarnTest::FillStream(styles, VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) +
                                                        "/../../data/data/gui/styles.kvp"));
        GuiDatabase::Instance()->LoadStylesFromStream(styles);
        m_scene.reset(new GuiScene(false));
        m_scene->SetScreenSize(Math::Vector2<float>(OVERLAY_WIDTH, OVERLAY_HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
        m_overlay.Init();
        m_overlay.Flush(nullptr);
    }
    ~DebugOverlayPictureTest() override
    {
        m_overlay.Shutdown();
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
        FontManager::DestroyInstance();
    }

    // GUI frames as the rendering state writes them: the main scene, then
    // the overlay's share into the same state. The producers queue their
    // items again before every frame, as the game's do.
    template <typename Queue>
    void Draw(World* world, const Queue& queue)
    {
        // The first frame turns the queue into items, placed over the root's
        // first size; the second sizes the root to the screen and places
        // them again over it; the third draws them there.
        for (int frame = 0; frame < 3; ++frame)
        {
            queue();
            GuiSceneState* written = m_host.LockForWrite(0);
            ASSERT_NE(written, nullptr);
            m_scene->Update(0.0f, *written);
            m_overlay.WriteFrame(0.0f, *written, *m_scene, world);
            m_host.UnlockWrite(written);
            const GuiSceneState* read = m_host.LockForRead(0);
            ASSERT_NE(read, nullptr);
            m_pass->SetFrame(read, nullptr, 1.0f);
            m_ogre.Root()->renderOneFrame();
            m_pass->SetFrame(nullptr, nullptr, 1.0f);
            m_host.UnlockRead(const_cast<GuiSceneState*>(read));
        }
        m_rgb.assign(size_t(OVERLAY_WIDTH) * OVERLAY_HEIGHT * 3, 0);
        Ogre::PixelBox box(OVERLAY_WIDTH, OVERLAY_HEIGHT, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, OVERLAY_WIDTH, OVERLAY_HEIGHT), box,
                                              Ogre::RenderTarget::FB_BACK);
        VarnTest::SaveWindowPng(*m_ogre.Window(), VARN_TEST_BINARY_DIR "/debug_overlay.png");
    }
    // How many pixels of the window rectangle are brighter than the threshold.
    int LitPixels(int x0, int y0, int x1, int y1, int threshold = 120) const
    {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(int(OVERLAY_HEIGHT), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(int(OVERLAY_WIDTH), x1); ++x)
            {
                const uint8_t* p = m_rgb.data() + (size_t(y) * OVERLAY_WIDTH + size_t(x)) * 3;
                if (std::max({p[0], p[1], p[2]}) > threshold)
                    ++count;
            }
        return count;
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    Tarvik::DebugOverlayInjector& m_overlay = Tarvik::DebugOverlayInjector::GetInstance();
    std::vector<uint8_t> m_rgb;
};

TEST_F(DebugOverlayPictureTest, ATextAndAWorldLabelShowWhereTheyWereAskedFor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    // A camera high above the origin; the label's point lies ahead of it
    // and off its axis, so the label lands away from the window's middle.
    WorldSetup setup;
    IntrusivePtr<World> world(new World(setup));
    Math::Transform at;
    at.position = Math::Vector3<float>(0.0f, 0.0f, 100.0f);
    const Entity entity = world->CreateRootNodeEntity(at);
    CameraProxy* camera = world->GetGraphicsProxyManager()->CreateCameraProxy(entity, UtfString("camera_0"));
    ASSERT_NE(nullptr, camera);
    camera->SetActive(true);
    world->GetNodeManager()->Update();
    // The matrices a frame's graphics update computes.
    camera->Update();
    IntrusivePtr<_Camera> view = _Camera::MakeForWorld(*world, entity);
    ASSERT_TRUE(view);
    Math::Vector3<float> origin;
    Math::Vector3<float> direction;
    view->ScreenToWorld(origin, direction, Math::Vector2<float>(0.75f, 0.7f));
    const Math::Vector3<float> point = origin + direction * 50.0f;
    Math::Vector2<float> screen;
    ASSERT_TRUE(view->WorldToScreen(screen, point));
    ASSERT_NEAR(0.75f, screen.x, 0.01f);
    ASSERT_NEAR(0.7f, screen.y, 0.01f);

    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Draw(world.get(),
         [&]
         {
             m_overlay.AddText(100.0f, 100.0f, "OVERLAY TEXT", white);
             m_overlay.AddLabel(point, "LABEL", white);
         });

    // The text starts at its position; the label at its point's screen
    // position (0.75, 0.7 of the window); the top right and bottom left,
    // where nothing was asked for, stay black.
    EXPECT_GT(LitPixels(100, 100, 340, 140), 30) << "the text";
    const int labelX = int(0.75f * OVERLAY_WIDTH);
    const int labelY = int(0.7f * OVERLAY_HEIGHT);
    EXPECT_GT(LitPixels(labelX - 10, labelY - 10, labelX + 140, labelY + 40), 20) << "the label";
    EXPECT_EQ(0, LitPixels(800, 0, 1280, 300)) << "nothing at the top right";
    EXPECT_EQ(0, LitPixels(0, 300, 600, 720)) << "nothing at the bottom left";
}
} // namespace
