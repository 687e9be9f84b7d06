#include "varn/app/AppMsm.h"

namespace Varn
{
AppMsm::AppMsm() : m_startQueue(), m_stopQueue(), m_active() {}

AppMsm::~AppMsm()
{
    StateRef state;
    while (m_startQueue.Pop(state))
        state.ResetToNull();

    // One state at a time, in start order: each has left, and its thread
    // has ended, before the next is asked to leave.
    while (!m_active.empty())
    {
        m_stopQueue.Push(m_active.front());
        Update(0.0f);
    }
}

void AppMsm::Start(const IntrusivePtr<AppState>& state)
{
    if (state)
        m_startQueue.Push(state);
}

void AppMsm::Stop(const IntrusivePtr<AppState>& state)
{
    if (!state)
        return;
    state->LeaveAndJoin();
    m_stopQueue.Push(state);
}

void AppMsm::Update(float seconds)
{
    for (ActiveList::iterator it = m_active.begin(); it != m_active.end();)
    {
        AppState& state = **it;
        if (!state.IsRunning())
        {
            it = m_active.erase(it);
            continue;
        }
        if (state.IsMainThreadState())
            state.Update(seconds);
        ++it;
    }

    // Each state is started with the queue unlocked: starting a thread takes
    // time, and the new state may queue further states.
    StateRef state;
    while (m_startQueue.Pop(state))
    {
        state->Start(this);
        m_active.push_back(state);
    }
    state.ResetToNull();

    while (m_stopQueue.Pop(state))
    {
        ActiveList::iterator found = m_active.begin();
        while (found != m_active.end() && *found != state)
            ++found;
        if (found == m_active.end())
            continue;
        state->LeaveAndJoin();
        if (state->IsMainThreadState())
            state->Update(seconds);
        m_active.erase(found);
    }
}
} // namespace Varn
