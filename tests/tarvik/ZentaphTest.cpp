// labels: display
// The game executable as a whole: it starts, reports itself in the log, runs
// until it is asked to quit, and then shuts down and exits cleanly.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

namespace
{
// A game directory with its initial configuration and a (here empty) data
// folder; the program runs in its "bin".
std::string MakeGameDir(bool withData = true)
{
    const std::string game = VarnTest::MakeTempDir("game");
    if (game.empty())
        return game;
    // The data holds the menu's scene (its map and blueprints), which the
    // menu cannot go without, but not the level "sample".
    const std::string data = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";
    const std::string menuScene = "&& mkdir -p '" + game + "/data/maps' && ln -s '" + data +
                                  "/maps/menu_main' '" + game + "/data/maps/menu_main' && ln -s '" + data +
                                  "/entities' '" + game + "/data/entities' ";
    const std::string command = "mkdir -p '" + game + "/bin' '" + game + "/conf' " +
                                (withData ? "'" + game + "/data/gui' " + menuScene : std::string()) +
                                "&& printf 'set enable_logs \"1\"\\n' > '" + game +
                                "/conf/initial_config_win32.cfg'";
    return std::system(command.c_str()) == 0 ? game : std::string();
}

// Starts zentaph with HOME set and the working directory given; its standard
// output goes to the file given. The child's process id.
pid_t Start(const std::string& home, const std::string& workingDirectory, const std::string& output)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(120);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        if (freopen(output.c_str(), "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
            _exit(121);
        execl(VARN_ZENTAPH_EXE, VARN_ZENTAPH_EXE, "map=sample", "two words", static_cast<char*>(nullptr));
        _exit(122);
    }
    return pid;
}

// The exit status of the child, or -1 when it did not end within ten seconds (it is killed then).
int WaitFor(pid_t pid)
{
    int status = 0;
    const bool ended = VarnTest::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

// The names of the process's threads.
std::vector<std::string> ThreadNames(pid_t pid)
{
    std::vector<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string comm = VarnTest::ReadFile(tasks + "/" + entry->d_name + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        names.push_back(comm);
    }
    closedir(dir);
    return names;
}

TEST(Zentaph, RunsUntilAskedToQuitThenShutsDownAndExitsWithZero)
{
    const std::string game = MakeGameDir();
    ASSERT_FALSE(game.empty());
    for (int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        const std::string home = VarnTest::MakeTempDir("zentaph_home");
        ASSERT_FALSE(home.empty());
        const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
        const pid_t pid = Start(home, game + "/bin", "/dev/null");
        ASSERT_GT(pid, 0);

        // Started: the application's report is in the log.
        const std::regex started(
            R"(^\d\d:\d\d:\d\d: kal/varn/application/ApplicationAbstract:\d+ - Zentaph: \S+\n)");
        const bool running =
            VarnTest::Eventually([&] { return std::regex_search(VarnTest::ReadFile(logPath), started); });
        EXPECT_TRUE(running) << VarnTest::ReadFile(logPath);
        // The resource load worker came up with its default thread count.
        EXPECT_TRUE(VarnTest::Eventually(
            [&] {
                return VarnTest::ReadFile(logPath).find(" - #config resource_workers_count=3\n") !=
                       std::string::npos;
            }))
            << VarnTest::ReadFile(logPath);
        const std::set<std::string> expectedWorkers{"WorkerThread_0", "WorkerThread_1", "WorkerThread_2"};
        std::set<std::string> workers;
        VarnTest::Eventually(
            [&]
            {
                workers.clear();
                for (const std::string& name : ThreadNames(pid))
                    if (name.rfind("WorkerThread_", 0) == 0)
                        workers.insert(name);
                return workers == expectedWorkers;
            });
        EXPECT_EQ(expectedWorkers, workers);
        // Ogre came up in the game's window (its log reaches the engine log)
        // with the video manager's decoding worker.
        EXPECT_TRUE(VarnTest::Eventually(
            [&]
            {
                return VarnTest::ReadFile(logPath).find(": *** GL3Plus : Subsystem Initialized OK ***\n") !=
                       std::string::npos;
            }))
            << VarnTest::ReadFile(logPath);
        const std::vector<std::string> threadNames = ThreadNames(pid);
        EXPECT_NE(threadNames.end(), std::find(threadNames.begin(), threadNames.end(), "TheoraWorker_1"));
        // Sound is on by default: the audio loader has its thread (the
        // kernel keeps 15 bytes of "AudioLoaderWorker").
        EXPECT_NE(threadNames.end(), std::find(threadNames.begin(), threadNames.end(), "AudioLoaderWork"));
        // The states went from start-up through sign-in; the level of
        // map=sample is not in the data, so gameplay gave way to the menu.
        EXPECT_TRUE(VarnTest::Eventually(
            [&] {
                return VarnTest::ReadFile(logPath).find(" - MenuState entered; precache ended.") !=
                       std::string::npos;
            }))
            << VarnTest::ReadFile(logPath);
        // Still running some time later: the loop waits for a request to quit.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status = 0;
        EXPECT_EQ(0, waitpid(pid, &status, WNOHANG));

        ASSERT_EQ(0, kill(pid, signalNumber));
        status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(0, WEXITSTATUS(status));

        const std::string log = VarnTest::ReadFile(logPath);
        std::smatch first;
        ASSERT_TRUE(std::regex_search(log, first, started)) << log;
        const size_t destroying = log.find(" - Destroying application\n");
        ASSERT_NE(std::string::npos, destroying) << log;
        EXPECT_GT(destroying, static_cast<size_t>(first.length()));
        const size_t ogreShutdown = log.find("*-*-* OGRE Shutdown");
        ASSERT_NE(std::string::npos, ogreShutdown) << log;
        EXPECT_LT(ogreShutdown, destroying);
        const std::regex switches(" - ControllerState::EnterLoadingState 1\n");
        EXPECT_EQ(
            2, std::distance(std::sregex_iterator(log.begin(), log.end(), switches), std::sregex_iterator()))
            << log;
        // The states stop before the configuration they read is saved, and
        // the saved file is whole.
        const size_t stopped = log.find(" - ShutdownGame: states stopped\n");
        const size_t saved = log.find(" - ShutdownGame: user configuration saved\n");
        ASSERT_NE(std::string::npos, stopped) << log;
        EXPECT_LT(stopped, saved) << log;
        EXPECT_LT(saved, destroying) << log;
        const std::string configPath = home + "/Documents/Zentaph/config/config.cfg";
        const std::string config = VarnTest::ReadFile(configPath);
        EXPECT_EQ(0, access(configPath.c_str(), R_OK));
        EXPECT_TRUE(config.empty() || config.back() == '\n') << config;
        // Without PS4 pads (or the right to open them) the PS4 pad library
        // stays idle and silent.
        EXPECT_EQ(std::string::npos, log.find("varn/input/ps4/")) << log;
    }
}

// The home directory is made on the first run and found on the next; each
// run starts a fresh log, with the store's user signed in.
TEST(Zentaph, SecondRunFindsTheHomeDirectoryAndStartsAFreshLog)
{
    const std::string game = MakeGameDir();
    ASSERT_FALSE(game.empty());
    const std::string home = VarnTest::MakeTempDir("zentaph_home");
    const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
    std::string firstLog;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Waiting for this run's first line, not the last run's.
        std::remove(logPath.c_str());
        const pid_t pid = Start(home, game + "/bin", game + "/output.txt");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(VarnTest::Eventually(
            [&] { return VarnTest::ReadFile(logPath).find(" - Zentaph: ") != std::string::npos; }));
        ASSERT_EQ(0, kill(pid, SIGTERM));
        const int status = WaitFor(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Made while the first line is written: reported on the outputs only.
        const std::string output = VarnTest::ReadFile(game + "/output.txt");
        const bool created =
            output.find("Creating home directory: " + home + "/Documents/Zentaph\n") != std::string::npos;
        EXPECT_EQ(run == 0, created) << output;
        // A fresh log: this run's start-up line comes first and only once,
        // and the destruction line is the last one.
        const std::string log = VarnTest::ReadFile(logPath);
        EXPECT_NE(std::string::npos, log.substr(0, log.find('\n')).find(" - Zentaph: ")) << log;
        size_t count = 0;
        for (size_t at = log.find(" - Zentaph: "); at != std::string::npos;
             at = log.find(" - Zentaph: ", at + 1))
            ++count;
        EXPECT_EQ(1u, count) << log;
        // The store's user is signed in from the start, named after the account.
        const passwd* account = getpwuid(getuid());
        ASSERT_NE(nullptr, account);
        const std::regex signedIn(
            std::string(R"(kal/varn/compat/store/LocalStore:\d+ - Local store for application )"
                        R"(id \d+: user ")") +
            account->pw_name + R"(" \(\d+\) signed in\n)");
        EXPECT_TRUE(std::regex_search(log, signedIn)) << log;
        const std::string last = " - Destroying application\n";
        EXPECT_TRUE(log.size() > last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0)
            << log;
    }
}

void WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    EXPECT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), file));
    std::fclose(file);
}

