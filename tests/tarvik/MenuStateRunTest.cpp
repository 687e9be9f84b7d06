// labels: display slow
// The game run whole on the sample data (or on the sample data with its
// menu scene cut down): a menu scene without its entities or its camera
// ends the game with the failed-run code, a quit asked for while the menu
// is being entered or while the mission's loading screen waits for a key
// ends it at once and cleanly.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "GameProcess.h"
#include "support/TestEnv.h"

namespace
{
using Clock = std::chrono::steady_clock;

const std::string& Data()
{
    return VarnTest::GameDataDir();
}

// A game folder over the sample data: every data folder linked, but for
// the menu scene, whose ".game" and ".precache" are linked and whose
// entities are the text given (none when empty).
std::string MakeGameWithMenuEntities(const std::string& entities)
{
    const std::string game = VarnTest::MakeTempDir("menu_game");
    std::ostringstream script;
    const std::string gameData = game + "/data";
    script << "cd '" << Data() << "' && mkdir -p '" << game << "/bin' '" << gameData
           << "/maps/menu_main/game' && "
           << "for d in *; do [ \"$d\" = bin ] || [ \"$d\" = data ] || ln -s \"$PWD/$d\" '" << game
           << "/'\"$d\"; done && cd data && "
           << "for d in *; do [ \"$d\" = maps ] || ln -s \"$PWD/$d\" '" << gameData << "/'\"$d\"; done && "
           << "for m in maps/*; do [ \"$m\" = maps/menu_main ] || ln -s \"$PWD/$m\" '" << gameData
           << "/'\"$m\"; done && "
           << "for f in game precache; do ln -s \"$PWD/maps/menu_main/game/menu_main.$f\" '" << gameData
           << "/maps/menu_main/game/'; done";
    if (VarnTest::RunCommand(script.str(), nullptr) != 0)
        return std::string();
    if (!entities.empty())
        std::ofstream(gameData + "/maps/menu_main/game/menu_main.entities") << entities;
    return game;
}

// The game in the game folder's bin, on the X display named (the inherited
// one when empty).
pid_t StartIn(const std::string& game, const std::string& home, const std::string& display = std::string())
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir((game + "/bin").c_str()) != 0)
            _exit(120);
        setenv("HOME", home.c_str(), 1);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
            _exit(121);
        execl(VARN_ZENTAPH_EXE, VARN_ZENTAPH_EXE, static_cast<char*>(nullptr));
        _exit(122);
    }
    return pid;
}

std::string LogOf(const std::string& home)
{
    return VarnTest::ReadFile(home + "/Documents/Zentaph/varn_logs.txt");
}

// A game that ends "at once" has stopped its states some 0.2 s of a quiet
// machine after the request; a game that waits for a key, a timeout or a
// hung thread first fails the bound. What follows (unloading, the settings
// written and synced to disk) is bounded by the exit's limit alone: a busy
// disk stretches it, whatever the game does.
constexpr std::chrono::seconds kEndsAtOnce(3);

