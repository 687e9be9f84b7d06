#include "varn/compat/window/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace Varn
{
namespace
{
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM};
constexpr int QUIT_SIGNAL_COUNT = sizeof(QUIT_SIGNALS) / sizeof(QUIT_SIGNALS[0]);

std::atomic<QuitSignals::Handler> g_handler{nullptr};
struct sigaction g_previous[QUIT_SIGNAL_COUNT];
bool g_signalsInstalled = false;

static_assert(std::atomic<QuitSignals::Handler>::is_always_lock_free, "the signal handler reads it");

void OnQuitSignal(int signalNumber)
{
    const int savedErrno = errno;
    const QuitSignals::Handler handler = g_handler.load(std::memory_order_acquire);
    if (handler == nullptr || !handler())
    {
        // Nobody can quit in an orderly way: end the process as the signal
        // would have without us.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    errno = savedErrno;
}
} // namespace

bool QuitSignals::Install(Handler handler)
{
    if (g_signalsInstalled)
    {
        g_handler.store(handler, std::memory_order_release);
        return true;
    }
    g_handler.store(handler, std::memory_order_release);
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the main thread carry on.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < QUIT_SIGNAL_COUNT; ++i)
    {
        if (sigaction(QUIT_SIGNALS[i], &action, &g_previous[i]) != 0)
        {
            for (int j = 0; j < i; ++j)
                sigaction(QUIT_SIGNALS[j], &g_previous[j], nullptr);
            g_handler.store(nullptr, std::memory_order_release);
            return false;
        }
    }
    g_signalsInstalled = true;
    return true;
}

void QuitSignals::Restore()
{
    if (!g_signalsInstalled)
        return;
    for (int i = 0; i < QUIT_SIGNAL_COUNT; ++i)
        sigaction(QUIT_SIGNALS[i], &g_previous[i], nullptr);
    g_handler.store(nullptr, std::memory_order_release);
    g_signalsInstalled = false;
}
} // namespace Varn
