#pragma once
// Start-up and shutdown of the network layer. The game's initialisation calls
// Startup once; the application's shutdown calls Shutdown once.

namespace Varn
{
class NetworkWin32
{
public:
    static void Startup();
    static void Shutdown();
};
} // namespace Varn
