// labels: display
// The engine's Ogre bring-up on a real X server: the root, the render system
// over the engine's window and context, the render window, the video and
// texture-array sources, the render options, and the shut-down; then the
// sample scene of the game data (a lit mesh with GLSL materials) rendered and
// saved as a screenshot.
#include <gtest/gtest.h>

#include "support/SampleScene.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/application/OgredApplication.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/ogre/video/OgreVideoManager.h"

#include <Ogre.h>
#include <OgreExternalTextureSourceManager.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Option = std::pair<const char*, const char*>;

class SceneApp : public Varn::OgredApplication
{
public:
    explicit SceneApp(std::vector<Option> options) : m_options(std::move(options)) {}

    bool OnInit() override
    {
        Varn::PTree options;
        options.PutValue("Video Mode", "640 x 360 @ 32-bit colour");
        options.PutValue("Full Screen", "No");
        options.PutValue("Borderless", "No");
        for (const Option& option : m_options)
            options.PutValue(option.first, option.second);
        return CreateRenderWindow(options);
    }
    void OnShutdown() override { m_scene.Destroy(); }

    VarnTest::SampleScene m_scene;

private:
    std::vector<Option> m_options;
};

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

struct Rgb
{
    int r;
    int g;
    int b;
};

class OgredApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server";
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override
    {
        m_app = nullptr;
        Varn::InputContextWin32::Destroy();
    }

    void Start(std::vector<Option> options = {})
    {
        m_app = Varn::IntrusivePtr<SceneApp>(new SceneApp(std::move(options)));
        ASSERT_TRUE(m_app->Init(Varn::Vector<Varn::UtfString>()));
        ASSERT_NE(nullptr, m_app->GetRoot());
        ASSERT_NE(nullptr, m_app->GetRenderWindow());
    }

    // Renders the viewports into the back buffer (no swap) and reads a pixel.
    Rgb Pixel(uint32_t x, uint32_t y)
    {
        Ogre::RenderWindow* window = m_app->GetRenderWindow();
        window->update(false);
        uint8_t rgba[4] = {};
        Ogre::PixelBox target(1, 1, 1, Ogre::PF_BYTE_RGBA, rgba);
        window->copyContentsToMemory(Ogre::Box(x, y, x + 1, y + 1), target, Ogre::RenderTarget::FB_BACK);
        return Rgb{rgba[0], rgba[1], rgba[2]};
    }

    Varn::IntrusivePtr<SceneApp> m_app;
};

TEST_F(OgredApplicationTest, BringsOgreUpInTheEngineWindowAndShutsItDown)
{
    const std::string before = VarnTest::LogText();
    Start();
    Ogre::Root* root = m_app->GetRoot();
    EXPECT_EQ(root, Ogre::Root::getSingletonPtr());
    EXPECT_EQ(m_app->GetRenderSystem(), root->getRenderSystem());
    EXPECT_EQ(Varn::OgredApplication::RENDER_WINDOW_TITLE, m_app->GetRenderWindow()->getName());
    EXPECT_EQ(640u, m_app->GetRenderWindow()->getWidth());
    EXPECT_EQ(360u, m_app->GetRenderWindow()->getHeight());
    // Zip files mount as archives of the engine's type.
    const std::string zipDir = VarnTest::MakeTempDir("ogred-zip");
    ASSERT_EQ(0, VarnTest::RunCommand("cd '" + zipDir + "' && echo hello > a.txt && zip -q pack.zip a.txt",
                                      nullptr));
    EXPECT_NO_THROW(
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(zipDir + "/pack.zip", "FastZip"));
    ASSERT_NE(nullptr, m_app->GetVideoManager());
    EXPECT_EQ(1, m_app->GetVideoManager()->GetNumWorkerThreads());
    EXPECT_EQ(Varn::OgredApplication::REDIRECT_LOG_NAME,
              Ogre::LogManager::getSingleton().getDefaultLog()->getName());

    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(1u, CountOccurrences(log, "DevMsg: Video Mode = ")) << log;

    // Frames render and present.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(root->renderOneFrame());

    m_app->Shutdown();
    EXPECT_EQ(nullptr, Ogre::Root::getSingletonPtr());
    EXPECT_EQ(nullptr, m_app->GetRenderWindow());
    EXPECT_EQ(nullptr, m_app->GetVideoManager());
}

TEST_F(OgredApplicationTest, RenderOptionsReachTheRenderSystem)
{
    Start({{"VSync", "Yes"}, {"VSync Interval", "2"}, {"FSAA", "dummyVa1ue"}, {"theora_workers_count", "3"}});
    Ogre::ConfigOptionMap options = m_app->GetRenderSystem()->getConfigOptions();
    EXPECT_EQ("Yes", options["VSync"].currentValue);
    EXPECT_EQ("2", options["VSync Interval"].currentValue);
    EXPECT_NE("dummyVa1ue", options["FSAA"].currentValue);
    EXPECT_EQ("No", options["Borderless"].currentValue);
    EXPECT_EQ(3, m_app->GetVideoManager()->GetNumWorkerThreads());
}

