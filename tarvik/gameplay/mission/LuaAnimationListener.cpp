#include "tarvik/gameplay/mission/LuaAnimationListener.h"

#include "tarvik/gameplay/LuaManager.h"
#include "varn/script/Lua.h"

#include <lua.hpp>

namespace Tarvik
{
namespace
{
struct AnimationCall
{
    const luabind::object* object;
    const Varn::UtfString* function;
    const char* animation;
    int32_t status;
};

// Inside a protected call: the lookup may run the object's metamethods. Only a
// function is called, as a method, with the animation's name.
int AnimationCallBody(lua_State* state)
{
    AnimationCall& call = *static_cast<AnimationCall*>(lua_touserdata(state, 1));
    Varn::Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    call.object->push(state);
    const int owner = lua_gettop(state);
    lua_pushlstring(state, call.function->data(), call.function->size());
    lua_gettable(state, owner);
    if (!lua_isfunction(state, -1))
        return 0;
    lua_pushvalue(state, owner);
    lua_pushstring(state, call.animation);
    call.status = lua_pcall(state, 2, 0, handler);
    // The handler has reported a runtime error; the others never reach it.
    if (call.status != 0 && call.status != LUA_ERRRUN)
        Varn::Lua::CheckResult(state, call.status);
    return 0;
}
} // namespace

LuaAnimationListener::LuaAnimationListener(const Varn::LuaObjectRef& script, uint32_t entity,
                                           const Varn::UtfString& function)
    : m_script(script), m_entity(entity), m_function(function)
{
}

// The script reference goes with the listener.
LuaAnimationListener::~LuaAnimationListener() = default;

void LuaAnimationListener::OnAnimationStopped(Varn::IdString animation)
{
    Notify(animation);
}

void LuaAnimationListener::OnAnimationEnded(Varn::Entity /*entity*/, Varn::IdString animation)
{
    Notify(animation);
}

void LuaAnimationListener::Notify(Varn::IdString animation)
{
    if (m_disabled || !m_script.m_object.is_valid() || m_function.empty())
        return;
    lua_State* state = m_script.m_object.interpreter();
    if (state == nullptr)
        return;
    // The script may destroy its entity, and with it this listener's
    // record, from inside the call.
    const Varn::IntrusivePtr<LuaAnimationListener> keep(this);
    const char* name = animation.GetString();
    AnimationCall call{&m_script.m_object, &m_function, name != nullptr ? name : "", 0};
    Varn::Lua::ms_currentChunkId = Varn::IdString(m_function);
    const uint32_t previous = LuaManager::GetCurrentScriptEntity();
    LuaManager::SetCurrentScriptEntity(m_entity);
    {
        const Varn::Lua::TimedCall timed(state);
        const int top = lua_gettop(state);
        const int status = Varn::Lua::ProtectedCall(state, &AnimationCallBody, &call);
        if (status != 0)
            Varn::Lua::CheckResult(state, status);
        lua_settop(state, top);
    }
    LuaManager::SetCurrentScriptEntity(previous);
}
} // namespace Tarvik
