// The engine's compositor passes on a recording render context: a graph of
// every pass kind but the lights and the GUI, built from a fixture script
// with the engine's building blocks, its passes run one by one against a
// frame with camera records. What reaches the GL context is recorded; the
// scene pass table is built from the same graph.
#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/RecordingCompositor.h"
#include "support/TestPaths.h"

#include "varn/app/config/Config.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorFramePreparer.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/compositor/EngineBuildingBlocksFactory.h"
#include "varn/graphics/compositor/ScenePassTable.h"
#include "varn/graphics/compositor/pass/CompositorPassClear.h"
#include "varn/graphics/compositor/pass/CompositorPassCompute.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/compositor/pass/CompositorPassRenderScene.h"
#include "varn/graphics/compositor/pass/CompositorPassShadow.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreViewport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Varn;
using VarnTest::CompositorLog;

bool Contains(const CompositorLog& log, const std::string& line)
{
    for (const std::string& entry : log)
        if (entry == line)
            return true;
    return false;
}

// Records what the passes ask of GL.
class Device : public GL3PlusRenderContext
{
public:
    explicit Device(CompositorLog& log) : GL3PlusRenderContext(nullptr), m_log(log) {}

protected:
    void ApplyRenderTarget(Ogre::RenderTarget* target) override
    {
        m_log.push_back("target " + (target != nullptr ? target->getName() : std::string("-")));
    }
    void ApplyViewport(Ogre::Viewport* viewport) override
    {
        m_log.push_back(viewport != nullptr ? "viewport" : "no viewport");
    }
    void ApplyClear(uint32_t buffers, const Ogre::ColourValue& colour, float depth, uint16_t stencil) override
    {
        m_log.push_back("clear " + std::to_string(buffers) + " " + std::to_string(colour.b) + " " +
                        std::to_string(depth) + " " + std::to_string(stencil));
    }
    void ApplyDraw(const Ogre::RenderOperation&) override { m_log.push_back("draw"); }
    void ApplyDispatch(const Ogre::TexturePtr&, uint32_t, uint32_t) override { m_log.push_back("dispatch"); }

private:
    CompositorLog& m_log;
};

// The recording render system with recording GL contexts. Ogre's viewports
// need a render system: the passes get none here (GL is told "no viewport").
class PassRenderSystem : public VarnTest::RecordingRenderSystem
{
public:
    explicit PassRenderSystem(CompositorLog& log) : RecordingRenderSystem(log), m_log(log) {}

    IntrusivePtr<RenderContext> CreateRenderContext() override
    {
        return new RenderContext(std::unique_ptr<GL3PlusRenderContext>(new Device(m_log)));
    }
    Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, int32_t zOrder, const float rect[4]) override
    {
        RecordingRenderSystem::AddViewport(target, zOrder, rect);
        return nullptr;
    }

private:
    CompositorLog& m_log;
};

// Logs every queue it is asked to draw.
class QueueLogVisitor : public QueueRenderableVisitor
{
public:
    explicit QueueLogVisitor(CompositorLog& log) : m_log(log) {}
    void Render(VisitorQueue& queue) override
    {
        m_log.push_back("visitor draws " + std::to_string(queue.items.size()));
    }

private:
    CompositorLog& m_log;
};

class CompositorPassesTest : public testing::Test
{
protected:
    CompositorPassesTest()
    {
        // Ogre's cameras take the default material.
        Ogre::MaterialManager::getSingleton().initialise();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups._registerScriptLoader(&m_loader);
        groups.createResourceGroup("passes");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/compositor/passes", "FileSystem", "passes");
        groups.initialiseResourceGroup("passes");
        groups._unregisterScriptLoader(&m_loader);
        CompositorDescDb::SetEngineFactory(&m_engineBlocks);
        float width = 0.0f;
        float height = 0.0f;
        m_graph = m_db.CreateGraph("passes", &m_renderSystem, nullptr, width, height, &m_window, nullptr);
        m_mainCamera.reset(new Ogre::Camera("main_camera", nullptr));
        m_shadowCameras[0].reset(new Ogre::Camera("shadow_0", nullptr));
        m_shadowCameras[1].reset(new Ogre::Camera("shadow_1", nullptr));
    }
    ~CompositorPassesTest() override
    {
        m_graph = nullptr;
        CompositorDescDb::SetEngineFactory(nullptr);
    }

