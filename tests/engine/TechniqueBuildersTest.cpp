// The shadow, outline and particle technique builders on a root with no
// render system, with the data's template materials "depth" and "outline"
// and its program definitions.
#include <gtest/gtest.h>

#include "TechniqueFixture.h"
#include "support/TestEnv.h"
#include "varn/HashString.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"

#include <OgreTextureUnitState.h>

#include <string>
#include <vector>

namespace
{
using namespace Varn;
using VarnTest::TechniqueFixture;

class TechniqueBuildersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fixture.LoadDataMaterials();
        m_depth = Ogre::MaterialManager::getSingleton().getByName("depth");
        m_outline = Ogre::MaterialManager::getSingleton().getByName("outline");
        ASSERT_TRUE(m_depth);
        ASSERT_TRUE(m_outline);
    }

    TechniqueFixture m_fixture;
    Ogre::MaterialPtr m_depth;
    Ogre::MaterialPtr m_outline;
};

TEST(TechniqueHashTest, HashesOfNames)
{
    // The engine's name hash for techniques; FNV-1a 64 (low half) for units.
    EXPECT_EQ(HashTechniqueName("deferred"), HashString("deferred"));
    EXPECT_EQ(HashTextureUnitName(""), 0x84222325u);
    EXPECT_EQ(HashTextureUnitName("a"), static_cast<uint32_t>(0xAF63DC4C8601EC8Cull));
    EXPECT_NE(HashTextureUnitName("dissolve"), HashTextureUnitName("diffuse_2"));
}

TEST_F(TechniqueBuildersTest, ShadowTemplatesByKey)
{
    ShadowTechniqueBuilder builder(m_depth);
    // Every named template of the data is found; keys without one are null.
    for (uint8_t key : {0, 1, 2, 3, 4, 5, 6, 7, 13, 15, 16})
        EXPECT_NE(builder.GetTemplate(key), nullptr) << int(key);
    for (uint8_t key : {8, 9, 10, 11, 12, 14})
        EXPECT_EQ(builder.GetTemplate(key), nullptr) << int(key);
    // Bit 4 picks the template without it.
    EXPECT_EQ(builder.GetTemplate(0x15), builder.GetTemplate(5));

    // Alpha-tested and dissolving, no second diffuse: keys 5 and 7.
    const Ogre::MaterialPtr material = TechniqueFixture::Compile(R"(
material tree
{
    technique
    {
        pass
        {
            alpha_rejection greater 128
            cull_hardware none
            scene_blend alpha_blend
            dissolve 1 0.5 0 0.25
            texture_unit diffuse
            {
                texture leaves.png
            }
            texture_unit dissolve
            {
                texture noise.png
            }
        }
    }
}
)",
                                                                 "tree");
    const Ogre::Pass& source = *material->getTechnique(0)->getPass(0);
    EXPECT_EQ(ShadowTechniqueBuilder::ComputeTemplateKey(source, 0), 5);
    EXPECT_EQ(ShadowTechniqueBuilder::ComputeTemplateKey(source, 1), 7);
    builder.BuildTechniques(material);
    const std::vector<std::string> names = {"", "shadow_skinned", "shadow"};
    ASSERT_EQ(TechniqueFixture::TechniqueNames(*material), names);
    struct Expected
    {
        unsigned short technique;
        const char* vertex;
    };
    for (const Expected& e : {Expected{1, "depth_skinned_vp"}, Expected{2, "depth_vp"}})
    {
        const Ogre::Technique& technique = *material->getTechnique(e.technique);
        EXPECT_EQ(technique.getSchemeName(), "shadow");
        const Ogre::Pass& pass = *technique.getPass(0);
        EXPECT_EQ(pass.getVertexProgramName(), e.vertex);
        EXPECT_EQ(pass.getFragmentProgramName(), "depth_dissolve_alpha_test_fp");
        // The template's units, filled from the material's.
        ASSERT_EQ(pass.getNumTextureUnitStates(), 2u);
        EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "leaves.png");
        EXPECT_EQ(pass.getTextureUnitState(1)->getName(), "dissolve");
        EXPECT_EQ(pass.getTextureUnitState(1)->getTextureName(), "noise.png");
        // The source's settings, but no blending.
        EXPECT_EQ(pass.getAlphaRejectFunction(), Ogre::CMPF_GREATER);
        EXPECT_EQ(pass.getAlphaRejectValue(), 128);
        EXPECT_EQ(pass.getCullingMode(), Ogre::CULL_NONE);
        EXPECT_EQ(pass.getSourceBlendFactor(), Ogre::SBF_ONE);
        EXPECT_EQ(pass.getDestBlendFactor(), Ogre::SBF_ZERO);
        EXPECT_EQ(GetPassValues(pass).dissolveColour, Ogre::ColourValue(1, 0.5f, 0, 0.25f));
    }

    // A material with "shadow" gets no second one.
    builder.BuildTechniques(material);
    EXPECT_EQ(material->getNumTechniques(), 3u);
}

