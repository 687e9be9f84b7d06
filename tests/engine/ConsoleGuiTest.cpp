// labels: unit
// The console window driven by synthetic key and text events as the
// keyboard sends them: opening on the release of the console key, the
// history, completion and candidate cycling, the candidate box, and the
// entered line shown before what its command prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OverlaySupport.h"
#include "varn/app/console/Console.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/overlay/ConsoleGui.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using namespace Varn;

const ControllerId KEYBOARD = ControllerId::Keyboard();

class ConsoleGuiTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        ASSERT_EQ(UtfString("console"), LoadScreen("console.gui"));
        m_gui.reset(new ConsoleGui());
        m_gui->SetScene(m_scene.get());
        m_input.AddListener(m_gui.get());
    }
    void TearDown() override
    {
        m_input.RemoveListener(m_gui.get());
        m_gui.reset();
        Console::Instance().EnableBindings();
        OverlayTestBase::TearDown();
    }

    // A press and a release, as the keyboard sends them.
    void Key(KeyCode code)
    {
        m_input.Broadcast(InputEvent::MakeButtonDown(KEYBOARD, code));
        m_input.Broadcast(InputEvent::MakeButtonUp(KEYBOARD, code));
        m_gui->Update();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            const UtfString character(std::string(1, c).c_str());
            m_input.Broadcast(InputEvent::MakeTextBegin());
            m_input.Broadcast(InputEvent::MakeText(character, character));
        }
        m_gui->Update();
    }
    void Enter(const std::string& line)
    {
        Type(line);
        Key(ConsoleGui::ENTER_KEY);
    }
    void OpenConsole()
    {
        Key(ConsoleGui::CONSOLE_KEY);
        ASSERT_TRUE(m_gui->IsOpen());
    }
    std::string Input() { return TextOf(m_gui->GetGroup(), "input"); }
    std::string Prompter() { return TextOf(m_gui->GetGroup(), "prompter"); }
    // The shown output lines, oldest first, without the empty ones.
    std::vector<std::string> Output()
    {
        std::vector<std::string> lines;
        for (int n = 0; n < 18; ++n)
        {
            const std::string text = TextOf(m_gui->GetGroup(), ("c" + std::to_string(n)).c_str());
            if (!text.empty())
                lines.push_back(text);
        }
        return lines;
    }

    InputContextWin32 m_input;
    std::unique_ptr<ConsoleGui> m_gui;
};

TEST_F(ConsoleGuiTest, OpensOnTheReleaseOfTheConsoleKeyWithoutTypingIt)
{
    ASSERT_NE(nullptr, m_gui->GetGroup());
    EXPECT_FALSE(m_gui->GetGroup()->IsVisible());
    // The key's press and the character it types come before its release.
    m_input.Broadcast(InputEvent::MakeButtonDown(KEYBOARD, ConsoleGui::CONSOLE_KEY));
    m_input.Broadcast(InputEvent::MakeText("`", "`"));
    m_gui->Update();
    EXPECT_FALSE(m_gui->IsOpen());
    m_input.Broadcast(InputEvent::MakeButtonUp(ControllerId::Mouse(), ConsoleGui::CONSOLE_KEY));
    m_gui->Update();
    EXPECT_FALSE(m_gui->IsOpen()) << "only the keyboard opens it";
    m_input.Broadcast(InputEvent::MakeButtonUp(KEYBOARD, ConsoleGui::CONSOLE_KEY));
    m_input.Broadcast(InputEvent::MakeText("~", "~"));
    m_gui->Update();
    EXPECT_TRUE(m_gui->IsOpen());
    EXPECT_TRUE(m_gui->GetGroup()->IsVisible());
    EXPECT_EQ(">", Input());
    EXPECT_TRUE(m_gui->GetInputLine().empty());
    EXPECT_FALSE(Console::Instance().GetBinder().AreBindingsEnabled());
    EXPECT_TRUE(ConsoleGui::IsAnyOpen());
    EXPECT_TRUE(GuiNavMachine::IsConsoleOpen()) << "navigation swallows presses while it is open";

    Key(ConsoleGui::CONSOLE_KEY);
    EXPECT_FALSE(m_gui->IsOpen());
    EXPECT_FALSE(m_gui->GetGroup()->IsVisible());
    EXPECT_TRUE(Console::Instance().GetBinder().AreBindingsEnabled());
    EXPECT_FALSE(GuiNavMachine::IsConsoleOpen());
}