TEST_F(OgredApplicationTest, TheSampleSceneShowsALitMesh)
{
    Start();
    std::string error;
    ASSERT_TRUE(m_app->m_scene.Create(*m_app->GetRoot(), *m_app->GetRenderWindow(),
                                      VARN_TEST_DATA_DIR "/../../data/data", error))
        << error;
    ASSERT_TRUE(m_app->GetRoot()->renderOneFrame());

    const Rgb sky = Pixel(4, 4);
    EXPECT_NEAR(VarnTest::SampleScene::BACKGROUND_RED, sky.r, 2);
    EXPECT_NEAR(VarnTest::SampleScene::BACKGROUND_GREEN, sky.g, 2);
    EXPECT_NEAR(VarnTest::SampleScene::BACKGROUND_BLUE, sky.b, 2);
    // The cube in the middle is lit orange: red over green over blue.
    const Rgb cube = Pixel(320, 180);
    EXPECT_GT(cube.r, 60) << cube.r << " " << cube.g << " " << cube.b;
    EXPECT_GT(cube.r, cube.g);
    EXPECT_GT(cube.g, cube.b);
    // The ground below it is green.
    const Rgb ground = Pixel(320, 350);
    EXPECT_GT(ground.g, ground.r) << ground.r << " " << ground.g << " " << ground.b;
    EXPECT_GT(ground.g, ground.b);

    // A screenshot to look at.
    const std::string shot = std::string(VARN_TEST_BINARY_DIR) + "/sample_scene.png";
    m_app->GetRenderWindow()->update(false);
    ASSERT_TRUE(VarnTest::SaveWindowPng(*m_app->GetRenderWindow(), shot)) << shot;
    EXPECT_EQ("\x89PNG", VarnTest::ReadFile(shot).substr(0, 4)) << shot;
    m_app->Shutdown();
}

// An "hWnd" that names no window falls back to the engine's own window with
// a log line; one that names a live X window is rendered into at its size.
TEST_F(OgredApplicationTest, AnHwndThatNamesNoWindowFallsBackToTheGamesWindow)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const Window root = DefaultRootWindow(display);
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 32, 32, 0, 0, 0);
    XDestroyWindow(display, gone);
    const Window live = XCreateSimpleWindow(display, root, 0, 0, 320, 200, 0, 0, 0);
    XSync(display, False);

    struct Case
    {
        std::string value;
        bool attached;
    };
    const Case cases[] = {
        {"junk", false},
        {"0", false},
        {std::to_string(gone), false},
        {std::to_string(0x1FFFFFFFul + 1), false},
        {std::to_string(live), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string before = VarnTest::LogText();
        Start({{"hWnd", c.value.c_str()}});
        if (HasFatalFailure())
            break;
        const std::string log = VarnTest::LogSince(before);
        const std::string line = "Render option hWnd names no window: " + c.value;
        EXPECT_EQ(c.attached ? 0u : 1u, CountOccurrences(log, line)) << log;
        EXPECT_EQ(c.attached ? 320u : 640u, m_app->GetRenderWindow()->getWidth());
        EXPECT_EQ(c.attached ? 200u : 360u, m_app->GetRenderWindow()->getHeight());
        EXPECT_TRUE(m_app->GetRoot()->renderOneFrame());
        m_app->Shutdown();
        m_app = nullptr;
        Varn::InputContextWin32::Destroy();
    }
    XDestroyWindow(display, live);
    XCloseDisplay(display);
}

TEST(RenderOptionsText, VideoModes)
{
    const struct
    {
        const char* text;
        bool valid;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"1920 x 1080 @ 32-bit colour", true, 1920, 1080},
        {"1920x1080@32-bit colour", true, 1920, 1080},
        {"1920 x 1080", true, 1920, 1080},
        {" 1920 x1080 @32", true, 1920, 1080},
        {"1920", false, 1920, 0},
        {"wide x tall", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(c.valid, Varn::OgredApplication::ParseVideoMode(c.text, width, height)) << c.text;
        EXPECT_EQ(c.width, width) << c.text;
        EXPECT_EQ(c.height, height) << c.text;
    }
    Varn::PTree options;
    options.PutValue("FSAA", "8 Quality");
    EXPECT_EQ(8, Varn::OgredApplication::BuildWindowDesc(options).m_fsaa);
    options.PutValue("FSAA", "0");
    EXPECT_EQ(0, Varn::OgredApplication::BuildWindowDesc(options).m_fsaa);
}
} // namespace
