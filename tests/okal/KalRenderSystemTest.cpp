// labels: display
// The engine's render system on a real X server: Ogre adopts the engine's
// window and OpenGL context, the device presents Ogre's frames with the
// interval the options and the video settings ask for, the option table, the
// window rules, a lost context, and bring-up and shut-down over and over on
// one window.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "varn/application/win32/WindowWin32.h"
#include "varn/graphics/dx11/win32/DisplayWin32.h"
#include "varn/ogre/gl3plus/KalGL3PlusRenderSystem.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"

#include <OgreCamera.h>
#include <OgreLogManager.h>
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using Varn::DisplayMode;
using Varn::WindowDesc;

const char* const TITLE = "Ogred Kal render window";
const char* const STOCK_NAME = "OpenGL 3+ Rendering Subsystem";

// What Ogre's logs say, kept per test. Ogre's work-queue threads log too.
class LogRecorder : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(message);
    }
    bool Has(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& logged : m_lines)
        {
            if (logged == line)
                return true;
        }
        return false;
    }
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        for (const std::string& logged : m_lines)
            text += logged + "\n";
        return text;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// One log manager for the whole process (Ogre keeps it a singleton); no file.
LogRecorder& OgreLog()
{
    static LogRecorder* recorder = []()
    {
        Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
        if (manager == nullptr)
        {
            manager = new Ogre::LogManager();
            manager->createLog("kal-render-system-test.log", true, false, true);
        }
        auto* listener = new LogRecorder();
        manager->getDefaultLog()->addListener(listener);
        return listener;
    }();
    return *recorder;
}

