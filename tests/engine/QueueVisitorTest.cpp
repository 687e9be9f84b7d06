// The queue visitors and the render context on a GL render context that
// records what it is asked to apply instead of drawing: which technique each
// visitor picks, the states it binds per group (skipping what is bound), the
// draw callbacks it calls, and the render context's textures, lights,
// uniform buffers and per-draw program binds.
#include <gtest/gtest.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreException.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderOperation.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TechniqueFixture.h"
#include "support/LogCapture.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"

namespace
{
using namespace Varn;

std::vector<std::string>* g_calls = nullptr;

void Record(const std::string& line)
{
    if (g_calls != nullptr)
        g_calls->push_back(line);
}

class RecordingDevice : public GL3PlusRenderContext
{
public:
    RecordingDevice() : GL3PlusRenderContext(nullptr) {}
    // A program of this name fails when bound.
    std::string brokenProgram = "none";

protected:
    void ApplyBlendState(const BlendState& state) override
    {
        Record("blend " + std::to_string(state.desc.source) + "," + std::to_string(state.desc.destination));
    }
    void ApplyDepthStencilState(const DepthStencilState& state, uint32_t reference) override
    {
        const DepthStencilStateDesc& d = state.desc;
        Record("depth " + std::to_string(d.depthTest) + std::to_string(d.depthWrite) + " cmp" +
               std::to_string(d.depthCompare) + " stencil" + std::to_string(d.stencilEnable) + " pass" +
               std::to_string(d.stencilPass) + " ref" + std::to_string(reference));
    }
    void ApplyRasterizerState(const RasterizerState& state) override
    {
        Record("raster cull" + std::to_string(state.desc.cullingMode) + " bias" +
               std::to_string(state.desc.depthBias) + " slope" +
               std::to_string(static_cast<int>(state.desc.slopeScaledDepthBias * 10)));
    }
    void ApplyTexture(size_t unit, const Ogre::TexturePtr& texture) override
    {
        Record("texture " + std::to_string(unit) + " " + (texture ? texture->getName() : "-"));
    }
    void ApplySampler(size_t, Ogre::Sampler&) override {}
    void ApplyProgram(Ogre::GpuProgramType type, Ogre::GpuProgram* program) override
    {
        if (program->getName() == brokenProgram)
            OGRE_EXCEPT(Ogre::Exception::ERR_RENDERINGAPI_ERROR, "link failed", "test");
        Record("program " + std::to_string(type) + " " + program->getName());
    }
    void ApplyProgramParameters(Ogre::GpuProgramType type,
                                const Ogre::GpuProgramParametersSharedPtr&) override
    {
        Record("params " + std::to_string(type));
    }
    void ApplyUnbindProgram(Ogre::GpuProgramType type) override { Record("unbind " + std::to_string(type)); }
    void ApplyDraw(const Ogre::RenderOperation&) override { Record("draw"); }
};

// A renderable type of the test's: the item's part is its variant, its draw
// callbacks record themselves, its viewer hands out one identity matrix and
// a render operation over a small vertex data.
constexpr uint8_t TEST_TYPE = 201;

class TestViewer final : public FlatRenderableViewer
{
public:
    void GetWorldMatrices(const QueueItem&, WorldMatrixSink& sink) const override
    {
        static const float identity[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        sink.SetWorldMatrices(identity, 1);
    }
    bool CopyInstanceData(const QueueItem&, void*, uint32_t) const override { return false; }
    uint32_t GetVariant(const QueueItem& item) const override
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item.part));
    }
    void GetRenderOperation(const QueueItem&, Ogre::RenderOperation& operation) const override
    {
        operation.vertexData = vertexData;
        operation.useIndexes = false;
    }
    Ogre::VertexData* vertexData = nullptr;
};

TestViewer g_viewer;

const FlatRenderableViewer& GetTestViewer()
{
    return g_viewer;
}

