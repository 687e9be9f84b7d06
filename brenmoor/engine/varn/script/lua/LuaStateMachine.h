#pragma once
// State machines that scripts drive.
//
// Each state is bound by name to up to three functions of the machine's
// owner script object: one called when the state is entered, one on every
// update while it runs, one when it is left. A state names the states it may
// be entered from; scripts choose states with ChangeState and the owner
// updates the machine once per simulation step. The callbacks of one choice
// are spread over the following updates (see Update).
//
// The owner keeps the machine by a counted reference, and so does every Lua
// value that a script was handed of a machine or a state (LuaCountedRef.h):
// a script that keeps one past its owner finds a detached object, never
// freed memory. The owner detaches the machine when it lets it go (Detach).
#include "varn/UtfString.h"
#include "varn/script/StateMachine.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <luabind/lua_state_fwd.hpp>
#include <luabind/object.hpp>

namespace Varn
{
class LuaState : public State
{
public:
    // A state of the given name, calling functions of the script's object.
    LuaState(const UtfString& name, const LuaObjectRef& script);
    ~LuaState() override;

    // Restarts the duration and drops any limit, then calls the enter
    // function. An execute function the object lacks by then is dropped for
    // good.
    void Enter();
    // Counts the time, calls the execute function and marks the state for
    // exit once the duration reaches its limit.
    void Execute(float dt);
    // Calls the exit function.
    void Leave();

    float GetDuration() const { return m_duration; }
    // -1 while no limit is set.
    float GetDurationLimit() const { return m_hasDurationLimit ? m_durationLimit : -1.0f; }
    // Also restarts the duration.
    void SetDurationLimit(float seconds);
    void ClearDurationLimit() { m_hasDurationLimit = false; }
    luabind::object GetUserData() const { return m_userData; }
    // Kept until the state is detached; a detached state keeps none.
    void SetUserData(const luabind::object& value);
    // Lets go of the owner's object and of the user data: both are registry
    // references, roots that would keep alive the script values holding this
    // state. From then on the state calls nothing.
    void Detach();
    // Pushes the value the state's callbacks receive: made on the first call
    // and handed to every later one, until the state is detached or its
    // machine goes (ForgetValue), so that a callback every step makes no new
    // Lua value (and no garbage) of it.
    void PushValue(lua_State* state);
    void ForgetValue() { m_value = luabind::object(); }

    // The hash under which a name is looked up (not entered in the name table).
    static IdString HashName(const UtfString& name);

    float m_duration = 0.0f;
    float m_durationLimit = 0.0f;
    bool m_hasDurationLimit = false;
    UtfString m_enterFunction;
    UtfString m_executeFunction;
    UtfString m_exitFunction;
    UtfString m_name;
    luabind::object m_userData;
    LuaObjectRef m_script;

private:
    void Call(const UtfString& function);

    bool m_detached = false;
    luabind::object m_value;
};

class LuaStateMachine : public StateMachine
{
public:
    // The machine calls the functions of the owner's object.
    explicit LuaStateMachine(const LuaObjectRef& script);
    ~LuaStateMachine() override;

    // One step:
    // 1. an idle machine does nothing;
    // 2. a state still to be left is left, and nothing else happens;
    // 3. the running state executes; a state that asked to exit is then left
    //    in this step, one that asked to shut down is dropped without leaving;
    // 4. the state to be left (if any by now) is left;
    // 5. the chosen state is entered and runs from the next step, unless its
    //    enter function chose another one;
    // 6. with nothing chosen, running or leaving, the machine goes idle.
    void Update(float dt);

    using StateMachine::AddState;
    using StateMachine::DeleteState;
    using StateMachine::GetState;

    // A state from a table of the names of its "enter", "execute" and "exit"
    // functions and the states it may be entered "from" ("*" for any, else
    // names separated by ","). A table value of another type than string is
    // reported as a failed conversion and adds nothing; a value that is not
    // a table adds nothing either.
    void AddState(const UtfString& name, const luabind::object& table);
    // Chooses the state when the current one allows it; the current state is
    // left at the next update and the new one entered. Null when there is no
    // such state.
    LuaState* ChangeState(const UtfString& name);
    // Refused (with a log line) while the machine uses the state.
    void DeleteState(const UtfString& name);
    LuaState* GetState(const UtfString& name) const;
    // "" while idle.
    UtfString GetCurrentState() const;

    // Called by the owner as it lets the machine go: the machine and its
    // states (those added later too) let go of every value of the script
    // they hold. A script keeps its machine in the very object the machine
    // calls, and the registry reference to that object would otherwise keep
    // both alive for the life of the Lua state. The machine stays usable
    // from Lua and calls nothing.
    void Detach();

    // The classes "LuaStateMachine" and "LuaState" in the state's global
    // table, without constructors.
    static void RegisterLua(lua_State* state);

    LuaObjectRef m_script;

private:
    // Runs one of the state's functions; the state cannot be deleted while it runs.
    template <class Step>
    void RunState(State* state, Step step);

    bool m_detached = false;
};
} // namespace Varn
