#pragma once
// Sign-in: waits until the game may go on (the start-up's background work),
// signs the platform's local user in as the leading player, then asks the
// controller watch for the next state.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/input/InputEvent.h"

#include <boost/thread/future.hpp>

namespace Varn
{
class SignIn;
}

namespace Tarvik
{
class SignInState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("SignInState")

    SignInState(PlayerInfoCollection& players, const boost::shared_future<void>& future, uint32_t playerCount,
                bool automatic, const Varn::ControllerId& device);
    ~SignInState() override;

    const char* GetName() const { return "SignInState"; }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

    // Signs the local user in through the service (on the given device, or
    // the keyboard and mouse) and makes it the only, leading player. False
    // when the service signs nobody in.
    static bool SignInLeadingPlayer(Varn::SignIn& service, PlayerInfoCollection& players,
                                    const Varn::ControllerId& device);

private:
    PlayerInfoCollection& m_players;
    boost::shared_future<void> m_future;
    uint32_t m_playerCount;
    bool m_automatic;
    Varn::ControllerId m_device;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
