#pragma once
// What every Lua class of the game API shares when it is bound:
//
// - a class is registered without constructors, base classes or data
//   properties, "__tostring" first (BeginScriptClass), so scripts can
//   neither make its objects nor see past its methods;
// - tostring of an object is "class " + the class's qualified name + ":" +
//   its address as 16 upper-case hexadecimal digits; the name comes from the
//   class's own constant SCRIPT_CLASS_NAME ("Tarvik::LuaManager"), never from
//   the compiler's type information, so the text is the same everywhere;
// - values cross the binding strictly: a Lua value converts to a native
//   parameter only when its Lua type is the parameter's (engine strings take
//   only strings, numbers only numbers), so overloads of the same arity that
//   differ in one place (a name or an entity id) never take each other's
//   calls; numbers reach 64-bit and enumeration parameters without an
//   undefined conversion; Varn::Vector results become new Lua tables;
// - a call from C++ into Lua goes through GuardedLuaCall, which turns every
//   exception luabind throws into a reported Lua error.
//
// Only sources that bind or call through luabind include this.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaClassBinding.h"

#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaBinding.h"

#include <luabind/luabind.hpp>

#include <type_traits>
#include <utility>

namespace Tarvik
{
template <class T>
Varn::UtfString ScriptText(const T& object)
{
    return ClassObjectText(T::SCRIPT_CLASS_NAME, &object);
}

// The class under its Lua name with its "__tostring"; the caller adds the
// methods and then AddScriptClass.
template <class T>
luabind::class_<T> BeginScriptClass(const char* luaName)
{
    luabind::class_<T> type(luaName);
    type.def("__tostring", &ScriptText<T>);
    return type;
}

// Adds the finished class to the global namespace of the state.
template <class T>
void AddScriptClass(lua_State* state, luabind::class_<T>& type)
{
    luabind::module(state)[type];
}

// RegisterLua of a message declared by TARVIK_SCRIPT_MSG (RoutedMsgDecl.h):
// the class under its type name with its getters in field order.
#define TARVIK_MSG_LUA_GETTER(Type, Getter, name) .def("Get" #Getter, &Self::Get##Getter)
#define TARVIK_DEFINE_MSG_LUA(Name, FIELDS)                                                                  \
    void Name::RegisterLua(Varn::Lua& lua)                                                                   \
    {                                                                                                        \
        using Self = Name;                                                                                   \
        luabind::class_<Name> type = BeginScriptClass<Name>(Name::GetStaticTypeName());                      \
        type FIELDS(TARVIK_MSG_LUA_GETTER);                                                                  \
        AddScriptClass(lua.GetState(), type);                                                                \
    }

// Global constants: a Lua integer, a Lua number or a string.
void SetGlobalInteger(lua_State* state, const char* name, lua_Integer value);
void SetGlobalNumber(lua_State* state, const char* name, lua_Number value);
void SetGlobalString(lua_State* state, const char* name, const char* value);

// Our side of a call into Lua made through luabind (call_function, calling a
// luabind::object): the call runs under the state's time budget; a Lua error
// (luabind::error), a result of the wrong type (luabind::cast_failed) or any
// other exception is reported as a Lua error naming `what` and the stack is
// left as it was. Returns false after such an error.
template <class Call>
bool GuardedLuaCall(lua_State* state, const char* what, Call&& call) noexcept;

#if VARN_COVERAGE
// The coverage build's count of what scripts call: every method of every
// class bound in the state so far (a global of luabind's), operators aside,
// is replaced by a closure that counts the call under "<class>:<method>" and
// hands it on unchanged. The counts of all states are summed and written at
// exit to script-calls.<process id>.txt in the folder that the environment's
// ZENTAPH_SCRIPT_CALLS_DIR names (nothing without it), a line per method:
// "<class>:<method> <calls>", uncalled ones included.
void CountScriptCalls(lua_State* state);
#endif

namespace detail
{
void ReportGuardedFailure(lua_State* state, int top, const char* what, const char* message) noexcept;
} // namespace detail

template <class Call>
bool GuardedLuaCall(lua_State* state, const char* what, Call&& call) noexcept
{
    if (state == nullptr)
        return false;
    const int top = lua_gettop(state);
    try
    {
        Varn::Lua::TimedCall timed(state);
        std::forward<Call>(call)();
        return true;
    }
    catch (const luabind::error&)
    {
        // The message handler has reported it; its value is on the stack.
        detail::ReportGuardedFailure(state, top, what, nullptr);
    }
    catch (const luabind::cast_failed& failure)
    {
        detail::ReportGuardedFailure(state, top, what, failure.what());
    }
    catch (const std::exception& failure)
    {
        detail::ReportGuardedFailure(state, top, what, failure.what());
    }
    catch (...)
    {
        detail::ReportGuardedFailure(state, top, what, "unknown exception");
    }
    return false;
}
} // namespace Tarvik

