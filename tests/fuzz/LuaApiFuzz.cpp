// Scripts made of calls of the game's Lua API, run with the whole API
// registered, as a downloaded scenario's script could make them: no call may
// crash the process; a bad call may only fail as a Lua error.
//
// The input is read in groups of bytes: a service, one of its methods (or a
// name it does not have), the form of the call, the number of arguments and
// one byte per argument choosing from a table of argument shapes (numbers at
// and past the edges of every parameter type, texts, nil, flags, tables that
// are and are not vectors, functions, other services, a table whose look-ups
// fail). Every chunk runs under a cap on the instructions it may execute.
#include "FuzzOgre.h"
#include "FuzzWorld.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/service/EffectService.h"
#include "varn/entity/component/ArmamentComponents.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/Observer.h"

#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/physics/Physics.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <lua.hpp>
#include <sanitizer/lsan_interface.h>
#include <luabind/object.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Service
{
    const char* name;
    std::vector<const char*> methods;
};

const Service SERVICES[] = {
    {"EntityService",
     {"CreateStateMachine",
      "CreateSequence",
      "CreateAnimationListener",
      "DestroyAnimationListener",
      "DestroySequence",
      "GetData",
      "GetLuaObject",
      "GetEntityByName",
      "GetChild",
      "GetChildren",
      "GetParent",
      "GetName",
      "GetGroup",
      "SetParent",
      "SetName",
      "SetGroup",
      "GetHealth",
      "GetHealthInPercentage",
      "GetMaxHealth",
      "GetPositionX",
      "GetPositionY",
      "GetPositionZ",
      "EnableRegeneration",
      "DisableRegeneration",
      "AddHealthInPercentage",
      "AddHealthInUnits",
      "SetHealth",
      "SetMaxHealth",
      "SetImmortality",
      "SetHealthBarVisible",
      "SetLifeTime",
      "GetLifeTime",
      "CreateLifeTime",
      "RemoveLifeTime",
      "EnableCollisions",
      "EnableCollision",
      "EnableCollisionsByGroup",
      "DisableCollisions",
      "DisableCollision",
      "DisableCollisionsByGroup",
      "AddComponent",
      "RemoveComponent",
      "SpawnEntity",
      "SpawnAirFormation",
      "SpawnAndAttachEntity",
      "SpawnEntities",
      "AttachEntity",
      "DetachEntity",
      "IsAlive",
      "DestroyEntity",
      "RemoveEntity",
      "DissolveEntity",
      "DissolveEntitiesInRadius",
      "RequestDestroyPattern",
      "CreateGroundFormation",
      "SetInitialLuaState",
      "SetInitialDataFloat",
      "SetInitialDataInt",
      "SetInitialDataString",
      "Teleport",
      "SetScale",
      "SetPosition",
      "SetOrientation",
      "SetWorldOrientation",
      "GetAngleTo",
      "GetAngleBetween",
      "GetDistanceBetween",
      "GetDistance2DBetween",
      "HasInArc",
      "ChangePhysicsGroupId",
      "ChangeType",
      "CompareType",
      "GetType",
      "GetBlueprintName",
      "ChangeMesh",
      "ChangeMaterial",
      "GetOverridenMaterial",
      "SetAmmoDef",
      "CullNavMeshUnderEntity",
      "SetVisible",
      "SetGraphicsUniform",
      "ResetPathPlanner",
      "ActivateWreck",
      "ActivatePropWreck",
      "ActivateFallingDownWreck",
      "ChangeToDynamic",
      "AddSeparationRegion",
      "RemoveSeparationRegion",
      "ActivateGhostArea",
      "DeactivateGhostArea",
      "CheckTriggerIntersection",
      "RemoveChildOwnership"}},
    {"MissionService",
     {"IsCoreWeaponActive",
      "IsCoreShockWaveDamageActive",
      "GetCoreId",
      "SpawnCore",
      "SpawnSpaceships",
      "GetSpaceshipSpawnPointX",
      "GetSpaceshipSpawnPointY",
      "GetSpaceshipSpawnPointZ",
      "SwitchToGhostMode",
      "SwitchToFighterMode",
      "UnitExists",
      "CreateLaserFence",
      "CheckLaserFence",
      "SetGroundWaveParameters",
      "SetAirWaveParameters",
      "SetLightAmbient",
      "SetLightDiffuse",
      "SetLightSpecular",
      "SetLightDirection",
      "LockTowers",
      "UnlockTowers",
      "IsTowerLocked",
      "CreateInfluence",
      "UpgradeInfluence",
      "AllowActions",
      "DisallowActions",
      "IsActionAllowed",
      "AddGameRule",
      "RemoveGameRule",
      "MissionSucceed",
      "MissionFailed",
      "RestoreAllPermissions",
      "RestoreStorePermissions",
      "GetLevelName",
      "GetCurrentDifficulty",
      "UpdateAllPaths",
      "SellTower",
      "RefundTower",
      "RewindStart",
      "RewindStop",
      "StopMissionFlow",
      "SetChunkAsFinished",
      "InformAboutPathDistanceStart",
      "InformAboutPathDistanceStop",
      "UnlockAchievement",
      "ShowWavePath",
      "HideWavePath",
      "RecordEvent",
      "ActivateNextRewardPool",
      "ActivateRewards",
      "IsNightMode",
      "SetNightMode",
      "GetMissionMedal",
      "CanPlayDialog",
      "PlayingDialog",
      "IsInIntermission"}},
    {"PlayerService",
     {"GetPlayersCount",
      "GetSpaceshipEntByPlayerId",
      "GetPlayerIdBySpaceshipEnt",
      "GetPlayerColor",
      "GetSpaceship",
      "GetSpaceships",
      "GetAllTowers",
      "GetTowersInRadius",
      "GetNearestSpaceship",
      "GetNearestSpaceshipInRange",
      "GetNearestSpaceshipMode",
      "GetNearestSpaceshipModeInRange",
      "GetSpaceshipMode",
      "AddMoney",
      "AddMoneyForAll",
      "SetMoney",
      "SetMoneyForAll",
      "GetMoney",
      "RespawnSpaceship",
      "TeleportToSpawn",
      "RespawnSpaceships",
      "SetSpaceshipSpawnPoint",
      "SwitchToBuild",
      "SwitchToFight",
      "IsPlayerMoving",
      "SetSelectorTarget",
      "SetSelectorVisible",
      "EnablePlayerInputs",
      "EnablePlayerInput",
      "DisablePlayerInput",
      "DisablePlayerInputs",
      "SetPermission",
      "SetPermissions",
      "GetPermission",
      "SetTowerSelectable",
      "ShowCustomCooldown"}},
    {"MoveService",
     {"StartMove",
      "StopMove",
      "SetSpeed",
      "SetGravity",
      "GetSpeed",
      "GetMaxSpeed",
      "SetAngleSpeed",
      "SetAcceleration",
      "SetRandomTargetPoint",
      "SetHomingTarget",
      "GetHomingTarget",
      "GetAngleSpeed",
      "IsMoving",
      "ChangeSpline",
      "ChangeLocalSpline",
      "AddUnitToSpline",
      "ShowSpline",
      "HideSpline",
      "HasPathEnd",
      "IsJumping",
      "IsCrawling",
      "SetMoveType",
      "DistanceToTarget",
      "UpdateOrientation",
      "IsMoveTypeOn",
      "JumpFinished",
      "FindArtillerySpot",
      "FindSpot",
      "JumpStart",
      "JumpIncoming",
      "RotateToTarget",
      "OutOfControl",
      "OutOfControlWithNoise",
      "HelicopterDown",
      "FighterDown",
      "RocketDown",
      "MoveTo",
      "MoveStraightTo",
      "HasFormation",
      "RemoveUnitFromFormation",
      "BackToPath",
      "ClearAllMoveTypes",
      "SetMaxSpeed",
      "SetCurrentSpeed",
      "WreckExplosionForce",
      "SetMoveManual",
      "EscapePlayerAttackers",
      "GoingToDeploy",
      "DeployEnd",
      "AddWatchUnitMovement"}},
    {"BossMovementService",
     {"InitBossMovement", "RemoveBossMovement", "SetNodeAnimationMovement", "ShowPath", "HidePath",
      "RequestBossPath", "AcceptPath", "RejectPath"}},
    {"CameraService",
     {"FollowPlayers", "FollowEntity", "FollowSpline", "FollowNodeAnimation", "Teleport", "SetCameraLimits",
      "HasEntityInFrustum", "SetPlayerCameraOffset", "SetSplitScreenPlayerCameraOffset",
      "GetPlayerCameraOffset", "GetCameraLookAtTarget", "GetSplitScreenPlayerCameraOffset"}},
    {"DamageService", {"AddDamage"}},
    {"EffectService",
     {"SpawnEffect", "SpawnEffects", "SpawnDelayedEffect", "SpawnDelayedEffects", "AttachEffect",
      "AttachEffects", "AttachDelayedEffect", "AttachDelayedEffects", "DetachEffect", "DestroyEffect",
      "DestroyEffectsByBlueprint", "DestroyEffectsByAttachment", "DestroyEffectsByType", "HasEffect"}},
    {"FindService",
     {"FindEntityByName",
      "FindEntityByGroup",
      "FindEntityByType",
      "FindEntityByBlueprint",
      "FindEntityByNameInDistance",
      "FindEntityByGroupInDistance",
      "FindEntityByTypeInDistance",
      "FindEntityByBlueprintInDistance",
      "FindEntityByNameInDistanceRange",
      "FindEntityByGroupInDistanceRange",
      "FindEntityByTypeInDistanceRange",
      "FindEntityByBlueprintInDistanceRange",
      "FindNextEntityByName",
      "FindNextEntityByGroup",
      "FindNextEntityByType",
      "FindNextEntityByBlueprint",
      "FindEntitiesByGroupInRadius",
      "FindEntitiesByTypeInRadius",
      "FindEntitiesByBlueprintInRadius",
      "FindEntitiesByName",
      "FindEntitiesByGroup",
      "FindEntitiesByType",
      "FindEntitiesByBlueprint"}},
    {"GuiService",
     {"Show", "ShowSpecific", "ShowScalable", "Hide", "ShowCutsceneStripes", "HideCutsceneStripes",
      "ShowMarker", "HideMarker", "StartAnimation", "StopAnimation", "Set", "ShowHud", "HideHud",
      "ShowDialog", "HideDialog", "HighlightMoneyBar", "ShowControlsScreen", "QueueDebugLabel",
      "ShowSurvivalStartup"}},
    {"LogService", {"Log"}},
    {"SoundService",
     {"Play", "Stop", "GetSoundDuration", "ChangePlaylist", "SetMusicVolume", "SetEarsMode",
      "IsRuntimeFreqRatioControlEnabled"}},
    {"TeamService", {"GetTeam", "SetTeam", "IsInTheSameTeam"}},
    {"WeaponService",
     {"StartShoot", "StartShootInRange", "StartShootInSight", "StartShootOnAim", "StopShoot", "IsShooting",
      "IsBusy", "IsCooldownActive", "ResetWeapon", "GetWeaponNames"}},
    // The bridge's classes, without instances: calls through the class.
    {"UpdateLuaSystem",
     {"SendGlobalMsg", "SendGlobalDelayedMsg", "SendEntityMsg", "SendEntityDelayedMsg", "RegisterHandler",
      "UnregisterHandler"}},
    {"DamageMsg", {"GetEntityId", "GetDamageValue", "GetDamageType", "GetType"}},
    {"PathBossDataMsg", {"GetEntityId", "GetAngle", "GetDistance", "GetDirection", "GetBossDistance"}},
    {"AimService", {"StartAiming", "StartAimingTarget", "StopAiming", "StartSearching", "StartResetting"}},
    {"AnimationService",
     {"StartAnim", "StartAnimAt", "StopAnim", "StopAnims", "IsAnimActive", "SetAnimLooped", "StartNodeAnim",
      "StopNodeAnim", "StartBossAnim", "SetBossAnimFactor", "StopBossAnim", "GetAnimDuration",
      "GetNodeAnimDuration", "GetBossAnimDuration"}},
    {"BehaviorService",
     {"EnableBehaviors", "DisableBehaviors", "SetCurrentBehavior", "FireBroadcastEvent", "FireEvent",
      "EnableHealing", "DisableHealing"}},
    // Blocks of a mission flow, each with an object of the block script.
    {"MissionStartBlock",
     {"SetFinished", "CreateStateMachine", "CreateSequence", "GetData", "RegisterHandler",
      "UnregisterHandler"}},
    {"MissionEndBlock",
     {"SetFinished", "CreateStateMachine", "CreateSequence", "GetData", "RegisterHandler",
      "UnregisterHandler"}},
    {"ObserverBlock",
     {"SetFinished", "CreateStateMachine", "CreateSequence", "GetData", "RegisterHandler",
      "UnregisterHandler"}},
    {"IntermissionBlock",
     {"SetFinished", "CreateStateMachine", "CreateSequence", "GetData", "RegisterHandler",
      "UnregisterHandler"}},
    // The message bridge of a world whose entities 5 and 6 run scripts, the
    // state machine and the timer of entity 5, and what a wreck does to the
    // records (entity 6 only: the machine and the timer given to the chunk
    // must outlive it).
    {"MsgSystem",
     {"SendGlobalMsg", "SendGlobalDelayedMsg", "SendEntityMsg", "SendEntityDelayedMsg", "RegisterHandler",
      "UnregisterHandler"}},
    {"Machine", {"AddState", "ChangeState", "DeleteState", "GetState", "GetCurrentState"}},
    {"Timer", {"RegisterInterrupt", "Start", "Stop", "Reset", "ResetAndStop"}},
    {"Records", {"Remove", "Add"}},
};

