// Compositor scripts read through a resource group into the description
// database: every key form, the defaults, and what survives each mistake.
#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include "varn/app/config/Config.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"

#include <OgrePixelFormat.h>
#include <OgreResourceGroupManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

int32_t Count(const std::string& text, const std::string& part)
{
    int32_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class CountingListener : public CompositorScriptParser::Listener
{
public:
    void OnRenderTarget(CompositorRenderTargetDesc& target) override
    {
        targets.push_back(target.m_name.c_str());
        // Listeners may change what is stored.
        if (target.m_name == "plain")
            target.m_width = 64.0f;
    }
    void OnPass(CompositorPassDesc& pass) override { passTypes.push_back(pass.m_type); }

    std::vector<std::string> targets;
    std::vector<int32_t> passTypes;
};

// The fixture directory as a resource group, parsed by the compositor's loader.
class CompositorScriptTest : public testing::Test
{
protected:
    std::string Load(const char* directory)
    {
        LogCapture logs;
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups._registerScriptLoader(&m_loader);
        groups.createResourceGroup(directory);
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR "/compositor/") + directory, "FileSystem",
                                   directory);
        groups.initialiseResourceGroup(directory);
        groups._unregisterScriptLoader(&m_loader);
        return logs.Take();
    }

    VarnTest::HeadlessOgre m_ogre;
    CompositorDescDb m_db;
    CompositorScriptLoader m_loader{&m_db, 1338.0f};
    CountingListener m_listener;
};

