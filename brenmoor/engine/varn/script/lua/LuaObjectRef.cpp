#include "varn/script/lua/LuaObjectRef.h"

#include "varn/script/Lua.h"

#include <lua.hpp>
#include <luabind/get_main_thread.hpp>
#include <luabind/handle.hpp>

namespace Varn
{
LuaObjectRef::LuaObjectRef() : m_scriptId("") {}

LuaObjectRef::LuaObjectRef(IdString scriptId, const luabind::object& object)
    : m_object(Anchor(object)), m_scriptId(scriptId)
{
}

luabind::object LuaObjectRef::Anchor(const luabind::object& object)
{
    lua_State* state = object.interpreter();
    if (state == nullptr)
        return luabind::object();
    object.push(state);
    luabind::object anchored(luabind::handle(luabind::get_main_thread(state), state, -1));
    lua_pop(state, 1);
    return anchored;
}

namespace
{
struct FunctionCall
{
    const luabind::object* object;
    const UtfString* name;
    LuaObjectRef::PushArgument push; // null: look the name up only
    void* argument;
    bool onlyIfPresent; // nothing is called when the name holds nil
    bool present;
    int32_t status;
};

// A protected call: looking the name up may run the object's metamethods,
// and pushing the call may run a collection step; neither may end the
// process when it fails. The body and the handler are kept closures, so a
// call made every frame leaves no garbage.
int FunctionCallBody(lua_State* state)
{
    FunctionCall& call = *static_cast<FunctionCall*>(lua_touserdata(state, 1));
    Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    call.object->push(state);
    const int owner = lua_gettop(state);
    lua_pushlstring(state, call.name->data(), call.name->size());
    lua_gettable(state, owner);
    call.present = !lua_isnil(state, -1);
    if (call.push == nullptr || (call.onlyIfPresent && !call.present))
        return 0;
    const int function = lua_gettop(state);
    lua_pushvalue(state, owner);
    // Whatever the push left: a call without an argument has only the object.
    call.push(state, call.argument);
    call.status = lua_pcall(state, lua_gettop(state) - function, 0, handler);
    // The handler has reported a runtime error; the others never reach it.
    if (call.status != 0 && call.status != LUA_ERRRUN)
        Lua::CheckResult(state, call.status);
    return 0;
}

// Runs the call on the object's main thread; false when the lookup or the
// pushes failed (reported here).
bool RunFunctionCall(FunctionCall& call)
{
    lua_State* state = call.object->interpreter();
    const Lua::TimedCall timed(state);
    const int top = lua_gettop(state);
    const int status = Lua::ProtectedCall(state, &FunctionCallBody, &call);
    if (status != 0)
        Lua::CheckResult(state, status);
    lua_settop(state, top);
    return status == 0;
}
} // namespace

bool LuaObjectRef::HasFunction(const UtfString& name) const
{
    if (!m_object.is_valid())
        return false;
    Lua::ms_currentChunkId = m_scriptId;
    FunctionCall call{&m_object, &name, nullptr, nullptr, false, false, 0};
    return RunFunctionCall(call) && call.present;
}

int32_t LuaObjectRef::CallFunction(const UtfString& name, PushArgument push, void* argument) const
{
    if (!m_object.is_valid())
        return 0;
    Lua::ms_currentChunkId = m_scriptId;
    FunctionCall call{&m_object, &name, push, argument, false, false, 0};
    if (!RunFunctionCall(call))
        return LUA_ERRRUN;
    return call.status;
}

int32_t LuaObjectRef::CallFunctionIfPresent(const UtfString& name, PushArgument push, void* argument) const
{
    if (!m_object.is_valid())
        return 0;
    Lua::ms_currentChunkId = m_scriptId;
    FunctionCall call{&m_object, &name, push, argument, true, false, 0};
    if (!RunFunctionCall(call))
        return LUA_ERRRUN;
    return call.status;
}
} // namespace Varn
