// labels: unit
// The rendering state's three GUI frame buffers between the state that
// writes its scene and the frame that draws it: the frame draws the latest
// finished write, a writer never gets the buffer being drawn, and a
// withdrawn scene is not drawn again.
#include <gtest/gtest.h>

#include "tarvik/app/RenderingState.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace
{
using Tarvik::RenderingState;

TEST(RenderingStateGuiFrames, TheFrameDrawsTheLatestWriteAndWritersAvoidTheDrawnBuffer)
{
    RenderingState rendering;
    EXPECT_EQ(rendering.LockLatestGuiFrame(), nullptr);

    Varn::GuiSceneState* first = rendering.LockGuiFrameForWrite();
    ASSERT_NE(first, nullptr);
    // One write at a time, and an unfinished write is not drawn.
    EXPECT_EQ(rendering.LockGuiFrameForWrite(), nullptr);
    EXPECT_EQ(rendering.LockLatestGuiFrame(), nullptr);
    rendering.UnlockGuiFrameWrite(first);

    const Varn::GuiSceneState* drawn = rendering.LockLatestGuiFrame();
    ASSERT_EQ(drawn, first);
    // While the first is drawn, writes go round the two other buffers.
    std::set<const Varn::GuiSceneState*> written;
    for (int frame = 0; frame < 4; ++frame)
    {
        Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite();
        ASSERT_NE(state, nullptr);
        EXPECT_NE(state, drawn);
        written.insert(state);
        rendering.UnlockGuiFrameWrite(state);
    }
    EXPECT_EQ(written.size(), 2u);
    rendering.UnlockGuiFrameRead(drawn);

    Varn::GuiSceneState* last = rendering.LockGuiFrameForWrite();
    rendering.UnlockGuiFrameWrite(last);
    drawn = rendering.LockLatestGuiFrame();
    EXPECT_EQ(drawn, last);
    rendering.UnlockGuiFrameRead(drawn);
}

TEST(RenderingStateGuiFrames, WithdrawingWaitsForTheDrawAndStopsDrawingTheScene)
{
    RenderingState rendering;
    Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite();
    rendering.UnlockGuiFrameWrite(state);
    const Varn::GuiSceneState* drawn = rendering.LockLatestGuiFrame();
    ASSERT_NE(drawn, nullptr);

    std::atomic<bool> withdrawn(false);
    std::thread owner(
        [&]
        {
            rendering.WithdrawGuiFrames();
            withdrawn.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(withdrawn.load());
    rendering.UnlockGuiFrameRead(drawn);
    owner.join();
    EXPECT_TRUE(withdrawn.load());
    EXPECT_EQ(rendering.LockLatestGuiFrame(), nullptr);
}

TEST(RenderingStateGuiFrames, AWriterAndADrawingThreadNeverMissABuffer)
{
    RenderingState rendering;
    constexpr int FRAMES = 10000;
    std::atomic<bool> done(false);
    std::atomic<int> missedWrites(0);
    std::thread writer(
        [&]
        {
            for (int frame = 0; frame < FRAMES; ++frame)
            {
                Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite();
                if (state == nullptr)
                {
                    missedWrites.fetch_add(1);
                    continue;
                }
                rendering.UnlockGuiFrameWrite(state);
            }
            done.store(true);
        });
    int draws = 0;
    while (!done.load())
    {
        if (const Varn::GuiSceneState* drawn = rendering.LockLatestGuiFrame())
        {
            ++draws;
            rendering.UnlockGuiFrameRead(drawn);
        }
    }
    writer.join();
    EXPECT_EQ(missedWrites.load(), 0);
    // However the threads ran, the last write is there to draw.
    const Varn::GuiSceneState* last = rendering.LockLatestGuiFrame();
    EXPECT_NE(last, nullptr);
    rendering.UnlockGuiFrameRead(last);
    RecordProperty("draws", draws);
}
} // namespace