const char* const ARGUMENTS[] = {
    "0",
    "1",
    "-1",
    "7",
    "4294967295",
    "4294967296",
    "2^31",
    "-2^31 - 1",
    "2^53",
    "2^63",
    "2^64",
    "-2^63",
    "1e308",
    "-1e308",
    "0/0",
    "1/0",
    "-1/0",
    "0.5",
    "-0.5",
    "''",
    "'x'",
    "'camera'",
    "'PP_MOVEMENT|PP_BUILD_MODE'",
    "'|||'",
    "string.rep('n', 4096)",
    "'\\0a'",
    "nil",
    "true",
    "false",
    "{}",
    "{1, 2, 3}",
    "{x = 1, y = 2, z = 3}",
    "{1, 0, 0, 0}",
    "{w = 1, x = 0, y = 0, z = 1}",
    "{1, 2}",
    "{'a', 'b', 'c'}",
    "{x = 0/0, y = 1e308, z = -1}",
    "setmetatable({1, 2, 3}, {__index = function() error('index') end})",
    "function() end",
    "print",
    "coroutine.create(function() end)",
    "INVALID_ID",
    "PP_BUILD_MODE",
    "M_GOLD",
    "ENEMY_TEAM",
    "FORWARD",
    "AREA_DAMAGE",
    "EntityService",
    "MoveService",
    "SoundService",
    "GetLogicTime()",
    "'OnTowerSelected'",
    "'OnTowerBuild'",
    "'OnGlobalMsg'",
    "'OnMissionSuccess'",
    "'WindEvent'",
    "'DamageEvent'",
    "'HealthComp'",
    "ObserverBlock",
    "5",
    "6",
    "16777221",
    "string.rep('n', 1048576)",
    "'OnTick'",
    "'run'",
    "'rest'",
    "{enter = 'OnTick', execute = 'OnTick', exit = 'OnTick', from = '*'}",
    "{enter = 'OnTick', from = 'run,rest'}",
    "Machine",
    "Timer",
    "MsgSystem",
    "-1e-30",
    "live",
    "'units/fuzz_drone'",
    "'units/fuzz_shot'",
};