TEST_F(TechniqueBuildersTest, OwnShadowCasterProgramsReplaceTheTemplates)
{
    ShadowTechniqueBuilder builder(m_depth);
    const Ogre::MaterialPtr material = TechniqueFixture::Compile(R"(
material caster
{
    technique
    {
        pass
        {
            shadow_caster_fragment_program_ref depth_alpha_test_fp
            {
            }
            texture_unit diffuse
            {
                texture caster.png
            }
        }
    }
}
)",
                                                                 "caster");
    EXPECT_EQ(ShadowTechniqueBuilder::ComputeTemplateKey(*material->getTechnique(0)->getPass(0), 0), 0x10);
    builder.BuildTechniques(material);
    ASSERT_EQ(material->getNumTechniques(), 3u);
    const Ogre::Pass& plain = *material->getTechnique(2)->getPass(0);
    EXPECT_EQ(plain.getVertexProgramName(), "depth_vp");
    EXPECT_EQ(plain.getFragmentProgramName(), "depth_alpha_test_fp");
    // Units of the source pass itself.
    ASSERT_EQ(plain.getNumTextureUnitStates(), 1u);
    EXPECT_EQ(plain.getTextureUnitState(0)->getTextureName(), "caster.png");
    EXPECT_EQ(material->getTechnique(1)->getPass(0)->getVertexProgramName(), "depth_skinned_vp");
}

TEST_F(TechniqueBuildersTest, MissingTemplatesBuildNothingAndLog)
{
    struct Case
    {
        const char* name;
        const char* pass;
        bool withTemplate;
        const char* logged;
    };
    const Case cases[] = {
        // A second diffuse without dissolve and alpha test: key 8 has none.
        {"second", "texture_unit diffuse_2\n{\ntexture b.png\n}", true, "has none for key 8"},
        // The template names a unit the material lacks.
        {"bare", "alpha_rejection greater 10", true, "lacks the texture unit \"diffuse\""},
        {"no_template", "", false, "the template material \"depth\" is missing"},
    };
    for (const Case& c : cases)
    {
        ShadowTechniqueBuilder builder(c.withTemplate ? m_depth : Ogre::MaterialPtr());
        const Ogre::MaterialPtr material = TechniqueFixture::Compile(
            "material " + std::string(c.name) + "\n{\ntechnique\n{\npass\n{\n" + c.pass + "\n}\n}\n}\n",
            c.name);
        ASSERT_TRUE(material) << c.name;
        const std::string before = VarnTest::LogText();
        builder.BuildTechniques(material);
        EXPECT_EQ(material->getNumTechniques(), 1u) << c.name;
        EXPECT_NE(VarnTest::LogSince(before).find(c.logged), std::string::npos) << c.name;
    }
    // No outline template: nothing either.
    OutlineTechniqueBuilder outline{Ogre::MaterialPtr()};
    const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("bare");
    outline.BuildTechniques(material);
    EXPECT_EQ(material->getNumTechniques(), 1u);
}

TEST_F(TechniqueBuildersTest, AllBuildersInTheLoadersOrder)
{
    GBufferTechniqueGenerator generator;
    ShadowTechniqueBuilder shadow(m_depth);
    OutlineTechniqueBuilder outline(m_outline);
    ASSERT_NE(outline.GetPlainTemplate(), nullptr);
    ASSERT_NE(outline.GetSkinnedTemplate(), nullptr);
    const Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().getByName("gbuffer_sample_normal_specular");
    ASSERT_TRUE(material);
    material->load();
    generator.BuildTechniques(material);
    shadow.BuildTechniques(material);
    outline.BuildTechniques(material);
    const std::vector<std::string> names = {"",       "deferred",        "deferred_skinned", "shadow_skinned",
                                            "shadow", "outline_skinned", "outline"};
    EXPECT_EQ(TechniqueFixture::TechniqueNames(*material), names);
    const Ogre::Technique& plain = *material->getTechnique(6);
    EXPECT_EQ(plain.getSchemeName(), "outline");
    const Ogre::Pass& pass = *plain.getPass(0);
    EXPECT_EQ(pass.getParent(), &plain);
    // The template's pass, with the material's outline colour.
    EXPECT_EQ(pass.getVertexProgramName(), "outline_vp");
    EXPECT_EQ(pass.getFragmentProgramName(), "outline_fp");
    EXPECT_FALSE(pass.getDepthWriteEnabled());
    EXPECT_EQ(pass.getSourceBlendFactor(), Ogre::SBF_SOURCE_ALPHA);
    EXPECT_EQ(GetPassValues(pass).outlineColour, Ogre::ColourValue(1, 0.8f, 0, 1));
    EXPECT_EQ(material->getTechnique(5)->getPass(0)->getVertexProgramName(), "outline_skinned_vp");

    // Nothing twice.
    outline.BuildTechniques(material);
    shadow.BuildTechniques(material);
    EXPECT_EQ(material->getNumTechniques(), 7u);
}

