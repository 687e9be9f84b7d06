// The Lua classes of the smaller services: aiming, animations, behaviours,
// cameras, damage, effects, look-ups, the GUI, the log, sound, teams and weapons.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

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

void AnimationService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    using Name = const Varn::UtfString&;
    luabind::class_<AnimationService> type = BeginScriptClass<AnimationService>("AnimationService");
    type.def("StartAnim",
             static_cast<void (AnimationService::*)(unsigned, Name)>(&AnimationService::StartAnim));
    type.def("StartAnim",
             static_cast<void (AnimationService::*)(unsigned, Name, bool)>(&AnimationService::StartAnim));
    type.def("StartAnim", static_cast<void (AnimationService::*)(unsigned, Name, bool, float)>(
                              &AnimationService::StartAnim));
    type.def("StartAnimAt", static_cast<void (AnimationService::*)(unsigned, Name, bool, float)>(
                                &AnimationService::StartAnimAt));
    type.def("StartAnimAt", static_cast<void (AnimationService::*)(unsigned, Name, bool, float, float)>(
                                &AnimationService::StartAnimAt));
    type.def("StopAnim", &AnimationService::StopAnim);
    type.def("StopAnims", &AnimationService::StopAnims);
    type.def("IsAnimActive", &AnimationService::IsAnimActive);
    type.def("SetAnimLooped", &AnimationService::SetAnimLooped);
    type.def("StartNodeAnim", &AnimationService::StartNodeAnim);
    type.def("StopNodeAnim", &AnimationService::StopNodeAnim);
    type.def("StartBossAnim", &AnimationService::StartBossAnim);
    type.def("SetBossAnimFactor", &AnimationService::SetBossAnimFactor);
    type.def("StopBossAnim", &AnimationService::StopBossAnim);
    type.def("GetAnimDuration", &AnimationService::GetAnimDuration);
    type.def("GetNodeAnimDuration", &AnimationService::GetNodeAnimDuration);
    type.def("GetBossAnimDuration", &AnimationService::GetBossAnimDuration);
    AddScriptClass(state, type);
}

void DamageService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<DamageService> type = BeginScriptClass<DamageService>("DamageService");
    type.def("AddDamage", static_cast<void (DamageService::*)(unsigned, float)>(&DamageService::AddDamage));
    type.def("AddDamage", static_cast<void (DamageService::*)(unsigned, float, const Varn::UtfString&)>(
                              &DamageService::AddDamage));
    AddScriptClass(state, type);
    // Set after the class.
    SetGlobalNumber(state, "AREA_DAMAGE", 2);
    SetGlobalNumber(state, "DAMAGE", 1);
}

void EffectService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<EffectService> type = BeginScriptClass<EffectService>("EffectService");
    type.def("SpawnEffect",
             static_cast<unsigned (EffectService::*)(unsigned, const char*)>(&EffectService::SpawnEffect));
    type.def("SpawnEffect", static_cast<unsigned (EffectService::*)(unsigned, const char*, const char*)>(
                                &EffectService::SpawnEffect));
    type.def("SpawnEffects", &EffectService::SpawnEffects);
    type.def("SpawnDelayedEffect", static_cast<void (EffectService::*)(unsigned, const char*, float)>(
                                       &EffectService::SpawnDelayedEffect));
    type.def("SpawnDelayedEffect",
             static_cast<void (EffectService::*)(unsigned, const char*, const char*, float)>(
                 &EffectService::SpawnDelayedEffect));
    type.def("SpawnDelayedEffects", static_cast<void (EffectService::*)(unsigned, const char*, float)>(
                                        &EffectService::SpawnDelayedEffects));
    type.def("SpawnDelayedEffects", static_cast<void (EffectService::*)(unsigned, unsigned, const char*)>(
                                        &EffectService::SpawnDelayedEffects));
    type.def("AttachEffect",
             static_cast<unsigned (EffectService::*)(unsigned, const char*)>(&EffectService::AttachEffect));
    type.def("AttachEffect", static_cast<unsigned (EffectService::*)(unsigned, const char*, const char*)>(
                                 &EffectService::AttachEffect));
    type.def("AttachEffects",
             static_cast<void (EffectService::*)(unsigned, const char*)>(&EffectService::AttachEffects));
    type.def("AttachDelayedEffect", static_cast<void (EffectService::*)(unsigned, const char*, float)>(
                                        &EffectService::AttachDelayedEffect));
    type.def("AttachDelayedEffect",
             static_cast<void (EffectService::*)(unsigned, const char*, const char*, float)>(
                 &EffectService::AttachDelayedEffect));
    type.def("AttachDelayedEffects", &EffectService::AttachDelayedEffects);
    type.def("DetachEffect",
             static_cast<void (EffectService::*)(unsigned, const char*)>(&EffectService::DetachEffect));
    type.def("DetachEffect", static_cast<void (EffectService::*)(unsigned, const char*, const char*)>(
                                 &EffectService::DetachEffect));
    type.def("DestroyEffect",
             static_cast<void (EffectService::*)(unsigned, const char*)>(&EffectService::DestroyEffect));
    type.def("DestroyEffect", static_cast<void (EffectService::*)(unsigned, const char*, const char*)>(
                                  &EffectService::DestroyEffect));
    type.def("DestroyEffectsByBlueprint", &EffectService::DestroyEffectsByBlueprint);
    type.def("DestroyEffectsByAttachment", &EffectService::DestroyEffectsByAttachment);
    type.def("DestroyEffectsByType", &EffectService::DestroyEffectsByType);
    type.def("HasEffect", &EffectService::HasEffect);
    AddScriptClass(state, type);
}

