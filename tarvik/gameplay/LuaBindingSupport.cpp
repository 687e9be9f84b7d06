#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

#include <cinttypes>
#include <cstdio>

namespace Tarvik
{
Varn::UtfString ClassObjectText(const char* qualifiedName, const void* object)
{
    char address[24];
    std::snprintf(address, sizeof(address), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(object));
    Varn::UtfString text("class ");
    text += qualifiedName != nullptr ? qualifiedName : "?";
    text += ":";
    text += address;
    return text;
}

void SetGlobalInteger(lua_State* state, const char* name, lua_Integer value)
{
    lua_pushinteger(state, value);
    lua_setglobal(state, name);
}

void SetGlobalNumber(lua_State* state, const char* name, lua_Number value)
{
    lua_pushnumber(state, value);
    lua_setglobal(state, name);
}

void SetGlobalString(lua_State* state, const char* name, const char* value)
{
    lua_pushstring(state, value);
    lua_setglobal(state, name);
}

namespace detail
{
void ReportGuardedFailure(lua_State* state, int top, const char* what, const char* message) noexcept
{
    try
    {
        if (message != nullptr)
        {
            // Nothing in Lua reported this one: report it as a script error
            // of the current chunk, with the call's name.
            lua_settop(state, top);
            lua_pushfstring(state, "%s: %s", what != nullptr ? what : "Lua call", message);
            Varn::Lua::OnError(state);
        }
    }
    catch (...)
    {
        // The report itself failed (out of memory in the state): the call
        // still counts as failed and the stack is restored below.
    }
    lua_settop(state, top);
}
} // namespace detail
} // namespace Tarvik

namespace luabind
{
namespace
{
// The number at field `key` of the table, or at position `position` when
// there is no such field; false when neither is a number.
bool ReadTableNumber(lua_State* state, int table, int position, const char* key, float& out)
{
    lua_getfield(state, table, key);
    if (lua_type(state, -1) != LUA_TNUMBER)
    {
        lua_pop(state, 1);
        lua_rawgeti(state, table, position);
    }
    const bool isNumber = lua_type(state, -1) == LUA_TNUMBER;
    if (isNumber)
        out = static_cast<float>(lua_tonumber(state, -1));
    lua_pop(state, 1);
    return isNumber;
}

int AbsoluteIndex(lua_State* state, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + index + 1;
}
} // namespace

// Only a plain table is read: a metatable's __index could run script code
// while luabind is choosing an overload.
int default_converter<Varn::Math::Vector3<float>>::compute_score(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TTABLE || lua_getmetatable(state, index) != 0)
    {
        if (lua_type(state, index) == LUA_TTABLE)
            lua_pop(state, 1);
        return -1;
    }
    const int table = AbsoluteIndex(state, index);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    return ReadTableNumber(state, table, 1, "x", x) && ReadTableNumber(state, table, 2, "y", y) &&
                   ReadTableNumber(state, table, 3, "z", z)
               ? 0
               : -1;
}

Varn::Math::Vector3<float> default_converter<Varn::Math::Vector3<float>>::from(lua_State* state, int index)
{
    const int table = AbsoluteIndex(state, index);
    Varn::Math::Vector3<float> value(0.0f, 0.0f, 0.0f);
    ReadTableNumber(state, table, 1, "x", value.x);
    ReadTableNumber(state, table, 2, "y", value.y);
    ReadTableNumber(state, table, 3, "z", value.z);
    return value;
}

void default_converter<Varn::Math::Vector3<float>>::to(lua_State* state,
                                                       const Varn::Math::Vector3<float>& value)
{
    lua_createtable(state, 3, 0);
    const float parts[3] = {value.x, value.y, value.z};
    for (int i = 0; i < 3; ++i)
    {
        lua_pushnumber(state, static_cast<lua_Number>(parts[i]));
        lua_rawseti(state, -2, i + 1);
    }
}

int default_converter<Varn::Math::Quaternion<float>>::compute_score(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TTABLE || lua_getmetatable(state, index) != 0)
    {
        if (lua_type(state, index) == LUA_TTABLE)
            lua_pop(state, 1);
        return -1;
    }
    const int table = AbsoluteIndex(state, index);
    float w = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    return ReadTableNumber(state, table, 1, "w", w) && ReadTableNumber(state, table, 2, "x", x) &&
                   ReadTableNumber(state, table, 3, "y", y) && ReadTableNumber(state, table, 4, "z", z)
               ? 0
               : -1;
}

Varn::Math::Quaternion<float> default_converter<Varn::Math::Quaternion<float>>::from(lua_State* state,
                                                                                     int index)
{
    const int table = AbsoluteIndex(state, index);
    Varn::Math::Quaternion<float> value;
    ReadTableNumber(state, table, 1, "w", value.w);
    ReadTableNumber(state, table, 2, "x", value.x);
    ReadTableNumber(state, table, 3, "y", value.y);
    ReadTableNumber(state, table, 4, "z", value.z);
    return value;
}

void default_converter<Varn::Math::Quaternion<float>>::to(lua_State* state,
                                                          const Varn::Math::Quaternion<float>& value)
{
    lua_createtable(state, 4, 0);
    const float parts[4] = {value.w, value.x, value.y, value.z};
    for (int i = 0; i < 4; ++i)
    {
        lua_pushnumber(state, static_cast<lua_Number>(parts[i]));
        lua_rawseti(state, -2, i + 1);
    }
}
} // namespace luabind
