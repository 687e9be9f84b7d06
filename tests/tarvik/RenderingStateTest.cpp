// labels: unit
// GUI frames travel with the graphics packets from the state that writes
// them to the render thread: the render thread takes them through the
// scene's ring in order, blending two packets' GUI like the scene, a buffer
// is never rewritten while a frame draws it, a withdrawn scene is not drawn
// again once the withdrawal returns, and a game side that swaps its own
// scene never waits for a rendering state that has gone.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/RenderingState.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsScene.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Tarvik::RenderingState;

// The frame number a test writes into a GUI frame, as its screen width.
float Marker(const Varn::GuiSceneState* state)
{
    return state != nullptr ? state->GetScreenSize().x : -1.0f;
}

void Mark(Varn::GuiSceneState& state, int frame)
{
    state.WriteHeader(Varn::Math::Vector2<float>(static_cast<float>(frame), 1.0f), Varn::GuiMatrix4());
}

// Checks what each frame draws: the markers stay put while the frame draws
// them and never go back; a gate can hold the render thread in a frame.
class CheckingRenderer : public Tarvik::FrameRenderer
{
public:
    bool BindContext() override { return true; }
    void ReleaseContext() override {}
    void Render(Varn::IdString, const Tarvik::GuiLayer& gui, const Tarvik::GuiLayer&, float) override
    {
        if (hold.load())
        {
            entered.store(true);
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frames.fetch_add(1);
        if (gui.current == nullptr)
            return;
        const float current = Marker(gui.current);
        const float previous = Marker(gui.previous);
        // Long enough for a writer that took a drawn buffer to show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Marker(gui.current) != current || Marker(gui.previous) != previous)
            torn.fetch_add(1);
        if (current < last.load() || (gui.previous != nullptr && previous > current))
            backwards.fetch_add(1);
        if (gui.previous != nullptr)
            blended.fetch_add(1);
        if (!(gui.interpolation >= 0.0f && gui.interpolation <= 1.0f))
            badFactors.fetch_add(1);
        last.store(current);
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};
    std::atomic<int> frames{0};
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    std::atomic<int> blended{0};
    std::atomic<int> badFactors{0};
    std::atomic<float> last{0.0f};
};

TEST(RenderingStateGuiFrames, FramesComeThroughThePacketsInOrderAndAreNeverRewrittenWhileDrawn)
{
    constexpr int FRAMES = 120;
    CheckingRenderer renderer;
    RenderingState rendering;
    rendering.HandOverContext(&renderer);
    EXPECT_EQ(rendering.LockGuiFrameForWrite(), nullptr) << "no scene to write for";
    rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));

    std::atomic<int> written{0};
    std::thread game(
        [&]
        {
            for (int frame = 1; frame <= FRAMES; ++frame)
            {
                Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite();
                ASSERT_NE(state, nullptr);
                // One write at a time.
                EXPECT_EQ(rendering.LockGuiFrameForWrite(), nullptr);
                Mark(*state, frame);
                rendering.UnlockGuiFrameWrite(state);
                written.store(frame);
                // Faster than the render thread now and then: the swap waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(frame % 3 == 0 ? 1 : 12));
            }
        });
    ASSERT_TRUE(VarnTest::Eventually([&] { return written.load() == FRAMES; }))
        << "the game side was stranded";
    game.join();
    ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.last.load() == FRAMES; }));
    EXPECT_GT(renderer.frames.load(), 20);
    EXPECT_EQ(renderer.torn.load(), 0);
    EXPECT_EQ(renderer.backwards.load(), 0);
    EXPECT_EQ(renderer.badFactors.load(), 0);
    // The default delay blends the two newest packets.
    EXPECT_GT(renderer.blended.load(), 0);
}

TEST(RenderingStateGuiFrames, WithdrawingWaitsForTheFrameAndNothingOfTheSceneIsDrawnAfter)
{
    CheckingRenderer renderer;
    RenderingState rendering;
    rendering.HandOverContext(&renderer);
    rendering.SetScene(Tarvik::SceneParams(), "gui", nullptr);
    ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
    renderer.hold.store(true);
    Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite();
    ASSERT_NE(state, nullptr);
    Mark(*state, 1);
    rendering.UnlockGuiFrameWrite(state);
    ASSERT_TRUE(VarnTest::Eventually([&] { return renderer.entered.load(); }));

    std::atomic<bool> withdrawn(false);
    std::thread owner(
        [&]
        {
            rendering.WithdrawGuiFrames();
            withdrawn.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(withdrawn.load()) << "the withdrawal did not wait for the frame being drawn";
    renderer.hold.store(false);
    owner.join();
    const int drawn = renderer.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(renderer.frames.load(), drawn);
    EXPECT_EQ(rendering.LockGuiFrameForWrite(), nullptr);
}

// Where each packet index is, once neither side moves packets.
void ExpectEachIndexOnce(Varn::GraphicsScene& scene)
{
    const Varn::GraphicsScene::PacketPlaces places = scene.GetPacketPlaces();
    for (uint32_t index = 0; index < Varn::GraphicsScene::PACKET_COUNT; ++index)
        EXPECT_EQ(places.free[index] + places.ready[index] + places.written[index] + places.held[index], 1u)
            << "packet " << index;
}

TEST(RenderingStateGuiFrames, AGameSideSwappingItsOwnSceneOutlivesTheRenderingState)
{
    Varn::IntrusivePtr<Varn::GraphicsScene> first(new Varn::GraphicsScene(Varn::Math::Aabb<float>()));
    Varn::IntrusivePtr<Varn::GraphicsScene> second(new Varn::GraphicsScene(Varn::Math::Aabb<float>()));
    auto* rendering = new RenderingState();
    std::atomic<bool> stop(false);
    std::atomic<int> swaps(0);
    std::atomic<bool> handed(false);
    // The game thread hands its scenes over and swaps the second one's
    // packets, stamped 10 ms apart, as a world would.
    std::thread game(
        [&]
        {
            rendering->SetScene(Tarvik::SceneParams(), "one_player", first);
            rendering->SetScene(Tarvik::SceneParams(), "one_player", second);
            handed.store(true);
            for (int64_t frame = 1; !stop.load(); ++frame)
            {
                second->GetWriteState().SetTimes(frame * 10000000, frame * 10000000);
                second->SwapIncomingState();
                swaps.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    ASSERT_TRUE(VarnTest::Eventually([&] { return handed.load() && rendering->IsInitialized(); }));
    EXPECT_TRUE(first->IsStopped()) << "the scene set up before is closed";
    ASSERT_TRUE(VarnTest::Eventually([&] { return swaps.load() > 20; }));
    EXPECT_FALSE(second->IsStopped());

    delete rendering;
    EXPECT_TRUE(second->IsStopped());
    const int atDeletion = swaps.load();
    EXPECT_TRUE(VarnTest::Eventually([&] { return swaps.load() > atDeletion + 10; }))
        << "the game side waits for the rendering state that went";
    stop.store(true);
    game.join();
    ExpectEachIndexOnce(*second);
    ExpectEachIndexOnce(*first);
}
} // namespace
