#pragma once
// The game as a child process on its sample data, for tests that run it
// whole: started in data/bin with its own home directory and its output
// silenced, then waited for with a deadline.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "support/TestPaths.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

extern "C" void __asan_init();
#endif

namespace VarnTest
{
inline const std::string& GameDataDir()
{
    static const std::string dir = std::string(VARN_TEST_DATA_DIR) + "/../../data";
    return dir;
}

// Where the game's error stream goes: in sanitizer builds a file in its home
// folder, so a failing run's report can be read; nowhere otherwise.
inline std::string GameErrorsPath(const std::string& home)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return home + "/sanitizer.log";
#else
    (void)home;
    return "/dev/null";
#endif
}

// Starts the game in the bin folder of a game folder (data layout), with the
// words of its command line; the pid, or -1.
inline pid_t StartGameIn(const std::string& gameDir, const std::string& home,
                         std::initializer_list<const char*> words)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VARN_ZENTAPH_EXE));
    for (const char* word : words)
        argv.push_back(const_cast<char*>(word));
    argv.push_back(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // Ogre 1.12's image codec hands the pixels stb_image allocated with
    // malloc to an image that frees them with delete[]: a mismatch inside
    // Ogre that no AddressSanitizer suppression can name. The game runs
    // without that one check (the in-process tests keep it); every other
    // report still fails it.
    const char* inherited = getenv("ASAN_OPTIONS");
    std::string asanOptions = inherited != nullptr ? inherited : "";
    asanOptions += std::string(asanOptions.empty() ? "" : ":") + "alloc_dealloc_mismatch=0";
    // Mesa's software driver keeps two small blocks for the process's life
    // and is unloaded before the leak check, so LeakSanitizer reports them
    // from a module it can no longer name (no suppression can). Preloaded,
    // the driver stays mapped and its blocks stay reachable. A shared
    // sanitizer runtime must come first in the list.
    std::string preload;
    const char* const softwareDriver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    Dl_info runtime{};
    if (access(softwareDriver, R_OK) == 0 && dladdr(reinterpret_cast<void*>(&__asan_init), &runtime) != 0 &&
        runtime.dli_fname != nullptr && std::string(runtime.dli_fname).find("libasan") != std::string::npos)
        preload = std::string(runtime.dli_fname) + " " + softwareDriver;
#endif
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir((gameDir + "/bin").c_str()) != 0)
            _exit(120);
        setenv("HOME", home.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        if (!preload.empty())
            setenv("LD_PRELOAD", preload.c_str(), 1);
#endif
        unsetenv("XDG_CONFIG_HOME");
        const std::string errors = GameErrorsPath(home);
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen(errors.c_str(), "w", stderr) == nullptr)
            _exit(121);
        execv(VARN_ZENTAPH_EXE, argv.data());
        _exit(122);
    }
    return pid;
}

// Starts the game on the sample data with the words of its command line; the pid, or -1.
inline pid_t StartGame(const std::string& home, std::initializer_list<const char*> words)
{
    return StartGameIn(GameDataDir(), home, words);
}

// The stacks of every thread of the game on the test's error output (with
// gdb, when it is installed): a game that hangs once in many runs leaves
// its cause in the test's log.
inline void PrintGameStacks(pid_t pid)
{
    const std::string command = "command -v gdb >/dev/null && timeout 120 gdb -p " + std::to_string(pid) +
                                " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
    std::fprintf(stderr, "The game %d did not end in time; its threads:\n", int(pid));
    std::fflush(stderr);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "(no stacks: gdb is missing or could not attach)\n");
}

// The exit status, or -1 when the game did not end in time (it is killed
// then, after its stacks are printed when it was given any time at all).
inline int WaitForGameExit(pid_t pid, std::chrono::seconds limit)
{
    if (pid < 0)
        return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, &status, WNOHANG) != pid)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            if (limit.count() > 0)
                PrintGameStacks(pid);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// Kills the game at the end of a scope that left before waiting for it (a
// failed assertion), so no game outlives its test. A game already reaped is
// left alone: waitpid only answers 0 for a child of ours still running.
class GameReaper
{
public:
    explicit GameReaper(pid_t pid) : m_pid(pid) {}
    ~GameReaper()
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    GameReaper(const GameReaper&) = delete;
    GameReaper& operator=(const GameReaper&) = delete;

private:
    pid_t m_pid;
};
} // namespace VarnTest