    CompositorNode& Node() { return *m_graph->FindNode(IdString("scene_node")); }
    CompositorPass& Pass(size_t index) { return *Node().GetPasses()[index]; }
    RenderContext& Context() { return *Node().GetRenderContext(); }

    // main_camera with three lights; lights 1 and 2 have shadow cameras.
    CompositorCamera& AddMainCamera()
    {
        CompositorCamera& camera = m_frame.AddCamera(m_mainCamera.get());
        for (uint32_t id = 100; id < 103; ++id)
        {
            LightRecord light;
            light.entityId = id;
            light.kind = id == 100 ? LIGHT_RECORD_DIRECTIONAL : LIGHT_RECORD_POINT;
            camera.AddLight(light);
        }
        camera.AddShadowCamera(101, m_shadowCameras[0].get());
        camera.AddShadowCamera(102, m_shadowCameras[1].get());
        return camera;
    }

    std::vector<std::string> Run(CompositorPass& pass)
    {
        m_log.clear();
        pass.Execute(&m_frame);
        return m_log;
    }

    // Ogre's cameras hold vertex data of the buffer manager.
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers{new Ogre::DefaultHardwareBufferManager()};
    VarnTest::HeadlessOgre m_ogre;
    CompositorLog m_log;
    PassRenderSystem m_renderSystem{m_log};
    VarnTest::NullRenderTarget m_window{"window", 320, 200};
    EngineBuildingBlocksFactory m_engineBlocks;
    CompositorDescDb m_db;
    CompositorScriptLoader m_loader{&m_db, 1338.0f};
    IntrusivePtr<CompositorGraph> m_graph;
    CompositorFrame m_frame{nullptr};
    std::unique_ptr<Ogre::Camera> m_mainCamera;
    std::unique_ptr<Ogre::Camera> m_shadowCameras[2];
};

TEST_F(CompositorPassesTest, TheEngineFactoryMakesOnePassOfEachKindWithItsVisitor)
{
    ASSERT_TRUE(m_graph);
    ASSERT_EQ(7u, Node().GetPasses().size());
    EXPECT_NE(nullptr, dynamic_cast<CompositorPassShadow*>(&Pass(0)));
    EXPECT_NE(nullptr, dynamic_cast<CompositorPassClear*>(&Pass(1)));
    EXPECT_NE(nullptr, dynamic_cast<CompositorPassRenderScene*>(&Pass(2)));
    EXPECT_NE(nullptr, dynamic_cast<CompositorPassQuad*>(&Pass(5)));
    EXPECT_NE(nullptr, dynamic_cast<CompositorPassCompute*>(&Pass(6)));
    // No visitor name: the forward visitor; named ones as named; the shadow
    // pass keeps the shadow visitor it made itself.
    EXPECT_NE(nullptr, dynamic_cast<QueueShadowRenderableVisitor*>(Pass(0).GetVisitor()));
    EXPECT_NE(nullptr, dynamic_cast<QueueForwardRenderableVisitor*>(Pass(2).GetVisitor()));
    EXPECT_NE(nullptr, dynamic_cast<QueueOutlineRenderableVisitor*>(Pass(3).GetVisitor()));
    auto* gbuffer = dynamic_cast<QueueGBufferRenderableVisitor*>(Pass(4).GetVisitor());
    ASSERT_NE(nullptr, gbuffer);
    EXPECT_EQ(0, gbuffer->GetMode());
    EXPECT_EQ(nullptr, Pass(1).GetVisitor());
    // Every visitor name of the engine, and one it does not know.
    const CompositorPassRenderSceneDesc desc;
    EXPECT_EQ(1, dynamic_cast<QueueGBufferRenderableVisitor&>(
                     *m_engineBlocks.CreateVisitor(desc, "gbuffer_equal_visitor"))
                     .GetMode());
    EXPECT_EQ(2, dynamic_cast<QueueGBufferRenderableVisitor&>(
                     *m_engineBlocks.CreateVisitor(desc, "gbuffer_stencil_visitor"))
                     .GetMode());
    EXPECT_NE(nullptr, dynamic_cast<QueueShadowRenderableVisitor*>(
                           m_engineBlocks.CreateVisitor(desc, "depth_visitor").get()));
    EXPECT_EQ(nullptr, m_engineBlocks.CreateVisitor(desc, "debris_dissolve_visitor"));
    EXPECT_EQ(nullptr, m_engineBlocks.CreatePass(CompositorPassCustomDesc()));
}

