// Compositor graphs built from fixture scripts over a recording render
// system: which nodes a graph has and in what order they run, their targets,
// passes, visitors and contexts, the graphs that cannot be built, and what a
// frame asks of the render system, the render contexts and the listeners.
#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/NullTextureManager.h"
#include "support/RecordingCompositor.h"
#include "support/TestPaths.h"

#include "varn/app/config/Config.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"

#include <OgrePixelFormat.h>
#include <OgreResourceGroupManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace Varn;
using VarnTest::CompositorLog;

int32_t Count(const std::string& text, const std::string& part)
{
    int32_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> Matching(const CompositorLog& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

class RecordingListener : public CompositorGraph::Listener
{
public:
    explicit RecordingListener(CompositorLog& log) : m_log(log) {}
    void OnFrameStart(const IdString& graph, float seconds) override
    {
        m_log.push_back(std::string("on frame start ") + graph.GetString() + " " + std::to_string(seconds));
    }
    void OnContextsLaunched(const IdString&) override { m_log.push_back("on launched"); }
    void OnContextsPending(const IdString&) override { m_log.push_back("on pending"); }
    void OnFrameEnd(const IdString&) override { m_log.push_back("on frame end"); }
    void OnContextBegin(const IdString& context) override
    {
        m_log.push_back(std::string("on begin ") + (context.IsEmpty() ? "default" : context.GetString()));
    }
    void OnContextEnd(const IdString&) override { m_log.push_back("on end"); }

private:
    CompositorLog& m_log;
};

class CompositorGraphTest : public testing::Test
{
protected:
    CompositorGraphTest()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups._registerScriptLoader(&m_loader);
        groups.createResourceGroup("pipeline");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/compositor/pipeline", "FileSystem", "pipeline");
        groups.initialiseResourceGroup("pipeline");
        groups._unregisterScriptLoader(&m_loader);
        CompositorDescDb::SetEngineFactory(&m_engineBlocks);
    }
    ~CompositorGraphTest() override { CompositorDescDb::SetEngineFactory(nullptr); }

    IntrusivePtr<CompositorGraph> Build(const char* name, float width = 0.0f, float height = 0.0f,
                                        const Config* config = nullptr)
    {
        return m_db.CreateGraph(name, &m_renderSystem, nullptr, width, height, &m_window, config);
    }

    static std::vector<std::string> Names(const Vector<CompositorNode*>& nodes)
    {
        std::vector<std::string> names;
        for (const CompositorNode* node : nodes)
            names.push_back(node->GetName().GetString());
        return names;
    }

    VarnTest::HeadlessOgre m_ogre;
    CompositorLog m_log;
    VarnTest::RecordingRenderSystem m_renderSystem{m_log};
    VarnTest::NullRenderTarget m_window{"window", 1280, 720};
    VarnTest::RecordingBlocks m_engineBlocks{m_log, true};
    CompositorDescDb m_db;
    CompositorScriptLoader m_loader{&m_db, 1338.0f};
};

TEST_F(CompositorGraphTest, NodesComeFromConnectionsAndRunAfterTheirSources)
{
    float width = 0.0f;
    float height = 0.0f;
    LogCapture logs;
    IntrusivePtr<CompositorGraph> graph =
        m_db.CreateGraph("pipeline", &m_renderSystem, nullptr, width, height, &m_window, nullptr);
    const std::string text = logs.Take();
    ASSERT_TRUE(graph);
    // 0 by 0 becomes the window's size, which the caller sees.
    EXPECT_EQ(1280.0f, width);
    EXPECT_EQ(720.0f, height);
    EXPECT_EQ(1, Count(text, "Created compositor: `pipeline`"));
    EXPECT_EQ(IdString("pipeline"), graph->GetId());

    // Named B, A, C in the connections: added A, B, C; ForEachNode by name id.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(graph->GetExecutionOrder()));
    std::vector<uint32_t> ids;
    graph->ForEachNode([&ids](CompositorNode& node) { ids.push_back(node.GetName().GetValue()); });
    EXPECT_EQ(3u, ids.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    ASSERT_EQ(1u, graph->GetOrderedContexts().size());
    EXPECT_EQ(IdString(), graph->GetOrderedContexts()[0]->GetId());
    EXPECT_EQ(3u, graph->GetOrderedContexts()[0]->GetNodes().size());

    // Targets in execution order: a quarter of the window's height is 180.
    const std::vector<std::string> created = Matching(m_log, "create ");
    ASSERT_EQ(2u, created.size());
    const std::string suffix = graph->GetTextureNameSuffix().c_str();
    const int32_t first = std::stoi(created[0].substr(created[0].find('_') + 1));
    EXPECT_EQ("create ab_" + std::to_string(first) + " 640x180 a" + suffix + " b" + suffix, created[0]);
    EXPECT_EQ("create c_" + std::to_string(first + 1) + " 1280x720 c" + suffix, created[1]);

    // The custom pass has no application factory: two messages, one pass fewer.
    CompositorNode* c = graph->FindNode("C");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, c->GetPasses().size());
    EXPECT_EQ(
        1, Count(text,
                 "Please provide custom compositor pass factory in order to instantiate ambient_occlusion"));
    EXPECT_EQ(1, Count(text, "Couldn't create pass for rt : window"));
    // Visitors: an engine name, and an unknown one without a factory falls
    // back to the forward visitor with the pass's material.
    CompositorNode* b = graph->FindNode("B");
    ASSERT_EQ(3u, b->GetPasses().size());
    EXPECT_EQ("depth_visitor", static_cast<VarnTest::RecordingPass&>(*b->GetPasses()[1]).VisitorName());
    EXPECT_EQ("forward fallback", static_cast<VarnTest::RecordingPass&>(*b->GetPasses()[2]).VisitorName());
    EXPECT_EQ(1, Count(text, "No custom factory provided to create custom visitor dissolve. Creating forward "
                             "visitor instead"));
    // A shadow pass without a visitor name keeps its own.
    CompositorNode* a = graph->FindNode("A");
    ASSERT_EQ(1u, a->GetShadowPasses().size());
    EXPECT_EQ("none", static_cast<VarnTest::RecordingPass&>(*a->GetShadowPasses()[0]).VisitorName());
    Vector<int32_t> lights;
    graph->CollectShadowLightIndices(lights);
    EXPECT_EQ((Vector<int32_t>{2}), lights);
    EXPECT_EQ(a->GetOwnTarget(0).get(), graph->FindShadowTarget(nullptr, "sun_camera"));
    EXPECT_EQ(nullptr, graph->FindShadowTarget(nullptr, "sun_camer"));

    // Every pass is set up and has a viewport, with growing z-orders.
    int32_t lastOrder = 0;
    for (CompositorNode* node : graph->GetExecutionOrder())
    {
        for (const IntrusivePtr<CompositorPass>& pass : node->GetPasses())
        {
            EXPECT_TRUE(pass->IsValid());
            EXPECT_NE(nullptr, pass->GetViewport());
            EXPECT_GT(pass->GetViewportOrder(), lastOrder);
            lastOrder = pass->GetViewportOrder();
        }
    }
    // The final target wraps the window; B's output feeds C's input.
    EXPECT_EQ(&m_window, c->GetRenderTarget("window")->GetRenderTarget());
    EXPECT_EQ(b->GetOwnTarget(0), c->GetRenderTarget("scene"));
    EXPECT_EQ(2u, m_renderSystem.ViewportCount(&m_window));

    // Releasing the graph: one swap without vsync, its targets and the
    // viewports on the window go.
    m_log.clear();
    graph = nullptr;
    EXPECT_EQ(1u, Matching(m_log, "swap window no vsync").size());
    EXPECT_EQ(2u, Matching(m_log, "destroy ").size());
    EXPECT_EQ(0u, m_renderSystem.ViewportCount(&m_window));
}

TEST_F(CompositorGraphTest, PassesOnAWindowForgetItWhenTheRegistryAnnouncesItsEnd)
{
    float width = 0.0f;
    float height = 0.0f;
    IntrusivePtr<CompositorGraph> graph =
        m_db.CreateGraph("pipeline", &m_renderSystem, nullptr, width, height, &m_window, nullptr);
    ASSERT_TRUE(graph);
    ASSERT_EQ(2u, m_renderSystem.ViewportCount(&m_window));
    EXPECT_EQ(2u, RenderTargetRegistry::Get().GetListenerCount(&m_window));

    // The window goes first (the registry tells its listeners just before):
    // the passes drop their viewports, and releasing the graph later touches
    // no viewport of the window.
    RenderTargetRegistry::Get().NotifyDestroyed(&m_window);
    EXPECT_EQ(0u, RenderTargetRegistry::Get().GetListenerCount(&m_window));
    CompositorNode* c = graph->FindNode("C");
    ASSERT_NE(nullptr, c);
    for (const IntrusivePtr<CompositorPass>& pass : c->GetPasses())
        EXPECT_EQ(nullptr, pass->GetViewport());
    EXPECT_EQ(nullptr, c->GetRenderTarget("window")->GetRenderTarget());
    m_log.clear();
    graph = nullptr;
    EXPECT_EQ(0u, Matching(m_log, "remove viewport window").size());
    // The multi-render targets still go as ever, their own passes told.
    EXPECT_EQ(2u, Matching(m_log, "destroy ").size());
}

TEST_F(CompositorGraphTest, AFrameRunsContextsInOrderAndPresentsOnce)
{
    IntrusivePtr<CompositorGraph> graph = Build("contexts", 1280.0f, 720.0f);
    ASSERT_TRUE(graph);
    // A in "first"; B and C in "second" ("third" for C comes too late).
    ASSERT_EQ(2u, graph->GetOrderedContexts().size());
    EXPECT_EQ(IdString("first"), graph->GetOrderedContexts()[0]->GetId());
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), Names(graph->GetOrderedContexts()[1]->GetNodes()));
    EXPECT_EQ(nullptr, graph->FindContext("third"));

    RecordingListener listener(m_log);
    graph->AddListener(&listener);
    IntrusivePtr<CompositorFrame> frame = new CompositorFrame(graph.get());
    CompositorFrame::FogSettings fog;
    fog.mode = 3;
    fog.start = 10.0f;
    frame->SetFog(fog);
    const Ogre::TexturePtr sky = VarnTest::MakeNullTexture("sky.dds");
    frame->SetValue("sky", sky);
    m_log.clear();
    graph->Render(*frame, 0.25f);
    const CompositorLog expected{"frame started 0.250000",
                                 "on frame start contexts 0.250000",
                                 "ctx0 wait",
                                 "on begin first",
                                 "ctx0 reset",
                                 "pass A type 0 time 0.000000",
                                 "pass A type 4 time 0.000000",
                                 "on end",
                                 "ctx0 finish",
                                 "ctx1 wait",
                                 "on begin second",
                                 "ctx1 reset",
                                 "pass B type 1 time 0.000000",
                                 "pass B type 3 time 0.000000",
                                 "pass B type 3 time 0.000000",
                                 "pass C type 1 time 0.000000",
                                 "pass C type 5 time 0.000000",
                                 "on end",
                                 "ctx1 finish",
                                 "on launched",
                                 "on pending",
                                 "ctx0 execute",
                                 "ctx1 execute",
                                 "swap window vsync",
                                 "ctx0 start",
                                 "ctx1 start",
                                 "on frame end",
                                 "frame ended 0.250000"};
    EXPECT_EQ(expected, m_log);
    for (CompositorContext* context : graph->GetOrderedContexts())
    {
        EXPECT_EQ(3, context->GetRenderContext()->GetAutoParamDataSource().GetFog().mode);
        EXPECT_EQ(10.0f, context->GetRenderContext()->GetAutoParamDataSource().GetFog().start);
        // The frame's textures are what units of content type "shared"
        // bind by name.
        EXPECT_EQ(sky, context->GetRenderContext()->GetNamedTexture("sky"));
    }
    // Touched: loaded when it was not.
    EXPECT_TRUE(sky->isLoaded());

    // The time a pass sees in frame n is the sum of the earlier frame times.
    graph->Render(*frame, 0.5f);
    m_log.clear();
    graph->Render(*frame, 0.125f);
    const std::vector<std::string> passes = Matching(m_log, "pass ");
    EXPECT_EQ(7u, passes.size());
    for (const std::string& line : passes)
        EXPECT_NE(std::string::npos, line.find("time 0.750000")) << line;
    EXPECT_EQ(0.875f, graph->GetTotalTime());
}

