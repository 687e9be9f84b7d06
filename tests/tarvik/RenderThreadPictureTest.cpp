// labels: display
// The render thread draws the window once the main thread has handed the
// OpenGL context over: a game state acquires the rendering state and sets
// its scene, writes a GUI frame with a root in the top-left corner, the
// render side's own GUI scene shows a narrower root over it, and the frame
// the render thread draws (read back there, written as a PNG to the test's
// temporary directory) shows the sample scene's lit cube in the middle, the
// game's GUI root in its corner and the render side's root over that.
#include <gtest/gtest.h>

#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../engine/GuiDataMaterials.h"
#include "../engine/GuiSupport.h"
#include "GuiFrameWriter.h"
#include "GuiPictureRenderer.h"
#include "RenderThreadWindow.h"
#include "support/SampleScene.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "varn/application/OgredApplication.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;

class Owner : public Tarvik::AppState
{
};

TEST(RenderThreadPicture, TheRenderThreadDrawsTheSceneAndBothGuis)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    Varn::IntrusivePtr<VarnTest::RenderThreadWindowApp> app(new VarnTest::RenderThreadWindowApp());
    ASSERT_TRUE(app->Init(Varn::Vector<Varn::UtfString>()));
    Ogre::Root& root = *app->GetRoot();
    Ogre::RenderWindow& window = *app->GetRenderWindow();
    {
        // Everything Ogre makes is made here, while this thread has the context.
        VarnTest::SampleScene sample;
        std::string error;
        ASSERT_TRUE(sample.Create(root, window, std::string(VARN_TEST_DATA_DIR) + "/../../data/data", error))
            << error;
        VarnTest::GuiDataMaterials materials(root);
        VarnTest::LoadGuiBasics(materials, std::string(VARN_TEST_DATA_DIR) + "/../../data/data");
        Varn::GuiScene gui(true);
        gui.SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT));
        ASSERT_EQ(VarnTest::LoadGuiDefinition(VarnTest::GuiFixturePath("corner_screen.gui")),
                  "corner_screen");
        ASSERT_EQ(VarnTest::LoadGuiDefinition(VarnTest::GuiFixturePath("overlay_screen.gui")),
                  "overlay_screen");
        ASSERT_EQ(VarnTest::LoadGuiDefinition(std::string(VARN_TEST_DATA_DIR) +
                                              "/../../data/data/gui/crosshair_screen.gui"),
                  "crosshair_screen");
        ASSERT_NE(gui.CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("corner_screen"),
                                     "corner_screen", nullptr),
                  nullptr);
        ASSERT_FALSE(root.getSceneManagers().empty());
        Varn::GuiRenderPass pass(root.getSceneManagers().begin()->second);
        // Made second: it draws after the game's GUI.
        Varn::GuiRenderPass renderPass(root.getSceneManagers().begin()->second);
        VarnTest::GuiPictureRenderer renderer(root, window, pass, renderPass, WIDTH, HEIGHT,
                                              VarnTest::TempHome() + "/render_thread_picture.png");
        {
            Tarvik::RenderingState rendering;
            app->GetRenderSystem()->preExtraThreadsStarted();
            rendering.HandOverContext(&renderer);

            Varn::IntrusivePtr<Owner> owner(new Owner());
            ASSERT_EQ(Tarvik::RenderingState::Acquire(owner.get()), &rendering);
            rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
            ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
            std::atomic<int> shown{0};
            rendering.QueueGeneric(
                [&shown](Tarvik::RenderingState& state)
                {
                    Varn::GuiScene& scene = state.GetRenderGuiScene();
                    scene.SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT));
                    scene.CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("overlay_screen"),
                                         "overlay_screen", nullptr);
                    shown.store(scene.HasInstance("crosshair_screen") && scene.HasInstance("overlay_screen")
                                    ? 1
                                    : -1);
                });
            ASSERT_TRUE(VarnTest::Eventually([&] { return shown.load() != 0; }));
            EXPECT_EQ(shown.load(), 1) << "the set-up shows crosshair_screen in the render-side scene";
            // The game side writes its GUI into the packets it submits.
            VarnTest::GuiFrameWriter game(rendering,
                                          [&gui](Varn::GuiSceneState& state) { gui.Update(0.0f, state); });
            renderer.Take();
            ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.Taken(); }));
            ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.Frames() >= 3; }));
            rendering.WithdrawGuiFrames();
            Tarvik::RenderingState::Release(owner.get());
        }
        // The render thread has ended and let the context go.
        app->GetRenderSystem()->postExtraThreadsStarted();

        // The 4:3 root sits in the middle of the 16:9 window, scaled by
        // 720 / 768: its 200 x 150 corner quad covers (160..347, 0..140),
        // the render side's 100 x 150 quad (160..253, 0..140) over it.
        EXPECT_EQ(renderer.Pixel(300, 70), (std::vector<int>{255, 0, 255}));
        EXPECT_EQ(renderer.Pixel(200, 70), (std::vector<int>{0, 255, 0}));
        // The cube is lit orange in the middle; the clear colour is elsewhere.
        const std::vector<int> middle = renderer.Pixel(WIDTH / 2, HEIGHT / 2);
        EXPECT_GT(middle[0], middle[2] + 40) << middle[0] << "," << middle[1] << "," << middle[2];
        EXPECT_EQ(renderer.Pixel(1270, 10), (std::vector<int>{VarnTest::SampleScene::BACKGROUND_RED,
                                                              VarnTest::SampleScene::BACKGROUND_GREEN,
                                                              VarnTest::SampleScene::BACKGROUND_BLUE}));
        Varn::GuiManager::DestroyInstance();
        sample.Destroy();
    }
    app->Shutdown();
    app = nullptr;
    Varn::InputContextWin32::Destroy();
}
} // namespace