TEST_F(CompositorPassesTest, ViewportsGetGrowingZOrdersAcrossGraphs)
{
    ASSERT_TRUE(m_graph);
    int32_t previous = 0;
    for (const IntrusivePtr<CompositorPass>& pass : Node().GetPasses())
    {
        EXPECT_GT(pass->GetViewportOrder(), 0);
        EXPECT_EQ(previous == 0 ? pass->GetViewportOrder() : previous + 1, pass->GetViewportOrder());
        EXPECT_TRUE(Contains(m_log, "viewport " +
                                        std::string(pass->GetTarget()->GetRenderTarget()->getName()) + " " +
                                        std::to_string(pass->GetViewportOrder())));
        previous = pass->GetViewportOrder();
    }
    // A second graph goes on counting.
    float width = 0.0f;
    float height = 0.0f;
    IntrusivePtr<CompositorGraph> second =
        m_db.CreateGraph("passes", &m_renderSystem, nullptr, width, height, &m_window, nullptr);
    ASSERT_TRUE(second);
    EXPECT_GT(second->FindNode(IdString("scene_node"))->GetPasses().front()->GetViewportOrder(), previous);
}

TEST_F(CompositorPassesTest, ClearMaskTwoClearsOnlyDepthToOne)
{
    ASSERT_TRUE(m_graph);
    const std::vector<std::string> calls = Run(Pass(1));
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].find("target colour_a"));
    EXPECT_EQ("clear 2 0.750000 1.000000 0", calls[1]);
}

TEST_F(CompositorPassesTest, SceneInputsBindWhatExistsAndLogTheRest)
{
    ASSERT_TRUE(m_graph);
    AddMainCamera();
    LogCapture logs;
    Run(Pass(2));
    const std::string text = logs.Take();
    // "colour" has two surfaces: surface 2 is one past them, and nothing is
    // called "nowhere".
    EXPECT_NE(std::string::npos, text.find("Failed to find texute with index 2 in colour"));
    EXPECT_NE(std::string::npos, text.find("No compositor render target with name nowhere could be found"));
    EXPECT_EQ(std::string::npos, text.find("index 1 in colour"));
    for (uint32_t unit = 1; unit < RenderContext::TEXTURE_SLOTS; ++unit)
        EXPECT_FALSE(Context().GetForcedTexture(unit)) << unit;
}

TEST_F(CompositorPassesTest, SceneWithoutItsCameraLogsAndDrawsNothing)
{
    ASSERT_TRUE(m_graph);
    LogCapture logs;
    EXPECT_TRUE(Run(Pass(2)).empty());
    EXPECT_NE(std::string::npos, logs.Take().find("Camera main_camera could not be found."));
}

