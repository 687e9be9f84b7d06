#pragma once
// Named states and the machine that moves between them.
//
// A machine keeps its states, keyed by the hash of their names, and a table of
// allowed transitions (source id to target ids; ANY_STATE as the source
// allows a target from every state). It points at the state chosen but not
// yet entered, the state entered and running, and the state still to be
// left; derived machines decide what entering, running and leaving mean.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Map.h"

#include <cstdint>

namespace Varn
{
// States are counted: scripts may keep a state they were handed after the
// machine deleted it (or after the machine went), and the state then lives
// on, detached, until the last holder lets it go.
class State : public RefCounter
{
public:
    enum Status : int32_t
    {
        STATE_RUNNING = 0,
        STATE_SHUTDOWN = 1,
        STATE_EXIT = 2,
    };

    explicit State(IdString id) : m_id(id) {}
    ~State() override = default;

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Ends the state at the machine's next look without leaving it.
    void Shutdown() { m_status = STATE_SHUTDOWN; }
    // Leaves the state at the machine's next look.
    void Exit() { m_status = STATE_EXIT; }

    IdString m_id;
    int32_t m_status = STATE_RUNNING;
};

class StateMachine : public RefCounter
{
public:
    static constexpr uint32_t ANY_STATE = 0;
    static constexpr uint32_t NO_STATE = 0xFFFFFFFFu;

    StateMachine() = default;
    ~StateMachine() override;

    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Keeps the state under its id. A state whose id is taken is let go and
    // the one there stays.
    void AddState(IntrusivePtr<State> state);
    // Allows the target to be chosen while the source is current.
    void AddTransition(uint32_t source, uint32_t target);
    bool IsTransitionAllowed(uint32_t source, uint32_t target) const;
    // Lets go of the state with the id; an unknown id does nothing. A state the
    // machine still points at (chosen, running, being left, current, or one
    // whose function runs) is kept, and the call returns false: the machine
    // would go on reading it.
    bool DeleteState(uint32_t id);
    State* GetState(uint32_t id) const;
    // Chooses the state without a transition check; the running state is not
    // left first. NO_STATE makes the machine idle.
    void SetState(uint32_t id);
    IdString GetCurrentStateId() const { return m_currentStateId; }

    // True when the machine points at the state or runs its function.
    bool IsStateInUse(const State* state) const;

protected:
    Map<uint32_t, IntrusivePtr<State>> m_states;
    Map<uint32_t, Set<uint32_t>> m_transitions;
    IdString m_currentStateId{NO_STATE};
    State* m_enteringState = nullptr;
    State* m_activeState = nullptr;
    State* m_exitingState = nullptr;
    // The state whose function the derived machine runs now, if any.
    State* m_callingState = nullptr;
};
} // namespace Varn
