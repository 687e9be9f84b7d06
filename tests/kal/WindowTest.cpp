// The application window on SDL's dummy video driver: the mode change and its
// rules, focus, closing, posted tasks, the start-up that fails without a
// window, and the window description built from the render options.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/application/OgredApplication.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/graphics/dx11/win32/DisplayWin32.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::DisplayMode;
using Varn::WindowDesc;

struct Record
{
    std::vector<std::string> calls;
    std::vector<DisplayMode> modes;
    int frames = 0;
    int shutdowns = 0;
    std::vector<std::function<void()>> frameActions;
};

class WindowApp : public Varn::OgredApplication
{
public:
    explicit WindowApp(Record& record) : m_record(record) {}

    void OnFocusGained() override { m_record.calls.push_back("focus gained"); }
    void OnFocusLost() override { m_record.calls.push_back("focus lost"); }
    void OnDisplayModeChanged(const DisplayMode& mode) override { m_record.modes.push_back(mode); }
    void OnShutdown() override { ++m_record.shutdowns; }
    void Update(float /*dt*/) override
    {
        const size_t frame = static_cast<size_t>(m_record.frames++);
        if (frame < m_record.frameActions.size())
            m_record.frameActions[frame]();
        else if (frame > 1000)
            RequestQuit();
    }

    // The window, and a display without a graphics device (the dummy driver
    // has no OpenGL) whose mode is the window's.
    bool MakeWindow(const WindowDesc& desc)
    {
        m_window = Varn::MakeShared<Varn::WindowWin32>(Varn::UtfString("Window test"));
        if (!m_window->Create(desc))
            return false;
        Varn::IntrusivePtr<Varn::DisplayWin32> display(new Varn::DisplayWin32());
        display->SetMode(desc.m_mode);
        m_display = display;
        m_record.modes.clear();
        return true;
    }

    void* Handle() const { return m_window ? m_window->GetHandle() : nullptr; }

    // Runs what the window's queue holds.
    void Pump()
    {
        Varn::WindowMessage message;
        while (Varn::EventPump::PeekMessage(message, Handle()))
            Varn::EventPump::DispatchMessage(message);
    }

    void PushWindowEvent(Uint8 event)
    {
        SDL_Event sdlEvent{};
        sdlEvent.type = SDL_WINDOWEVENT;
        sdlEvent.window.event = event;
        sdlEvent.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Handle()));
        ASSERT_EQ(1, SDL_PushEvent(&sdlEvent));
    }

private:
    Record& m_record;
};

class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        m_app = new WindowApp(m_record);
        ASSERT_TRUE(m_app->Init(Varn::Vector<Varn::UtfString>()));
    }
    void TearDown() override
    {
        m_app = nullptr;
        Varn::InputContextWin32::Destroy();
    }

    Varn::UtfString ClientSize() const
    {
        Varn::ScreenRect rect;
        Varn::NativeWindow::GetClientRect(m_app->Handle(), rect);
        return Varn::UtfString::Format("%dx%d", rect.Width(), rect.Height());
    }

    Record m_record;
    Varn::IntrusivePtr<WindowApp> m_app;
};

WindowDesc Desc(int32_t width, int32_t height, bool fullScreen, bool borderless)
{
    WindowDesc desc;
    desc.m_mode = DisplayMode(width, height, fullScreen, borderless);
    return desc;
}

TEST_F(WindowTest, CreateShowsAFramedWindowOfTheClientSizeAndLogsTheOuterSize)
{
    const std::string before = VarnTest::LogText();
    ASSERT_TRUE(m_app->MakeWindow(Desc(640, 360, false, false)));
    void* handle = m_app->Handle();
    ASSERT_NE(nullptr, handle);
    const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(handle));
    EXPECT_NE(0u, flags & SDL_WINDOW_SHOWN);
    EXPECT_EQ(0u, flags & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ("640x360", ClientSize());
    EXPECT_EQ(DisplayMode(640, 360, false, false), m_app->GetWindow()->GetMode());
    // No window manager draws a frame here: the outer size is the client size.
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(" - CreateWindow: 640x360\n"))
        << VarnTest::LogSince(before);
}

