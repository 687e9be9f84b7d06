// labels: unit
// The game's compositor building blocks without drawing: which pass or
// visitor each custom type, visitor name and anti-aliasing setting gives,
// the passes' numbers from their script blocks and defaults, their console
// commands (printing and queued changes), the targets the temporal pass adds
// to its node, the FXAA tuning in its shared parameter set, and the
// dissolve techniques the game's material loader adds.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/core/MaterialConsoleCommands.h"
#include "tarvik/graphics/DissolveTechniqueGenerators.h"
#include "tarvik/graphics/DissolveVisitors.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "tarvik/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "tarvik/graphics/compositor/CompositorPassFXAA.h"
#include "tarvik/graphics/compositor/GFSDK_HBAOPass.h"
#include "tarvik/graphics/compositor/GFSDK_TXAAPass.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Varn::CompositorNode;
using Varn::CompositorPass;
using Varn::CompositorPassCustomDesc;
using Varn::CompositorPassQuad;
using Varn::CompositorPassQuadDesc;
using Varn::CompositorPassRenderSceneDesc;
using Varn::CompositorPassShadowDesc;
using Varn::CompositorRenderTargetDesc;
using Varn::Config;
using Varn::Console;
using Varn::ConsoleOutput;
using Varn::IdString;
using Varn::IntrusivePtr;
using Varn::PTree;
using Varn::QueueRenderableVisitor;
using Varn::UtfString;

class CompositorPassLines : public ConsoleOutput
{
public:
    CompositorPassLines() { Console::Instance().RegisterOutput(this); }
    ~CompositorPassLines() override { Console::Instance().UnregisterOutput(this); }
    void OnLine(const UtfString& line) override { lines.emplace_back(line.c_str()); }
    std::vector<std::string> lines;
};

class CompositorPassTest : public ::testing::Test
{
protected:
    CompositorPassTest() : m_config(Config::Acquire())
    {
        Ogre::MaterialManager::getSingleton().initialise();
        // Changes run where the console queues them; the test keeps the
        // queue so that it can tell a queued change from an applied one.
        Tarvik::SetMaterialCommandQueue([this](std::function<void()> change) { m_queued.push_back(change); });
    }
    ~CompositorPassTest() override
    {
        Tarvik::SetMaterialCommandQueue(Tarvik::MaterialCommandQueue());
        m_config = nullptr;
        Config::Release();
    }

    void RunQueued()
    {
        for (const std::function<void()>& change : m_queued)
            change();
        m_queued.clear();
    }

    static CompositorPassCustomDesc Custom(const char* type)
    {
        CompositorPassCustomDesc desc;
        desc.m_typeName = type;
        desc.m_properties.PutValue("camera", "camera_0");
        return desc;
    }

    // Quad passes make cameras, which need a buffer manager.
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers{new Ogre::DefaultHardwareBufferManager()};
    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<Config> m_config;
    std::vector<std::function<void()>> m_queued;
    Tarvik::CompositorBuildingBlocksFactory m_factory;
};

TEST_F(CompositorPassTest, AntiAliasingFollowsTheSettingExactly)
{
    CompositorPassCustomDesc desc = Custom("anti_aliasing");
    desc.SetInput(0, IdString("lit"), 0);
    desc.SetInput(1, IdString("gbuffer"), 3);
    desc.m_viewport[2] = 0.5f;
    struct Row
    {
        const char* setting; // null: the key is absent
        const char* material; // null: the temporal pass
        bool fxaa;
    };
    const Row rows[] = {
        {nullptr, "blit_texture", false}, {"none", "blit_texture", false}, {"", "blit_texture", false},
        {"FXAA", "blit_texture", false},  {"Txaa", "blit_texture", false}, {"fxaa", "fxaa", true},
        {"txaa", nullptr, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.setting != nullptr ? row.setting : "(absent)");
        if (row.setting != nullptr)
            m_config->Set("r_anti_aliasing", row.setting);
        IntrusivePtr<CompositorPass> pass = m_factory.CreatePass(desc);
        ASSERT_TRUE(pass);
        if (row.material == nullptr)
        {
            EXPECT_NE(nullptr, dynamic_cast<Tarvik::GFSDK_TXAAPass*>(pass.get()));
            continue;
        }
        auto* quad = dynamic_cast<CompositorPassQuad*>(pass.get());
        ASSERT_NE(nullptr, quad);
        EXPECT_EQ(row.fxaa, dynamic_cast<Tarvik::CompositorPassFXAA*>(pass.get()) != nullptr);
        EXPECT_EQ(UtfString(row.material), quad->GetQuadDesc().m_material);
        EXPECT_TRUE(quad->GetQuadDesc().m_textureCamera.empty());
        EXPECT_EQ(0.5f, quad->GetQuadDesc().m_viewport[2]);
        ASSERT_EQ(2u, quad->GetQuadDesc().m_inputs.size());
        EXPECT_EQ(IdString("gbuffer"), quad->GetQuadDesc().m_inputs.at(1).name);
        EXPECT_EQ(3u, quad->GetQuadDesc().m_inputs.at(1).surface);
    }
}