TEST_F(CompositorScriptTest, NodeKeysTheirDefaultsAndTheMistakesANodeSurvives)
{
    m_loader.GetParser().AddListener(&m_listener);
    const std::string logs = Load("scripts");

    CompositorNodeDesc* node = m_db.FindNodeDesc("forms");
    ASSERT_NE(nullptr, node);
    // "short" lacks a format, the second "half" and "window" are dropped.
    ASSERT_EQ(7, node->GetTargetCount());
    const CompositorRenderTargetDesc& half = node->GetTarget(0);
    EXPECT_EQ("half", half.m_name);
    EXPECT_EQ(0.5f, half.m_width);
    EXPECT_EQ(0.5f, half.m_height);
    ASSERT_EQ(1, half.GetTextureCount());
    EXPECT_EQ("colour", half.GetTexture(0).name);
    EXPECT_EQ(Ogre::PF_A8R8G8B8, half.GetTexture(0).format);
    EXPECT_EQ(2, half.m_depthPool);
    EXPECT_FALSE(half.m_final);
    EXPECT_EQ(Ogre::PF_A8R8G8B8, node->GetTarget(1).GetTexture(0).format);
    EXPECT_EQ(Ogre::PF_UNKNOWN, node->GetTarget(2).GetTexture(0).format);
    const CompositorRenderTargetDesc& two = node->GetTarget(3);
    ASSERT_EQ(2, two.GetTextureCount());
    EXPECT_EQ(1.5f, two.m_width);
    EXPECT_EQ(Ogre::PF_R8G8B8, two.GetTexture(0).format);
    EXPECT_EQ(Ogre::PF_DEPTH, two.GetTexture(1).format);

    const CompositorRenderTargetDesc& gbuffer = node->GetTarget(4);
    EXPECT_EQ("gbuffer", gbuffer.m_name);
    EXPECT_EQ(0.5f, gbuffer.m_width);
    EXPECT_EQ(2000.0f, gbuffer.m_height);
    ASSERT_EQ(2, gbuffer.GetTextureCount());
    EXPECT_EQ("albedo", gbuffer.GetTexture(0).name);
    EXPECT_EQ("normals", gbuffer.GetTexture(1).name);
    EXPECT_EQ(Ogre::PF_FLOAT16_RGBA, gbuffer.GetTexture(1).format);
    EXPECT_EQ(1, gbuffer.m_depthPool);
    const CompositorRenderTargetDesc& plain = node->GetTarget(5);
    EXPECT_EQ(64.0f, plain.m_width) << "the listener's change is stored";
    EXPECT_EQ(1.0f, plain.m_height);
    EXPECT_EQ(2, plain.m_depthPool);
    EXPECT_EQ(0, plain.GetTextureCount());
    const CompositorRenderTargetDesc& window = node->GetTarget(6);
    EXPECT_TRUE(window.m_final);
    EXPECT_EQ(0, window.GetTextureCount());
    // Every "rt" line of the group's files reaches the listeners, "rt_final"
    // none, nor the lines of a node block that failed at once.
    std::vector<std::string> seen = m_listener.targets;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{"early", "gbuffer", "half", "half", "lower", "map", "map", "plain",
                                        "two", "unknown"}),
              seen);
    EXPECT_EQ(1, Count(logs, "Compositor render target with name half already exists."));
    EXPECT_EQ(1, Count(logs, "Compositor render target with name window already exists."));

    // Inputs: repeated names without index stay apart, indices gather; -1 is no index.
    ASSERT_EQ(4u, node->m_inputs.size());
    EXPECT_EQ("shared", node->m_inputs[0].name);
    EXPECT_EQ("shared", node->m_inputs[1].name);
    EXPECT_EQ("indexed", node->m_inputs[2].name);
    EXPECT_EQ((Vector<int32_t>{0, 1}), node->m_inputs[2].indices);
    EXPECT_TRUE(node->m_inputs[3].indices.empty());
    EXPECT_EQ((Vector<UtfString>{"half", "window"}), node->m_outputs);

    // Passes in file order, each with its target.
    ASSERT_EQ(14, node->GetPassCount());
    const std::vector<int32_t> types{CLEAR,        CLEAR,        CLEAR,           CLEAR,         RENDER_SCENE,
                                     RENDER_SCENE, RENDER_SCENE, RENDER_SCENE,    RENDER_SHADOW, CUSTOM,
                                     QUAD,         COMPUTE,      DEFERRED_LIGHTS, RENDER_GUI};
    for (int32_t i = 0; i < node->GetPassCount(); ++i)
    {
        EXPECT_EQ(types[static_cast<size_t>(i)], node->GetPass(i).desc->m_type) << i;
        EXPECT_EQ(i < 4 ? "half" : "gbuffer", node->GetPass(i).target) << i;
    }
    EXPECT_EQ(types, m_listener.passTypes) << "the only passes of the group";

    struct ClearCase
    {
        float colour[4];
        uint32_t mask;
    };
    const ClearCase clears[] = {{{0.5f, 1, 1, 1}, CLEAR_COLOR | CLEAR_STENCIL},
                                {{0, 0, 0, 1}, 7},
                                {{0, 0, 0, 1}, CLEAR_COLOR},
                                {{1, 1, 1, 1}, CLEAR_DEPTH}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto& clear = static_cast<const CompositorPassClearDesc&>(*node->GetPass(i).desc);
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(clears[i].colour[c], clear.m_clearColor[c]) << i << " " << c;
        EXPECT_EQ(clears[i].mask, clear.m_clearMask) << i;
    }
    EXPECT_EQ(1, Count(logs, "Color can have max 4 components."));
    EXPECT_EQ(1, Count(logs, "Invalid clear mask."));

    const auto& scene = static_cast<const CompositorPassRenderSceneDesc&>(*node->GetPass(4).desc);
    EXPECT_EQ(SORT_RG_THEN_DESCENDING, scene.m_sortMode);
    EXPECT_TRUE(scene.m_depthReadOnly);
    ASSERT_EQ(2u, scene.m_inputs.size());
    EXPECT_EQ(IdString("lower"), scene.m_inputs.at(0).name) << "a later line for a unit replaces it";
    EXPECT_EQ(2u, scene.m_inputs.at(0).surface);
    EXPECT_EQ(IdString("gbuffer"), scene.m_inputs.at(3).name);
    EXPECT_EQ(1u, scene.m_inputs.at(3).surface);
    EXPECT_EQ(IdString("main_camera"), scene.m_camera);
    EXPECT_EQ(10, scene.m_rgStart);
    EXPECT_EQ(300 & 0xFF, scene.m_rgEnd);
    EXPECT_EQ("gbuffer_visitor", scene.m_customVisitor);
    EXPECT_EQ("scene_material", scene.m_material);
    EXPECT_EQ(2, Count(logs, "Compositor pass input refused"));

    const auto& capitals = static_cast<const CompositorPassRenderSceneDesc&>(*node->GetPass(5).desc);
    EXPECT_FALSE(capitals.m_depthReadOnly);
    EXPECT_EQ(SORT_PASS, capitals.m_sortMode);
    // Unset groups and sort: every group a renderable can be in, by pass.
    EXPECT_EQ(0, capitals.m_rgStart);
    EXPECT_EQ(254, capitals.m_rgEnd);
    EXPECT_EQ(IdString(), capitals.m_camera);

    // A malformed viewport or input ends the pass's keys: the lines before
    // it stay, type keys are not read.
    const auto& shortViewport = static_cast<const CompositorPassRenderSceneDesc&>(*node->GetPass(6).desc);
    EXPECT_EQ(1u, shortViewport.m_inputs.count(2));
    EXPECT_EQ(0.0f, shortViewport.m_viewport[0]);
    EXPECT_EQ(1.0f, shortViewport.m_viewport[2]);
    EXPECT_EQ(SORT_PASS, shortViewport.m_sortMode);
    EXPECT_TRUE(shortViewport.m_material.empty());
    const auto& shortInput = static_cast<const CompositorPassRenderSceneDesc&>(*node->GetPass(7).desc);
    EXPECT_EQ(0.25f, shortInput.m_viewport[0]);
    EXPECT_EQ(0.5f, shortInput.m_viewport[1]);
    EXPECT_EQ(0.5f, shortInput.m_viewport[2]);
    EXPECT_EQ(0.25f, shortInput.m_viewport[3]);
    EXPECT_TRUE(shortInput.m_material.empty());
    EXPECT_EQ(2, Count(logs, "Parsing viewport failed, four arguments required"));
    EXPECT_EQ(1, Count(logs, "Parsing input failed, two or three arguments required"));

    const auto& shadow = static_cast<const CompositorPassShadowDesc&>(*node->GetPass(8).desc);
    EXPECT_EQ("dissolve", shadow.m_customVisitor);
    EXPECT_EQ("dissolve", shadow.m_shadowVisitor);
    EXPECT_EQ(3, shadow.m_lightIndex);
    EXPECT_EQ(1.5f, shadow.m_constBias);
    EXPECT_EQ(2.0f, shadow.m_slopeBias);
    EXPECT_EQ("main_camera", shadow.m_parentCamera);
    EXPECT_EQ(5, shadow.m_rgStart);

    // A custom pass keeps its whole block, even after a malformed line.
    const auto& custom = static_cast<const CompositorPassCustomDesc&>(*node->GetPass(9).desc);
    EXPECT_EQ("ambient_occlusion", custom.m_typeName);
    EXPECT_EQ("2", custom.m_properties.GetValue("radius", ""));
    EXPECT_EQ("1 gbuffer", custom.m_properties.GetValue("input", ""));
    EXPECT_EQ(3u, custom.m_properties.ChildCount());

    const auto& quad = static_cast<const CompositorPassQuadDesc&>(*node->GetPass(10).desc);
    EXPECT_EQ("blit", quad.m_material);
    EXPECT_EQ("main_camera", quad.m_textureCamera);
    EXPECT_EQ("compute_material",
              static_cast<const CompositorPassComputeDesc&>(*node->GetPass(11).desc).m_material);
    EXPECT_EQ(IdString("main_camera"),
              static_cast<const CompositorPassDeferredLightsDesc&>(*node->GetPass(12).desc).m_camera);

    // The second "forms" block failed; the first is unchanged.
    EXPECT_EQ(1, Count(logs, "Compositor node 'forms' already exists."));
    // A bad "in" ends its block; the line before it stays.
    const CompositorNodeDesc* badInput = m_db.FindNodeDesc("bad_input");
    ASSERT_NE(nullptr, badInput);
    ASSERT_EQ(1u, badInput->m_inputs.size());
    EXPECT_EQ("first", badInput->m_inputs[0].name);
    // nodes.compositor, selectors.compositor and graphs.compositor failed blocks.
    EXPECT_EQ(3, Count(logs, "Compositor script parsing failed "));
    EXPECT_EQ(1, Count(logs, "Compositor script parsing failed nodes.compositor"));
}