void FindService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<FindService> type = BeginScriptClass<FindService>("FindService");
    type.def("FindEntityByName",
             static_cast<unsigned (FindService::*)(unsigned, const char*)>(&FindService::FindEntityByName));
    type.def("FindEntityByGroup",
             static_cast<unsigned (FindService::*)(unsigned, const char*)>(&FindService::FindEntityByGroup));
    type.def("FindEntityByType",
             static_cast<unsigned (FindService::*)(unsigned, const char*)>(&FindService::FindEntityByType));
    type.def("FindEntityByBlueprint", static_cast<unsigned (FindService::*)(unsigned, const char*)>(
                                          &FindService::FindEntityByBlueprint));
    type.def("FindEntityByName",
             static_cast<unsigned (FindService::*)(const char*)>(&FindService::FindEntityByName));
    type.def("FindEntityByGroup",
             static_cast<unsigned (FindService::*)(const char*)>(&FindService::FindEntityByGroup));
    type.def("FindEntityByType",
             static_cast<unsigned (FindService::*)(const char*)>(&FindService::FindEntityByType));
    type.def("FindEntityByBlueprint",
             static_cast<unsigned (FindService::*)(const char*)>(&FindService::FindEntityByBlueprint));
    type.def("FindEntityByNameInDistance", &FindService::FindEntityByNameInDistance);
    type.def("FindEntityByGroupInDistance", &FindService::FindEntityByGroupInDistance);
    type.def("FindEntityByTypeInDistance", &FindService::FindEntityByTypeInDistance);
    type.def("FindEntityByBlueprintInDistance", &FindService::FindEntityByBlueprintInDistance);
    type.def("FindEntityByNameInDistanceRange", &FindService::FindEntityByNameInDistanceRange);
    type.def("FindEntityByGroupInDistanceRange", &FindService::FindEntityByGroupInDistanceRange);
    type.def("FindEntityByTypeInDistanceRange", &FindService::FindEntityByTypeInDistanceRange);
    type.def("FindEntityByBlueprintInDistanceRange", &FindService::FindEntityByBlueprintInDistanceRange);
    type.def("FindNextEntityByName", &FindService::FindNextEntityByName);
    type.def("FindNextEntityByGroup", &FindService::FindNextEntityByGroup);
    type.def("FindNextEntityByType", &FindService::FindNextEntityByType);
    type.def("FindNextEntityByBlueprint", &FindService::FindNextEntityByBlueprint);
    type.def("FindEntitiesByGroupInRadius", &FindService::FindEntitiesByGroupInRadius);
    type.def("FindEntitiesByTypeInRadius", &FindService::FindEntitiesByTypeInRadius);
    type.def("FindEntitiesByBlueprintInRadius", &FindService::FindEntitiesByBlueprintInRadius);
    type.def("FindEntitiesByName", &FindService::FindEntitiesByName);
    type.def("FindEntitiesByGroup", &FindService::FindEntitiesByGroup);
    type.def("FindEntitiesByType", &FindService::FindEntitiesByType);
    type.def("FindEntitiesByBlueprint", &FindService::FindEntitiesByBlueprint);
    AddScriptClass(state, type);
}

void GuiService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<GuiService> type = BeginScriptClass<GuiService>("GuiService");
    type.def("Show", &GuiService::Show);
    type.def("ShowSpecific", &GuiService::ShowSpecific);
    type.def("ShowScalable", &GuiService::ShowScalable);
    type.def("Hide", &GuiService::Hide);
    type.def("ShowCutsceneStripes", &GuiService::ShowCutsceneStripes);
    type.def("HideCutsceneStripes", &GuiService::HideCutsceneStripes);
    type.def("ShowMarker", &GuiService::ShowMarker);
    type.def("HideMarker", &GuiService::HideMarker);
    type.def("StartAnimation", &GuiService::StartAnimation);
    type.def("StopAnimation", &GuiService::StopAnimation);
    type.def("Set", &GuiService::Set);
    type.def("ShowHud", &GuiService::ShowHud);
    type.def("HideHud", &GuiService::HideHud);
    type.def("ShowDialog", &GuiService::ShowDialog);
    type.def("HideDialog", &GuiService::HideDialog);
    type.def("HighlightMoneyBar", &GuiService::HighlightMoneyBar);
    type.def("ShowControlsScreen", &GuiService::ShowControlsScreen);
    type.def("QueueDebugLabel", &GuiService::QueueDebugLabel);
    type.def("ShowSurvivalStartup", &GuiService::ShowSurvivalStartup);
    AddScriptClass(state, type);
}

