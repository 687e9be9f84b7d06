#pragma once
// The termination signals of the process (SIGINT, SIGTERM) asking the
// application to quit the way closing its window does, instead of ending the
// process on the spot.
namespace Varn
{
class QuitSignals
{
public:
    // Called inside the signal handler: it may only do async-signal-safe
    // work (an atomic store, no logging, no allocation). False when nobody
    // took the request: the signal then takes its default action.
    using Handler = bool (*)();

    // Installs the handler for both signals, keeping the previous actions.
    // False when the system refused (the previous actions then stay).
    static bool Install(Handler handler);
    // Puts the previous actions back. Nothing when not installed.
    static void Restore();
};
} // namespace Varn
