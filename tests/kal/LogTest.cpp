#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/LogFile.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
const char CHILD_FILTER[] = "LogChild.DISABLED_WriteLines";

std::string LogFilePath()
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/varn_logs.txt";
}

std::string Stamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d: ", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Runs this test program's LogChild test in a new process with the given
// environment assignments; returns its standard output.
std::string RunChild(const std::string& environment, int* status)
{
    std::string output;
    *status = VarnTest::RunCommand(environment + " '" + SelfPath() + "' --gtest_also_run_disabled_tests" +
                                       " --gtest_filter=" + CHILD_FILTER + " 2>/dev/null",
                                   &output);
    return output;
}

struct LineCase
{
    const char* message;
    const char* file;
    int32_t line;
    const char* report; // what follows the time stamp
};

class LogLineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(LogLineTest, ReachesAllThreeOutputsInTheWrittenFormat)
{
    const LineCase& c = GetParam();
    const std::time_t before = std::time(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Varn::Log(c.message, c.file, c.line);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::time_t after = std::time(nullptr);

    const std::string file = VarnTest::ReadFile(LogFilePath());
    ASSERT_FALSE(file.empty());
    ASSERT_EQ('\n', file.back());
    const std::vector<std::string> lines = Lines(file);
    const std::string last = lines.back() + "\n";

    // The second may turn between the clock reads.
    const std::string early = Stamp(before) + c.report + "\n";
    const std::string late = Stamp(after) + c.report + "\n";
    EXPECT_TRUE(last == early || last == late) << last;
    EXPECT_TRUE(out == early || out == late) << out;
    EXPECT_EQ(out, err);
    EXPECT_EQ(out, last);
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(^\d\d:\d\d:\d\d: .*:-?\d+ - .*$)")));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineTest,
    testing::Values(LineCase{"mode == DECOMPRESS", "kal/varn/base/CompressedStream", 88,
                             "kal/varn/base/CompressedStream:88 - mode == DECOMPRESS"},
                    LineCase{"", "kal/varn/base/CompressedStream", 7, "kal/varn/base/CompressedStream:7 - "},
                    LineCase{"100% of %s and %d%n", "kal/x", 3, "kal/x:3 - 100% of %s and %d%n"},
                    LineCase{"negative", "kal/x", -1, "kal/x:-1 - negative"},
                    LineCase{"caf\xC3\xA9", "kal/x", 2147483647, "kal/x:2147483647 - caf\xC3\xA9"}));

TEST(LogWriteTest, TextIsWrittenAsItStands)
{
    testing::internal::CaptureStdout();
    Varn::LogWrite("Ogre: 50% done %s");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("\\d\\d:\\d\\d:\\d\\d: Ogre: 50% done %s\n"))) << out;
    const std::string file = VarnTest::ReadFile(LogFilePath());
    EXPECT_EQ(Lines(file).back() + "\n", out);
}

TEST(LogWriteTest, LogFileStaysOpenAtItsEnd)
{
    Varn::LogWrite("keep open");
    ASSERT_TRUE(Varn::g_logFile.IsOpen());
    EXPECT_EQ(Varn::g_logFile.GetSize(), Varn::g_logFile.Tell());
    EXPECT_EQ(static_cast<int32_t>(VarnTest::ReadFile(LogFilePath()).size()), Varn::g_logFile.Tell());
}

// Lines that arrive while another thread writes the file wait for it rather
// than being lost, and no two lines mix.
TEST(LogWriteTest, LinesFromManyThreadsAllReachTheFile)
{
    Varn::LogWrite("before the threads");
    const int threadCount = 8;
    const int linesPerThread = 300;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < linesPerThread; ++i)
                {
                    const std::string message = "thread " + std::to_string(t) + " line " + std::to_string(i);
                    Varn::Log(message.c_str(), "kal/test/Threads", t);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    const std::regex pattern(R"(^\d\d:\d\d:\d\d: kal/test/Threads:(\d) - thread (\d) line (\d+)$)");
    std::set<std::string> seen;
    for (const std::string& line : Lines(VarnTest::ReadFile(LogFilePath())))
    {
        if (line.find("kal/test/Threads") == std::string::npos)
            continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
        EXPECT_EQ(match[1], match[2]);
        EXPECT_TRUE(seen.insert(line.substr(10)).second) << "twice: " << line;
    }
    EXPECT_EQ(static_cast<size_t>(threadCount * linesPerThread), seen.size());
    EXPECT_EQ(static_cast<size_t>(threadCount * linesPerThread), Lines(out).size());
}