TEST_F(CompositorGraphTest, GraphsThatCannotRenderAreNotBuilt)
{
    struct Case
    {
        const char* graph;
        const char* message;
    };
    const Case cases[] = {
        {"scattered", "the nodes of context one do not run one after another"},
        {"homeless", "Compositor node C of graph homeless runs in no context"},
        {"cycle", "connects node B in a cycle"},
        {"zero", "Compositor render target z has no pixels"},
        {"missing", "Could not find compositor node: Missing"},
        {"unknown", "Compositor graph with name unknown couldn't be found."},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        EXPECT_FALSE(Build(c.graph, 1280.0f, 720.0f)) << c.graph;
        EXPECT_EQ(1, Count(logs.Take(), c.message)) << c.graph;
    }
    // Whatever a refused graph had made is released again.
    EXPECT_EQ(Matching(m_log, "create ").size(), Matching(m_log, "destroy ").size());
}

TEST_F(CompositorGraphTest, WiringSelectorsAndAncestorCounts)
{
    // An input passed through as an output: its passes wait for the connection.
    IntrusivePtr<CompositorGraph> passthrough = Build("passthrough", 100.0f, 100.0f);
    ASSERT_TRUE(passthrough);
    CompositorNode* p = passthrough->FindNode("P");
    ASSERT_EQ(1u, p->GetPasses().size());
    EXPECT_TRUE(p->GetPasses()[0]->IsValid());
    EXPECT_EQ(passthrough->FindNode("A")->GetOwnTarget(0),
              passthrough->FindNode("B")->GetRenderTarget("src"));
    EXPECT_EQ((std::vector<std::string>{"A", "P", "B"}), Names(passthrough->GetExecutionOrder()));

    // A node made by hand, with its input passed on but not connected.
    CompositorNodeDesc desc;
    CompositorNode lonely(nullptr, &desc, "lonely");
    lonely.AddInput("src");
    lonely.AddOutput("src");
    IntrusivePtr<CompositorPass> pending = m_engineBlocks.CreatePass(CompositorPassClearDesc());
    lonely.AddPass("src", pending);
    EXPECT_FALSE(pending->IsValid());
    {
        LogCapture logs;
        lonely.Execute(nullptr);
        EXPECT_EQ(1, Count(logs.Take(), "Pass 0 is uninitialized"));
        EXPECT_FALSE(lonely.SetupTargetPasses(IdString()));
        EXPECT_FALSE(lonely.SetupTargetPasses("nothing"));
        EXPECT_FALSE(lonely.AddPass("src", nullptr));
    }

    // The selector's name stays the node's; the configuration picks the description.
    for (const char* quality : {"", "high"})
    {
        Config config;
        config.Set("r_selector_test", quality);
        m_log.clear();
        IntrusivePtr<CompositorGraph> selected = Build("selected", 100.0f, 100.0f, &config);
        ASSERT_TRUE(selected) << quality;
        CompositorNode* s = selected->FindNode("S");
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(*quality == '\0' ? "S_low" : "S_high", s->GetDesc()->m_name) << quality;
        EXPECT_EQ(*quality == '\0' ? 64u : 256u, s->GetOwnTarget(0)->GetWidth());
    }

    // Two connections between one pair count twice.
    IntrusivePtr<CompositorGraph> doubled = Build("doubled", 100.0f, 100.0f);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(2u, doubled->FindNode("B")->GetPredecessors().size());
    EXPECT_EQ(2u, doubled->FindNode("A")->GetSuccessors().size());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(doubled->GetExecutionOrder()));

    // A connection whose target passes cannot be set up is logged, fills the
    // input all the same and counts for the order.
    {
        LogCapture logs;
        IntrusivePtr<CompositorGraph> unprepared = Build("unprepared", 100.0f, 100.0f);
        const std::string text = logs.Take();
        ASSERT_TRUE(unprepared);
        EXPECT_EQ(1, Count(text, "Could not find passes for x"));
        EXPECT_EQ(1, Count(text, "Nodes connection have failed. Nodes: X, C Rts: x, scene"));
        EXPECT_EQ(unprepared->FindNode("X")->GetOwnTarget(0),
                  unprepared->FindNode("C")->GetRenderTarget("scene"));
        EXPECT_EQ((std::vector<std::string>{"X", "C"}), Names(unprepared->GetExecutionOrder()));
    }

    // A graph without connections has no nodes, and still renders a frame.
    IntrusivePtr<CompositorGraph> nodeless = Build("nodeless", 100.0f, 100.0f);
    ASSERT_TRUE(nodeless);
    EXPECT_TRUE(nodeless->GetExecutionOrder().empty());
    IntrusivePtr<CompositorFrame> frame = new CompositorFrame(nodeless.get());
    m_log.clear();
    nodeless->Render(*frame, 0.5f);
    EXPECT_EQ((CompositorLog{"frame started 0.500000", "swap window vsync", "frame ended 0.500000"}), m_log);
}

