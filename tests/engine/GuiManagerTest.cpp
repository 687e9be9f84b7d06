// labels: unit
// The GUI manager's singletons, popup forwarding and pointer.
#include <gtest/gtest.h>

#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/app/config/Config.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/ogre/material/MaterialAttributes.h"

namespace
{
using namespace Varn;

class RecordingPopups : public PopupManager
{
public:
    PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) override
    {
        m_calls.push_back(std::string("show ") + templateGui + " " + contentGui + (flag ? " 1" : " 0"));
        return PopupParams(templateGui, contentGui, ++m_lastId, flag ? 1 : 0);
    }
    void ClosePopup(int32_t popupId) override { m_calls.push_back("close " + std::to_string(popupId)); }
    void Tick(float dt) override { m_calls.push_back("tick " + std::to_string(dt)); }

    std::vector<std::string> m_calls;
    int32_t m_lastId = 0;
};

class GuiManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { GuiManager::CreateInstance(); }
    void TearDown() override { GuiManager::DestroyInstance(); }
    GuiManager& Manager() { return *GuiManager::Instance(); }
};

TEST(GuiManagerSingletonTest, CreatesAndDestroysTheThreeSingletons)
{
    EXPECT_EQ(GuiManager::Instance(), nullptr);
    GuiManager::CreateInstance();
    ASSERT_NE(GuiManager::Instance(), nullptr);
    EXPECT_NE(GuiDatabase::Instance(), nullptr);
    EXPECT_NE(Dictionary::Instance(), nullptr);
    EXPECT_NE(GuiManager::Instance()->GetInputQueue(), nullptr);
    GuiManager* first = GuiManager::Instance();
    GuiManager::CreateInstance(); // a second call keeps the first manager
    EXPECT_EQ(GuiManager::Instance(), first);
    GuiManager::DestroyInstance();
    EXPECT_EQ(GuiManager::Instance(), nullptr);
    EXPECT_EQ(GuiDatabase::Instance(), nullptr);
    EXPECT_EQ(Dictionary::Instance(), nullptr);
}

TEST_F(GuiManagerTest, PopupWithoutManagerIsLoggedAndNeverShown)
{
    const std::string before = VarnTest::LogText();
    const PopupDesc desc = Manager().ShowPopup("gui/popup/popup_template_2buttons", "gui/popup/x", true);
    EXPECT_EQ(desc.m_id, -1);
    EXPECT_TRUE(desc.m_template.empty());
    ASSERT_TRUE(desc.GetAsyncResult());
    EXPECT_EQ(desc.GetAsyncResult()->GetState(), PopupAsyncResult::STATE_WAITING);
    EXPECT_NE(VarnTest::LogSince(before).find("no popup manager"), std::string::npos);
    Manager().ClosePopup(3); // nothing to close, and nothing breaks
    Manager().UpdatePopups(0.5f);
}

TEST_F(GuiManagerTest, PopupCallsReachTheInstalledManager)
{
    RecordingPopups popups;
    Manager().SetPopupManager(&popups);
    const PopupDesc desc =
        Manager().ShowPopup("gui/popup/popup_template_1button", "gui/popup/restart", false);
    EXPECT_EQ(desc.m_id, 1);
    EXPECT_EQ(desc.m_template, "gui/popup/popup_template_1button");
    Manager().ClosePopup(desc.m_id);
    Manager().UpdatePopups(0.25f);
    Manager().SetPopupManager(nullptr);
    Manager().ClosePopup(7);
    const std::vector<std::string> expected = {"show gui/popup/popup_template_1button gui/popup/restart 0",
                                               "close 1", "tick 0.250000"};
    EXPECT_EQ(popups.m_calls, expected);
}

TEST_F(GuiManagerTest, AnswerIsSharedBetweenCopiesOfTheRequest)
{
    PopupParams request("t", "c", 4, 1);
    PopupParams copy;
    copy = request;
    request.GetAsyncResult()->SetAnswer(IdString("yes").GetValue());
    EXPECT_EQ(copy.GetAsyncResult()->GetState(), PopupAsyncResult::STATE_ANSWERED);
    EXPECT_EQ(copy.GetAsyncResult()->GetAnswer(), IdString("yes").GetValue());
    // A new request never shares an earlier answer.
    EXPECT_EQ(PopupParams("t", "c", 5, 1).GetAsyncResult()->GetState(), PopupAsyncResult::STATE_WAITING);
}

TEST_F(GuiManagerTest, CursorsShowAndHideAsAWhole)
{
    EXPECT_FALSE(Manager().AreCursorsVisible());
    Manager().ShowCursors();
    EXPECT_TRUE(Manager().AreCursorsVisible());
    Manager().HideCursors();
    EXPECT_FALSE(Manager().AreCursorsVisible());
    // Without an attached scene the requests are applied to nothing.
    Manager().UpdateCursors(Math::Vector2<float>(0.5f, 0.5f));
}
} // namespace

