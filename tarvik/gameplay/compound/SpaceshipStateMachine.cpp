#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
namespace
{
struct ShipStateNameEntry
{
    uint32_t id;
    const char* name;
};

constexpr ShipStateNameEntry SHIP_STATE_NAMES[] = {
    {SHIP_STATE_CHARGE, "Charge"}, {SHIP_STATE_GHOST1, "Ghost1"}, {SHIP_STATE_GHOST2, "Ghost2"},
    {SHIP_STATE_GHOST3, "Ghost3"}, {SHIP_STATE_GHOST4, "Ghost4"}, {SHIP_STATE_FIGHT1, "Fight1"},
    {SHIP_STATE_FIGHT2, "Fight2"}, {SHIP_STATE_FIGHT3, "Fight3"}, {SHIP_STATE_FIGHT4, "Fight4"},
    {SHIP_STATE_SPAWN, "Spawn"},   {SHIP_STATE_DEAD, "Dead"},
};

// The callback's number (0 s when the script has no such function, fails
// or answers something else than a number: the bridge reports those).
float ShipStateCallback(LuaInstance* script, const Varn::UtfString& name)
{
    if (script == nullptr || script->GetWorld() == nullptr)
        return 0.0f;
    LuaManager* lua = script->GetWorld()->GetLuaManager();
    if (lua == nullptr)
        return 0.0f;
    return lua->CallForNumber(script->GetEntityId(), name.c_str(), nullptr, 0);
}

void RunShipStatePhase(SpaceshipStateMachine::MachineState& state, const Varn::UtfString& name, uint32_t phase,
                       LuaInstance* script)
{
    const float duration = ShipStateCallback(script, name);
    state.m_duration = duration;
    state.m_elapsed = 0.0f;
    state.m_phase = phase;
}

void SkipShipStatePhase(SpaceshipStateMachine::MachineState& state, uint32_t phase)
{
    state.m_duration = 0.0f;
    state.m_elapsed = 0.0f;
    state.m_phase = phase;
}

std::string ShipStateText(uint32_t id)
{
    const char* name = SpaceshipStateMachine::GetStateName(id);
    return name[0] != 0 ? std::string(name) : std::to_string(id);
}
} // namespace

SpaceshipStateMachine::MachineState::MachineState(uint32_t id) : m_id(id)
{
    const std::string name = GetStateName(id);
    m_enterName = Varn::UtfString(("On" + name + "Enter").c_str());
    m_idleName = Varn::UtfString(("On" + name + "Idle").c_str());
    m_exitName = Varn::UtfString(("On" + name + "Exit").c_str());
}

const char* SpaceshipStateMachine::GetStateName(uint32_t id)
{
    for (const ShipStateNameEntry& entry : SHIP_STATE_NAMES)
    {
        if (entry.id == id)
            return entry.name;
    }
    return "";
}

bool SpaceshipStateMachine::SetState(uint32_t id, float delay)
{
    if (m_pending && m_pending->m_id == id && m_pending->m_phase != PHASE_EXITING)
        return false;
    if (m_current && m_current->m_id == id && m_current->m_phase != PHASE_EXITING)
        return false;
    // An earlier request not yet taken over is dropped without a callback.
    m_pending = new MachineState(id);
    m_pending->m_duration = delay;
    m_pending->m_elapsed = 0.0f;
    return true;
}

void SpaceshipStateMachine::Update(float dt, LuaInstance* script)
{
    if (m_current)
    {
        // Held while the listener runs: it may request a state.
        const Varn::IntrusivePtr<MachineState> current = m_current;
        MachineState& state = *current;
        state.m_elapsed += dt;
        switch (state.m_phase)
        {
        case PHASE_NOT_STARTED:
            if (m_listener != nullptr && m_listener->CanEnter(state.m_id))
                RunShipStatePhase(state, state.m_enterName, PHASE_ENTERING, script);
            else
                SkipShipStatePhase(state, PHASE_ENTERING);
            return;
        case PHASE_ENTERING:
            if (state.m_elapsed < state.m_duration)
                return;
            RunShipStatePhase(state, state.m_idleName, PHASE_IDLE, script);
            if (m_listener != nullptr)
                m_listener->OnEntered(state.m_id);
            return;
        case PHASE_IDLE:
            // The spawn ends by itself; every other state waits for a request.
            if (state.m_id == SHIP_STATE_SPAWN)
            {
                RunShipStatePhase(state, state.m_exitName, PHASE_EXITING, script);
                return;
            }
            if (!m_pending)
                return;
            m_pending->m_elapsed += dt;
            if (m_pending->m_elapsed < m_pending->m_duration)
                return;
            if (m_listener != nullptr && m_listener->CanExit(state.m_id))
                RunShipStatePhase(state, state.m_exitName, PHASE_EXITING, script);
            else
                SkipShipStatePhase(state, PHASE_EXITING);
            return;
        case PHASE_EXITING:
            if (state.m_elapsed < state.m_duration)
                return;
            if (m_listener != nullptr)
                m_listener->OnExited(state.m_id);
            break;
        default:
            return;
        }
    }
    if (m_pending)
    {
        if (Varn::enable_logs)
        {
            const std::string text = "Spaceship state: " +
                                     (m_current ? ShipStateText(m_current->m_id) : std::string("none")) + " -> " +
                                     ShipStateText(m_pending->m_id);
            Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
        }
        m_current = m_pending;
        m_pending = nullptr;
        m_current->m_phase = PHASE_NOT_STARTED;
        m_current->m_elapsed = 0.0f;
        m_current->m_duration = 0.0f;
    }
}
} // namespace Tarvik