void RecordCallback(const char* name, uint32_t phase, uint32_t count)
{
    Record(std::string(name) + " phase" + std::to_string(phase) + " x" + std::to_string(count));
}

class QueueVisitorTest : public ::testing::Test
{
protected:
    QueueVisitorTest()
    {
        g_calls = &m_calls;
        m_buffers = new Ogre::DefaultHardwareBufferManager();
        g_viewer.vertexData = new Ogre::VertexData();
        g_viewer.vertexData->vertexCount = 3;
        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(TEST_TYPE);
        m_savedEntry = entry;
        entry = RenderableTypeEntry();
        entry.beforeDraw = [](RenderableTypeEntry&, ConstantDrawContext&, uint32_t phase, const QueueItem*,
                              uint32_t count) { RecordCallback("before", phase, count); };
        entry.draw = [](RenderableTypeEntry&, ConstantDrawContext&, uint32_t phase, const QueueItem*,
                        uint32_t count) { RecordCallback("draw", phase, count); };
        entry.afterDraw = [](RenderableTypeEntry&, ConstantDrawContext&, uint32_t phase, const QueueItem*,
                             uint32_t count) { RecordCallback("after", phase, count); };
        entry.viewer = &GetTestViewer;

        m_device = new RecordingDevice();
        m_context = new RenderContext(std::unique_ptr<GL3PlusRenderContext>(m_device));

        m_full = VarnTest::TechniqueFixture::Compile(R"(
material visitor_full
{
    technique { pass { } }
    technique deferred { pass { depth_func less } }
    technique deferred_skinned { pass { } }
    technique shadow { pass { cull_hardware none } }
    technique shadow_skinned { pass { } }
    technique outline { pass { } }
    technique outline_skinned { pass { } }
}
material visitor_plain
{
    technique { pass { } }
}
material visitor_twin
{
    technique { pass { } }
    technique deferred { pass { depth_func less } }
}
)",
                                                     "visitor_full");
        m_plain = Ogre::MaterialManager::getSingleton().getByName("visitor_plain");
        m_twin = Ogre::MaterialManager::getSingleton().getByName("visitor_twin");
        m_plain->load();
        m_twin->load();
    }
    ~QueueVisitorTest() override
    {
        m_context = IntrusivePtr<RenderContext>();
        m_full.reset();
        m_plain.reset();
        m_twin.reset();
        RenderableTypeRegistry::Instance().GetEntry(TEST_TYPE) = m_savedEntry;
        delete g_viewer.vertexData;
        g_viewer.vertexData = nullptr;
        delete m_buffers;
        g_calls = nullptr;
    }

    static QueueItem Item(const Ogre::MaterialPtr& material, uint32_t variant)
    {
        QueueItem item;
        item.part = reinterpret_cast<const void*>(uintptr_t(variant));
        item.pass = material->getTechnique(0)->getPass(0);
        item.type = TEST_TYPE;
        return item;
    }

    static std::string TechniqueOf(const QueueItem& item)
    {
        const auto* pass = static_cast<const Ogre::Pass*>(item.pass);
        return pass == nullptr ? "-" : pass->getParent()->getName();
    }

    // Resolves, groups and draws the items; returns the device's calls.
    std::vector<std::string> Draw(QueueRenderableVisitor& visitor, std::vector<QueueItem> items)
    {
        VisitorQueue queue;
        queue.items = std::move(items);
        visitor.ResolvePasses(queue.items.data(), static_cast<uint32_t>(queue.items.size()));
        visitor.Group(queue);
        m_calls.clear();
        visitor.Render(queue);
        return m_calls;
    }

    VarnTest::TechniqueFixture m_fixture;
    Ogre::DefaultHardwareBufferManager* m_buffers = nullptr;
    RenderableTypeEntry m_savedEntry;
    std::vector<std::string> m_calls;
    RecordingDevice* m_device = nullptr; // owned by the context
    IntrusivePtr<RenderContext> m_context;
    Ogre::MaterialPtr m_full;
    Ogre::MaterialPtr m_plain;
    Ogre::MaterialPtr m_twin;
};