long long Millis(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The share of a core that a thread of the test gets while it lives: it
// spins until told to stop and compares its processor time with the clock's.
// On a loaded machine every thread waits its turn alike, the game's as much
// as this one, so a span of the clock times this share is the span a quiet
// machine would have taken. A game that waits for a key or on a hung thread
// meets the exit's limit whatever the load.
class CoreShare
{
public:
    CoreShare() : m_thread([this] { Spin(); }) {}
    ~CoreShare() { Stop(); }
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

    // Stops the spinner; the share it had, from 0 to 1.
    double Stop()
    {
        m_stop.store(true, std::memory_order_release);
        if (m_thread.joinable())
            m_thread.join();
        return m_share;
    }

private:
    static double ThreadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    void Spin()
    {
        const auto since = Clock::now();
        const double used = ThreadSeconds();
        while (!m_stop.load(std::memory_order_acquire))
        {
        }
        const double wall = std::chrono::duration<double>(Clock::now() - since).count();
        m_share = wall > 0.0 ? std::min(1.0, (ThreadSeconds() - used) / wall) : 1.0;
    }

    std::atomic<bool> m_stop{false};
    double m_share = 1.0;
    std::thread m_thread;
};

// The exit status, and how long the game took from the request (sent by
// `request`) to its states stopped, on the clock of a quiet machine; -1 when
// it did not end within the limit.
template <class Request>
int EndOnRequest(pid_t pid, const std::string& home, Request request, std::chrono::seconds limit,
                 Clock::duration& took)
{
    CoreShare share;
    const auto asked = Clock::now();
    if (!request())
    {
        VarnTest::WaitForGameExit(pid, std::chrono::seconds(0));
        return -1;
    }
    const auto deadline = asked + limit;
    int status = 0;
    bool exited = false;
    while (LogOf(home).find(" - ShutdownGame: states stopped\n") == std::string::npos &&
           Clock::now() < deadline)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    took = std::chrono::duration_cast<Clock::duration>((Clock::now() - asked) * share.Stop());
    if (exited)
        return status;
    return VarnTest::WaitForGameExit(
        pid, std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()));
}

