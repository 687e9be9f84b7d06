#include "varn/script/lua/LuaStateMachine.h"

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaCountedRef.h"

#include <typeinfo>

namespace Varn
{
namespace
{
constexpr const char* MACHINE_SOURCE = "engine/varn/script/lua/LuaStateMachine";

void PushState(lua_State* state, void* object)
{
    static_cast<LuaState*>(object)->PushValue(state);
}

// Every step of a machine asks this of its state: the exact class, the
// common case, is one comparison; anything else (a state added from the
// engine side, or a class derived from LuaState) is asked in full.
LuaState* AsLuaState(State* state)
{
    if (state != nullptr && typeid(*state) == typeid(LuaState))
        return static_cast<LuaState*>(state);
    return dynamic_cast<LuaState*>(state);
}

void LogWithName(const char* before, const UtfString& name, const char* after, int32_t line)
{
    if (!enable_logs)
        return;
    UtfString text(before);
    text.append(name);
    text.append(after);
    Log(text.c_str(), MACHINE_SOURCE, line);
}
} // namespace

LuaState::LuaState(const UtfString& name, const LuaObjectRef& script)
    : State(HashName(name)), m_name(name), m_script(script)
{
}

LuaState::~LuaState() = default;

IdString LuaState::HashName(const UtfString& name)
{
    return IdString(HashString(name.c_str()));
}

void LuaState::Call(const UtfString& function)
{
    m_script.CallFunction(function, &PushState, this);
}

void LuaState::Enter()
{
    m_duration = 0.0f;
    m_hasDurationLimit = false;
    if (!m_enterFunction.empty())
        m_script.CallFunctionIfPresent(m_enterFunction, &PushState, this);
    if (!m_executeFunction.empty() && !m_script.HasFunction(m_executeFunction))
        m_executeFunction.clear();
}

void LuaState::Execute(float dt)
{
    m_duration += dt;
    if (!m_executeFunction.empty())
        Call(m_executeFunction);
    if (m_hasDurationLimit && m_duration >= m_durationLimit)
        m_status = STATE_EXIT;
}

void LuaState::Leave()
{
    if (!m_exitFunction.empty())
        m_script.CallFunctionIfPresent(m_exitFunction, &PushState, this);
}

void LuaState::SetDurationLimit(float seconds)
{
    m_durationLimit = seconds;
    m_hasDurationLimit = true;
    m_duration = 0.0f;
}

void LuaState::SetUserData(const luabind::object& value)
{
    if (!m_detached)
        m_userData = LuaObjectRef::Anchor(value);
}

void LuaState::PushValue(lua_State* state)
{
    PushKeptValue(state, this, m_value, !m_detached);
}

void LuaState::Detach()
{
    m_detached = true;
    m_value = luabind::object();
    m_script = LuaObjectRef();
    m_userData = luabind::object();
}

LuaStateMachine::LuaStateMachine(const LuaObjectRef& script) : m_script(script) {}

LuaStateMachine::~LuaStateMachine()
{
    m_script = LuaObjectRef();
    // A state's kept value holds the state: let go of it, or the two would
    // keep each other alive.
    for (const auto& entry : m_states)
    {
        if (LuaState* state = AsLuaState(entry.second.get()))
            state->ForgetValue();
    }
}

template <class Step>
void LuaStateMachine::RunState(State* state, Step step)
{
    LuaState* luaState = AsLuaState(state);
    if (luaState == nullptr)
        return;
    State* previous = m_callingState;
    m_callingState = state;
    step(*luaState);
    m_callingState = previous;
}

void LuaStateMachine::Update(float dt)
{
    if (m_currentStateId.GetValue() == NO_STATE)
        return;

    if (m_exitingState != nullptr)
    {
        RunState(m_exitingState, [](LuaState& state) { state.Leave(); });
        m_exitingState = nullptr;
        return;
    }

    if (m_activeState != nullptr)
    {
        RunState(m_activeState, [dt](LuaState& state) { state.Execute(dt); });
        if (m_activeState != nullptr && m_activeState->m_status == State::STATE_EXIT)
        {
            m_exitingState = m_activeState;
            m_activeState = nullptr;
        }
        if (m_activeState != nullptr && m_activeState->m_status == State::STATE_SHUTDOWN)
        {
            m_exitingState = nullptr;
            m_activeState = nullptr;
        }
    }

    if (m_exitingState != nullptr)
    {
        RunState(m_exitingState, [](LuaState& state) { state.Leave(); });
        m_exitingState = nullptr;
    }

    if (m_enteringState != nullptr)
    {
        State* entered = m_enteringState;
        RunState(entered, [](LuaState& state) { state.Enter(); });
        if (m_enteringState == entered)
        {
            m_activeState = entered;
            m_enteringState = nullptr;
        }
    }

    if (m_enteringState == nullptr && m_activeState == nullptr && m_exitingState == nullptr)
        SetState(NO_STATE);
}

void LuaStateMachine::AddState(const UtfString& name, const luabind::object& table)
{
    if (!table.is_valid() || luabind::type(table) != LUA_TTABLE)
        return;
    IntrusivePtr<LuaState> state(new LuaState(name, m_script));
    if (!state)
        return;
    if (m_detached)
        state->Detach();

    // Each value read is either nil or a string; anything else is the
    // script's mistake, reported like any failed conversion, and the state
    // is not added.
    auto readString = [&table](const char* key, UtfString& out)
    {
        const luabind::object value = table[key];
        const int type = luabind::type(value);
        if (type == LUA_TNIL)
            return true;
        if (type != LUA_TSTRING)
        {
            Lua::OnCastFailed(table.interpreter(), "Varn::UtfString");
            return false;
        }
        value.push(table.interpreter());
        size_t length = 0;
        const char* text = lua_tolstring(table.interpreter(), -1, &length);
        out.assign(text, length);
        lua_pop(table.interpreter(), 1);
        return true;
    };

    UtfString from;
    if (!readString("enter", state->m_enterFunction) || !readString("execute", state->m_executeFunction) ||
        !readString("exit", state->m_exitFunction) || !readString("from", from))
        return;

    const uint32_t id = state->m_id.GetValue();
    // The transitions are kept even when the state itself turns out to be a
    // duplicate: a second table adds sources to the first state.
    if (from == "*")
    {
        AddTransition(ANY_STATE, id);
    }
    else
    {
        for (const UtfString& source : Tokenize(from, ",", false))
            AddTransition(LuaState::HashName(source).GetValue(), id);
    }
    StateMachine::AddState(std::move(state));
}

void LuaStateMachine::Detach()
{
    m_detached = true;
    m_script = LuaObjectRef();
    for (const auto& entry : m_states)
    {
        if (LuaState* state = AsLuaState(entry.second.get()))
            state->Detach();
    }
}

LuaState* LuaStateMachine::ChangeState(const UtfString& name)
{
    const uint32_t id = LuaState::HashName(name).GetValue();
    LuaState* target = AsLuaState(StateMachine::GetState(id));
    if (target == nullptr)
    {
        LogWithName("Error : There is no state: ", name, "", 109);
        return nullptr;
    }
    State* current = StateMachine::GetState(m_currentStateId.GetValue());
    if (current != nullptr)
    {
        if (!IsTransitionAllowed(m_currentStateId.GetValue(), id))
        {
            LogWithName("Error : Transition to ", name, " forbidden", 96);
            return target;
        }
        m_exitingState = current;
        m_activeState = nullptr;
    }
    SetState(id);
    return target;
}

void LuaStateMachine::DeleteState(const UtfString& name)
{
    if (!StateMachine::DeleteState(LuaState::HashName(name).GetValue()))
        LogWithName("Error : State ", name, " is in use by its state machine and was not deleted", 131);
}

LuaState* LuaStateMachine::GetState(const UtfString& name) const
{
    return AsLuaState(StateMachine::GetState(LuaState::HashName(name).GetValue()));
}

UtfString LuaStateMachine::GetCurrentState() const
{
    if (m_currentStateId.GetValue() == NO_STATE)
        return UtfString();
    // The current id may name no state (the owner chose an unknown name).
    const LuaState* state = AsLuaState(StateMachine::GetState(m_currentStateId.GetValue()));
    return state != nullptr ? state->m_name : UtfString();
}

namespace
{
// The Lua face of the classes: the names scripts call, the argument types
// they must pass (a name is a string, a state table a table).
void ScriptAddState(LuaStateMachine& machine, const UtfString& name, const luabind::table<>& table)
{
    machine.AddState(name, table);
}

IntrusivePtr<LuaState> ScriptChangeState(LuaStateMachine& machine, const UtfString& name)
{
    return ScriptRef(machine.ChangeState(name));
}

void ScriptDeleteState(LuaStateMachine& machine, const UtfString& name)
{
    machine.DeleteState(name);
}

IntrusivePtr<LuaState> ScriptGetState(const LuaStateMachine& machine, const UtfString& name)
{
    return ScriptRef(machine.GetState(name));
}

UtfString MachineText(const LuaStateMachine& machine)
{
    return ScriptObjectText("class Varn::LuaStateMachine", &machine);
}

UtfString StateText(const LuaState& state)
{
    return ScriptObjectText("class Varn::LuaState", &state);
}

void ShutdownState(LuaState& state)
{
    state.Shutdown();
}

void ExitState(LuaState& state)
{
    state.Exit();
}
} // namespace

void LuaStateMachine::RegisterLua(lua_State* state)
{
    luabind::module(state)[(luabind::class_<LuaStateMachine>("LuaStateMachine")
                                .def("AddState", &ScriptAddState)
                                .def("ChangeState", &ScriptChangeState)
                                .def("DeleteState", &ScriptDeleteState)
                                .def("GetState", &ScriptGetState)
                                .def("GetCurrentState", &LuaStateMachine::GetCurrentState)
                                .def("__tostring", &MachineText),
                            luabind::class_<LuaState>("LuaState")
                                .def("GetDuration", &LuaState::GetDuration)
                                .def("GetDurationLimit", &LuaState::GetDurationLimit)
                                .def("SetDurationLimit", &LuaState::SetDurationLimit)
                                .def("ClearDurationLimit", &LuaState::ClearDurationLimit)
                                .def("GetUserData", &LuaState::GetUserData)
                                .def("SetUserData", &LuaState::SetUserData)
                                .def("Shutdown", &ShutdownState)
                                .def("Exit", &ExitState)
                                .def("__tostring", &StateText))];
}
} // namespace Varn
