#pragma once
// The Lua class "EntityService" is bound by two sources (its methods are
// many): LuaApiEntityService.cpp begins the class and binds its first
// methods, LuaApiEntityChanges.cpp the rest, in the class's order.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

namespace Tarvik
{
namespace LuaApi
{
// The methods from "IsAlive" on; called once, before the class is added.
void BindEntityServiceChanges(luabind::class_<EntityService>& type);
} // namespace LuaApi
} // namespace Tarvik