TEST_F(CompositorPassesTest, SceneBindsShadowMapsOnlyForLightsTheCameraHas)
{
    ASSERT_TRUE(m_graph);
    // The graph's shadow pass names light 1; light 1 has a shadow camera.
    CompositorCamera& camera = AddMainCamera();
    Pass(2).SetVisitor(new QueueLogVisitor(m_log));
    m_frame.SetRenderQueue(IdString("main_camera"), &Pass(2)).items.resize(3);
    const std::vector<std::string> calls = Run(Pass(2));
    EXPECT_TRUE(Contains(calls, "visitor draws 3"));
    // The context keeps the first directional light of the list.
    ASSERT_EQ(1u, Context().GetSceneLights().size());
    EXPECT_EQ(100u, Context().GetSceneLights()[0].entityId);
    EXPECT_EQ(m_shadowCameras[0].get(), Context().GetAutoParamDataSource().GetTextureProjector(1));

    // With one light only, index 1 is past the list: nothing is bound for it.
    camera.ClearLights();
    LightRecord only;
    only.entityId = 100;
    only.kind = LIGHT_RECORD_DIRECTIONAL;
    camera.AddLight(only);
    Context().GetAutoParamDataSource().SetTextureProjector(nullptr, 1);
    Run(Pass(2));
    EXPECT_EQ(1u, Context().GetSceneLights().size());
    EXPECT_EQ(nullptr, Context().GetAutoParamDataSource().GetTextureProjector(1));

    // Without lights the scene lights are left as they were.
    camera.ClearLights();
    Run(Pass(2));
    EXPECT_EQ(1u, Context().GetSceneLights().size());
}

TEST_F(CompositorPassesTest, SceneWithoutAQueueStillBindsItsTarget)
{
    ASSERT_TRUE(m_graph);
    AddMainCamera();
    Pass(2).SetVisitor(new QueueLogVisitor(m_log));
    const std::vector<std::string> calls = Run(Pass(2));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0u, calls.front().find("target colour_a"));
    EXPECT_FALSE(Contains(calls, "visitor draws 0"));
}

TEST_F(CompositorPassesTest, ShadowPassDrawsFromTheShadowCameraOfItsIndex)
{
    ASSERT_TRUE(m_graph);
    Pass(0).SetVisitor(new QueueLogVisitor(m_log));
    m_frame.SetRenderQueue(IdString("main_camera"), &Pass(0)).items.resize(2);
    {
        LogCapture logs;
        EXPECT_TRUE(Run(Pass(0)).empty());
        EXPECT_NE(std::string::npos, logs.Take().find("Camera main_camera could not be found."));
    }
    CompositorCamera& camera = AddMainCamera();
    std::vector<std::string> calls = Run(Pass(0));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0u, calls.front().find("target shadow_depth"));
    EXPECT_TRUE(Contains(calls, "visitor draws 2"));
    EXPECT_EQ(m_shadowCameras[1].get(), Context().GetAutoParamDataSource().getCurrentCamera());

    // No shadow camera at index 1 this frame: nothing, and nothing logged.
    camera.ClearShadowCameras();
    camera.AddShadowCamera(101, m_shadowCameras[0].get());
    LogCapture logs;
    EXPECT_TRUE(Run(Pass(0)).empty());
    EXPECT_EQ("", logs.Take());
}

TEST_F(CompositorPassesTest, QuadAndComputeWithoutTheirMaterialDrawNothing)
{
    ASSERT_TRUE(m_graph);
    // Set up again in a graph of their own, the missing material is reported.
    LogCapture logs;
    float width = 0.0f;
    float height = 0.0f;
    IntrusivePtr<CompositorGraph> again =
        m_db.CreateGraph("passes", &m_renderSystem, nullptr, width, height, &m_window, nullptr);
    ASSERT_TRUE(again);
    const std::string text = logs.Take();
    // Once by the quad, once by the compute pass.
    const std::string message =
        "Compositor material no_such_material could not be found: the pass draws nothing";
    size_t found = 0;
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
        ++found;
    EXPECT_EQ(2u, found);
    EXPECT_TRUE(Run(Pass(5)).empty());
    EXPECT_TRUE(Run(Pass(6)).empty());
}

