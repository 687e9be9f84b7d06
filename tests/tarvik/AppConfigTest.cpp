// labels: unit
// The configuration at start-up: the command line's words, which source wins,
// and what of the user's configuration is saved at shutdown.
#include <gtest/gtest.h>

#include "tarvik/app/TarvikApp.h"
#include "tarvik/client/DeveloperConfigProxy.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/save/SaveInterface.h"

#include <boost/thread/future.hpp>

#include <cstdlib>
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

std::string Lookup(const Varn::Config& config, const char* key)
{
    Varn::UtfString value;
    if (!config.GetString(key, value, Varn::UtfString("<absent>")))
        return "<absent>";
    return value.c_str();
}

// The text of "config.cfg" in the saved package "config"; "<none>" without one.
std::string SavedUserConfig()
{
    Varn::SaveResult package =
        Varn::SaveInterface::LoadPackage("config", 2, Tarvik::MakeDefaultSaveUser()).get();
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::Find(package.streams, "config.cfg");
    if (stream == nullptr)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(stream->GetData()),
                       static_cast<size_t>(stream->GetSize()));
}

// The initial configuration as shipped, and a live configuration over it.
class AppConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::Config& initial = Tarvik::TarvikApp::GetInitialConfig();
        initial.Clear();
        initial.Set("volume_music", "0.8");
        initial.Set("vsync", "1");
        m_live = Varn::Config::Acquire();
        m_live->CopyValues(initial);
    }

    void TearDown() override
    {
        m_live = nullptr;
        Varn::Config::Release();
    }

    Varn::IntrusivePtr<Varn::Config> m_live;
};
} // namespace

TEST_F(AppConfig, CommandLineSplitsAtTheFirstEqualsAndKeepsTheFirstValueOfAKey)
{
    const Varn::AppArgsConfigProxy::ValueMap values = Tarvik::ParseCommandLine(
        Words({"map=level1", "flag", "=lead", "empty=", "expr=a=b", "map=level2", "flag=late"}));
    const struct
    {
        const char* key;
        const char* value;
    } expected[] = {{"=lead", ""}, {"empty", ""}, {"expr", "a=b"}, {"flag", ""}, {"map", "level1"}};
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), values.size());
    size_t i = 0;
    // Ordered byte-wise: "=" sorts before letters.
    for (const auto& entry : values)
    {
        EXPECT_STREQ(expected[i].key, entry.first.c_str());
        EXPECT_STREQ(expected[i].value, entry.second.c_str()) << entry.first.c_str();
        ++i;
    }
}

TEST_F(AppConfig, CommandLineBeatsDeveloperFileWhichBeatsUserAndInitialValues)
{
    // The user's "config" package as it loads: its configuration applied,
    // then the start-up hook layers its developer file and the command line.
    Varn::StreamRegistry::StreamList package;
    const std::string userText = "set vsync \"0\"\nset r_gamma \"2\"\nset user_only \"1\"\n";
    Varn::NamedMemoryStream* user = Varn::StreamRegistry::GetOrCreate(package, "config.cfg");
    user->Write(userText.data(), static_cast<int32_t>(userText.size()));
    user->Seek(0, 0);
    Varn::Config::Load(*m_live, *user);
    // Left at its end, as a writer leaves it: the hook reads it from the start.
    const std::string developerText = "set r_gamma \"3\"\nset map \"dev_map\"\nset dev_only \"d\"\n";
    Varn::StreamRegistry::GetOrCreate(package, "developer.cfg")
        ->Write(developerText.data(), static_cast<int32_t>(developerText.size()));
    Tarvik::AddConfigProxies(*m_live, package, Words({"map=cli_map"}));

    EXPECT_EQ("cli_map", Lookup(*m_live, "map"));
    EXPECT_EQ("3", Lookup(*m_live, "r_gamma"));
    EXPECT_EQ("d", Lookup(*m_live, "dev_only"));
    EXPECT_EQ("1", Lookup(*m_live, "user_only"));
    EXPECT_EQ("0", Lookup(*m_live, "vsync"));
    EXPECT_EQ("0.8", Lookup(*m_live, "volume_music"));
    EXPECT_EQ("<absent>", Lookup(*m_live, "nowhere"));

    // Setting writes the tree; the proxies still answer first.
    m_live->Set("map", "set_map");
    EXPECT_EQ("cli_map", Lookup(*m_live, "map"));
}

TEST_F(AppConfig, APackageWithoutTheDeveloperFileHasNoDeveloperLayer)
{
    Varn::StreamRegistry::StreamList package;
    const std::string text = "set vsync \"0\"\n";
    // A stream of another name is no developer file.
    Varn::StreamRegistry::GetOrCreate(package, "developer.cfg.bak")->Write(text.data(), int32_t(text.size()));
    Tarvik::AddConfigProxies(*m_live, package, Words({"map=cli_map"}));
    EXPECT_EQ("1", Lookup(*m_live, "vsync"));
    EXPECT_EQ("cli_map", Lookup(*m_live, "map"));
}

TEST_F(AppConfig, SavesOnlyChangedKeysAndNeverThePerRunOnes)
{
    m_live->Set("volume_music", "0.5");
    m_live->Set("vsync", "0");
    m_live->Set("vsync", "1");
    m_live->Set("map", "level7");
    m_live->Set("benchmark_name", "bench");
    m_live->AddProxy(Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new Varn::AppArgsConfigProxy(
        Tarvik::ParseCommandLine(Words({"campaign_name=dlc_1", "only_cli=1"})))));

    ASSERT_TRUE(Tarvik::SaveUserConfiguration());
    const std::string saved = SavedUserConfig();
    EXPECT_NE(std::string::npos, saved.find("volume_music")) << saved;
    EXPECT_NE(std::string::npos, saved.find("0.5")) << saved;
    for (const char* absent : {"vsync", "map", "benchmark_name", "campaign_name", "only_cli"})
        EXPECT_EQ(std::string::npos, saved.find(absent)) << absent << "\n" << saved;
}

TEST_F(AppConfig, NothingIsSavedOffTheDesktopPlatform)
{
    // The platform is read once per process: a child process of its own.
    EXPECT_EXIT(
        {
            m_live->Set("platform", "ps4");
            m_live->Set("volume_music", "0.1");
            const std::string before = SavedUserConfig();
            const bool saved = Tarvik::SaveUserConfiguration();
            std::exit(saved && Tarvik::TarvikApp::GetPlatform() == 5 && SavedUserConfig() == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