TEST_F(QueueVisitorTest, EachVisitorPicksItsTechniqueByVariantAndDropsItemsWithoutOne)
{
    QueueGBufferRenderableVisitor gbuffer(0);
    QueueShadowRenderableVisitor shadow;
    QueueOutlineRenderableVisitor outline;
    struct Case
    {
        QueueRenderableVisitor* visitor;
        const char* plain;
        const char* skinned;
    } const cases[] = {
        {&gbuffer, "deferred", "deferred_skinned"},
        {&shadow, "shadow", "shadow_skinned"},
        {&outline, "outline", "outline_skinned"},
    };
    for (const Case& c : cases)
    {
        QueueItem items[] = {Item(m_full, 0), Item(m_full, 1), Item(m_plain, 0), Item(m_plain, 1)};
        c.visitor->ResolvePasses(items, 4);
        EXPECT_EQ(c.plain, TechniqueOf(items[0]));
        EXPECT_EQ(c.skinned, TechniqueOf(items[1]));
        EXPECT_EQ("-", TechniqueOf(items[2])) << c.plain;
        EXPECT_EQ("-", TechniqueOf(items[3])) << c.plain;
    }
}

TEST_F(QueueVisitorTest, ItemsWithoutTheTechniqueAreNotDrawn)
{
    QueueOutlineRenderableVisitor visitor;
    ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
    const std::vector<std::string> calls =
        Draw(visitor, {Item(m_plain, 0), Item(m_full, 0), Item(m_full, 0), Item(m_plain, 1)});
    // One group: the two items of the material that has "outline".
    EXPECT_EQ((std::vector<std::string>{"raster cull2 bias0 slope0", "blend 0,1",
                                        "depth 11 cmp3 stencil0 pass0 ref0", "before phase3 x2",
                                        "draw phase3 x2", "after phase3 x2"}),
              calls);
}

TEST_F(QueueVisitorTest, ForwardVisitorWithoutMaterialKeepsTheQueuedPass)
{
    QueueForwardRenderableVisitor visitor("");
    QueueItem items[] = {Item(m_full, 1), Item(m_plain, 0)};
    visitor.ResolvePasses(items, 2);
    EXPECT_EQ(m_full->getTechnique(0)->getPass(0), items[0].pass);
    EXPECT_EQ(m_plain->getTechnique(0)->getPass(0), items[1].pass);
}

TEST_F(QueueVisitorTest, GBufferModesBindTheirDepthStencilState)
{
    struct Case
    {
        int32_t mode;
        const char* depth;
    } const cases[] = {
        // The pass's own: "depth_func less" (2).
        {0, "depth 11 cmp2 stencil0 pass0 ref0"},
        // Equal depth (4), no depth writes.
        {1, "depth 10 cmp4 stencil0 pass0 ref0"},
        // Stencil 1 replaced (2) wherever a pixel is drawn.
        {2, "depth 11 cmp3 stencil1 pass2 ref1"},
    };
    for (const Case& c : cases)
    {
        m_context->ResetStateCache();
        QueueGBufferRenderableVisitor visitor(c.mode);
        ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
        const std::vector<std::string> calls = Draw(visitor, {Item(m_full, 0)});
        ASSERT_EQ(6u, calls.size()) << c.mode;
        EXPECT_EQ(c.depth, calls[2]) << c.mode;
        EXPECT_EQ("draw phase3 x1", calls[4]);
    }
}

