// labels: unit
// The GUI renderable injector and its command visitor on system-memory
// buffers and a recording render context: how draw records become batches
// (shared pass, stencil splits, records without indices), where item
// transforms are taken between two states, the ring of buffer pairs, the
// pop-up state appended after the game's, the frames cut short when the
// GUI does not fit, and what the replay binds and draws for each command.
#include <gtest/gtest.h>

#include "PassRecording.h"
#include "TechniqueFixture.h"
#include "support/LogCapture.h"

#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderGui.h"
#include "varn/graphics/renderer/QueueGuiCommandVisitor.h"
#include "varn/gui/GuiRenderBatch.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiTextStyleDef.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Varn;
using VarnTest::CompositorLog;
using VarnTest::Lines;

Math::Matrix3 Translation(float x, float y)
{
    Math::Matrix3 m;
    m.m[0][2] = x;
    m.m[1][2] = y;
    return m;
}

// A GUI state of one buffer index, written by the test.
class State
{
public:
    explicit State(int32_t buffer) : state(buffer, AllocatorCore::Instance()) {}

    void Header(float scale = 1.0f)
    {
        GuiMatrix4 projection;
        projection.m[0][0] = scale;
        state.WriteHeader(Math::Vector2<float>(64.0f, 64.0f), projection);
    }
    // A node under the root node 0 (made first, alpha 1).
    int16_t Node(float x, float y)
    {
        if (state.GetNodeCount() == 0)
            state.AddNode(Math::Matrix3(), 0.5f, -1);
        return static_cast<int16_t>(state.AddNode(Translation(x, y), 1.0f, 0));
    }
    // An item with one quad (4 vertices, 6 indices, unless told) per pass.
    void Item(const int16_t nodes[3], std::vector<const Ogre::Pass*> passes, bool refresh = false,
              uint32_t indices = 6, int32_t frame = -1, GuiTextStyleDef* style = nullptr)
    {
        std::vector<GuiRenderBatch> batches(passes.size());
        for (size_t i = 0; i < passes.size(); ++i)
        {
            GuiRenderBatch& batch = batches[i];
            batch.m_pass = passes[i];
            batch.m_frame = frame;
            batch.m_textStyle = style;
            for (int v = 0; v < 4; ++v)
            {
                GuiVertex vertex;
                vertex.x = float(v & 1);
                vertex.y = float(v >> 1);
                vertex.r = 1.0f;
                vertex.a = 0.8f;
                vertex.u = float(v);
                batch.m_vertices.push_back(vertex);
            }
            const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
            for (uint32_t k = 0; k < indices; ++k)
                batch.m_indices.push_back(quad[k % 6]);
        }
        state.AddItemRecord(batches.data(), batches.size(), nodes, refresh);
    }
    void Finish()
    {
        state.ResolveTransforms();
        state.ResolveAlphas();
    }

    GuiSceneState state;
};

class GuiInjectorTest : public ::testing::Test
{
protected:
    GuiInjectorTest()
    {
        m_fixture.LoadDataMaterials();
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        m_a = materials.getByName("gui/base")->getTechnique(0)->getPass(0);
        m_b = materials.getByName("gui/no_texture")->getTechnique(0)->getPass(0);
        EXPECT_TRUE(m_injector.Init(GuiRenderableInjector::DEFAULT_VERTEX_COUNT,
                                    GuiRenderableInjector::DEFAULT_INDEX_COUNT));
    }

