// The Lua class "EntityService": entities as scripts create, find and change them.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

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
    type.def("GetData", &EntityService::GetData);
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
    type.def("IsAlive", &EntityService::IsAlive);
    type.def("DestroyEntity", static_cast<void (EntityService::*)(unsigned)>(&EntityService::DestroyEntity));
    type.def("DestroyEntity",
             static_cast<void (EntityService::*)(unsigned, bool)>(&EntityService::DestroyEntity));
    type.def("DestroyEntity", static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, bool)>(
                                  &EntityService::DestroyEntity));
    type.def("RemoveEntity", static_cast<void (EntityService::*)(unsigned)>(&EntityService::RemoveEntity));
    type.def("RemoveEntity",
             static_cast<void (EntityService::*)(unsigned, float)>(&EntityService::RemoveEntity));
    type.def("DissolveEntity", &EntityService::DissolveEntity);
    type.def("DissolveEntitiesInRadius", &EntityService::DissolveEntitiesInRadius);
    type.def("RequestDestroyPattern", static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&)>(
                                          &EntityService::RequestDestroyPattern));
    type.def("RequestDestroyPattern",
             static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float)>(
                 &EntityService::RequestDestroyPattern));
    type.def("CreateGroundFormation",
             static_cast<unsigned (EntityService::*)(const Varn::UtfString&, const Varn::UtfString&, unsigned,
                                                     const Varn::UtfString&, const Varn::UtfString&)>(
                 &EntityService::CreateGroundFormation));
    type.def("CreateGroundFormation",
             static_cast<unsigned (EntityService::*)(
                 const Varn::UtfString&, const Varn::UtfString&, const Varn::Math::Vector3<float>&,
                 const Varn::Math::Quaternion<float>&, TeamMask)>(&EntityService::CreateGroundFormation));
    type.def("SetInitialLuaState", &EntityService::SetInitialLuaState);
    type.def("SetInitialDataFloat", &EntityService::SetInitialDataFloat);
    type.def("SetInitialDataInt", &EntityService::SetInitialDataInt);
    type.def("SetInitialDataString", &EntityService::SetInitialDataString);
    type.def("Teleport", &EntityService::Teleport);
    type.def("SetScale", &EntityService::SetScale);
    type.def("SetPosition", &EntityService::SetPosition);
    type.def("SetOrientation", &EntityService::SetOrientation);
    type.def("SetWorldOrientation", &EntityService::SetWorldOrientation);
    type.def("GetAngleTo", &EntityService::GetAngleTo);
    type.def("GetAngleBetween", &EntityService::GetAngleBetween);
    type.def("GetDistanceBetween", &EntityService::GetDistanceBetween);
    type.def("GetDistance2DBetween", &EntityService::GetDistance2DBetween);
    type.def("HasInArc", &EntityService::HasInArc);
    type.def("ChangePhysicsGroupId", &EntityService::ChangePhysicsGroupId);
    type.def("ChangeType", &EntityService::ChangeType);
    type.def("CompareType", static_cast<bool (EntityService::*)(unsigned, const Varn::UtfString&)>(
                                &EntityService::CompareType));
    type.def("CompareType",
             static_cast<bool (EntityService::*)(unsigned, unsigned)>(&EntityService::CompareType));
    type.def("GetType", &EntityService::GetType);
    type.def("GetBlueprintName", &EntityService::GetBlueprintName);
    type.def("ChangeMesh", &EntityService::ChangeMesh);
    type.def("ChangeMaterial", &EntityService::ChangeMaterial);
    type.def("GetOverridenMaterial", &EntityService::GetOverridenMaterial);
    type.def("SetAmmoDef", &EntityService::SetAmmoDef);
    type.def("CullNavMeshUnderEntity", &EntityService::CullNavMeshUnderEntity);
    type.def("SetVisible", &EntityService::SetVisible);
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float)>(
                 &EntityService::SetGraphicsUniform));
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float, float)>(
                 &EntityService::SetGraphicsUniform));
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float, float, float)>(
                 &EntityService::SetGraphicsUniform));
    type.def(
        "SetGraphicsUniform",
        static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float, float, float, float)>(
            &EntityService::SetGraphicsUniform));
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, unsigned, const Varn::UtfString&, float)>(
                 &EntityService::SetGraphicsUniform));
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, unsigned, const Varn::UtfString&, float, float)>(
                 &EntityService::SetGraphicsUniform));
    type.def(
        "SetGraphicsUniform",
        static_cast<void (EntityService::*)(unsigned, unsigned, const Varn::UtfString&, float, float, float)>(
            &EntityService::SetGraphicsUniform));
    type.def("SetGraphicsUniform",
             static_cast<void (EntityService::*)(unsigned, unsigned, const Varn::UtfString&, float, float,
                                                 float, float)>(&EntityService::SetGraphicsUniform));
    type.def("ResetPathPlanner", &EntityService::ResetPathPlanner);
    type.def(
        "ActivateWreck",
        static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, const Varn::UtfString&, float)>(
            &EntityService::ActivateWreck));
    type.def("ActivateWreck", static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, float)>(
                                  &EntityService::ActivateWreck));
    type.def(
        "ActivateWreck",
        static_cast<void (EntityService::*)(unsigned, const Varn::UtfString&, const Varn::UtfString&, float,
                                            const Varn::UtfString&)>(&EntityService::ActivateWreck));
    type.def("ActivatePropWreck", &EntityService::ActivatePropWreck);
    type.def("ActivateFallingDownWreck", &EntityService::ActivateFallingDownWreck);
    type.def("ChangeToDynamic", &EntityService::ChangeToDynamic);
    type.def("AddSeparationRegion",
             static_cast<void (EntityService::*)(unsigned)>(&EntityService::AddSeparationRegion));
    type.def("AddSeparationRegion",
             static_cast<void (EntityService::*)(unsigned, float)>(&EntityService::AddSeparationRegion));
    type.def("RemoveSeparationRegion", &EntityService::RemoveSeparationRegion);
    type.def("ActivateGhostArea", &EntityService::ActivateGhostArea);
    type.def("DeactivateGhostArea", &EntityService::DeactivateGhostArea);
    type.def("CheckTriggerIntersection", &EntityService::CheckTriggerIntersection);
    type.def("RemoveChildOwnership", &EntityService::RemoveChildOwnership);
    AddScriptClass(state, type);
}
} // namespace Tarvik
