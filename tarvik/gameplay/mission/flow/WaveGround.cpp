#include "tarvik/gameplay/mission/flow/WaveGround.h"

#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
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

bool IsDynamicWaveId(const Varn::UtfString& selfId)
{
    const std::string id(selfId.c_str(), selfId.size());
    return id.substr(0, id.find('#')) == "DYNAMIC_PATH";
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

void WaveGround::LogGround(const std::string& text, int32_t line) const
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

void WaveGround::InitWave(World* world)
{
    InitGroundWave(world);
}

void WaveGround::InitGroundWave(World* world)
{
    BaseWave::InitWave(world);
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    Reset();
    RegisterHandler(Varn::GetTypeId<CoreIdMsg>(),
                    [this](Varn::Cms::Message& message) { OnCoreIdMsg(static_cast<CoreIdMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<InjectUnitToWaveMsg>(), [this](Varn::Cms::Message& message)
                    { OnInjectUnitToWaveMsg(static_cast<InjectUnitToWaveMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<UpdatePathMsg>(), [this](Varn::Cms::Message& message)
                    { OnUpdatePathMsg(static_cast<UpdatePathMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<SetGroundWaveParametersMsg>(), [this](Varn::Cms::Message& message)
                    { OnSetGroundWaveParametersMsg(static_cast<SetGroundWaveParametersMsg&>(message)); });
    RegisterFormationsHandler();
    RegisterRemoveUnitHandler();
    if (m_markerName.IsEmpty())
        m_markerName = Varn::IdString("marker/red");
}

void WaveGround::Enter()
{
    m_markerPlaced = !m_displayPath;
    m_skipped = FlowSkipMode();
    if (IsPlaying() && !m_skipped)
    {
        LogGround(std::string("[ENTER] WaveGround ") + m_selfId.c_str(), __LINE__);
        m_missingSpawnPointReported = false;
        Reset();
        Send(GetId(), WaveGroundMessage(new UpdatePathMsg(m_selfId)));
        Post(Varn::Cms::ALL_NODES, WaveGroundMessage(new WaveStartedMsg(m_selfId)));
        CreateEndPoints();
        m_active = true;
    }
    else
    {
        LogGround(std::string("Skipping [ENTER] WaveGround ") + m_selfId.c_str(), __LINE__);
        m_state = FINISHED;
    }
}

void WaveGround::Execute(float dt)
{
    if (m_world != nullptr)
        ProcessDestroyedUnits(*m_world->GetEventManager());
    if (!IsPlaying() || m_skipped)
        return;
    m_timer.elapsed += dt;
    // Below 0 only when a script replaced the entries of the running wave:
    // its counts no longer add up, and it ends as one whose units are gone.
    if (m_remainingUnits <= 0)
    {
        m_state = FINISHED;
        return;
    }
    const uint32_t entries = static_cast<uint32_t>(m_enemies.size());
    if (FlowSkipMode())
    {
        if (m_currentEnemy >= entries)
            return;
        int32_t dropped = 0;
        for (uint32_t i = m_currentEnemy; i < entries; ++i)
            dropped += std::max(m_enemies[i].GetSpawnsLeft(), 0);
        m_currentEnemy = entries;
        m_remainingUnits -= dropped;
    }
    // A script may have left fewer entries than the wave had spawned.
    if (m_currentEnemy >= entries)
        return;

    Enemy& enemy = m_enemies[m_currentEnemy];
    // An entry that spawns nothing (count below 1, missing blueprint) was
    // counted as nothing: it only hands over to the next one.
    if (enemy.GetSpawnsLeft() > 0)
    {
        const bool delayPassed = m_timer.HasRunOut();
        if (delayPassed)
            enemy.Advance(dt);
        if (delayPassed && enemy.IsStarted() && (enemy.IsIntervalElapsed() || !m_spawnedAny))
        {
            if (EnsureSpawnPoint(enemy))
            {
                SpawnGroup(enemy);
                enemy.Spawned();
                m_spawnedAny = true;
            }
        }
    }
    if (enemy.GetSpawnsLeft() <= 0)
    {
        ++m_currentEnemy;
        if (m_currentEnemy == entries)
        {
            for (const Enemy& entry : m_enemies)
                Send(Varn::GetTypeId<Varn::Cms::Node>(),
                     WaveGroundMessage(new CheckLastUnitSpawnedMsg(GetPathName(entry))));
        }
    }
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
    if (!m_missingSpawnPointReported)
    {
        m_missingSpawnPointReported = true;
        Varn::Log((std::string("Wave ") + m_selfId.c_str() + " has no spawn point \"" + m_spawnPoint.c_str() +
                   "\" in the level; its groups due there are counted as gone")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    }
    m_remainingUnits -= std::max(enemy.GetSpawnsLeft(), 0);
    enemy.DropSpawnsLeft();
    return false;
}

void WaveGround::SpawnGroup(Enemy& enemy)
{
    World& world = *m_world;
    Varn::Node* spawnNode = world.GetNode(m_spawnPointEntity);
    const Varn::Math::Transform transform = spawnNode->UpdateAndGetDerivedTransform();

    uint32_t groupSize = 1;
    bool inFormation = false;
    if (enemy.HasFormation())
    {
        groupSize = GetUnitsPerSpawn(enemy);
        // A description of fewer than two offsets makes no formation.
        inFormation = groupSize >= 2;
        if (!inFormation)
            groupSize = 1;
    }
    const Varn::UtfString label = GetGroupLabel();
    const Varn::UtfString pathName = GetPathName(enemy);
    const float speed = (m_flow != nullptr ? m_flow->m_currentUnitMoveHandicap : 1.0f) * m_unitSpeedFactor;
    Varn::UtfString formationName("no_formation");
    uint32_t leader = Varn::Entity::INVALID_ID;

    for (uint32_t n = 0; n < groupSize; ++n)
    {
        const Varn::Entity unit =
            world.CreateRootEntityFromBlueprint(enemy.m_blueprint.GetValue(), transform, 0);
        SetUnitTeam(unit, ENEMY_TEAM);
        const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
        if (Varn::IdComp* id = state->GetOrAdd<Varn::IdComp>(unit))
        {
            id->m_name = Varn::UtfString();
            id->m_group = label;
        }
        MovementComp* movement = state->Get<MovementComp>(unit);
        if (movement != nullptr)
        {
            movement->m_types |= SPAWN_MOVE_TYPES;
            movement->m_speed = speed;
            movement->m_currentSpeed = speed;
        }
        SetUpUnitScript(unit, enemy);
        if (inFormation)
        {
            if (n == 0)
            {
                // Copies: making the leader may move the components of the store.
                const MovementComp* movementSource = state->Get<MovementComp>(unit);
                const AIComp* aiSource = state->Get<AIComp>(unit);
                const TeamComp* teamSource = state->Get<TeamComp>(unit);
                const MovementComp movementTemplate =
                    movementSource != nullptr ? *movementSource : MovementComp();
                const AIComp aiTemplate = aiSource != nullptr ? *aiSource : AIComp();
                const TeamComp teamTemplate = teamSource != nullptr ? *teamSource : TeamComp();
                leader = SpawnFormationLeader(movementSource != nullptr ? &movementTemplate : nullptr,
                                              aiSource != nullptr ? &aiTemplate : nullptr,
                                              teamSource != nullptr ? &teamTemplate : nullptr,
                                              transform.orientation, transform.position, world);
                formationName = m_selfId;
                formationName += std::to_string(unit.id).c_str();
                Post(Varn::GetTypeId<Varn::Cms::Node>(),
                     WaveGroundMessage(new CreateFormationMsg(formationName, enemy.m_formation, unit.id,
                                                              leader, Formation::KIND_GROUND)));
            }
            else
            {
                Post(Varn::GetTypeId<Varn::Cms::Node>(),
                     WaveGroundMessage(
                         new AddToFormationMsg(formationName, unit.id, static_cast<int32_t>(n))));
                ++m_remainingUnits;
                ++m_totalUnits;
            }
            // The leader may have grown the store: look the component up again.
            if (MovementComp* follower = state->Get<MovementComp>(unit))
                follower->m_formationLeader = leader;
        }
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveGroundMessage(new AddUnitToPathMsg(pathName, unit)));
        OnUnitSpawned(unit);
        if (!m_markerPlaced)
        {
            SetMarkerUnit(unit);
            m_markerPlaced = true;
        }
        else
            ClearUnitMarker(unit);
    }
}

void WaveGround::Exit()
{
    if (IsPlaying() && !m_skipped)
    {
        m_active = false;
        RemovePaths();
        LogGround(std::string("[EXIT] WaveGround ") + m_selfId.c_str(), __LINE__);
        Send(Varn::Cms::ALL_NODES, WaveGroundMessage(new WaveEndedMsg(m_selfId)));
    }
    else
        LogGround(std::string("Skipping [EXIT] WaveGround ") + m_selfId.c_str(), __LINE__);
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
    if (IsDynamicWaveId(m_selfId))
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
    if (parameters.waveName != m_selfId)
        return;
    m_enemies.clear();
    SetSpawnPoint(parameters.spawnPoint);
    m_delay = parameters.waveDelay;
    Enemy enemy(parameters.entryDelay, parameters.blueprint, Varn::UtfString(), parameters.thirdName,
                parameters.count, 0.0f, parameters.secondName);
    m_unitSpeedFactor = DEFAULT_UNIT_SPEED_FACTOR;
    enemy.CheckBlueprint(enemy.m_blueprint, m_world);
    if (enemy.GetUnitSpeed() < m_unitSpeedFactor)
        m_unitSpeedFactor = enemy.GetUnitSpeed();
    m_enemies.push_back(enemy);
}
} // namespace Tarvik
