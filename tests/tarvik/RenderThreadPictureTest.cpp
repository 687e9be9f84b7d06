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

// Draws with the sample scene's scene manager and the GUI pass; reads the
// frame back on the render thread when asked.
class PictureRenderer : public VarnTest::ContextFrameRenderer
{
public:
    PictureRenderer(Ogre::Root& root, Ogre::RenderWindow& window, Varn::GuiRenderPass& pass,
                    Varn::GuiRenderPass& renderPass)
        : m_root(root), m_window(window), m_pass(pass), m_renderPass(renderPass)
    {
    }
    void Render(Varn::IdString /*compositor*/, const Tarvik::GuiLayer& gui, const Tarvik::GuiLayer& renderGui,
                float /*seconds*/) override
    {
        m_pass.SetFrame(gui.current, gui.previous, gui.interpolation);
        m_renderPass.SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
        if (gui.current != nullptr && m_wanted.load() && !m_taken.load())
        {
            // Drawn into the back buffer and read from there before any swap.
            m_window.update(false);
            m_rgb.assign(WIDTH * HEIGHT * 3, 0);
            Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
            m_window.copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box, Ogre::RenderTarget::FB_BACK);
            VarnTest::SaveWindowPng(m_window, VarnTest::TempHome() + "/render_thread_picture.png");
            m_taken.store(true);
        }
        m_root.renderOneFrame();
        m_pass.SetFrame(nullptr, nullptr, 1.0f);
        m_renderPass.SetFrame(nullptr, nullptr, 1.0f);
        m_frames.fetch_add(1);
    }

    void Take() { m_wanted.store(true); }
    bool Taken() const { return m_taken.load(); }
    int Frames() const { return m_frames.load(); }
    // Red, green, blue of a pixel of the read-back (top row first).
    std::vector<int> Pixel(unsigned x, unsigned y) const
    {
        const uint8_t* p = m_rgb.data() + (static_cast<size_t>(y) * WIDTH + x) * 3;
        return {p[0], p[1], p[2]};
    }

private:
    Ogre::Root& m_root;
    Ogre::RenderWindow& m_window;
    Varn::GuiRenderPass& m_pass;
    Varn::GuiRenderPass& m_renderPass;
    std::atomic<bool> m_wanted{false};
    std::atomic<bool> m_taken{false};
    std::atomic<int> m_frames{0};
    std::vector<uint8_t> m_rgb;
};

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
        PictureRenderer renderer(root, window, pass, renderPass);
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
