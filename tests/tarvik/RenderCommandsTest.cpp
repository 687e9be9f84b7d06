// labels: unit
// The rendering state's command queue and render thread: commands run on
// "RenderingThread" in push order, scene set-ups keep the state
// uninitialised until the last one queued has run, suspension stops frames
// but not commands, and a state destroyed with commands queued drops them
// unrun.
#include <gtest/gtest.h>

#include "GuiFrameWriter.h"
#include "support/FakeRenderWindow.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/RenderingState.h"
#include "varn/app/console/Console.h"
#include "varn/graphics/GraphicsScene.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Tarvik::RenderingState;

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Runs the function on the render thread and waits for it.
void OnRenderThread(RenderingState& rendering, const std::function<void(RenderingState&)>& function)
{
    std::atomic<bool> done(false);
    rendering.QueueGeneric(
        [&](RenderingState& state)
        {
            function(state);
            done.store(true);
        });
    ASSERT_TRUE(VarnTest::Eventually([&] { return done.load(); }));
}

// Holds the render thread inside a command until opened.
class Gate
{
public:
    void Close(RenderingState& rendering)
    {
        rendering.QueueGeneric(
            [this](RenderingState&)
            {
                m_entered.store(true);
                while (!m_open.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_TRUE(VarnTest::Eventually([this] { return m_entered.load(); }));
    }
    void Open() { m_open.store(true); }

private:
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_open{false};
};

TEST(RenderCommands, RunOnTheRenderThreadInPushOrderFromEveryProducer)
{
    RenderingState rendering;
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 500;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(PRODUCERS);
    std::vector<std::string> threads;
    std::atomic<int> ran(0);
    std::vector<std::thread> producers;
    for (int producer = 0; producer < PRODUCERS; ++producer)
        producers.emplace_back(
            [&, producer]
            {
                for (int i = 0; i < PER_PRODUCER; ++i)
                    rendering.QueueGeneric(
                        [&, producer, i](RenderingState&)
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            seen[producer].push_back(i);
                            if (threads.empty() || threads.back() != ThreadName())
                                threads.push_back(ThreadName());
                            ran.fetch_add(1);
                        });
            });
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(VarnTest::Eventually([&] { return ran.load() == PRODUCERS * PER_PRODUCER; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(threads, std::vector<std::string>{"RenderingThread"});
    for (const std::vector<int>& order : seen)
    {
        ASSERT_EQ(order.size(), static_cast<size_t>(PER_PRODUCER));
        for (int i = 0; i < PER_PRODUCER; ++i)
            EXPECT_EQ(order[i], i);
    }
}

TEST(RenderCommands, TwoScenesInARowLeaveTheStateUninitialisedUntilTheSecondHasRun)
{
    RenderingState rendering;
    EXPECT_FALSE(rendering.IsInitialized());
    Gate gate;
    gate.Close(rendering);
    rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
    Varn::IdString between;
    std::atomic<bool> initialisedBetween(true);
    rendering.QueueGeneric(
        [&](RenderingState& state)
        {
            between = state.GetActiveCompositor();
            initialisedBetween.store(state.IsInitialized());
        });
    rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
    EXPECT_FALSE(rendering.IsInitialized());
    gate.Open();
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
    // Both set-ups ran, in order; the first did not count as ready.
    EXPECT_EQ(between, Varn::IdString("gui"));
    EXPECT_FALSE(initialisedBetween.load());
    Varn::IdString active;
    std::atomic<bool> read(false);
    rendering.QueueGeneric(
        [&](RenderingState& state)
        {
            active = state.GetActiveCompositor();
            read.store(true);
        });
    ASSERT_TRUE(VarnTest::Eventually([&] { return read.load(); }));
    EXPECT_EQ(active, Varn::IdString("one_player"));
}

class Completion : public Tarvik::RenderCompletion
{
public:
    void Notify() override { notified.store(ThreadName() == "RenderingThread" ? 1 : 2); }
    std::atomic<int> notified{0};
};

TEST(RenderCommands, SuspendedStateStillRunsCommandsAndResumes)
{
    RenderingState rendering;
    Varn::IntrusivePtr<Completion> completion(new Completion());
    rendering.Suspend(completion);
    ASSERT_TRUE(VarnTest::Eventually([&] { return completion->notified.load() != 0; }));
    EXPECT_EQ(completion->notified.load(), 1);
    EXPECT_TRUE(rendering.IsSuspended());
    std::atomic<bool> ran(false);
    rendering.QueueGeneric([&](RenderingState&) { ran.store(true); });
    rendering.Resume();
    ASSERT_TRUE(VarnTest::Eventually([&] { return ran.load() && !rendering.IsSuspended(); }));
}

TEST(RenderCommands, RoutedFunctionsAndFailingCommandsDoNotStopTheThread)
{
    RenderingState rendering;
    std::atomic<bool> ran(false);
    // An empty function throws when run: the thread logs it and goes on.
    Tarvik::QueueRenderCommandMsg empty{Tarvik::RenderingStateFunction()};
    rendering.OnQueueRenderCommandMsg(empty);
    rendering.QueueGeneric([](RenderingState&) { throw std::runtime_error("broken command"); });
    Tarvik::QueueRenderCommandMsg message([&](RenderingState&)
                                          { ran.store(ThreadName() == "RenderingThread"); });
    rendering.OnQueueRenderCommandMsg(message);
    EXPECT_FALSE(message.m_function);
    ASSERT_TRUE(VarnTest::Eventually([&] { return ran.load(); }));
}

// Counts how many commands were destroyed and how many ran.
struct CountingCmd : Tarvik::RenderingStateCmd
{
    CountingCmd(RenderingState& target, std::atomic<int>& ran, std::atomic<int>& destroyed)
        : RenderingStateCmd(target), m_ran(ran), m_destroyed(destroyed)
    {
    }
    ~CountingCmd() override { m_destroyed.fetch_add(1); }
    void Execute() override { m_ran.fetch_add(1); }
    std::atomic<int>& m_ran;
    std::atomic<int>& m_destroyed;
};

TEST(RenderCommands, CommandObjectsAndFunctionsRunInOnePushOrder)
{
    RenderingState rendering;
    // Written on the render thread only; read once it has run them all.
    std::vector<int> order;
    std::atomic<int> ran(0);
    std::atomic<int> destroyed(0);
    struct RecordingCmd : CountingCmd
    {
        RecordingCmd(RenderingState& target, std::atomic<int>& ran, std::atomic<int>& destroyed,
                     std::vector<int>& order, int value)
            : CountingCmd(target, ran, destroyed), m_order(order), m_value(value)
        {
        }
        void Execute() override { m_order.push_back(m_value); }
        std::vector<int>& m_order;
        int m_value;
    };
    Gate gate;
    gate.Close(rendering);
    for (int i = 0; i < 6; ++i)
    {
        if (i % 3 == 0)
            rendering.PushCmd(Varn::IntrusivePtr<Tarvik::RenderingStateCmd>(
                new RecordingCmd(rendering, ran, destroyed, order, i)));
        else
            rendering.QueueGeneric([&order, i](RenderingState&) { order.push_back(i); });
    }
    gate.Open();
    OnRenderThread(rendering, [](RenderingState&) {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(RenderCommands, DestroyedWithCommandsQueuedDropsThemUnrun)
{
    std::atomic<int> ran(0);
    std::atomic<int> destroyed(0);
    // What the queued functions hold goes with them.
    auto held = std::make_shared<int>(0);
    auto* rendering = new RenderingState();
    Gate gate;
    gate.Close(*rendering);
    for (int i = 0; i < 8; ++i)
    {
        rendering->PushCmd(
            Varn::IntrusivePtr<Tarvik::RenderingStateCmd>(new CountingCmd(*rendering, ran, destroyed)));
        rendering->QueueGeneric([held, &ran](RenderingState&) { ran.fetch_add(1); });
    }
    EXPECT_EQ(held.use_count(), 9);
    std::thread destroyer([rendering] { delete rendering; });
    // The destructor waits for the render thread, held in the gate, once it
    // has told that thread to stop.
    EXPECT_TRUE(VarnTest::Eventually([rendering] { return rendering->IsStopping(); }));
    gate.Open();
    destroyer.join();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(destroyed.load(), 8);
    EXPECT_EQ(held.use_count(), 1);
}

// Records what the render thread asks of the window's renderer.
class FakeRenderer : public Tarvik::FrameRenderer
{
public:
    bool BindContext() override
    {
        boundOn = ThreadName();
        return true;
    }
    void ReleaseContext() override { released.store(true); }
    void Render(Varn::IdString compositor, const Tarvik::GuiLayer& gui, const Tarvik::GuiLayer& renderGui,
                float seconds) override
    {
        lastCompositor = compositor.GetValue();
        if (gui.current != nullptr)
            guiFrames.fetch_add(1);
        // The render side's own GUI comes with every frame, unblended; the
        // game's is blended like the scene's packets.
        if (renderGui.current == nullptr || renderGui.previous != nullptr ||
            !(gui.interpolation >= 0.0f && gui.interpolation <= 1.0f))
            badFrames.fetch_add(1);
        // The time since the last frame: a loaded machine may hold a frame
        // back for a while, but never for the life of the loop.
        if (seconds > 0.0f && seconds <= 1.0f)
            frames.fetch_add(1);
        else
            badFrames.fetch_add(1);
    }
    std::string boundOn;
    std::atomic<bool> released{false};
    std::atomic<uint32_t> lastCompositor{0};
    std::atomic<int> frames{0};
    std::atomic<int> guiFrames{0};
    std::atomic<int> badFrames{0};
};

TEST(RenderCommands, FramesAreDrawnOnceASceneIsSetUpAndNotWhileRenderingIsSkipped)
{
    FakeRenderer renderer;
    {
        RenderingState rendering;
        rendering.HandOverContext(&renderer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(renderer.frames.load(), 0);
        EXPECT_EQ(rendering.LockGuiFrameForWrite(), nullptr) << "no scene to write a frame for";
        rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
        ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(renderer.frames.load(), 0) << "drawn without a packet";
        VarnTest::GuiFrameWriter game(rendering);
        ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.guiFrames.load() >= 3; }));
        EXPECT_EQ(renderer.lastCompositor.load(), Varn::IdString("gui").GetValue());
        EXPECT_EQ(renderer.badFrames.load(), 0);

        rendering.SetSkipRendering(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const int skipped = renderer.frames.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(renderer.frames.load(), skipped);
        rendering.SetSkipRendering(false);
        ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.frames.load() > skipped; }));
    }
    EXPECT_EQ(renderer.boundOn, "RenderingThread");
    EXPECT_TRUE(renderer.released.load());
}

// The material commands change Ogre's objects: they reach the render thread
// from the hand-over of the context on, and no longer once the state is gone.
TEST(RenderCommands, MaterialCommandsQueueOnTheRenderThreadWhileItOwnsOgre)
{
    const char* const line = "set_material_glow rc_absent 2";
    const std::string dropped = "No render thread to change material rc_absent";
    const auto droppedOnExecute = [&]
    {
        LogCapture capture;
        Varn::Console::Instance().Execute(line);
        return capture.Take().find(dropped) != std::string::npos;
    };
    FakeRenderer renderer;
    {
        RenderingState rendering;
        EXPECT_TRUE(droppedOnExecute()) << "the render thread does not own Ogre yet";
        rendering.HandOverContext(&renderer);
        EXPECT_FALSE(droppedOnExecute());
    }
    EXPECT_TRUE(droppedOnExecute());
}

TEST(RenderCommands, DrawnFramesAloneGoToTheDeveloperStatistics)
{
    Tarvik::DeveloperGui statistics;
    FakeRenderer renderer;
    {
        RenderingState rendering;
        rendering.HandOverContext(&renderer);
        // Passes without a scene draw nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(statistics.GetHistory(Tarvik::DeveloperGui::RENDER_LOOP).empty());
        rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
        ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
        VarnTest::GuiFrameWriter game(rendering);
        ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.frames.load() >= 4; }));
    }
    const Tarvik::DeveloperGui::History history = statistics.GetHistory(Tarvik::DeveloperGui::RENDER_LOOP);
    ASSERT_GE(history.size(), 3u);
    EXPECT_LE(history.size(), static_cast<size_t>(renderer.frames.load() + renderer.badFrames.load()));
    // Paced frames, not the loop's millisecond passes.
    for (size_t index = 1; index < history.size(); ++index)
        EXPECT_GT(history[index].seconds, 0.010f) << index;
    EXPECT_TRUE(statistics.GetHistory(Tarvik::DeveloperGui::LOGIC_LOOP).empty());
}

// A state with a fake window and a scene set up.
class RenderCommandsWindow : public ::testing::Test
{
protected:
    RenderCommandsWindow() : m_window(std::make_shared<VarnTest::FakeRenderWindow>())
    {
        m_rendering.SetWindowAccess(m_window);
    }
    void SetUpScene()
    {
        m_rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
        ASSERT_TRUE(VarnTest::Eventually([&] { return m_rendering.IsInitialized(); }));
    }
    // What the render thread did to the window, read on that thread.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        OnRenderThread(m_rendering, [&](RenderingState&) { calls = m_window->calls; });
        return calls;
    }

