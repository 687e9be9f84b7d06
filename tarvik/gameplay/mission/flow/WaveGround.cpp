#include "tarvik/gameplay/mission/flow/WaveGround.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> WaveGroundMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}
} // namespace

WaveGround::WaveGround()
{
    m_type = WAVE_GROUND;
}

WaveGround::WaveGround(const Varn::UtfString& selfId) : WaveGround()
{
    m_selfId = selfId;
}

WaveGround::WaveGround(const WaveGround& other) : BaseWave(other), m_unitSpeedFactor(other.m_unitSpeedFactor)
{
}

MissionChunk* WaveGround::CopyForSave() const
{
    return new WaveGround(*this);
}

void WaveGround::InitWave(World* world)
{
    BeginInit(world);
    HandleWith(&WaveGround::OnCoreIdMsg);
    HandleWith(&WaveGround::OnInjectUnitToWaveMsg);
    HandleWith(&WaveGround::OnUpdatePathMsg);
    HandleWith(&WaveGround::OnSetGroundWaveParametersMsg);
    RegisterFormationsHandler();
    EndInit("marker/red");
}

void WaveGround::Enter()
{
    if (StartRun("WaveGround", VARN_SOURCE, __LINE__))
        CreateEndPoints();
}

void WaveGround::Execute(float dt)
{
    RunSpawningTick(dt, [this](Enemy& enemy) { return SpawnGroup(enemy); });
}

void WaveGround::OnLastEntryHandedOver()
{
    // Every entry walks a path of its own.
    for (const Enemy& entry : m_enemies)
        Send(Varn::GetTypeId<Varn::Cms::Node>(),
             WaveGroundMessage(new CheckLastUnitSpawnedMsg(GetPathName(entry))));
}

bool WaveGround::EnsureSpawnPoint(Enemy& enemy)
{
    if (m_world == nullptr)
        return false;
    if (m_spawnPointEntity.IsValid() && m_world->GetNode(m_spawnPointEntity) != nullptr)
        return true;
    m_spawnPointEntity = Varn::Entity();
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    if (m_spawnPointEntity.IsValid() && m_world->GetNode(m_spawnPointEntity) != nullptr)
        return true;
    LogDataErrorOnce(m_spawnPlaceReported,
                     std::string("Wave ") + m_selfId.c_str() + " has no spawn point \"" +
                         m_spawnPoint.c_str() + "\" in the level; its groups due there are counted as gone",
                     VARN_SOURCE, __LINE__);
    m_remainingUnits -= std::max(enemy.GetSpawnsLeft(), 0);
    enemy.DropSpawnsLeft();
    return false;
}

bool WaveGround::SpawnGroup(Enemy& enemy)
{
    if (!EnsureSpawnPoint(enemy))
        return false;
    World& world = *m_world;
    Varn::Node* spawnNode = world.GetNode(m_spawnPointEntity);
    const Varn::Math::Transform transform = spawnNode->UpdateAndGetDerivedTransform();

    GroupSpawn group = BeginGroup(enemy);
    const Varn::UtfString label = GetGroupLabel();
    const Varn::UtfString pathName = GetPathName(enemy);
    const float speed = GetMoveHandicap() * m_unitSpeedFactor;
    for (uint32_t n = 0; n < group.size; ++n)
    {
        const Varn::Entity unit = CreateWaveUnit(enemy.m_blueprint.GetValue(), transform, ENEMY_TEAM, label);
        if (MovementComp* movement = world.GetEntitiesState()->Get<MovementComp>(unit))
        {
            movement->m_types |= SPAWN_MOVE_TYPES;
            movement->m_speed = speed;
            movement->m_currentSpeed = speed;
        }
        SetUpUnitScript(unit, enemy);
        PlaceInFormation(group, enemy, unit, n, Formation::KIND_GROUND, 1,
                         [&]()
                         { return SpawnLeaderLike(unit, true, transform.orientation, transform.position); });
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveGroundMessage(new AddUnitToPathMsg(pathName, unit)));
        OnUnitSpawned(unit);
        PlaceMarkerOrClear(unit);
    }
    return true;
}

