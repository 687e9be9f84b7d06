// Console lines: pieces, commands, variables, printing, outputs, the
// completion dictionary and use from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/app/config/AppArgsConfigProxy.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/app/console/ConsoleDict.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"

namespace
{
using Varn::Cmd;
using Varn::Console;
using Varn::ConsoleCommandHandle;
using Varn::UtfString;
using Words = Varn::Vector<UtfString>;
using Lines = std::vector<std::string>;

class RecordingOutput : public Varn::ConsoleOutput
{
public:
    void OnLine(const UtfString& line) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(line.c_str());
    }
    Lines Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Lines lines;
        lines.swap(m_lines);
        return lines;
    }

private:
    std::mutex m_lock;
    Lines m_lines;
};

std::string Join(const Words& words)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : "|") + std::string(words[i].c_str(), words[i].size());
    return text;
}

// The main configuration for the test's lifetime, and every printed line.
class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        Console::Instance().RegisterOutput(&m_output);
        m_echo.Register("ct_echo",
                        [this](const Cmd*, const Words& words) { m_calls.push_back(Join(words)); });
    }
    void TearDown() override
    {
        Console::Instance().UnregisterOutput(&m_output);
        m_config = nullptr;
        Varn::Config::Release();
    }

    std::string Value(const char* key)
    {
        UtfString value;
        m_config->GetString(key, value, "<none>");
        return value.c_str();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    RecordingOutput m_output;
    ConsoleCommandHandle m_echo;
    Lines m_calls;
};

TEST_F(ConsoleTest, LinesSplitIntoPiecesAndWords)
{
    const struct
    {
        const char* line;
        Lines calls;
        Lines printed;
    } cases[] = {
        {"", {}, {}},
        {"ct_echo a b", {"ct_echo|a|b"}, {}},
        {"ct_echo 1;ct_echo 2", {"ct_echo|1", "ct_echo|2"}, {}},
        // A blank after ";" still runs the next command.
        {"ct_echo 1; ct_echo 2 x", {"ct_echo|1", "ct_echo|2|x"}, {}},
        {"ct_echo 1;  ct_echo 2", {"ct_echo|1", "ct_echo|2"}, {}},
        {"ct_echo 1;;ct_echo 2", {"ct_echo|1", "ct_echo|2"}, {"Syntax error: "}},
        {"ct_echo 1;", {"ct_echo|1"}, {}},
        {";", {}, {"Syntax error: "}},
        {"ct_echo 1; ", {"ct_echo|1"}, {"Syntax error: "}},
        {"ct_echo  a", {"ct_echo||a"}, {}},
        {"ct_echo \"a b\" c", {"ct_echo|a b|c"}, {}},
        {"ct_echo \"\" c", {"ct_echo||c"}, {}},
        {"ct_echo \"a b", {"ct_echo|a b"}, {}},
        {"ct_echo a\"b c\"", {"ct_echo|a\"b|c\""}, {}},
        {"CT_ECHO", {}, {"Syntax error: CT_ECHO"}},
        {"ct_no_such_word", {}, {"Syntax error: ct_no_such_word"}},
        // Hashes as "ct_echo" does, but is another word.
        {"ct_ec\x96\x91", {}, {"Syntax error: ct_ec\x96\x91"}},
    };
    for (const auto& c : cases)
    {
        m_calls.clear();
        m_output.Take();
        Console::Instance().Execute(c.line);
        EXPECT_EQ(c.calls, m_calls) << "[" << c.line << "]";
        EXPECT_EQ(c.printed, m_output.Take()) << "[" << c.line << "]";
    }
    EXPECT_EQ(nullptr, Console::Instance().FindCmd("ct_ec\x96\x91").get());
    // Nothing above set a configuration key with the empty name.
    Words keys;
    m_config->GetTopLevelKeys(keys);
    EXPECT_TRUE(keys.empty()) << keys.size() << " keys, first [" << keys[0].c_str() << "]";
}

TEST_F(ConsoleTest, Variables)
{
    Console::Instance().Execute("vsync 0");
    EXPECT_EQ("0", Value("vsync"));
    Console::Instance().Execute("vsync");
    EXPECT_EQ(Lines{"vsync \"0\""}, m_output.Take());

    // The value is the rest of the piece: quotes and further blanks stay.
    Console::Instance().Execute("ct_title  \"a b\" c");
    EXPECT_EQ(" \"a b\" c", Value("ct_title"));
    Console::Instance().Execute("ct_empty ");
    EXPECT_EQ(Lines{"Syntax error: ct_empty "}, m_output.Take()) << "a trailing blank adds no word";

    // A key only a proxy knows is no variable; once the tree has it, the
    // proxy's value is shown.
    Words arguments;
    arguments.push_back("ct_proxied=5");
    m_config->AddProxy(
        Varn::IntrusivePtr<Varn::ConfigProxyInterface>(new Varn::AppArgsConfigProxy(arguments)));
    Console::Instance().Execute("ct_proxied");
    EXPECT_EQ(Lines{"Syntax error: ct_proxied"}, m_output.Take());
    Console::Instance().Execute("ct_proxied 1");
    Console::Instance().Execute("ct_proxied");
    EXPECT_EQ(Lines{"ct_proxied \"5\""}, m_output.Take());
}

