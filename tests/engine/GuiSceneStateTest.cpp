// labels: unit
// The GUI scene state (nodes, world transforms and alpha, pooled commands,
// item records) and its hosts: lock rules, and a writer and a reader thread
// handing 10,000 frames over through the triple-buffered host.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "support/TestEnv.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace
{
using namespace Varn;

Math::Matrix3 Translation(float x, float y)
{
    Math::Matrix3 m;
    m.m[0][2] = x;
    m.m[1][2] = y;
    return m;
}

Math::Matrix3 Scale(float x, float y)
{
    Math::Matrix3 m;
    m.m[0][0] = x;
    m.m[1][1] = y;
    return m;
}

GuiRenderBatch Quad(float size)
{
    GuiRenderBatch batch;
    const float corners[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (const auto& corner : corners)
    {
        GuiVertex vertex;
        vertex.x = corner[0];
        vertex.y = corner[1];
        vertex.a = 1.0f;
        batch.m_vertices.push_back(vertex);
    }
    for (uint16_t index : {1, 0, 2, 2, 0, 3})
        batch.m_indices.push_back(index);
    return batch;
}

std::string Commands(const GuiSceneState& state)
{
    std::string text;
    for (const GuiRecord* record : state.GetRecords())
    {
        if (record->m_type == GUI_RECORD_COMMAND)
        {
            const auto* command = static_cast<const GuiCommandRecord*>(record);
            text += std::to_string(command->m_kind) + ":" + std::to_string(command->m_value) + " ";
        }
        else
            text += record->m_type == GUI_RECORD_ITEM ? "item " : "projection ";
    }
    return text;
}

TEST(GuiSceneState, WorldTransformsAndAlphaComposeDownTheTree)
{
    GuiSceneState state(1, AllocatorCore::Instance());
    EXPECT_EQ(state.GetScreenSize().x, 1.0f);
    const uint16_t root = state.AddNode(Scale(2, 2), 0.5f, -1);
    const uint16_t child = state.AddNode(Translation(10, 20), 0.5f, static_cast<int16_t>(root));
    const uint16_t grandChild = state.AddNode(Translation(1, 1), 1.0f, static_cast<int16_t>(child));
    const uint16_t other = state.AddNode(Translation(5, 5), 0.8f, -1);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(other, 3);
    state.ResolveTransforms();
    state.ResolveAlphas();
    const auto& world = state.GetWorldTransforms();
    EXPECT_EQ(world.m_bufferIndex, 1);
    ASSERT_EQ(world.m_matrices.size(), 4u);
    // root x child x grandChild: translation (11, 21) scaled by 2.
    EXPECT_FLOAT_EQ(world.m_matrices[grandChild].m[0][2], 22.0f);
    EXPECT_FLOAT_EQ(world.m_matrices[grandChild].m[1][2], 42.0f);
    EXPECT_FLOAT_EQ(world.m_matrices[grandChild].m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(world.m_matrices[other].m[0][2], 5.0f);
    EXPECT_FLOAT_EQ(state.GetWorldAlphas()[child], 0.25f);
    EXPECT_FLOAT_EQ(state.GetWorldAlphas()[grandChild], 0.25f);
    EXPECT_FLOAT_EQ(state.GetWorldAlphas()[other], 0.8f);
}

TEST(GuiSceneState, StencilCommandsCarryTheLevelAndResetReusesThePool)
{
    GuiSceneState state(0, AllocatorCore::Instance());
    GuiMatrix4 projection;
    projection.m[0][0] = 3.0f;
    state.WriteHeader(Math::Vector2<float>(1280, 720), projection);
    state.FrameStart();
    // An outer clipping group, then a group nested in it.
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    state.EndMask();
    state.SetReference(state.GetStencilLevel());
    state.BeginMaskWrite();
    state.BeginMaskErase();
    state.BeginMaskErase();
    state.DisableStencil();
    EXPECT_EQ(Commands(state), "projection 5:0 3:0 0:0 2:0 3:1 0:1 1:2 1:1 4:0 ");
    EXPECT_EQ(state.GetStencilLevel(), 0);
    EXPECT_EQ(state.GetScreenSize().x, 1280.0f);
    const auto* header = static_cast<const GuiProjectionRecord*>(state.GetRecords()[0]);
    EXPECT_EQ(header->m_projection.m[0][0], 3.0f);

    const GuiRecord* firstCommand = state.GetRecords()[1];
    const std::size_t pool = state.GetCommandPoolSize();
    state.Reset();
    EXPECT_TRUE(state.GetRecords().empty());
    EXPECT_EQ(state.GetCommandPoolSize(), pool);
    EXPECT_EQ(state.AddNode(Math::Matrix3(), 1.0f, -1), 0);
    EXPECT_EQ(state.AddCommand(GUI_COMMAND_END_MASK, 0), firstCommand);
    // AddCommand alone does not put the command into the frame.
    EXPECT_TRUE(state.GetRecords().empty());
}

TEST(GuiSceneState, ItemRecordsCopyBatchesAndCountGeometry)
{
    GuiSceneState state(2, AllocatorCore::Instance());
    GuiRenderBatch batches[2] = {Quad(10), Quad(20)};
    batches[1].m_frame = 3;
    batches[1].m_primitiveType = GUI_PRIMITIVE_LINE_LIST;
    const int16_t nodes[3] = {7, -1, static_cast<int16_t>(state.AddNode(Math::Matrix3(), 1.0f, -1))};
    state.AddItemRecord(batches, 2, nodes, true);
    batches[0].m_vertices[1].x = 99.0f; // the record holds a copy
    ASSERT_EQ(state.GetRecords().size(), 1u);
    const auto* record = static_cast<const GuiItemRecord*>(state.GetRecords()[0]);
    ASSERT_EQ(record->m_renders.size(), 2u);
    EXPECT_EQ(record->m_renders[0].m_vertices[1].x, 10.0f);
    EXPECT_EQ(record->m_renders[1].m_frame, 3);
    EXPECT_EQ(record->m_renders[1].m_primitiveType, GUI_PRIMITIVE_LINE_LIST);
    EXPECT_EQ(record->m_nodeIndex[0], 7);
    EXPECT_EQ(record->m_nodeIndex[2], 0);
    EXPECT_EQ(record->m_refresh, 1);
    EXPECT_EQ(state.GetVertexTotal(), 8u);
    EXPECT_EQ(state.GetIndexTotal(), 12u);

    // An item without a node in this buffer writes no record.
    const int16_t none[3] = {0, 0, -1};
    state.AddItemRecord(batches, 1, none, false);
    EXPECT_EQ(state.GetRecords().size(), 1u);
}

TEST(GuiSceneState, FullFrameRefusesNodesOnceWithALogLine)
{
    GuiSceneState state(0, AllocatorCore::Instance());
    for (uint32_t i = 0; i < GUI_MAX_NODES; ++i)
        ASSERT_EQ(state.AddNode(Math::Matrix3(), 1.0f, -1), i);
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(state.AddNode(Math::Matrix3(), 1.0f, 0), GUI_NO_NODE);
    EXPECT_EQ(state.AddNode(Math::Matrix3(), 1.0f, 0), GUI_NO_NODE);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(log.find("32767 nodes"), log.rfind("32767 nodes"));
    EXPECT_NE(log.find("32767 nodes"), std::string::npos);
    EXPECT_EQ(state.GetNodeCount(), GUI_MAX_NODES);
    state.Reset();
    EXPECT_EQ(state.AddNode(Math::Matrix3(), 1.0f, -1), 0);
}

TEST(GuiSceneState, NonFiniteNodesAreStoredAsZero)
{
    GuiSceneState state(0, AllocatorCore::Instance());
    Math::Matrix3 broken = Scale(std::numeric_limits<float>::infinity(), 1.0f);
    broken.m[1][2] = std::nanf("");
    state.AddNode(broken, std::nanf(""), -1);
    state.ResolveTransforms();
    state.ResolveAlphas();
    for (const auto& row : state.GetWorldTransforms().m_matrices[0].m)
        for (float value : row)
            EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(state.GetWorldAlphas()[0], 0.0f);
}

TEST(GuiSceneState, ProjectToScreenMirrorsPointsBehindTheCamera)
{
    GuiMatrix4 view;
    GuiMatrix4 projection;
    // w = -z: a perspective divide by the distance in front of the camera.
    projection.m[3][2] = -1.0f;
    projection.m[3][3] = 0.0f;
    const auto front = GuiUtils::ProjectToScreen(Math::Vector3<float>(2, 1, -4), view, projection);
    const auto behind = GuiUtils::ProjectToScreen(Math::Vector3<float>(2, 1, 4), view, projection);
    EXPECT_FLOAT_EQ(front.x, 0.5f);
    EXPECT_FLOAT_EQ(front.y, 0.25f);
    EXPECT_FLOAT_EQ(behind.x, 0.5f);
    EXPECT_FLOAT_EQ(behind.y, 0.25f);
}

TEST(GuiStateHost, LockRulesLogAndRefuse)
{
    GuiStateHostMultithreaded host;
    const std::string before = VarnTest::LogText();
    GuiSceneState* written = host.LockForWrite(1);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->GetBufferIndex(), 1);
    written->AddNode(Math::Matrix3(), 1.0f, -1);
    EXPECT_EQ(host.LockForWrite(1), nullptr);
    EXPECT_EQ(host.LockForRead(1), nullptr);
    EXPECT_NE(host.LockForWrite(2), nullptr);
    host.UnlockWrite(written);
    GuiSceneState* read = host.LockForRead(1);
    ASSERT_EQ(read, written);
    EXPECT_EQ(host.LockForRead(1), written); // readers share a buffer
    EXPECT_EQ(host.LockForWrite(1), nullptr);
    EXPECT_EQ(read->GetNodeCount(), 1u);
    host.UnlockRead(read);
    host.UnlockRead(read);
    GuiSceneState* again = host.LockForWrite(1);
    ASSERT_EQ(again, written);
    EXPECT_EQ(again->GetNodeCount(), 0u); // reset on hand-out
    EXPECT_EQ(host.LockForWrite(3), nullptr);
    EXPECT_EQ(host.LockForRead(-1), nullptr);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(log.find("ERROR: Already locked for write"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Locked for write"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Locked for read"), std::string::npos);

    GuiStateHostSinglethread single;
    GuiSceneState* one = single.LockForWrite(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetBufferIndex(), 0);
    single.UnlockWrite(one);
    EXPECT_EQ(single.LockForRead(0), one);
}

// The game side writes frame n into buffer n % 3 while the render side reads
// the newest finished frame, as the render pass does. Every frame read must
// be whole: its node values all carry the frame's own number.
TEST(GuiStateHost, WriterAndReaderThreadsHandOverTenThousandFrames)
{
    constexpr int FRAMES = 10000;
    constexpr int NODES = 24;
    GuiStateHostMultithreaded host;
    std::atomic<int> published{-1};
    std::atomic<bool> done{false};
    std::atomic<int> framesRead{0};
    std::atomic<int> tornFrames{0};

    std::thread reader(
        [&]
        {
            int last = -1;
            while (!done.load() || last < published.load())
            {
                const int frame = published.load();
                if (frame < 0 || frame == last)
                {
                    std::this_thread::yield();
                    continue;
                }
                GuiSceneState* state = host.LockForRead(frame % 3);
                if (state == nullptr)
                    continue;
                const auto& world = state->GetWorldTransforms().m_matrices;
                const float stamp = world.empty() ? -1.0f : world[0].m[0][2];
                bool whole = world.size() == NODES && state->GetRecords().size() == NODES + 1;
                for (std::size_t i = 0; whole && i < world.size(); ++i)
                    whole = world[i].m[0][2] == stamp + static_cast<float>(i);
                if (!whole)
                    tornFrames.fetch_add(1);
                host.UnlockRead(state);
                framesRead.fetch_add(1);
                last = static_cast<int>(stamp);
            }
        });

    GuiRenderBatch batch = Quad(4);
    int written = 0;
    for (int frame = 0; frame < FRAMES; ++frame)
    {
        GuiSceneState* state = host.LockForWrite(frame % 3);
        if (state == nullptr)
            continue; // the reader still holds it: skip the frame, as game states do
        state->WriteHeader(Math::Vector2<float>(640, 480), GuiMatrix4());
        // A chain: node i translates by 1 more than its parent.
        for (int i = 0; i < NODES; ++i)
        {
            const uint16_t node = state->AddNode(Translation(i == 0 ? static_cast<float>(frame) : 1.0f, 0.0f),
                                                 1.0f, static_cast<int16_t>(i - 1));
            int16_t nodes[3] = {-1, -1, -1};
            nodes[frame % 3] = static_cast<int16_t>(node);
            state->AddItemRecord(&batch, 1, nodes, false);
        }
        state->ResolveTransforms();
        state->ResolveAlphas();
        host.UnlockWrite(state);
        published.store(frame);
        ++written;
    }
    done.store(true);
    reader.join();
    EXPECT_GT(written, FRAMES / 2);
    EXPECT_GT(framesRead.load(), 0);
    EXPECT_EQ(tornFrames.load(), 0);
}
} // namespace
