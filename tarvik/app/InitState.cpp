#include "tarvik/app/InitState.h"

#include "varn/application/ApplicationAbstract.h"

namespace Tarvik
{
void InitState::OnUpdate(float dt)
{
    // The start-up state is the only one running for now, so it keeps the
    // platform serviced (device refresh, pads, audio) on its own thread, as
    // the sign-in and menu states do once they run.
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->UpdatePlatform(dt, true);
}
} // namespace Tarvik
