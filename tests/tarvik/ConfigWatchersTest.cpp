// labels: unit
// What the rendering state's configuration watchers do to the render side:
// gamma and screen-size clamps, video_mode and full_screen over a pending
// display change, and the shadow settings on the compositor's shadow nodes.
#include <gtest/gtest.h>

#include "support/FakeRenderWindow.h"
#include "support/TestEnv.h"
#include "tarvik/app/ConfigWatchers.h"
#include "tarvik/app/RenderingState.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/compositor/CompositorDescDb.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace
{
using Tarvik::PendingDisplayMode;
using Tarvik::ViewportRect;
using VarnTest::FakeRenderWindow;

TEST(ConfigWatchers, GammaIsClampedToItsRange)
{
    const struct
    {
        const char* value;
        float gamma;
    } cases[] = {{"1.0", 1.0f}, {"1.5", 1.5f}, {"5", 2.0f},   {"2.0", 2.0f},
                 {"0", 0.1f},   {"-3", 0.1f},  {"abc", 0.1f}, {"nan", 0.1f}};
    for (const auto& test : cases)
    {
        FakeRenderWindow window;
        Tarvik::ApplyGamma(window, Tarvik::ReadGamma(test.value));
        EXPECT_FLOAT_EQ(test.gamma, window.gamma) << test.value;
    }
}

TEST(ConfigWatchers, ScreenSizeInsetsEveryViewportAfterClearingTheWholeWindow)
{
    const struct
    {
        const char* value;
        ViewportRect rect;
    } cases[] = {{"0.05", {0.05f, 0.05f, 0.9f, 0.9f}}, {"0.1", {0.1f, 0.1f, 0.8f, 0.8f}},
                 {"0.0", {0.0f, 0.0f, 1.0f, 1.0f}},    {"0.2", {0.0f, 0.0f, 1.0f, 1.0f}},
                 {"-1", {0.0f, 0.0f, 1.0f, 1.0f}},     {"wide", {0.0f, 0.0f, 1.0f, 1.0f}}};
    for (const auto& test : cases)
    {
        FakeRenderWindow window;
        // Two viewports (split screen), one of them inset by an earlier change.
        window.viewports = {ViewportRect{0.05f, 0.05f, 0.9f, 0.9f}, ViewportRect{0.5f, 0.0f, 0.5f, 1.0f}};
        Tarvik::ApplyScreenMargin(window, Tarvik::ReadScreenMargin(test.value));
        // The clear covered the whole window: every viewport was full then.
        ASSERT_EQ(2u, window.clearedWith.size()) << test.value;
        for (const ViewportRect& cleared : window.clearedWith)
            EXPECT_EQ(ViewportRect(), cleared) << test.value;
        for (const ViewportRect& rect : window.viewports)
        {
            EXPECT_FLOAT_EQ(test.rect.left, rect.left) << test.value;
            EXPECT_FLOAT_EQ(test.rect.top, rect.top) << test.value;
            EXPECT_FLOAT_EQ(test.rect.width, rect.width) << test.value;
            EXPECT_FLOAT_EQ(test.rect.height, rect.height) << test.value;
        }
    }
}

TEST(ConfigWatchers, VideoModeTextGivesAWindowSizeOrNothing)
{
    const struct
    {
        const char* value;
        int32_t width;
        int32_t height;
    } cases[] = {{"1280x720:32", 1280, 720},    {"1280.9x720.2:32", 1280, 720},
                 {"x1280xx720::32", 1280, 720}, {"1280x720", 0, 0},
                 {"1280x720:32:1", 0, 0},       {"-1", 0, 0},
                 {"-1280x720:32", 0, 0},        {"0x720:32", 0, 0},
                 {"1e30x720:32", 0, 0},         {"", 0, 0}};
    for (const auto& test : cases)
    {
        const std::optional<Varn::DisplayMode> size = Tarvik::ReadVideoModeSize(test.value);
        if (test.width == 0)
        {
            EXPECT_FALSE(size) << test.value;
            continue;
        }
        ASSERT_TRUE(size) << test.value;
        EXPECT_EQ(test.width, size->m_width) << test.value;
        EXPECT_EQ(test.height, size->m_height) << test.value;
    }
}

TEST(ConfigWatchers, VideoModeKeepsTheFlagsOfThePendingModeOrOfTheWindow)
{
    FakeRenderWindow window;
    window.mode = Varn::DisplayMode(1920, 1080, true, true);
    PendingDisplayMode pending;
    Tarvik::ApplyVideoMode(pending, window, 1280, 720);
    ASSERT_TRUE(pending);
    EXPECT_EQ(Varn::DisplayMode(1280, 720, true, true), *pending);

    pending = Varn::DisplayMode(800, 600, false, false);
    Tarvik::ApplyVideoMode(pending, window, 1024, 768);
    EXPECT_EQ(Varn::DisplayMode(1024, 768, false, false), *pending);
}

TEST(ConfigWatchers, FullScreenChangesOnlyTheFlagsOfAPendingMode)
{
    FakeRenderWindow window;
    window.mode = Varn::DisplayMode(1920, 1080, false, false);
    const struct
    {
        const char* value;
        bool fullScreen;
        bool borderless;
    } cases[] = {{"1", true, false}, {"2", true, true}, {"0", false, false}, {"yes", false, false}};
    for (const auto& test : cases)
    {
        // A video mode of 1280 x 720 is still waiting for the render loop.
        PendingDisplayMode pending = Varn::DisplayMode(1280, 720, false, false);
        Tarvik::ApplyFullScreen(pending, window, test.value);
        ASSERT_TRUE(pending);
        EXPECT_EQ(Varn::DisplayMode(1280, 720, test.fullScreen, test.borderless), *pending) << test.value;

        // Nothing pending: the window's own size.
        PendingDisplayMode fresh;
        Tarvik::ApplyFullScreen(fresh, window, test.value);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(Varn::DisplayMode(1920, 1080, test.fullScreen, test.borderless), *fresh) << test.value;
    }

    // Before the application has a mode there is no size to change to.
    window.hasMode = false;
    PendingDisplayMode none;
    Tarvik::ApplyFullScreen(none, window, "1");
    EXPECT_FALSE(none);
}

TEST(ConfigWatchers, ShadowSettingsReachTheShadowNodesTheDatabaseHolds)
{
    Varn::CompositorDescDb compositors;
    Varn::CompositorNodeDesc* one = compositors.CreateNodeDesc("shadow_one_player");
    one->AddTarget(Varn::CompositorRenderTargetDesc("shadow_map", 1024.0f, 1024.0f, "depth", 29));
    one->m_targets.front().m_depthPool = 5;
    one->AddTarget(Varn::CompositorRenderTargetDesc("other", 0.5f, 0.5f, "colour", 12));
    auto* shadow =
        static_cast<Varn::CompositorPassShadowDesc*>(one->CreatePass("shadow_map", Varn::RENDER_SHADOW));
    Varn::CompositorPassDesc* clear = one->CreatePass("shadow_map", Varn::CLEAR);
    Varn::CompositorNodeDesc* split = compositors.CreateNodeDesc("shadow_split_screen_1");
    split->AddTarget(Varn::CompositorRenderTargetDesc("split_map", 1024.0f, 1024.0f, "depth", 29));
    auto* splitShadow =
        static_cast<Varn::CompositorPassShadowDesc*>(split->CreatePass("split_map", Varn::RENDER_SHADOW));
    // Not one of the shadow nodes the setting is for.
    Varn::CompositorNodeDesc* unrelated = compositors.CreateNodeDesc("Shadow_one_player");
    unrelated->AddTarget(Varn::CompositorRenderTargetDesc("map", 512.0f, 512.0f, "depth", 29));

    Varn::Config config;
    config.Set("r_shadow_quality", "ultra");
    // "shadow_split_screen_0" is missing: skipped.
    EXPECT_EQ(2, Tarvik::ApplyShadowSettings(compositors, Tarvik::ReadShadowQuality(config)));

    const Varn::CompositorRenderTargetDesc& target = one->m_targets.front();
    EXPECT_EQ("shadow_map", target.m_name);
    EXPECT_FLOAT_EQ(4096.0f, target.m_width);
    EXPECT_FLOAT_EQ(4096.0f, target.m_height);
    ASSERT_EQ(1u, target.m_textures.size());
    EXPECT_EQ("depth", target.m_textures[0].name);
    EXPECT_EQ(29, target.m_textures[0].format);
    EXPECT_EQ(5, target.m_depthPool);
    EXPECT_FLOAT_EQ(0.5f, one->m_targets[1].m_width);
    EXPECT_FLOAT_EQ(4.0f, shadow->m_slopeBias);
    EXPECT_FLOAT_EQ(0.0f, shadow->m_constBias);
    EXPECT_EQ(Varn::CLEAR, clear->m_type);
    EXPECT_FLOAT_EQ(4096.0f, split->m_targets.front().m_width);
    EXPECT_FLOAT_EQ(4.0f, splitShadow->m_slopeBias);
    EXPECT_FLOAT_EQ(512.0f, unrelated->m_targets.front().m_width);

    // "custom" with no shadow keys: the medium size and both biases 2.5.
    config.Set("r_shadow_quality", "custom");
    Tarvik::ApplyShadowSettings(compositors, Tarvik::ReadShadowQuality(config));
    EXPECT_FLOAT_EQ(1536.0f, target.m_width);
    EXPECT_FLOAT_EQ(1536.0f, target.m_height);
    EXPECT_FLOAT_EQ(2.5f, shadow->m_slopeBias);
    EXPECT_FLOAT_EQ(2.5f, shadow->m_constBias);
}

// The watchers as the rendering state registers them, over the live
// configuration and a fake window; what reaches the window is read on the
// render thread, which alone touches it.
class ConfigWatchersChain : public testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_window = std::make_shared<FakeRenderWindow>();
        m_rendering.reset(new Tarvik::RenderingState());
        m_rendering->SetWindowAccess(m_window);
    }

    void TearDown() override
    {
        m_rendering.reset();
        Varn::CompositorDescDb::DestroyInstance();
        m_config = nullptr;
        Varn::Config::Release();
    }

    // Sets the scene up (the watchers register then) and waits until it is.
    void SetScene()
    {
        m_rendering->SetScene(Tarvik::SceneParams(), "gui", Varn::IntrusivePtr<Varn::GraphicsScene>());
        ASSERT_TRUE(VarnTest::Eventually([this] { return m_rendering->IsInitialized(); }));
    }

    // Runs the reader with the window on the render thread, which alone touches it.
    template <class Reader>
    auto OnRenderThread(Reader reader) -> decltype(reader(std::declval<FakeRenderWindow&>()))
    {
        std::shared_ptr<FakeRenderWindow> window = m_window;
        return VarnTest::OnRenderThread(*m_rendering, [window, reader](Tarvik::RenderingState&)
                                        { return reader(*window); });
    }

    int32_t Count(const char* call)
    {
        return OnRenderThread(
            [call](FakeRenderWindow& window)
            { return static_cast<int32_t>(std::count(window.calls.begin(), window.calls.end(), call)); });
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    std::shared_ptr<FakeRenderWindow> m_window;
    std::unique_ptr<Tarvik::RenderingState> m_rendering;
};

