// labels: display
// A popup asked for on a game thread is drawn by the render thread in its own
// GUI scene, answered there with Return (the answer reaches the caller's
// result and its callback), and is gone from the next frame on. The frames
// are read back on the render thread and written as PNGs to the test's
// temporary directory.
#include <gtest/gtest.h>

#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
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
#include "varn/IdString.h"
#include "varn/application/OgredApplication.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

using Picture = std::vector<uint8_t>;

class Owner : public Tarvik::AppState
{
};

// Draws the render side's GUI over the sample scene; reads a frame back when
// asked, before it is presented.
class PopupRenderer : public VarnTest::ContextFrameRenderer
{
public:
    PopupRenderer(Ogre::Root& root, Ogre::RenderWindow& window, Varn::GuiRenderPass& pass)
        : m_root(root), m_window(window), m_pass(pass)
    {
    }
    void Render(Varn::IdString, const Tarvik::GuiLayer&, const Tarvik::GuiLayer& renderGui, float) override
    {
        m_pass.SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
        if (m_wanted.load())
        {
            m_window.update(false);
            Picture rgb(WIDTH * HEIGHT * 3, 0);
            Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, rgb.data());
            m_window.copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box, Ogre::RenderTarget::FB_BACK);
            VarnTest::SaveWindowPng(m_window, VarnTest::TempHome() + "/popup_" +
                                                  std::to_string(m_taken.load()) + ".png");
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_picture = std::move(rgb);
            }
            m_wanted.store(false);
            m_taken.fetch_add(1);
        }
        m_root.renderOneFrame();
        m_pass.SetFrame(nullptr, nullptr, 1.0f);
        m_frames.fetch_add(1);
    }

    // The next frame drawn, read back.
    Picture Take()
    {
        const int before = m_taken.load();
        m_wanted.store(true);
        EXPECT_TRUE(VarnTest::Eventually([&] { return m_taken.load() > before; }));
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_picture;
    }
    int Frames() const { return m_frames.load(); }

private:
    Ogre::Root& m_root;
    Ogre::RenderWindow& m_window;
    Varn::GuiRenderPass& m_pass;
    std::atomic<bool> m_wanted{false};
    std::atomic<int> m_taken{0};
    std::atomic<int> m_frames{0};
    std::mutex m_mutex;
    Picture m_picture;
};

// Pixels of the popup's dark panel (20, 20, 30 at 0.9 over the scene).
size_t PanelPixels(const Picture& rgb)
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] < 50 && rgb[i + 1] < 50 && rgb[i + 2] >= 20 && rgb[i + 2] < 60 && rgb[i + 2] > rgb[i])
            ++count;
    return count;
}

TEST(PopupPicture, APopupFromAGameThreadIsDrawnAnsweredWithReturnAndGone)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");
    Varn::IntrusivePtr<VarnTest::RenderThreadWindowApp> app(new VarnTest::RenderThreadWindowApp());
    ASSERT_TRUE(app->Init(Varn::Vector<Varn::UtfString>()));
    Ogre::Root& root = *app->GetRoot();
    Ogre::RenderWindow& window = *app->GetRenderWindow();
    {
        VarnTest::SampleScene sample;
        std::string error;
        ASSERT_TRUE(sample.Create(root, window, DATA, error)) << error;
        VarnTest::GuiDataMaterials materials(root);
        VarnTest::LoadGuiBasics(materials, DATA);
        Varn::MemoryStream styles;
        VarnTest::FillStream(styles, VarnTest::ReadFile(DATA + "/gui/styles.kvp"));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        VarnTest::LoadGuiDefinition(DATA + "/gui/popup/popup_template_1button.gui");
        VarnTest::LoadGuiDefinition(DATA + "/gui/crosshair_screen.gui");
        ASSERT_FALSE(root.getSceneManagers().empty());
        Varn::GuiRenderPass pass(root.getSceneManagers().begin()->second);
        PopupRenderer renderer(root, window, pass);
        Varn::PopupParams popup;
        std::atomic<int> callbacks{0};
        Picture shown;
        Picture answered;
        {
            Tarvik::RenderingState rendering;
            rendering.OnEnter(); // the GUI manager's popups now come here
            app->GetRenderSystem()->preExtraThreadsStarted();
            rendering.HandOverContext(&renderer);
            Varn::IntrusivePtr<Owner> owner(new Owner());
            ASSERT_EQ(Tarvik::RenderingState::Acquire(owner.get()), &rendering);
            rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
            ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
            VarnTest::GuiFrameWriter frames(rendering);
            rendering.QueueGeneric(
                [](Tarvik::RenderingState& state)
                { state.GetRenderGuiScene().SetScreenSize(Varn::Math::Vector2<float>(WIDTH, HEIGHT)); });
            ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.Frames() >= 2; }));
            const size_t before = PanelPixels(renderer.Take());

            std::thread game(
                [&]
                {
                    popup =
                        Varn::GuiManager::Instance()->ShowPopup("gui/popup/popup_template_1button", "", true);
                    popup.m_result->SetCallback([&callbacks] { callbacks.fetch_add(1); });
                });
            game.join();
            EXPECT_EQ(1, popup.m_id);
            const int asked = renderer.Frames();
            ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.Frames() > asked + 1; }));
            shown = renderer.Take();
            EXPECT_GT(PanelPixels(shown), before + 100000) << "the popup's panel is drawn";
            EXPECT_EQ(Varn::PopupAsyncResult::STATE_WAITING, popup.m_result->GetState());

            Varn::GuiManager::Instance()->GetInputQueue()->GetBridge().OnButtonDown(
                Varn::ControllerId::Keyboard(), Varn::KEY_SELECT);
            ASSERT_TRUE(VarnTest::Eventually(
                [&] { return popup.m_result->GetState() == Varn::PopupAsyncResult::STATE_ANSWERED; }));
            answered = renderer.Take();
            EXPECT_EQ(Varn::IdString("button_ok").GetValue(), popup.m_result->GetAnswer());
            EXPECT_EQ(1, callbacks.load());
            EXPECT_EQ(before, PanelPixels(answered)) << "the answered popup is gone";
            rendering.OnLeave();
            Tarvik::RenderingState::Release(owner.get());
        }
        app->GetRenderSystem()->postExtraThreadsStarted();
        Varn::GuiManager::DestroyInstance();
        sample.Destroy();
    }
    app->Shutdown();
    app = nullptr;
    Varn::InputContextWin32::Destroy();
}
} // namespace
