// labels: unit
// The game-to-render hand-over: the ring of three packets between two
// threads in both modes, the interpolating render clock driven by injected
// frame times and packet stamps, and the command records of a packet.
#include <gtest/gtest.h>

#include "varn/graphics/GraphicsCmd.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsScene.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Varn;

namespace
{
constexpr int64_t MS = 1000000;

// Records its number on the render side and checks its own alignment.
template <size_t PAYLOAD>
class NumberCmd : public GraphicsCmd
{
public:
    NumberCmd(std::vector<int>* seen, int number) : m_seen(seen), m_number(number) { m_payload[0] = 1; }
    void Execute(GraphicsScene&) override
    {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(this) % 8) << "command " << m_number;
        m_seen->push_back(m_number);
    }

private:
    std::vector<int>* m_seen;
    int m_number;
    uint8_t m_payload[PAYLOAD];
};

// What the listener heard: (from, to, t) per rendered frame.
struct Recorder : GraphicsSceneListener
{
    void Interpolate(uint64_t from, uint64_t to, float t) override { frames.emplace_back(from, to, t); }
    void StateProcessed(uint64_t index) override { processed.push_back(index); }
    std::vector<std::tuple<uint64_t, uint64_t, float>> frames;
    std::vector<uint64_t> processed;
};

void Stamp(GraphicsFrame& packet, int64_t simulation, int64_t wall)
{
    packet.SetTimes(simulation, wall);
}

void ExpectEachIndexOnce(GraphicsScene& scene)
{
    const GraphicsScene::PacketPlaces places = scene.GetPacketPlaces();
    for (uint32_t i = 0; i < GraphicsScene::PACKET_COUNT; ++i)
        EXPECT_EQ(1u, places.free[i] + places.ready[i] + places.written[i] + places.held[i])
            << "packet " << i;
}

// The sequence number each packet carried, seen by the render side.
struct SequenceCmd : GraphicsCmd
{
    SequenceCmd(int64_t* last, int64_t number) : m_last(last), m_number(number) {}
    void Execute(GraphicsScene&) override { *m_last = m_number; }
    int64_t* m_last;
    int64_t m_number;
};

// The render side checks that packets come in submission order, each once,
// and that no packet it holds is being rewritten by the game side.
struct RingChecker : GraphicsSceneListener
{
    explicit RingChecker(GraphicsScene& scene) : scene(scene) {}
    void StateProcessed(uint64_t index) override
    {
        EXPECT_EQ(expected, last);
        EXPECT_EQ(uint64_t(last % 3), index);
        sequenceOf[index] = last;
        ++expected;
    }
    void CheckHeld()
    {
        for (GraphicsFrame* held : {scene.GetPreviousState(), scene.GetCurrentState()})
        {
            if (held != nullptr)
            {
                EXPECT_EQ(sequenceOf[held->GetIndex()] * 33 * MS, held->GetSimulationTime());
            }
        }
    }
    GraphicsScene& scene;
    int64_t last = -1;
    int64_t expected = 0;
    int64_t sequenceOf[3] = {-1, -1, -1};
};
} // namespace

TEST(GraphicsSceneTest, NewSceneWritesPacketZeroAndTheFirstSwapTakesPacketOne)
{
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    scene->SetRenderThreadDriven(true);
    EXPECT_EQ(0, scene->GetWriteIndex());
    ExpectEachIndexOnce(*scene);
    EXPECT_EQ(1u, scene->SwapIncomingState().GetIndex());
    EXPECT_EQ(1, scene->GetWriteIndex());
    EXPECT_EQ(0u, scene->PeekReadyState()->GetIndex());
    ExpectEachIndexOnce(*scene);
}

TEST(GraphicsSceneTest, TwoThreadsSwapTenThousandPacketsInEachMode)
{
    constexpr int64_t PACKETS = 10000;
    for (const float delay : {0.0f, 0.033f})
    {
        IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
        scene->SetRenderThreadDriven(true);
        scene->SetInterpolationDelay(delay);
        RingChecker checker(*scene);
        scene->AddListener(&checker);

        std::thread game(
            [&]
            {
                for (int64_t n = 0; n < PACKETS; ++n)
                {
                    GraphicsIncomingState& packet = scene->GetWriteState();
                    // The render side never names the packet the game side writes.
                    const int32_t index = int32_t(packet.GetIndex());
                    const GraphicsFrame* current = scene->GetCurrentState();
                    const GraphicsFrame* previous = scene->GetPreviousState();
                    EXPECT_TRUE(current == nullptr || int32_t(current->GetIndex()) != index);
                    EXPECT_TRUE(previous == nullptr || int32_t(previous->GetIndex()) != index);
                    Stamp(packet, n * 33 * MS, n * 33 * MS);
                    packet.GetCommands().Append<SequenceCmd>(&checker.last, n);
                    scene->SwapIncomingState();
                }
            });
        std::mt19937 random(7);
        std::uniform_real_distribution<float> frameTimes(0.005f, 0.05f);
        GraphicsFrame target;
        std::unique_lock<std::mutex> holder;
        while (checker.expected < PACKETS)
        {
            if (!scene->IsReadyToRender())
            {
                std::this_thread::yield();
                continue;
            }
            scene->Update(target, frameTimes(random), &holder);
            holder.unlock();
            checker.CheckHeld();
        }
        game.join();
        EXPECT_EQ(PACKETS, checker.expected) << "delay " << delay;
        ExpectEachIndexOnce(*scene);
        scene->RemoveListener(&checker);
    }
}

