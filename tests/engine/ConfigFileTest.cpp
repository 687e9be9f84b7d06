// Configuration files: reading set and bind lines, writing them back, the
// command-line and developer-file sources, and the render-window options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "support/TreeDump.h"
#include "tarvik/client/DeveloperConfigProxy.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/Config.h"
#include "varn/app/config/VideoSettings.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"

namespace
{
using Varn::Config;
using Varn::IntrusivePtr;
using Varn::MemoryStream;
using Varn::PTree;
using Varn::UtfString;
using VarnTest::LogText;

IntrusivePtr<MemoryStream> StreamOf(const std::string& text)
{
    IntrusivePtr<MemoryStream> stream(new MemoryStream());
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
    stream->Seek(0, 0);
    return stream;
}

void LoadText(Config& config, const std::string& text)
{
    Config::Load(config, *StreamOf(text));
}

std::string SaveText(const Config& config, const Config* base = nullptr)
{
    MemoryStream stream;
    EXPECT_TRUE(Config::Save(config, stream, base));
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

std::string Get(const Config& config, const char* key)
{
    UtfString out;
    if (!config.GetString(key, out, UtfString()))
        return "<missing>";
    return out.c_str();
}

// Whether the log holds the report of a bad line, made by the reader.
bool LoggedInvalid(int line, const std::string& text)
{
    const std::string log = LogText();
    const std::string message = "Invalid config entry in line " + std::to_string(line) + ":\n" + text + "\n";
    const size_t at = log.find(message);
    if (at == std::string::npos)
        return false;
    // The report names the reader's source file.
    const size_t lineStart = log.rfind('\n', at);
    const std::string head = log.substr(lineStart + 1, at - lineStart - 1);
    return head.find("engine/varn/app/config/Config:") != std::string::npos;
}

class ConfigFiles : public ::testing::Test
{
protected:
    void SetUp() override { Varn::Console::Instance().ClearBindings(); }
    void TearDown() override
    {
        Varn::Console::Instance().ClearBindings();
        Varn::enable_logs = true;
    }
};

TEST_F(ConfigFiles, SetLinesSplitIntoWords)
{
    struct Case
    {
        const char* line;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"set k bare", "k", "bare"},
        {"set k \"bare\"", "k", "bare"},
        {"set k \"two words\"", "k", "two words"},
        {"set k \"\"", "k", ""},
        {"set k \"open to the end  ", "k", "open to the end  "},
        {"\tset \t  k\t\tv   ", "k", "v"},
        {"set k v ignored words", "k", "v"},
        {"set k a\"b", "k", "a\"b"},
        {"set \"spaced key\" v", "spaced key", "v"},
        {"set k \"a\"\"b\"", "k", "a\"b"},
        {"set k \"\"\"\"", "k", "\""},
        {"set k \"x\"y", "k", "x"},
        {"set k \"\"y", "k", ""},
        {"set k \xC3\xA9t\xC3\xA9", "k", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        Config config;
        LoadText(config, c.line);
        EXPECT_EQ(Get(config, c.key), c.value);
        Varn::Vector<UtfString> keys;
        config.GetTopLevelKeys(keys);
        EXPECT_EQ(keys.size(), 1u);
    }
}

TEST_F(ConfigFiles, BadLinesAreLoggedWithTheirNumberAndSkipped)
{
    // Blank lines and the LF of a CR LF pair do not count.
    const std::string lf =
        "set a 1\n\n\n# crlf-marker-A comment\nset b 2\nSet c 3\n   \nset\nset onlykey\nbind f5\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The same file with another marker, so the two reports tell apart.
    std::string crlfB = crlf;
    crlfB.replace(crlfB.find("crlf-marker-A"), 13, "crlf-marker-B");

    Config viaLf;
    Config viaCrLf;
    LoadText(viaLf, lf);
    LoadText(viaCrLf, crlfB);
    for (const char* marker : {"A", "B"})
    {
        SCOPED_TRACE(marker);
        EXPECT_TRUE(LoggedInvalid(2, std::string("# crlf-marker-") + marker + " comment"));
    }
    EXPECT_TRUE(LoggedInvalid(4, "Set c 3"));
    // Fewer than three words: no key is set and no binding made.
    EXPECT_TRUE(LoggedInvalid(6, "set"));
    EXPECT_TRUE(LoggedInvalid(7, "set onlykey"));
    EXPECT_TRUE(LoggedInvalid(8, "bind f5"));
    for (const Config* config : {&viaLf, &viaCrLf})
    {
        Varn::Vector<UtfString> keys;
        config->GetTopLevelKeys(keys);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(Get(*config, "a"), "1");
        EXPECT_EQ(Get(*config, "b"), "2");
    }
    UtfString command;
    EXPECT_FALSE(Varn::Console::Instance().GetBinder().GetBinding(116, command));
}

TEST_F(ConfigFiles, NothingIsLoggedWhileLogsAreOff)
{
    Varn::enable_logs = false;
    Config config;
    LoadText(config, "nolog-marker line\nset k v\n");
    Varn::enable_logs = true;
    EXPECT_EQ(LogText().find("nolog-marker"), std::string::npos);
    EXPECT_EQ(Get(config, "k"), "v");
}

TEST_F(ConfigFiles, SetLinesRunChangeCallbacks)
{
    Config config;
    std::vector<std::string> seen;
    config.RegisterCallback("volume", [&](const UtfString& value) { seen.push_back(value.c_str()); });
    LoadText(config, "set volume 3\nset other 1\nset volume \"4\"\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "4"}));
}

TEST_F(ConfigFiles, BindLinesReachTheConsoleBinder)
{
    Varn::Binder& binder = Varn::Console::Instance().GetBinder();
    const std::string before = LogText();
    Config config;
    LoadText(config, "bind f1 \"say a;say b\"\n"
                     "bind g first\n"
                     "bind g \"second one\"\n"
                     "bind F1 upper\n"
                     "bind no_such_key silent\n");
    UtfString command;
    ASSERT_TRUE(binder.GetBinding(112, command));
    EXPECT_EQ(command, "say a;say b");
    ASSERT_TRUE(binder.GetBinding('G', command));
    EXPECT_EQ(command, "second one");
    // Unknown names are ignored without a report; nothing reaches the store.
    EXPECT_EQ(LogText().size(), before.size());
    Varn::Vector<UtfString> keys;
    config.GetTopLevelKeys(keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(ConfigFiles, SaveWritesChangedKeysThenBindings)
{
    Config initial;
    LoadText(initial, "set video_mode 1280x720\nset vsync 1\nset map intro\n");
    Config main;
    main.CopyValues(initial);
    LoadText(main, "set vsync 1\nset volume \"0.5\"\nset name \"Ann Lee\"\nset map level2\n"
                   "set nested.key x\nbind f2 \"screenshot; say done\"\nbind a jump\n");

    // The save base has the keys that are never written set to their current values.
    Config base(initial);
    base.Set("map", "level2");
    EXPECT_EQ(SaveText(main, &base), "set volume \"0.5\"\n"
                                     "set name \"Ann Lee\"\n"
                                     "set nested \"\"\n"
                                     "bind a \"jump\"\n"
                                     "bind f2 \"screenshot; say done\"\n");
    // Without a base every top-level key is written; nested values never are.
    EXPECT_EQ(SaveText(main), "set video_mode \"1280x720\"\n"
                              "set vsync \"1\"\n"
                              "set map \"level2\"\n"
                              "set volume \"0.5\"\n"
                              "set name \"Ann Lee\"\n"
                              "set nested \"\"\n"
                              "bind a \"jump\"\n"
                              "bind f2 \"screenshot; say done\"\n");
}

TEST_F(ConfigFiles, SavedValuesReadBackUnchanged)
{
    const char* values[] = {
        "plain",
        "two words",
        "tab\there",
        "",
        " ",
        "\"",
        "\"\"",
        "say \"hi\"",
        "ends with quote\"",
        "\"starts with quote",
        "a\"\"b",
        "mixed \" \t \"\"\" end",
    };
    Config config;
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        config.Set(("k" + std::to_string(i)).c_str(), values[i]);
    config.Set("key with blank", "v");
    config.Set("\"quoted key", "w");
    config.Set("", "empty key");
    Varn::Console::Instance().GetBinder().Bind('Q', "say \"bye now\"; quit");

    const std::string saved = SaveText(config);
    Varn::Console::Instance().ClearBindings();
    Config loaded;
    LoadText(loaded, saved);
    PTree original;
    PTree reread;
    config.GetValues(original);
    loaded.GetValues(reread);
    EXPECT_EQ(VarnTest::DumpTree(reread), VarnTest::DumpTree(original)) << saved;
    EXPECT_EQ(Get(loaded, "k7"), "say \"hi\"");
    UtfString command;
    ASSERT_TRUE(Varn::Console::Instance().GetBinder().GetBinding('Q', command));
    EXPECT_EQ(command, "say \"bye now\"; quit");
}

// A stream that takes only so many bytes.
class ShortStream : public Varn::IOStream
{
public:
    explicit ShortStream(int32_t room) : m_room(room) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override
    {
        const int32_t taken = count < m_room ? count : m_room;
        m_room -= taken;
        return taken;
    }

private:
    int32_t m_room;
};

TEST_F(ConfigFiles, SaveReportsAStreamThatTookTooLittle)
{
    Config config;
    config.Set("key", "value");
    // "set key \"value\"\n" is 16 bytes.
    for (int32_t room : {0, 5, 15})
    {
        ShortStream stream(room);
        EXPECT_FALSE(Config::Save(config, stream)) << room;
    }
    ShortStream enough(16);
    EXPECT_TRUE(Config::Save(config, enough));
}

TEST(ConfigArgs, CommandLineWordsBecomeKeys)
{
    const char* words[] = {"width=800", "windowed", "=x", "a=b=c", "width=1024", "empty=", "Width=5"};
    Varn::Vector<UtfString> list;
    for (const char* word : words)
        list.push_back(word);
    IntrusivePtr<Varn::AppArgsConfigProxy> proxy(new Varn::AppArgsConfigProxy(list));
    Config config;
    config.AddProxy(proxy);

    struct Case
    {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"width", "800"}, {"windowed", ""}, {"=x", ""},         {"a", "b=c"},
        {"empty", ""},    {"Width", "5"},   {"x", "<missing>"}, {"WINDOWED", "<missing>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(config, c.key), c.value) << c.key;

    Varn::AppArgsConfigProxy::ValueMap map;
    map.emplace(UtfString("k"), UtfString("v"));
    Varn::AppArgsConfigProxy fromMap(map);
    UtfString key("k");
    UtfString value;
    EXPECT_TRUE(fromMap.Get(key, key, value));
    EXPECT_EQ(value, "v");
}

TEST(ConfigSources, CommandLineBeatsDeveloperFileBeatsUserFileBeatsInitialFile)
{
    Config initial;
    LoadText(initial, "set k1 initial\nset k2 initial\nset k3 initial\nset k4 initial\n");
    Config main;
    main.CopyValues(initial);
    LoadText(main, "set k1 user\nset k2 user\nset k3 user\n");
    main.AddProxy(new Tarvik::DeveloperConfigProxy(*StreamOf("set k1 developer\nset k2 developer\n")));
    Varn::Vector<UtfString> words;
    words.push_back("k1=command");
    main.AddProxy(new Varn::AppArgsConfigProxy(words));

    EXPECT_EQ(Get(main, "k1"), "command");
    EXPECT_EQ(Get(main, "k2"), "developer");
    EXPECT_EQ(Get(main, "k3"), "user");
    EXPECT_EQ(Get(main, "k4"), "initial");
    EXPECT_EQ(Get(main, "k5"), "<missing>");

    // Writes land under the proxies: saved, but not read back while shadowed.
    main.Set("k1", "runtime");
    EXPECT_EQ(Get(main, "k1"), "command");
    EXPECT_NE(SaveText(main, &initial).find("set k1 \"runtime\"\n"), std::string::npos);
}

TEST(ConfigSources, DeveloperProxyAnswersOnlyItsOwnKeys)
{
    Tarvik::DeveloperConfigProxy proxy(*StreamOf("set dev_key \"dev value\"\nset blank \"\"\n"));
    UtfString key("dev_key");
    UtfString out("untouched");
    EXPECT_TRUE(proxy.Get(key, key, out));
    EXPECT_EQ(out, "dev value");
    UtfString blank("blank");
    EXPECT_TRUE(proxy.Get(blank, blank, out));
    EXPECT_EQ(out, "");
    UtfString other("other");
    out = "untouched";
    EXPECT_FALSE(proxy.Get(other, other, out));
    EXPECT_EQ(out, "untouched");

    UtfString outKey;
    UtfString outValue;
    EXPECT_FALSE(proxy.FilterSet(UtfString("a"), UtfString("b"), outKey, outValue));
    EXPECT_EQ(outKey, "a");
    EXPECT_EQ(outValue, "b");
}

TEST(ConfigVideo, RenderWindowOptionsFromTheVideoKeys)
{
    struct Case
    {
        const char* file;
        const char* mode;
        const char* fullScreen;
        const char* borderless;
        const char* vsync;
        const char* fsaa;
        const char* device;
    };
    const Case cases[] = {
        {"", "1280 x 720 @ 32-bit colour", "Yes", "No", "Yes", "0", ""},
        {"set video_mode 1920x1080", "1920 x 1080 @ 32-bit colour", "Yes", "No", "Yes", "0", ""},
        {"set video_mode 800x600:16\nset full_screen 0\nset vsync 0\nset fsaa 4\nset monitor DP-1",
         "800 x 600 @ 16-bit colour", "No", "No", "No", "4", "DP-1"},
        {"set full_screen 2", "1280 x 720 @ 32-bit colour", "Yes", "Yes", "Yes", "0", ""},
        {"set video_mode 1024", "1024 x 720 @ 32-bit colour", "Yes", "No", "Yes", "0", ""},
        {"set video_mode x600::", " x 600 @ -bit colour", "Yes", "No", "Yes", "0", ""},
        {"set full_screen yes\nset vsync off", "1280 x 720 @ 32-bit colour", "Yes", "No", "Yes", "0", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Config config;
        LoadText(config, c.file);
        config.Set("other", "kept");
        PTree options;
        options.PutValue("stale", "dropped");
        Varn::VideoSettings::FromConfig(config, options);
        EXPECT_EQ(options.GetValue("Video Mode", "?"), c.mode);
        EXPECT_EQ(options.GetValue("Full Screen", "?"), c.fullScreen);
        EXPECT_EQ(options.GetValue("Borderless", "?"), c.borderless);
        EXPECT_EQ(options.GetValue("VSync", "?"), c.vsync);
        EXPECT_EQ(options.GetValue("FSAA", "?"), c.fsaa);
        EXPECT_EQ(options.GetValue("Rendering Device", "?"), c.device);
        EXPECT_EQ(options.GetValue("other", "?"), "kept");
        EXPECT_FALSE(options.HasChild("stale"));
    }
}
} // namespace
