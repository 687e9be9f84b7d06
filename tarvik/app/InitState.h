#pragma once
// The first inner state of the game: it checks that the game's data is
// there, reads the data version, takes the rendering state for the intro
// and then asks for sign-in (or, for a benchmark run, for gameplay).
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/client/Vfs.h"

#include <boost/thread/future.hpp>

namespace Tarvik
{
class InitState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("InitState")

    // Without a file system the state gives up when it enters.
    explicit InitState(const Varn::IntrusivePtr<Vfs>& vfs);
    ~InitState() override;

    const char* GetName() const { return "InitState"; }

    void OnEnter() override;
    void OnUpdate(float dt) override;
    void OnLeave() override;

    // Sends the request for the next state when it may be sent.
    void ProceedToNextState();

private:
    Varn::IntrusivePtr<Vfs> m_vfs;
    // What the sign-in waits for: the start-up's work that needs no renderer.
    boost::shared_future<void> m_background;
    bool m_gaveUp;
    bool m_proceeded;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
