// labels: display
// The window, the display and the graphics device on a real X server: the
// OpenGL context, the frame the display shows, the monitor, and the looks of
// the three modes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/OgredApplication.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/graphics/dx11/win32/DisplayWin32.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::DisplayMode;
using Varn::WindowDesc;

class DisplayApp : public Varn::OgredApplication
{
public:
    explicit DisplayApp(std::vector<DisplayMode>& modes) : m_modes(modes) {}
    void OnDisplayModeChanged(const DisplayMode& mode) override { m_modes.push_back(mode); }

    void Pump()
    {
        Varn::WindowMessage message;
        while (Varn::EventPump::PeekMessage(message, m_window->GetHandle()))
            Varn::EventPump::DispatchMessage(message);
    }
    SDL_Window* Window() const { return static_cast<SDL_Window*>(m_window->GetHandle()); }
    Varn::GraphicsDeviceWin32* Device() const
    {
        return static_cast<Varn::DisplayWin32*>(m_display.get())->GetDevice().get();
    }

private:
    std::vector<DisplayMode>& m_modes;
};

class DisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server";
        unsetenv("SDL_VIDEODRIVER");
        m_app = new DisplayApp(m_modes);
        ASSERT_TRUE(m_app->Init(Varn::Vector<Varn::UtfString>()));
    }
    void TearDown() override
    {
        m_app = nullptr;
        Varn::InputContextWin32::Destroy();
    }

    // The colour of the middle pixel of the frame the device clears, as
    // RRGGBB. (The screen itself is shared with other tests' windows here;
    // the game's run script checks what the screen shows.)
    static std::string ClearedPixel(Varn::GraphicsDeviceWin32* device, SDL_Window* window)
    {
        using ReadBuffer = void(APIENTRY*)(GLenum);
        using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
        device->ClearFrame();
        auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
        auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        unsigned char rgba[4] = {};
        readBuffer(GL_BACK);
        readPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        char text[8];
        std::snprintf(text, sizeof(text), "%02x%02x%02x", rgba[0], rgba[1], rgba[2]);
        device->SwapFrame();
        return text;
    }

    static WindowDesc Desc(int32_t width, int32_t height, bool fullScreen, bool borderless)
    {
        WindowDesc desc;
        desc.m_mode = DisplayMode(width, height, fullScreen, borderless);
        return desc;
    }

    std::vector<DisplayMode> m_modes;
    Varn::IntrusivePtr<DisplayApp> m_app;
};

TEST_F(DisplayTest, WindowedStartMakesTheContextAndTheFrameShowsTheClearColour)
{
    const std::string before = VarnTest::LogText();
    m_app->CreateWindow(Desc(320, 240, false, false));
    ASSERT_TRUE(m_app->GetWindow());
    ASSERT_TRUE(m_app->GetDisplay());
    Varn::GraphicsDeviceWin32* device = m_app->Device();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, Varn::GraphicsDeviceDx11::GetGlobal());
    EXPECT_GE(device->GetGlVersion(), 33);
    EXPECT_NE(nullptr, device->GetContext());
    EXPECT_EQ(0, device->GetOutput());
    EXPECT_EQ(DisplayMode(320, 240, false, false), m_app->GetDisplay()->GetMode());
    EXPECT_EQ(0u, SDL_GetWindowFlags(m_app->Window()) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN));
    // The window sits at the monitor's top-left corner.
    Varn::ScreenRect client;
    ASSERT_TRUE(Varn::NativeWindow::GetClientRect(m_app->GetWindow()->GetHandle(), client));
    EXPECT_EQ(0, client.left);
    EXPECT_EQ(0, client.top);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find(" - Initialize display: 320x240\n")) << log;
    EXPECT_NE(std::string::npos, log.find(" - Windowed: 1\n")) << log;

    m_app->GetDisplay()->Update(0.016f);
    EXPECT_EQ("206080", ClearedPixel(device, m_app->Window()));
    EXPECT_TRUE(m_modes.empty());

    // Gone with the application: no device is left as the global one.
    m_app = nullptr;
    EXPECT_EQ(nullptr, Varn::GraphicsDeviceDx11::GetGlobal());
}

TEST_F(DisplayTest, OutputSelectionFallsBackToTheFirstMonitor)
{
    m_app->CreateWindow(Desc(320, 240, false, false));
    ASSERT_GE(Varn::NativeWindow::GetDisplayCount(), 1);
    const Varn::UtfString first = Varn::NativeWindow::GetDisplayName(0);
    EXPECT_EQ(0, Varn::GetDisplayOutput(Varn::UtfString()));
    EXPECT_EQ(0, Varn::GetDisplayOutput(Varn::UtfString("no monitor has this name")));
    // Output 0 is the answer whatever its name, unless a later one matches.
    if (!first.empty())
    {
        EXPECT_EQ(0, Varn::GetDisplayOutput(first));
    }
}

// A borderless start covers the monitor without a frame; the change is
// forced, so the display (and the game) are not told.
TEST_F(DisplayTest, BorderlessStartCoversTheMonitorWithoutTellingTheGame)
{
    m_app->CreateWindow(Desc(640, 360, true, true));
    ASSERT_TRUE(m_app->GetWindow());
    m_app->Pump();
    Varn::ScreenRect monitor;
    ASSERT_TRUE(Varn::NativeWindow::GetDisplayBounds(0, monitor));
    Varn::ScreenRect client;
    ASSERT_TRUE(Varn::NativeWindow::GetClientRect(m_app->GetWindow()->GetHandle(), client));
    EXPECT_EQ(monitor.Width(), client.Width());
    EXPECT_EQ(monitor.Height(), client.Height());
    const Uint32 flags = SDL_GetWindowFlags(m_app->Window());
    EXPECT_NE(0u, flags & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(0u, flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(m_modes.empty());
    EXPECT_EQ(DisplayMode(640, 360, true, true), m_app->GetDisplay()->GetMode());
}

// Exclusive full screen takes the monitor at start; a change to a window
// gives it back, puts the frame on and tells the game.
TEST_F(DisplayTest, ExclusiveFullScreenAndBackToAWindow)
{
    Varn::ScreenRect monitor;
    {
        Varn::WindowWin32 probe(Varn::UtfString("probe"));
        ASSERT_TRUE(probe.Create(Desc(100, 100, false, false)));
        ASSERT_TRUE(Varn::NativeWindow::GetDisplayBounds(0, monitor));
    }

    const std::string before = VarnTest::LogText();
    m_app->CreateWindow(Desc(monitor.Width(), monitor.Height(), true, false));
    ASSERT_TRUE(m_app->GetWindow());
    Uint32 flags = SDL_GetWindowFlags(m_app->Window());
    EXPECT_EQ(SDL_WINDOW_FULLSCREEN, flags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_NE(0u, flags & SDL_WINDOW_BORDERLESS);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(" - Windowed: 0\n")) << VarnTest::LogSince(before);

    m_app->GetWindow()->ChangeMode(DisplayMode(400, 300, false, false), true, false);
    m_app->Pump();
    flags = SDL_GetWindowFlags(m_app->Window());
    EXPECT_EQ(0u, flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
    int width = 0, height = 0;
    SDL_GetWindowSize(m_app->Window(), &width, &height);
    EXPECT_EQ(400, width);
    EXPECT_EQ(300, height);
    ASSERT_EQ(1u, m_modes.size());
    EXPECT_EQ(DisplayMode(400, 300, false, false), m_modes[0]);

    EXPECT_EQ("206080", ClearedPixel(m_app->Device(), m_app->Window()));
}
} // namespace
