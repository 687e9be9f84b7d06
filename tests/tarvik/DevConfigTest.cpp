// labels: unit
// The developer configuration as the game layers it at start-up: the
// "developer.cfg" stream of the user's "config" package over the user's own
// values, the command line over both; and the developer overlay that the key
// "developer_gui" shows in a scene.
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
Varn::Vector<Varn::UtfString> Words(std::initializer_list<const char*> words)
{
    Varn::Vector<Varn::UtfString> out;
    for (const char* word : words)
        out.push_back(word);
    return out;
}

void AddStream(Varn::StreamRegistry::StreamList& package, const char* name, const std::string& text)
{
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    ASSERT_NE(nullptr, stream);
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
}

std::string Lookup(const Varn::Config& config, const char* key)
{
    Varn::UtfString value;
    config.GetString(key, value, Varn::UtfString("<default>"));
    return value.c_str();
}

// A configuration as the game builds it: initial values, then the user's
// "config.cfg", then the proxies of the package and the command line.
Varn::IntrusivePtr<Varn::Config> Layered(const Varn::StreamRegistry::StreamList& package,
                                         const Varn::Vector<Varn::UtfString>& words)
{
    Varn::IntrusivePtr<Varn::Config> config(new Varn::Config());
    config->Set("initial_only", "initial");
    config->Set("everywhere", "initial");
    if (Varn::NamedMemoryStream* user = Varn::StreamRegistry::Find(package, "config.cfg"))
    {
        user->Seek(0, 0);
        Varn::Config::Load(*config, *user);
    }
    Tarvik::AddConfigProxies(*config, package, words);
    return config;
}

TEST(DevConfigTest, CommandLineBeatsTheDeveloperFileWhichBeatsTheUsersValues)
{
    Varn::StreamRegistry::StreamList package;
    AddStream(package, "config.cfg",
              "set everywhere \"user\"\nset user_and_dev \"user\"\nset user_only \"user\"\n");
    AddStream(package, "developer.cfg",
              "set everywhere \"developer\"\nset user_and_dev \"developer\"\nset dev_only \"developer\"\n");
    // Left at its end by whoever wrote it: the hook reads it from the start.
    const Varn::IntrusivePtr<Varn::Config> config =
        Layered(package, Words({"everywhere=command", "cli_only=x"}));

    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {
        {"everywhere", "command"}, {"user_and_dev", "developer"}, {"dev_only", "developer"},
        {"user_only", "user"},     {"initial_only", "initial"},   {"cli_only", "x"},
        {"nowhere", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, Lookup(*config, c.key)) << c.key;

    // Writing a key the developer file sets changes the saved value only.
    config->Set("user_and_dev", "changed");
    EXPECT_EQ("developer", Lookup(*config, "user_and_dev"));
}

TEST(DevConfigTest, APackageWithoutTheDeveloperFileHasNoDeveloperLayer)
{
    Varn::StreamRegistry::StreamList package;
    AddStream(package, "config.cfg", "set everywhere \"user\"\n");
    // A stream of another name is no developer file.
    AddStream(package, "developer.cfg.bak", "set everywhere \"developer\"\n");
    const Varn::IntrusivePtr<Varn::Config> config = Layered(package, Words({"cli_only=x"}));
    EXPECT_EQ("user", Lookup(*config, "everywhere"));
    EXPECT_EQ("x", Lookup(*config, "cli_only"));

    const Varn::IntrusivePtr<Varn::Config> bare = Layered(Varn::StreamRegistry::StreamList(), Words({}));
    EXPECT_EQ("initial", Lookup(*bare, "everywhere"));
}

// Counts the hooks the overlay base calls.
class CountingGui : public Tarvik::DeveloperGui
{
public:
    int shows = 0;
    int hides = 0;

protected:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
};

class DevConfigGuiTest : public VarnTest::OverlayTestBase
{
};

TEST_F(DevConfigGuiTest, TheKeyShowsAndHidesTheTextBoxScreen)
{
    // The key comes from the developer file.
    Varn::StreamRegistry::StreamList package;
    AddStream(package, "developer.cfg", "set developer_gui \"1\"\n");
    const Varn::IntrusivePtr<Varn::Config> config = Layered(package, Words({}));

    CountingGui gui;
    gui.BuildGui(config);
    gui.SetScene(m_scene.get());
    ASSERT_TRUE(m_scene->HasInstance(Tarvik::DeveloperGui::SCREEN_NAME));
    Varn::GuiGroup* root = m_scene->GetInstance(Tarvik::DeveloperGui::SCREEN_NAME);
    EXPECT_EQ(root, gui.GetGroup());
    EXPECT_EQ(Varn::Math::Vector2<float>(1920.0f, 1080.0f), root->GetSize());
    EXPECT_TRUE(root->IsVisible());
    EXPECT_EQ(1, gui.shows);

    // One text box of 500 by 500 in the white debug style.
    ASSERT_EQ(1u, root->GetChildList().size());
    auto* box = dynamic_cast<Varn::GuiTextBox*>(root->GetChildList()[0]);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(box, gui.GetTextBox());
    EXPECT_EQ(Varn::Math::Vector2<float>(500.0f, 500.0f), box->GetMaxSize());
    ASSERT_TRUE(box->GetStyle());
    EXPECT_EQ(Varn::GuiDatabase::Instance()->GetTextStyle("debug_white").get(), box->GetStyle().get());

    // 1, 0, 1: the screen hides and shows again, the show hook runs again.
    const struct
    {
        const char* value;
        bool visible;
        int shows;
        int hides;
    } steps[] = {{"0", false, 1, 1}, {"1", true, 2, 1}, {"1", true, 2, 1}};
    for (const auto& step : steps)
    {
        config->Set("developer_gui", step.value);
        EXPECT_EQ(step.visible, gui.IsShown()) << step.value;
        EXPECT_EQ(step.visible, root->IsVisible()) << step.value;
        EXPECT_EQ(step.shows, gui.shows) << step.value;
        EXPECT_EQ(step.hides, gui.hides) << step.value;
    }
}

TEST_F(DevConfigGuiTest, TwoScenesShareTheOneItemDefinition)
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