// Appends "S" (the service global), "S.M" or a name S lacks.
std::string MethodOf(const Service& service, uint8_t pick)
{
    if (service.methods.empty() || pick == 255)
        return std::string(service.name) + ".NoSuchMethod";
    return std::string(service.name) + "." + service.methods[pick % service.methods.size()];
}

std::string Source(const uint8_t* data, size_t size)
{
    std::string source;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size)
    {
        const Service& service = SERVICES[next() % std::size(SERVICES)];
        const std::string method = MethodOf(service, next());
        const uint8_t form = next() % 6;
        const uint8_t count = next() % 11;
        std::string arguments;
        for (uint8_t i = 0; i < count; ++i)
            arguments += std::string(", ") + ARGUMENTS[next() % std::size(ARGUMENTS)];
        const std::string self = service.name;
        switch (form)
        {
        case 0: // Protected calls with every leading part of the arguments.
            source += "do local a = {n = " + std::to_string(count) + arguments +
                      "} for n = 0, a.n do pcall(" + method + ", " + self + ", unpack(a, 1, n)) end end\n";
            break;
        case 1: // An unprotected call: an error ends the chunk.
            source += method + "(" + self + arguments + ")\n";
            break;
        case 2: // Another object, or none, as self.
            source += "pcall(" + method + arguments + ")\n";
            break;
        case 3: // The result kept and walked; a number is kept for later calls.
            source += "do local ok, r = pcall(" + method + ", " + self + arguments +
                      ") if type(r) == 'table' then for k, v in pairs(r) do last = tostring(v) end end "
                      "if type(r) == 'number' then live = r end end\n";
            break;
        case 4: // The object as text, and reaching past the methods.
            source += "last = tostring(" + self + ") pcall(function() return " + self + ".x end)\n";
            break;
        default: // Writing into the object or its class.
            source += "pcall(function() " + self + ".field = 1 end)\n";
            break;
        }
    }
    return source;
}