TEST_F(CompositorPassTest, UnknownTypesAndVisitorNamesGiveNothing)
{
    EXPECT_NE(nullptr, dynamic_cast<Tarvik::GFSDK_HBAOPass*>(m_factory.CreatePass(Custom("ambient_occlusion")).get()));
    for (const char* type : {"Ambient_occlusion", "ambient_occlusion ", "ambient_occlusio", "anti-aliasing", ""})
        EXPECT_EQ(nullptr, m_factory.CreatePass(Custom(type))) << type;
    // Built-in descriptions are never the game's.
    EXPECT_EQ(nullptr, m_factory.CreatePass(CompositorPassQuadDesc()));

    CompositorPassShadowDesc shadow;
    shadow.m_constBias = 2.5f;
    shadow.m_slopeBias = 1.5f;
    IntrusivePtr<QueueRenderableVisitor> dissolve =
        m_factory.CreateVisitor(CompositorPassRenderSceneDesc(), "debris_dissolve_visitor");
    EXPECT_NE(nullptr, dynamic_cast<Tarvik::QueueDebrisDissolveRenderableVisitor*>(dissolve.get()));
    IntrusivePtr<QueueRenderableVisitor> shadowDissolve =
        m_factory.CreateShadowVisitor(shadow, "debris_shadow_dissolve_visitor");
    auto* shadowVisitor = dynamic_cast<Tarvik::QueueDebrisShadowDissolveRenderableVisitor*>(shadowDissolve.get());
    ASSERT_NE(nullptr, shadowVisitor);
    EXPECT_EQ(2.5f, shadowVisitor->GetConstBias());
    EXPECT_EQ(1.5f, shadowVisitor->GetSlopeBias());
    // Each name belongs to its kind of pass only.
    EXPECT_EQ(nullptr, m_factory.CreateVisitor(CompositorPassRenderSceneDesc(), "debris_shadow_dissolve_visitor"));
    EXPECT_EQ(nullptr, m_factory.CreateShadowVisitor(shadow, "debris_dissolve_visitor"));
    EXPECT_EQ(nullptr, m_factory.CreateVisitor(CompositorPassRenderSceneDesc(), "Debris_dissolve_visitor"));
}

TEST_F(CompositorPassTest, OcclusionReadsItsBlockAndFallsBack)
{
    CompositorPassCustomDesc desc = Custom("ambient_occlusion");
    desc.m_properties.PutValue("hbaop.radius", "3.5");
    desc.m_properties.PutValue("hbaop.bias", "not a number");
    // A flat key with a dot in its name is no path.
    desc.m_properties.AddChild("hbaop.exponent", "7");
    desc.m_properties.GetOrAddChild("hbaop").AddChild("large_scale", "1.25");
    Tarvik::GFSDK_HBAOPass pass(desc);
    using P = Tarvik::GFSDK_HBAOPass;
    EXPECT_EQ(3.5f, pass.GetParameter(P::RADIUS));
    EXPECT_EQ(0.0f, pass.GetParameter(P::BIAS));
    EXPECT_EQ(2.0f, pass.GetParameter(P::EXPONENT));
    EXPECT_EQ(4.0f, pass.GetParameter(P::SHARPNESS));
    EXPECT_EQ(0.2f, pass.GetParameter(P::SMALL_SCALE));
    EXPECT_EQ(1.25f, pass.GetParameter(P::LARGE_SCALE));
    EXPECT_EQ(UtfString("camera_0"), pass.GetCameraName());

    const auto& ids = pass.GetCommands().GetCommandIds();
    const std::vector<std::string> names = {"hbaop.radius",    "hbaop.bias",        "hbaop.exponent",
                                            "hbaop.sharpness", "hbaop.small_scale", "hbaop.large_scale"};
    ASSERT_EQ(names.size(), ids.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], ids[i].first);

    // Without a camera key: "camera_0"; with one, that camera.
    CompositorPassCustomDesc other;
    other.m_typeName = "ambient_occlusion";
    EXPECT_EQ(UtfString("camera_0"), Tarvik::GFSDK_HBAOPass(other).GetCameraName());
    other.m_properties.PutValue("camera", "camera_1");
    EXPECT_EQ(UtfString("camera_1"), Tarvik::GFSDK_HBAOPass(other).GetCameraName());

    uint32_t viewport[4];
    desc.m_viewport[2] = 0.5f;
    Tarvik::GFSDK_HBAOPass half(desc);
    half.GetInputViewport(1920, 1080, viewport);
    EXPECT_EQ(0u, viewport[0]);
    EXPECT_EQ(0u, viewport[1]);
    EXPECT_EQ(960u, viewport[2]);
    EXPECT_EQ(1080u, viewport[3]);
}