TEST(GraphicsSceneTest, DirectModeRendersEachPacketOnceInOrder)
{
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    scene->SetRenderThreadDriven(true);
    Recorder recorder;
    scene->AddListener(&recorder);
    scene->SwapIncomingState();
    scene->SwapIncomingState();
    GraphicsFrame target;
    EXPECT_TRUE(scene->Update(target, 0.016f, nullptr));
    EXPECT_TRUE(scene->Update(target, 0.016f, nullptr));
    EXPECT_FALSE(scene->Update(target, 0.016f, nullptr)) << "nothing ready";
    EXPECT_EQ(nullptr, scene->GetCurrentState()) << "nothing held";
    EXPECT_EQ((std::vector<uint64_t>{0, 1}), recorder.processed);
    ExpectEachIndexOnce(*scene);

    // A stopped scene touches no packet.
    scene->SwapIncomingState();
    EXPECT_FALSE(scene->Stop());
    EXPECT_TRUE(scene->Stop());
    EXPECT_FALSE(scene->IsReadyToRender());
    EXPECT_FALSE(scene->Update(target, 0.016f, nullptr));
    EXPECT_NE(nullptr, scene->PeekReadyState());
    scene->RemoveListener(&recorder);
}

TEST(GraphicsSceneTest, InterpolationFollowsTheInjectedClockThroughAStallAndARestart)
{
    // Binary fractions of a second, so that the truncation to whole
    // microseconds is exact: a delay of 31.25 ms, frames of 15.625 ms.
    constexpr int64_t STEP = 15625000;
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    scene->SetRenderThreadDriven(true);
    scene->SetInterpolationDelay(0.03125f);
    EXPECT_EQ(31250, scene->GetInterpolationDelayMicroseconds());
    Recorder recorder;
    scene->AddListener(&recorder);
    GraphicsFrame target;
    // The test is the game side: packets at 0, 31.25 and 62.5 ms.
    auto submit = [&](GraphicsIncomingState& packet, int64_t time)
    {
        Stamp(packet, time, time);
        scene->SubmitIncomingState(packet);
    };
    auto update = [&] { return scene->Update(target, 0.015625f, nullptr); };
    using Frame = std::tuple<uint64_t, uint64_t, float>;

    submit(scene->GetWriteState(), 0);
    EXPECT_TRUE(update());
    submit(scene->AcquireIncomingState(), 2 * STEP);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(update());
    EXPECT_NE(nullptr, scene->GetPreviousState()) << "the render time has not passed packet 1 yet";
    submit(scene->AcquireIncomingState(), 4 * STEP);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(update());
    const std::vector<Frame> expected = {Frame(0, 0, 0.0f), Frame(0, 1, 0.0f), Frame(0, 1, 0.0f),
                                         Frame(0, 1, 0.5f), Frame(1, 2, 0.0f), Frame(1, 2, 0.5f)};
    EXPECT_EQ(expected, recorder.frames);
    EXPECT_FLOAT_EQ(0.015625f, scene->GetFrameDelta()) << "wall times blend like the frames";

    // The game side stalls: the render time passes the newest packet, and
    // the render side gives everything back and waits.
    EXPECT_FALSE(update());
    EXPECT_EQ(nullptr, scene->GetCurrentState());
    EXPECT_FALSE(scene->IsReadyToRender());

    // A packet from before the render time (the game restarted): the clock
    // starts again from it, and a wall time going back gives delta 0.
    submit(scene->AcquireIncomingState(), 10 * MS);
    EXPECT_TRUE(scene->IsReadyToRender());
    recorder.frames.clear();
    EXPECT_TRUE(update());
    ASSERT_EQ(1u, recorder.frames.size());
    EXPECT_EQ(std::get<0>(recorder.frames[0]), std::get<1>(recorder.frames[0]));
    EXPECT_EQ(0.0f, std::get<2>(recorder.frames[0]));
    EXPECT_EQ(0.0f, scene->GetFrameDelta());
    scene->RemoveListener(&recorder);
}