struct Rgb
{
    int red;
    int green;
    int blue;
    bool operator==(const Rgb& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    char text[16];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return out << text;
}

const Rgb DEVICE_CLEAR{Varn::GraphicsDeviceDx11::CLEAR_RED, Varn::GraphicsDeviceDx11::CLEAR_GREEN,
                       Varn::GraphicsDeviceDx11::CLEAR_BLUE};
const Rgb OGRE_BACKGROUND{255, 128, 0};

// The middle pixel of the window's frame, through Ogre.
Rgb ReadPixel(Ogre::RenderWindow& window, Ogre::RenderTarget::FrameBuffer buffer)
{
    uint8_t rgba[4] = {};
    Ogre::PixelBox box(1, 1, 1, Ogre::PF_BYTE_RGBA, rgba);
    const uint32_t x = window.getWidth() / 2;
    const uint32_t y = window.getHeight() / 2;
    window.copyContentsToMemory(Ogre::Box(x, y, x + 1, y + 1), box, buffer);
    return Rgb{rgba[0], rgba[1], rgba[2]};
}

// Has the X server keep the window's whole contents, also where windows of
// other tests (sharing the server) cover it.
void KeepContents(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XSetWindowAttributes attributes;
    attributes.backing_store = Always;
    XChangeWindowAttributes(info.info.x11.display, info.info.x11.window, CWBackingStore, &attributes);
    XSync(info.info.x11.display, 0);
}

// The middle pixel of what the X server holds for the window: what was
// presented last. (The software renderer's front buffer cannot be read back.)
Rgb ScreenPixel(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return Rgb{-1, -1, -1};
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // The presented image reaches the server over this connection.
    XSync(info.info.x11.display, 0);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, width / 2, height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return Rgb{-1, -1, -1};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Rgb{static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
               static_cast<int>(pixel & 0xff)};
}

// The context GLX has bound on this thread.
void* BoundContext()
{
    using GetCurrentContext = void* (*)();
    auto get = reinterpret_cast<GetCurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    return get != nullptr ? get() : nullptr;
}

// Reads the frame after Ogre drew it and before it is presented.
class BeforePresent : public Ogre::RenderTargetListener
{
public:
    explicit BeforePresent(Ogre::RenderWindow& window) : m_window(window) {}
    void postRenderTargetUpdate(const Ogre::RenderTargetEvent&) override
    {
        pixel = ReadPixel(m_window, Ogre::RenderTarget::FB_AUTO);
        ++frames;
    }
    Rgb pixel{-1, -1, -1};
    int frames = 0;

private:
    Ogre::RenderWindow& m_window;
};

WindowDesc Desc(int32_t width, int32_t height, bool fullScreen, int32_t presentationInterval)
{
    WindowDesc desc;
    desc.m_mode = DisplayMode(width, height, fullScreen, fullScreen);
    desc.m_presentationInterval = presentationInterval;
    return desc;
}

// The engine's window and graphics device, made as the application makes
// them, and Ogre brought up in them.
class RenderSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server";
        unsetenv("SDL_VIDEODRIVER");
        OgreLog().Clear();
    }

    void TearDown() override
    {
        ShutDownOgre();
        CloseWindow();
        Ogre::KalGL3PlusRenderSystem::SetResetStatusQuery(nullptr);
    }

    void OpenWindow(const WindowDesc& desc)
    {
        m_window.reset(new Varn::WindowWin32(Varn::UtfString("Render system test")));
        ASSERT_TRUE(m_window->Create(desc));
        KeepContents(Window());
        m_display = Varn::DisplayWin32::Create(desc, m_window->GetHandle());
        ASSERT_TRUE(m_display);
        ASSERT_EQ(Device(), Varn::GraphicsDeviceDx11::GetGlobal());
    }

    void CloseWindow()
    {
        m_display = nullptr;
        m_window.reset();
    }

    Varn::GraphicsDeviceWin32* Device() const { return m_display ? m_display->GetDevice().get() : nullptr; }
    SDL_Window* Window() const { return static_cast<SDL_Window*>(m_window->GetHandle()); }

    // Root, plug-in, render system with the options; the automatic window.
    Ogre::RenderWindow* BringUp(const std::map<std::string, std::string>& options = {})
    {
        m_root = new Ogre::Root("", "", "");
        m_root->installPlugin(&m_plugin);
        m_renderSystem = m_root->getRenderSystemByName(Ogre::KalGL3PlusRenderSystem::Name());
        if (m_renderSystem == nullptr)
            return nullptr;
        for (const auto& option : options)
            m_renderSystem->setConfigOption(option.first, option.second);
        m_root->setRenderSystem(m_renderSystem);
        m_renderWindow = Varn::RenderTargetRegistry::Get().InitialiseRoot(*m_root, TITLE);
        return m_renderWindow;
    }

    // A scene that is only a background of the given colour.
    void ShowBackground(const Rgb& colour)
    {
        if (m_scene == nullptr)
        {
            m_scene = m_root->createSceneManager();
            m_camera = m_scene->createCamera("camera");
            m_camera->setNearClipDistance(0.05f);
            m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(m_camera);
            m_viewport = m_renderWindow->addViewport(m_camera);
        }
        m_viewport->setBackgroundColour(
            Ogre::ColourValue(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f));
    }

    // Releases what the test holds, then the root; the plug-in stays.
    void ShutDownOgre()
    {
        m_viewport = nullptr;
        m_camera = nullptr;
        if (m_scene != nullptr)
            m_root->destroySceneManager(m_scene);
        m_scene = nullptr;
        Varn::RenderTargetRegistry::Get().DestroyRoot(m_root);
        m_root = nullptr;
        m_renderSystem = nullptr;
        m_renderWindow = nullptr;
    }

    std::unique_ptr<Varn::WindowWin32> m_window;
    Varn::IntrusivePtr<Varn::DisplayWin32> m_display;
    Ogre::KalGL3PlusPlugin m_plugin;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    Ogre::RenderWindow* m_renderWindow = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    Ogre::Camera* m_camera = nullptr;
    Ogre::Viewport* m_viewport = nullptr;
};