// Without its initial configuration the game cannot start: it says why and
// exits with the start-up failure code.
TEST(Zentaph, MissingInitialConfigurationFailsStartUp)
{
    const std::string game = VarnTest::MakeTempDir("game_without_conf");
    const std::string home = VarnTest::MakeTempDir("zentaph_home");
    ASSERT_FALSE(game.empty());
    ASSERT_EQ(0, std::system(("mkdir -p '" + game + "/bin'").c_str()));
    const pid_t pid = Start(home, game + "/bin", "/dev/null");
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(255, WEXITSTATUS(status));
    const std::string log = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    EXPECT_NE(std::string::npos, log.find("Cannot open the initial configuration file " + game +
                                          "/bin/../conf/initial_config_win32.cfg"))
        << log;
    EXPECT_NE(std::string::npos, log.find(" - Destroying application\n")) << log;
}

// A game without its data folders cannot get past start-up: the start-up
// state says why and the game ends with the failed-run code.
TEST(Zentaph, StartUpWithoutDataGivesUpWithTheFailedRunCode)
{
    const std::string game = MakeGameDir(false);
    const std::string home = VarnTest::MakeTempDir("zentaph_home");
    ASSERT_FALSE(game.empty());
    const pid_t pid = Start(home, game + "/bin", "/dev/null");
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(254, WEXITSTATUS(status));
    const std::string log = VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
    EXPECT_NE(std::string::npos,
              log.find(" - InitState: the game's data folders are missing beside bin/; the game ends\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find(" - ShutdownGame: user configuration saved\n")) << log;
}

// The four sources of settings meet at start-up, and at shutdown the user's
// changes and bindings go back into the "config" package: only what differs
// from the installation, never the developer file.
TEST(Zentaph, ReadsTheUsersConfigurationAndSavesItsChangesBack)
{
    const std::string game = MakeGameDir();
    const std::string home = VarnTest::MakeTempDir("zentaph_home");
    ASSERT_FALSE(game.empty());
    WriteFile(game + "/conf/initial_config_win32.cfg",
              "set enable_logs \"1\"\nset vsync \"1\"\nset full_screen \"1\"\nset map \"\"\n"
              "bind f2 \"full_screen 1\"\n");
    const std::string package = home + "/Documents/Zentaph/config";
    ASSERT_EQ(0, std::system(("mkdir -p '" + package + "'").c_str()));
    const std::string developer = "set show_crash_dialog \"0\"\n";
    WriteFile(package + "/developer.cfg", developer);
    WriteFile(package + "/config.cfg",
              "set vsync 0\r\nset full_screen \"1\"\r\nset extra \"say \"\"hi\"\" twice\"\r\n"
              "bind f1 \"vsync 1; full_screen 0\"\r\n");

    const pid_t pid = Start(home, game + "/bin", "/dev/null");
    ASSERT_GT(pid, 0);
    const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
    EXPECT_TRUE(VarnTest::Eventually(
        [&] { return VarnTest::ReadFile(logPath).find(" - Zentaph: ") != std::string::npos; }));
    ASSERT_EQ(0, kill(pid, SIGTERM));
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // vsync and extra differ from the installation; full_screen does not.
    // "map" is a per-run key: the command line's map=sample is not kept, and
    // the tree's own (installed) value is written only because it differs
    // from what the command line made the run report.
    // The graphics options name the monitor and its desktop mode (the
    // installation names no video mode): both depend on the X server, so
    // they are checked for presence and taken out of the comparison.
    std::string saved = VarnTest::ReadFile(package + "/config.cfg");
    for (const char* key : {"set monitor ", "set video_mode "})
    {
        const size_t line = saved.find(key);
        ASSERT_NE(std::string::npos, line) << key << "in\n" << saved;
        saved.erase(line, saved.find('\n', line) + 1 - line);
    }
    EXPECT_EQ("set vsync \"0\"\nset map \"\"\nset extra \"say \"\"hi\"\" twice\"\n"
              "bind f1 \"vsync 1; full_screen 0\"\nbind f2 \"full_screen 1\"\n",
              saved);
    EXPECT_EQ(developer, VarnTest::ReadFile(package + "/developer.cfg"));
}
} // namespace
