// labels: unit
// The dictionary: localisation tables, language choice (locale file, platform
// code, configuration key), text variables and their subscribers, tooltips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/math/Random.h"

namespace
{
using namespace Varn;

// An item that counts its rebuilds.
class CountingItem : public GuiItem
{
public:
    CountingItem(const GuiDef& definition, const UtfString& name) : GuiItem(definition, name, nullptr) {}
    GuiItemPtr Clone() const override { return MakeUnique<CountingItem>(*this); }
    void RebuildGeometry() override { ++rebuilds; }
    int rebuilds = 0;
};

class DictionaryTest : public ::testing::Test
{
protected:
    int32_t Csv(const std::string& text, const char* source = "test_localizations.csv")
    {
        MemoryStream stream;
        VarnTest::FillStream(stream, text);
        return m_dictionary.LoadCsv(stream, ";", source);
    }
    std::string Tr(const char* id)
    {
        UtfString out;
        m_dictionary.Translate(id, out, true);
        return out.c_str();
    }
    void Select(const std::string& localeFile, const char* code)
    {
        MemoryStream stream;
        VarnTest::FillStream(stream, localeFile);
        m_dictionary.SelectLanguage(&stream, code);
    }

    Dictionary m_dictionary;
};

const char* const LOCALE = "ENGLISH\n{\n\tenglish \"1\"\n}\nGERMAN\n{\n\tgerman \"1\"\n\tgeneric \"1\"\n}\n";

TEST_F(DictionaryTest, ReadsTablesLineByLine)
{
    // A BOM and CRLF endings, a short line, a line without a separator, an
    // escaped line break, and lines after the first empty line.
    ASSERT_EQ(0, Csv("\xEF\xBB\xBFID;ENGLISH;GERMAN\r\n"
                     "hello;Hello;Hallo\r\n"
                     "short;Only\r\n"
                     "nosep\r\n"
                     "two;Line\\none;Zeile\\nzwei;extra\r\n"
                     "\r\n"
                     "after;After;Danach\r\n"));
    EXPECT_EQ((Vector<UtfString>{"ENGLISH", "GERMAN"}), m_dictionary.GetLanguages());
    const struct
    {
        const char* id;
        const char* english;
        const char* german;
        bool found;
    } cases[] = {
        {"hello", "Hello", "Hallo", true},         {"short", "Only", "short", true},
        {"two", "Line\none", "Zeile\nzwei", true}, {"nosep", "nosep", "nosep", false},
        {"after", "after", "after", false},
    };
    for (const auto& c : cases)
    {
        UtfString out;
        ASSERT_TRUE(m_dictionary.SetLanguage("ENGLISH"));
        EXPECT_EQ(c.found, m_dictionary.Translate(c.id, out, true)) << c.id;
        EXPECT_STREQ(c.english, out.c_str()) << c.id;
        ASSERT_TRUE(m_dictionary.SetLanguage("GERMAN"));
        EXPECT_STREQ(c.german, Tr(c.id).c_str()) << c.id;
    }
    EXPECT_FALSE(m_dictionary.SetLanguage("FRENCH"));
    EXPECT_EQ(1u, m_dictionary.GetCurrentLanguage());
}

TEST_F(DictionaryTest, HeaderWithoutLanguagesIsRefused)
{
    EXPECT_EQ(-1, Csv("ID\nhello;Hello\n"));
    EXPECT_EQ(-1, Csv(""));
    EXPECT_TRUE(m_dictionary.GetLanguages().empty());
    EXPECT_STREQ("hello", Tr("hello").c_str());
}

TEST_F(DictionaryTest, LaterTablesMatchColumnsByLanguageName)
{
    ASSERT_EQ(0, Csv("ID;ENGLISH;GERMAN\nfirst;One;Eins\n"));
    const std::string before = VarnTest::LogText();
    // Other order, one language the game does not know.
    ASSERT_EQ(0, Csv("ID;GERMAN;FRENCH;ENGLISH\nsecond;Zwei;Deux;Two\nfirst;Eins!;Un;One!\n", "late.csv"));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("late.csv: unknown language column FRENCH is dropped"));
    EXPECT_EQ((Vector<UtfString>{"ENGLISH", "GERMAN"}), m_dictionary.GetLanguages());
    EXPECT_STREQ("Two", Tr("second").c_str());
    EXPECT_STREQ("One!", Tr("first").c_str());
    m_dictionary.SetLanguage("GERMAN");
    EXPECT_STREQ("Zwei", Tr("second").c_str());
}