TEST_F(CompositorScriptTest, SelectorsGatherCandidatesAndPickThemByConfiguration)
{
    const std::string logs = Load("scripts");

    const CompositorNodeSelectorDesc* shadows = m_db.FindNodeSelectorDesc("shadows");
    ASSERT_NE(nullptr, shadows);
    ASSERT_EQ(3u, shadows->m_nodes.size());
    EXPECT_EQ("shadow_low", shadows->m_nodes[0]->m_name);
    EXPECT_EQ("shadow_high", shadows->m_nodes[1]->m_name);
    // A candidate named like an earlier node: the check is logged and the
    // earlier node is the candidate.
    EXPECT_EQ(m_db.FindNodeDesc("early"), shadows->m_nodes[2]);
    EXPECT_EQ(1, shadows->m_nodes[2]->GetTargetCount());
    EXPECT_EQ(1, Count(logs, "Compositor node 'early' already exists."));
    // "in" and "out" reach every candidate, wherever they stand.
    for (const CompositorNodeDesc* node : shadows->m_nodes)
    {
        ASSERT_FALSE(node->m_inputs.empty()) << node->m_name.c_str();
        EXPECT_EQ("scene_depth", node->m_inputs.front().name);
        EXPECT_EQ("shadow_map", node->m_outputs.back());
    }
    EXPECT_EQ("r_shadow_quality", shadows->m_configOption);
    EXPECT_EQ("shadow_high", shadows->m_optionNodes.at("high"));
    EXPECT_EQ(1, Count(logs, "Compositor node selector 'shadows' already exists."));
    EXPECT_EQ(nullptr, m_db.FindNodeDesc("never_made"));

    struct Case
    {
        const char* value;
        const char* node;
    };
    const Case cases[] = {{nullptr, "shadow_low"}, {"", "shadow_low"},       {"low", "shadow_low"},
                          {"high", "shadow_high"}, {"medium", "shadow_low"}, {"ghost", "shadow_low"}};
    for (const Case& c : cases)
    {
        Config config;
        if (c.value != nullptr)
            config.Set("r_shadow_quality", c.value);
        EXPECT_EQ(c.node, shadows->Select(&config)->m_name) << (c.value != nullptr ? c.value : "unset");
    }
    EXPECT_EQ("shadow_low", shadows->Select(nullptr)->m_name);

    // A selector without candidates selects nothing, with a log line.
    const CompositorNodeSelectorDesc* empty = m_db.FindNodeSelectorDesc("empty");
    ASSERT_NE(nullptr, empty);
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, empty->Select(nullptr));
        EXPECT_EQ(1, Count(capture.Take(), "Error : CompositorNodeSelectorDesc has no nodes"));
    }
    // A malformed "in" fails the selector after its candidates were read.
    const CompositorNodeSelectorDesc* badIn = m_db.FindNodeSelectorDesc("bad_in");
    ASSERT_NE(nullptr, badIn);
    ASSERT_EQ(1u, badIn->m_nodes.size());
    EXPECT_TRUE(badIn->m_nodes[0]->m_outputs.empty());
    EXPECT_EQ(2, Count(logs, "Parsing input failed, one or two arguments required"));
}

