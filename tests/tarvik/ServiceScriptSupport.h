#pragma once
// A game world whose Lua state has the service classes registered, the
// clock and INVALID_ID bound, and the services a test makes bound under
// their class names, so tests drive the services as level scripts do.
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"

#include <luabind/luabind.hpp>

#include <string>

namespace VarnTest
{
class ServiceScriptFixture : public LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        LuaBridgeFixture::SetUp();
        Tarvik::LuaApi::RegisterServiceClasses(*m_manager->GetLua());
        Tarvik::LuaApi::BindClockAndInvalidId(*m_manager->GetLua());
    }

    // The service of the world under its class name; the fixture holds it.
    template <class T>
    T& Bind(const char* name)
    {
        Varn::IntrusivePtr<T> service(new T(m_world.get()));
        luabind::globals(L())[name] = service.get();
        m_services.push_back(Varn::IntrusivePtr<Varn::RefCounter>(service.get()));
        return *service;
    }
    void TearDown() override
    {
        m_services.clear();
        LuaBridgeFixture::TearDown();
    }

    // The value of a Lua expression; `fallback` when it is not of the type.
    double Number(const std::string& expression, double fallback = -12345.0)
    {
        const luabind::object value = Eval("return " + expression);
        return luabind::type(value) == LUA_TNUMBER ? luabind::object_cast<double>(value) : fallback;
    }
    std::string Text(const std::string& expression)
    {
        const luabind::object value = Eval("return " + expression);
        return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<std::string>(value) : "<no text>";
    }
    // "true", "false" or the Lua type of anything else.
    std::string Truth(const std::string& expression)
    {
        const luabind::object value = Eval("return " + expression);
        if (luabind::type(value) != LUA_TBOOLEAN)
            return std::string("<") + lua_typename(L(), luabind::type(value)) + ">";
        return luabind::object_cast<bool>(value) ? "true" : "false";
    }
    // Whether the script's call raises a Lua error (a refused argument).
    bool Fails(const std::string& call) { return Truth("not pcall(function() " + call + " end)") == "true"; }
    void SetId(const char* name, uint32_t entity) { luabind::globals(L())[name] = entity; }

private:
    Varn::Vector<Varn::IntrusivePtr<Varn::RefCounter>> m_services;
};
} // namespace VarnTest