TEST_F(RenderSystemTest, PrimaryWindowAdoptsTheDeviceAndTheDevicePresentsOgresFrame)
{
    OpenWindow(Desc(320, 240, false, 1));
    // The display shows the device's colour until Ogre draws.
    m_display->Update(0.016f);
    EXPECT_EQ(DEVICE_CLEAR, ScreenPixel(Window()));

    // Asked for another size: the window is the device's whatever the options say.
    Ogre::RenderWindow* window =
        BringUp({{"Video Mode", "800 x 600"}, {"Full Screen", "Yes"}, {"FSAA", "4 Quality"}});
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(Ogre::KalGL3PlusRenderSystem::Name(), m_root->getRenderSystem()->getName());
    EXPECT_EQ(320u, window->getWidth());
    EXPECT_EQ(240u, window->getHeight());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isPrimary());
    EXPECT_EQ(window, m_plugin.GetRenderSystem()->GetPrimaryWindow());
    EXPECT_TRUE(Device()->IsRendererAttached());

    const LogRecorder& log = OgreLog();
    EXPECT_TRUE(log.Has("GL3Plus : Subsystem Initialising")) << log.All();
    EXPECT_TRUE(log.Has("*** GL3Plus : Subsystem Initialized OK ***")) << log.All();
    EXPECT_TRUE(log.Has("RenderSystem::_createRenderWindow \"Ogred Kal render window\", 320x240 windowed  "
                        "miscParams: FSAA=4 FSAAHint=Quality colourDepth=32 currentGLContext=true "
                        "externalGLControl=true gamma=false useNVPerfHUD=false vsync=false vsyncInterval=1 "))
        << log.All();

    ShowBackground(OGRE_BACKGROUND);
    BeforePresent before(*window);
    window->addListener(&before);
    ASSERT_TRUE(m_root->renderOneFrame());
    window->removeListener(&before);
    EXPECT_EQ(1, before.frames);
    EXPECT_EQ(OGRE_BACKGROUND, before.pixel);
    // Presented: the window shows it.
    EXPECT_EQ(OGRE_BACKGROUND, ScreenPixel(Window()));

    // While Ogre draws, the display neither clears nor presents.
    m_display->Update(0.016f);
    EXPECT_EQ(OGRE_BACKGROUND, ReadPixel(*window, Ogre::RenderTarget::FB_BACK));
    EXPECT_EQ(OGRE_BACKGROUND, ScreenPixel(Window()));
}

struct IntervalCase
{
    const char* vsync;
    int32_t presentationInterval;
    int32_t expectedInterval;
};

class PresentIntervalTest : public RenderSystemTest, public testing::WithParamInterface<IntervalCase>
{
};

TEST_P(PresentIntervalTest, TheDevicePresentsWithItsIntervalOnlyWhileVSyncIsOn)
{
    const IntervalCase& test = GetParam();
    OpenWindow(Desc(160, 120, false, test.presentationInterval));
    Ogre::RenderWindow* window = BringUp({{"VSync", test.vsync}, {"VSync Interval", "3"}});
    ASSERT_NE(nullptr, window);
    const std::string vsyncParam = std::string(test.vsync) == "Yes" ? "vsync=true" : "vsync=false";
    EXPECT_NE(std::string::npos, OgreLog().All().find(vsyncParam + " vsyncInterval=3 \n")) << OgreLog().All();

    ShowBackground(OGRE_BACKGROUND);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(m_root->renderOneFrame());
    EXPECT_EQ(test.expectedInterval, Device()->GetSwapInterval());
    EXPECT_EQ(OGRE_BACKGROUND, ScreenPixel(Window()));

    // The flag is read at every present.
    const bool on = std::string(test.vsync) == "Yes";
    m_renderSystem->setConfigOption("VSync", on ? "No" : "Yes");
    ASSERT_TRUE(m_root->renderOneFrame());
    EXPECT_EQ(on ? 0 : test.presentationInterval, Device()->GetSwapInterval());
}

INSTANTIATE_TEST_SUITE_P(Intervals, PresentIntervalTest,
                         testing::Values(IntervalCase{"No", 1, 0}, IntervalCase{"Yes", 1, 1},
                                         IntervalCase{"Yes", 2, 2}, IntervalCase{"No", 2, 0}));

