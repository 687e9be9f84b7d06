// labels: display slow
// The game on its sample data with map=sample: the local server loads the
// level, precaches it and runs it; asked to quit while it loads or while it
// plays, the game shuts down in order and exits with 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

namespace
{
const std::string DATA_DIR = std::string(VARN_TEST_DATA_DIR) + "/../../data";

pid_t StartGame(const std::string& home)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir((DATA_DIR + "/bin").c_str()) != 0)
            _exit(120);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
            _exit(121);
        execl(VARN_ZENTAPH_EXE, VARN_ZENTAPH_EXE, "map=sample", static_cast<char*>(nullptr));
        _exit(122);
    }
    return pid;
}

// Waits up to a minute (start-up on a software rasteriser is slow) for the text in the log.
bool WaitForLog(const std::string& logPath, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (VarnTest::ReadFile(logPath).find(text) == std::string::npos)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The exit status, or -1 when the game did not end within 30 seconds (it is killed then).
int WaitForExit(pid_t pid)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) != pid)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

void ExpectOrderlyShutdown(const std::string& log)
{
    const size_t stopped = log.find(" - ShutdownGame: states stopped\n");
    const size_t saved = log.find(" - ShutdownGame: user configuration saved\n");
    const size_t destroying = log.find(" - Destroying application\n");
    ASSERT_NE(std::string::npos, stopped) << log;
    EXPECT_LT(stopped, saved) << log;
    EXPECT_LT(saved, destroying) << log;
    EXPECT_EQ(std::string::npos, log.find("ListenServerState: ")) << "the entry gave up:\n" << log;
}

struct Moment
{
    const char* name;
    // The log line after which the game is asked to quit.
    const char* after;
    // How long after it.
    int milliseconds;
};

TEST(LocalServerRun, QuittingWhileTheLevelLoadsOrPlaysEndsTheGameInOrder)
{
    const Moment moments[] = {
        {"while loading", " - GameplayState: mission sample\n", 0},
        // Logic steps run, physics steps are in flight on the stage's worker.
        {"while playing", "[#loading] First ListenServerState::OnUpdate end.", 1500},
    };
    for (const Moment& moment : moments)
    {
        SCOPED_TRACE(moment.name);
        const std::string home = VarnTest::MakeTempDir("local_server_home");
        ASSERT_FALSE(home.empty());
        const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
        const pid_t pid = StartGame(home);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForLog(logPath, moment.after)) << VarnTest::ReadFile(logPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.milliseconds));
        ASSERT_EQ(0, kill(pid, SIGTERM));
        const int status = WaitForExit(pid);
        const std::string log = VarnTest::ReadFile(logPath);
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
        EXPECT_EQ(0, WEXITSTATUS(status)) << log;
        ExpectOrderlyShutdown(log);
    }
}

TEST(LocalServerRun, TheSampleLevelLoadsWithItsPrecacheMarkersAndRuns)
{
    const std::string home = VarnTest::MakeTempDir("local_server_home");
    ASSERT_FALSE(home.empty());
    const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
    const pid_t pid = StartGame(home);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForLog(logPath, "[#loading] First ListenServerState::OnUpdate end."))
        << VarnTest::ReadFile(logPath);
    ASSERT_EQ(0, kill(pid, SIGTERM));
    const int status = WaitForExit(pid);
    const std::string log = VarnTest::ReadFile(logPath);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
    EXPECT_EQ(0, WEXITSTATUS(status)) << log;
    // The markers went through the resource worker in order, before the
    // first running tick.
    size_t at = 0;
    for (const char* line :
         {"#loading finished: #precacheStart", "#loading finished: #precacheCommon",
          "#loading finished: #precacheScene", "[#loading] First ListenServerState::OnUpdate start...",
          "[#loading] First ListenServerState::OnUpdate end."})
    {
        const size_t found = log.find(line, at);
        EXPECT_NE(std::string::npos, found) << line << "\n" << log;
        if (found != std::string::npos)
            at = found;
    }
    ExpectOrderlyShutdown(log);
}
} // namespace
