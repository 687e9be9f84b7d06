// The Lua classes of the animation, damage and weapon services.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

namespace Tarvik
{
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
} // namespace Tarvik