TEST_F(ConfigWatchersChain, TheFirstInitialisationAppliesTheRenderOptions)
{
    m_config->Set("r_gamma", "5");
    m_config->Set("r_screen_size", "0.05");
    m_config->Set("disable_rendering", "1");
    SetScene();
    EXPECT_TRUE(m_rendering->IsSkipRendering());
    EXPECT_FLOAT_EQ(2.0f, OnRenderThread([](FakeRenderWindow& window) { return window.gamma; }));
    const ViewportRect viewport =
        OnRenderThread([](FakeRenderWindow& window) { return window.viewports[0]; });
    EXPECT_FLOAT_EQ(0.05f, viewport.left);
    EXPECT_FLOAT_EQ(0.9f, viewport.width);

    // Changes follow: gamma at once, rendering back on.
    m_config->Set("r_gamma", "0");
    EXPECT_FLOAT_EQ(0.1f, OnRenderThread([](FakeRenderWindow& window) { return window.gamma; }));
    m_config->Set("disable_rendering", "0");
    EXPECT_FALSE(m_rendering->IsSkipRendering());
    // The swap interval is changed by the render thread.
    m_config->Set("vsync", "1");
    EXPECT_TRUE(OnRenderThread([](FakeRenderWindow& window) { return window.vsync; }));
}

