// The GUI resource loaders in an Ogre resource group (no render system):
// templates and localisation tables are read before instances.
#include <gtest/gtest.h>

#include <OgreResourceGroupManager.h>

#include <fstream>
#include <string>
#include <vector>

#include "GuiSupport.h"
#include "support/HeadlessOgre.h"
#include "varn/gui/GuiLoader.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/ogre/OgreDataStream.h"

namespace
{
using namespace Varn;

bool Logged(const std::string& log, const char* text)
{
    return log.find(text) != std::string::npos;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class GuiLoaderTest : public VarnTest::GuiDatabaseTest
{
};

TEST_F(GuiLoaderTest, DefinitionsAndTablesComeBeforeInstances)
{
    const std::string dir = VarnTest::MakeTempDir("gui_loader");
    // The instance's name sorts first: only the loading order puts it last.
    WriteFile(dir + "/a_instance.gvd", VarnTest::ReadFile(VarnTest::GuiFixturePath("hud_instance.gvd")));
    WriteFile(dir + "/b_hud.gui", VarnTest::ReadFile(VarnTest::GuiFixturePath("hud.gui")));
    WriteFile(dir + "/menu_localizations.csv", "ID;ENGLISH\nmenu_title;Title\n");
    WriteFile(dir + "/x_localizations.csv.gui", "GUI\n{\n\tid \"odd\"\n\twidth \"1\"\n\theight \"1\"\n}\n");
    WriteFile(dir + "/SHOUT.GUI", "GUI\n{\n\tid \"shout\"\n\twidth \"1\"\n\theight \"1\"\n}\n");

    VarnTest::HeadlessOgre ogre;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    GuiLocalizationRecorder tables;
    IntrusivePtr<GuiLoader> loader(new GuiLoader(90.0f));
    IntrusivePtr<GuiInstanceLoader> instances(new GuiInstanceLoader(200.0f));
    loader->SetLocalizationTarget(&tables);
    EXPECT_EQ(90.0f, loader->getLoadingOrder());
    EXPECT_EQ(200.0f, instances->getLoadingOrder());
    groups._registerScriptLoader(loader.get());
    groups._registerScriptLoader(instances.get());
    groups.createResourceGroup("GuiTest");
    groups.addResourceLocation(dir, "FileSystem", "GuiTest");
    groups.initialiseResourceGroup("GuiTest");
    groups._unregisterScriptLoader(instances.get());
    groups._unregisterScriptLoader(loader.get());

    EXPECT_TRUE(Database().HasDefinition("gui/hud/hud"));
    ASSERT_TRUE(Database().HasDefinition("gui/hud/hud_left"));
    EXPECT_STREQ(
        "gui/hud/hud",
        static_cast<GuiRootGroupDef*>(Database().GetDefinition("gui/hud/hud_left"))->m_prototypeName.c_str());
    EXPECT_TRUE(Database().HasDefinition("odd"));
    EXPECT_FALSE(Database().HasDefinition("shout"));
    ASSERT_EQ(1u, tables.GetTables().size());
    EXPECT_STREQ("menu_localizations.csv", tables.GetTables()[0].source.c_str());
    EXPECT_STREQ(";", tables.GetTables()[0].separator.c_str());
    EXPECT_EQ(28, tables.GetTables()[0].size);
}
TEST_F(GuiLoaderTest, SampleScreensLoadWithoutAProblem)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    GuiLocalizationRecorder tables;
    IntrusivePtr<GuiLoader> loader(new GuiLoader(90.0f));
    IntrusivePtr<GuiInstanceLoader> instances(new GuiInstanceLoader(200.0f));
    loader->SetLocalizationTarget(&tables);
    groups._registerScriptLoader(loader.get());
    groups._registerScriptLoader(instances.get());
    groups.createResourceGroup("SampleGui");
    groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/../../data/gui", "FileSystem", "SampleGui",
                               true);
    const std::string before = VarnTest::LogText();
    {
        Ogre::DataStreamPtr styles = groups.openResource("styles.kvp", "SampleGui");
        OgreDataStream stream(styles);
        Database().LoadStylesFromStream(stream);
    }
    groups.initialiseResourceGroup("SampleGui");
    groups._unregisterScriptLoader(instances.get());
    groups._unregisterScriptLoader(loader.get());

    const std::string log = VarnTest::LogSince(before);
    for (const char* problem :
         {"Error", "ERROR", "Warning", "WARNING", "Corrupted", "Invalid", "doesn't exist"})
        EXPECT_FALSE(Logged(log, problem)) << problem << "\n" << log;
    for (const char* id :
         {"gui/menu/main_menu", "gui/hud/hud", "gui/hud/hud_compact", "gui/popup/popup_template_2buttons",
          "gui/popup/popup_template_1button", "gui/popup/custom_content_restart", "crosshair_screen"})
        EXPECT_TRUE(Database().HasDefinition(id)) << id;
    EXPECT_EQ(1u, tables.GetTables().size());
    EXPECT_TRUE(Database().GetTextStyle("title_df")->m_distanceField);
}
} // namespace