namespace luabind
{
namespace detail
{
inline void PushVectorElement(lua_State* state, unsigned value)
{
    lua_pushnumber(state, static_cast<lua_Number>(value));
}

// A null name is an empty text: a table keeps no holes.
inline void PushVectorElement(lua_State* state, const char* value)
{
    lua_pushstring(state, value != nullptr ? value : "");
}

inline void PushVectorElement(lua_State* state, const Varn::UtfString& value)
{
    lua_pushlstring(state, value.data(), value.size());
}
} // namespace detail

// A Varn::Vector result is a new Lua table with the elements at 1 to n.
// Scripts never hand one in: as a parameter it matches nothing.
template <class T>
struct default_converter<Varn::Vector<T>> : native_converter_base<Varn::Vector<T>>
{
    static int compute_score(lua_State*, int) { return -1; }

    Varn::Vector<T> from(lua_State*, int) { return Varn::Vector<T>(); }

    void to(lua_State* state, const Varn::Vector<T>& values)
    {
        lua_createtable(state, static_cast<int>(values.size()), 0);
        int index = 1;
        for (const T& value : values)
        {
            detail::PushVectorElement(state, value);
            lua_rawseti(state, -2, index++);
        }
    }
};

template <class T>
struct default_converter<const Varn::Vector<T>&> : default_converter<Varn::Vector<T>>
{
};

// The game's enumerations cross as numbers. A number is first made an
// integer by LuaJIT (which defines every case), then narrowed.
template <class E>
struct ScriptEnumConverter : native_converter_base<E>
{
    static int compute_score(lua_State* state, int index)
    {
        return lua_type(state, index) == LUA_TNUMBER ? 0 : -1;
    }

    E from(lua_State* state, int index)
    {
        using Underlying = std::underlying_type_t<E>;
        return static_cast<E>(static_cast<Underlying>(lua_tointeger(state, index)));
    }

    void to(lua_State* state, E value) { lua_pushinteger(state, static_cast<lua_Integer>(value)); }
};

template <>
struct default_converter<Tarvik::TeamMask> : ScriptEnumConverter<Tarvik::TeamMask>
{
};
template <>
struct default_converter<Tarvik::PlayerModeType> : ScriptEnumConverter<Tarvik::PlayerModeType>
{
};
template <>
struct default_converter<Tarvik::MEDAL> : ScriptEnumConverter<Tarvik::MEDAL>
{
};

// Positions and rotations are tables of numbers: {x, y, z} and {w, x, y, z},
// by index or by field name. Anything else matches no overload.
template <>
struct default_converter<Varn::Math::Vector3<float>> : native_converter_base<Varn::Math::Vector3<float>>
{
    static int compute_score(lua_State* state, int index);
    Varn::Math::Vector3<float> from(lua_State* state, int index);
    void to(lua_State* state, const Varn::Math::Vector3<float>& value);
};

template <>
struct default_converter<const Varn::Math::Vector3<float>&> : default_converter<Varn::Math::Vector3<float>>
{
};

template <>
struct default_converter<Varn::Math::Quaternion<float>> : native_converter_base<Varn::Math::Quaternion<float>>
{
    static int compute_score(lua_State* state, int index);
    Varn::Math::Quaternion<float> from(lua_State* state, int index);
    void to(lua_State* state, const Varn::Math::Quaternion<float>& value);
};

template <>
struct default_converter<const Varn::Math::Quaternion<float>&>
    : default_converter<Varn::Math::Quaternion<float>>
{
};
} // namespace luabind
