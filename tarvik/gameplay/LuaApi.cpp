#include "tarvik/gameplay/LuaApi.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaClassBinding.h"

#include "varn/IdString.h"
#include "varn/base/MemoryStream.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Tarvik
{
Varn::UtfString RuntimeTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    Varn::UtfString name(status == 0 && demangled != nullptr ? demangled : type.name());
    std::free(demangled);
    return name;
}

namespace LuaApi
{
bool IsFrameworkScript(const Varn::UtfString& name)
{
    return name.find("/framework/") != Varn::UtfString::npos;
}

void RunFrameworkScripts(Varn::Lua& lua)
{
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::Instance();
    if (scripts == nullptr)
        return;
    Varn::Vector<Varn::UtfString> names;
    scripts->GetResourceNames(names);
    for (const Varn::UtfString& name : names)
    {
        if (!IsFrameworkScript(name))
            continue;
        const Varn::IntrusivePtr<Varn::Resource> script =
            scripts->Load(Varn::ResourceManager::MakeHandle(name));
        // A script that did not compile has an empty chunk and runs as nothing.
        if (Varn::IntrusivePtr<Varn::MemoryStream> chunk = Varn::ScriptResource::GetStream(script))
            lua.Run(*chunk, Varn::IdString(name));
    }
}

void BindClockAndInvalidId(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::module(state)[luabind::def("GetLogicTime", &GetLogicTime)];
    // Pushed as a number, not an integer: -1 in scripts would never equal an
    // id the engine hands them.
    lua_pushnumber(state, static_cast<lua_Number>(Varn::Entity::INVALID_ID));
    lua_setglobal(state, "INVALID_ID");
}
} // namespace LuaApi
} // namespace Tarvik