    // One frame: the pair of states, then the pop-up state when given.
    void Frame(const GuiSceneState& older, const GuiSceneState& newer, float t,
               const GuiSceneState* popups = nullptr)
    {
        m_injector.Reset();
        m_injector.LockBuffers();
        m_injector.ProcessState(older, newer, t);
        if (popups != nullptr)
            m_injector.ProcessState(*popups, *popups, 0.0f);
        m_injector.UnlockBuffers();
    }
    std::vector<float> Vertices(uint32_t first, uint32_t count)
    {
        std::vector<float> out(count * GuiRenderableInjector::VERTEX_FLOATS);
        m_injector.GetVertexBuffer(m_injector.GetActiveBuffer())
            ->readData(first * 32, out.size() * sizeof(float), out.data());
        return out;
    }
    std::vector<uint16_t> Indices(uint32_t first, uint32_t count)
    {
        std::vector<uint16_t> out(count);
        m_injector.GetIndexBuffer(m_injector.GetActiveBuffer())->readData(first * 2, count * 2, out.data());
        return out;
    }
    std::string Kinds() const
    {
        std::string kinds;
        for (const GuiReplayCommand* command : m_injector.GetCommandList())
            kinds += std::to_string(command->kind);
        return kinds;
    }

    VarnTest::TechniqueFixture m_fixture;
    Ogre::DefaultHardwareBufferManager m_buffers;
    GuiRenderableInjector m_injector;
    const Ogre::Pass* m_a = nullptr;
    const Ogre::Pass* m_b = nullptr;
};

TEST_F(GuiInjectorTest, ItemsSharingAPassBecomeOneBatchAndStencilCommandsSplitThem)
{
    State older(0);
    State newer(1);
    older.Header();
    newer.Header(2.0f);
    const int16_t first[3] = {older.Node(0, 0), newer.Node(10, 20), -1};
    const int16_t second[3] = {older.Node(0, 0), newer.Node(30, 40), -1};
    older.Item(first, {m_a});
    newer.Item(first, {m_a});
    newer.Item(second, {m_a});
    newer.state.SetReference(1);
    newer.Item(second, {m_a, m_b});
    older.Finish();
    newer.Finish();
    Frame(older.state, newer.state, 1.0f);

    // Camera, one batch of both quads, the stencil command, then two more
    // batches (the stencil command cut the first pass's run).
    EXPECT_EQ(Kinds(), "3121"
                       "1");
    ASSERT_EQ(m_injector.GetRenderableCount(), 3u);
    EXPECT_EQ(m_injector.GetRenderCommandCount(), 3u);
    EXPECT_EQ(m_injector.GetStencilCommandCount(), 1u);
    EXPECT_EQ(m_injector.GetCameraCommand().matrix[0][0], 2.0f);
    const GuiRenderable& batch = m_injector.GetRenderable(0);
    EXPECT_EQ(batch.pass, m_a);
    EXPECT_EQ(batch.vertexData->vertexStart, 0u);
    EXPECT_EQ(batch.vertexData->vertexCount, 8u);
    EXPECT_EQ(batch.indexData->indexStart, 0u);
    EXPECT_EQ(batch.indexData->indexCount, 12u);
    EXPECT_EQ(m_injector.GetRenderable(1).vertexData->vertexStart, 8u);
    EXPECT_EQ(m_injector.GetRenderable(2).pass, m_b);
    EXPECT_EQ(m_injector.GetVerticesUsed(), 16u);
    EXPECT_EQ(m_injector.GetIndicesUsed(), 24u);

    // The second quad's indices follow the first's vertices; positions take
    // the item's transform, alpha the parent's opacity (0.5).
    EXPECT_EQ(Indices(6, 6), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
    const std::vector<float> v = Vertices(4, 1);
    EXPECT_FLOAT_EQ(v[0], 30.0f);
    EXPECT_FLOAT_EQ(v[1], 40.0f);
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[5], 0.4f);
}