    RenderingState m_rendering;
    std::shared_ptr<VarnTest::FakeRenderWindow> m_window;
};

TEST_F(RenderCommandsWindow, ResizeToTheCurrentSizeOnlyChangesTheFullScreenState)
{
    // Before the first scene a resize is dropped.
    m_rendering.ResizeDisplay(Varn::DisplayMode(1280, 720, true, false));
    EXPECT_TRUE(Calls().empty());
    SetUpScene();
    m_rendering.ResizeDisplay(Varn::DisplayMode(1280, 720, true, false));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full_screen on"}));
    // Borderless full screen is not the exclusive mode.
    m_rendering.ResizeDisplay(Varn::DisplayMode(1920, 1080, true, true));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full_screen on", "full_screen off", "resize"}));
    Varn::IdString active;
    uint32_t width = 0;
    OnRenderThread(m_rendering,
                   [&](RenderingState& state)
                   {
                       active = state.GetActiveCompositor();
                       width = m_window->width;
                   });
    // The scene is set up again over the new size, with the same compositor.
    EXPECT_EQ(active, Varn::IdString("one_player"));
    EXPECT_EQ(width, 1920u);
    EXPECT_TRUE(m_rendering.IsInitialized());
}

TEST_F(RenderCommandsWindow, ExclusiveFullScreenToBorderlessTakesTwoPasses)
{
    m_window->mode = Varn::DisplayMode(1280, 720, true, false);
    m_window->fullScreen = true;
    OnRenderThread(m_rendering, [](RenderingState& state)
                   { state.GetPendingDisplayMode() = Varn::DisplayMode(1920, 1080, true, true); });
    bool pending = true;
    std::vector<Varn::DisplayMode> posted;
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            OnRenderThread(m_rendering,
                           [&](RenderingState& state)
                           {
                               pending = state.GetPendingDisplayMode().has_value();
                               posted = m_window->postedModes;
                           });
            return !pending;
        }));
    // First the render window leaves its exclusive mode, then the mode is posted.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full_screen off"}));
    EXPECT_EQ(posted, (std::vector<Varn::DisplayMode>{Varn::DisplayMode(1920, 1080, true, true)}));
}

