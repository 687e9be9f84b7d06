// labels: display
// The data's generated programs on Ogre's OpenGL 3+ render system: every
// G-buffer, depth, outline and particle program compiles; the engine's
// automatic parameters reach a compiled program's constants; a cube with a
// "gbuffer" material draws its generated technique.
#include <gtest/gtest.h>

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/renderer/AutoParamDataSource.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>
#include <OgreGpuProgramManager.h>
#include <OgreRectangle2D.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace Varn;

const std::string DATA = VARN_TEST_DATA_DIR "/../../data/data";

// Ogre's complaints while the data compiles: errors, and parameters that
// the programs lack.
class ComplaintLog : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override
    {
        for (const char* mark : {"does not exist", "Compiler error", "GLSL compile", "GLSL link",
                                 "failed to compile", "not found", "Invalid"})
        {
            if (message.find(mark) != Ogre::String::npos)
            {
                text += message + "\n";
                return;
            }
        }
    }
    std::string text;
};

class GBufferProgramsTest : public ::testing::Test
{
protected:
    GBufferProgramsTest() : m_ogre("gbuffer-programs", Ogre::ColourValue(0, 0, 1, 1), 64, 64)
    {
        Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&m_complaints);
        // The sample textures are PNG files.
        m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        m_translators.reset(new EngineMaterialTranslators());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GBUFFER_RESOURCE_GROUP, false);
        groups.addResourceLocation(DATA + "/materials/deferred", "FileSystem", GBUFFER_RESOURCE_GROUP);
        groups.addResourceLocation(DATA + "/materials", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(DATA + "/models", "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseAllResourceGroups();
    }
    ~GBufferProgramsTest() override
    {
        Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&m_complaints);
        Ogre::MaterialManager::getSingleton().removeAll();
        Ogre::MeshManager::getSingleton().removeAll();
        m_translators.reset();
    }

    // Loads the program and says what is wrong with it; empty when it
    // compiled.
    static std::string ProgramProblem(const std::string& name, const std::string& group)
    {
        Ogre::GpuProgramPtr program = Ogre::GpuProgramManager::getSingleton().getByName(name, group);
        if (!program)
            return name + " is not declared";
        program->load();
        if (program->hasCompileError() || !program->isSupported())
            return name + " does not compile";
        return std::string();
    }

    VarnTest::StockGlOgre m_ogre;
    ComplaintLog m_complaints;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
};

TEST_F(GBufferProgramsTest, EveryProgramCompiles)
{
    GBufferTechniqueGenerator generator;
    std::set<std::string> programs;
    for (const GBufferTechniqueGenerator::Entry& entry : generator.GetTable())
    {
        const Ogre::Pass& pass = *entry.material->getTechnique(0)->getPass(0);
        programs.insert(pass.getVertexProgramName());
        programs.insert(pass.getFragmentProgramName());
    }
    ASSERT_EQ(programs.size(), 74u);
    for (const std::string& name : programs)
        EXPECT_EQ(ProgramProblem(name, GBUFFER_RESOURCE_GROUP), "");
    // Every generated material has its one technique supported: its two
    // programs compiled and link.
    for (const GBufferTechniqueGenerator::Entry& entry : generator.GetTable())
    {
        entry.material->load();
        EXPECT_EQ(entry.material->getSupportedTechniques().size(), 1u) << entry.material->getName();
    }

    const char* const others[] = {"depth_vp",
                                  "depth_skinned_vp",
                                  "depth_fp",
                                  "depth_alpha_test_fp",
                                  "depth_dissolve_fp",
                                  "depth_dissolve_alpha_test_fp",
                                  "depth_dissolve_alpha_test_two_tex_blend_fp",
                                  "outline_vp",
                                  "outline_skinned_vp",
                                  "outline_fp",
                                  "particle_billboard_vp",
                                  "particle_ribbon_vp",
                                  "particle_ribbon_gp"};
    for (const char* name : others)
        EXPECT_EQ(ProgramProblem(name, Ogre::RGN_DEFAULT), "");
    for (bool facing : {true, false})
        for (uint8_t type = 0; type < 5; ++type)
            for (uint8_t rotation = 0; rotation < 2; ++rotation)
                EXPECT_EQ(ProgramProblem(
                              "particle_billboard_" +
                                  ParticleTechniqueBuilder::GetTechniqueName(facing, type, rotation) + "_gp",
                              Ogre::RGN_DEFAULT),
                          "");
    // The skinned programs ask for the blend indices and weights.
    Ogre::GpuProgramPtr skinned = Ogre::GpuProgramManager::getSingleton().getByName(
        "deferred_gbuffer_skinned_nmap_vp", GBUFFER_RESOURCE_GROUP);
    ASSERT_TRUE(skinned);
    EXPECT_TRUE(skinned->isSkeletalAnimationIncluded());
    EXPECT_EQ(m_complaints.text, "");
}