TEST_F(ConsoleTest, VariablesNeedTheMainConfiguration)
{
    m_config = nullptr;
    Varn::Config::Release();
    Console::Instance().Execute("vsync 0");
    EXPECT_EQ(Lines{"Syntax error: vsync 0"}, m_output.Take());
    m_config = Varn::Config::Acquire();
}

TEST_F(ConsoleTest, StrictCommandCountsWords)
{
    int runs = 0;
    ConsoleCommandHandle strict(
        "ct_strict", [&runs](const Cmd*, const Words&) { ++runs; }, true);
    EXPECT_EQ(UtfString("on"), strict.GetCmd()->AddArgument("on"));
    const struct
    {
        const char* line;
        int runs;
    } cases[] = {{"ct_strict", 0}, {"ct_strict on", 1}, {"ct_strict x", 1}, {"ct_strict on off", 0}};
    for (const auto& c : cases)
    {
        runs = 0;
        Console::Instance().Execute(c.line);
        EXPECT_EQ(c.runs, runs) << c.line;
    }
    EXPECT_TRUE(m_output.Take().empty()) << "a refused strict command prints nothing";
}

TEST_F(ConsoleTest, HandlersRunInRegistrationOrderWithConsecutiveIds)
{
    Console& console = Console::Instance();
    Lines order;
    const uint64_t first =
        console.RegisterCommand("ct_twice", [&](const Cmd* cmd, const Words&)
                                { order.push_back(std::string("first:") + cmd->GetName().c_str()); });
    const uint64_t other = console.RegisterCommand("ct_other", [&](const Cmd*, const Words&) {});
    const uint64_t second =
        console.RegisterCommand("ct_twice", [&](const Cmd*, const Words&) { order.push_back("second"); });
    EXPECT_EQ(first + 1, other);
    EXPECT_EQ(other + 1, second);

    console.Execute("ct_twice");
    EXPECT_EQ((Lines{"first:ct_twice", "second"}), order);

    // An id that is not the name's changes nothing.
    order.clear();
    console.UnregisterCommand("ct_twice", other);
    console.UnregisterCommand("ct_never_registered", first);
    console.Execute("ct_twice");
    EXPECT_EQ((Lines{"first:ct_twice", "second"}), order);

    // Without handlers the name is still a command, and still a word.
    order.clear();
    console.UnregisterCommand("ct_twice", first);
    console.UnregisterCommand("ct_twice", second);
    console.UnregisterCommand("ct_other", other);
    console.Execute("ct_twice");
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(m_output.Take().empty());
    Words words;
    console.GetDict().GetWords(words);
    EXPECT_NE(words.end(), std::find(words.begin(), words.end(), UtfString("ct_twice")));
}

TEST_F(ConsoleTest, CommandHandleOwnsItsRegistration)
{
    int runs = 0;
    {
        ConsoleCommandHandle handle("ct_scoped", [&runs](const Cmd*, const Words&) { ++runs; });
        ASSERT_NE(nullptr, handle.GetCmd());
        EXPECT_EQ(handle.GetCmd(), Console::Instance().FindCmd("ct_scoped").get());
        Console::Instance().Execute("ct_scoped");
        EXPECT_EQ(1, runs);

        // Registering again replaces the record (now strict) and the handler.
        handle.Register(
            "ct_scoped", [&runs](const Cmd*, const Words&) { runs += 10; }, true);
        Console::Instance().Execute("ct_scoped");
        Console::Instance().Execute("ct_scoped extra");
        EXPECT_EQ(11, runs);
    }
    Console::Instance().Execute("ct_scoped");
    EXPECT_EQ(11, runs);
    EXPECT_TRUE(m_output.Take().empty());

    // RegisterCommandName puts a plain record in place of the strict one.
    Console::Instance().RegisterCommandName("ct_scoped");
    EXPECT_FALSE(Console::Instance().FindCmd("ct_scoped")->IsStrict());
}

