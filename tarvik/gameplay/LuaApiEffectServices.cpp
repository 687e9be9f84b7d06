// The Lua classes of the effect service and the look-ups (FindService).
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

namespace Tarvik
{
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
} // namespace Tarvik
