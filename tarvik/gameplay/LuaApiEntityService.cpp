// The Lua class "EntityService": entities as scripts create, find and change them.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApiEntityBinding.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaCountedRef.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
namespace
{
// Machines and sequences reach scripts as counted references: a script that
// keeps one after its entity went holds a detached object, not freed memory.
// The database comes as its handle, which answers a Lua error once the
// entity's script record went.
Varn::IntrusivePtr<Varn::LuaDatabaseHandle> EntityServiceGetData(EntityService& service, unsigned entity)
{
    return Varn::ScriptRef(service.GetData(entity));
}

Varn::IntrusivePtr<Varn::LuaStateMachine> EntityServiceCreateStateMachine(EntityService& service,
                                                                          unsigned entity)
{
    return Varn::ScriptRef(service.CreateStateMachine(entity));
}

Varn::IntrusivePtr<Varn::LuaStateMachine>
EntityServiceCreateOwnedStateMachine(EntityService& service, unsigned entity, const luabind::object& owner)
{
    return Varn::ScriptRef(service.CreateStateMachine(entity, owner));
}

Varn::IntrusivePtr<Varn::LuaTimer> EntityServiceCreateSequence(EntityService& service, unsigned entity)
{
    return Varn::ScriptRef(service.CreateSequence(entity));
}

Varn::IntrusivePtr<Varn::LuaTimer> EntityServiceCreateLoopSequence(EntityService& service, unsigned entity,
                                                                   bool loop)
{
    return Varn::ScriptRef(service.CreateSequence(entity, loop));
}

Varn::IntrusivePtr<Varn::LuaTimer> EntityServiceCreatePausedSequence(EntityService& service, unsigned entity,
                                                                     bool loop, float pause)
{
    return Varn::ScriptRef(service.CreateSequence(entity, loop, pause));
}

Varn::IntrusivePtr<Varn::LuaTimer> EntityServiceCreateOwnedSequence(EntityService& service, unsigned entity,
                                                                    bool loop, float pause,
                                                                    const luabind::object& owner)
{
    return Varn::ScriptRef(service.CreateSequence(entity, loop, pause, owner));
}
} // namespace

