// The Lua classes "MoveService" and "BossMovementService" with the boss path constants.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
void MoveService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<MoveService> type = BeginScriptClass<MoveService>("MoveService");
    type.def("StartMove", &MoveService::StartMove);
    type.def("StopMove", &MoveService::StopMove);
    type.def("SetSpeed", &MoveService::SetSpeed);
    type.def("SetGravity", &MoveService::SetGravity);
    type.def("GetSpeed", &MoveService::GetSpeed);
    type.def("GetMaxSpeed", &MoveService::GetMaxSpeed);
    type.def("SetAngleSpeed", &MoveService::SetAngleSpeed);
    type.def("SetAcceleration", &MoveService::SetAcceleration);
    type.def("SetRandomTargetPoint", &MoveService::SetRandomTargetPoint);
    type.def("SetHomingTarget", &MoveService::SetHomingTarget);
    type.def("GetHomingTarget", &MoveService::GetHomingTarget);
    type.def("GetAngleSpeed", &MoveService::GetAngleSpeed);
    type.def("IsMoving", &MoveService::IsMoving);
    type.def("ChangeSpline", &MoveService::ChangeSpline);
    type.def("ChangeLocalSpline", &MoveService::ChangeLocalSpline);
    type.def("AddUnitToSpline", &MoveService::AddUnitToSpline);
    type.def("ShowSpline", &MoveService::ShowSpline);
    type.def("HideSpline", &MoveService::HideSpline);
    type.def("HasPathEnd", &MoveService::HasPathEnd);
    type.def("IsJumping", &MoveService::IsJumping);
    type.def("IsCrawling", &MoveService::IsCrawling);
    type.def("SetMoveType", &MoveService::SetMoveType);
    type.def("DistanceToTarget", &MoveService::DistanceToTarget);
    type.def("UpdateOrientation", &MoveService::UpdateOrientation);
    type.def("IsMoveTypeOn", &MoveService::IsMoveTypeOn);
    type.def("JumpFinished", &MoveService::JumpFinished);
    type.def("FindArtillerySpot", &MoveService::FindArtillerySpot);
    type.def("FindSpot", &MoveService::FindSpot);
    type.def("JumpStart", &MoveService::JumpStart);
    type.def("JumpIncoming", &MoveService::JumpIncoming);
    type.def("RotateToTarget", &MoveService::RotateToTarget);
    type.def("OutOfControl", &MoveService::OutOfControl);
    type.def("OutOfControlWithNoise", &MoveService::OutOfControlWithNoise);
    type.def("HelicopterDown", static_cast<void (MoveService::*)(unsigned)>(&MoveService::HelicopterDown));
    type.def("HelicopterDown", static_cast<void (MoveService::*)(unsigned, const Varn::UtfString&)>(
                                   &MoveService::HelicopterDown));
    type.def("FighterDown", static_cast<void (MoveService::*)(unsigned)>(&MoveService::FighterDown));
    type.def("FighterDown", static_cast<void (MoveService::*)(unsigned, float)>(&MoveService::FighterDown));
    type.def("RocketDown", &MoveService::RocketDown);
    type.def("MoveTo",
             static_cast<void (MoveService::*)(const unsigned&, const unsigned&)>(&MoveService::MoveTo));
    type.def("MoveTo", static_cast<void (MoveService::*)(const unsigned&, const Varn::UtfString&)>(
                           &MoveService::MoveTo));
    type.def("MoveTo", static_cast<void (MoveService::*)(const unsigned&, const unsigned&, float)>(
                           &MoveService::MoveTo));
    type.def("MoveTo", static_cast<void (MoveService::*)(const unsigned&, const Varn::UtfString&, float)>(
                           &MoveService::MoveTo));
    type.def("MoveStraightTo", &MoveService::MoveStraightTo);
    type.def("HasFormation", &MoveService::HasFormation);
    type.def("RemoveUnitFromFormation", &MoveService::RemoveUnitFromFormation);
    type.def("BackToPath", &MoveService::BackToPath);
    type.def("ClearAllMoveTypes", &MoveService::ClearAllMoveTypes);
    type.def("SetMaxSpeed", &MoveService::SetMaxSpeed);
    type.def("SetCurrentSpeed", &MoveService::SetCurrentSpeed);
    type.def("WreckExplosionForce", &MoveService::WreckExplosionForce);
    type.def("SetMoveManual", &MoveService::SetMoveManual);
    type.def("EscapePlayerAttackers", &MoveService::EscapePlayerAttackers);
    type.def("GoingToDeploy", &MoveService::GoingToDeploy);
    type.def("DeployEnd", &MoveService::DeployEnd);
    type.def("AddWatchUnitMovement", &MoveService::AddWatchUnitMovement);
    AddScriptClass(state, type);
}

void BossMovementService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    // The directions of a boss path message, then its update kinds.
    SetGlobalNumber(state, "UNDEFINED", 1);
    SetGlobalNumber(state, "FORWARD", 2);
    SetGlobalNumber(state, "BACKWARD", 4);
    SetGlobalNumber(state, "LEFT", 8);
    SetGlobalNumber(state, "RIGHT", 16);
    SetGlobalNumber(state, "BOSS_SYSTEM_UPDATE", 1);
    SetGlobalNumber(state, "BOSS_MANUAL_UPDATE", 2);
    luabind::class_<BossMovementService> type = BeginScriptClass<BossMovementService>("BossMovementService");
    type.def("InitBossMovement", static_cast<void (BossMovementService::*)(
                                     unsigned, unsigned, Varn::UtfString, Varn::UtfString, int, int, int)>(
                                     &BossMovementService::InitBossMovement));
    type.def("InitBossMovement",
             static_cast<void (BossMovementService::*)(unsigned, unsigned, Varn::UtfString, Varn::UtfString,
                                                       int, int)>(&BossMovementService::InitBossMovement));
    type.def("RemoveBossMovement", &BossMovementService::RemoveBossMovement);
    type.def("SetNodeAnimationMovement", &BossMovementService::SetNodeAnimationMovement);
    type.def("ShowPath", &BossMovementService::ShowPath);
    type.def("HidePath", &BossMovementService::HidePath);
    type.def("RequestBossPath", &BossMovementService::RequestBossPath);
    type.def("AcceptPath", &BossMovementService::AcceptPath);
    type.def("RejectPath", &BossMovementService::RejectPath);
    AddScriptClass(state, type);
}
} // namespace Tarvik
