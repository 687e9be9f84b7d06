// Copying a material resource under another name: a new name gets a new
// resource with the source's techniques and engine values, an existing one
// has its techniques overwritten but keeps its name and handle.
#include <gtest/gtest.h>

#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

#include <string>
#include <vector>

#include "support/HeadlessOgre.h"
#include "varn/IdString.h"
#include "varn/graphics/material/Material.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ImmediateLoader.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

std::vector<std::string> TechniqueNames(const Ogre::Material& material)
{
    std::vector<std::string> names;
    for (const Ogre::Technique* technique : material.getTechniques())
        names.push_back(technique->getName());
    return names;
}

Ogre::MaterialPtr MakeOgreMaterial(const std::string& name, const std::vector<std::string>& techniques)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
    material->removeAllTechniques();
    for (const std::string& technique : techniques)
    {
        Ogre::Technique* made = material->createTechnique();
        made->setName(technique);
        made->createPass();
    }
    return material;
}

class MaterialCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        MaterialManager::CreateInstance(m_worker, new ImmediateLoader());
    }
    void TearDown() override
    {
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(MaterialCloneTest, CopiesTechniquesAndValuesUnderTheNewName)
{
    Ogre::MaterialPtr ogreSource = MakeOgreMaterial("menu_source", {"first", "second"});
    MaterialValues values;
    values.particle = true;
    values.renderGroup = 80;
    values.renderGroupSet = true;
    SetMaterialValues(*ogreSource, values);
    MakeOgreMaterial("menu_target", {"old"});

    IntrusivePtr<Material> source = MaterialManager::GetInstance()->Create("menu_source");
    IntrusivePtr<Material> existing = MaterialManager::GetInstance()->Create("menu_target");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(existing, nullptr);

    struct Case
    {
        const char* name;
        bool existed;
    } cases[] = {{"menu_target", true}, {"menu_fresh", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Material> clone = source->Clone(c.name);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetName(), UtfString(c.name));
        EXPECT_EQ(clone->GetHandle(), IdString(c.name).GetValue());
        if (c.existed)
        {
            EXPECT_EQ(clone.get(), existing.get());
        }
        EXPECT_EQ(MaterialManager::GetInstance()->FindMaterial(IdString(c.name).GetValue()).get(),
                  clone.get());
        const Ogre::MaterialPtr& copy = clone->GetOgreResource();
        EXPECT_EQ(copy->getName(), c.name);
        EXPECT_EQ(copy->getGroup(), "General");
        EXPECT_EQ(TechniqueNames(*copy), (std::vector<std::string>{"first", "second"}));
        const MaterialValues copied = GetMaterialValues(*copy);
        EXPECT_TRUE(copied.particle);
        EXPECT_EQ(copied.renderGroup, 80);
    }
    // The source is untouched, and cloning onto itself changes nothing.
    EXPECT_EQ(source->Clone("menu_source").get(), source.get());
    EXPECT_EQ(TechniqueNames(*source->GetOgreResource()), (std::vector<std::string>{"first", "second"}));
}
} // namespace