// The cap on instructions: the engine's own hook (time and stack checks)
// still runs on every event; past the cap every instruction fails, so that
// a script catching the error cannot go on.
constexpr int CAP_STEP = 100;
constexpr long CAP_INSTRUCTIONS = 200000;
lua_Hook g_engineHook = nullptr;
long g_instructionsLeft = 0;

void CapHook(lua_State* state, lua_Debug* event)
{
    if (g_engineHook != nullptr)
        g_engineHook(state, event);
    if (event->event != LUA_HOOKCOUNT)
        return;
    g_instructionsLeft -= CAP_STEP;
    if (g_instructionsLeft < 0)
    {
        lua_sethook(state, &CapHook, LUA_MASKCALL | LUA_MASKCOUNT, 1);
        luaL_error(state, "instruction cap reached");
    }
}

template <class T>
void Bind(lua_State* state, std::vector<Varn::IntrusivePtr<Varn::RefCounter>>& keep, const char* name,
          T* object)
{
    keep.emplace_back(object);
    luabind::globals(state)[name] = object;
}

// The script every block of a run gets: its callbacks and handlers reach
// what the run's chunk left behind.
const char BLOCK_SCRIPT[] =
    "local C = {}\nC.__index = C\n"
    "function C:create() return setmetatable({}, C) end\n"
    "function C:init() self.n = 0 end\n"
    "function C:OnEnter() self.n = self.n + 1 end\n"
    "function C:OnExecute() self.n = self.n + 1 if type(onExecute) == 'function' then "
    "onExecute(self) end end\n"
    "function C:OnExit() last = self.n end\n"
    "function C:OnTowerSelected(m) last = m:GetTowerId() end\n"
    "function C:OnGlobalMsg(m) last = tostring(m) end\n"
    "return C\n";