TEST_F(ConfigWatchersChain, ASecondInitialisationLeavesOneCallbackPerKeyAndDestructionNone)
{
    SetScene();
    SetScene();
    const int32_t clears = Count("clear");
    m_config->Set("r_screen_size", "0.02");
    EXPECT_EQ(clears + 1, Count("clear"));

    m_rendering.reset();
    m_config->Set("r_screen_size", "0.03");
    m_config->Set("r_gamma", "1.5");
    // Nothing registered is left to run (the window is not touched again).
    EXPECT_FLOAT_EQ(0.02f, m_window->viewports[0].left);
    EXPECT_FLOAT_EQ(1.0f, m_window->gamma);
}

TEST_F(ConfigWatchersChain, FullScreenOverAPendingVideoModeLeavesExclusiveModeInTwoPasses)
{
    // The window holds its monitor in exclusive full screen.
    m_window->mode = Varn::DisplayMode(1920, 1080, true, false);
    m_window->fullScreen = true;
    SetScene();
    // Both changes run in one pass, before the render loop's display step:
    // the video mode waits as the pending mode and full_screen changes its flags.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    m_rendering->QueueGeneric([gate](Tarvik::RenderingState&) { gate.wait(); });
    m_config->Set("video_mode", "1280x720:32");
    m_config->Set("full_screen", "2");
    release.set_value();
    ASSERT_TRUE(VarnTest::Eventually(
        [this]
        { return OnRenderThread([](FakeRenderWindow& window) { return !window.postedModes.empty(); }); }));
    // The window's calls other than the start-up's screen-size clear.
    const std::vector<std::string> calls = OnRenderThread(
        [](FakeRenderWindow& window)
        {
            std::vector<std::string> changes;
            std::copy_if(window.calls.begin(), window.calls.end(), std::back_inserter(changes),
                         [](const std::string& call) { return call != "clear"; });
            return changes;
        });
    const std::vector<Varn::DisplayMode> posted =
        OnRenderThread([](FakeRenderWindow& window) { return window.postedModes; });
    // First pass: leave exclusive full screen; second: the borderless mode.
    EXPECT_EQ(std::vector<std::string>{"full_screen off"}, calls);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(Varn::DisplayMode(1280, 720, true, true), posted[0]);
}

TEST_F(ConfigWatchersChain, ShadowQualityChangesTheShadowNodesOnTheRenderThreadAndRebuilds)
{
    Varn::CompositorDescDb::CreateInstance();
    Varn::CompositorNodeDesc* node =
        Varn::CompositorDescDb::GetInstance()->CreateNodeDesc("shadow_one_player");
    node->AddTarget(Varn::CompositorRenderTargetDesc("map", 1024.0f, 1024.0f, "depth", 29));
    SetScene();
    m_config->Set("r_shadow_quality", "medium");
    EXPECT_FLOAT_EQ(1536.0f,
                    OnRenderThread([node](FakeRenderWindow&) { return node->m_targets.front().m_width; }));
    m_config->Set("r_shadow_quality", "ultra");
    EXPECT_FLOAT_EQ(4096.0f,
                    OnRenderThread([node](FakeRenderWindow&) { return node->m_targets.front().m_width; }));
    // The scene is set up again with the new shadows.
    EXPECT_TRUE(VarnTest::Eventually([this] { return m_rendering->IsInitialized(); }));
}
} // namespace