TEST_F(GuiInjectorTest, TransformsAreTakenBetweenTheTwoStates)
{
    struct Case
    {
        const char* name;
        bool inOlder;
        bool refresh;
        float t;
        float expectedX;
    };
    const Case cases[] = {
        {"blend", true, false, 0.25f, 12.5f},
        {"t 0 keeps the older", true, false, 0.0f, 10.0f},
        {"not in the older state", false, false, 0.0f, 20.0f},
        {"no interpolation", true, true, 0.25f, 20.0f},
    };
    for (const Case& c : cases)
    {
        State older(0);
        State newer(1);
        const int16_t olderNode = older.Node(10, 0);
        const int16_t nodes[3] = {c.inOlder ? olderNode : int16_t(-1), newer.Node(20, 0), -1};
        newer.Item(nodes, {m_a}, c.refresh);
        older.Finish();
        newer.Finish();
        Frame(older.state, newer.state, c.t);
        EXPECT_FLOAT_EQ(Vertices(0, 1)[0], c.expectedX) << c.name;
    }
}

TEST_F(GuiInjectorTest, EmptyFramesKeepTheBufferPairAndRecordsWithoutIndicesWriteNothing)
{
    State state(0);
    const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
    state.Item(nodes, {m_a}, false, 0);
    state.Finish();

    m_injector.Reset();
    EXPECT_EQ(m_injector.GetActiveBuffer(), 0u);
    // Nothing processed: the next frame writes the same pair.
    m_injector.Reset();
    EXPECT_EQ(m_injector.GetActiveBuffer(), 0u);
    EXPECT_FALSE(m_injector.HasData());

    Frame(state.state, state.state, 0.0f);
    EXPECT_EQ(m_injector.GetVerticesUsed(), 0u);
    EXPECT_EQ(m_injector.GetRenderableCount(), 0u);
    EXPECT_TRUE(m_injector.HasData());
    // A processed frame moves the ring on: 1, 2, then 0 again.
    for (uint32_t expected : {1u, 2u, 0u})
    {
        Frame(state.state, state.state, 0.0f);
        EXPECT_EQ(m_injector.GetActiveBuffer(), expected);
        EXPECT_EQ(m_injector.GetLockedBuffer(), GuiRenderableInjector::NO_BUFFER);
    }
}

TEST_F(GuiInjectorTest, ThePopupStateIsAppendedAfterTheGames)
{
    State game(0);
    State popups(0);
    game.Header();
    const int16_t gameNodes[3] = {game.Node(0, 0), -1, -1};
    game.Item(gameNodes, {m_a});
    popups.Header();
    const int16_t popupNodes[3] = {popups.Node(5, 5), -1, -1};
    popups.Item(popupNodes, {m_a});
    game.Finish();
    popups.Finish();
    Frame(game.state, game.state, 0.0f, &popups.state);
    EXPECT_EQ(Kinds(), "3131");
    ASSERT_EQ(m_injector.GetRenderableCount(), 2u);
    EXPECT_EQ(m_injector.GetRenderable(1).vertexData->vertexStart, 4u);
    EXPECT_EQ(m_injector.GetRenderable(1).indexData->indexStart, 6u);
    EXPECT_EQ(m_injector.GetVerticesUsed(), 8u);
}

TEST_F(GuiInjectorTest, GuiThatDoesNotFitDropsTheRestOfTheFrame)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        uint32_t indices;
        const char* message;
    };
    // Room for one quad and a half: the second quad would reach the end.
    for (const Case& c : {Case{"vertices", 7, 64, "There is no more memory for GUI (vb)"},
                          Case{"indices", 64, 11, "There is no more memory for GUI (ib)"}})
    {
        GuiRenderableInjector injector;
        ASSERT_TRUE(injector.Init(c.vertices, c.indices));
        State state(0);
        const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
        state.Item(nodes, {m_a});
        state.Item(nodes, {m_b});
        state.Item(nodes, {m_a});
        state.Finish();
        LogCapture capture;
        injector.Reset();
        injector.LockBuffers();
        injector.ProcessState(state.state, state.state, 0.0f);
        // The pop-up call of a dropped frame adds nothing either.
        injector.ProcessState(state.state, state.state, 0.0f);
        injector.UnlockBuffers();
        const std::string logs = capture.Take();
        EXPECT_NE(logs.find(c.message), std::string::npos) << c.name;
        EXPECT_TRUE(injector.IsFrameDropped()) << c.name;
        // What came before stays and is drawn.
        EXPECT_EQ(injector.GetRenderCommandCount(), 1u) << c.name;
        EXPECT_EQ(injector.GetVerticesUsed(), 4u) << c.name;
        injector.Reset();
        EXPECT_FALSE(injector.IsFrameDropped());
    }

    // More stencil commands than the reserved room.
    State stencils(0);
    for (uint32_t i = 0; i <= GuiRenderableInjector::STENCIL_COMMAND_CAPACITY; ++i)
        stencils.state.SetReference(1);
    LogCapture capture;
    Frame(stencils.state, stencils.state, 0.0f);
    EXPECT_NE(capture.Take().find("m_stencilCommands.size() < m_stencilCommands.capacity()"),
              std::string::npos);
    EXPECT_EQ(m_injector.GetStencilCommandCount(), GuiRenderableInjector::STENCIL_COMMAND_CAPACITY);
}

