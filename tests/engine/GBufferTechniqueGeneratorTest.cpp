// The G-buffer technique generator on a root with no render system: its
// table of generated materials and programs, the names a feature mask
// gives, and the techniques it adds to materials of each kind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "TechniqueFixture.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"

#include <OgreGpuProgramManager.h>
#include <OgreTextureUnitState.h>

#include <set>
#include <string>

namespace
{
using namespace Varn;
using VarnTest::TechniqueFixture;

class GBufferTechniqueGeneratorTest : public ::testing::Test
{
protected:
    TechniqueFixture m_fixture;
};

TEST(GBufferNamesTest, MasksNameMaterialAndPrograms)
{
    struct Case
    {
        uint32_t mask;
        const char* material;
        const char* vertex;
        const char* fragment;
    };
    const Case cases[] = {
        {0x0, "deferred_gbuffer", "deferred_gbuffer_vp", "deferred_gbuffer_fp"},
        // Skinning wins over vertex colour and leaves the fragment program alone.
        {0x5, "deferred_gbuffer_skinned", "deferred_gbuffer_skinned_vp", "deferred_gbuffer_fp"},
        {0x4, "deferred_gbuffer_vertex_color", "deferred_gbuffer_vertex_color_vp",
         "deferred_gbuffer_vertex_color_fp"},
        {0xA, "deferred_gbuffer_nsmap", "deferred_gbuffer_nmap_vp", "deferred_gbuffer_nsmap_fp"},
        {0xB, "deferred_gbuffer_skinned_nsmap", "deferred_gbuffer_skinned_nmap_vp",
         "deferred_gbuffer_nsmap_fp"},
        {0x2B, "deferred_gbuffer_skinned_nsimap", "deferred_gbuffer_skinned_nmap_vp",
         "deferred_gbuffer_nsimap_fp"},
        {0x10A, "deferred_gbuffer_nsmap_alpha_blend", "deferred_gbuffer_nmap_vp",
         "deferred_gbuffer_nsmap_alpha_blend_fp"},
        // The environment-specular mix gives the vertex program its environment letter;
        // gradient alone opens no "_..map" part.
        {0x202, "deferred_gbuffer_nsemixmap", "deferred_gbuffer_nemap_vp", "deferred_gbuffer_nsemixmap_fp"},
        {0x60, "deferred_gbuffer_igmap", "deferred_gbuffer_vp", "deferred_gbuffer_igmap_fp"},
        {0x40, "deferred_gbufferg", "deferred_gbuffer_vp", "deferred_gbufferg_fp"},
        {0xFE, "deferred_gbuffer_vertex_color_nseigdmap", "deferred_gbuffer_vertex_color_nemap_vp",
         "deferred_gbuffer_vertex_color_nseigdmap_fp"},
    };
    for (const Case& c : cases)
    {
        const GBufferNames names = GetGBufferNames(c.mask);
        EXPECT_EQ(names.material, c.material) << std::hex << c.mask;
        EXPECT_EQ(names.VertexProgram(), c.vertex) << std::hex << c.mask;
        EXPECT_EQ(names.FragmentProgram(), c.fragment) << std::hex << c.mask;
    }
}

TEST(GBufferProgramFileTest, ProgramDefinitionsAreWhatTheToolWrites)
{
    // The definitions are written from the naming rule: a change of the rule
    // or the tool without a new file shows here.
    std::string output;
    const int status = VarnTest::RunCommand(
        "python3 " VARN_TEST_DATA_DIR "/../../tools/make_material_programs.py --check 2>&1", &output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

TEST_F(GBufferTechniqueGeneratorTest, TableHoldsEveryCombinationWithItsPrograms)
{
    GBufferTechniqueGenerator generator;
    const GBufferTechniqueGenerator::Table& table = generator.GetTable();
    ASSERT_EQ(table.size(), 125u);
    std::set<std::string> vertex;
    std::set<std::string> fragment;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_LT(table[i - 1].mask, table[i].mask);
        }
        const uint32_t mask = table[i].mask;
        const Ogre::MaterialPtr& material = table[i].material;
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getName(), GetGBufferNames(mask).material);
        EXPECT_EQ(material->getGroup(), "DfShResources");
        const Ogre::Pass& pass = *material->getTechnique(0)->getPass(0);
        EXPECT_EQ(pass.getVertexProgramName(), GetGBufferNames(mask).VertexProgram());
        EXPECT_EQ(pass.getFragmentProgramName(), GetGBufferNames(mask).FragmentProgram());
        EXPECT_EQ(pass.getNumTextureUnitStates(), 0u);
        vertex.insert(pass.getVertexProgramName());
        fragment.insert(pass.getFragmentProgramName());
        // The mask rules: no environment-specular mix beside environment or specular,
        // gradient only with emissive, blending only with normal/specular,
        // vertex colour alone.
        EXPECT_NE(mask & 0x210, 0x210u);
        EXPECT_NE(mask & 0x208, 0x208u);
        EXPECT_TRUE((mask & GBUFFER_GRADIENT_MAP) == 0 || (mask & GBUFFER_EMISSIVE_MAP) != 0);
        EXPECT_TRUE((mask & GBUFFER_ALPHA_BLEND) == 0 || (mask & ~0x10Au) == 0);
        EXPECT_TRUE((mask & GBUFFER_VERTEX_COLOUR) == 0 || mask == 4u);
    }
    const std::set<std::string> expectedVertex = {"deferred_gbuffer_vp",
                                                  "deferred_gbuffer_skinned_vp",
                                                  "deferred_gbuffer_vertex_color_vp",
                                                  "deferred_gbuffer_nmap_vp",
                                                  "deferred_gbuffer_skinned_nmap_vp",
                                                  "deferred_gbuffer_emap_vp",
                                                  "deferred_gbuffer_skinned_emap_vp",
                                                  "deferred_gbuffer_nemap_vp",
                                                  "deferred_gbuffer_skinned_nemap_vp"};
    EXPECT_EQ(vertex, expectedVertex);
    EXPECT_EQ(fragment.size(), 65u);
    // Every one of them is a program the data declares in the group.
    for (const std::set<std::string>* names : {&vertex, &fragment})
        for (const std::string& name : *names)
            EXPECT_TRUE(Ogre::GpuProgramManager::getSingleton().getByName(name, "DfShResources")) << name;
    EXPECT_TRUE(generator.FindMaterial(0x215).get() == nullptr);
    EXPECT_EQ(generator.FindMaterial(0x10A)->getName(), "deferred_gbuffer_nsmap_alpha_blend");

