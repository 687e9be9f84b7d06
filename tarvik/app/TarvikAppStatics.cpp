// The process-wide objects of the application that exist before main: the
// initial-configuration store, the rendering state's owner slot and the
// allocator console commands. The shared far link between the states'
// routers and the component types are set up by their own layers' static
// initialisation.
#include "tarvik/app/AllocatorCmds.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/behaviour/WindWater.h"

namespace Tarvik
{
namespace
{
// Constant-initialised: null before any dynamic initialisation runs.
std::atomic<Varn::AppState*> g_renderingStateOwner{nullptr};

bool InitialiseApplicationStatics()
{
    TarvikApp::GetInitialConfig();
    RegisterAllocatorCommands();
    Wind::RegisterConsoleCommand();
    return true;
}

[[maybe_unused]] const bool g_applicationStatics = InitialiseApplicationStatics();
} // namespace

std::atomic<Varn::AppState*>& RenderingStateOwnerSlot()
{
    return g_renderingStateOwner;
}
} // namespace Tarvik