// The frame a new material is loading in, its records have no pass: they
// alone are left out (logged once), and the GUI after them still draws.
TEST_F(GuiInjectorTest, ARecordWithoutAPassIsLeftOutAndTheRestDraws)
{
    State state(0);
    const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
    state.Item(nodes, {m_a});
    state.Item(nodes, {nullptr});
    state.Item(nodes, {nullptr});
    state.Item(nodes, {m_b});
    state.Item(nodes, {m_b});
    state.Finish();
    LogCapture capture;
    Frame(state.state, state.state, 0.0f);
    const std::string logs = capture.Take();
    const size_t first = logs.find("Broken material");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(logs.find("Broken material", first + 1), std::string::npos) << "once a frame";
    EXPECT_FALSE(m_injector.IsFrameDropped());
    EXPECT_TRUE(m_injector.IsPassMissing());
    // The first quad, then the last two in one batch.
    ASSERT_EQ(m_injector.GetRenderCommandCount(), 2u);
    EXPECT_EQ(m_injector.GetVerticesUsed(), 12u);
    EXPECT_EQ(m_injector.GetRenderable(1).indexData->indexCount, 12u);
    EXPECT_EQ(m_injector.GetRenderable(1).indexData->indexStart, 6u);

    // The next frame, with every pass, has nothing left out.
    State loaded(0);
    const int16_t again[3] = {loaded.Node(0, 0), -1, -1};
    loaded.Item(again, {m_a});
    loaded.Finish();
    Frame(loaded.state, loaded.state, 0.0f);
    EXPECT_FALSE(m_injector.IsPassMissing());
}

TEST_F(GuiInjectorTest, TextEffectsGiveTheirBatchTheirShaderConstants)
{
    IntrusivePtr<GuiTextStyleDef> plain = new GuiTextStyleDef();
    IntrusivePtr<GuiTextStyleDef> glowing = new GuiTextStyleDef();
    glowing->m_distanceField = true;
    glowing->m_glowEnabled = true;
    glowing->m_shadowSize = 3.0f;
    State state(0);
    const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
    state.Item(nodes, {m_a}, false, 6, -1, plain.get());
    state.Item(nodes, {m_a}, false, 6, -1, glowing.get());
    state.Finish();
    Frame(state.state, state.state, 0.0f);
    ASSERT_EQ(m_injector.GetRenderableCount(), 2u);
    EXPECT_TRUE(m_injector.GetRenderable(0).parameters.GetEntries().empty());
    EXPECT_EQ(m_injector.GetRenderable(1).parameters.GetEntries().size(), 7u);

    QueueItem item;
    item.part = &m_injector.GetRenderable(1);
    float value = 0.0f;
    const GuiRenderableViewer& viewer = GuiRenderableViewer::GetInstance();
    ASSERT_TRUE(viewer.CopyInstanceData(item, &value, IdString("cShadowSize").GetValue()));
    EXPECT_FLOAT_EQ(value, 3.0f);
    ASSERT_TRUE(viewer.CopyInstanceData(item, &value, IdString("cGlowEnabled").GetValue()));
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FALSE(viewer.CopyInstanceData(item, &value, IdString("cOther").GetValue()));
    EXPECT_EQ(viewer.GetVariant(item), 0u);
    Ogre::RenderOperation operation;
    viewer.GetRenderOperation(item, operation);
    EXPECT_EQ(operation.vertexData, m_injector.GetRenderable(1).vertexData.get());
    EXPECT_TRUE(operation.useIndexes);
}