namespace
{
using namespace Varn;

TEST(GuiManagerEffectsTest, EventKeysNameSoundEffects)
{
    IntrusivePtr<Config> config = Config::Acquire();
    config->Set("OnSelectEffect", "menu_select");
    config->Set("OnShowEffect", "");
    config->Set("invalidEventEffect", "odd");
    GuiManager::CreateInstance();
    GuiManager& manager = *GuiManager::Instance();
    IntrusivePtr<GuiScriptCommandDef> select = manager.GetDefaultEffect(2);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->GetName(), IdString("sound_play"));
    EXPECT_EQ(static_cast<GuiScriptCommandSoundPlayDef&>(*select).m_sound, IdString("menu_select"));
    EXPECT_FALSE(manager.GetDefaultEffect(GUI_EVENT_ON_SHOW)); // empty value: no effect
    EXPECT_FALSE(manager.GetDefaultEffect(3));
    EXPECT_TRUE(manager.GetDefaultEffect(GUI_EVENT_INVALID)); // the last key is read too
    GuiManager::DestroyInstance();
    config = nullptr;
    Config::Release();
}

// A factory for "image" that makes nothing, and one that counts.
class EmptyFactory : public GuiFactory
{
public:
    SharedPtr<GuiDef> CreateDefinition(const UtfString&, const PTree&) override
    {
        return SharedPtr<GuiDef>();
    }
    GuiItemPtr CreateItem(const GuiDef&, const UtfString&, GuiScene*) override
    {
        ++m_calls;
        return GuiItemPtr();
    }
    int m_calls = 0;
};

TEST_F(GuiManagerTest, FactoriesByTypeName)
{
    GuiScene scene(false);
    GuiRootGroupDef rootDef("r");
    GuiItemPtr root = Manager().CreateItem(rootDef, "r", &scene);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetType(), IdString("root_group"));
    EXPECT_NE(dynamic_cast<GuiRootGroup*>(root.get()), nullptr);

    std::string before = VarnTest::LogText();
    auto empty = MakeShared<EmptyFactory>();
    Manager().RegisterItemFactory("image", empty);
    EXPECT_NE(VarnTest::LogSince(before).find("Warning: ItemFactory for 'image' is already registered"),
              std::string::npos);
    before = VarnTest::LogText();
    EXPECT_FALSE(Manager().CreateItem(GuiImageDef("pic"), "pic", &scene));
    EXPECT_EQ(empty->m_calls, 1);
    EXPECT_NE(VarnTest::LogSince(before).find("GUI Error: Could not create image item: pic"),
              std::string::npos);

    // The common factory reads definitions by their "type" and refuses a root.
    GuiCommonItemFactory common;
    PTree node;
    node.PutValue("type", "group");
    SharedPtr<GuiDef> group = common.CreateDefinition("g", node);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetType(), "group");
    node.PutValue("type", "root_group");
    EXPECT_FALSE(common.CreateDefinition("r", node));
}

TEST_F(GuiManagerTest, StylesComeFromTheResourceGroup)
{
    VarnTest::HeadlessOgre ogre;
    const std::string dir = VarnTest::MakeTempDir("gui_styles");
    std::system(("mkdir -p '" + dir + "/gui'").c_str());
    std::ofstream(dir + "/gui/styles.kvp")
        << VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/gui/styles.kvp");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("menu");
    groups.addResourceLocation(dir, "FileSystem", "menu", true);
    groups.createResourceGroup("empty");

    EXPECT_FALSE(GuiDatabase::Instance()->GetTextStyle("big"));
    Manager().LoadStyles("empty"); // not in the group: taken from the one that has it
    EXPECT_TRUE(GuiDatabase::Instance()->GetTextStyle("big"));
    const std::string before = VarnTest::LogText();
    groups.removeResourceLocation(dir, "menu");
    Manager().LoadStyles("menu"); // nowhere: nothing changes, nothing is logged
    EXPECT_TRUE(GuiDatabase::Instance()->GetTextStyle("big"));
    EXPECT_EQ(VarnTest::LogSince(before), "");
}
} // namespace

namespace
{
TEST(GuiFontProgramsTest, DistanceFieldFontsGetTheTextPrograms)
{
    const struct
    {
        const char* font;
        const char* vertex;
        const char* fragment;
    } cases[] = {{"title_df", "gui_text_vp", "gui_text_fp"},
                 {"arial", "gui_vp", "gui_fp"},
                 {"f", "gui_vp", "gui_fp"},
                 {"", "gui_vp", "gui_fp"},
                 {"df", "gui_text_vp", "gui_text_fp"}};
    for (const auto& c : cases)
    {
        UtfString vertex, fragment;
        GuiManager::GetFontPrograms(c.font, vertex, fragment);
        EXPECT_EQ(vertex, c.vertex) << c.font;
        EXPECT_EQ(fragment, c.fragment) << c.font;
    }
}

} // namespace
