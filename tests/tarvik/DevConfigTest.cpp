// labels: unit
// The developer overlay that the key "developer_gui" (here from the
// "developer.cfg" stream of the user's "config" package) shows in a scene:
// its screen, its 500 by 500 text box and the one item definition that every
// scene shares. Which layer of the configuration wins is the application
// configuration's test; the overlay's hooks are the overlay's own test's.
#include <gtest/gtest.h>

#include "engine/OverlaySupport.h"
#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/TarvikApp.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiTextBox.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <string>

namespace
{
class DevConfigTest : public VarnTest::OverlayTestBase
{
};

TEST_F(DevConfigTest, TheKeyShowsAndHidesTheTextBoxScreen)
{
    // The key comes from the developer file, over the user's "0".
    Varn::StreamRegistry::StreamList package;
    const std::string user = "set developer_gui \"0\"\n";
    const std::string developer = "set developer_gui \"1\"\n";
    Varn::StreamRegistry::GetOrCreate(package, "developer.cfg")
        ->Write(developer.data(), static_cast<int32_t>(developer.size()));
    Varn::IntrusivePtr<Varn::Config> config(new Varn::Config());
    Varn::MemoryStream userStream;
    userStream.Write(user.data(), static_cast<int32_t>(user.size()));
    userStream.Seek(0, 0);
    Varn::Config::Load(*config, userStream);
    Tarvik::AddConfigProxies(*config, package, Varn::Vector<Varn::UtfString>());

    Tarvik::DeveloperGui gui;
    gui.BuildGui(config);
    gui.SetScene(m_scene.get());
    ASSERT_TRUE(m_scene->HasInstance(Tarvik::DeveloperGui::SCREEN_NAME));
    Varn::GuiGroup* root = m_scene->GetInstance(Tarvik::DeveloperGui::SCREEN_NAME);
    EXPECT_EQ(root, gui.GetGroup());
    EXPECT_EQ(Varn::Math::Vector2<float>(1920.0f, 1080.0f), root->GetSize());
    EXPECT_TRUE(root->IsVisible());

    // One text box of 500 by 500 in the white debug style.
    ASSERT_EQ(1u, root->GetChildList().size());
    auto* box = dynamic_cast<Varn::GuiTextBox*>(root->GetChildList()[0]);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(box, gui.GetTextBox());
    EXPECT_EQ(Varn::Math::Vector2<float>(500.0f, 500.0f), box->GetMaxSize());
    ASSERT_TRUE(box->GetStyle());
    EXPECT_EQ(Varn::GuiDatabase::Instance()->GetTextStyle("debug_white").get(), box->GetStyle().get());

    // 1, 0, 1 (the developer file is read-only: the settings go to a
    // configuration without it).
    Varn::IntrusivePtr<Varn::Config> plain(new Varn::Config());
    gui.BuildGui(plain);
    EXPECT_FALSE(root->IsVisible()) << "no value: the default 0";
    for (const char* value : {"1", "0", "1"})
    {
        plain->Set("developer_gui", value);
        const bool visible = value[0] == '1';
        EXPECT_EQ(visible, gui.IsShown()) << value;
        EXPECT_EQ(visible, root->IsVisible()) << value;
    }
}

TEST_F(DevConfigTest, TwoScenesShareTheOneItemDefinition)
{
    Varn::IntrusivePtr<Varn::Config> config(new Varn::Config());
    Tarvik::DeveloperGui first;
    first.BuildGui(config);
    first.SetScene(m_scene.get());
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    ASSERT_TRUE(database->HasDefinition(Tarvik::DeveloperGui::ITEM_DEFINITION));
    const Varn::GuiDef* definition = database->GetDefinition(Tarvik::DeveloperGui::ITEM_DEFINITION);
    EXPECT_EQ(Varn::UtfString("text_box"), definition->GetType());
    // Hidden by the default "0", and so is its screen.
    EXPECT_FALSE(first.GetGroup()->IsVisible());

    Varn::GuiScene other(false);
    other.SetScreenSize(Varn::Math::Vector2<float>(800.0f, 600.0f));
    Tarvik::DeveloperGui second;
    second.SetScene(&other);
    EXPECT_EQ(definition, database->GetDefinition(Tarvik::DeveloperGui::ITEM_DEFINITION));
    ASSERT_NE(nullptr, second.GetTextBox());
    EXPECT_EQ(Varn::Math::Vector2<float>(800.0f, 600.0f), second.GetGroup()->GetSize());

    // Coming back to a scene replaces the overlay's old screen; leaving
    // forgets the text box the scene owned.
    second.SetScene(nullptr);
    first.SetScene(&other);
    first.SetScene(m_scene.get());
    EXPECT_EQ(first.GetGroup(), m_scene->GetInstance(Tarvik::DeveloperGui::SCREEN_NAME));
    first.SetScene(nullptr);
    EXPECT_EQ(nullptr, first.GetTextBox());
}
} // namespace
