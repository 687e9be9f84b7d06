#include "tarvik/app/MenuState.h"

#include "varn/base/Errors.h"

namespace Tarvik
{
MenuState::MenuState(PlayerInfoCollection& players, const Varn::UtfString& screen)
    : m_players(players), m_screen(screen), m_focus(true), m_rendering(*this)
{
    TrackFocus(m_focus);
}

MenuState::~MenuState()
{
    LeaveAndJoin();
}

void MenuState::OnEnter()
{
    PlayerInfo leading;
    const bool signedIn = m_players.GetLeadingPlayer(leading);
    if (Varn::enable_logs)
        Varn::Log(
            ("MenuState: screen " + m_screen + (signedIn ? " for " + leading.GetUser().name : "")).c_str(),
            VARN_SOURCE, __LINE__);
}

void MenuState::OnUpdate(float seconds)
{
    m_rendering.Update("gui", seconds);
}

void MenuState::OnLeave()
{
    m_rendering.Release();
}
} // namespace Tarvik