TEST_F(RenderSystemTest, OptionTableHasTheEngineOptionsBesideTheStockOnes)
{
    OpenWindow(Desc(160, 120, false, 1));
    m_root = new Ogre::Root("", "", "");
    m_root->installPlugin(&m_plugin);
    // Only ours: the stock render system is not installed by the plug-in.
    EXPECT_EQ(nullptr, m_root->getRenderSystemByName(STOCK_NAME));
    EXPECT_EQ(1u, m_root->getAvailableRenderers().size());
    EXPECT_EQ("Kal GL3Plus RenderSystem", m_plugin.getName());
    Ogre::RenderSystem* system = m_root->getRenderSystemByName("Kal OpenGL 3+ Rendering Subsystem");
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(m_plugin.GetRenderSystem(), system);

    const Ogre::ConfigOptionMap& options = system->getConfigOptions();
    struct Expected
    {
        const char* name;
        const char* value;
        std::vector<std::string> values;
    };
    const Expected table[] = {
        {"Borderless", "No", {"No", "Yes"}},
        {"VSync", "No", {"No", "Yes"}},
        {"VSync Interval", "1", {"1", "2", "3", "4"}},
        {"Rendering Device", Device()->GetRendererName().c_str(), {Device()->GetRendererName().c_str()}},
    };
    for (const Expected& expected : table)
    {
        auto option = options.find(expected.name);
        ASSERT_NE(options.end(), option) << expected.name;
        EXPECT_EQ(expected.value, option->second.currentValue) << expected.name;
        EXPECT_EQ(expected.values, option->second.possibleValues) << expected.name;
        EXPECT_FALSE(option->second.immutable) << expected.name;
    }
    // The stock ones are still there.
    for (const char* stock : {"Video Mode", "Full Screen", "FSAA", "sRGB Gamma Conversion"})
        EXPECT_NE(options.end(), options.find(stock)) << stock;
    EXPECT_FALSE(Device()->GetRendererName().empty());

    auto* ours = m_plugin.GetRenderSystem();
    system->setConfigOption("Borderless", "Yes");
    EXPECT_EQ("Yes", options.at("Borderless").currentValue);
    EXPECT_THROW(system->setConfigOption("Borderless", "Maybe"), Ogre::InvalidParametersException);
    EXPECT_EQ("Yes", options.at("Borderless").currentValue);
    system->setConfigOption("VSync", "Yes");
    system->setConfigOption("VSync Interval", "2");
    EXPECT_TRUE(ours->GetVSync());
    EXPECT_EQ(2u, ours->GetVSyncInterval());
    system->setConfigOption("VSync", "No");
    EXPECT_FALSE(ours->GetVSync());
    try
    {
        system->setConfigOption("No Such Option", "1");
        ADD_FAILURE() << "an unknown option was taken";
    }
    catch (const Ogre::InvalidParametersException& error)
    {
        EXPECT_EQ("Option named No Such Option does not exist.", error.getDescription());
    }

    // Another "Rendering Device" changes nothing: the engine's device is the driver.
    system->setConfigOption("Rendering Device", "Some Other GPU");
    m_root->setRenderSystem(system);
    Ogre::RenderWindow* window = m_root->initialise(true, TITLE);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(160u, window->getWidth());
    EXPECT_TRUE(Device()->IsRendererAttached());
}

TEST_F(RenderSystemTest, SecondWindowsAreRefusedWhileThePrimaryIsFullScreen)
{
    OpenWindow(Desc(200, 150, true, 1));
    Ogre::RenderWindow* window = BringUp();
    ASSERT_NE(nullptr, window);
    EXPECT_NE(std::string::npos, OgreLog().All().find("\", 200x150 fullscreen  miscParams: "))
        << OgreLog().All();
    try
    {
        m_root->createRenderWindow("second", 100, 100, false);
        ADD_FAILURE() << "a second window was made";
    }
    catch (const Ogre::InvalidParametersException& error)
    {
        EXPECT_EQ("Cannot create secondary windows when the primary is full screen", error.getDescription());
    }
    EXPECT_EQ(nullptr, m_root->getRenderSystem()->getRenderTarget("second"));
}