// The script of the scripted entities: its callbacks reach what the run's
// chunk left behind, from inside the manager's update.
const char ENTITY_SCRIPT[] =
    "local E = {}\nE.__index = E\n"
    "function E:create() return setmetatable({ n = 0 }, E) end\n"
    "function E:init() if type(onInit) == 'function' then onInit(self) end end\n"
    "function E:OnTick(x) self.n = self.n + 1 if type(onTick) == 'function' then onTick(self, x) end end\n"
    "function E:OnGlobalMsg(m) last = tostring(m) end\n"
    "return E\n";

Tarvik::LuaManager* g_manager = nullptr;
// The world the find, mission and player services search: entities 1 to
// 12 or so, named, grouped, typed and of blueprints, in the octree. Its
// entities are never changed by the services' calls, so it lives for the
// whole run.
Tarvik::World* g_world = nullptr;

void MakeWorld()
{
    Varn::WorldSetup setup;
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(-100.0f, -100.0f, -100.0f),
                                             Varn::Math::Vector3<float>(100.0f, 100.0f, 100.0f));
    Tarvik::SceneParams params;
    params.m_boundingBox = setup.worldBox;
    const __lsan::ScopedDisabler keptForGood;
    g_world = Varn::IntrusivePtr<Tarvik::World>(new Tarvik::World(setup, params)).Detach();
    g_world->Init();
    static const char* const names[] = {"a", "b", "a", "core"};
    static const char* const types[] = {"air_unit", "ground_unit", "air_unit|tower", "wreck"};
    Varn::EntitiesState& state = *g_world->GetEntitiesState();
    for (int i = 0; i < 12; ++i)
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(static_cast<float>(i % 4) * 5.0f, static_cast<float>(i / 4) * 5.0f, 0.0f);
        const Varn::Entity entity = g_world->CreateRootNodeEntity(at);
        if (i % 3 != 2)
        {
            Varn::IdComp* id = state.GetOrAdd<Varn::IdComp>(entity);
            id->m_name = names[i % 4];
            id->m_group = i % 2 == 0 ? "even" : "odd";
        }
        if (i % 4 != 3)
            state.GetOrAdd<Varn::BlueprintComp>(entity)->m_blueprint = i % 2 == 0 ? "bp" : "units/other";
        if (i % 5 != 4)
            state.GetOrAdd<Tarvik::TypeComp>(entity)->m_types = Tarvik::TypeIds::GetMask(Varn::UtfString(types[i % 4]));
        if (i % 6 != 5)
            g_world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(entity).SetLocalAabb(
                Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(0.5f, 0.5f, 0.5f)));
    }
    g_world->GetBoundsManager()->Update();
    g_world->GetEntityOctree()->Update();
}