// The child of the subprocess tests: registers an application named after
// VARN_LOG_CHILD_NAME (when given), optionally asks for the home directory
// first, as the program's main function does, then logs each message of
// VARN_LOG_CHILD_MESSAGES (separated by ";").
TEST(LogChild, DISABLED_WriteLines)
{
    const char* messages = std::getenv("VARN_LOG_CHILD_MESSAGES");
    if (messages == nullptr)
        GTEST_SKIP() << "runs only as the child of another test";
    const char* name = std::getenv("VARN_LOG_CHILD_NAME");
    // Never destroyed, and described without a log line: it adds no line of its own.
    static Varn::ApplicationAbstract* application = new Varn::ApplicationAbstract();
    Varn::enable_logs = false;
    application->SetDescription(Varn::ApplicationDesc(name ? name : "", "r1", 0, 0, 0));
    Varn::enable_logs = true;
    if (std::getenv("VARN_LOG_CHILD_HOME_FIRST") != nullptr)
        Varn::GetHomeDirectory();
    std::istringstream in(messages);
    int line = 1;
    for (std::string message; std::getline(in, message, ';');)
        Varn::Log(message.c_str(), "kal/test/Child", line++);
}

class LogRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_home = VarnTest::MakeTempDir("logrun");
        ASSERT_FALSE(m_home.empty());
        m_environment = "HOME='" + m_home + "' VARN_TEST_HOME='" + m_home + "' VARN_LOG_CHILD_NAME=Zentaph";
    }

    std::string m_home;
    std::string m_environment;
};

// Each run empties the log of the run before. When main asked for the home
// directory first, its creation line is the first line of the file.
TEST_F(LogRunTest, EachRunStartsAnEmptyLog)
{
    int status = 0;
    RunChild(m_environment + " VARN_LOG_CHILD_HOME_FIRST=1 VARN_LOG_CHILD_MESSAGES='first a;first b'",
             &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string home = m_home + "/Documents/Zentaph";
    std::vector<std::string> lines = Lines(VarnTest::ReadFile(home + "/varn_logs.txt"));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("kal/varn/save/win32/HomeDir:49 - Creating home directory: " + home, lines[0].substr(10));
    EXPECT_EQ("kal/test/Child:1 - first a", lines[1].substr(10));
    EXPECT_EQ("kal/test/Child:2 - first b", lines[2].substr(10));

    RunChild(m_environment + " VARN_LOG_CHILD_HOME_FIRST=1 VARN_LOG_CHILD_MESSAGES='second'", &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    lines = Lines(VarnTest::ReadFile(home + "/varn_logs.txt"));
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^\d\d:\d\d:\d\d: kal/test/Child:1 - second$)")));
}

// When the first line is what creates the home directory, the creation line
// is logged while that first line holds the file: it reaches the outputs only.
TEST_F(LogRunTest, HomeCreatedByTheFirstLineReachesOnlyTheOutputs)
{
    int status = 0;
    const std::string out = RunChild(m_environment + " VARN_LOG_CHILD_MESSAGES='hello'", &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string home = m_home + "/Documents/Zentaph";
    EXPECT_NE(std::string::npos,
              out.find("kal/varn/save/win32/HomeDir:49 - Creating home directory: " + home));
    const std::vector<std::string> lines = Lines(VarnTest::ReadFile(home + "/varn_logs.txt"));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("kal/test/Child:1 - hello", lines[0].substr(10));
}

// A home directory where no file can be made: every line reports the failed
// open (without a line end) and the program goes on.
TEST_F(LogRunTest, UnwritableHomeReportsEachLineAndGoesOn)
{
    // A plain file where the home folder should be: the folder cannot be
    // made and nothing can be created below it, whoever runs the test.
    ASSERT_EQ(
        0,
        system(("mkdir -p '" + m_home + "/Documents' && touch '" + m_home + "/Documents/Zentaph'").c_str()));
    int status = 0;
    const std::string out = RunChild(m_environment + " VARN_LOG_CHILD_MESSAGES='one;two'", &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\d\d:\d\d:\d\d: kal/test/Child:1 - one\n)"
                                                  R"(Cannot create log file)"
                                                  R"(\d\d:\d\d:\d\d: kal/test/Child:2 - two\n)"
                                                  R"(Cannot create log file)")))
        << out;
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test"));
}

// Without a home the log is made in the working directory.
TEST_F(LogRunTest, WithoutHomeTheLogIsInTheWorkingDirectory)
{
    int status = 0;
    const std::string out = RunChild("cd '" + m_home + "' && env -u HOME VARN_TEST_HOME='" + m_home +
                                         "' VARN_LOG_CHILD_MESSAGES='here'",
                                     &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(std::string::npos,
              out.find("kal/varn/save/win32/HomeDir:23 - Cannot find 'My Documents' evn var. "
                       "Home directory set to current working directory\n"));
    const std::vector<std::string> lines = Lines(VarnTest::ReadFile(m_home + "/varn_logs.txt"));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("kal/test/Child:1 - here", lines[0].substr(10));
}
} // namespace
