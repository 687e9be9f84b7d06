#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

#include <cinttypes>
#include <cstdio>

#if VARN_COVERAGE
#include <luabind/detail/class_rep.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#endif

namespace Tarvik
{
#if VARN_COVERAGE
namespace
{
using ScriptCallCounter = std::atomic<unsigned long long>;

// The counters live until the process ends: the map never shrinks, so a
// counter's address stays valid in every closure that holds it. It is never
// freed, so that writing it at exit depends on no other static's lifetime.
struct ScriptCallCounts
{
    std::mutex mutex;
    std::map<std::string, ScriptCallCounter> calls;
};

ScriptCallCounts& ScriptCalls()
{
    static ScriptCallCounts* counts = new ScriptCallCounts();
    return *counts;
}

void WriteScriptCalls()
{
    const char* folder = std::getenv("ZENTAPH_SCRIPT_CALLS_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    const std::string path =
        std::string(folder) + "/script-calls." + std::to_string(static_cast<long>(getpid())) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
    {
        std::fprintf(stderr, "Cannot write the script calls' counts to %s\n", path.c_str());
        return;
    }
    ScriptCallCounts& counts = ScriptCalls();
    std::lock_guard<std::mutex> lock(counts.mutex);
    for (const auto& entry : counts.calls)
        std::fprintf(file, "%s %llu\n", entry.first.c_str(), entry.second.load());
    std::fclose(file);
}

// Upvalue 1 the bound function, upvalue 2 its counter.
int CountedScriptCall(lua_State* state)
{
    static_cast<ScriptCallCounter*>(lua_touserdata(state, lua_upvalueindex(2)))
        ->fetch_add(1, std::memory_order_relaxed);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// Wraps the functions of the table on the top of the stack whose names are
// the methods, each with the counter of "<class>:<method>".
void WrapScriptMethods(lua_State* state, const char* className, const std::vector<std::string>& methods)
{
    ScriptCallCounts& counts = ScriptCalls();
    for (const std::string& method : methods)
    {
        lua_pushlstring(state, method.data(), method.size());
        lua_rawget(state, -2);
        if (lua_type(state, -1) != LUA_TFUNCTION)
        {
            lua_pop(state, 1);
            continue;
        }
        ScriptCallCounter* counter = nullptr;
        {
            std::lock_guard<std::mutex> lock(counts.mutex);
            counter = &counts.calls[std::string(className) + ":" + method];
        }
        lua_pushlightuserdata(state, counter);
        lua_pushcclosure(state, &CountedScriptCall, 2);
        lua_pushlstring(state, method.data(), method.size());
        lua_insert(state, -2);
        lua_rawset(state, -3);
    }
}

// The names of the table's functions on the top of the stack, operators
// ("__tostring") aside.
std::vector<std::string> ScriptMethodNames(lua_State* state)
{
    std::vector<std::string> names;
    lua_pushnil(state);
    while (lua_next(state, -2) != 0)
    {
        if (lua_type(state, -2) == LUA_TSTRING && lua_type(state, -1) == LUA_TFUNCTION)
        {
            size_t length = 0;
            const char* name = lua_tolstring(state, -2, &length);
            if (!(length >= 2 && name[0] == '_' && name[1] == '_'))
                names.emplace_back(name, length);
        }
        lua_pop(state, 1);
    }
    return names;
}
} // namespace

void CountScriptCalls(lua_State* state)
{
    if (state == nullptr)
        return;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&WriteScriptCalls); });
    const int top = lua_gettop(state);
    std::vector<luabind::detail::class_rep*> classes;
    lua_pushnil(state);
    while (lua_next(state, LUA_GLOBALSINDEX) != 0)
    {
        if (lua_type(state, -1) == LUA_TUSERDATA && luabind::detail::is_class_rep(state, -1))
            classes.push_back(static_cast<luabind::detail::class_rep*>(lua_touserdata(state, -1)));
        lua_pop(state, 1);
    }
    for (luabind::detail::class_rep* type : classes)
    {
        const char* name = type->name() != nullptr ? type->name() : "?";
        // Calls on an object look in the class's table, calls on the class
        // ("Class.Method(object)") in its default table.
        type->get_table(state);
        const std::vector<std::string> methods = ScriptMethodNames(state);
        WrapScriptMethods(state, name, methods);
        lua_pop(state, 1);
        type->get_default_table(state);
        WrapScriptMethods(state, name, methods);
        lua_pop(state, 1);
    }
    lua_settop(state, top);
}
#endif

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
