// labels: unit
// The dissolve techniques on fixture materials: which template technique
// each material's maps choose (told apart by the coordinate set of the
// template's own "dissolve" unit), the names and schemes made, the units
// taken from the material and from the template, the states of the
// material's first pass, and a second pass over a material adding nothing.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/graphics/DissolveTechniqueGenerators.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A unit as the test tells it: name and coordinate set.
std::string Units(const Ogre::Pass& pass)
{
    std::string out;
    for (const Ogre::TextureUnitState* unit : pass.getTextureUnitStates())
        out += (out.empty() ? "" : " ") + unit->getName() + ":" + std::to_string(unit->getTextureCoordSet());
    return out;
}

const Ogre::Pass* FirstPass(const Ogre::Material& material, const char* technique)
{
    const Ogre::Technique* found = Varn::FindTechnique(material, technique);
    return found != nullptr && found->getNumPasses() > 0 ? found->getPass(0) : nullptr;
}

class DissolveTest : public ::testing::Test
{
protected:
    DissolveTest()
    {
        // Each template technique: the units it names, its own "dissolve"
        // on the coordinate set of its index.
        const char* const gbuffer[] = {"normal_specular",         "normal",         "specular",
                                       "diffuse",                 "normal_specular_skinned",
                                       "normal_skinned",          "specular_skinned",
                                       "diffuse_skinned"};
        Ogre::MaterialPtr dissolve = Make("dissolve");
        for (unsigned i = 0; i < 8; ++i)
            AddTechnique(*dissolve, gbuffer[i], {"diffuse", "normal", "dissolve"}, i);
        const char* const shadow[] = {"dissolve", "dissolve_alpha_test", "dissolve_skinned",
                                      "dissolve_alpha_test_skinned"};
        Ogre::MaterialPtr shadowDissolve = Make("shadow_dissolve");
        // The alpha-tested ones name the diffuse map after their own.
        for (unsigned i = 0; i < 4; ++i)
            AddTechnique(*shadowDissolve, shadow[i],
                         i % 2 == 1 ? std::vector<const char*>{"dissolve", "diffuse"}
                                    : std::vector<const char*>{"dissolve"},
                         i);
        m_dissolve.reset(new Tarvik::DissolveTechniqueGenerator(dissolve));
        m_shadow.reset(new Tarvik::ShadowDissolveTechniqueGenerator(shadowDissolve));
    }
    ~DissolveTest() override
    {
        m_dissolve.reset();
        m_shadow.reset();
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    static Ogre::MaterialPtr Make(const std::string& name)
    {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
        material->removeAllTechniques();
        return material;
    }
    // A technique with one pass of those units; a "dissolve" unit (or, for
    // the material's own, every unit) takes the coordinate set.
    static void AddTechnique(Ogre::Material& material, const char* name, std::vector<const char*> units,
                             unsigned set)
    {
        Ogre::Technique* technique = material.createTechnique();
        technique->setName(name);
        Ogre::Pass* pass = technique->createPass();
        for (const char* unit : units)
        {
            Ogre::TextureUnitState* made = pass->createTextureUnitState();
            made->setName(unit);
            made->setTextureCoordSet(set);
        }
    }
    void Apply(Ogre::Material& material)
    {
        m_dissolve->Apply(material);
        m_shadow->Apply(material);
    }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<Ogre::GpuProgramManager> m_programs{Ogre::GpuProgramManager::getSingletonPtr() == nullptr
                                                            ? new Ogre::GpuProgramManager()
                                                            : nullptr};
    std::unique_ptr<Tarvik::DissolveTechniqueGenerator> m_dissolve;
    std::unique_ptr<Tarvik::ShadowDissolveTechniqueGenerator> m_shadow;
};

TEST_F(DissolveTest, TheDeferredPassesMapsChooseTheTemplate)
{
    const struct
    {
        std::vector<const char*> deferred;
        // Units of "dissolve" and "dissolve_skinned"; "" for no technique.
        const char* plain;
        const char* skinned;
    } CASES[] = {
        // In the template's order: the material's own units (set 9), the
        // template's dissolve (its index).
        {{"diffuse", "normal", "specular"}, "diffuse:9 normal:9 dissolve:0", "diffuse:9 normal:9 dissolve:4"},
        {{"normal", "diffuse"}, "diffuse:9 normal:9 dissolve:1", "diffuse:9 normal:9 dissolve:5"},
        {{"specular"}, "diffuse:9 normal:9 dissolve:2", "diffuse:9 normal:9 dissolve:6"},
        {{"diffuse"}, "diffuse:9 normal:9 dissolve:3", "diffuse:9 normal:9 dissolve:7"},
        // No map the templates know: no dissolve, the shadow one all the same.
        {{"detail"}, "", ""},
    };
    int n = 0;
    for (const auto& c : CASES)
    {
        Ogre::MaterialPtr material = Make("fixture_" + std::to_string(n++));
        // The first technique's pass gives states and units.
        AddTechnique(*material, "forward", {"diffuse", "normal"}, 9);
        material->getTechnique(0)->getPass(0)->setDepthBias(3.0f);
        material->getTechnique(0)->getPass(0)->setCullingMode(Ogre::CULL_NONE);
        AddTechnique(*material, "deferred", c.deferred, 8);
        Apply(*material);
        const Ogre::Pass* plain = FirstPass(*material, "dissolve");
        const Ogre::Pass* skinned = FirstPass(*material, "dissolve_skinned");
        EXPECT_EQ(plain != nullptr ? Units(*plain) : "", c.plain) << c.plain;
        EXPECT_EQ(skinned != nullptr ? Units(*skinned) : "", c.skinned) << c.skinned;
        for (const char* name : {"dissolve", "dissolve_skinned"})
            if (const Ogre::Technique* technique = Varn::FindTechnique(*material, name))
            {
                EXPECT_EQ(technique->getSchemeName(), "dissolve");
                EXPECT_EQ(technique->getPass(0)->getDepthBiasConstant(), 3.0f);
                EXPECT_EQ(technique->getPass(0)->getCullingMode(), Ogre::CULL_NONE);
            }
        // Skinned first, then plain; then the shadow pair.
        std::vector<std::string> names;
        for (const Ogre::Technique* technique : material->getTechniques())
            names.push_back(technique->getName());
        const std::vector<std::string> withDissolve = {"forward",          "deferred",
                                                       "dissolve_skinned", "dissolve",
                                                       "shadow_dissolve_skinned", "shadow_dissolve"};
        const std::vector<std::string> shadowOnly = {"forward", "deferred", "shadow_dissolve_skinned",
                                                     "shadow_dissolve"};
        EXPECT_EQ(names, *c.plain != '\0' ? withDissolve : shadowOnly);
        // A second load adds nothing.
        Apply(*material);
        EXPECT_EQ(material->getNumTechniques(), names.size());
    }
}

TEST_F(DissolveTest, TheShadowTechniqueFollowsTheAlphaTest)
{
    const struct
    {
        Ogre::CompareFunction reject;
        const char* plain;
        const char* skinned;
    } CASES[] = {
        {Ogre::CMPF_ALWAYS_PASS, "dissolve:0", "dissolve:2"},
        // Alpha-tested: the material's diffuse map first, then the dissolve map.
        {Ogre::CMPF_GREATER_EQUAL, "diffuse:9 dissolve:1", "diffuse:9 dissolve:3"},
    };
    int n = 0;
    for (const auto& c : CASES)
    {
        Ogre::MaterialPtr material = Make("shadow_fixture_" + std::to_string(n++));
        AddTechnique(*material, "deferred", {"diffuse"}, 9);
        material->getTechnique(0)->getPass(0)->setAlphaRejectFunction(c.reject);
        Apply(*material);
        const Ogre::Pass* plain = FirstPass(*material, "shadow_dissolve");
        const Ogre::Pass* skinned = FirstPass(*material, "shadow_dissolve_skinned");
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(skinned, nullptr);
        EXPECT_EQ(Units(*plain), c.plain);
        EXPECT_EQ(Units(*skinned), c.skinned);
        EXPECT_EQ(Varn::FindTechnique(*material, "shadow_dissolve")->getSchemeName(), "shadow_dissolve");
        EXPECT_EQ(plain->getAlphaRejectFunction(), c.reject);
    }
}

TEST_F(DissolveTest, MaterialsOutsideTheGBufferGetNone)
{
    Ogre::MaterialPtr glass = Make("glass");
    AddTechnique(*glass, "forward", {"diffuse"}, 9);
    Apply(*glass);
    EXPECT_EQ(glass->getNumTechniques(), 1u);
    // Marked for the G-buffer without a "deferred" technique: only the
    // shadow pair, which needs none.
    Ogre::MaterialPtr marked = Make("marked");
    AddTechnique(*marked, "forward", {"diffuse"}, 9);
    Varn::MaterialValues values = Varn::GetMaterialValues(*marked);
    values.gbuffer = true;
    Varn::SetMaterialValues(*marked, values);
    Apply(*marked);
    EXPECT_EQ(Varn::FindTechnique(*marked, "dissolve"), nullptr);
    EXPECT_NE(Varn::FindTechnique(*marked, "shadow_dissolve"), nullptr);
}
} // namespace
