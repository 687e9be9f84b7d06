#include "tarvik/gameplay/ScriptHandlerCall.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <lua.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/object.hpp>

#include <exception>

namespace Tarvik
{
namespace
{
const char* const GLOBAL_FALLBACK = "OnGlobalMsg";

enum class CallOutcome
{
    MISSING, // neither the function nor (where allowed) the fallback
    CALLED,
};

// One call of a script object's function; filled in inside a protected call.
struct ScriptCall
{
    const luabind::object* object;
    const Varn::UtfString* name;
    // Fall back to "OnGlobalMsg" when the object has no such field.
    bool fallback;
    // Null: the function is called with the object alone.
    ScriptMessagePush push;
    const void* message;
    CallOutcome outcome;
    int32_t status;
};

// Pushes the message; a class the binding does not know (or any failure of
// the binding) is reported as the handler's Lua error. Returns whether the
// message is on the stack.
bool PushMessageGuarded(lua_State* state, const ScriptCall& call)
{
    const char* failure = nullptr;
    Varn::UtfString text;
    try
    {
        call.push(state, call.message);
    }
    catch (const std::exception& error)
    {
        text = error.what();
        failure = text.c_str();
    }
    catch (...)
    {
        failure = "unknown exception";
    }
    if (failure == nullptr)
        return true;
    lua_pushstring(state, failure);
    Varn::Lua::OnError(state);
    lua_pop(state, 1);
    return false;
}

// The key of the spent messages' metatable in the registry.
char SPENT_MESSAGE_KEY = 0;

int SpentMessageUsed(lua_State* state)
{
    return luaL_error(state, "message used after its handler returned");
}

// The metatable of spent message objects, made once per state.
void PushSpentMessageMetatable(lua_State* state)
{
    lua_pushlightuserdata(state, &SPENT_MESSAGE_KEY);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
        return;
    lua_pop(state, 1);
    lua_createtable(state, 0, 4);
    for (const char* event : {"__index", "__newindex", "__tostring"})
    {
        lua_pushcfunction(state, &SpentMessageUsed);
        lua_setfield(state, -2, event);
    }
    lua_pushboolean(state, 1);
    lua_setfield(state, -2, "__metatable");
    lua_pushlightuserdata(state, &SPENT_MESSAGE_KEY);
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

// The binding's object at `index` drops its pointer to the message now (its
// holder of a plain pointer owns nothing) and takes the spent metatable, so
// that neither a method, a property nor the binding's own conversions reach
// the message again, and the collector has nothing left to destroy.
void SpendMessageObject(lua_State* state, int index)
{
    luabind::detail::object_rep* instance = luabind::detail::get_instance(state, index);
    if (instance == nullptr)
        return;
    instance->release_dependency_refs(state);
    instance->~object_rep();
    PushSpentMessageMetatable(state);
    lua_setmetatable(state, index);
}

// The lookup (metatables apply) and the protected call with the engine's
// message handler, which reports a Lua error with the script's name and the
// traceback.
int ScriptCallBody(lua_State* state)
{
    ScriptCall& call = *static_cast<ScriptCall*>(lua_touserdata(state, 1));
    Varn::Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    call.object->push(state);
    const int owner = lua_gettop(state);
    lua_pushlstring(state, call.name->data(), call.name->size());
    lua_gettable(state, owner);
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        if (!call.fallback)
            return 0;
        lua_pushstring(state, GLOBAL_FALLBACK);
        lua_gettable(state, owner);
        if (lua_isnil(state, -1))
            return 0;
    }
    // Any other value counts as the function: calling a number fails as the
    // script's Lua error.
    call.outcome = CallOutcome::CALLED;
    lua_pushvalue(state, owner);
    int arguments = 1;
    int message = 0;
    if (call.push != nullptr)
    {
        // Made before the handler runs: spending the object afterwards must
        // not need memory the handler may have used up.
        PushSpentMessageMetatable(state);
        lua_pop(state, 1);
        if (!PushMessageGuarded(state, call))
        {
            call.status = LUA_ERRRUN;
            return 0;
        }
        arguments = 2;
        // A copy below the call, to spend the object once the handler is done.
        lua_pushvalue(state, -1);
        lua_insert(state, owner);
        message = owner;
    }
    call.status = lua_pcall(state, arguments, 0, handler);
    if (message != 0)
        SpendMessageObject(state, message);
    // The handler has reported runtime errors; the others never reach it.
    if (call.status != 0 && call.status != LUA_ERRRUN)
        Varn::Lua::CheckResult(state, call.status);
    return 0;
}

// Runs the call on the object's own state under the state's time budget,
// naming the script for the error reports first.
void RunScriptCall(ScriptCall& call, Varn::IdString scriptId)
{
    lua_State* state = call.object->interpreter();
    if (state == nullptr)
        return;
    Varn::Lua::ms_currentChunkId = scriptId;
    const Varn::Lua::TimedCall timed(state);
    const int top = lua_gettop(state);
    const int status = Varn::Lua::ProtectedCall(state, &ScriptCallBody, &call);
    if (status != 0)
    {
        // The lookup itself failed (the object is no table, say).
        Varn::Lua::CheckResult(state, status);
        call.outcome = CallOutcome::CALLED;
        call.status = status;
    }
    lua_settop(state, top);
}

} // namespace

bool CallScriptHandler(const Varn::LuaObjectRef& script, const Varn::UtfString& name, bool fallback,
                       ScriptMessagePush push, const void* message)
{
    if (!script.m_object.is_valid())
        return false;
    // The object is pushed first thing in the call, before any script runs.
    ScriptCall call{&script.m_object, &name, fallback, push, message, CallOutcome::MISSING, 0};
    RunScriptCall(call, script.m_scriptId);
    return call.outcome == CallOutcome::CALLED;
}
} // namespace Tarvik