TEST_F(CompositorScriptTest, GraphsKeepTheirLinesUpToAMistake)
{
    const std::string logs = Load("scripts");

    const CompositorGraphDesc* order = m_db.FindGraphDesc("order");
    ASSERT_NE(nullptr, order);
    ASSERT_EQ(2, order->GetConnectionCount());
    // Tabs and runs of blanks separate like one blank.
    const CompositorGraphDesc::Connection& first = order->GetConnection(0);
    EXPECT_EQ("B", first.sourceNode);
    EXPECT_EQ("out", first.sourceOutput);
    EXPECT_EQ("A", first.destinationNode);
    EXPECT_EQ("in", first.destinationInput);
    EXPECT_EQ("C", order->GetConnection(1).destinationNode);
    ASSERT_EQ(3, order->GetContextCount());
    EXPECT_EQ("main", order->GetContext(0).context);
    EXPECT_EQ("A", order->GetContext(0).node);
    // Out of range: empty strings.
    const CompositorGraphDesc::Connection& outside = order->GetConnection(5);
    EXPECT_TRUE(outside.sourceNode.empty() && outside.sourceOutput.empty() &&
                outside.destinationNode.empty() && outside.destinationInput.empty());
    EXPECT_TRUE(order->GetContext(-1).node.empty());
    EXPECT_EQ(1, Count(logs, "Compositor graph 'order' already exists."));

    const CompositorGraphDesc* shortGraph = m_db.FindGraphDesc("short");
    ASSERT_NE(nullptr, shortGraph);
    EXPECT_EQ(0, shortGraph->GetConnectionCount());
    EXPECT_EQ(1, Count(logs, "Compositor connection requires 4 arguments"));
    const CompositorGraphDesc* badContext = m_db.FindGraphDesc("bad_context");
    ASSERT_NE(nullptr, badContext);
    EXPECT_EQ(1, badContext->GetContextCount());
    EXPECT_EQ(0, badContext->GetConnectionCount());
    EXPECT_EQ(1, Count(logs, "Compositor context requires 2 arguments"));
    EXPECT_NE(nullptr, m_db.FindGraphDesc("empty"));
}