void WaveGround::Exit()
{
    if (IsPlaying() && !m_skipped)
    {
        m_active = false;
        RemovePaths();
        LogInfo(std::string("[EXIT] WaveGround ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
        Send(Varn::Cms::ALL_NODES, WaveGroundMessage(new WaveEndedMsg(m_selfId)));
    }
    else
        LogInfo(std::string("Skipping [EXIT] WaveGround ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
}

void WaveGround::CreateEndPoints()
{
    if (m_world == nullptr)
        return;
    World& world = *m_world;
    const Varn::IdString blueprint(END_POINT_BLUEPRINT);
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    for (const Enemy& enemy : m_enemies)
    {
        const Varn::Entity endPoint = enemy.GetEndPointEntity();
        if (!endPoint.IsValid())
            continue;
        Varn::Node* node = world.GetNode(endPoint);
        if (node == nullptr)
            continue;
        if (blueprints == nullptr || blueprints->FindByHash(blueprint.GetValue()) == nullptr)
        {
            Varn::Log((std::string("The end-point trigger blueprint ") + END_POINT_BLUEPRINT +
                       " does not exist; wave " + m_selfId.c_str() + " puts down no end point")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            return;
        }
        const Varn::Math::Transform derived = node->UpdateAndGetDerivedTransform();
        Varn::Math::Transform transform;
        transform.position = derived.position;
        transform.orientation = derived.orientation;
        const Varn::Entity trigger = world.CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
        SetUnitTeam(trigger, NEUTRAL_TEAM);
        if (LuaManager* lua = world.GetLuaManager())
        {
            if (LuaInstance* instance = lua->FindInstance(trigger.id))
                instance->GetDatabase().SetString("group", GetGroupLabel());
        }
        m_endPointEntities.push_back(trigger);
    }
}

void WaveGround::DestroyEndPoints()
{
    for (const Varn::Entity entity : m_endPointEntities)
        Post(Varn::GetTypeId<EntitySystem>(), WaveGroundMessage(new RemoveEntityMsg(entity.id)));
    m_endPointEntities.clear();
}

void WaveGround::RemovePaths()
{
    if (!m_pathsRegistered)
        return;
    if (IsInjectedWave())
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveGroundMessage(new RemovePathMsg(m_selfId, m_selfId)));
    for (const Enemy& enemy : m_enemies)
        Send(Varn::GetTypeId<Varn::Cms::Node>(),
             WaveGroundMessage(new RemovePathMsg(GetPathName(enemy), m_selfId)));
    m_pathsRegistered = false;
}

void WaveGround::OnUpdatePathMsg(const UpdatePathMsg& /*message*/)
{
    if (!IsPlaying() || m_skipped)
        return;
    Send(Varn::GetTypeId<Mission>(), WaveGroundMessage(new RequestCoreIdMsg()));
    for (const Enemy& enemy : m_enemies)
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveGroundMessage(new UpdatePathMsg(GetPathName(enemy))));
}

void WaveGround::OnCoreIdMsg(const CoreIdMsg& message)
{
    RegisterEntryPaths(message, m_spawnPointEntity, false, m_unitSpeedFactor);
}

void WaveGround::OnInjectUnitToWaveMsg(const InjectUnitToWaveMsg& message)
{
    TakeInjectedUnit(message, true);
}

void WaveGround::OnSetGroundWaveParametersMsg(const SetGroundWaveParametersMsg& message)
{
    const WaveParameters& parameters = message.m_parameters;
    if (!TakeWaveParameters(parameters))
        return;
    Enemy enemy(parameters.entryDelay, parameters.blueprint, Varn::UtfString(), parameters.thirdName,
                parameters.count, 0.0f, parameters.secondName);
    m_unitSpeedFactor = DEFAULT_UNIT_SPEED_FACTOR;
    enemy.CheckBlueprint(enemy.m_blueprint, m_world);
    if (enemy.GetUnitSpeed() < m_unitSpeedFactor)
        m_unitSpeedFactor = enemy.GetUnitSpeed();
    m_enemies.push_back(enemy);
}
} // namespace Tarvik
