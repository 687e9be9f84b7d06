// Key names, bindings run on button release, the "bind" command and the bind
// lines written to configuration files.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "varn/app/console/Binder.h"
#include "varn/app/console/Console.h"
#include "varn/input/InputContext.h"

namespace
{
using Varn::Console;
using Varn::ControllerId;
using Varn::InputEvent;
using Varn::KeyCode;
using Varn::UtfString;

// A context without devices: it only owns the listener list and broadcasts.
class BareInputContext : public Varn::InputContext
{
public:
    bool Update(float) override { return true; }
    Varn::Pad* FindPad(const ControllerId&) override { return nullptr; }
    Varn::Keyboard* GetKeyboard() override { return nullptr; }
    Varn::Mouse* GetMouse() override { return nullptr; }
    Varn::Controller* GetController(const ControllerId&) override { return nullptr; }
    void GetControllers(Varn::Vector<Varn::Controller*>&) override {}
    bool Init() override { return true; }
};

class BinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Console::Instance().ClearBindings();
        Console::Instance().EnableBindings();
        m_context.AddListener(&TheBinder());
        m_counter.Register("bindertest_count",
                           [this](const Varn::Cmd*, const Varn::Vector<UtfString>& words)
                           {
                               ++m_runs;
                               if (words.size() > 1)
                                   m_arguments.push_back(words[1].c_str());
                           });
    }
    void TearDown() override
    {
        m_context.RemoveListener(&TheBinder());
        Console::Instance().ClearBindings();
        Console::Instance().EnableBindings();
    }

    static Varn::Binder& TheBinder() { return Console::Instance().GetBinder(); }

    void Release(const ControllerId& id, KeyCode code)
    {
        m_context.Broadcast(InputEvent::MakeButtonUp(id, code));
    }
    void Press(const ControllerId& id, KeyCode code)
    {
        m_context.Broadcast(InputEvent::MakeButtonDown(id, code));
    }

    static std::string BindingOf(KeyCode code)
    {
        UtfString command;
        if (!TheBinder().GetBinding(code, command))
            return "<none>";
        return command.c_str();
    }

    BareInputContext m_context;
    Varn::ConsoleCommandHandle m_counter;
    int m_runs = 0;
    std::vector<std::string> m_arguments;
};

TEST_F(BinderTest, KeyNamesAndCodes)
{
    const struct
    {
        const char* name;
        KeyCode code;
    } codes[] = {{"f1", 112},    {"F1", 1024},     {"pad_lthumb", 274},  {"9", 57},  {"0", 48},
                 {"a", 65},      {"z", 90},        {"f24", 135},         {"", 1024}, {"lmenu", 164},
                 {"select", 41}, {"space ", 1024}, {"KEY_UNKNOWN", 1024}};
    for (const auto& c : codes)
        EXPECT_EQ(c.code, TheBinder().GetKeyCode(c.name)) << "[" << c.name << "]";

    const struct
    {
        KeyCode code;
        const char* name;
    } names[] = {{164, "lmenu"},
                 {1024, "KEY_UNKNOWN"},
                 {270, "KEY_UNKNOWN"},
                 {768, "KEY_UNKNOWN"},
                 {41, "select"},
                 {512, "mr"},
                 {65, "a"},
                 {0, "KEY_UNKNOWN"}};
    for (const auto& n : names)
        EXPECT_EQ(UtfString(n.name), TheBinder().GetKeyName(n.code)) << n.code;
    // One shared text for every code without a name.
    EXPECT_EQ(&TheBinder().GetKeyName(1024), &TheBinder().GetKeyName(270));
}

TEST_F(BinderTest, HasExactlyTheHundredAndTenNames)
{
    std::vector<std::pair<std::string, KeyCode>> expected = {
        {"backspace", 8},    {"tab", 9},         {"escape", 27},     {"space", 32},       {"end", 35},
        {"home", 36},        {"left", 37},       {"up", 38},         {"right", 39},       {"down", 40},
        {"select", 41},      {"insert", 45},     {"delete", 46},     {"*", 106},          {"+", 107},
        {"-", 109},          {".", 110},         {"/", 111},         {"lshift", 160},     {"rshift", 161},
        {"lcontrol", 162},   {"rcontrol", 163},  {"lmenu", 164},     {"rmenu", 165},      {"lalt", 166},
        {"ralt", 167},       {"mr", 512},        {"ml", 513},        {"m3", 514},         {"m4", 515},
        {"m5", 516},         {"dpad_up", 256},   {"dpad_down", 257}, {"dpad_right", 258}, {"dpad_left", 259},
        {"pad_a", 260},      {"pad_b", 261},     {"pad_c", 262},     {"pad_x", 263},      {"pad_y", 264},
        {"pad_z", 265},      {"pad_start", 266}, {"pad_back", 267},  {"pad_mode", 268},   {"pad_rthumb", 269},
        {"pad_lthumb", 274}, {"rs", 279},        {"ls", 280},        {"rt", 281},         {"lt", 282},
    };
    for (char c = '0'; c <= '9'; ++c)
        expected.push_back({std::string(1, c), KeyCode(c)});
    for (char c = 'a'; c <= 'z'; ++c)
        expected.push_back({std::string(1, c), KeyCode(c - 'a' + 'A')});
    for (int i = 1; i <= 24; ++i)
        expected.push_back({"f" + std::to_string(i), KeyCode(111 + i)});
    ASSERT_EQ(110u, expected.size());

    for (const auto& entry : expected)
    {
        EXPECT_EQ(entry.second, TheBinder().GetKeyCode(entry.first.c_str())) << entry.first;
        EXPECT_EQ(UtfString(entry.first.c_str()), TheBinder().GetKeyName(entry.second)) << entry.second;
    }
    // Nothing else has a name.
    int named = 0;
    for (KeyCode code = 0; code < 2048; ++code)
        named += TheBinder().GetKeyName(code) != "KEY_UNKNOWN" ? 1 : 0;
    EXPECT_EQ(110, named);
}