TEST_F(RenderSystemTest, SecondWindowRulesBesideAWindowedPrimary)
{
    OpenWindow(Desc(200, 150, false, 1));
    Ogre::RenderWindow* window = BringUp();
    ASSERT_NE(nullptr, window);
    try
    {
        m_root->createRenderWindow("second", 100, 100, true);
        ADD_FAILURE() << "a full-screen second window was made";
    }
    catch (const Ogre::InvalidParametersException& error)
    {
        EXPECT_EQ("Cannot create full screen secondary windows", error.getDescription());
    }

    OgreLog().Clear();
    Ogre::NameValuePairList params{{"hidden", "true"}};
    try
    {
        m_root->createRenderWindow(TITLE, 100, 100, false, &params);
        ADD_FAILURE() << "a second window of the same name was made";
    }
    catch (const Ogre::InternalErrorException& error)
    {
        EXPECT_EQ(std::string("A render target of the same name '") + TITLE +
                      "' already exists.  You cannot create a new window with this name.",
                  error.getDescription());
    }
    // The line of the window is logged before the name is checked.
    EXPECT_TRUE(OgreLog().Has(std::string("RenderSystem::_createRenderWindow \"") + TITLE +
                              "\", 100x100 windowed  miscParams: hidden=true "))
        << OgreLog().All();

    // A windowed second window is Ogre's own, at the size asked for; the
    // primary keeps presenting through the device.
    Ogre::RenderWindow* second =
        Varn::RenderTargetRegistry::Get().CreateWindow(*m_root, "second", 100, 80, false, &params);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(100u, second->getWidth());
    EXPECT_EQ(80u, second->getHeight());
    EXPECT_EQ(window, m_plugin.GetRenderSystem()->GetPrimaryWindow());
    ShowBackground(OGRE_BACKGROUND);
    ASSERT_TRUE(m_root->renderOneFrame());
    EXPECT_EQ(OGRE_BACKGROUND, ScreenPixel(Window()));
    EXPECT_TRUE(Varn::RenderTargetRegistry::Get().DestroyWindow(second));
    EXPECT_TRUE(Device()->IsRendererAttached());
}

// Hears of a target's end, and whether the target was still there then.
class EndWitness : public Varn::RenderTargetListener
{
public:
    explicit EndWitness(Ogre::RenderSystem* renderSystem) : m_renderSystem(renderSystem) {}
    void OnRenderTargetDestroyed(Ogre::RenderTarget* target) override
    {
        // Still held by its render system, so its name can be read.
        const bool alive = m_renderSystem->getRenderTarget(target->getName()) == target;
        heard.push_back(target->getName() + (alive ? " alive" : " gone"));
    }
    std::vector<std::string> heard;

private:
    Ogre::RenderSystem* m_renderSystem;
};