// The GUI pass's replay on a recording context.
class GuiReplayTest : public GuiInjectorTest
{
protected:
    GuiReplayTest()
    {
        m_graph.AddTarget("window", 1);
        m_pass = new CompositorPassRenderGui(CompositorPassRenderGuiDesc());
        m_pass->SetInjector(&m_injector);
        m_graph.AddPass("window", m_pass);
        EXPECT_TRUE(m_graph.Finalize());
        m_log.clear();
    }

    // A mask of item b, then item a clipped to it.
    void MaskAndClippedItem(State& state, const int16_t nodes[3])
    {
        state.state.BeginMaskWrite();
        state.Item(nodes, {m_b});
        state.state.EndMask();
        state.state.SetReference(1);
        state.Item(nodes, {m_a});
    }

    CompositorLog m_log;
    VarnTest::PassGraph m_graph{m_log};
    IntrusivePtr<CompositorPassRenderGui> m_pass;
};

TEST_F(GuiReplayTest, TheStencilCommandsSetStatesReferenceAndFlags)
{
    QueueGuiCommandVisitor& visitor = *m_pass->GetGuiVisitor();
    struct Case
    {
        uint8_t subKind;
        const DepthStencilStatePtr* state;
        bool colourOff;
        bool stencilOn;
    };
    const Case cases[] = {
        {0, &visitor.GetPushState(), true, true},
        {1, &visitor.GetPopState(), true, true},
        {2, nullptr, false, false},
        {3, &visitor.GetTestState(), false, true},
        {4, nullptr, false, false},
    };
    for (const Case& c : cases)
    {
        visitor.Reset();
        visitor.ApplyStencilCommand(GuiStencilCommand(c.subKind, 7));
        EXPECT_EQ(visitor.IsColourOff(), c.colourOff) << int(c.subKind);
        EXPECT_EQ(visitor.IsStencilOn(), c.stencilOn) << int(c.subKind);
        if (c.state != nullptr)
        {
            EXPECT_EQ(visitor.GetCurrentState(), *c.state) << int(c.subKind);
            EXPECT_EQ(visitor.GetStencilReference(), 7u) << int(c.subKind);
        }
    }
    EXPECT_EQ(visitor.GetPushState()->desc.stencilPass, Ogre::SOP_INCREMENT);
    EXPECT_EQ(visitor.GetPopState()->desc.stencilPass, Ogre::SOP_DECREMENT);
    EXPECT_EQ(visitor.GetTestState()->desc.stencilPass, Ogre::SOP_KEEP);
    for (const DepthStencilStatePtr* state : {&visitor.GetPushState(), &visitor.GetTestState()})
    {
        EXPECT_EQ((*state)->desc.stencilCompare, Ogre::CMPF_EQUAL);
        EXPECT_EQ((*state)->desc.depthTest, 0);
        EXPECT_EQ((*state)->desc.twoSided, 1);
    }
    EXPECT_EQ(visitor.GetColourOffState()->desc.writeRed + visitor.GetColourOffState()->desc.writeAlpha, 0);

    // 5 asks for a clear stencil (made by the next draw that uses it) and
    // keeps the flags; above 5 nothing happens.
    visitor.ApplyStencilCommand(GuiStencilCommand(0, 2));
    m_log.clear();
    visitor.ApplyStencilCommand(GuiStencilCommand(5, 0));
    EXPECT_TRUE(Lines(m_log, {"clear"}).empty());
    EXPECT_TRUE(visitor.IsStencilClearPending());
    EXPECT_TRUE(visitor.IsColourOff());
    EXPECT_TRUE(visitor.IsStencilOn());
    visitor.ApplyStencilCommand(GuiStencilCommand(6, 9));
    EXPECT_EQ(visitor.GetStencilReference(), 2u);
    EXPECT_EQ(visitor.GetCurrentState(), visitor.GetPushState());
}

