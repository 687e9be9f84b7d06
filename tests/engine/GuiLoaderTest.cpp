// The GUI resource loaders in an Ogre resource group (no render system):
// templates and localisation tables are read before instances.
#include <gtest/gtest.h>

#include <OgreResourceGroupManager.h>

#include <string>
#include <vector>

#include "GuiSupport.h"
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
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

using VarnTest::WriteFile;

// Both loaders registered with a headless Ogre root, as the game registers them.
class GuiLoaderTest : public VarnTest::GuiDatabaseTest
{
protected:
    GuiLoaderTest() : m_loader(new GuiLoader(90.0f)), m_instances(new GuiInstanceLoader(200.0f))
    {
        m_loader->SetLocalizationTarget(&m_tables);
        Groups()._registerScriptLoader(m_loader.get());
        Groups()._registerScriptLoader(m_instances.get());
    }
    ~GuiLoaderTest() override
    {
        Groups()._unregisterScriptLoader(m_instances.get());
        Groups()._unregisterScriptLoader(m_loader.get());
    }

    Ogre::ResourceGroupManager& Groups() { return Ogre::ResourceGroupManager::getSingleton(); }
    void AddGroup(const std::string& name, const std::string& dir, bool recursive)
    {
        Groups().createResourceGroup(name);
        Groups().addResourceLocation(dir, "FileSystem", name, recursive);
    }

    VarnTest::HeadlessOgre m_ogre;
    GuiLocalizationRecorder m_tables;
    IntrusivePtr<GuiLoader> m_loader;
    IntrusivePtr<GuiInstanceLoader> m_instances;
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

    EXPECT_EQ(90.0f, m_loader->getLoadingOrder());
    EXPECT_EQ(200.0f, m_instances->getLoadingOrder());
    AddGroup("GuiTest", dir, false);
    Groups().initialiseResourceGroup("GuiTest");

    EXPECT_TRUE(Database().HasDefinition("gui/hud/hud"));
    ASSERT_TRUE(Database().HasDefinition("gui/hud/hud_left"));
    EXPECT_STREQ(
        "gui/hud/hud",
        static_cast<GuiRootGroupDef*>(Database().GetDefinition("gui/hud/hud_left"))->m_prototypeName.c_str());
    EXPECT_TRUE(Database().HasDefinition("odd"));
    EXPECT_FALSE(Database().HasDefinition("shout"));
    ASSERT_EQ(1u, m_tables.GetTables().size());
    EXPECT_STREQ("menu_localizations.csv", m_tables.GetTables()[0].source.c_str());
    EXPECT_STREQ(";", m_tables.GetTables()[0].separator.c_str());
    EXPECT_EQ(28, m_tables.GetTables()[0].size);
}

TEST_F(GuiLoaderTest, SampleScreensLoadWithoutAProblem)
{
    AddGroup("SampleGui", std::string(VARN_TEST_DATA_DIR) + "/../../data/data/gui", true);
    const std::string before = VarnTest::LogText();
    {
        Ogre::DataStreamPtr styles = Groups().openResource("styles.kvp", "SampleGui");
        OgreDataStream stream(styles);
        Database().LoadStylesFromStream(stream);
    }
    Groups().initialiseResourceGroup("SampleGui");

    const std::string log = VarnTest::LogSince(before);
    for (const char* problem :
         {"Error", "ERROR", "Warning", "WARNING", "Corrupted", "Invalid", "doesn't exist"})
        EXPECT_FALSE(Logged(log, problem)) << problem << "\n" << log;
    for (const char* id : {"gui/menu/main_menu", "gui/hud/hud", "gui/hud/hud_compact",
                           "gui/popup/popup_template_2buttons", "gui/popup/popup_template_1button",
                           "gui/popup/custom_content_restart", "crosshair_screen", "gui/menu_bg"})
        EXPECT_TRUE(Database().HasDefinition(id)) << id;
    EXPECT_EQ(1u, m_tables.GetTables().size());
    EXPECT_TRUE(Database().GetTextStyle("title_df")->m_distanceField);
}
} // namespace
