// The game executable as a whole: it starts, sets up its home directory and
// reports itself in the log.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/TestEnv.h"

namespace
{
TEST(Zentaph, StartsLogsNameAndRevisionAndExitsCleanly)
{
    const std::string home = VarnTest::MakeTempDir("zentaph_home");
    ASSERT_FALSE(home.empty());
    std::string output;
    const std::string command = "env -u XDG_CONFIG_HOME HOME='" + home + "' '" VARN_ZENTAPH_EXE "' 2>/dev/null";
    const int status = VarnTest::RunCommand(command, &output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    const std::string log = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    // The first line of the file is the application's own report.
    const std::regex firstLine(R"(^\d\d:\d\d:\d\d: tarvik/app/Main:\d+ - Zentaph: \S+\n)");
    EXPECT_TRUE(std::regex_search(log, firstLine)) << log;
    // Creating the home directory is reported on standard output.
    EXPECT_NE(std::string::npos, output.find("Creating home directory: " + home + "/Documents/Zentaph"))
        << output;

    // A second run finds the directory and starts a fresh log.
    output.clear();
    ASSERT_EQ(0, VarnTest::RunCommand(command, &output));
    const std::string second = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    EXPECT_EQ(std::string::npos, output.find("Creating home directory"));
    EXPECT_EQ(1, std::count(second.begin(), second.end(), '\n')) << second;
}
} // namespace