void EntityService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<EntityService> type = BeginScriptClass<EntityService>("EntityService");
    type.def("CreateStateMachine", &EntityServiceCreateStateMachine);
    type.def("CreateStateMachine", &EntityServiceCreateOwnedStateMachine);
    type.def("CreateSequence", &EntityServiceCreateSequence);
    type.def("CreateSequence", &EntityServiceCreateLoopSequence);
    type.def("CreateSequence", &EntityServiceCreatePausedSequence);
    type.def("CreateSequence", &EntityServiceCreateOwnedSequence);
    type.def("CreateAnimationListener", &EntityService::CreateAnimationListener);
    type.def("DestroyAnimationListener", &EntityService::DestroyAnimationListener);
    type.def("DestroySequence", &EntityService::DestroySequence);
    type.def("GetData", &EntityServiceGetData);
    type.def("GetLuaObject", &EntityService::GetLuaObject);
    type.def("GetEntityByName", &EntityService::GetEntityByName);
    type.def("GetChild", &EntityService::GetChild);
    type.def("GetChildren", &EntityService::GetChildren);
    type.def("GetParent", &EntityService::GetParent);
    type.def("GetName", &EntityService::GetName);
    type.def("GetGroup", &EntityService::GetGroup);
    type.def("SetParent", &EntityService::SetParent);
    type.def("SetName", &EntityService::SetName);
    type.def("SetGroup", &EntityService::SetGroup);
    type.def("GetHealth", &EntityService::GetHealth);
    type.def("GetHealthInPercentage", &EntityService::GetHealthInPercentage);
    type.def("GetMaxHealth", &EntityService::GetMaxHealth);
    type.def("GetPositionX", &EntityService::GetPositionX);
    type.def("GetPositionY", &EntityService::GetPositionY);
    type.def("GetPositionZ", &EntityService::GetPositionZ);
    type.def("EnableRegeneration", &EntityService::EnableRegeneration);
    type.def("DisableRegeneration", &EntityService::DisableRegeneration);
    type.def("AddHealthInPercentage", &EntityService::AddHealthInPercentage);
    type.def("AddHealthInUnits", &EntityService::AddHealthInUnits);
    type.def("SetHealth", &EntityService::SetHealth);
    type.def("SetMaxHealth", &EntityService::SetMaxHealth);
    type.def("SetImmortality", &EntityService::SetImmortality);
    type.def("SetHealthBarVisible", &EntityService::SetHealthBarVisible);
    type.def("SetLifeTime", &EntityService::SetLifeTime);
    type.def("GetLifeTime", &EntityService::GetLifeTime);
    type.def("CreateLifeTime", &EntityService::CreateLifeTime);
    type.def("RemoveLifeTime", &EntityService::RemoveLifeTime);
    type.def("EnableCollisions", &EntityService::EnableCollisions);
    type.def("EnableCollision", &EntityService::EnableCollision);
    type.def("EnableCollisionsByGroup", &EntityService::EnableCollisionsByGroup);
    type.def("DisableCollisions", &EntityService::DisableCollisions);
    type.def("DisableCollision", &EntityService::DisableCollision);
    type.def("DisableCollisionsByGroup", &EntityService::DisableCollisionsByGroup);
    type.def("AddComponent", &EntityService::AddComponent);
    type.def("RemoveComponent", &EntityService::RemoveComponent);
    type.def("SpawnEntity",
             static_cast<unsigned (EntityService::*)(const Varn::UtfString&, float, float, float,
                                                     const Varn::UtfString&)>(&EntityService::SpawnEntity));
    type.def("SpawnEntity",
             static_cast<unsigned (EntityService::*)(const Varn::UtfString&, const Varn::UtfString&,
                                                     const Varn::UtfString&)>(&EntityService::SpawnEntity));
    type.def(
        "SpawnEntity",
        static_cast<unsigned (EntityService::*)(const Varn::UtfString&, unsigned, const Varn::UtfString&)>(
            &EntityService::SpawnEntity));
    type.def("SpawnEntity",
             static_cast<unsigned (EntityService::*)(const Varn::UtfString&, unsigned, const Varn::UtfString&,
                                                     const Varn::UtfString&)>(&EntityService::SpawnEntity));
    type.def(
        "SpawnAirFormation",
        static_cast<Varn::Vector<unsigned> (EntityService::*)(
            const Varn::Math::Vector3<float>&, const Varn::Math::Quaternion<float>&, const Varn::UtfString&,
            const Varn::UtfString&, const Varn::UtfString&)>(&EntityService::SpawnAirFormation));
    type.def(
        "SpawnAirFormation",
        static_cast<Varn::Vector<unsigned> (EntityService::*)(
            const Varn::UtfString&, const Varn::UtfString&, const Varn::UtfString&, const Varn::UtfString&)>(
            &EntityService::SpawnAirFormation));
    type.def("SpawnAirFormation",
             static_cast<Varn::Vector<unsigned> (EntityService::*)(
                 unsigned, const Varn::UtfString&, const Varn::UtfString&, const Varn::UtfString&)>(
                 &EntityService::SpawnAirFormation));
    type.def("SpawnAndAttachEntity", &EntityService::SpawnAndAttachEntity);
    type.def("SpawnEntities",
             static_cast<void (EntityService::*)(const Varn::UtfString&, const Varn::UtfString&,
                                                 const Varn::UtfString&, const Varn::UtfString&)>(
                 &EntityService::SpawnEntities));
    type.def("SpawnEntities",
             static_cast<void (EntityService::*)(const Varn::UtfString&, const Varn::UtfString&,
                                                 const Varn::UtfString&)>(&EntityService::SpawnEntities));
    type.def("AttachEntity",
             static_cast<void (EntityService::*)(unsigned, unsigned)>(&EntityService::AttachEntity));
    type.def("AttachEntity", static_cast<void (EntityService::*)(unsigned, unsigned, const Varn::UtfString&)>(
                                 &EntityService::AttachEntity));
    type.def("DetachEntity", &EntityService::DetachEntity);
    LuaApi::BindEntityServiceChanges(type);
    AddScriptClass(state, type);
}
} // namespace Tarvik