TEST_F(CompositorGraphTest, VSyncIsReadOnceWhenTheGraphIsMade)
{
    IntrusivePtr<Config> config = Config::Acquire();
    config->Set("vsync", "0");
    IntrusivePtr<CompositorGraph> graph = Build("nodeless", 10.0f, 10.0f);
    config->Set("vsync", "1");
    ASSERT_TRUE(graph);
    EXPECT_FALSE(graph->GetVSync());
    IntrusivePtr<CompositorFrame> frame = new CompositorFrame(graph.get());
    m_log.clear();
    graph->Render(*frame, 0.1f);
    EXPECT_EQ(1u, Matching(m_log, "swap window no vsync").size());
    EXPECT_TRUE(Build("nodeless", 10.0f, 10.0f)->GetVSync());
    graph = nullptr;
    config = nullptr;
    Config::Release();
}

TEST_F(CompositorGraphTest, ApplicationFactoryMakesCustomPassesAndVisitors)
{
    VarnTest::RecordingBlocks application(m_log, true);
    m_db.SetFactory(&application);
    IntrusivePtr<CompositorGraph> graph = Build("pipeline", 64.0f, 64.0f);
    ASSERT_TRUE(graph);
    EXPECT_EQ(3u, graph->FindNode("C")->GetPasses().size());
    EXPECT_EQ("dissolve",
              static_cast<VarnTest::RecordingPass&>(*graph->FindNode("B")->GetPasses()[2]).VisitorName());

    // A factory that knows neither: the custom pass is left out, the visitor falls back.
    VarnTest::RecordingBlocks unknowing(m_log, false);
    m_db.SetFactory(&unknowing);
    LogCapture logs;
    graph = Build("pipeline", 64.0f, 64.0f);
    const std::string text = logs.Take();
    ASSERT_TRUE(graph);
    EXPECT_EQ(2u, graph->FindNode("C")->GetPasses().size());
    EXPECT_EQ(1, Count(text, "Custom pass factory didn't know how instantiate ambient_occlusion"));
    EXPECT_EQ(
        1,
        Count(text,
              "Factory dosn't know how to create custom visitor dissolve. Creating forward visitor instead"));
    EXPECT_EQ("forward fallback",
              static_cast<VarnTest::RecordingPass&>(*graph->FindNode("B")->GetPasses()[2]).VisitorName());
    m_db.SetFactory(nullptr);
}

