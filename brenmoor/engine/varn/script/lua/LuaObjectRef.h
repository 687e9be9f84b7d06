#pragma once
// A Lua value kept alive from the engine side, together with the script it
// came from.
//
// Script holders (state machines, timers, entity and mission-flow scripts)
// keep the object a script returned this way and call its functions by name.
// The record owns one reference in its state's registry: a copy takes a new
// one to the same value, destruction releases it. It must not outlive its Lua
// state.
#include "varn/IdString.h"
#include "varn/UtfString.h"

#include <luabind/lua_state_fwd.hpp>
#include <luabind/object.hpp>

#include <cstdint>

namespace Varn
{
class LuaObjectRef
{
public:
    // No state, no value, the script id of "".
    LuaObjectRef();
    // A new registry reference to the object's value; with no state, no value
    // but still the script id.
    LuaObjectRef(IdString scriptId, const luabind::object& object);

    // A new reference to the object's value held by the main thread of its
    // state: a value handed over inside a coroutine would otherwise stay tied
    // to that coroutine, which may be collected long before the reference
    // goes. Empty for an empty object.
    static luabind::object Anchor(const luabind::object& object);

    // Pushes the value onto the stack (not a copy): called on the same
    // object, the function receives the object itself before the argument.
    // A push that leaves nothing makes a call with the object alone.
    using PushArgument = void (*)(lua_State* state, void* argument);

    // True when the object holds a value other than nil under the name.
    bool HasFunction(const UtfString& name) const;
    // Calls object[name](object, argument) in a protected call, after naming
    // the script as the one being called so that error reports name it. A
    // Lua error is reported through the engine's Lua error report and goes
    // no further. Returns the Lua status (0 when the call returned). With no
    // value, does nothing and returns 0.
    int32_t CallFunction(const UtfString& name, PushArgument push, void* argument) const;
    // HasFunction and then CallFunction in one protected call: the name is
    // looked up once, and nothing is pushed or called when it holds nil.
    // Returns the Lua status as CallFunction does (0 when nothing was there).
    int32_t CallFunctionIfPresent(const UtfString& name, PushArgument push, void* argument) const;

    luabind::object m_object;
    IdString m_scriptId;
};
} // namespace Varn