    // A second generator finds the materials made by the first.
    GBufferTechniqueGenerator again;
    EXPECT_EQ(again.FindMaterial(0x2B), generator.FindMaterial(0x2B));
}

TEST_F(GBufferTechniqueGeneratorTest, CreationLogsWhileLogsAreOn)
{
    VarnTest::ScopedEnableLogs logs(true);
    const std::string before = VarnTest::LogText();
    GBufferTechniqueGenerator generator;
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(log.find("GBuffer Material created: deferred_gbuffer_skinned_nsimap"), std::string::npos);
    EXPECT_NE(log.find("GBuffer Program created: deferred_gbuffer_skinned_nmap_vp"), std::string::npos);
    EXPECT_NE(log.find("GBuffer Program created: deferred_gbuffer_nsimap_fp"), std::string::npos);
}

TEST_F(GBufferTechniqueGeneratorTest, FeatureMaskFollowsTheNamedUnits)
{
    struct Case
    {
        const char* units;
        const char* extra;
        uint32_t mask;
    };
    const Case cases[] = {
        {"texture_unit diffuse { texture d.png }", "", 0x0},
        // A diffuse unit counts by being there, the others by their texture.
        {"texture_unit diffuse { }", "", 0x0},
        {"", "", 0x4},
        {"texture_unit diffuse { } texture_unit normal { }", "", 0x0},
        {"texture_unit Diffuse { texture d.png }", "", 0x4},
        {"texture_unit diffuse { } texture_unit normal { texture n.png } texture_unit specular { texture "
         "s.png }",
         "", 0xA},
        {"texture_unit diffuse { } texture_unit environment { texture e.png } texture_unit emissive { "
         "texture i.png }"
         " texture_unit gradient { texture g.png } texture_unit dissolve { texture x.png }"
         " texture_unit env_spec_mix { texture m.png }",
         "", 0x2F0},
        {"texture_unit diffuse { }", "separate_scene_blend one zero src_alpha one_minus_src_alpha\n", 0x100},
        // The same factors for colour and alpha are no separate blending.
        {"texture_unit diffuse { }", "separate_scene_blend one zero one zero\n", 0x0},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string name = "mask_case_" + std::to_string(index++);
        const Ogre::MaterialPtr material = TechniqueFixture::Compile(
            "material " + name + " { technique { pass { " + c.extra + " " + c.units + " } } }", name);
        ASSERT_TRUE(material) << name;
        EXPECT_EQ(GBufferTechniqueGenerator::ComputeFeatureMask(*material), c.mask) << name;
    }
}

