// The Lua classes of the camera, behaviour and aiming services.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

namespace Tarvik
{
void CameraService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<CameraService> type = BeginScriptClass<CameraService>("CameraService");
    type.def("FollowPlayers", &CameraService::FollowPlayers);
    type.def("FollowEntity", static_cast<void (CameraService::*)(unsigned)>(&CameraService::FollowEntity));
    type.def("FollowEntity", static_cast<void (CameraService::*)(unsigned, float, float, float)>(
                                 &CameraService::FollowEntity));
    type.def("FollowEntity",
             static_cast<void (CameraService::*)(unsigned, float, bool)>(&CameraService::FollowEntity));
    type.def("FollowEntity", static_cast<void (CameraService::*)(unsigned, float, bool, float, float, float)>(
                                 &CameraService::FollowEntity));
    type.def("FollowEntity", static_cast<void (CameraService::*)(unsigned, const Varn::UtfString&)>(
                                 &CameraService::FollowEntity));
    type.def("FollowSpline", static_cast<void (CameraService::*)(const Varn::UtfString&, float)>(
                                 &CameraService::FollowSpline));
    type.def("FollowSpline",
             static_cast<void (CameraService::*)(const Varn::UtfString&, float, const Varn::UtfString&)>(
                 &CameraService::FollowSpline));
    type.def("FollowNodeAnimation", static_cast<void (CameraService::*)(const Varn::UtfString&)>(
                                        &CameraService::FollowNodeAnimation));
    type.def("FollowNodeAnimation",
             static_cast<void (CameraService::*)(const Varn::UtfString&, const Varn::UtfString&)>(
                 &CameraService::FollowNodeAnimation));
    type.def("FollowNodeAnimation", static_cast<void (CameraService::*)(const Varn::UtfString&, unsigned)>(
                                        &CameraService::FollowNodeAnimation));
    type.def("FollowNodeAnimation",
             static_cast<void (CameraService::*)(const Varn::UtfString&, unsigned, const Varn::UtfString&)>(
                 &CameraService::FollowNodeAnimation));
    type.def("Teleport", static_cast<void (CameraService::*)(unsigned)>(&CameraService::Teleport));
    type.def("Teleport", static_cast<void (CameraService::*)(unsigned, const Varn::UtfString&)>(
                             &CameraService::Teleport));
    type.def("SetCameraLimits",
             static_cast<void (CameraService::*)(float, float, float, float, float, float)>(
                 &CameraService::SetCameraLimits));
    type.def("SetCameraLimits",
             static_cast<void (CameraService::*)(const Varn::UtfString&)>(&CameraService::SetCameraLimits));
    type.def("HasEntityInFrustum", static_cast<bool (CameraService::*)(unsigned, const Varn::UtfString&)>(
                                       &CameraService::HasEntityInFrustum));
    type.def("HasEntityInFrustum",
             static_cast<bool (CameraService::*)(unsigned)>(&CameraService::HasEntityInFrustum));
    type.def("SetPlayerCameraOffset", &CameraService::SetPlayerCameraOffset);
    type.def("SetSplitScreenPlayerCameraOffset", &CameraService::SetSplitScreenPlayerCameraOffset);
    type.def("GetPlayerCameraOffset", &CameraService::GetPlayerCameraOffset);
    type.def("GetCameraLookAtTarget", &CameraService::GetCameraLookAtTarget);
    type.def("GetSplitScreenPlayerCameraOffset", &CameraService::GetSplitScreenPlayerCameraOffset);
    AddScriptClass(state, type);
}

void BehaviorService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<BehaviorService> type = BeginScriptClass<BehaviorService>("BehaviorService");
    type.def("EnableBehaviors", &BehaviorService::EnableBehaviors);
    type.def("DisableBehaviors", &BehaviorService::DisableBehaviors);
    type.def("SetCurrentBehavior", &BehaviorService::SetCurrentBehavior);
    type.def("FireBroadcastEvent", &BehaviorService::FireBroadcastEvent);
    type.def("FireEvent", &BehaviorService::FireEvent);
    type.def("EnableHealing", &BehaviorService::EnableHealing);
    type.def("DisableHealing", &BehaviorService::DisableHealing);
    AddScriptClass(state, type);
}

void AimService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<AimService> type = BeginScriptClass<AimService>("AimService");
    type.def("StartAiming", &AimService::StartAiming);
    type.def("StartAimingTarget", &AimService::StartAimingTarget);
    type.def("StopAiming",
             static_cast<void (AimService::*)(unsigned, const Varn::UtfString&)>(&AimService::StopAiming));
    type.def("StopAiming", static_cast<void (AimService::*)(unsigned, const Varn::UtfString&, bool)>(
                               &AimService::StopAiming));
    type.def("StartSearching", &AimService::StartSearching);
    type.def("StartResetting", &AimService::StartResetting);
    AddScriptClass(state, type);
}
} // namespace Tarvik
