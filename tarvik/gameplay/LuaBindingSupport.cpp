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
const char* const VECTOR_KEYS[] = {"x", "y", "z"};
const char* const QUATERNION_KEYS[] = {"w", "x", "y", "z"};

// Reads `count` numbers from the value at `index` into `out`: each from the
// field of its key, or else from its position. Only a plain table is read: a
// metatable's __index could run script code while luabind is choosing an
// overload. False when the value is no such table or a number is missing.
bool ReadNumbers(lua_State* state, int index, const char* const* keys, float* out, int count)
{
    if (lua_type(state, index) != LUA_TTABLE)
        return false;
    if (lua_getmetatable(state, index) != 0)
    {
        lua_pop(state, 1);
        return false;
    }
    const int table = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + index + 1;
    for (int i = 0; i < count; ++i)
    {
        lua_getfield(state, table, keys[i]);
        if (lua_type(state, -1) != LUA_TNUMBER)
        {
            lua_pop(state, 1);
            lua_rawgeti(state, table, i + 1);
        }
        const bool isNumber = lua_type(state, -1) == LUA_TNUMBER;
        if (isNumber)
            out[i] = static_cast<float>(lua_tonumber(state, -1));
        lua_pop(state, 1);
        if (!isNumber)
            return false;
    }
    return true;
}

void PushNumbers(lua_State* state, const float* values, int count)
{
    lua_createtable(state, count, 0);
    for (int i = 0; i < count; ++i)
    {
        lua_pushnumber(state, static_cast<lua_Number>(values[i]));
        lua_rawseti(state, -2, i + 1);
    }
}
} // namespace

int default_converter<Varn::Math::Vector3<float>>::compute_score(lua_State* state, int index)
{
    float values[3];
    return ReadNumbers(state, index, VECTOR_KEYS, values, 3) ? 0 : -1;
}

Varn::Math::Vector3<float> default_converter<Varn::Math::Vector3<float>>::from(lua_State* state, int index)
{
    float values[3] = {0.0f, 0.0f, 0.0f};
    ReadNumbers(state, index, VECTOR_KEYS, values, 3);
    return Varn::Math::Vector3<float>(values[0], values[1], values[2]);
}

void default_converter<Varn::Math::Vector3<float>>::to(lua_State* state,
                                                       const Varn::Math::Vector3<float>& value)
{
    const float values[3] = {value.x, value.y, value.z};
    PushNumbers(state, values, 3);
}

int default_converter<Varn::Math::Quaternion<float>>::compute_score(lua_State* state, int index)
{
    float values[4];
    return ReadNumbers(state, index, QUATERNION_KEYS, values, 4) ? 0 : -1;
}

Varn::Math::Quaternion<float> default_converter<Varn::Math::Quaternion<float>>::from(lua_State* state,
                                                                                     int index)
{
    float values[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    ReadNumbers(state, index, QUATERNION_KEYS, values, 4);
    return Varn::Math::Quaternion<float>(values[0], values[1], values[2], values[3]);
}

void default_converter<Varn::Math::Quaternion<float>>::to(lua_State* state,
                                                          const Varn::Math::Quaternion<float>& value)
{
    const float values[4] = {value.w, value.x, value.y, value.z};
    PushNumbers(state, values, 4);
}
} // namespace luabind