// The world the entity and move services change: units that fly, carry
// health and teams, a shot, a unit whose script makes wrecks. Made once;
// emptied and filled again for every input, so no input sees what the one
// before it left.
const char UNIT_BLUEPRINTS[] = R"(
EntityBlueprint
{
	name "units/fuzz_drone"
	MovementComp
	{
		speed "5"
		unit_size "2"
		types "seek"
	}
	TypeComp
	{
		type "air_unit"
	}
	TeamComp
	{
		team "4"
	}
	HealthComp
	{
		health "60"
		max_health "60"
	}
	LuaDescComp
	{
		script "fuzz_entity.lua"
	}
}
EntityBlueprint
{
	name "units/fuzz_tank"
	MovementComp
	{
		speed "2"
		unit_size "3"
		types "ground"
	}
	TypeComp
	{
		type "ground_unit"
	}
	HealthComp
	{
		health "0"
		max_health "0"
	}
}
EntityBlueprint
{
	name "units/fuzz_shot"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			collision_3d_diameter "0.2"
		}
	}
}
)";

VarnFuzz::BlueprintSlot* g_unitBlueprints = nullptr;
Tarvik::World* g_unitWorld = nullptr;

void TickUnitWorld()
{
    g_unitWorld->GetEntityManager()->PublishDestroyed(*g_unitWorld->GetEventManager());
    g_unitWorld->Update(0.033);
    g_unitWorld->GetPhysics()->ProcessDestroyedEntities();
}

void FillUnitWorld()
{
    Varn::Vector<Varn::Entity> all;
    g_unitWorld->GetEntitiesState()->GetAllEntities(all);
    for (const Varn::Entity entity : all)
        if (g_unitWorld->IsEntityAlive(entity))
            g_unitWorld->DestroyEntity(entity);
    TickUnitWorld();
    static const char* const blueprints[] = {"units/fuzz_drone", "units/fuzz_tank", "units/fuzz_shot"};
    for (int i = 0; i < 9; ++i)
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(10.0f + static_cast<float>(i % 3) * 6.0f,
                                                 10.0f + static_cast<float>(i / 3) * 6.0f, 5.0f);
        g_unitWorld->CreateRootEntityFromBlueprint(Varn::IdString(blueprints[i % 3]).GetValue(), at, 0);
    }
    TickUnitWorld();
}

// Records:Remove(id) and Records:Add(id), for entity 6 only.
int RemoveRecord(lua_State* state)
{
    if (luaL_checknumber(state, 2) == 6.0 && g_manager != nullptr)
        g_manager->RemoveEntity(6);
    return 0;
}

int AddRecord(lua_State* state)
{
    if (luaL_checknumber(state, 2) == 6.0 && g_manager != nullptr)
    {
        Tarvik::LuaDescComp desc;
        desc.m_script = Varn::IdString("fuzz_entity.lua");
        desc.m_initialState = Varn::IdString("run");
        g_manager->AddEntityFromDesc(6, desc);
    }
    return 0;
}

template <class Block>
Varn::IntrusivePtr<Block> MakeBlock(Varn::Lua& lua, const char* kind)
{
    Varn::IntrusivePtr<Block> block(new Block());
    block->m_selfId = kind;
    block->m_script = "fuzz_block.lua";
    block->RegisterGlobalMsgHandler();
    block->CreateScript(&lua, kind);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    const std::string& dir = VarnFuzz::StartOgre("fuzz_lua_api", {"fuzz_block.lua", "fuzz_entity.lua"});
    if (!VarnFuzz::WriteFile(dir + "/fuzz_block.lua", BLOCK_SCRIPT, sizeof(BLOCK_SCRIPT) - 1) ||
        !VarnFuzz::WriteFile(dir + "/fuzz_entity.lua", ENTITY_SCRIPT, sizeof(ENTITY_SCRIPT) - 1))
        std::abort();
    static Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(1));
    Varn::LuaScriptManager::CreateInstance(worker);
    Varn::LuaScriptManager::CreateScript("fuzz_block.lua");
    Varn::LuaScriptManager::CreateScript("fuzz_entity.lua");
    MakeWorld();
    g_unitBlueprints = new VarnFuzz::BlueprintSlot();
    Varn::MemoryStream text;
    VarnFuzz::Fill(text, reinterpret_cast<const uint8_t*>(UNIT_BLUEPRINTS), sizeof(UNIT_BLUEPRINTS) - 1);
    VarnFuzz::Require(g_unitBlueprints->Get()->LoadStream(text));
    g_unitWorld = VarnFuzz::MakeKeptWorld(*g_unitBlueprints);
    return 0;
}