TEST(CompositorSampleDataTest, TheGamesGraphsBuild)
{
    VarnTest::HeadlessOgre ogre;
    CompositorDescDb db;
    CompositorScriptLoader loader(&db, 1338.0f);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups._registerScriptLoader(&loader);
    groups.createResourceGroup("sample");
    groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/compositor", "FileSystem", "sample");
    LogCapture logs;
    groups.initialiseResourceGroup("sample");
    groups._unregisterScriptLoader(&loader);
    EXPECT_EQ(0, Count(logs.Take(), "Compositor script parsing failed"));

    CompositorLog log;
    VarnTest::RecordingRenderSystem renderSystem(log);
    VarnTest::NullRenderTarget window("window", 800, 600);
    // The shadow quality picks the map's size; the anti-aliasing whether the
    // present draws into a target of its own before the window.
    const struct
    {
        const char* quality;
        const char* antiAliasing;
        bool aaTarget;
    } cases[] = {{"low", nullptr, false}, {"ultra", "none", false}, {"low", "fxaa", true}, {"ultra", "txaa", true}};
    for (const auto& c : cases)
    {
        const char* quality = c.quality;
        SCOPED_TRACE(c.antiAliasing != nullptr ? c.antiAliasing : "unset");
        Config config;
        config.Set("r_shadow_quality", quality);
        if (c.antiAliasing != nullptr)
            config.Set("r_anti_aliasing", c.antiAliasing);
        float width = 0.0f;
        float height = 0.0f;
        IntrusivePtr<CompositorGraph> main =
            db.CreateGraph("one_player", &renderSystem, nullptr, width, height, &window, &config);
        ASSERT_TRUE(main) << quality;
        // Shadows, G-buffer, lighting and ambient occlusion (both after the
        // G-buffer), then the present that joins them.
        const auto& order = main->GetExecutionOrder();
        ASSERT_EQ(5u, order.size());
        const auto position = [&order](const char* name)
        {
            for (size_t i = 0; i < order.size(); ++i)
            {
                if (order[i]->GetName() == IdString(name))
                    return i;
            }
            return order.size();
        };
        EXPECT_LT(position("gbuffer"), position("lighting"));
        EXPECT_LT(position("gbuffer"), position("ambient_occlusion"));
        EXPECT_LT(position("shadows"), position("lighting"));
        EXPECT_EQ(4u, position("present"));
        const CompositorNode* shadows = main->FindNode("shadows");
        ASSERT_NE(nullptr, shadows);
        EXPECT_EQ(std::string("low") == quality ? 1024u : 2048u, shadows->GetOwnTarget(0)->GetWidth());
        // Every input of the lighting and of the present is connected.
        for (const char* name : {"lighting", "present"})
        {
            const CompositorNode* node = main->FindNode(name);
            ASSERT_NE(nullptr, node) << name;
            for (int32_t i = 0; i < node->GetInputCount(); ++i)
                EXPECT_TRUE(node->GetInput(i)) << name << " " << i;
        }
        // The G-buffer: albedo, normals, then its depth, which the linear
        // depth and the anti-aliasing read.
        const CompositorNode* gbuffer = main->FindNode("gbuffer");
        ASSERT_NE(nullptr, gbuffer);
        const CompositorRenderTargetDesc& surfaces = gbuffer->GetRenderTarget(IdString("gbuffer"))->GetDesc();
        ASSERT_EQ(3, surfaces.GetTextureCount());
        EXPECT_EQ(Ogre::PF_DEPTH, surfaces.GetTexture(2).format);
        EXPECT_EQ(c.aaTarget, static_cast<bool>(main->FindNode("present")->GetRenderTarget(IdString("aa"))));

        IntrusivePtr<CompositorGraph> split =
            db.CreateGraph("two_players", &renderSystem, nullptr, width, height, &window, &config);
        ASSERT_TRUE(split);
        const CompositorNode* present = split->FindNode("present_split");
        ASSERT_NE(nullptr, present);
        for (int32_t i = 0; i < present->GetInputCount(); ++i)
            EXPECT_TRUE(present->GetInput(i)) << i;
        EXPECT_EQ(c.aaTarget, static_cast<bool>(present->GetRenderTarget(IdString("aa_0"))));

        // The marks on the ground (the decal manager's groups 181 and 182)
        // are drawn for every camera, over the level it lit.
        const auto marksCameras = [](const CompositorGraph& graph)
        {
            std::set<std::string> cameras;
            for (const auto& node : graph.GetExecutionOrder())
                for (const CompositorNodeDesc::Pass& pass : node->GetDesc()->m_passes)
                {
                    if (pass.desc->m_type != RENDER_SCENE)
                        continue;
                    const auto& scene = static_cast<const CompositorPassRenderSceneDesc&>(*pass.desc);
                    if (scene.m_rgStart <= 181 && scene.m_rgEnd >= 182 && scene.m_customVisitor.empty())
                        cameras.insert(scene.m_camera.GetString() != nullptr ? scene.m_camera.GetString() : "");
                }
            return cameras;
        };
        EXPECT_EQ((std::set<std::string>{"camera_0"}), marksCameras(*main));
        EXPECT_EQ((std::set<std::string>{"camera_split_screen_0", "camera_split_screen_1"}), marksCameras(*split));
    }
    float width = 0.0f;
    float height = 0.0f;
    IntrusivePtr<CompositorGraph> gui =
        db.CreateGraph("gui", &renderSystem, nullptr, width, height, &window, nullptr);
    ASSERT_TRUE(gui);
    EXPECT_EQ(&window, gui->FindNode("gui_end")->GetRenderTarget("window")->GetRenderTarget());
}
} // namespace
