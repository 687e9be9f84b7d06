// The second half of the Lua class "EntityService": its methods from "IsAlive"
// on (ending, placing, reshaping and re-dressing entities), bound in the
// order the class lists them.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApiEntityBinding.h"

namespace Tarvik
{
void LuaApi::BindEntityServiceChanges(luabind::class_<EntityService>& type)
{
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
}
} // namespace Tarvik