namespace
{
// The blocks after the chunk: their callbacks, their machines and sequences,
// and the messages of their registered handlers.
void DriveBlocks(std::initializer_list<Tarvik::LuaChunk*> blocks)
{
    for (Tarvik::LuaChunk* block : blocks)
    {
        block->Enter();
        block->Execute(0.5f);
        for (uint32_t event = 0; event <= 6; event += 3)
        {
            Tarvik::TowerSelectorEventMsg selected(event + 2, 9);
            block->HandleMessage(selected);
        }
        Tarvik::TowerBuildMsg built(4);
        block->HandleMessage(built);
        Tarvik::LuaGlobalMsg global("OnMissionSuccess", luabind::object());
        block->HandleMessage(global);
        block->Execute(2.0f);
        block->Exit();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source = Source(data, size);

    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    VarnFuzz::Require(lua->GetState() != nullptr);
    lua->SetMemoryBudget(size_t(64) << 20);
    lua->SetTimeBudget(2000);
    lua_State* state = lua->GetState();

    // The game's API as the local server registers it, the world's parts
    // absent (so no instance of the message bridge) but for the small world
    // the find, mission and player services search and the units' world the
    // entity and move services change.
    Tarvik::LuaApi::RegisterServiceClasses(*lua);
    Tarvik::LuaManager::RegisterLuaApi(*lua);
    Varn::LuaStateMachine::RegisterLua(state);
    Varn::LuaTimer::RegisterLua(state);
    Varn::LuaDatabase::RegisterLua(state);
    Tarvik::LuaGlobalMsg::RegisterLua(*lua);
    Tarvik::LuaEntityMsg::RegisterLua(*lua);
    std::vector<Varn::IntrusivePtr<Varn::RefCounter>> services;
    Bind(state, services, "AimService", new Tarvik::AimService(nullptr));
    Bind(state, services, "AnimationService", new Tarvik::AnimationService(nullptr));
    Bind(state, services, "BehaviorService", new Tarvik::BehaviorService(nullptr));
    Bind(state, services, "DamageService", new Tarvik::DamageService(nullptr));
    Bind(state, services, "EffectService", new Tarvik::EffectService(nullptr));
    Bind(state, services, "MissionService", new Tarvik::MissionService(g_world));
    Bind(state, services, "PlayerService", new Tarvik::PlayerService(g_world));
    Bind(state, services, "CameraService", new Tarvik::CameraService(nullptr));
    FillUnitWorld();
    Bind(state, services, "EntityService", new Tarvik::EntityService(g_unitWorld));
    Bind(state, services, "MoveService", new Tarvik::MoveService(g_unitWorld));
    Bind(state, services, "FindService", new Tarvik::FindService(g_world));
    Bind(state, services, "WeaponService", new Tarvik::WeaponService(nullptr));
    Bind(state, services, "SoundService", new Tarvik::SoundService(nullptr, nullptr, nullptr));
    Bind(state, services, "LogService", new Tarvik::LogService(nullptr));
    Bind(state, services, "TeamService", new Tarvik::TeamService(nullptr));
    Tarvik::BossMovementService* bossService = new Tarvik::BossMovementService(nullptr);
    Bind(state, services, "BossMovementService", bossService);
    Tarvik::GuiService* guiService = new Tarvik::GuiService(nullptr, nullptr);
    Bind(state, services, "GuiService", guiService);
    Tarvik::LuaApi::BindClockAndInvalidId(*lua);
    Tarvik::LuaApi::RegisterMissionBlockClasses(*lua);
    Varn::IntrusivePtr<Tarvik::MissionStart> start = MakeBlock<Tarvik::MissionStart>(*lua, "mission_start");
    Varn::IntrusivePtr<Tarvik::MissionEnd> end = MakeBlock<Tarvik::MissionEnd>(*lua, "mission_end");
    Varn::IntrusivePtr<Tarvik::Observer> observer = MakeBlock<Tarvik::Observer>(*lua, "observer");
    Varn::IntrusivePtr<Tarvik::Intermission> intermission =
        MakeBlock<Tarvik::Intermission>(*lua, "intermission");
    luabind::globals(state)["MissionStartBlock"] = start.get();
    luabind::globals(state)["MissionEndBlock"] = end.get();
    luabind::globals(state)["ObserverBlock"] = observer.get();
    luabind::globals(state)["IntermissionBlock"] = intermission.get();

    // The bridge: two scripted entities, made and started by an update; the
    // second gets its own looping timer (its "OnTick" may remove or re-add
    // the record from inside the update).
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<Tarvik::LuaManager> manager(new Tarvik::LuaManager(nullptr, lua));
    router->RegisterNode(manager.get());
    // The boss and GUI services' messages reach a boss system without a
    // world, and come back to it delayed.
    Varn::IntrusivePtr<Tarvik::BossMovementSystem> bosses(new Tarvik::BossMovementSystem(nullptr));
    router->RegisterNode(bosses.get());
    router->RegisterNode(bossService);
    router->RegisterNode(guiService);
    g_manager = manager.get();
    Tarvik::LuaDescComp desc;
    desc.m_script = Varn::IdString("fuzz_entity.lua");
    desc.m_initialState = Varn::IdString("run");
    manager->AddEntityFromDesc(5, desc);
    manager->AddEntityFromDesc(6, desc);
    manager->Update(0.0f, 0.0f, 0);
    Tarvik::LuaInstance* five = manager->FindInstance(5);
    Tarvik::LuaInstance* six = manager->FindInstance(6);
    VarnFuzz::Require(five != nullptr && six != nullptr);
    Varn::LuaStateMachine* machine = five->CreateStateMachine();
    Varn::LuaTimer* timer = five->CreateSequence(true, 0.25f);
    Varn::LuaTimer* sixTimer = six->CreateSequence(true, 0.0f);
    VarnFuzz::Require(machine != nullptr && timer != nullptr && sixTimer != nullptr);
    sixTimer->RegisterInterrupt(0.0f, "OnTick");
    sixTimer->Start();
    luabind::globals(state)["MsgSystem"] = manager.get();
    luabind::globals(state)["Machine"] = machine;
    luabind::globals(state)["Timer"] = timer;
    lua_newtable(state);
    lua_pushcfunction(state, &RemoveRecord);
    lua_setfield(state, -2, "Remove");
    lua_pushcfunction(state, &AddRecord);
    lua_setfield(state, -2, "Add");
    lua_setglobal(state, "Records");

    const int top = lua_gettop(state);
    {
        Varn::Lua::TimedCall timed(state);
        g_engineHook = lua_gethook(state);
        g_instructionsLeft = CAP_INSTRUCTIONS;
        lua_sethook(state, &CapHook, LUA_MASKCALL | LUA_MASKCOUNT, CAP_STEP);
        if (luaL_loadbuffer(state, source.data(), source.size(), "=fuzz_api.lua") == 0)
            lua_pcall(state, 0, 0, 0);
        lua_settop(state, top);
    }
    DriveBlocks({start.get(), end.get(), observer.get(), intermission.get()});
    // The bridge's steps: machines and timers with dt, then what was sent.
    {
        Varn::Lua::TimedCall timed(state);
        g_instructionsLeft = CAP_INSTRUCTIONS;
        lua_sethook(state, &CapHook, LUA_MASKCALL | LUA_MASKCOUNT, CAP_STEP);
        for (float dt : {0.1f, 0.5f, 0.0f, 2.0f})
        {
            manager->Update(dt, dt, 0);
            router->Update(dt);
            bosses->Update(dt, dt, 0);
        }
        // The units' world runs what the calls left: moves, wrecks, shots.
        for (int tick = 0; tick < 3; ++tick)
            TickUnitWorld();
        lua_settop(state, top);
    }
    g_engineHook = nullptr;
    router->UnregisterNode(guiService);
    router->UnregisterNode(bossService);
    router->UnregisterNode(bosses.get());
    router->UnregisterNode(manager.get());
    g_manager = nullptr;

    // Whatever the script did, the state goes on.
    Varn::MemoryStream again;
    const std::string probe = "return 6 * 7";
    VarnFuzz::Fill(again, reinterpret_cast<const uint8_t*>(probe.data()), probe.size());
    luabind::object result;
    lua->LoadChunk(result, again, Varn::IdString("after.lua"));
    VarnFuzz::Require(result.is_valid() && luabind::type(result) == LUA_TNUMBER);
    VarnFuzz::Require(lua_gettop(state) == top);
    return 0;
}