TEST_F(RenderCommandsWindow, LeavingFullScreenPassesThroughTheWindowsOwnSize)
{
    m_window->mode = Varn::DisplayMode(1280, 720, true, true);
    OnRenderThread(m_rendering, [](RenderingState& state)
                   { state.GetPendingDisplayMode() = Varn::DisplayMode(800, 600, false, false); });
    std::vector<Varn::DisplayMode> posted;
    // The window never takes the posted mode here: the step repeats, and
    // the pending mode stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool pending = false;
    OnRenderThread(m_rendering,
                   [&](RenderingState& state)
                   {
                       pending = state.GetPendingDisplayMode().has_value();
                       posted = m_window->postedModes;
                       m_window->mode = Varn::DisplayMode(1280, 720, false, false);
                   });
    EXPECT_TRUE(pending);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), Varn::DisplayMode(1280, 720, false, false));
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            OnRenderThread(m_rendering,
                           [&](RenderingState& state)
                           {
                               pending = state.GetPendingDisplayMode().has_value();
                               posted = m_window->postedModes;
                           });
            return !pending;
        }));
    EXPECT_EQ(posted.back(), Varn::DisplayMode(800, 600, false, false));
}

TEST_F(RenderCommandsWindow, FocusLostLeavesExclusiveFullScreenAndFocusGainedTakesItBack)
{
    m_window->mode = Varn::DisplayMode(1280, 720, true, false);
    m_window->fullScreen = true;
    m_rendering.QueueFocusLost();
    m_rendering.QueueFocusGained();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full_screen off", "full_screen on"}));
}
} // namespace