TEST_F(RenderSystemTest, WindowsEndThroughTheRegistryWhichTellsTheirListenersFirst)
{
    OpenWindow(Desc(200, 150, false, 1));
    Ogre::RenderWindow* primary = BringUp();
    ASSERT_NE(nullptr, primary);
    Varn::RenderTargetRegistry& registry = Varn::RenderTargetRegistry::Get();
    EXPECT_TRUE(registry.IsWindow(primary));
    Ogre::NameValuePairList params{{"hidden", "true"}};
    Ogre::RenderWindow* second = registry.CreateWindow(*m_root, "second", 64, 48, false, &params);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(registry.IsWindow(second));

    EndWitness witness(m_renderSystem);
    EndWitness removed(m_renderSystem);
    registry.AddListener(second, &witness);
    registry.AddListener(second, &witness);
    registry.AddListener(second, &removed);
    registry.RemoveListener(second, &removed);
    EXPECT_TRUE(registry.DestroyWindow(second));
    EXPECT_EQ(std::vector<std::string>{"second alive"}, witness.heard);
    EXPECT_TRUE(removed.heard.empty());
    EXPECT_EQ(nullptr, m_renderSystem->getRenderTarget("second"));
    EXPECT_FALSE(registry.IsWindow(second));
    EXPECT_EQ(0u, registry.GetListenerCount(second));

    // A window that has gone, or one the registry did not make, is refused.
    LogCapture log;
    EXPECT_FALSE(registry.DestroyWindow(second));
    EXPECT_FALSE(registry.DestroyWindow(nullptr));
    EXPECT_NE(std::string::npos, log.Take().find("Render window not destroyed")) << "no log line";

    // The root takes the primary with it: its listeners hear first.
    witness.heard.clear();
    registry.AddListener(primary, &witness);
    ShutDownOgre();
    EXPECT_EQ(std::vector<std::string>{std::string(TITLE) + " alive"}, witness.heard);
    EXPECT_FALSE(registry.IsWindow(primary));
}

TEST_F(RenderSystemTest, AHiddenWindowCostsTheRenderingThreadAPauseAtEveryPresent)
{
    OpenWindow(Desc(160, 120, false, 1));
    ASSERT_NE(nullptr, BringUp());
    ShowBackground(OGRE_BACKGROUND);
    ASSERT_TRUE(m_root->renderOneFrame());
    SDL_HideWindow(Window());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_root->renderOneFrame());
    ASSERT_TRUE(m_root->renderOneFrame());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
    SDL_ShowWindow(Window());
}

// A lost context ends the process, after the developer box (here: stderr).
TEST_F(RenderSystemTest, ALostContextEndsTheProcessWithTheDeviceError)
{
    struct Reset
    {
        Ogre::KalGL3PlusRenderSystem::ResetStatusQuery query;
        const char* message;
    };
    const Reset resets[] = {
        {[]() -> uint32_t { return GL_GUILTY_CONTEXT_RESET; },
         "GL device error: 0x00008253, application needs to be restarted!"},
        {[]() -> uint32_t { return GL_INNOCENT_CONTEXT_RESET; },
         "GL device error: 0x00008254, application needs to be restarted!"},
        {[]() -> uint32_t { return GL_UNKNOWN_CONTEXT_RESET; },
         "GL device error: 0x00008255, application needs to be restarted!"},
    };
    for (const Reset& reset : resets)
    {
        EXPECT_DEATH(
            {
                OpenWindow(Desc(160, 120, false, 1));
                BringUp();
                ShowBackground(OGRE_BACKGROUND);
                m_root->renderOneFrame();
                Ogre::KalGL3PlusRenderSystem::SetResetStatusQuery(reset.query);
                m_root->renderOneFrame();
                std::fprintf(stderr, "still running\n");
                std::exit(0);
            },
            reset.message);
    }
    // No reset: frames go on.
    OpenWindow(Desc(160, 120, false, 1));
    ASSERT_NE(nullptr, BringUp());
    Ogre::KalGL3PlusRenderSystem::SetResetStatusQuery([]() -> uint32_t { return GL_NO_ERROR; });
    ShowBackground(OGRE_BACKGROUND);
    EXPECT_TRUE(m_root->renderOneFrame());
}

TEST_F(RenderSystemTest, InstallWithoutAnEngineDeviceIsRefusedAndTheRootStillGoes)
{
    ASSERT_EQ(nullptr, Varn::GraphicsDeviceDx11::GetGlobal());
    m_root = new Ogre::Root("", "", "");
    try
    {
        m_root->installPlugin(&m_plugin);
        ADD_FAILURE() << "installed without a device";
    }
    catch (const Ogre::InvalidParametersException& error)
    {
        EXPECT_NE(std::string::npos, error.getDescription().find("needs the engine's graphics device"))
            << error.getDescription();
    }
    EXPECT_EQ(nullptr, m_plugin.GetRenderSystem());
    EXPECT_TRUE(m_root->getAvailableRenderers().empty());
    // The root uninstalls the plug-in that never installed.
    delete m_root;
    m_root = nullptr;
}

