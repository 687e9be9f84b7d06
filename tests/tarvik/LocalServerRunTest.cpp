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

#include "GameProcess.h"
#include "support/TestEnv.h"

namespace
{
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

void ExpectOrderlyShutdown(const std::string& log)
{
    const size_t stopped = log.find(" - ShutdownGame: states stopped\n");
    const size_t saved = log.find(" - ShutdownGame: user configuration saved\n");
    const size_t destroying = log.find(" - Destroying application\n");
    ASSERT_NE(std::string::npos, stopped) << log;
    EXPECT_LT(stopped, saved) << log;
    EXPECT_LT(saved, destroying) << log;
    // An entry that gives up says why and goes back to the menu.
    EXPECT_EQ(std::string::npos, log.find("; back to the main menu\n")) << "the entry gave up:\n" << log;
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
        const pid_t pid = VarnTest::StartGame(home, {"map=sample"});
        ASSERT_GT(pid, 0);
        const VarnTest::GameReaper reaper(pid);
        ASSERT_TRUE(WaitForLog(logPath, moment.after)) << VarnTest::ReadFile(logPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.milliseconds));
        ASSERT_EQ(0, kill(pid, SIGTERM));
        const int status = VarnTest::WaitForGameExit(pid, std::chrono::seconds(30));
        const std::string log = VarnTest::ReadFile(logPath);
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
        EXPECT_EQ(0, WEXITSTATUS(status)) << log << VarnTest::ReadFile(VarnTest::GameErrorsPath(home));
        ExpectOrderlyShutdown(log);
    }
}

TEST(LocalServerRun, TheSampleLevelLoadsWithItsPrecacheMarkersAndRuns)
{
    const std::string home = VarnTest::MakeTempDir("local_server_home");
    ASSERT_FALSE(home.empty());
    const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
    const pid_t pid = VarnTest::StartGame(home, {"map=sample"});
    ASSERT_GT(pid, 0);
    const VarnTest::GameReaper reaper(pid);
    // The first tick does not wait for the last marker: the worker may reach
    // it after the tick has run, so both are waited for.
    ASSERT_TRUE(WaitForLog(logPath, "[#loading] First ListenServerState::OnUpdate end."))
        << VarnTest::ReadFile(logPath);
    ASSERT_TRUE(WaitForLog(logPath, "#loading finished: #precacheScene")) << VarnTest::ReadFile(logPath);
    ASSERT_EQ(0, kill(pid, SIGTERM));
    const int status = VarnTest::WaitForGameExit(pid, std::chrono::seconds(30));
    const std::string log = VarnTest::ReadFile(logPath);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
    EXPECT_EQ(0, WEXITSTATUS(status)) << log << VarnTest::ReadFile(VarnTest::GameErrorsPath(home));
    // The markers went through the resource worker in the order they were
    // posted, around the precache sets' own markers.
    const auto expectInOrder = [&log](std::initializer_list<const char*> lines)
    {
        size_t at = 0;
        for (const char* line : lines)
        {
            const size_t found = log.find(line, at);
            EXPECT_NE(std::string::npos, found) << line << "\n" << log;
            if (found != std::string::npos)
                at = found;
        }
    };
    expectInOrder({"#loading finished: #precacheStart", "#loading finished: CommonPrecache",
                   "#loading finished: #precacheCommon", "#loading finished: ScenePrecache",
                   "#loading finished: #precacheScene"});
    expectInOrder({"[#loading] First ListenServerState::OnUpdate start...",
                   "[#loading] First ListenServerState::OnUpdate end."});
    ExpectOrderlyShutdown(log);
}
} // namespace
