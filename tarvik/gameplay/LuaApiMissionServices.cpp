// The Lua class "MissionService" with its constants.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "tarvik/core/GameConstants.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
void MissionService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    // The achievement ids are Lua integers; the other numbers plain numbers.
    SetGlobalInteger(state, "ACH_DESTROY_BUNKER_ID", 3);
    SetGlobalInteger(state, "ACH_DESTROY_CONVOY_ID", 4);
    SetGlobalInteger(state, "ACH_KILL_FOUR_LEG_MECH_ID", 15);
    SetGlobalInteger(state, "ACH_KILL_TANK_ID", 16);
    SetGlobalInteger(state, "ACH_KILL_GUNSHIP_ID", 17);
    SetGlobalInteger(state, "ACH_KILL_MINOTAUR_ID", 18);
    SetGlobalString(state, "WAS_SAVE_ON_INTERMISSION", WAS_SAVE_ON_INTERMISSION.c_str());
    SetGlobalString(state, "NO_SAVE_ON_INTERMISSION", NO_SAVE_ON_INTERMISSION.c_str());
    SetGlobalString(state, "SAVE_CHECK_INTERMISSION", SAVE_CHECK_INTERMISSION.c_str());
    SetGlobalNumber(state, "M_NONE", static_cast<lua_Number>(MEDAL::NONE));
    SetGlobalNumber(state, "M_BRONZE", static_cast<lua_Number>(MEDAL::BRONZE));
    SetGlobalNumber(state, "M_SILVER", static_cast<lua_Number>(MEDAL::SILVER));
    SetGlobalNumber(state, "M_GOLD", static_cast<lua_Number>(MEDAL::GOLD));
    luabind::class_<MissionService> type = BeginScriptClass<MissionService>("MissionService");
    type.def("IsCoreWeaponActive", &MissionService::IsCoreWeaponActive);
    type.def("IsCoreShockWaveDamageActive", &MissionService::IsCoreShockWaveDamageActive);
    type.def("GetCoreId", &MissionService::GetCoreId);
    type.def("SpawnCore", &MissionService::SpawnCore);
    type.def("SpawnSpaceships", &MissionService::SpawnSpaceships);
    type.def("GetSpaceshipSpawnPointX", &MissionService::GetSpaceshipSpawnPointX);
    type.def("GetSpaceshipSpawnPointY", &MissionService::GetSpaceshipSpawnPointY);
    type.def("GetSpaceshipSpawnPointZ", &MissionService::GetSpaceshipSpawnPointZ);
    type.def("SwitchToGhostMode", &MissionService::SwitchToGhostMode);
    type.def("SwitchToFighterMode", &MissionService::SwitchToFighterMode);
    type.def("UnitExists", &MissionService::UnitExists);
    type.def("CreateLaserFence", &MissionService::CreateLaserFence);
    type.def("CheckLaserFence", &MissionService::CheckLaserFence);
    type.def("SetGroundWaveParameters", &MissionService::SetGroundWaveParameters);
    type.def("SetAirWaveParameters", &MissionService::SetAirWaveParameters);
    type.def("SetLightAmbient", &MissionService::SetLightAmbient);
    type.def("SetLightDiffuse", &MissionService::SetLightDiffuse);
    type.def("SetLightSpecular", &MissionService::SetLightSpecular);
    type.def("SetLightDirection", &MissionService::SetLightDirection);
    type.def("LockTowers", &MissionService::LockTowers);
    type.def("UnlockTowers", &MissionService::UnlockTowers);
    type.def("IsTowerLocked", &MissionService::IsTowerLocked);
    type.def("CreateInfluence", &MissionService::CreateInfluence);
    type.def("UpgradeInfluence", &MissionService::UpgradeInfluence);
    type.def("AllowActions", &MissionService::AllowActions);
    type.def("DisallowActions", &MissionService::DisallowActions);
    type.def("IsActionAllowed", &MissionService::IsActionAllowed);
    type.def("AddGameRule", &MissionService::AddGameRule);
    type.def("RemoveGameRule", &MissionService::RemoveGameRule);
    type.def("MissionSucceed", &MissionService::MissionSucceed);
    type.def("MissionFailed", &MissionService::MissionFailed);
    type.def("RestoreAllPermissions", &MissionService::RestoreAllPermissions);
    type.def("RestoreStorePermissions", &MissionService::RestoreStorePermissions);
    type.def("GetLevelName", &MissionService::GetLevelName);
    type.def("GetCurrentDifficulty", &MissionService::GetCurrentDifficulty);
    type.def("UpdateAllPaths", &MissionService::UpdateAllPaths);
    type.def("SellTower", &MissionService::SellTower);
    type.def("RefundTower", &MissionService::RefundTower);
    type.def("RewindStart", &MissionService::RewindStart);
    type.def("RewindStop", &MissionService::RewindStop);
    type.def("StopMissionFlow", &MissionService::StopMissionFlow);
    type.def("SetChunkAsFinished", &MissionService::SetChunkAsFinished);
    type.def("InformAboutPathDistanceStart", &MissionService::InformAboutPathDistanceStart);
    type.def("InformAboutPathDistanceStop", &MissionService::InformAboutPathDistanceStop);
    type.def("UnlockAchievement", &MissionService::UnlockAchievement);
    type.def("ShowWavePath", &MissionService::ShowWavePath);
    type.def("HideWavePath", &MissionService::HideWavePath);
    type.def("RecordEvent", &MissionService::RecordEvent);
    type.def("ActivateNextRewardPool", &MissionService::ActivateNextRewardPool);
    type.def("ActivateRewards", &MissionService::ActivateRewards);
    type.def("IsNightMode", &MissionService::IsNightMode);
    type.def("SetNightMode", &MissionService::SetNightMode);
    type.def("GetMissionMedal", &MissionService::GetMissionMedal);
    type.def("CanPlayDialog", &MissionService::CanPlayDialog);
    type.def("PlayingDialog", &MissionService::PlayingDialog);
    type.def("IsInIntermission", &MissionService::IsInIntermission);
    AddScriptClass(state, type);
}
} // namespace Tarvik