TEST_F(RenderSystemTest, InitialiseWithoutAnEngineDeviceFindsNoDriver)
{
    ASSERT_EQ(nullptr, Varn::GraphicsDeviceDx11::GetGlobal());
    m_root = new Ogre::Root("", "", "");
    Ogre::KalGL3PlusRenderSystem system;
    try
    {
        system._initialise();
        ADD_FAILURE() << "initialised without a device";
    }
    catch (const Ogre::InvalidParametersException& error)
    {
        EXPECT_EQ("Problems finding any OpenGL driver!", error.getDescription());
    }
    EXPECT_TRUE(OgreLog().Has("GL3Plus : Subsystem Initialising")) << OgreLog().All();
    EXPECT_FALSE(OgreLog().Has("*** GL3Plus : Subsystem Initialized OK ***")) << OgreLog().All();
}

TEST_F(RenderSystemTest, InstallBindsTheContextWhenItIsNotBound)
{
    OpenWindow(Desc(160, 120, false, 1));
    Device()->ReleaseCurrent();
    ASSERT_EQ(nullptr, BoundContext());
    m_root = new Ogre::Root("", "", "");
    m_root->installPlugin(&m_plugin);
    EXPECT_EQ(Device()->GetContext(), BoundContext());
}

// Ogre's resize of the adopted window asks the X server to resize window 0;
// the answer (BadWindow) would end the process through Xlib's default handler.
TEST_F(RenderSystemTest, ResizingTheAdoptedWindowDoesNotEndTheProcess)
{
    EXPECT_EXIT(
        {
            OpenWindow(Desc(160, 120, false, 1));
            Ogre::RenderWindow* window = BringUp();
            window->resize(80, 60);
            ShowBackground(OGRE_BACKGROUND);
            m_root->renderOneFrame();
            ShutDownOgre();
            CloseWindow();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RenderSystemTest, ShutDownLetsTheDeviceDrawAgainOnTheSameThread)
{
    OpenWindow(Desc(160, 120, false, 1));
    ASSERT_NE(nullptr, BringUp());
    ShowBackground(OGRE_BACKGROUND);
    ASSERT_TRUE(m_root->renderOneFrame());
    ShutDownOgre();

    // The window went, the render system with it; the context is bound again.
    EXPECT_EQ(nullptr, m_plugin.GetRenderSystem());
    EXPECT_FALSE(Device()->IsRendererAttached());
    EXPECT_EQ(Device()->GetContext(), BoundContext());
    m_display->Update(0.016f);
    EXPECT_EQ(DEVICE_CLEAR, ScreenPixel(Window()));

    // Gone with its device: nothing left to draw into.
    CloseWindow();
    EXPECT_EQ(nullptr, Varn::GraphicsDeviceDx11::GetGlobal());
}

TEST_F(RenderSystemTest, HundredBringUpsAndShutDownsOnOneWindow)
{
    OpenWindow(Desc(160, 120, false, 1));
    const auto start = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        Ogre::RenderWindow* window = BringUp({{"VSync", cycle % 2 == 0 ? "Yes" : "No"}});
        ASSERT_NE(nullptr, window) << cycle;
        const Rgb colour{cycle % 256, 255 - cycle % 256, 64};
        ShowBackground(colour);
        ASSERT_TRUE(m_root->renderOneFrame()) << cycle;
        ASSERT_EQ(colour, ScreenPixel(Window())) << cycle;
        ShutDownOgre();
        ASSERT_FALSE(Device()->IsRendererAttached()) << cycle;
        ASSERT_EQ(Device()->GetContext(), BoundContext()) << cycle;
    }
    m_display->Update(0.016f);
    EXPECT_EQ(DEVICE_CLEAR, ScreenPixel(Window()));
    std::printf("100 cycles: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
} // namespace