TEST_F(WindowTest, OneWindowAtATimeAndReleasingItAllowsTheNext)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    const std::string before = VarnTest::LogText();
    {
        Varn::WindowWin32 second(Varn::UtfString("second"));
        EXPECT_FALSE(second.Create(Desc(320, 200, false, false)));
        EXPECT_EQ(nullptr, second.GetHandle());
    }
    // The second record destroys nothing and cannot take the class away
    // from the first window.
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find(" - Registering WNDCLASS failed\n")) << log;
    EXPECT_NE(std::string::npos, log.find(" - Destroying of win32 window failed\n")) << log;
    EXPECT_NE(std::string::npos, log.find(" - Unregistering win32 class failed\n")) << log;
    EXPECT_TRUE(Varn::NativeWindow::IsWindow(m_app->Handle()));

    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    EXPECT_NE(nullptr, m_app->Handle());
}

// The mode change runs in the message pump, whichever thread asks, and
// follows its rules on what it touches.
TEST_F(WindowTest, ModeChangeRules)
{
    const DisplayMode start(640, 360, false, false);
    struct Case
    {
        const char* name;
        DisplayMode requested;
        bool force;
        bool displayAlreadyThere;
        const char* clientSize;
        bool notified;
    };
    const Case cases[] = {
        // The current mode again changes nothing at all (the size set
        // behind the window's back stays).
        {"same mode", start, false, false, "100x100", false},
        // Forced: the window is placed again, the display is not told.
        {"same mode forced", start, true, false, "640x360", false},
        {"new mode forced", DisplayMode(800, 600, false, false), true, false, "800x600", false},
        {"new mode", DisplayMode(800, 600, false, false), false, false, "800x600", true},
        // The display has the mode already: nothing to tell it.
        {"display has the mode", DisplayMode(800, 600, false, false), false, true, "800x600", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_app->MakeWindow(Desc(start.m_width, start.m_height, false, false)));
        if (c.displayAlreadyThere)
        {
            m_app->GetDisplay()->SetMode(c.requested);
            m_record.modes.clear();
        }
        SDL_SetWindowSize(static_cast<SDL_Window*>(m_app->Handle()), 100, 100);

        std::thread requester([&] { m_app->GetWindow()->ChangeMode(c.requested, true, c.force); });
        requester.join();
        // Posted, not run yet.
        EXPECT_EQ("100x100", ClientSize());
        m_app->Pump();

        EXPECT_EQ(c.clientSize, ClientSize());
        EXPECT_EQ(c.requested, m_app->GetWindow()->GetMode());
        ASSERT_EQ(c.notified ? 1u : 0u, m_record.modes.size());
        if (c.notified)
        {
            EXPECT_EQ(c.requested, m_record.modes[0]);
            EXPECT_EQ(c.requested, m_app->GetDisplay()->GetMode());
        }
    }
}

// (The dummy driver has no frames: the look is checked on a real X server.)
TEST_F(WindowTest, BorderlessCoversTheMonitor)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(640, 360, false, false)));

    m_app->GetWindow()->ChangeMode(DisplayMode(640, 360, true, true), true, false);
    m_app->Pump();
    Varn::ScreenRect monitor;
    ASSERT_TRUE(Varn::NativeWindow::GetDisplayBounds(0, monitor));
    EXPECT_EQ(Varn::UtfString::Format("%dx%d", monitor.Width(), monitor.Height()), ClientSize());
    // The window keeps the mode asked for; the display hears of it.
    EXPECT_EQ(DisplayMode(640, 360, true, true), m_app->GetWindow()->GetMode());
    ASSERT_EQ(1u, m_record.modes.size());
    EXPECT_EQ(DisplayMode(640, 360, true, true), m_record.modes[0]);

    m_app->GetWindow()->ChangeMode(DisplayMode(500, 300, false, false), true, false);
    m_app->Pump();
    EXPECT_EQ("500x300", ClientSize());
}

TEST_F(WindowTest, BorderlessWithoutFullScreenIsAFailedCheck)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(640, 360, false, false)));
    m_app->GetWindow()->ChangeMode(DisplayMode(640, 360, false, true), true, false);
    EXPECT_DEATH(m_app->Pump(), "isFullscreen");
}

