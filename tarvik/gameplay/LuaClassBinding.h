#pragma once
// What the game's Lua classes share when they are bound: a class that scripts
// receive but never construct, whose tostring gives "class <class name>:<address>"
// (the qualified class name as the type information has it, the address as
// 16 upper-case hexadecimal digits).
//
// Only sources that bind classes include this (it pulls in luabind).
#include "varn/UtfString.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaBinding.h"

#include <typeinfo>

namespace Tarvik
{
// The readable (demangled) name of the type.
Varn::UtfString RuntimeTypeName(const std::type_info& type);

// "class <qualifiedName>:<address>", the address as 16 upper-case
// hexadecimal digits without a prefix.
Varn::UtfString ClassObjectText(const char* qualifiedName, const void* object);

template <class T>
Varn::UtfString ScriptClassText(const T& object)
{
    return ClassObjectText(RuntimeTypeName(typeid(object)).c_str(), &object);
}

// The class under the name, without a constructor, with __tostring first;
// callers add their methods, then RegisterScriptClass puts it into the state.
template <class T>
luabind::class_<T> ScriptClass(const char* name)
{
    luabind::class_<T> type(name);
    type.def("__tostring", &ScriptClassText<T>);
    return type;
}

template <class T>
void RegisterScriptClass(Varn::Lua& lua, luabind::class_<T>& type)
{
    luabind::module(lua.GetState())[type];
}
} // namespace Tarvik