TEST_F(GBufferProgramsTest, EffectProgramsReadTheEffectConstants)
{
    // The beam and tracer materials: the game writes cUVScale, cGlowFactor
    // and cAlpha per renderable; each program compiles and declares those it
    // reads, so that the draw can hand them on.
    struct Case
    {
        const char* program;
        std::vector<const char*> constants;
    };
    const Case cases[] = {{"fx_beam_vp", {"cUVScale"}},
                          {"fx_beam_fp", {"cAlpha", "cGlowFactor"}},
                          {"fx_tracer_fp", {"cAlpha", "cGlowFactor"}}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(ProgramProblem(c.program, Ogre::RGN_DEFAULT), "");
        Ogre::GpuProgramPtr program = Ogre::GpuProgramManager::getSingleton().getByName(c.program, Ogre::RGN_DEFAULT);
        Ogre::GpuProgramParametersSharedPtr params = program->createParameters();
        for (const char* name : c.constants)
            EXPECT_NE(nullptr, params->_findNamedConstantDefinition(name, false)) << c.program << " " << name;
    }
    for (const char* name : {"fx/beam", "fx/tracer"})
    {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name);
        ASSERT_TRUE(material) << name;
        material->load();
        EXPECT_EQ(material->getSupportedTechniques().size(), 1u) << name;
    }
    EXPECT_EQ(m_complaints.text, "");
}

TEST_F(GBufferProgramsTest, EngineRowsReachCompiledConstants)
{
    GBufferTechniqueGenerator generator;
    const Ogre::MaterialPtr gbuffer = generator.FindMaterial(GBUFFER_DISSOLVE_MAP);
    ASSERT_TRUE(gbuffer);
    gbuffer->load();
    Ogre::Pass& pass = *gbuffer->getTechnique(0)->getPass(0);
    PassValues values;
    values.dissolveColour = Ogre::ColourValue(0.25f, 0.5f, 0.75f, 2.5f);
    SetPassValues(pass, values);
    pass.setAlphaRejectValue(128);
    ASSERT_TRUE(pass.hasFragmentProgram());
    Ogre::GpuProgramParametersSharedPtr params = pass.getFragmentProgramParameters();
    // The program file's "surface_dissolve_colour" became a custom binding of
    // that row.
    bool found = false;
    for (const Ogre::GpuProgramParameters::AutoConstantEntry& entry : params->getAutoConstantList())
    {
        uint32_t type = 0;
        uint32_t extra = 0;
        found = found || (entry.paramType == Ogre::GpuProgramParameters::ACT_CUSTOM &&
                          DecodeEngineAutoParam(entry.data, type, extra) && type == AUTO_SURFACE_DISSOLVE_COLOUR);
    }
    EXPECT_TRUE(found);

    AutoParamDataSource source;
    Ogre::Rectangle2D quad(true);
    Ogre::Camera* camera = m_ogre.Scene()->getCamera("camera");
    source.SetCurrentRenderable(&quad);
    source.SetWorldMatrices(&Ogre::Affine3::IDENTITY, 1);
    source.setCurrentCamera(camera, false);
    source.setCurrentPass(&pass);
    source.setCurrentViewport(m_ogre.Window()->getViewport(0));
    source.setCurrentRenderTarget(m_ogre.Window());
    source.UpdateAutoParams(*params, Ogre::GPV_ALL);
    const Ogre::GpuConstantDefinition& dissolve = params->getConstantDefinition("dissolveColour");
    const Ogre::GpuConstantDefinition& alpha = params->getConstantDefinition("alphaReject");
    EXPECT_EQ(params->getFloatPointer(dissolve.physicalIndex)[1], 0.5f);
    EXPECT_EQ(params->getFloatPointer(dissolve.physicalIndex)[3], 2.5f);
    EXPECT_EQ(*params->getFloatPointer(alpha.physicalIndex), 0.5f);
    source.setCurrentPass(nullptr);
}

