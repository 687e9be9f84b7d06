#include "varn/net/win32/NetworkWin32.h"

#include <csignal>

namespace Varn
{
void NetworkWin32::Startup()
{
    // The socket layer needs no start-up here. A peer that closes its end
    // must turn writes into errors the callers see, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void NetworkWin32::Shutdown()
{
    // Nothing was started, so there is nothing to release.
}
} // namespace Varn
