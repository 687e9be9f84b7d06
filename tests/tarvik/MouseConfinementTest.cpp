// labels: display
// The game's mouse confinement on a real window of the X server: full
// screen grabs the pointer into the window's rectangle, a window lets it go,
// and so do a lost focus and the end of the game.
#include <gtest/gtest.h>

#include <SDL.h>

#include "support/TestEnv.h"
#include "tarvik/app/TarvikApp.h"
#include "varn/application/DisplayMode.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/win32/MouseWin32.h"

namespace
{
using Varn::MouseWin32;
using Varn::NativeWindow;

class MouseConfinementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::TempHome();
        ASSERT_TRUE(NativeWindow::RegisterClass("confinement test", &NativeWindow::DefaultProcedure));
        m_window = NativeWindow::Create("confinement test", "confinement", 640, 480, false);
        ASSERT_NE(m_window, nullptr);
        m_sdl = static_cast<SDL_Window*>(m_window);
        m_mouse.reset(new MouseWin32());
        m_mouse->HandleWindowMessage(m_window, Varn::WM_CREATE, 0, 0);
        m_mouse->HandleWindowMessage(m_window, Varn::WM_SETFOCUS, 0, 0);
    }
    void TearDown() override
    {
        // The relative mode of full screen is the SDL's, not the window's.
        if (m_mouse)
            m_mouse->SetMode(Varn::MOUSE_MODE_CURSOR);
        m_mouse.reset();
        if (m_window != nullptr)
            NativeWindow::Destroy(m_window);
        NativeWindow::UnregisterClass("confinement test");
    }

    bool Grabbed() const { return (SDL_GetWindowFlags(m_sdl) & SDL_WINDOW_MOUSE_GRABBED) != 0; }
    // The rectangle in the window's own pixels, or none.
    const SDL_Rect* Fence() const { return SDL_GetWindowMouseRect(m_sdl); }

    void* m_window = nullptr;
    SDL_Window* m_sdl = nullptr;
    std::unique_ptr<MouseWin32> m_mouse;
};

TEST_F(MouseConfinementTest, FullScreenGrabsThePointerIntoTheWindowAndAWindowLetsItGo)
{
    const Varn::ScreenRect window{100, 50, 900, 650};
    const struct
    {
        Varn::DisplayMode mode;
        int32_t width;
        int32_t height;
    } fullScreen[] = {
        // Exclusive: the mode's size; borderless: the window rectangle's.
        {Varn::DisplayMode(1024, 768, true, false), 1024, 768},
        {Varn::DisplayMode(1024, 768, true, true), 800, 600},
    };
    for (const auto& c : fullScreen)
    {
        Tarvik::TarvikApp::ApplyMouseConfinement(*m_mouse, c.mode, window);
        EXPECT_EQ(m_mouse->GetMode(), Varn::MOUSE_MODE_DIRECT_INPUT);
        EXPECT_TRUE(m_mouse->IsClipEnabled());
        EXPECT_TRUE(Grabbed()) << c.mode.m_borderless;
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(m_sdl, &left, &top);
        ASSERT_NE(Fence(), nullptr);
        EXPECT_EQ(Fence()->x, window.left - left);
        EXPECT_EQ(Fence()->y, window.top - top);
        EXPECT_EQ(Fence()->w, c.width) << c.mode.m_borderless;
        EXPECT_EQ(Fence()->h, c.height) << c.mode.m_borderless;
    }

    Tarvik::TarvikApp::ApplyMouseConfinement(*m_mouse, Varn::DisplayMode(1024, 768, false, false), window);
    EXPECT_EQ(m_mouse->GetMode(), Varn::MOUSE_MODE_CURSOR);
    EXPECT_FALSE(m_mouse->IsClipEnabled());
    EXPECT_FALSE(Grabbed());
    EXPECT_EQ(Fence(), nullptr);
}

TEST_F(MouseConfinementTest, LosingTheFocusReleasesTheGrabAndRegainingItTakesItBack)
{
    const Varn::ScreenRect window{0, 0, 640, 480};
    Tarvik::TarvikApp::ApplyMouseConfinement(*m_mouse, Varn::DisplayMode(640, 480, true, false), window);
    ASSERT_TRUE(Grabbed());
    m_mouse->HandleWindowMessage(m_window, Varn::WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(Grabbed());
    EXPECT_EQ(Fence(), nullptr);
    m_mouse->HandleWindowMessage(m_window, Varn::WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(Grabbed());
    ASSERT_NE(Fence(), nullptr);
    EXPECT_EQ(Fence()->w, 640);

    // The game's end frees the pointer, focused or not.
    m_mouse->RemoveClipRect();
    EXPECT_FALSE(Grabbed());
    m_mouse->HandleWindowMessage(m_window, Varn::WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(Grabbed());
}
} // namespace