void LogService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<LogService> type = BeginScriptClass<LogService>("LogService");
    type.def("Log", static_cast<void (LogService::*)(const Varn::UtfString&)>(&LogService::Log));
    type.def("Log", static_cast<void (LogService::*)(unsigned, const Varn::UtfString&)>(&LogService::Log));
    AddScriptClass(state, type);
}

void SoundService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<SoundService> type = BeginScriptClass<SoundService>("SoundService");
    type.def("Play", static_cast<void (SoundService::*)(const char*)>(&SoundService::Play));
    type.def("Stop", static_cast<void (SoundService::*)(const char*)>(&SoundService::Stop));
    type.def("Play", static_cast<void (SoundService::*)(const char*, unsigned)>(&SoundService::Play));
    type.def("Stop", static_cast<void (SoundService::*)(const char*, unsigned)>(&SoundService::Stop));
    type.def("Play",
             static_cast<void (SoundService::*)(const char*, unsigned, const char*)>(&SoundService::Play));
    type.def("Stop",
             static_cast<void (SoundService::*)(const char*, unsigned, const char*)>(&SoundService::Stop));
    type.def("GetSoundDuration", &SoundService::GetSoundDuration);
    type.def("ChangePlaylist", &SoundService::ChangePlaylist);
    type.def("SetMusicVolume", &SoundService::SetMusicVolume);
    type.def("SetEarsMode", &SoundService::SetEarsMode);
    type.def("IsRuntimeFreqRatioControlEnabled", &SoundService::IsRuntimeFreqRatioControlEnabled);
    AddScriptClass(state, type);
}

void TeamService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    SetGlobalNumber(state, "UNKNOWN_TEAM", static_cast<lua_Number>(TeamMask::UNKNOWN));
    SetGlobalNumber(state, "NEUTRAL_TEAM", static_cast<lua_Number>(TeamMask::NEUTRAL));
    SetGlobalNumber(state, "PLAYER_TEAM", static_cast<lua_Number>(TeamMask::PLAYER));
    SetGlobalNumber(state, "ENEMY_TEAM", static_cast<lua_Number>(TeamMask::ENEMY));
    luabind::class_<TeamService> type = BeginScriptClass<TeamService>("TeamService");
    type.def("GetTeam", &TeamService::GetTeam);
    type.def("SetTeam", &TeamService::SetTeam);
    type.def("IsInTheSameTeam", &TeamService::IsInTheSameTeam);
    AddScriptClass(state, type);
}

void WeaponService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<WeaponService> type = BeginScriptClass<WeaponService>("WeaponService");
    type.def("StartShoot", &WeaponService::StartShoot);
    type.def("StartShootInRange", &WeaponService::StartShootInRange);
    type.def("StartShootInSight", &WeaponService::StartShootInSight);
    type.def("StartShootOnAim", &WeaponService::StartShootOnAim);
    type.def("StopShoot", static_cast<void (WeaponService::*)(unsigned)>(&WeaponService::StopShoot));
    type.def("StopShoot", static_cast<void (WeaponService::*)(unsigned, const Varn::UtfString&)>(
                              &WeaponService::StopShoot));
    type.def("IsShooting", &WeaponService::IsShooting);
    type.def("IsBusy", &WeaponService::IsBusy);
    type.def("IsCooldownActive", &WeaponService::IsCooldownActive);
    type.def("ResetWeapon", &WeaponService::ResetWeapon);
    type.def("GetWeaponNames", &WeaponService::GetWeaponNames);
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

void LuaApi::RegisterServiceClasses(Varn::Lua& lua)
{
    AimService::RegisterLua(lua);
    AnimationService::RegisterLua(lua);
    BehaviorService::RegisterLua(lua);
    DamageService::RegisterLua(lua);
    EffectService::RegisterLua(lua);
    MissionService::RegisterLua(lua);
    PlayerService::RegisterLua(lua);
    CameraService::RegisterLua(lua);
    EntityService::RegisterLua(lua);
    MoveService::RegisterLua(lua);
    FindService::RegisterLua(lua);
    TeamService::RegisterLua(lua);
    BossMovementService::RegisterLua(lua);
    WeaponService::RegisterLua(lua);
    SoundService::RegisterLua(lua);
    LogService::RegisterLua(lua);
    GuiService::RegisterLua(lua);
}
} // namespace Tarvik