TEST_F(CompositorScriptTest, AFailedFileIsNamedAndEmptyFilesAddNothing)
{
    const std::string logs = Load("broken");
    EXPECT_EQ(1, Count(logs, "Compositor script parsing failed broken.compositor"));
    ASSERT_NE(nullptr, m_db.FindGraphDesc("broken"));
    EXPECT_EQ(0, m_db.FindGraphDesc("broken")->GetConnectionCount());

    CompositorDescDb fresh;
    CompositorScriptParser parser;
    PTree tree;
    tree.AddChild("NotACompositor", "x").AddChild("rt", "x 1 1 y PF_R8G8B8");
    EXPECT_TRUE(parser.Parse(fresh, tree));
    EXPECT_TRUE(parser.Parse(fresh, PTree()));
    EXPECT_EQ(nullptr, fresh.FindNodeDesc("x"));
}

TEST(CompositorDescDbTest, NamesAreUniquePerKindAndDescriptionsStayPut)
{
    CompositorDescDb db;
    CompositorNodeDesc* node = db.CreateNodeDesc("shared");
    ASSERT_NE(nullptr, node);
    node->AddOutput("kept");
    EXPECT_EQ(nullptr, db.CreateNodeDesc("shared"));
    EXPECT_EQ((Vector<UtfString>{"kept"}), db.FindNodeDesc("shared")->m_outputs);
    // A selector and a graph may share a node's name.
    EXPECT_NE(nullptr, db.CreateNodeSelectorDesc("shared"));
    EXPECT_NE(nullptr, db.CreateGraphDesc("shared"));
    EXPECT_EQ(nullptr, db.CreateGraphDesc("shared"));
    // Later insertions do not move a description.
    for (int32_t i = 0; i < 100; ++i)
        db.CreateNodeDesc(UtfString(std::to_string(i).c_str()));
    EXPECT_EQ(node, db.FindNodeDesc("shared"));

    EXPECT_EQ(nullptr, CompositorDescDb::GetInstance());
    CompositorDescDb::CreateInstance();
    EXPECT_NE(nullptr, CompositorDescDb::GetInstance());
    CompositorDescDb::DestroyInstance();
    EXPECT_EQ(nullptr, CompositorDescDb::GetInstance());
}

TEST(CompositorScriptParserTest, PixelFormatsByNameInAnyCase)
{
    EXPECT_EQ(Ogre::PF_DEPTH, CompositorScriptParser::ParsePixelFormat("PF_DEPTH"));
    EXPECT_EQ(Ogre::PF_DEPTH, CompositorScriptParser::ParsePixelFormat("pf_depth"));
    EXPECT_EQ(Ogre::PF_FLOAT32_R, CompositorScriptParser::ParsePixelFormat("pf_float32_r"));
    EXPECT_EQ(Ogre::PF_UNKNOWN, CompositorScriptParser::ParsePixelFormat("PF_DEPTHS"));
    EXPECT_EQ(Ogre::PF_UNKNOWN, CompositorScriptParser::ParsePixelFormat(""));
}
} // namespace