TEST_F(QueueVisitorTest, ShadowVisitorBiasesAndCullsByThePassCullingMode)
{
    QueueShadowRenderableVisitor visitor;
    ASSERT_TRUE(visitor.Begin(nullptr, 2.9f, 1.5f, m_context.get()));
    EXPECT_EQ(2, visitor.GetCullingState()->desc.depthBias);
    // "shadow" culls none; "shadow_skinned" keeps the default clockwise culling.
    std::vector<std::string> calls = Draw(visitor, {Item(m_full, 0)});
    EXPECT_EQ("raster cull1 bias2 slope15", calls[0]);
    calls = Draw(visitor, {Item(m_full, 1)});
    EXPECT_EQ("raster cull2 bias2 slope15", calls[0]);

    QueueShadowRenderableVisitor unbiased;
    ASSERT_TRUE(unbiased.Begin(nullptr, m_context.get()));
    EXPECT_EQ(0, unbiased.GetNonCullingState()->desc.depthBias);
    EXPECT_EQ(Ogre::CULL_NONE, unbiased.GetNonCullingState()->desc.cullingMode);
}

TEST_F(QueueVisitorTest, EqualStatesAreOneObjectAndBoundOnce)
{
    // Two materials whose "deferred" passes have the same settings: two
    // groups, one set of state binds.
    QueueGBufferRenderableVisitor visitor(0);
    ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
    const std::vector<std::string> calls = Draw(visitor, {Item(m_full, 0), Item(m_twin, 0)});
    EXPECT_EQ((std::vector<std::string>{"raster cull2 bias0 slope0", "blend 0,1",
                                        "depth 11 cmp2 stencil0 pass0 ref0", "before phase3 x1",
                                        "draw phase3 x1", "after phase3 x1", "before phase3 x1",
                                        "draw phase3 x1", "after phase3 x1"}),
              calls);
    // After a reset everything is bound again.
    m_context->ResetStateCache();
    EXPECT_EQ(9u, Draw(visitor, {Item(m_full, 0), Item(m_twin, 0)}).size());
}

