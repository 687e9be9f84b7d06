// The Lua side of ServiceScriptFixture: the service classes and globals, and
// the reading of script values.
#include "tarvik/ServiceScriptSupport.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"

#include <luabind/luabind.hpp>

namespace VarnTest
{
void ServiceScriptFixture::SetUp()
{
    LuaBridgeFixture::SetUp();
    Tarvik::LuaApi::RegisterServiceClasses(*m_manager->GetLua());
    Tarvik::LuaApi::BindClockAndInvalidId(*m_manager->GetLua());
}

void ServiceScriptFixture::TearDown()
{
    m_services.clear();
    LuaBridgeFixture::TearDown();
}

template <class T>
T& ServiceScriptFixture::Bind(const char* name)
{
    Varn::IntrusivePtr<T> service(new T(m_world.get()));
    luabind::globals(L())[name] = service.get();
    m_services.push_back(Varn::IntrusivePtr<Varn::RefCounter>(service.get()));
    return *service;
}

template Tarvik::AimService& ServiceScriptFixture::Bind<Tarvik::AimService>(const char*);
template Tarvik::AnimationService& ServiceScriptFixture::Bind<Tarvik::AnimationService>(const char*);
template Tarvik::BehaviorService& ServiceScriptFixture::Bind<Tarvik::BehaviorService>(const char*);
template Tarvik::TeamService& ServiceScriptFixture::Bind<Tarvik::TeamService>(const char*);
template Tarvik::WeaponService& ServiceScriptFixture::Bind<Tarvik::WeaponService>(const char*);
template Tarvik::EntityService& ServiceScriptFixture::Bind<Tarvik::EntityService>(const char*);
template Tarvik::MoveService& ServiceScriptFixture::Bind<Tarvik::MoveService>(const char*);
template Tarvik::FindService& ServiceScriptFixture::Bind<Tarvik::FindService>(const char*);
template Tarvik::MissionService& ServiceScriptFixture::Bind<Tarvik::MissionService>(const char*);
template Tarvik::PlayerService& ServiceScriptFixture::Bind<Tarvik::PlayerService>(const char*);

double ServiceScriptFixture::Number(const std::string& expression, double fallback)
{
    const luabind::object value = Eval("return " + expression);
    return luabind::type(value) == LUA_TNUMBER ? luabind::object_cast<double>(value) : fallback;
}

std::string ServiceScriptFixture::Text(const std::string& expression)
{
    const luabind::object value = Eval("return " + expression);
    return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<std::string>(value) : "<no text>";
}

std::string ServiceScriptFixture::Truth(const std::string& expression)
{
    const luabind::object value = Eval("return " + expression);
    if (luabind::type(value) != LUA_TBOOLEAN)
        return std::string("<") + lua_typename(L(), luabind::type(value)) + ">";
    return luabind::object_cast<bool>(value) ? "true" : "false";
}

void ServiceScriptFixture::SetId(const char* name, uint32_t entity)
{
    luabind::globals(L())[name] = entity;
}
} // namespace VarnTest