TEST_F(CompositorPassesTest, ScenePassTableListsEachPassInItsGroups)
{
    ASSERT_TRUE(m_graph);
    ScenePassTable table;
    table.Build(*m_graph);
    const ScenePassTable::CameraEntry* main = table.FindCameraEntry(IdString("main_camera").GetValue());
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(256u, main->groups.size());
    // The shadow pass and the forward pass draw 10..20, the outline pass 15.
    EXPECT_EQ(3, main->passCount);
    ASSERT_EQ(3u, main->passes.size());
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, main->passes[i].index);
    size_t groupsWithForward = 0;
    for (const auto& group : main->groups)
    {
        for (const ScenePassTable::PassEntry& entry : group.second)
        {
            EXPECT_EQ(entry.pass, main->passes[entry.index].pass);
            EXPECT_EQ(entry.visitor, entry.pass->GetVisitor());
            groupsWithForward += entry.pass == &Pass(2) ? 1 : 0;
        }
    }
    EXPECT_EQ(11u, groupsWithForward);
    // Group 15: in the graph walk's order.
    const Vector<ScenePassTable::PassEntry>& group15 = main->groups.at(15);
    ASSERT_EQ(3u, group15.size());
    EXPECT_EQ(&Pass(0), group15[0].pass);
    EXPECT_EQ(&Pass(2), group15[1].pass);
    EXPECT_EQ(&Pass(3), group15[2].pass);
    EXPECT_TRUE(main->groups.at(9).empty());
    EXPECT_TRUE(main->groups.at(21).empty());
    // rg 20..10 draws no group; its camera has an entry without passes.
    const ScenePassTable::CameraEntry* side = table.FindCameraEntry(IdString("side_camera").GetValue());
    ASSERT_NE(nullptr, side);
    EXPECT_EQ(0, side->passCount);
    EXPECT_EQ(nullptr, table.FindCameraEntry(IdString("nobody_camera").GetValue()));

    // A pass without a visitor is not in the table.
    Pass(3).SetVisitor(nullptr);
    table.Build(*m_graph);
    EXPECT_EQ(2, table.FindCameraEntry(IdString("main_camera").GetValue())->passCount);
}

TEST_F(CompositorPassesTest, FramePreparationMakesCameraRecordsAndQueuesPerScenePass)
{
    ASSERT_TRUE(m_graph);
    ScenePassTable table;
    table.Build(*m_graph);
    IntrusivePtr<GraphicsFrame> source(new GraphicsFrame());
    CameraSceneInfo& main = source->GetCameras()["main_camera"];
    main = CameraSceneInfo("main_camera", 1);
    main.SetPosition(Math::Vector3<float>(0.0f, 0.0f, 5.0f));
    for (uint32_t id : {100u, 101u})
    {
        LightRecord light;
        light.entityId = id;
        main.m_lights.push_back(light);
    }
    ShadowLight shadow;
    shadow.lightId = 101;
    main.AddShadowLight(shadow);
    main.PrepareShadowRecords();
    source->GetCameras()["side_camera"] = CameraSceneInfo("side_camera", 1);

    CompositorFramePreparer preparer;
    preparer.Prepare(*source, table, m_frame);
    CompositorCamera* record = m_frame.FindCamera("main_camera");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(preparer.FindCamera("main_camera"), record->GetCamera());
    EXPECT_EQ(2u, record->GetLightCount());
    ASSERT_EQ(1u, record->GetShadowCameraCount());
    EXPECT_NE(nullptr, record->FindShadowCamera(101));
    // The camera sits where the frame's camera does.
    EXPECT_NEAR(-5.0f, record->GetCamera()->getViewMatrix()[2][3], 1e-4f);
    // One queue per pass of the camera's table entry, the shadow pass's too.
    for (size_t pass : {0u, 2u, 3u})
        EXPECT_NE(nullptr, m_frame.GetRenderQueue(IdString("main_camera"), &Pass(pass))) << pass;
    EXPECT_EQ(nullptr, m_frame.GetRenderQueue(IdString("main_camera"), &Pass(4)));

    // Prepared again, the records are the new frame's alone.
    source->GetCameras().erase("side_camera");
    preparer.Prepare(*source, table, m_frame);
    EXPECT_EQ(1u, m_frame.GetCameraCount());
}
} // namespace
