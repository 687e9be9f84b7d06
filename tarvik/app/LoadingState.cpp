#include "tarvik/app/LoadingState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
LoadingState::LoadingState(bool simple) : m_simple(simple), m_focus(true), m_rendering(*this)
{
    TrackFocus(m_focus);
}

LoadingState::~LoadingState()
{
    LeaveAndJoin();
}

void LoadingState::OnEnter()
{
    if (Varn::enable_logs)
        Varn::Log(m_simple ? "LoadingState: simple screen" : "LoadingState: mission screen", VARN_SOURCE,
                  __LINE__);
}

void LoadingState::OnUpdate(float seconds)
{
    m_rendering.Update("gui", seconds);
}

void LoadingState::OnLeave()
{
    m_rendering.Release();
    Send(GetFarLinkMask() | Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new LoadingStateLeftMsg()));
}
} // namespace Tarvik
