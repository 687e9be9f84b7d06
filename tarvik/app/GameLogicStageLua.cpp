// The game as gameplay scripts see it: the Lua classes of the game and the
// engine, one global per service plus the message bridge, the logic clock,
// the invalid entity id, and the framework scripts run once the rest is bound.
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/LuaClassBinding.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"

#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
namespace
{
template <class T>
void RegisterPlainClass(Varn::Lua& lua, const char* name)
{
    luabind::class_<T> type = ScriptClass<T>(name);
    RegisterScriptClass(lua, type);
}

// The global refers to the object without owning it; a missing one is nil.
template <class T>
void BindGlobal(Varn::Lua& lua, const char* name, T* object)
{
    luabind::object globals = luabind::globals(lua.GetState());
    if (object != nullptr)
        globals[name] = object;
    else
        globals[name] = luabind::object();
}
} // namespace

void GameLogicStage::InitLua()
{
    Varn::Lua* lua = m_world != nullptr ? m_world->GetLua() : nullptr;
    if (lua == nullptr || lua->GetState() == nullptr)
        return;
    lua_State* state = lua->GetState();

    // The classes, in a fixed order: a later class may name an earlier one.
    LuaApi::RegisterServiceClasses(*lua);
    LuaManager::RegisterLuaApi(*lua);
    Varn::LuaStateMachine::RegisterLua(state);
    Varn::LuaTimer::RegisterLua(state);
    Varn::LuaDatabase::RegisterLua(state);
    RegisterLuaComp(state);
    LuaApi::RegisterMissionBlockClasses(*lua);
    LuaGlobalMsg::RegisterLua(*lua);
    LuaEntityMsg::RegisterLua(*lua);
    CameraAnimationEndedMsg::RegisterLua(*lua);
    CameraSplineEndedMsg::RegisterLua(*lua);
    WaveStartedMsg::RegisterLua(*lua);
    WaveEndedMsg::RegisterLua(*lua);
    InputMsg::RegisterLua(*lua);
    PathBlockedLaserFenceMsg::RegisterLua(*lua);
    TowerBuildNoMoneyMsg::RegisterLua(*lua);
    PathBlockedForcedLaserFenceMsg::RegisterLua(*lua);
    PathBlockedTowerMsg::RegisterLua(*lua);
    PathLengthMsg::RegisterLua(*lua);
    PlayerAttakersEscapeMsg::RegisterLua(*lua);
    DialogEndMsg::RegisterLua(*lua);
    HudControlsClosedMsg::RegisterLua(*lua);
    PathBlockedChunksMsg::RegisterLua(*lua);
    TowerInDangerMsg::RegisterLua(*lua);
#if VARN_COVERAGE
    // Before the service objects take their classes' global names.
    CountScriptCalls(state);
#endif

    BindGlobal(*lua, "MsgSystem", m_world->GetLuaManager());
    BindGlobal(*lua, "AimService", m_world->GetAimService());
    BindGlobal(*lua, "AnimationService", GetAnimationService());
    BindGlobal(*lua, "BehaviorService", GetBehaviorService());
    BindGlobal(*lua, "DamageService", m_world->GetDamageService());
    BindGlobal(*lua, "EffectService", m_world->GetEffectService());
    BindGlobal(*lua, "MissionService", m_world->GetMissionService());
    BindGlobal(*lua, "PlayerService", GetPlayerService());
    BindGlobal(*lua, "CameraService", GetCameraService());
    BindGlobal(*lua, "EntityService", GetEntityService());
    BindGlobal(*lua, "MoveService", GetMoveService());
    BindGlobal(*lua, "FindService", GetFindService());
    BindGlobal(*lua, "WeaponService", GetWeaponService());
    BindGlobal(*lua, "SoundService", GetSoundService());
    BindGlobal(*lua, "LogService", GetLogService());
    BindGlobal(*lua, "TeamService", GetTeamService());
    BindGlobal(*lua, "BossMovementService", GetBossMovementService());
    BindGlobal(*lua, "GuiService", GetGuiService());
    LuaApi::BindClockAndInvalidId(*lua);

    LuaApi::RunFrameworkScripts(*lua);
}
} // namespace Tarvik
