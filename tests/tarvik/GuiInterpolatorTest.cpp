// labels: unit
// The GUI interpolator: for each frame it injects the game's two GUI buffers
// blended by the frame's factor and then the render side's own buffer
// unblended, on a task-pool thread between the two hooks; every buffer it
// read is given back, and the injector's buffers are unlocked however the
// task ended.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/GuiInterpolator.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"

#include <boost/thread/future.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Tarvik::GuiInterpolator;

// Records the calls it gets, as "begin", "lock", "inject <older> <newer>
// <factor>" (buffer indices; "own" for the render side's buffer) and "unlock".
class RecordingInjector : public GuiInterpolator::Injector
{
public:
    explicit RecordingInjector(const Varn::GuiSceneState* own) : m_own(own) {}

    void BeginFrame() override { Record("begin"); }
    void LockBuffers() override { Record("lock"); }
    void Inject(const Varn::GuiSceneState& older, const Varn::GuiSceneState& newer, float factor) override
    {
        entered.store(true);
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (throwOnInject)
            throw std::runtime_error("inject failed");
        Record("inject " + Name(older) + " " + Name(newer) + " " + std::to_string(factor).substr(0, 4));
    }
    void UnlockBuffers() override { Record("unlock"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};
    bool throwOnInject = false;

private:
    std::string Name(const Varn::GuiSceneState& state) const
    {
        return &state == m_own ? "own" : std::to_string(state.GetBufferIndex());
    }
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    const Varn::GuiSceneState* m_own;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A render side whose buffer cannot be had.
class EmptyHost : public Varn::GuiSceneStateHost
{
public:
    Varn::GuiSceneState* LockForWrite(int32_t) override { return nullptr; }
    void UnlockWrite(Varn::GuiSceneState*) override {}
    Varn::GuiSceneState* LockForRead(int32_t) override { return nullptr; }
    void UnlockRead(Varn::GuiSceneState*) override {}
};

// Every buffer of the host can be written again: no reader kept one.
void ExpectAllReleased(Varn::GuiStateHostMultithreaded& host)
{
    for (int32_t index = 0; index < Varn::GuiStateHostMultithreaded::BUFFER_COUNT; ++index)
    {
        Varn::GuiSceneState* state = host.LockForWrite(index);
        EXPECT_NE(state, nullptr) << "buffer " << index << " still read";
        host.UnlockWrite(state);
    }
}

struct Fixture
{
    Varn::GuiStateHostMultithreaded game;
    Varn::GuiStateHostSinglethread own;
    RecordingInjector injector{own.LockForRead(0)};
};

TEST(GuiInterpolator, InjectsTheGameBuffersBlendedThenTheRenderSideUnblended)
{
    struct Case
    {
        int32_t older;
        int32_t newer;
        float factor;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // One frame alone: the same buffer twice, written once, unblended.
        {1, 1, 0.0f, {"begin", "lock", "inject 1 1 0.00", "inject own own 0.00", "unlock"}},
        {0, 2, 0.25f, {"begin", "lock", "inject 0 2 0.25", "inject own own 0.00", "unlock"}},
        // No game frame to draw: the render side still is.
        {-1, -1, 0.0f, {"begin", "lock", "inject own own 0.00", "unlock"}},
        {2, 3, 0.5f, {"begin", "lock", "inject own own 0.00", "unlock"}},
    };
    for (const Case& test : cases)
    {
        Fixture fixture;
        GuiInterpolator interpolator(fixture.injector, fixture.game, fixture.own);
        interpolator.OnStatesSelected(test.older, test.newer, test.factor);
        interpolator.OnSceneUpdated();
        EXPECT_EQ(fixture.injector.Calls(), test.calls) << test.older << " " << test.newer;
        ExpectAllReleased(fixture.game);
    }
}

TEST(GuiInterpolator, AnEmptyRenderSideAddsNothing)
{
    Varn::GuiStateHostMultithreaded game;
    EmptyHost own;
    RecordingInjector injector(nullptr);
    GuiInterpolator interpolator(injector, game, own);
    interpolator.OnStatesSelected(0, 0, 0.0f);
    interpolator.OnSceneUpdated();
    EXPECT_EQ(injector.Calls(), (std::vector<std::string>{"begin", "lock", "inject 0 0 0.00", "unlock"}));
}

TEST(GuiInterpolator, AFailedTaskIsThrownAtTheJoinWithEverythingGivenBack)
{
    Fixture fixture;
    fixture.injector.throwOnInject = true;
    GuiInterpolator interpolator(fixture.injector, fixture.game, fixture.own);
    interpolator.OnStatesSelected(0, 1, 0.5f);
    EXPECT_THROW(interpolator.OnSceneUpdated(), std::runtime_error);
    EXPECT_EQ(fixture.injector.Calls(), (std::vector<std::string>{"begin", "lock", "unlock"}));
    ExpectAllReleased(fixture.game);
    // The next frame starts afresh.
    fixture.injector.throwOnInject = false;
    interpolator.OnStatesSelected(2, 2, 0.0f);
    EXPECT_NO_THROW(interpolator.OnSceneUpdated());
}

TEST(GuiInterpolator, JoiningWithoutATaskIsTheCallersError)
{
    Fixture fixture;
    GuiInterpolator interpolator(fixture.injector, fixture.game, fixture.own);
    EXPECT_THROW(interpolator.OnSceneUpdated(), boost::future_uninitialized);
    EXPECT_TRUE(fixture.injector.Calls().empty());
    // Joined once, a frame cannot be joined again.
    interpolator.OnStatesSelected(0, 0, 0.0f);
    interpolator.OnSceneUpdated();
    EXPECT_THROW(interpolator.OnSceneUpdated(), boost::future_uninitialized);
}

TEST(GuiInterpolator, DestroyingItWaitsForTheTaskAndUnlocksTheInjector)
{
    Fixture fixture;
    fixture.injector.hold.store(true);
    std::atomic<bool> destroyed{false};
    std::thread destroyer;
    {
        auto* interpolator = new GuiInterpolator(fixture.injector, fixture.game, fixture.own);
        interpolator->OnStatesSelected(1, 1, 0.0f);
        ASSERT_TRUE(VarnTest::Eventually([&] { return fixture.injector.entered.load(); }));
        destroyer = std::thread(
            [&destroyed, interpolator]
            {
                delete interpolator;
                destroyed.store(true);
            });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(destroyed.load()) << "the destructor did not wait for the task";
    fixture.injector.hold.store(false);
    destroyer.join();
    EXPECT_EQ(fixture.injector.Calls(), (std::vector<std::string>{"begin", "lock", "inject 1 1 0.00",
                                                                  "inject own own 0.00", "unlock"}));
    ExpectAllReleased(fixture.game);
}
TEST(GuiInterpolator, AsTheSceneListenerItBlendsTheBuffersOfThePacketsBeingRendered)
{
    Fixture fixture;
    GuiInterpolator interpolator(fixture.injector, fixture.game, fixture.own);
    Varn::IntrusivePtr<Varn::GraphicsScene> scene(new Varn::GraphicsScene(Varn::Math::Aabb<float>()));
    scene->SetRenderThreadDriven(true);
    scene->AddListener(&interpolator);
    Varn::GraphicsFrame target;

    // Without a delay each packet is rendered alone: its buffer, unblended.
    scene->SwapIncomingState();
    scene->SwapIncomingState();
    ASSERT_TRUE(scene->Update(target, 0.016f, nullptr));
    ASSERT_TRUE(scene->Update(target, 0.016f, nullptr));
    const std::vector<std::string> direct = fixture.injector.Calls();
    EXPECT_EQ(direct, (std::vector<std::string>{"begin", "lock", "inject 0 0 0.00", "inject own own 0.00",
                                                "unlock", "begin", "lock", "inject 1 1 0.00",
                                                "inject own own 0.00", "unlock"}));

    // Nothing ready: the last packet goes back, nothing is blended.
    EXPECT_FALSE(scene->Update(target, 0.016f, nullptr));
    EXPECT_EQ(fixture.injector.Calls().size(), direct.size());

    // With a delay, 25 ms into the 100 ms between packets 2 and 0 (the
    // render clock jumps to the first packet, then trails it by the delay).
    scene->SetInterpolationDelay(0.05f);
    scene->GetWriteState().SetTimes(1000000000, 1000000000);
    scene->SwapIncomingState();
    scene->GetWriteState().SetTimes(1100000000, 1100000000);
    scene->SwapIncomingState();
    ASSERT_TRUE(scene->Update(target, 0.075f, nullptr));
    ASSERT_TRUE(scene->Update(target, 0.0f, nullptr));
    const std::vector<std::string> calls = fixture.injector.Calls();
    ASSERT_GE(calls.size(), direct.size() + 3);
    EXPECT_EQ(calls[calls.size() - 3], "inject 2 0 0.25");
    scene->RemoveListener(&interpolator);
    ExpectAllReleased(fixture.game);
}
} // namespace