TEST_F(CompositorPassTest, ParameterCommandsPrintAndChangeOnTheRenderThread)
{
    CompositorPassLines printed;
    {
        Tarvik::GFSDK_TXAAPass pass(Custom("anti_aliasing"));
        using P = Tarvik::GFSDK_TXAAPass;
        EXPECT_EQ(16.0f, pass.GetParameter(P::MOTION_LIMIT));
        EXPECT_EQ(0.0f, pass.GetParameter(P::MOTION_OFFSET_X));
        EXPECT_EQ(0.0f, pass.GetParameter(P::MOTION_OFFSET_Y));
        EXPECT_EQ(0.75f, pass.GetParameter(P::FEEDBACK_WEIGHT));
        EXPECT_EQ(0.75f, pass.GetParameter(P::FEEDBACK_CLIPPED_WEIGHT));
        EXPECT_EQ(0u, pass.GetFrameCount());
        EXPECT_EQ(Ogre::Matrix4::IDENTITY, pass.GetPreviousViewProjection());

        Console::Instance().Execute("txaa.feedback_weight 0.9");
        // Queued for the render thread: unchanged until it runs.
        EXPECT_EQ(0.75f, pass.GetParameter(P::FEEDBACK_WEIGHT));
        ASSERT_EQ(1u, m_queued.size());
        RunQueued();
        EXPECT_EQ(0.9f, pass.GetParameter(P::FEEDBACK_WEIGHT));
        Console::Instance().Execute("txaa.feedback_weight");
        ASSERT_FALSE(printed.lines.empty());
        EXPECT_EQ("0.899999976", printed.lines.back());
        Console::Instance().Execute("txaa.motion_limit");
        EXPECT_EQ("16", printed.lines.back());

        // A change still queued when the pass goes touches nothing freed.
        Console::Instance().Execute("txaa.motion_limit 4");
    }
    RunQueued();
    const size_t before = printed.lines.size();
    Console::Instance().Execute("txaa.motion_limit");
    EXPECT_EQ(before, printed.lines.size()) << "the command went with its pass";
    EXPECT_TRUE(m_queued.empty());

    EXPECT_EQ("nan", Tarvik::FormatPassParameter(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ("-inf", Tarvik::FormatPassParameter(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ("2", Tarvik::FormatPassParameter(2.0f));
}

TEST_F(CompositorPassTest, TemporalPassAddsItsTargetsToTheNode)
{
    CompositorNode node(IdString("present"));
    CompositorRenderTargetDesc output("aa", 1.0f, 1.0f, 1);
    output.AddTexture("aa", Ogre::PF_FLOAT16_RGBA);
    node.AddTarget(output);
    CompositorPassCustomDesc desc = Custom("anti_aliasing");
    desc.SetInput(0, IdString("lit"), 0);
    m_config->Set("r_anti_aliasing", "txaa");
    IntrusivePtr<CompositorPass> pass = m_factory.CreatePass(desc);
    ASSERT_TRUE(node.AddPass(IdString("aa"), pass));
    auto* txaa = static_cast<Tarvik::GFSDK_TXAAPass*>(pass.get());
    ASSERT_NE(nullptr, txaa->GetMotionVectorsTarget());
    ASSERT_NE(nullptr, txaa->GetFeedbackTarget());
    EXPECT_EQ(txaa->GetMotionVectorsTarget(), node.GetRenderTarget(IdString("TXAAMotionVectors")).get());
    EXPECT_EQ(txaa->GetFeedbackTarget(), node.GetRenderTarget(IdString("TXAAFeedbackTarget")).get());
    EXPECT_EQ(Ogre::PF_FLOAT16_GR, txaa->GetMotionVectorsTarget()->GetDesc().GetTexture(0).format);
    EXPECT_EQ(Ogre::PF_FLOAT16_RGBA, txaa->GetFeedbackTarget()->GetDesc().GetTexture(0).format);
    EXPECT_EQ(1.0f, txaa->GetFeedbackTarget()->GetDesc().m_width);

    // Without an input 0 there is nothing to resolve: no targets, no drawing.
    CompositorNode bare(IdString("bare"));
    bare.AddTarget(output);
    IntrusivePtr<CompositorPass> lone(new Tarvik::GFSDK_TXAAPass(Custom("anti_aliasing")));
    ASSERT_TRUE(bare.AddPass(IdString("aa"), lone));
    EXPECT_EQ(nullptr, static_cast<Tarvik::GFSDK_TXAAPass*>(lone.get())->GetFeedbackTarget());
    EXPECT_EQ(1, bare.GetOwnTargetCount());
}

TEST_F(CompositorPassTest, FxaaTuningLivesInTheSharedSet)
{
    // The render system's program manager stands in for the one GL makes.
    std::unique_ptr<Ogre::GpuProgramManager> programs;
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        programs.reset(new Ogre::GpuProgramManager());
    CompositorPassCustomDesc desc = Custom("anti_aliasing");
    desc.SetInput(0, IdString("lit"), 0);
    m_config->Set("r_anti_aliasing", "fxaa");
    // The first pass makes the set when there is none.
    Ogre::GpuProgramManager& manager = Ogre::GpuProgramManager::getSingleton();
    if (manager.getAvailableSharedParameters().count("fxaa_shared_params") == 0)
    {
        IntrusivePtr<CompositorPass> first = m_factory.CreatePass(desc);
        ASSERT_EQ(1u, manager.getAvailableSharedParameters().count("fxaa_shared_params"));
    }
    Ogre::GpuSharedParametersPtr set = manager.getSharedParameters("fxaa_shared_params");
    const auto value = [&set](const char* name)
    { return *set->getFloatPointer(set->getConstantDefinition(name).physicalIndex); };

    desc.m_properties.PutValue("fxaa.disp_range", "4");
    {
        IntrusivePtr<CompositorPass> pass = m_factory.CreatePass(desc);
        auto* fxaa = dynamic_cast<Tarvik::CompositorPassFXAA*>(pass.get());
        ASSERT_NE(nullptr, fxaa);
        EXPECT_EQ(4.0f, value("cAdjDispRange"));
        EXPECT_EQ(0.0078125f, value("cAdjLowerThreshold"));
        EXPECT_EQ(0.125f, value("cAdjNormScaleFactor"));
        ASSERT_EQ(3u, fxaa->GetCommands().GetCommandIds().size());

        CompositorPassLines printed;
        Console::Instance().Execute("fxaa.normal_scale");
        EXPECT_TRUE(printed.lines.empty());
        EXPECT_TRUE(m_queued.empty());
        Console::Instance().Execute("fxaa.normal_scale 0.5");
        EXPECT_EQ(0.125f, value("cAdjNormScaleFactor"));
        RunQueued();
        EXPECT_EQ(0.5f, value("cAdjNormScaleFactor"));
    }
    // Gone with the pass; a new pass registers them again.
    Console::Instance().Execute("fxaa.normal_scale 0.25");
    EXPECT_TRUE(m_queued.empty());
    desc.m_properties = PTree();
    IntrusivePtr<CompositorPass> again = m_factory.CreatePass(desc);
    EXPECT_EQ(8.0f, value("cAdjDispRange"));
    Console::Instance().Execute("fxaa.normal_scale 0.25");
    EXPECT_EQ(1u, m_queued.size());
    RunQueued();
    EXPECT_EQ(0.25f, value("cAdjNormScaleFactor"));
    again = nullptr;
}

// A material with one technique of that name whose pass has those texture units.
Ogre::MaterialPtr DissolveTestMaterial(const char* name, std::initializer_list<const char*> techniques,
                                      std::initializer_list<const char*> units)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
    material->removeAllTechniques();
    for (const char* technique : techniques)
    {
        Ogre::Technique* made = material->createTechnique();
        made->setName(technique);
        Ogre::Pass* pass = made->createPass();
        for (const char* unit : units)
            pass->createTextureUnitState()->setName(unit);
    }
    return material;
}

size_t CountTechniques(const Ogre::Material& material, const char* name)
{
    size_t count = 0;
    for (const Ogre::Technique* technique : material.getTechniques())
        if (technique->getName() == name)
            ++count;
    return count;
}

TEST_F(CompositorPassTest, DissolveTechniquesAreAddedOnceToGBufferMaterials)
{
    // The engine's builders make programs of the render system's manager.
    std::unique_ptr<Ogre::GpuProgramManager> programs;
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        programs.reset(new Ogre::GpuProgramManager());
    // Templates that name a diffuse map (the material's) and a dissolve map
    // (their own).
    DissolveTestMaterial("dissolve", {"diffuse", "diffuse_skinned", "normal_specular"}, {"diffuse", "dissolve"});
    DissolveTestMaterial("shadow_dissolve", {"dissolve", "dissolve_alpha_test", "dissolve_skinned"},
                         {"diffuse", "dissolve"});
    {
        Tarvik::MaterialLoader loader;
        loader.Attach();
        ASSERT_NE(nullptr, Tarvik::MaterialLoader::GetDissolveGenerator());
        ASSERT_NE(nullptr, Tarvik::MaterialLoader::GetShadowDissolveGenerator());

        // Drawn into the G-buffer with a diffuse map: both of each.
        Ogre::MaterialPtr wreck = DissolveTestMaterial("test_wreck", {"forward", "deferred"}, {"diffuse"});
        wreck->getTechnique(0)->getPass(0)->setAlphaRejectFunction(Ogre::CMPF_GREATER);
        wreck->getTechnique(0)->getPass(0)->setDepthBias(3.0f);
        Varn::MaterialLoader::AddEngineTechniques(*wreck);
        Varn::MaterialLoader::AddEngineTechniques(*wreck);
        EXPECT_EQ(1u, CountTechniques(*wreck, "dissolve"));
        EXPECT_EQ(1u, CountTechniques(*wreck, "dissolve_skinned"));
        EXPECT_EQ(1u, CountTechniques(*wreck, "shadow_dissolve"));
        // The template has no alpha-tested skinned technique: none is made.
        EXPECT_EQ(0u, CountTechniques(*wreck, "shadow_dissolve_skinned"));
        const Ogre::Technique* dissolve = Varn::FindTechnique(*wreck, "dissolve");
        ASSERT_NE(nullptr, dissolve);
        EXPECT_EQ("dissolve", dissolve->getSchemeName());
        // The material's own states and units.
        EXPECT_EQ(3.0f, dissolve->getPass(0)->getDepthBiasConstant());
        EXPECT_NE(nullptr, dissolve->getPass(0)->getTextureUnitState("diffuse"));
        EXPECT_EQ("shadow_dissolve", Varn::FindTechnique(*wreck, "shadow_dissolve")->getSchemeName());

        // Normal and specular maps choose the other template, which has no
        // skinned form.
        Ogre::MaterialPtr hull =
            DissolveTestMaterial("test_hull", {"forward", "deferred"}, {"diffuse", "normal", "specular"});
        Varn::MaterialLoader::AddEngineTechniques(*hull);
        EXPECT_EQ(1u, CountTechniques(*hull, "dissolve"));
        EXPECT_EQ(0u, CountTechniques(*hull, "dissolve_skinned"));
        // Only a normal map: the template lacks "normal", so nothing.
        Ogre::MaterialPtr plate = DissolveTestMaterial("test_plate", {"forward", "deferred"}, {"normal"});
        Varn::MaterialLoader::AddEngineTechniques(*plate);
        EXPECT_EQ(0u, CountTechniques(*plate, "dissolve"));

        // Not drawn into the G-buffer: nothing.
        Ogre::MaterialPtr glass = DissolveTestMaterial("test_glass", {"forward"}, {"diffuse"});
        Varn::MaterialLoader::AddEngineTechniques(*glass);
        EXPECT_EQ(0u, CountTechniques(*glass, "dissolve"));
        EXPECT_EQ(0u, CountTechniques(*glass, "shadow_dissolve"));
    }
    // Gone with the last attachment.
    EXPECT_EQ(nullptr, Tarvik::MaterialLoader::GetDissolveGenerator());
    Ogre::MaterialPtr late = DissolveTestMaterial("test_late", {"forward", "deferred"}, {"diffuse"});
    Varn::MaterialLoader::AddEngineTechniques(*late);
    EXPECT_EQ(0u, CountTechniques(*late, "dissolve"));
    Ogre::MaterialManager::getSingleton().removeAll();
}
} // namespace
