// The Lua classes "MissionService" and "PlayerService" with their constants.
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

void PlayerService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    // The prompt and permission bits (the three prompt bits after the upgrade
    // bits), the input bits scripts switch, then the spaceship modes.
    SetGlobalNumber(state, "PP_MOVEMENT", 1);
    SetGlobalNumber(state, "PP_BUILD_MODE", 2);
    SetGlobalNumber(state, "PP_FIGHTER_MODE", 4);
    SetGlobalNumber(state, "PP_INTERMISSION", 8);
    SetGlobalNumber(state, "PP_ACTION_MENU", 16);
    SetGlobalNumber(state, "PP_WEAPON_1", 32);
    SetGlobalNumber(state, "PP_WEAPON_2", 64);
    SetGlobalNumber(state, "PP_WEAPON_3", 128);
    SetGlobalNumber(state, "PP_WEAPON_4", 256);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_1", 512);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_2", 1024);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_3", 2048);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_4", 4096);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_UPGRADE_1", 65536);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_UPGRADE_2", 131072);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_UPGRADE_3", 262144);
    SetGlobalNumber(state, "PP_CHARGE_WEAPON_UPGRADE_4", 524288);
    SetGlobalNumber(state, "PP_CHARGE_COLLECT", 8192);
    SetGlobalNumber(state, "PP_BUILD_TOWER", 16384);
    SetGlobalNumber(state, "PP_SHOW_GHOST_TOWER", 32768);
    SetGlobalNumber(state, "INPUT_MASK_BUILD", 128);
    SetGlobalNumber(state, "INPUT_MASK_CHARGE", 256);
    SetGlobalNumber(state, "INPUT_MASK_CANCEL", 1024);
    SetGlobalNumber(state, "INPUT_MASK_SWITCH", 2048);
    SetGlobalNumber(state, "INPUT_MASK_WAVE", 4096);
    SetGlobalNumber(state, "INPUT_MASK_PAUSE", 8192);
    SetGlobalNumber(state, "FIGHTER_MODE", static_cast<lua_Number>(PlayerModeType::FIGHTER));
    SetGlobalNumber(state, "BUILD_MODE", static_cast<lua_Number>(PlayerModeType::BUILD));
    SetGlobalNumber(state, "UNKNOWN_MODE", static_cast<lua_Number>(PlayerModeType::UNKNOWN));
    luabind::class_<PlayerService> type = BeginScriptClass<PlayerService>("PlayerService");
    type.def("GetPlayersCount", &PlayerService::GetPlayersCount);
    type.def("GetSpaceshipEntByPlayerId", &PlayerService::GetSpaceshipEntByPlayerId);
    type.def("GetPlayerIdBySpaceshipEnt", &PlayerService::GetPlayerIdBySpaceshipEnt);
    type.def("GetPlayerColor", &PlayerService::GetPlayerColor);
    type.def("GetSpaceship", &PlayerService::GetSpaceship);
    type.def("GetSpaceships", &PlayerService::GetSpaceships);
    type.def("GetAllTowers", &PlayerService::GetAllTowers);
    type.def("GetTowersInRadius", static_cast<Varn::Vector<unsigned> (PlayerService::*)(unsigned, float)>(
                                      &PlayerService::GetTowersInRadius));
    type.def("GetNearestSpaceship", &PlayerService::GetNearestSpaceship);
    type.def("GetNearestSpaceshipInRange", &PlayerService::GetNearestSpaceshipInRange);
    type.def("GetNearestSpaceshipMode", &PlayerService::GetNearestSpaceshipMode);
    type.def("GetNearestSpaceshipModeInRange", &PlayerService::GetNearestSpaceshipModeInRange);
    type.def("GetSpaceshipMode", &PlayerService::GetSpaceshipMode);
    type.def("AddMoney", &PlayerService::AddMoney);
    type.def("AddMoneyForAll", &PlayerService::AddMoneyForAll);
    type.def("SetMoney", &PlayerService::SetMoney);
    type.def("SetMoneyForAll", &PlayerService::SetMoneyForAll);
    type.def("GetMoney", &PlayerService::GetMoney);
    type.def("RespawnSpaceship", &PlayerService::RespawnSpaceship);
    type.def("TeleportToSpawn", &PlayerService::TeleportToSpawn);
    type.def("RespawnSpaceships", &PlayerService::RespawnSpaceships);
    type.def("SetSpaceshipSpawnPoint", &PlayerService::SetSpaceshipSpawnPoint);
    type.def("SwitchToBuild", &PlayerService::SwitchToBuild);
    type.def("SwitchToFight", &PlayerService::SwitchToFight);
    type.def("IsPlayerMoving", &PlayerService::IsPlayerMoving);
    type.def("SetSelectorTarget", &PlayerService::SetSelectorTarget);
    type.def("SetSelectorVisible", &PlayerService::SetSelectorVisible);
    type.def("EnablePlayerInputs", &PlayerService::EnablePlayerInputs);
    type.def("EnablePlayerInput",
             static_cast<void (PlayerService::*)(unsigned)>(&PlayerService::EnablePlayerInput));
    type.def("EnablePlayerInput",
             static_cast<void (PlayerService::*)(unsigned, unsigned)>(&PlayerService::EnablePlayerInput));
    type.def("DisablePlayerInput",
             static_cast<void (PlayerService::*)(unsigned)>(&PlayerService::DisablePlayerInput));
    type.def("DisablePlayerInput",
             static_cast<void (PlayerService::*)(unsigned, unsigned)>(&PlayerService::DisablePlayerInput));
    type.def("DisablePlayerInputs", &PlayerService::DisablePlayerInputs);
    type.def("SetPermission",
             static_cast<void (PlayerService::*)(unsigned, unsigned, bool)>(&PlayerService::SetPermission));
    type.def("SetPermission", static_cast<void (PlayerService::*)(unsigned, const Varn::UtfString&, bool)>(
                                  &PlayerService::SetPermission));
    type.def("SetPermissions",
             static_cast<void (PlayerService::*)(unsigned, bool)>(&PlayerService::SetPermissions));
    type.def("SetPermissions",
             static_cast<void (PlayerService::*)(unsigned, bool, unsigned)>(&PlayerService::SetPermissions));
    type.def("SetPermissions", static_cast<void (PlayerService::*)(const Varn::UtfString&, bool)>(
                                   &PlayerService::SetPermissions));
    type.def("GetPermission", &PlayerService::GetPermission);
    type.def("SetTowerSelectable", &PlayerService::SetTowerSelectable);
    type.def("ShowCustomCooldown", &PlayerService::ShowCustomCooldown);
    AddScriptClass(state, type);
}
} // namespace Tarvik