// A handler's owner may go once its removal returns: the removal waits for
// calls in flight on other threads, a handler removed by an earlier one of
// the same line is not called, and a handler may remove itself.
TEST_F(ConsoleTest, RemovalWaitsForCallsInFlightAndIsSeenByTheLineRunning)
{
    Console& console = Console::Instance();
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    const uint64_t blocking =
        console.RegisterCommand("ct_inflight",
                                [&](const Cmd*, const Words&)
                                {
                                    entered = true;
                                    while (!release.load())
                                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                });
    std::thread typing([&console] { console.Execute("ct_inflight"); });
    ASSERT_TRUE(VarnTest::Eventually([&] { return entered.load(); }));
    std::atomic<bool> removed{false};
    std::thread removing(
        [&]
        {
            console.UnregisterCommand("ct_inflight", blocking);
            removed = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removed.load());
    release = true;
    removing.join();
    typing.join();
    EXPECT_TRUE(removed.load());

    Lines calls;
    uint64_t second = 0;
    uint64_t self = 0;
    const uint64_t first = console.RegisterCommand("ct_chain",
                                                   [&](const Cmd*, const Words&)
                                                   {
                                                       calls.push_back("first");
                                                       console.UnregisterCommand("ct_chain", second);
                                                   });
    second =
        console.RegisterCommand("ct_chain", [&](const Cmd*, const Words&) { calls.push_back("second"); });
    self = console.RegisterCommand("ct_chain",
                                   [&](const Cmd*, const Words&)
                                   {
                                       calls.push_back("self");
                                       console.UnregisterCommand("ct_chain", self);
                                   });
    console.Execute("ct_chain");
    console.Execute("ct_chain");
    EXPECT_EQ((Lines{"first", "self", "first"}), calls);
    console.UnregisterCommand("ct_chain", first);
}

TEST_F(ConsoleTest, PrintGoesToLogHistoryAndOutputs)
{
    RecordingOutput second;
    Console& console = Console::Instance();
    console.RegisterOutput(&second);
    console.RegisterOutput(&second);
    console.Print("ct printed line");
    EXPECT_EQ(Lines{"ct printed line"}, m_output.Take());
    EXPECT_EQ((Lines{"ct printed line", "ct printed line"}), second.Take());

    Words history;
    console.GetHistory(history);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(UtfString("ct printed line"), history.back());
    EXPECT_NE(std::string::npos, VarnTest::LogText().find("engine/varn/app/console/Console:"))
        << "logged with the console's source";
    EXPECT_NE(std::string::npos, VarnTest::LogText().find("ct printed line"));

    // Only the first registration goes.
    console.UnregisterOutput(&second);
    console.Print("ct again");
    EXPECT_EQ(Lines{"ct again"}, second.Take());
    m_output.Take();
    console.UnregisterOutput(&second);

    const std::string warning = "Warning: Unable to find ConsoleOutput to unregister";
    EXPECT_EQ(std::string::npos, VarnTest::LogText().find(warning));
    console.UnregisterOutput(&second);
    EXPECT_NE(std::string::npos, VarnTest::LogText().find(warning));
    console.Print("ct last");
    EXPECT_TRUE(second.Take().empty());
    EXPECT_EQ(Lines{"ct last"}, m_output.Take());
}

// Records which input listeners the console hands over.
class ListenerRecordingApplication : public Varn::ApplicationAbstract
{
public:
    void AddInputListener(Varn::InputListener* listener) override { added.push_back(listener); }
    void RemoveInputListener(Varn::InputListener* listener) override { removed.push_back(listener); }

    std::vector<Varn::InputListener*> added;
    std::vector<Varn::InputListener*> removed;
};

TEST_F(ConsoleTest, InitAndShutdown)
{
    Varn::IntrusivePtr<ListenerRecordingApplication> application(new ListenerRecordingApplication);
    Varn::InputListener* binder = &Console::Instance().GetBinder();

    m_config->Set("ct_init_key", "1");
    Console::Instance().Init();
    EXPECT_EQ(std::vector<Varn::InputListener*>{binder}, application->added);
    EXPECT_TRUE(application->removed.empty());
    Words words;
    Console::Instance().GetDict().GetWords(words);
    EXPECT_NE(words.end(), std::find(words.begin(), words.end(), UtfString("ct_init_key")));
    EXPECT_NE(words.end(), std::find(words.begin(), words.end(), UtfString("bind")));

    Console::Instance().Shutdown();
    EXPECT_EQ(std::vector<Varn::InputListener*>{binder}, application->removed);
    Console::Instance().Print("ct after shutdown");
    EXPECT_TRUE(m_output.Take().empty()) << "the outputs are forgotten";
    Console::Instance().RegisterOutput(&m_output);
}

TEST(SimpleDict, Completion)
{
    const struct
    {
        Lines words;
        const char* prefix;
        bool found;
        const char* completed;
        Lines matches;
    } cases[] = {
        {{"show_grid", "show_nav_mesh", "shadow_const_bias"},
         "sh",
         true,
         "sh",
         {"show_grid", "show_nav_mesh", "shadow_const_bias"}},
        {{"show_grid", "show_nav_mesh"}, "sh", true, "show_", {"show_grid", "show_nav_mesh"}},
        {{"show_grid", "show_nav_mesh"}, "show_g", true, "show_grid", {"show_grid"}},
        {{"show_grid"}, "SH", false, "<typed>", {}},
        {{"show_grid"}, "show_grid_x", false, "<typed>", {}},
        // Nothing in common at all: the typed text stays.
        {{"abc", "show_grid"}, "", true, "<typed>", {"abc", "show_grid"}},
        {{"abc", "abd"}, "", true, "ab", {"abc", "abd"}},
        // Whole characters only: these two share a first byte, not a character.
        {{"\xC3\xA9"
          "a",
          "\xC3\xA8"
          "b"},
         "",
         true,
         "<typed>",
         {"\xC3\xA9"
          "a",
          "\xC3\xA8"
          "b"}},
        {{"\xC3\xA9"
          "a",
          "\xC3\xA9"
          "b"},
         "",
         true,
         "\xC3\xA9",
         {"\xC3\xA9"
          "a",
          "\xC3\xA9"
          "b"}},
    };
    for (const auto& c : cases)
    {
        Varn::SimpleDict dict;
        for (const std::string& word : c.words)
            dict.Add(word.c_str());
        UtfString completed("<typed>");
        Words matches;
        matches.push_back("stale");
        EXPECT_EQ(c.found, dict.Complete(c.prefix, completed, matches)) << c.prefix;
        EXPECT_EQ(UtfString(c.completed), completed) << c.prefix;
        Lines got;
        for (const UtfString& match : matches)
            got.push_back(match.c_str());
        EXPECT_EQ(c.matches, got) << c.prefix;
    }
}

TEST(SimpleDict, AddRemoveAndWords)
{
    Varn::SimpleDict dict;
    for (const char* word : {"b", "a", "b", "c"})
        dict.Add(word);
    Words words;
    dict.GetWords(words);
    ASSERT_EQ(3u, words.size());
    EXPECT_EQ(UtfString("b"), words[0]);
    EXPECT_EQ(UtfString("c"), words[2]);
    dict.Remove("b");
    dict.Remove("missing");
    dict.GetWords(words);
    ASSERT_EQ(2u, words.size());
    EXPECT_EQ(UtfString("a"), words[0]);
}

// Several threads run lines and print while commands come and go; outputs and
// handlers print again from inside the console.
TEST_F(ConsoleTest, SeveralThreadsRunLinesAtOnce)
{
    Console& console = Console::Instance();
    std::atomic<int> runs(0);
    ConsoleCommandHandle worker("ct_worker",
                                [&](const Cmd*, const Words& words)
                                {
                                    ++runs;
                                    // A handler may print and register commands of other names.
                                    const uint64_t id = Console::Instance().RegisterCommand(
                                        "ct_transient", [](const Cmd*, const Words&) {});
                                    Console::Instance().UnregisterCommand("ct_transient", id);
                                    Console::Instance().Print(UtfString("ct worker ") + words[1]);
                                });

    // An output that prints once more for each worker line.
    struct EchoingOutput : Varn::ConsoleOutput
    {
        std::atomic<int> lines{0};
        void OnLine(const UtfString& line) override
        {
            ++lines;
            if (line.find("ct worker") == 0)
                Console::Instance().Print("ct echo");
        }
    } echoing;
    console.RegisterOutput(&echoing);

    // Thousands of lines: keep them out of the log.
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    Words before;
    console.GetHistory(before);
    const int threads = 4;
    const int linesPerThread = 300;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
    {
        pool.emplace_back(
            [&console, t]
            {
                for (int i = 0; i < linesPerThread; ++i)
                    console.Execute(UtfString::Format("ct_worker %d; ct_worker %d", t, i));
            });
    }
    // New names grow the command tables while the lines look names up.
    pool.emplace_back(
        [&console]
        {
            for (int i = 0; i < 3000; ++i)
            {
                const UtfString name = UtfString::Format("ct_grown_%d", i);
                console.UnregisterCommand(name.c_str(), console.RegisterCommand(name.c_str(), {}));
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    console.UnregisterOutput(&echoing);
    Varn::enable_logs = logs;

    const int workerLines = threads * linesPerThread * 2;
    EXPECT_EQ(workerLines, runs.load());
    Words after;
    console.GetHistory(after);
    EXPECT_EQ(before.size() + 2 * workerLines, after.size());
    EXPECT_EQ(2 * workerLines, echoing.lines.load());
    EXPECT_EQ(size_t(2 * workerLines), m_output.Take().size());
}
} // namespace