TEST_F(TechniqueBuildersTest, SkinnedOutlineOfADeferredFirstTechnique)
{
    OutlineTechniqueBuilder outline(m_outline);
    const Ogre::MaterialPtr material = TechniqueFixture::Compile(R"(
material pair
{
    technique deferred
    {
        pass
        {
            outline 0 1 0 1
        }
    }
    technique deferred_skinned
    {
        pass
        {
            outline 0 0 1 1
        }
    }
}
)",
                                                                 "pair");
    outline.BuildTechniques(material);
    ASSERT_EQ(material->getNumTechniques(), 4u);
    EXPECT_EQ(GetPassValues(*material->getTechnique(2)->getPass(0)).outlineColour,
              Ogre::ColourValue(0, 0, 1, 1));
    EXPECT_EQ(GetPassValues(*material->getTechnique(3)->getPass(0)).outlineColour,
              Ogre::ColourValue(0, 1, 0, 1));
}

TEST_F(TechniqueBuildersTest, ParticleTechniquesByKey)
{
    ParticleTechniqueBuilder builder;
    ParticleTechniqueBuilder again;
    EXPECT_EQ(ParticleTechniqueBuilder::GetBillboardKey(true, 1, 1), 0x215u);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueName(true, 1, 1), "aocrt");
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueName(false, 0, 0), "prv");
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueIndex(0), 0);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueIndex(0x215), 4);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueIndex(ParticleTechniqueBuilder::RIBBON_TRAIL_KEY), 21);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueIndex(0x7), -1);

    const Ogre::MaterialPtr material = TechniqueFixture::Compile(R"(
material spark
{
    particle_generator true
    technique
    {
        pass
        {
            scene_blend add
            glow 2
            texture_unit diffuse
            {
                texture spark.png
            }
        }
    }
}
)",
                                                                 "spark");
    EXPECT_EQ(builder.BuildTechniques(material), 22u);
    Ogre::Technique* technique = ParticleTechniqueBuilder::GetTechniqueForKey(*material, 0x215);
    ASSERT_NE(technique, nullptr);
    EXPECT_EQ(technique->getName(), "aocrt");
    const Ogre::Pass& pass = *technique->getPass(0);
    EXPECT_EQ(technique->getParent(), material.get());
    EXPECT_EQ(pass.getParent(), technique);
    EXPECT_EQ(pass.getVertexProgramName(), "particle_billboard_vp");
    EXPECT_EQ(pass.getGeometryProgramName(), "particle_billboard_aocrt_gp");
    // The copy keeps the material's own pass.
    EXPECT_EQ(pass.getTextureUnitState(0)->getTextureName(), "spark.png");
    EXPECT_EQ(pass.getDestBlendFactor(), Ogre::SBF_ONE);
    EXPECT_EQ(GetPassValues(pass).glow, 2.0f);
    // Every configuration's geometry program exists in the data.
    for (unsigned short i = 1; i <= 20; ++i)
        EXPECT_TRUE(Ogre::GpuProgramManager::getSingleton().getByName(
            material->getTechnique(i)->getPass(0)->getGeometryProgramName()))
            << i;
    const Ogre::Pass& ribbon = *ParticleTechniqueBuilder::GetTechniqueForKey(*material, 3)->getPass(0);
    EXPECT_EQ(ribbon.getVertexProgramName(), "particle_ribbon_vp");
    EXPECT_EQ(ribbon.getGeometryProgramName(), "particle_ribbon_gp");
    EXPECT_EQ(ribbon.getCullingMode(), Ogre::CULL_NONE);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*material, 0), material->getTechnique(0));
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*material, 0x7), nullptr);

    // Flagged for the G-buffer too: its G-buffer techniques come first and
    // the keys still find the particle techniques.
    GBufferTechniqueGenerator generator;
    const Ogre::MaterialPtr both = TechniqueFixture::Compile(
        "material both\n{\ngbuffer true\nparticle_generator true\ntechnique\n{\npass\n{\n"
        "texture_unit diffuse\n{\ntexture b.png\n}\n}\n}\n}\n",
        "both");
    generator.BuildTechniques(both);
    ASSERT_EQ(both->getNumTechniques(), 3u);
    EXPECT_EQ(builder.BuildTechniques(both), 24u);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*both, 0x215)->getName(), "aocrt");
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*both, 3)->getPass(0)->getGeometryProgramName(),
              "particle_ribbon_gp");
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*both, 0), both->getTechnique(0));
    EXPECT_EQ(builder.BuildTechniques(both), 24u);

    // A material with two or more techniques is left as it is.
    EXPECT_EQ(builder.BuildTechniques(material), 22u);
    const Ogre::MaterialPtr two = TechniqueFixture::Compile(
        "material two\n{\ntechnique\n{\npass\n{\n}\n}\ntechnique\n{\npass\n{\n}\n}\n}\n", "two");
    EXPECT_EQ(builder.BuildTechniques(two), 2u);
    EXPECT_EQ(ParticleTechniqueBuilder::GetTechniqueForKey(*two, 0x215), nullptr);
}
} // namespace
