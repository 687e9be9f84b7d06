// From the command line to the exit code: splitting the command line, the
// words the entry point rebuilds from the shell's words, and the results of
// the application main.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/application/ApplicationAbstract.h"
#include "varn/application/ApplicationMain.h"
#include "varn/base/CrashInfo.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
std::vector<std::string> Words(const Varn::Vector<Varn::UtfString>& words)
{
    std::vector<std::string> out;
    for (const Varn::UtfString& word : words)
        out.emplace_back(word.c_str(), word.size());
    return out;
}

TEST(SplitCommandLineTest, BlanksSeparateAndDoubleQuotesGroup)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"  a    b  ", {"a", "b"}},
        // Only the space separates.
        {"a\tb", {"a\tb"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x \"open to the end ", {"x", "open to the end "}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        // A word that does not start with a quote keeps its quotes.
        {"x\"\"", {"x\"\""}},
        {"x\"a b\"", {"x\"a", "b\""}},
        // A closing quote ends the word even without a blank.
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"ab\"\"cd\"", {"ab", "cd"}},
        {"map=level1 \"name=two words\"", {"map=level1", "name=two words"}},
        // Bytes pass unchanged.
        {"\xc3\xa9t\xc3\xa9 \"\xe2\x82\xac 1\"", {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.words, Words(Varn::SplitCommandLine(c.text)));
    }
}

// The shell's words survive the trip through one command-line text.
TEST(SplitCommandLineTest, JoinedArgumentsSplitBackIntoTheShellWords)
{
    struct Case
    {
        std::vector<const char*> argv;
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"zentaph"}, "", {}},
        {{"zentaph", "a b", "c=d"}, "\"a b\" c=d", {"a b", "c=d"}},
        {{"zentaph", "", "x"}, "\"\" x", {"", "x"}},
        {{"zentaph", "tab\there"}, "tab\there", {"tab\there"}},
        // A word with a quote is passed as it is and split by the same rules.
        {{"zentaph", "say=\"hi\""}, "say=\"hi\"", {"say=\"hi\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const Varn::UtfString line = Varn::JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(c.line, std::string(line.c_str()));
        EXPECT_EQ(c.words, Words(Varn::SplitCommandLine(line)));
    }
}

// An application whose start-up and run answer as the test says.
class ScriptedApp : public Varn::ApplicationAbstract
{
public:
    static bool s_initResult;
    static bool s_runResult;
    static int s_initCalls;
    static int s_runCalls;
    static int s_destroyed;
    static std::vector<std::string> s_words;
    static int32_t s_refCountInInit;
    static const char* s_revision;

    ~ScriptedApp() override { ++s_destroyed; }
    bool Init(const Varn::Vector<Varn::UtfString>& words) override
    {
        ++s_initCalls;
        s_words = Words(words);
        s_refCountInInit = GetRefCount();
        return s_initResult;
    }
    bool Run() override
    {
        ++s_runCalls;
        return s_runResult;
    }

    static Varn::ApplicationAbstract* Create()
    {
        ScriptedApp* app = new ScriptedApp();
        app->SetDescription(Varn::ApplicationDesc("Scripted", s_revision, 0, 1, 0));
        return app;
    }
    static void Reset(bool initResult, bool runResult)
    {
        s_initResult = initResult;
        s_runResult = runResult;
        s_initCalls = s_runCalls = s_destroyed = 0;
        s_words.clear();
        s_refCountInInit = 0;
    }
};
bool ScriptedApp::s_initResult = true;
bool ScriptedApp::s_runResult = true;
int ScriptedApp::s_initCalls = 0;
int ScriptedApp::s_runCalls = 0;
int ScriptedApp::s_destroyed = 0;
std::vector<std::string> ScriptedApp::s_words;
int32_t ScriptedApp::s_refCountInInit = 0;
const char* ScriptedApp::s_revision = "";

TEST(ApplicationMainTest, ResultFollowsInitAndRunAndTheApplicationIsAlwaysDestroyed)
{
    struct Case
    {
        bool init;
        bool run;
        int result;
        int runCalls;
    };
    const Case cases[] = {
        {true, true, 0, 1},
        {true, false, -2, 1},
        // Not started: not run.
        {false, true, -1, 0},
        {false, false, -1, 0},
    };
    Varn::Vector<Varn::UtfString> words;
    words.push_back("map=one");
    words.push_back("two words");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "init " << c.init << " run " << c.run);
        ScriptedApp::Reset(c.init, c.run);
        EXPECT_EQ(c.result, Varn::ApplicationMain(words, &ScriptedApp::Create));
        EXPECT_EQ(1, ScriptedApp::s_initCalls);
        EXPECT_EQ(c.runCalls, ScriptedApp::s_runCalls);
        EXPECT_EQ(1, ScriptedApp::s_destroyed);
        EXPECT_EQ((std::vector<std::string>{"map=one", "two words"}), ScriptedApp::s_words);
        // The application main holds the one reference.
        EXPECT_EQ(1, ScriptedApp::s_refCountInInit);
        EXPECT_EQ(nullptr, Varn::ApplicationAbstract::GetCurrent());
    }
}

// A run that ended as planned but could not deliver its output (a benchmark
// whose results file could not be written) exits with the code it set; a
// failed run keeps its own.
TEST(ApplicationMainTest, ARunThatSetsAnExitCodeEndsWithIt)
{
    const Varn::Vector<Varn::UtfString> words;
    for (const bool run : {true, false})
    {
        ScriptedApp::Reset(true, run);
        Varn::SetRunExitCode(1);
        EXPECT_EQ(run ? 1 : -2, Varn::ApplicationMain(words, &ScriptedApp::Create));
        Varn::SetRunExitCode(0);
    }
    ScriptedApp::Reset(true, true);
    EXPECT_EQ(0, Varn::ApplicationMain(words, &ScriptedApp::Create));
}

TEST(ApplicationMainTest, CrashNameIsTheNameWithTheRevisionWhenThereIsOne)
{
    const struct
    {
        const char* revision;
        const char* crashName;
    } cases[] = {{"r7", "Scripted_r7"}, {"", "Scripted"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.revision);
        ScriptedApp::Reset(false, false);
        ScriptedApp::s_revision = c.revision;
        Varn::CrashInfo::Get().applicationName = "stale";
        EXPECT_EQ(-1, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(), &ScriptedApp::Create));
        EXPECT_EQ(c.crashName, Varn::CrashInfo::Get().applicationName);
        EXPECT_EQ(Varn::GetHomeDirectory(), Varn::CrashInfo::Get().homeDirectory);
    }
    ScriptedApp::s_revision = "";
}

TEST(ApplicationMainTest, NoApplicationIsAFailedStart)
{
    EXPECT_EQ(-1, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(),
                                        []() -> Varn::ApplicationAbstract* { return nullptr; }));
    EXPECT_EQ(-1, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(), nullptr));
}
} // namespace