bool WaitForLog(const std::string& home, const std::string& text, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (LogOf(home).find(text) == std::string::npos)
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A virtual X server of the test's own, for a game played by keys: on the
// display the other tests share, their games open and close windows while
// xdotool walks the window tree (a window gone mid-walk ends xdotool with
// BadWindow), and another game may take the keyboard focus between a focus
// and a key press.
class OwnScreen
{
public:
    OwnScreen()
    {
        int named[2];
        if (pipe(named) != 0)
            return;
        const std::string fd = std::to_string(named[1]);
        m_pid = fork();
        if (m_pid == 0)
        {
            close(named[0]);
            if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
                _exit(121);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(122);
        }
        close(named[1]);
        // The server writes its display's number once it takes clients; an
        // end of file: it did not start.
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(named[0], &c, 1) == 1 && c >= '0' && c <= '9')
            number += c;
        close(named[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~OwnScreen()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    OwnScreen(const OwnScreen&) = delete;
    OwnScreen& operator=(const OwnScreen&) = delete;

    // ":<number>", or empty when the server did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

std::string Xdotool(const std::string& display, const std::string& words)
{
    return "DISPLAY='" + display + "' xdotool " + words;
}

// The windows of one game process on the display.
std::string GameWindows(const std::string& display, pid_t pid)
{
    std::string ids;
    if (VarnTest::RunCommand(Xdotool(display, "search --pid " + std::to_string(pid)), &ids) != 0)
        return std::string();
    return ids;
}

// Gives the game's window the keyboard and presses one key in it.
bool PressKeyInGame(const std::string& display, pid_t pid, const char* key)
{
    std::istringstream list(GameWindows(display, pid));
    std::string window;
    if (!(list >> window))
        return false;
    return VarnTest::RunCommand(Xdotool(display, "windowfocus --sync " + window + " key " + key), nullptr) ==
           0;
}

// Asks the game's window to close, as a window manager's close button does,
// and returns once the X server has passed the request on.
bool CloseGameWindow(const std::string& displayName, pid_t pid)
{
    const std::string ids = GameWindows(displayName, pid);
    if (ids.empty())
        return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr)
        return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    Display* display = open != nullptr ? open(displayName.c_str()) : nullptr;
    if (display == nullptr || atom == nullptr || send == nullptr || sync == nullptr || close == nullptr)
        return false;
    std::istringstream list(ids);
    Window window = 0;
    bool sent = false;
    while (list >> window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = send(display, window, False, NoEventMask, &event) != 0 || sent;
    }
    // Once the server has answered, the request lies in the game's connection.
    sync(display, False);
    close(display);
    return sent;
}

TEST(MenuStateRunTest, AMenuSceneWithoutItsEntitiesOrItsCameraEndsTheGameAsAFailedRun)
{
    struct Case
    {
        const char* label;
        std::string entities;
        const char* logged;
    };
    const Case cases[] = {
        {"no entities file", "", "MenuState: the menu scene has no entities file"},
        {"no camera_0", "Entity\n{\n\tBlueprintComp\n\t{\n\t\tblueprint \"menu_earth\"\n\t}\n}\n",
         "MenuState: the menu scene has no camera camera_0; the game ends"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string game = MakeGameWithMenuEntities(c.entities);
        ASSERT_FALSE(game.empty());
        const std::string home = VarnTest::MakeTempDir("menu_home");
        const pid_t pid = StartIn(game, home);
        ASSERT_GT(pid, 0);
        const int status = VarnTest::WaitForGameExit(pid, std::chrono::seconds(90));
        ASSERT_TRUE(WIFEXITED(status)) << status << LogOf(home);
        EXPECT_EQ(254, WEXITSTATUS(status)) << LogOf(home);
        EXPECT_NE(std::string::npos, LogOf(home).find(c.logged)) << LogOf(home);
    }
}

TEST(MenuStateRunTest, AQuitWhileTheMenuIsEnteredEndsTheGameAtOnce)
{
    const std::string home = VarnTest::MakeTempDir("menu_home");
    const pid_t pid = StartIn(Data(), home);
    ASSERT_GT(pid, 0);
    // The menu's switch: the sign-in's loading screen came first.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::string log;
    size_t switches = 0;
    while (switches < 2 && Clock::now() < deadline)
    {
        log = LogOf(home);
        switches = 0;
        for (size_t at = log.find("EnterLoadingState 1"); at != std::string::npos;
             at = log.find("EnterLoadingState 1", at + 1))
            ++switches;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(2u, switches) << log;
    Clock::duration took{};
    const int status = EndOnRequest(
        pid, home, [pid] { return kill(pid, SIGTERM) == 0; }, std::chrono::seconds(30), took);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << LogOf(home);
    EXPECT_LT(took, kEndsAtOnce) << Millis(took) << " ms of a quiet machine\n" << LogOf(home);
}

TEST(MenuStateRunTest, ClosingTheWindowOnTheMissionsLoadingScreenEndsTheGameAtOnce)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    const OwnScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "no virtual X server of the test's own";
    const std::string home = VarnTest::MakeTempDir("menu_home");
    const pid_t pid = StartIn(Data(), home, screen.Name());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForLog(home, "MenuState: screen gui/menu/main_menu", std::chrono::seconds(60)))
        << LogOf(home);
    // Return, once the main menu takes input, opens the story's frame, a
    // second one chooses one player, a third plays the main story from the
    // difficulty; one press each, so that no later release ends the
    // loading screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(PressKeyInGame(screen.Name(), pid, "Return"));
    ASSERT_TRUE(WaitForLog(home, "MenuState: OnNeutralActivatePositive on b1", std::chrono::seconds(30)))
        << LogOf(home);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(PressKeyInGame(screen.Name(), pid, "Return"));
    ASSERT_TRUE(WaitForLog(home, "MenuState: screen gui/menu/difficulty", std::chrono::seconds(30)))
        << LogOf(home);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(PressKeyInGame(screen.Name(), pid, "Return"));
    ASSERT_TRUE(WaitForLog(home, "MenuState: playing sample of main_story", std::chrono::seconds(30)))
        << LogOf(home);
    ASSERT_TRUE(
        WaitForLog(home, "LoadingState: loading finished; waiting for a key", std::chrono::seconds(60)))
        << LogOf(home);
    Clock::duration took{};
    const int status = EndOnRequest(
        pid, home, [&screen, pid] { return CloseGameWindow(screen.Name(), pid); }, std::chrono::seconds(30),
        took);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << LogOf(home);
    EXPECT_LT(took, kEndsAtOnce) << Millis(took) << " ms of a quiet machine\n" << LogOf(home);
}
} // namespace
