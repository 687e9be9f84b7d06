#pragma once
// What the engine's script classes share when they are bound to Lua: engine
// strings as Lua strings, and the text that tostring gives for an object.
//
// Only sources that bind classes include this (it pulls in luabind).
#include "varn/UtfString.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

namespace Varn
{
// "<typeName>:<address>", the address as the standard output stream writes a
// pointer.
UtfString ScriptObjectText(const char* typeName, const void* object);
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

template <>
struct default_converter<const Varn::UtfString> : default_converter<Varn::UtfString>
{
};

template <>
struct default_converter<const Varn::UtfString&> : default_converter<Varn::UtfString>
{
};
} // namespace luabind
