// The Lua class "PlayerService" with its constants.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "tarvik/core/GameConstants.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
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