// Focus arrives as the system's window events, becomes the focus messages
// and reaches the window record and the game.
TEST_F(WindowTest, FocusMessagesSetTheFlagAndCallTheGame)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(640, 360, false, false)));
    m_app->PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    m_app->Pump();
    EXPECT_TRUE(m_app->GetWindow()->IsFocused());
    m_app->PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    m_app->Pump();
    EXPECT_FALSE(m_app->GetWindow()->IsFocused());
    EXPECT_EQ((std::vector<std::string>{"focus gained", "focus lost"}), m_record.calls);
}

// Window and input events of the window arrive as its messages, in order;
// events of windows that are not ours are dropped.
TEST_F(WindowTest, SystemEventsBecomeTheWindowsMessages)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    void* handle = m_app->Handle();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(handle));
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    ASSERT_EQ(1, SDL_PushEvent(&key));
    m_app->PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    SDL_Event foreign = key;
    foreign.key.windowID = 4242;
    ASSERT_EQ(1, SDL_PushEvent(&foreign));
    m_app->PushWindowEvent(SDL_WINDOWEVENT_CLOSE);

    std::vector<std::pair<uint32_t, uint64_t>> messages;
    Varn::WindowMessage message;
    while (Varn::EventPump::PeekMessage(message, handle))
        messages.emplace_back(message.message, message.wparam);
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {
        {Varn::WM_KEYDOWN, 'A'}, {Varn::WM_SIZE, Varn::SIZE_MINIMIZED}, {Varn::WM_CLOSE, 0}};
    EXPECT_EQ(expected, messages);
}

TEST_F(WindowTest, ScreenSaverRequestsAreRefusedAndOtherSystemCommandsGoOn)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    void* handle = m_app->Handle();
    EXPECT_EQ(0, Varn::WindowWin32::WindowProc(handle, Varn::WM_SYSCOMMAND, Varn::SC_SCREENSAVE, 0));
    EXPECT_EQ(0, Varn::WindowWin32::WindowProc(handle, Varn::WM_SYSCOMMAND, Varn::SC_MONITORPOWER, 0));
    // A close request as a message: the default handling destroys the window.
    EXPECT_EQ(0, Varn::WindowWin32::WindowProc(handle, Varn::WM_CLOSE, 0, 0));
    EXPECT_FALSE(Varn::NativeWindow::IsWindow(handle));
    EXPECT_TRUE(m_app->IsQuitRequested());
}

// The user closes the window: the loop ends with one shut-down; a quit event
// of the system alone does not end it while there is a window; the record
// finds its window gone and says so, and the class is free again.
TEST_F(WindowTest, ClosingTheWindowEndsTheLoop)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    int quitPushedAt = -1;
    m_record.frameActions = {
        [&]
        {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            quitPushedAt = m_record.frames;
        },
        [] {},
        [] {},
        [&] { m_app->PushWindowEvent(SDL_WINDOWEVENT_CLOSE); },
    };
    EXPECT_TRUE(m_app->Run());
    EXPECT_EQ(1, m_record.shutdowns);
    EXPECT_EQ(4, m_record.frames);
    EXPECT_FALSE(Varn::NativeWindow::IsWindow(m_app->Handle()));

    const std::string before = VarnTest::LogText();
    m_app = nullptr;
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find(" - Destroying of win32 window failed\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unregistering win32 class failed")) << log;
}

TEST_F(WindowTest, TasksFromOtherThreadsRunOnTheMainThreadInOrder)
{
    ASSERT_TRUE(m_app->MakeWindow(Desc(320, 200, false, false)));
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> order;
    bool onMain = true;
    std::thread poster(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                m_app->GetWindow()->PostTask(
                    [&, i]
                    {
                        order.push_back(i);
                        onMain = onMain && std::this_thread::get_id() == mainThread;
                    });
        });
    poster.join();
    EXPECT_TRUE(order.empty());
    m_app->Pump();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    EXPECT_TRUE(onMain);

    // A task still queued when its window goes is freed, not run.
    auto held = std::make_shared<int>(0);
    m_app->GetWindow()->PostTask([held] { ++*held; });
    EXPECT_EQ(2, held.use_count());
    m_app->MakeWindow(Desc(320, 200, false, false));
    EXPECT_EQ(1, held.use_count());
    EXPECT_EQ(0, *held);
}

