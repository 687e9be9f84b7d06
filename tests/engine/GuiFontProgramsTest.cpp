// labels: display
// A font's material prepared for the GUI on Ogre's OpenGL 3+ render system:
// depth and lighting off, the font's GUI programs, render group 200.
#include <gtest/gtest.h>

#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <string>

#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiManager.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

// GPU programs of those names (a name ending in "vp" is a vertex program).
void DeclarePrograms(const char* vertex, const char* fragment)
{
    auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    programs.createProgram(vertex, Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
    programs.createProgram(fragment, Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
}

TEST(GuiFontProgramsTest, FontMaterialIsPreparedForTheGui)
{
    VarnTest::StockGlOgre ogre("gui-font-programs", Ogre::ColourValue::Black);
    DeclarePrograms("gui_text_vp", "gui_text_fp");
    Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().create("title_dfMaterial", Ogre::RGN_DEFAULT);
    material->createTechnique()->createPass();
    material->getTechnique(0)->createPass();
    EXPECT_TRUE(GuiManager::ApplyFontPrograms(*material, "title_df"));
    for (Ogre::Pass* pass : material->getTechnique(0)->getPasses())
    {
        EXPECT_FALSE(pass->getDepthCheckEnabled());
        EXPECT_FALSE(pass->getLightingEnabled());
    }
    Ogre::Pass* first = material->getTechnique(0)->getPass(0);
    EXPECT_EQ(first->getVertexProgramName(), "gui_text_vp");
    EXPECT_EQ(first->getFragmentProgramName(), "gui_text_fp");
    EXPECT_EQ(GetMaterialValues(*material).renderGroup, 200);
    EXPECT_TRUE(GetMaterialValues(*material).renderGroupSet);

    // Programs the data does not define: logged, and the call says so.
    Ogre::MaterialPtr plain =
        Ogre::MaterialManager::getSingleton().create("arialMaterial", Ogre::RGN_DEFAULT);
    plain->createTechnique()->createPass();
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(GuiManager::ApplyFontPrograms(*plain, "arial"));
    EXPECT_NE(VarnTest::LogSince(before).find("GUI Error: font material arialMaterial"), std::string::npos);
}

TEST(GuiFontProgramsTest, LoadShadersLeavesLoadedMaterialsAlone)
{
    VarnTest::StockGlOgre ogre("gui-load-shaders", Ogre::ColourValue::Black);
    DeclarePrograms("gui_vp", "gui_fp");
    Ogre::MaterialPtr ogreMaterial =
        Ogre::MaterialManager::getSingleton().create("menuMaterial", Ogre::RGN_DEFAULT);
    ogreMaterial->createTechnique()->createPass();
    IntrusivePtr<ResourceLoadWorker> worker(new ResourceLoadWorker(1));
    worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
    MaterialManager::CreateInstance(worker);
    FontManager::CreateInstance(worker);
    GuiManager::CreateInstance();
    {
        IntrusivePtr<Varn::Font> font = FontManager::GetInstance()->Create("menu");
        font->SetMaterialName("menuMaterial");
        GuiManager::Instance()->LoadShaders(font);
        EXPECT_EQ(ogreMaterial->getTechnique(0)->getPass(0)->getVertexProgramName(), "gui_vp");
        EXPECT_EQ(GetMaterialValues(*ogreMaterial).renderGroup, 200);

        // Once its engine material is loaded, the font's material is not touched again.
        IntrusivePtr<Material> material = MaterialManager::GetInstance()->Create("menuMaterial");
        MaterialManager::GetInstance()->Load(material->GetHandle());
        ASSERT_TRUE(VarnTest::Eventually([&] { return material->IsLoaded(); }));
        ogreMaterial->getTechnique(0)->getPass(0)->setDepthCheckEnabled(true);
        GuiManager::Instance()->LoadShaders(font);
        EXPECT_TRUE(ogreMaterial->getTechnique(0)->getPass(0)->getDepthCheckEnabled());
    }
    GuiManager::DestroyInstance();
    FontManager::DestroyInstance();
    MaterialManager::DestroyInstance();
}
} // namespace