TEST_F(DictionaryTest, TextsDeclareTheirVariablesAndTooltips)
{
    ASSERT_EQ(0, Csv("ID;ENGLISH\n"
                     "wave;Wave ${current_wave} of ${waves_count}\n"
                     "open;${unclosed\n"
                     "empty;${}\n"
                     "TIPS/TOOLTIP/1;Jump\n"
                     "TOOLTIP/2;Run\n"
                     "TOOLTIP/2;Run again\n"));
    for (const char* name : {"current_wave", "waves_count", ""})
    {
        EXPECT_TRUE(m_dictionary.HasVariable(name)) << name;
        EXPECT_STREQ("", m_dictionary.GetVariable(name).c_str()) << name;
    }
    EXPECT_FALSE(m_dictionary.HasVariable("unclosed"));
    EXPECT_STREQ("never_declared", m_dictionary.GetVariable("never_declared").c_str());

    Random::GetEngine().seed(7);
    std::vector<std::string> seen;
    for (int i = 0; i < 40; ++i)
        seen.push_back(m_dictionary.GetRandomTooltip().c_str());
    for (const std::string& tip : seen)
        EXPECT_TRUE(tip == "TIPS/TOOLTIP/1" || tip == "TOOLTIP/2") << tip;
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), "TIPS/TOOLTIP/1"));
}

TEST_F(DictionaryTest, NoTooltipsGiveAnEmptyText)
{
    EXPECT_TRUE(m_dictionary.GetRandomTooltip().empty());
}

TEST_F(DictionaryTest, PlatformCodeChoosesTheLanguage)
{
    const struct
    {
        const char* code;
        const char* configured;
        const char* language;
    } cases[] = {
        {"english", nullptr, "ENGLISH"},
        {"german", nullptr, "GERMAN"},
        // Not listed: the first code from its first two letters on.
        {"germanic", nullptr, "GERMAN"},
        {"gaelic", nullptr, "GERMAN"},
        // Sorts after every listed code.
        {"zulu", nullptr, "ENGLISH"},
        {"", nullptr, "ENGLISH"},
        {"english", "GERMAN", "GERMAN"},
        {"german", "KLINGON", "ENGLISH"},
    };
    for (const auto& c : cases)
    {
        IntrusivePtr<Config> config = Config::Acquire();
        config->Clear();
        if (c.configured != nullptr)
            config->Set("languages", c.configured);
        {
            Dictionary dictionary;
            MemoryStream csv;
            VarnTest::FillStream(csv, "ID;ENGLISH;GERMAN\n");
            dictionary.LoadCsv(csv, ";", "");
            MemoryStream locale;
            VarnTest::FillStream(locale, LOCALE);
            dictionary.SelectLanguage(&locale, c.code);
            EXPECT_STREQ(c.language, dictionary.GetLanguages()[dictionary.GetCurrentLanguage()].c_str())
                << c.code;
        }
        Config::Release();
    }
}

TEST_F(DictionaryTest, ConfigurationKeySwitchesUntilTheDictionaryGoes)
{
    IntrusivePtr<Config> config = Config::Acquire();
    config->Clear();
    {
        Dictionary dictionary;
        MemoryStream csv;
        VarnTest::FillStream(csv, "ID;ENGLISH;GERMAN\nplay;Play;Spielen\n");
        dictionary.LoadCsv(csv, ";", "");
        const std::string before = VarnTest::LogText();
        dictionary.SelectLanguage(nullptr, "german");
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Missing file: gui/locale.kvp"));
        // Without codes the detection falls back to English.
        EXPECT_EQ(0u, dictionary.GetCurrentLanguage());
        config->Set("languages", "GERMAN");
        EXPECT_EQ(1u, dictionary.GetCurrentLanguage());
        UtfString out;
        dictionary.Translate("play", out, true);
        EXPECT_STREQ("Spielen", out.c_str());
        // Only the first selection counts.
        dictionary.SelectLanguage(nullptr, "english");
        EXPECT_EQ(1u, dictionary.GetCurrentLanguage());
    }
    // No dictionary is left to call.
    config->Set("languages", "ENGLISH");
    Config::Release();
}