TEST_F(GBufferProgramsTest, GeneratedTechniqueDrawsTheCube)
{
    GBufferTechniqueGenerator generator;
    ShadowTechniqueBuilder shadow(Ogre::MaterialManager::getSingleton().getByName("depth"));
    OutlineTechniqueBuilder outline(Ogre::MaterialManager::getSingleton().getByName("outline"));
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("gbuffer_sample_diffuse");
    ASSERT_TRUE(material);
    material->load();
    generator.BuildTechniques(material);
    shadow.BuildTechniques(material);
    outline.BuildTechniques(material);
    ASSERT_EQ(material->getNumTechniques(), 7u);
    // The added techniques are ready to draw on a loaded material.
    for (const char* name : {"deferred", "shadow", "outline"})
        EXPECT_TRUE(FindTechnique(*material, name)->isSupported()) << name;

    Ogre::SceneManager* scene = m_ogre.Scene();
    Ogre::Entity* cube = scene->createEntity("cube", "sample_cube.mesh", Ogre::RGN_DEFAULT);
    cube->setMaterial(material);
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(cube);
    Ogre::Camera* camera = scene->getCamera("camera");
    camera->getParentSceneNode()->setPosition(0, 0, 2);
    camera->getParentSceneNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    // The G-buffer scheme: the first colour target (albedo) lands in the
    // window.
    Ogre::Viewport* viewport = m_ogre.Window()->getViewport(0);
    viewport->setMaterialScheme(GBUFFER_SCHEME);
    m_ogre.Root()->renderOneFrame();
    m_ogre.Root()->renderOneFrame();
    std::vector<uint8_t> rgb(64 * 64 * 3, 0);
    Ogre::PixelBox box(64, 64, 1, Ogre::PF_BYTE_RGB, rgb.data());
    m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, 64, 64), box, Ogre::RenderTarget::FB_BACK);
    const std::string shot = VarnTest::MakeTempDir("gbuffer-cube") + "/deferred.png";
    VarnTest::SaveWindowPng(*m_ogre.Window(), shot);
    const auto pixel = [&](int x, int y)
    {
        const uint8_t* p = &rgb[(size_t(y) * 64 + size_t(x)) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const auto near = [](const std::vector<int>& a, const std::vector<int>& b)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 6)
                return false;
        return true;
    };
    // The cube's face fills the middle with the checker of the diffuse
    // map (times a white surface), its two colours side by side; the
    // corners keep the background.
    const std::vector<int> left = pixel(22, 18);
    const std::vector<int> right = pixel(42, 18);
    EXPECT_TRUE(near(left, {230, 200, 120}) || near(left, {200, 120, 40}))
        << left[0] << " " << left[1] << " " << left[2] << " in " << shot;
    EXPECT_TRUE(near(right, {230, 200, 120}) || near(right, {200, 120, 40}))
        << right[0] << " " << right[1] << " " << right[2] << " in " << shot;
    EXPECT_NE(left, right) << shot;
    EXPECT_TRUE(near(pixel(1, 1), {0, 0, 255})) << shot;
    scene->destroyEntity(cube);
}
} // namespace