TEST_F(ConsoleGuiTest, UpAndDownWalkTheHistory)
{
    OpenConsole();
    Key(ConsoleGui::DOWN_KEY);
    EXPECT_EQ(">", Input()) << "no history, nothing to walk";
    for (const char* line : {"zh_oldest", "zh_middle", "zh_newest"})
        Enter(line);
    EXPECT_FALSE(m_gui->IsCompletionMode());
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i)
    {
        Key(ConsoleGui::UP_KEY);
        shown.push_back(Input());
    }
    for (int i = 0; i < 3; ++i)
    {
        Key(ConsoleGui::DOWN_KEY);
        shown.push_back(Input());
    }
    EXPECT_EQ((std::vector<std::string>{">zh_newest", ">zh_middle", ">zh_oldest", ">zh_oldest", ">zh_middle",
                                        ">zh_newest", ">"}),
              shown);
    EXPECT_EQ(-1, m_gui->GetHistoryPosition());
    // From no position Down goes past the newest entry: an empty line.
    Key(ConsoleGui::DOWN_KEY);
    EXPECT_EQ(">", Input());
    EXPECT_EQ(-1, m_gui->GetHistoryPosition());
}

TEST_F(ConsoleGuiTest, TabCompletesAndUpDownCycleTheCandidates)
{
    ConsoleDict& dictionary = Console::Instance().GetDict();
    for (const char* word : {"zqa_one", "zqa_two", "zqb"})
        dictionary.Add(word);
    OpenConsole();
    Type("zqa");
    EXPECT_TRUE(m_gui->IsCompletionMode());
    EXPECT_EQ("zqa_one\nzqa_two", Prompter());
    m_input.Broadcast(InputEvent::MakeText("\t", "\t"));
    m_gui->Update();
    EXPECT_EQ(">zqa_", Input()) << "the longest common start";
    EXPECT_EQ("zqa", m_gui->GetPrompter().GetPrefix()) << "the list stays that of the typed prefix";

    std::vector<std::string> shown;
    for (KeyCode key : {ConsoleGui::DOWN_KEY, ConsoleGui::DOWN_KEY, ConsoleGui::DOWN_KEY, ConsoleGui::UP_KEY})
    {
        Key(key);
        shown.push_back(Input());
    }
    EXPECT_EQ((std::vector<std::string>{">zqa_one", ">zqa_two", ">zqa_one", ">zqa_two"}), shown);

    // A single candidate completes to itself; Backspace to an empty line
    // ends completion mode, so Up walks the history again.
    m_input.Broadcast(InputEvent::MakeText("\b", "\b"));
    m_gui->Update();
    EXPECT_EQ(">zqa_tw", Input());
    m_input.Broadcast(InputEvent::MakeText("\t", "\t"));
    m_gui->Update();
    EXPECT_EQ(">zqa_two", Input());
    for (int i = 0; i < 8; ++i)
        m_input.Broadcast(InputEvent::MakeText("\b", "\b"));
    m_gui->Update();
    EXPECT_EQ(">", Input());
    EXPECT_FALSE(m_gui->IsCompletionMode());
    EXPECT_TRUE(m_gui->GetPrompter().GetPrefix().empty());
}

