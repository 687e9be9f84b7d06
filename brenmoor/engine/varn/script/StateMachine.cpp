#include "varn/script/StateMachine.h"

#include "varn/base/Errors.h"

namespace Varn
{
StateMachine::~StateMachine()
{
    m_transitions.clear();
    m_states.clear();
}

void StateMachine::AddState(IntrusivePtr<State> state)
{
    if (!state)
        return;
    const uint32_t id = state->m_id.GetValue();
    if (m_states.find(id) != m_states.end())
    {
        if (enable_logs)
            Log("Error : There is already such state in state machine", "engine/varn/script/StateMachine",
                38);
        return;
    }
    m_states.emplace(id, std::move(state));
}

void StateMachine::AddTransition(uint32_t source, uint32_t target)
{
    m_transitions[source].insert(target);
}

bool StateMachine::IsTransitionAllowed(uint32_t source, uint32_t target) const
{
    for (const uint32_t from : {static_cast<uint32_t>(ANY_STATE), source})
    {
        const auto entry = m_transitions.find(from);
        if (entry != m_transitions.end() && entry->second.count(target) != 0)
            return true;
    }
    return false;
}

bool StateMachine::IsStateInUse(const State* state) const
{
    return state == m_enteringState || state == m_activeState || state == m_exitingState ||
           state == m_callingState || state->m_id == m_currentStateId;
}

bool StateMachine::DeleteState(uint32_t id)
{
    const auto entry = m_states.find(id);
    if (entry == m_states.end())
        return true;
    if (IsStateInUse(entry->second.get()))
        return false;
    m_states.erase(entry);
    return true;
}

State* StateMachine::GetState(uint32_t id) const
{
    const auto entry = m_states.find(id);
    return entry != m_states.end() ? entry->second.get() : nullptr;
}

void StateMachine::SetState(uint32_t id)
{
    m_currentStateId = IdString(id);
    m_enteringState = GetState(id);
    if (m_enteringState != nullptr)
        m_enteringState->m_status = State::STATE_RUNNING;
}
} // namespace Varn