TEST_F(GBufferTechniqueGeneratorTest, NormalSpecularMaterialGetsBothTechniques)
{
    GBufferTechniqueGenerator generator;
    const Ogre::MaterialPtr material = TechniqueFixture::Compile(R"(
material ns
{
    gbuffer true
    technique
    {
        pass
        {
            diffuse 0.5 0.25 1
            specular 1 1 1 20
            cull_hardware none
            alpha_rejection greater_equal 100
            depth_write off
            outline 1 0 0 1
            glow 3
            texture_unit specular { texture s.png }
            texture_unit normal { texture n.png }
            texture_unit diffuse
            {
                texture d.png
                filtering none
                max_anisotropy 4
            }
        }
    }
}
)",
                                                                 "ns");
    ASSERT_TRUE(material);
    generator.BuildTechniques(material);
    const std::vector<std::string> names = {"", "deferred", "deferred_skinned"};
    ASSERT_EQ(TechniqueFixture::TechniqueNames(*material), names);
    for (int variant = 1; variant <= 2; ++variant)
    {
        const Ogre::Technique& technique = *material->getTechnique(static_cast<unsigned short>(variant));
        EXPECT_EQ(technique.getSchemeName(), "deferred");
        ASSERT_EQ(technique.getNumPasses(), 1u);
        const Ogre::Pass& pass = *technique.getPass(0);
        EXPECT_EQ(pass.getParent(), &technique);
        EXPECT_EQ(pass.getTextureUnitState(0)->getParent(), &pass);
        EXPECT_EQ(pass.getVertexProgramName(),
                  variant == 1 ? "deferred_gbuffer_nmap_vp" : "deferred_gbuffer_skinned_nmap_vp");
        EXPECT_EQ(pass.getFragmentProgramName(), "deferred_gbuffer_nsmap_fp");
        // The units in the programs' order, whatever the source's order.
        const std::vector<std::string> units = {"diffuse", "normal", "specular"};
        EXPECT_EQ(TechniqueFixture::UnitNames(pass), units);
        EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "d.png");
        EXPECT_EQ(pass.getTextureUnitState(1)->getTextureName(), "n.png");
        EXPECT_EQ(pass.getTextureUnitState(2)->getTextureName(), "s.png");
        EXPECT_EQ(pass.getTextureUnitState(0)->getTextureAnisotropy(), 4u);
        EXPECT_EQ(pass.getTextureUnitState(0)->getTextureFiltering(Ogre::FT_MIN), Ogre::FO_POINT);
        // The source's pass settings.
        EXPECT_EQ(pass.getDiffuse(), Ogre::ColourValue(0.5f, 0.25f, 1.0f));
        EXPECT_EQ(pass.getShininess(), 20.0f);
        EXPECT_EQ(pass.getCullingMode(), Ogre::CULL_NONE);
        EXPECT_EQ(pass.getAlphaRejectFunction(), Ogre::CMPF_GREATER_EQUAL);
        EXPECT_EQ(pass.getAlphaRejectValue(), 100);
        EXPECT_FALSE(pass.getDepthWriteEnabled());
        EXPECT_EQ(GetPassValues(pass).outlineColour, Ogre::ColourValue(1, 0, 0, 1));
        EXPECT_EQ(GetPassValues(pass).glow, 3.0f);
    }

    // Once only: a second call (a reload) changes nothing.
    generator.BuildTechniques(material);
    EXPECT_EQ(material->getNumTechniques(), 3u);
}

