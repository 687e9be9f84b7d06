// The developer box: text preparation, sections, nesting and the answers of
// a box that cannot be shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "varn/IdString.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/script/Lua.h"

namespace
{
using Varn::DeveloperBox;

std::string Prepared(const std::string& text)
{
    Varn::UtfString prepared(text.c_str(), text.size());
    DeveloperBox::PrepareText(prepared);
    return std::string(prepared.c_str(), prepared.size());
}

TEST(DeveloperBoxTest, PrepareTextWrapsAndEndsLinesWithCrLf)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const std::string a110(110, 'a');
    const Case cases[] = {
        {"", ""},
        {"abc", "abc\r\n"},
        {"abc\n", "abc\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {a110, a110 + "\r\n"},
        {a110 + "a", a110 + "\r\na\r\n"},
        {std::string(250, 'a'), a110 + "\r\n" + a110 + "\r\n" + std::string(30, 'a') + "\r\n"},
        {"short\n" + std::string(220, 'b'),
         "short\r\n" + std::string(110, 'b') + "\r\n" + std::string(110, 'b') + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Prepared(c.text), c.expected) << "text: " << c.text;
}

TEST(DeveloperBoxTest, PrepareTextNamesTheRunningLuaChunk)
{
    const std::string trace = "lj_vm.S:0 - _lj_BC_FUNCC\nlj_vm.S:0 - lj_BC_FUNCC\nGame.cpp:3 - Run";

    Varn::Lua::ms_currentChunkId = Varn::IdString();
    EXPECT_EQ(Prepared(trace), "lj_vm.S:0 - _lj_BC_FUNCC\r\nlj_vm.S:0 - lj_BC_FUNCC\r\nGame.cpp:3 - Run\r\n");

    Varn::Lua::ms_currentChunkId = Varn::IdString("scripts/mission.lua");
    EXPECT_EQ(Prepared(trace), "lj_vm.S:0 - LUA SCRIPT: scripts/mission.lua\r\n"
                               "lj_vm.S:0 - LUA SCRIPT: scripts/mission.lua\r\nGame.cpp:3 - Run\r\n");
    Varn::Lua::ms_currentChunkId = Varn::IdString();
}

TEST(DeveloperBoxTest, BuildTextShowsOnlyTheSectionsThatHaveText)
{
    struct Case
    {
        const char* file;
        const char* message;
        const char* trace;
        const char* expected;
    };
    const Case cases[] = {
        {"kal/varn/base/Sample", "x == 1\r\n", "A.cpp:1 - F\r\n",
         "File: kal/varn/base/Sample\r\n\r\nMessage:\r\nx == 1\r\n\r\nTrace:\r\nA.cpp:1 - F\r\n"},
        {"kal/varn/base/Sample", "", "A.cpp:1 - F\r\n",
         "File: kal/varn/base/Sample\r\n\r\nTrace:\r\nA.cpp:1 - F\r\n"},
        {"", "x == 1\r\n", "", "Message:\r\nx == 1\r\n"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        DeveloperBox::Record record;
        record.kind = DeveloperBox::KIND_FAILURE;
        record.file = c.file;
        record.message = c.message;
        record.trace = c.trace;
        EXPECT_STREQ(DeveloperBox::BuildText(record).c_str(), c.expected);
    }
}

std::vector<int32_t> g_depths;
int32_t g_innermostAnswer = 0;

// Opens a box from inside the box, as a failed check inside the box would.
int32_t OpenAnotherBox(int32_t kind, const char* message, const char* trace, const char* file, int32_t line)
{
    g_depths.push_back(static_cast<int32_t>(g_depths.size()) + 1);
    if (g_depths.size() == 2)
    {
        g_innermostAnswer = DeveloperBox::Show(kind, message, trace, file, line);
        return DeveloperBox::ANSWER_CONTINUE;
    }
    return DeveloperBox::Show(kind, message, trace, file, line);
}

TEST(DeveloperBoxTest, ThirdNestedBoxOnAThreadAnswersCrashWithoutShowing)
{
    const DeveloperBox::TestHook previous = DeveloperBox::SetTestHook(&OpenAnotherBox);
    g_depths.clear();
    int32_t outer = 0;
    // On a thread of its own: the count of that thread stays raised after a
    // third box, as it would until the crash.
    std::thread([&outer] { outer = DeveloperBox::Show(DeveloperBox::KIND_FAILURE, "m", "t", "f", 1); })
        .join();
    DeveloperBox::SetTestHook(previous);

    EXPECT_EQ(g_depths.size(), 2u);
    EXPECT_EQ(g_innermostAnswer, DeveloperBox::ANSWER_CRASH);
    EXPECT_EQ(outer, DeveloperBox::ANSWER_CONTINUE);
}

// Shows boxes through the real back end with the display given (or none).
class BoxWithoutDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previousHook = DeveloperBox::SetTestHook(nullptr);
        Save("DISPLAY", m_display, m_hadDisplay);
        Save("WAYLAND_DISPLAY", m_wayland, m_hadWayland);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        Restore("DISPLAY", m_display, m_hadDisplay);
        Restore("WAYLAND_DISPLAY", m_wayland, m_hadWayland);
        DeveloperBox::SetTestHook(m_previousHook);
    }

    static void Save(const char* name, std::string& value, bool& had)
    {
        const char* current = std::getenv(name);
        had = current != nullptr;
        value = had ? current : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    DeveloperBox::TestHook m_previousHook = nullptr;
    std::string m_display;
    std::string m_wayland;
    bool m_hadDisplay = false;
    bool m_hadWayland = false;
};

TEST_F(BoxWithoutDisplayTest, FailureBoxAnswersCrashAndInformationBoxContinues)
{
    struct Case
    {
        const char* display; // null: no display at all
        int32_t kind;
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, DeveloperBox::KIND_FAILURE, DeveloperBox::ANSWER_CRASH},
        {nullptr, DeveloperBox::KIND_INFORMATION, DeveloperBox::ANSWER_CONTINUE},
        // A display that cannot be opened: the box cannot be shown either.
        {":4711", DeveloperBox::KIND_FAILURE, DeveloperBox::ANSWER_CRASH},
        {":4711", DeveloperBox::KIND_INFORMATION, DeveloperBox::ANSWER_CONTINUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.display != nullptr ? c.display : "no display");
        if (c.display != nullptr)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");

        Varn::ApplicationAbstract application;
        application.SetDescription(Varn::ApplicationDesc("BoxApp", "r99", 0, 0, 0));
        testing::internal::CaptureStderr();
        const int32_t answer = DeveloperBox::Show(c.kind, "Steam must be running to play this game.",
                                                  "Main.cpp:10 - main\n", "kal/varn/base/Sample", 3);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(answer, c.expected);
        // The texts are not lost: they reach stderr, after the caption (the
        // application's revision).
        EXPECT_NE(
            err.find(
                "r99\nFile: kal/varn/base/Sample\n\nMessage:\nSteam must be running to play this game.\n\n"
                "Trace:\nMain.cpp:10 - main\n"),
            std::string::npos)
            << err;
    }
}
} // namespace