TEST(GraphicsSceneTest, FarAheadPacketsJumpTheClockAndEqualTimesRenderTheNewerAlone)
{
    GraphicsFrame target;
    {
        IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
        scene->SetRenderThreadDriven(true);
        scene->SetInterpolationDelay(0.033f);
        Stamp(scene->GetWriteState(), 1000 * MS, 1000 * MS);
        scene->SubmitIncomingState(scene->GetWriteState());
        ASSERT_TRUE(scene->Update(target, 0.011f, nullptr));
        EXPECT_FLOAT_EQ(GraphicsScene::MAX_FRAME_DELTA, scene->GetFrameDelta()) << "a second is clamped";
        // The clock jumped to the packet: the render time trails it by the
        // delay, so the held packet still covers the next frame.
        EXPECT_TRUE(scene->IsReadyToRender());
        EXPECT_EQ(nullptr, scene->PeekReadyState());
    }
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    scene->SetRenderThreadDriven(true);
    scene->SetInterpolationDelay(0.033f);
    Recorder recorder;
    scene->AddListener(&recorder);
    Stamp(scene->GetWriteState(), 50 * MS, 50 * MS);
    scene->SubmitIncomingState(scene->GetWriteState());
    GraphicsIncomingState& second = scene->AcquireIncomingState();
    Stamp(second, 50 * MS, 50 * MS);
    scene->SubmitIncomingState(second);
    for (int i = 0; i < 20 && (recorder.frames.empty() || std::get<1>(recorder.frames.back()) != 1); ++i)
        ASSERT_TRUE(scene->Update(target, 0.011f, nullptr));
    ASSERT_FALSE(recorder.frames.empty());
    EXPECT_EQ(std::make_tuple(uint64_t(1), uint64_t(1), 0.0f), recorder.frames.back());
    EXPECT_EQ(&second, scene->GetPreviousState()) << "only the newer one stays held";
    scene->RemoveListener(&recorder);
}

TEST(GraphicsSceneTest, CommandRecordsOfMixedSizesRunInOrderAndEmptyTheBuffer)
{
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    GraphicsCommandBuffer commands;
    std::vector<int> seen;
    commands.Append<NumberCmd<1>>(&seen, 0);
    commands.Append<NumberCmd<13>>(&seen, 1);
    commands.Append<NumberCmd<30>>(&seen, 2);
    commands.Append<NumberCmd<1>>(&seen, 3);
    EXPECT_EQ(0u, commands.GetUsed() % 8);
    EXPECT_EQ(4u, commands.GetCount());
    EXPECT_EQ(4u, commands.Execute(*scene));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), seen);
    EXPECT_EQ(0u, commands.GetUsed());
    EXPECT_EQ(0u, commands.Execute(*scene)) << "an executed buffer is empty";
}

TEST(GraphicsSceneTest, FullPacketDropsTheCommandThatDoesNotFitAndKeepsTheRest)
{
    using Big = NumberCmd<60000>;
    const size_t length = GraphicsCommandBuffer::RecordLength(sizeof(Big));
    ASSERT_NE(0u, length);
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    GraphicsCommandBuffer commands;
    std::vector<int> seen;
    const size_t fits = GraphicsCommandBuffer::CAPACITY / length;
    for (size_t i = 0; i < fits; ++i)
        ASSERT_NE(nullptr, commands.Append<Big>(&seen, int(i)));
    const size_t used = commands.GetUsed();
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, commands.Append<Big>(&seen, -1));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("dropped: the packet is full")) << log;
    EXPECT_EQ(used, commands.GetUsed()) << "a refused record moves nothing";
    // A small command still fits into the rest.
    ASSERT_NE(nullptr, commands.Append<NumberCmd<1>>(&seen, int(fits)));
    // Too big for a 16-bit record length at all.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, commands.Append<NumberCmd<70000>>(&seen, -2));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fits + 1, commands.Execute(*scene));
    ASSERT_EQ(fits + 1, seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(int(i), seen[i]);
}

TEST(GraphicsSceneTest, ClosingFreesAGameSideThatWaitsForAReaderThatIsGone)
{
    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    scene->SetRenderThreadDriven(true);
    Recorder recorder;
    scene->AddListener(&recorder);
    // The reader took one packet and left the other two ready: the next
    // swap waits for a free packet.
    scene->SwapIncomingState();
    GraphicsFrame target;
    ASSERT_TRUE(scene->Update(target, 0.016f, nullptr));
    scene->SwapIncomingState();
    std::atomic<int> swaps(0);
    std::thread game(
        [&]
        {
            for (int i = 0; i < 5; ++i)
            {
                scene->SwapIncomingState();
                swaps.fetch_add(1);
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(0, swaps.load());
    scene->Close();
    game.join();
    EXPECT_EQ(5, swaps.load());
    EXPECT_TRUE(scene->IsStopped());
    // Every packet submitted ran its commands once, in order.
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2, 0, 1, 2, 0}), recorder.processed);
    ExpectEachIndexOnce(*scene);
    scene->RemoveListener(&recorder);
}