TEST_F(GBufferTechniqueGeneratorTest, CombinationsWithoutEntriesAreLoggedButVertexColourIsNeverSkinned)
{
    VarnTest::ScopedEnableLogs logs(true);
    GBufferTechniqueGenerator generator;
    struct Case
    {
        const char* name;
        const char* pass;
        std::vector<std::string> techniques;
        const char* logged;
    };
    const Case cases[] = {
        // Vertex colour has no skinned form by design: "deferred" alone,
        // and nothing is reported missing.
        {"vc", "", {"", "deferred"}, nullptr},
        // Gradient without emissive has no entry at all.
        {"gradient",
         "texture_unit diffuse { } texture_unit gradient { texture g.png }",
         {""},
         "No GShader found for material gradient, mask 40"},
        // Blending beside an emissive map neither.
        {"blend_emissive",
         "separate_scene_blend one zero src_alpha one_minus_src_alpha\ntexture_unit diffuse { }"
         " texture_unit emissive { texture i.png }",
         {""},
         "No GShader found for material blend_emissive, mask 120"},
        {"blend",
         "separate_scene_blend one zero src_alpha one_minus_src_alpha\ntexture_unit diffuse { }",
         {"", "deferred"},
         "No GShader found for material blend, mask 101"},
    };
    for (const Case& c : cases)
    {
        const Ogre::MaterialPtr material = TechniqueFixture::Compile(
            "material " + std::string(c.name) + " { technique { pass { " + c.pass + " } } }", c.name);
        ASSERT_TRUE(material);
        const std::string before = VarnTest::LogText();
        generator.BuildTechniques(material);
        EXPECT_EQ(TechniqueFixture::TechniqueNames(*material), c.techniques) << c.name;
        const std::string logged = VarnTest::LogSince(before);
        if (c.logged != nullptr)
            EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name;
        else
            EXPECT_EQ(logged.find("No GShader found"), std::string::npos) << c.name << ": " << logged;
    }
    const Ogre::MaterialPtr vertexColour = Ogre::MaterialManager::getSingleton().getByName("vc");
    const Ogre::Pass& pass = *vertexColour->getTechnique(1)->getPass(0);
    EXPECT_EQ(pass.getVertexProgramName(), "deferred_gbuffer_vertex_color_vp");
    // The diffuse unit is made even so, named but blank: no texture called
    // "diffuse" is ever looked for (a draw would fail on it).
    ASSERT_EQ(pass.getNumTextureUnitStates(), 1u);
    EXPECT_EQ(pass.getTextureUnitState(0)->getName(), "diffuse");
    EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "");
    const Ogre::Pass& blend =
        *Ogre::MaterialManager::getSingleton().getByName("blend")->getTechnique(1)->getPass(0);
    EXPECT_EQ(blend.getFragmentProgramName(), "deferred_gbuffer_alpha_blend_fp");
    EXPECT_EQ(blend.getSourceBlendFactor(), Ogre::SBF_ONE);
    EXPECT_EQ(blend.getDestBlendFactor(), Ogre::SBF_ZERO);
    EXPECT_EQ(blend.getSourceBlendFactorAlpha(), Ogre::SBF_SOURCE_ALPHA);
    EXPECT_EQ(blend.getDestBlendFactorAlpha(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
}

TEST_F(GBufferTechniqueGeneratorTest, EnvSpecMixUnitsAndUntouchedMaterials)
{
    VarnTest::ScopedEnableLogs logs(true);
    GBufferTechniqueGenerator generator;
    const Ogre::MaterialPtr mix = TechniqueFixture::Compile(
        "material mix { technique { pass { texture_unit emissive { texture i.png }"
        " texture_unit env_spec_mix { texture m.png } texture_unit diffuse { texture d.png }"
        " texture_unit skybox { texture sky.png } } } }",
        "mix");
    generator.BuildTechniques(mix);
    ASSERT_EQ(mix->getNumTechniques(), 3u);
    const Ogre::Pass& pass = *mix->getTechnique(1)->getPass(0);
    const std::vector<std::string> units = {"diffuse", "env_spec_mix", "skybox", "emissive"};
    EXPECT_EQ(TechniqueFixture::UnitNames(pass), units);
    EXPECT_EQ(pass.getTextureUnitState(2)->getTextureName(), "sky.png");
    EXPECT_EQ(pass.getVertexProgramName(), "deferred_gbuffer_emap_vp");
    EXPECT_EQ(pass.getFragmentProgramName(), "deferred_gbuffer_semiximap_fp");

    // A material with "deferred" already, and one without a pass: left alone,
    // the first without a word.
    const Ogre::MaterialPtr done = TechniqueFixture::Compile(
        "material done { technique { pass { } } technique deferred { pass { } } }", "done");
    const Ogre::MaterialPtr empty = Ogre::MaterialManager::getSingleton().create("empty", Ogre::RGN_DEFAULT);
    empty->removeAllTechniques();
    const std::string before = VarnTest::LogText();
    generator.BuildTechniques(done);
    EXPECT_EQ(VarnTest::LogSince(before), "");
    EXPECT_EQ(done->getNumTechniques(), 2u);
    generator.BuildTechniques(empty);
    EXPECT_EQ(empty->getNumTechniques(), 0u);
    generator.BuildTechniques(static_cast<Ogre::Material*>(nullptr));
}

TEST_F(GBufferTechniqueGeneratorTest, SampleMaterialsOfTheData)
{
    GBufferTechniqueGenerator generator;
    m_fixture.LoadDataMaterials();
    struct Case
    {
        const char* name;
        uint32_t mask;
        size_t techniques;
    };
    const Case cases[] = {
        {"gbuffer_sample_diffuse", 0x0, 3},
        {"gbuffer_sample_normal_specular", 0xA, 3},
        {"gbuffer_sample_vertex_colour", 0x4, 2},
    };
    for (const Case& c : cases)
    {
        const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(c.name);
        ASSERT_TRUE(material) << c.name;
        EXPECT_TRUE(GetMaterialValues(*material).gbuffer) << c.name;
        material->load();
        EXPECT_EQ(GBufferTechniqueGenerator::ComputeFeatureMask(*material), c.mask) << c.name;
        generator.BuildTechniques(material);
        EXPECT_EQ(material->getNumTechniques(), c.techniques) << c.name;
    }
}
} // namespace