TEST_F(BinderTest, RunsOnceOnReleaseOfAnyController)
{
    TheBinder().Bind(65, "bindertest_count");
    Press(ControllerId::Keyboard(), 65);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(0, m_runs) << "a press runs nothing";

    Release(ControllerId::Keyboard(), 65);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(1, m_runs);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(1, m_runs) << "one release runs once";

    // The same pad button on two pads, and an unbound code.
    Release(ControllerId::Pad(0, 0), 65);
    Release(ControllerId::Pad(0, 1), 65);
    Release(ControllerId::Keyboard(), 66);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(3, m_runs);
}

TEST_F(BinderTest, DisabledBindingsRunNothingAndForget)
{
    TheBinder().Bind(65, "bindertest_count");
    Console::Instance().DisableBindings();
    Release(ControllerId::Keyboard(), 65);
    Console::Instance().DispatchBindings();
    Console::Instance().EnableBindings();
    Console::Instance().DispatchBindings();
    EXPECT_EQ(0, m_runs);

    Release(ControllerId::Keyboard(), 65);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(1, m_runs);
}

TEST_F(BinderTest, BoundLineRunsEveryCommand)
{
    // As a configuration file may bind it: two commands, a blank after ";".
    TheBinder().Bind(112, "bindertest_count one; bindertest_count two");
    Release(ControllerId::Mouse(), 112);
    Console::Instance().DispatchBindings();
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), m_arguments);
}

TEST_F(BinderTest, WriteBindLinesInCodeOrder)
{
    TheBinder().Bind(512, "say \"hi\"");
    TheBinder().Bind(66, "first");
    TheBinder().Bind(65, "x");
    TheBinder().Bind(65, "a y");
    Varn::Vector<UtfString> lines;
    lines.push_back("set kept \"1\"");
    TheBinder().WriteBindLines(lines);

    std::vector<std::string> got;
    for (const UtfString& line : lines)
        got.push_back(line.c_str());
    // Appended after what was there; quotes inside a command doubled so the
    // line reads back to the same command.
    EXPECT_EQ((std::vector<std::string>{"set kept \"1\"", "bind a \"a y\"", "bind b \"first\"",
                                        "bind mr \"say \"\"hi\"\"\""}),
              got);

    Console::Instance().ClearBindings();
    lines.clear();
    TheBinder().WriteBindLines(lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(BinderTest, BindCommand)
{
    const struct
    {
        const char* line;
        KeyCode code;
        const char* binding;
    } cases[] = {
        {"bind f1 \"echo one two\"", 112, "echo one two"},
        {"bind f2 echo  three", 113, "echo  three"},
        {"bind g", 71, ""},
        {"bind F3 echo", 114, "<none>"},
        {"bind nokey echo", 1024, "<none>"},
    };
    for (const auto& c : cases)
    {
        Console::Instance().Execute(c.line);
        if (c.code != 1024)
        {
            EXPECT_EQ(c.binding, BindingOf(c.code)) << c.line;
        }
    }
    Console::Instance().Execute("bind");
    EXPECT_EQ("<none>", BindingOf(KeyCode('B')));

    // The binding to the empty line runs nothing and prints nothing.
    Varn::Vector<UtfString> before;
    Console::Instance().GetHistory(before);
    Release(ControllerId::Keyboard(), 71);
    Console::Instance().DispatchBindings();
    Varn::Vector<UtfString> after;
    Console::Instance().GetHistory(after);
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(BinderTest, CommandWithLineBreakIsRefusedSoItsBindLineReadsBack)
{
    TheBinder().Bind(65, "kept");
    for (const char* command : {"x\ny", "x\ry", "set vsync 0\n"})
    {
        TheBinder().Bind(65, command);
        EXPECT_EQ("kept", BindingOf(65)) << command;
        TheBinder().Bind(66, command);
        EXPECT_EQ("<none>", BindingOf(66)) << command;
    }
    // Through the console, where a quoted word may hold one.
    Console::Instance().Execute("bind a \"one\rset vsync 0\"");
    EXPECT_EQ("kept", BindingOf(65));
    Varn::Vector<UtfString> lines;
    TheBinder().WriteBindLines(lines);
    ASSERT_EQ(1u, lines.size());
    EXPECT_STREQ("bind a \"kept\"", lines[0].c_str());
}

TEST_F(BinderTest, BoundCommandMayRebindItsOwnKey)
{
    TheBinder().Bind(65, "bind a bindertest_count; bindertest_count");
    Release(ControllerId::Keyboard(), 65);
    Console::Instance().DispatchBindings();
    EXPECT_EQ(1, m_runs);
    EXPECT_EQ("bindertest_count", BindingOf(65));
}

TEST_F(BinderTest, BindingsChangeWhileAnotherThreadDispatches)
{
    std::atomic<bool> done(false);
    std::thread writer(
        [&]
        {
            for (int round = 0; round < 300; ++round)
            {
                for (KeyCode code = 48; code <= 90; ++code)
                    TheBinder().Bind(code, "bindertest_count");
                Console::Instance().Execute("bind f5 bindertest_count");
                Console::Instance().ClearBindings();
            }
            done = true;
        });
    while (!done)
    {
        for (KeyCode code = 48; code <= 90; ++code)
            Release(ControllerId::Keyboard(), code);
        Console::Instance().DispatchBindings();
    }
    writer.join();
    Varn::Vector<UtfString> lines;
    TheBinder().WriteBindLines(lines);
    EXPECT_TRUE(lines.empty());
}
} // namespace