TEST_F(DictionaryTest, VariablesAndTheirMessages)
{
    const bool logs = enable_logs;
    enable_logs = true;
    GuiImageDef def("item");
    CountingItem item(def, "label");
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { EXPECT_TRUE(m_dictionary.AddVariable("score", "1")); }, nullptr},
        {[&] { EXPECT_FALSE(m_dictionary.AddVariable("score", "2")); },
         "Variable with name score already exists"},
        {[&] { EXPECT_FALSE(m_dictionary.SetVariable("lives", "3")); },
         "Variable with name lives doesn't exist!"},
        {[&] { EXPECT_STREQ("lives", m_dictionary.GetVariable("lives").c_str()); },
         "Variable with name lives doesn't exist!"},
        {[&] { m_dictionary.AddVariableItem("lives", &item); }, "Variable with name lives doesn't exist"},
        {[&] { m_dictionary.AddVariableItem("score", &item); }, nullptr},
        {[&] { m_dictionary.AddVariableItem("score", &item); }, "Variable score already has item label"},
        {[&] { m_dictionary.RemoveVariableItem("score", &item); }, nullptr},
        {[&] { m_dictionary.RemoveVariableItem("score", &item); }, "Variable score doesnt have item label"},
        {[&] { m_dictionary.RemoveVariableItem("lives", &item); }, "Variable with name lives doesn't exist"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const std::string before = VarnTest::LogText();
        cases[i].call();
        const std::string logged = VarnTest::LogSince(before);
        if (cases[i].message == nullptr)
            EXPECT_EQ("", logged) << i;
        else
            EXPECT_NE(std::string::npos, logged.find(cases[i].message)) << i << ": " << logged;
    }
    EXPECT_STREQ("1", m_dictionary.GetVariable("score").c_str());
    m_dictionary.SetOrAddVariable("lives", "3");
    m_dictionary.SetOrAddVariable("score", "5");
    EXPECT_STREQ("3", m_dictionary.GetVariable("lives").c_str());
    EXPECT_STREQ("5", m_dictionary.GetVariable("score").c_str());
    enable_logs = logs;
}

TEST_F(DictionaryTest, SettingMarksSubscribersForTheirScene)
{
    GuiImageDef def("item");
    CountingItem first(def, "first");
    CountingItem second(def, "second");
    m_dictionary.AddVariable("wave", "1");
    m_dictionary.AddVariable("other", "");
    m_dictionary.AddVariableItem("wave", &first);
    m_dictionary.AddVariableItem("wave", &second);
    m_dictionary.AddVariableItem("other", &second);

    // Two settings before the scene's update rebuild once.
    EXPECT_TRUE(m_dictionary.SetVariable("wave", "2"));
    EXPECT_TRUE(m_dictionary.SetVariable("wave", "2"));
    EXPECT_EQ(0, first.rebuilds);
    EXPECT_TRUE(m_dictionary.IsMarked(&first));
    m_dictionary.RebuildMarkedItems(nullptr);
    EXPECT_EQ(1, first.rebuilds);
    EXPECT_EQ(1, second.rebuilds);
    EXPECT_FALSE(m_dictionary.IsMarked(&first));

    // An item that leaves every variable loses its mark; one that still
    // shows another keeps it.
    m_dictionary.SetVariable("wave", "3");
    m_dictionary.RemoveVariableItem("wave", &first);
    m_dictionary.RemoveVariableItem("wave", &second);
    EXPECT_FALSE(m_dictionary.IsMarked(&first));
    EXPECT_TRUE(m_dictionary.IsMarked(&second));
    m_dictionary.RebuildMarkedItems(nullptr);
    EXPECT_EQ(1, first.rebuilds);
    EXPECT_EQ(2, second.rebuilds);
}
} // namespace