TEST_F(QueueVisitorTest, PassTexturesResolveByContentAndForcedTexturesWin)
{
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    auto texture = [&](const char* name)
    {
        // Render targets of no size: they "load" without reading a file.
        Ogre::TexturePtr made =
            Ogre::static_pointer_cast<Ogre::Texture>(textures.create(name, Ogre::RGN_DEFAULT));
        made->setUsage(Ogre::TU_RENDERTARGET);
        return made;
    };
    Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().create("visitor_textures", Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    for (const char* name : {"own0.png", "own1.png", "own2.png", "own3.png", "own4.png"})
        pass->createTextureUnitState()->setTexture(texture(name));
    PassValues values = GetPassValues(*pass);
    values.units[1].contentType = CONTENT_SHARED;
    values.units[1].sharedTextureName = "sky";
    SetPassValues(*pass, values);
    pass->getTextureUnitState(0)->setContentType(Ogre::TextureUnitState::CONTENT_SHADOW);
    pass->getTextureUnitState(2)->setContentType(Ogre::TextureUnitState::CONTENT_COMPOSITOR);

    const Ogre::TexturePtr shadow = texture("shadow_map");
    const Ogre::TexturePtr sky = texture("sky_map");
    const Ogre::TexturePtr input = texture("input_map");
    const Ogre::TexturePtr forced = texture("forced_map");
    m_context->GetShadowTexture(0) = shadow;
    m_context->GetNamedTexture("sky") = sky;
    m_context->GetCompositorInput(2) = input;
    m_context->GetForcedTexture(4) = forced;
    LightRecord lights[3];
    lights[0].kind = LIGHT_RECORD_POINT;
    lights[1].kind = LIGHT_RECORD_DIRECTIONAL;
    lights[1].diffuse[0] = 0.5f;
    lights[2].kind = LIGHT_RECORD_DIRECTIONAL;
    m_context->SetSceneLights(lights, 3);
    ASSERT_EQ(1u, m_context->GetSceneLights().size());
    EXPECT_EQ(0.5f, m_context->GetSceneLights()[0].diffuse[0]);

    m_calls.clear();
    m_context->BindPassTextures(*pass);
    EXPECT_EQ((std::vector<std::string>{"texture 0 shadow_map", "texture 1 sky_map", "texture 2 input_map",
                                        "texture 3 own3.png", "texture 4 own4.png", "texture 4 forced_map"}),
              m_calls);

    // Without a directional scene light the shadow unit keeps what it had.
    m_context->SetSceneLights(lights, 1);
    m_context->ResetStateCache();
    m_calls.clear();
    m_context->BindPassTextures(*pass);
    EXPECT_EQ("texture 1 sky_map", m_calls.front());
    Ogre::MaterialManager::getSingleton().remove(material);
}

TEST_F(QueueVisitorTest, UniformBuffersArePooledByPowerOfTwo)
{
    Ogre::HardwareUniformBufferSharedPtr first = m_context->AcquireUniformBuffer(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(16u, first->getSizeInBytes());
    Ogre::HardwareUniformBufferSharedPtr second = m_context->AcquireUniformBuffer(17);
    EXPECT_EQ(32u, second->getSizeInBytes());
    // Both still held: a third request makes a new buffer.
    Ogre::HardwareUniformBufferSharedPtr third = m_context->AcquireUniformBuffer(16);
    EXPECT_NE(first, third);
    EXPECT_NE(second, third);
    EXPECT_EQ(3u, m_context->GetUniformBufferPoolSize());
    // Released, the smallest fitting buffer is handed out again.
    const Ogre::HardwareUniformBuffer* released = first.get();
    first.reset();
    second.reset();
    EXPECT_EQ(released, m_context->AcquireUniformBuffer(10).get());
    EXPECT_EQ(32u, m_context->AcquireUniformBuffer(20)->getSizeInBytes());
    EXPECT_EQ(3u, m_context->GetUniformBufferPoolSize());
}

TEST_F(QueueVisitorTest, PerDrawProgramsBindOnceAndABrokenProgramSkipsItsDrawsWithOneLogLine)
{
    Ogre::HighLevelGpuProgramManager& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    programs.createProgram("visitor_vp", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
    programs.createProgram("visitor_fp", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    Ogre::Pass* pass = m_full->getTechnique("deferred")->getPass(0);
    pass->setVertexProgram("visitor_vp");
    pass->setFragmentProgram("visitor_fp");

    QueueGBufferRenderableVisitor visitor(0);
    ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
    VisitorQueue queue;
    queue.items = {Item(m_full, 0), Item(m_full, 0)};
    visitor.ResolvePasses(queue.items.data(), 2);
    m_calls.clear();
    DrawWithConstantBuffers(*m_context, queue.items.data(), 2, &g_viewer);
    EXPECT_EQ((std::vector<std::string>{"program 0 visitor_vp", "program 1 visitor_fp", "params 0",
                                        "params 1", "draw", "params 0", "params 1", "draw"}),
              m_calls);
    EXPECT_EQ(2u, m_device->GetBatchCount());
    EXPECT_EQ(6u, m_device->GetVertexCount());
    EXPECT_EQ(2u, m_device->GetPrimitiveCount());

    m_device->brokenProgram = "visitor_fp";
    m_context->ResetStateCache();
    m_calls.clear();
    LogCapture log;
    DrawWithConstantBuffers(*m_context, queue.items.data(), 2, &g_viewer);
    DrawWithConstantBuffers(*m_context, queue.items.data(), 2, &g_viewer);
    const std::string printed = log.Take();
    for (const std::string& call : m_calls)
        EXPECT_NE("draw", call);
    const size_t first = printed.find("visitor_fp cannot be used");
    ASSERT_NE(std::string::npos, first) << printed << ::testing::PrintToString(m_calls);
    EXPECT_EQ(std::string::npos, printed.find("visitor_fp cannot be used", first + 1));
    EXPECT_TRUE(m_device->IsBroken(pass->getFragmentProgram().get()));
}
} // namespace