TEST_F(GuiReplayTest, TheReplayBindsTheGuiCameraMasksAndDraws)
{
    State state(0);
    state.Header();
    const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
    MaskAndClippedItem(state, nodes);
    state.Finish();
    Frame(state.state, state.state, 0.0f);
    m_graph.Render(CompositorFrame(nullptr));

    // The camera command binds the pass's target; the mask draws with no
    // colour into the stencil, the clipped item where the stencil holds 1.
    std::vector<std::string> lines = Lines(m_log, {"target", "blend", "depth", "draw"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("target window", 0), 0u) << lines[0];
    lines.erase(lines.begin());
    // Blend factors as Ogre numbers them: one 0, zero 1, source alpha 7,
    // one minus source alpha 9.
    const std::vector<std::string> expected = {
        "blend 0,1 write0", "depth 00 cmp3 stencil1 pass3 ref0", "draw v4 i0+6 start0 world 1,1,1 at 0,0,0",
        "blend 7,9 write4", "depth 00 cmp3 stencil1 pass0 ref1", "draw v4 i6+6 start4 world 1,1,1 at 0,0,0",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(m_pass->GetBatchCount(), 2u);
    EXPECT_EQ(m_pass->GetGuiVisitor()->GetCamera()->getProjectionMatrix()[0][0], 1.0f);
}

TEST_F(GuiReplayTest, AFrameClearsTheStencilBeforeItsFirstMaskOnly)
{
    // A frame with a mask: the item before it draws before the clear, the
    // mask and the clipped item after it. The next frame has no mask and
    // clears nothing; the one after it clears again before its mask.
    struct Case
    {
        bool mask;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, {"draw", "clear", "draw", "draw"}},
        {false, {"draw"}},
        {true, {"draw", "clear", "draw", "draw"}},
    };
    for (const Case& c : cases)
    {
        State state(0);
        state.Header();
        state.state.FrameStart();
        const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
        state.Item(nodes, {m_a});
        if (c.mask)
            MaskAndClippedItem(state, nodes);
        state.Finish();
        Frame(state.state, state.state, 0.0f);
        m_log.clear();
        m_graph.Render(CompositorFrame(nullptr));
        std::vector<std::string> lines = Lines(m_log, {"clear", "draw"});
        for (std::string& line : lines)
            line = line.substr(0, line.find(' '));
        EXPECT_EQ(lines, c.expected) << c.mask;
    }
}
} // namespace

namespace
{
TEST_F(GuiInjectorTest, StatisticsReportTheCurrentAndHighestCounts)
{
    State state(0);
    const int16_t nodes[3] = {state.Node(0, 0), -1, -1};
    state.Item(nodes, {m_a});
    state.state.SetReference(1);
    state.Item(nodes, {m_b});
    state.Finish();
    Frame(state.state, state.state, 0.0f);
    State empty(0);
    Frame(empty.state, empty.state, 0.0f);
    LogCapture capture;
    m_injector.ReportStatistics();
    const std::string logs = capture.Take();
    EXPECT_NE(logs.find("GUI renderables current/max: 0/2"), std::string::npos) << logs;
    EXPECT_NE(logs.find("    stencil cmd current/max: 0/1"), std::string::npos) << logs;
    EXPECT_NE(logs.find("    render cmd current/max:  0/2"), std::string::npos) << logs;
}
} // namespace
