#pragma once
// What the engine's script classes share when they are bound to Lua: engine
// strings as Lua strings, and the text that tostring gives for an object.
//
// Only sources that bind classes include this (it pulls in luabind).
#include "varn/UtfString.h"
#include "varn/script/lua/LuaCountedRef.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

namespace Varn
{
// "<typeName>:<address>", the address as the standard output stream writes a
// pointer.
UtfString ScriptObjectText(const char* typeName, const void* object);

// Pushes the value of a counted object that its callbacks receive: the kept
// one, else a new counted reference (ScriptRef), which is kept unless keep is
// false (a detached object keeps nothing).
template <class T>
void PushKeptValue(lua_State* state, T* object, luabind::object& kept, bool keep)
{
    if (kept.is_valid())
    {
        kept.push(state);
        return;
    }
    IntrusivePtr<T> counted = ScriptRef(object);
    luabind::push(state, counted);
    if (keep)
        kept = LuaObjectRef::Anchor(luabind::object(luabind::from_stack(state, -1)));
}
} // namespace Varn

namespace luabind
{
// Engine strings travel as Lua strings, byte for byte. Only a Lua string is
// taken: a number is not turned into a key or a name.
template <>
struct default_converter<Varn::UtfString> : native_converter_base<Varn::UtfString>
{
    static int compute_score(lua_State* state, int index)
    {
        return lua_type(state, index) == LUA_TSTRING ? 0 : -1;
    }

    Varn::UtfString from(lua_State* state, int index)
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        return Varn::UtfString(text, length);
    }

    void to(lua_State* state, const Varn::UtfString& value)
    {
        lua_pushlstring(state, value.data(), value.size());
    }
};

// 64-bit unsigned values (the game's player ids) travel as Lua numbers. Only
// a whole number from 0 to below 2^64 is taken: luabind's own conversion
// would cast any double, negative, infinite or NaN ones included, which has
// no defined result.
template <>
struct default_converter<unsigned long long> : native_converter_base<unsigned long long>
{
    static int compute_score(lua_State* state, int index)
    {
        if (lua_type(state, index) != LUA_TNUMBER)
            return -1;
        const lua_Number value = lua_tonumber(state, index);
        return value >= 0.0 && value < 18446744073709551616.0 &&
                       value == static_cast<lua_Number>(static_cast<unsigned long long>(value))
                   ? 0
                   : -1;
    }

    unsigned long long from(lua_State* state, int index)
    {
        return static_cast<unsigned long long>(lua_tonumber(state, index));
    }

    void to(lua_State* state, unsigned long long value)
    {
        lua_pushnumber(state, static_cast<lua_Number>(value));
    }
};

template <>
struct default_converter<const unsigned long long&> : default_converter<unsigned long long>
{
};

template <>
struct default_converter<const Varn::UtfString> : default_converter<Varn::UtfString>
{
};

template <>
struct default_converter<const Varn::UtfString&> : default_converter<Varn::UtfString>
{
};
} // namespace luabind