// Without OpenGL the renderer cannot run: the developer box says so and the
// process ends with 255 before anything is shut down.
TEST_F(WindowTest, NoOpenGlShowsTheBoxAndEndsWith255)
{
    EXPECT_EXIT(m_app->CreateWindow(Desc(320, 200, false, false)), testing::ExitedWithCode(255),
                "does not support the required OpenGL version: 3.3");
}

// No video system at all: the application has neither window nor display,
// says why, and the engine layer reports the failure.
TEST_F(WindowTest, AWindowThatCannotBeMadeIsReported)
{
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    const std::string before = VarnTest::LogText();
    Varn::PTree options;
    EXPECT_FALSE(m_app->CreateRenderWindow(options));
    EXPECT_FALSE(m_app->GetWindow());
    EXPECT_FALSE(m_app->GetDisplay());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find(" - Cannot start the video system: ")) << log;
    EXPECT_NE(std::string::npos, log.find(" - The application window cannot be created\n")) << log;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// The game on a machine without a display ends at start-up with 255 and the
// reason in its log, instead of running without a window.
TEST(WindowlessGame, StartUpFailsWith255)
{
    const std::string game = VarnTest::MakeTempDir("game");
    const std::string home = VarnTest::MakeTempDir("home");
    ASSERT_FALSE(game.empty());
    const std::string command = "mkdir -p '" + game + "/bin' '" + game +
                                "/conf' && printf 'set full_screen \"0\"\\n' > '" + game +
                                "/conf/initial_config_win32.cfg' && cd '" + game +
                                "/bin' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME='" +
                                home + "' '" + VARN_ZENTAPH_EXE + "' >/dev/null 2>&1";
    const int status = VarnTest::RunCommand(command, nullptr);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
    const std::string log = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    EXPECT_NE(std::string::npos, log.find(" - The application window cannot be created\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Sound is")) << log;
}

TEST(RenderOptions, WindowDescription)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> options;
        WindowDesc expected;
    };
    WindowDesc defaults;
    defaults.m_mode = DisplayMode(1280, 720, true, true);
    WindowDesc windowed;
    windowed.m_mode = DisplayMode(1920, 1080, false, false);
    windowed.m_fsaa = 4;
    windowed.m_deviceName = "HDMI";
    windowed.m_presentationInterval = 0;
    windowed.m_presentationThreshold = 2;
    WindowDesc exclusive;
    exclusive.m_mode = DisplayMode(800, 600, true, false);
    const Case cases[] = {
        {{}, defaults},
        {{{"Video Mode", "1920 x 1080 @ 32-bit colour"},
          {"Full Screen", "No"},
          {"Borderless", "No"},
          {"FSAA", "4"},
          {"Rendering Device", "HDMI"},
          {"presentation_interval", "0"},
          {"presentation_threshold", "2"}},
         windowed},
        {{{"Video Mode", "800 x 600 @ 16-bit colour"}, {"Borderless", "No"}}, exclusive},
        // Not a mode: the default one.
        {{{"Video Mode", "wide x tall @ 32-bit colour"}, {"FSAA", "many"}}, defaults},
        {{{"Video Mode", "0 x 720 @ 32-bit colour"}}, defaults},
    };
    for (const Case& c : cases)
    {
        Varn::PTree options;
        std::string trace;
        for (const auto& option : c.options)
        {
            options.PutValue(option.first, option.second);
            trace += std::string(option.first) + "=" + option.second + "; ";
        }
        SCOPED_TRACE(trace);
        const WindowDesc desc = Varn::OgredApplication::BuildWindowDesc(options);
        EXPECT_EQ(c.expected.m_mode, desc.m_mode);
        EXPECT_EQ(c.expected.m_fsaa, desc.m_fsaa);
        EXPECT_EQ(c.expected.m_deviceName, desc.m_deviceName);
        EXPECT_EQ(c.expected.m_presentationInterval, desc.m_presentationInterval);
        EXPECT_EQ(c.expected.m_presentationThreshold, desc.m_presentationThreshold);
        EXPECT_FALSE(desc.m_externalWindow);
    }
}
} // namespace
