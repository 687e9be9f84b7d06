#include "tarvik/client/SignInState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "varn/base/Errors.h"
#include "varn/user/SignIn.h"

#include <boost/chrono.hpp>

namespace Tarvik
{
namespace
{
// How often a wait in the entry looks whether the state is being stopped.
const boost::chrono::milliseconds WAIT_SLICE(20);
} // namespace

SignInState::SignInState(PlayerInfoCollection& players, const boost::shared_future<void>& future,
                         uint32_t playerCount, bool automatic, const Varn::ControllerId& device)
    : m_players(players), m_future(future), m_playerCount(playerCount), m_automatic(automatic),
      m_device(device), m_rendering(*this)
{
}

SignInState::~SignInState()
{
    LeaveAndJoin();
}

bool SignInState::SignInLeadingPlayer(Varn::SignIn& service, PlayerInfoCollection& players,
                                      const Varn::ControllerId& device)
{
    Varn::SignInRequest request;
    if (device.type == Varn::CONTROLLER_INVALID)
    {
        request.controllers.push_back(Varn::ControllerId::Keyboard());
        request.controllers.push_back(Varn::ControllerId::Mouse());
    }
    else
        request.controllers.push_back(device);
    service.SignInUser(request);

    Varn::Vector<Varn::User> users;
    service.GetUsers(users);
    const Varn::User& user = users.empty() ? Varn::User::Empty() : users.front();
    if (user.id.empty())
        return false;
    players.Lock();
    players.Clear();
    const bool added = players.AddPlayer(PlayerInfo(user, true));
    players.Unlock();
    return added;
}

void SignInState::OnEnter()
{
    // The wait ends early when the state is stopped (the game quits meanwhile).
    while (m_future.valid() && !IsLeaveRequested() &&
           m_future.wait_for(WAIT_SLICE) != boost::future_status::ready)
    {
    }
    if (IsLeaveRequested())
        return;

    Varn::SignIn* service = Varn::SignIn::Instance();
    if (service == nullptr || !SignInLeadingPlayer(*service, m_players, m_device))
    {
        GiveUpAndQuit("no user could be signed in", VARN_SOURCE, __LINE__);
        return;
    }
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    if (Varn::enable_logs)
        Varn::Log(("SignInState: " + leading.GetUser().name + " (" + leading.GetUserId() +
                   ") signed in as the leading player")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new LeaveSignInAndMoveToNextStateMsg()));
}

void SignInState::OnUpdate(float seconds)
{
    m_rendering.Update("gui", seconds);
}

void SignInState::OnLeave()
{
    m_rendering.Release();
}
} // namespace Tarvik