TEST_F(ConsoleGuiTest, MoreThanTenCandidatesListNineAndAnEllipsis)
{
    ConsoleDict& dictionary = Console::Instance().GetDict();
    for (int i = 0; i < 11; ++i)
        dictionary.Add(("zqe_" + std::to_string(i)).c_str());
    for (int i = 0; i < 10; ++i)
        dictionary.Add(("zqt_" + std::to_string(i)).c_str());
    OpenConsole();
    GuiItem* background = m_gui->GetGroup()->GetItem("prompter_bg");
    ASSERT_NE(nullptr, background);
    const float width = background->GetSize().x;

    Type("zqe");
    EXPECT_EQ("zqe_0\nzqe_1\nzqe_2\nzqe_3\nzqe_4\nzqe_5\nzqe_6\nzqe_7\nzqe_8\n...", Prompter());
    EXPECT_EQ(width, background->GetSize().x);
    EXPECT_EQ(10 * 20.0f, background->GetSize().y) << "ten lines of the style's height";

    for (int i = 0; i < 3; ++i)
        m_input.Broadcast(InputEvent::MakeText("\b", "\b"));
    Type("zqt");
    EXPECT_EQ("zqt_0\nzqt_1\nzqt_2\nzqt_3\nzqt_4\nzqt_5\nzqt_6\nzqt_7\nzqt_8\nzqt_9", Prompter())
        << "exactly ten are all listed";

    Type("_9");
    EXPECT_EQ("zqt_9", Prompter());
    EXPECT_EQ(20.0f, background->GetSize().y);

    // The empty prefix lists the dictionary's first words.
    for (int i = 0; i < 5; ++i)
        m_input.Broadcast(InputEvent::MakeText("\b", "\b"));
    Type("z");
    m_input.Broadcast(InputEvent::MakeText("\b", "\b"));
    m_gui->Update();
    Vector<UtfString> words;
    dictionary.GetWords(words);
    ASSERT_GT(words.size(), 10u);
    std::string expected;
    for (size_t i = 0; i < 9; ++i)
        expected += std::string(words[i].c_str()) + "\n";
    EXPECT_EQ(expected + "...", Prompter());
}

TEST_F(ConsoleGuiTest, EnterShowsTheLineBeforeWhatTheCommandPrints)
{
    ConsoleCommandHandle echo("zq_echo", [](const Cmd*, const Vector<UtfString>& words)
                              { Console::Instance().Print("echo of " + words[0]); });
    // Printed while closed, shown once open.
    Console::Instance().Print("zq early line");
    OpenConsole();
    EXPECT_EQ("zq early line", Output().back());

    Key(ConsoleGui::ENTER_KEY);
    EXPECT_EQ("zq early line", Output().back()) << "an empty line runs nothing";
    Enter("zq_echo");
    const std::vector<std::string> lines = Output();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("zq_echo", lines[lines.size() - 2]);
    EXPECT_EQ("echo of zq_echo", lines.back());
    EXPECT_EQ("zq_echo", TextOf(m_gui->GetGroup(), "c16"));
    EXPECT_EQ("echo of zq_echo", TextOf(m_gui->GetGroup(), "c17")) << "the highest number shows the newest";
    EXPECT_EQ(">", Input());
    EXPECT_FALSE(m_gui->IsCompletionMode());
}

TEST_F(ConsoleGuiTest, LeavingTheSceneClosesTheConsole)
{
    OpenConsole();
    Type("abc");
    m_gui->SetScene(nullptr);
    EXPECT_FALSE(m_gui->IsOpen());
    EXPECT_TRUE(Console::Instance().GetBinder().AreBindingsEnabled());
    Key(ConsoleGui::CONSOLE_KEY);
    EXPECT_FALSE(m_gui->IsOpen()) << "no window to open without a scene";

    // A new scene builds the window hidden; opened, it shows the kept line.
    GuiScene other(false);
    m_gui->SetScene(&other);
    EXPECT_FALSE(m_gui->GetGroup()->IsVisible());
    Key(ConsoleGui::CONSOLE_KEY);
    EXPECT_TRUE(m_gui->GetGroup()->IsVisible());
    EXPECT_EQ(">abc", TextOf(m_gui->GetGroup(), "input"));
}
} // namespace
