#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/math/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
const MovementComp* WaveBlueprintMovement(const World* world, Varn::IdString blueprint,
                                          bool* blueprintFound = nullptr)
{
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* found =
        blueprints != nullptr ? blueprints->FindByHash(blueprint.GetValue()) : nullptr;
    if (blueprintFound != nullptr)
        *blueprintFound = found != nullptr;
    return found != nullptr ? found->FindComponent<MovementComp>() : nullptr;
}

void LogMissingWaveBlueprint(Varn::IdString blueprint, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log((std::string("This bp ") + blueprint.GetString() + " doeas not exist!!!").c_str(),
                  VARN_SOURCE, line);
}

// The wave's data blocks as the unit's script values: later blocks of a
// name replace earlier ones.
void CopyWaveDataBlocks(const Varn::Vector<DataBlock*>& blocks, Varn::LuaDatabase& database)
{
    for (const DataBlock* block : blocks)
    {
        if (block == nullptr)
            continue;
        switch (block->GetKind())
        {
        case DataBlock::KIND_STRING:
            database.SetString(block->m_key, static_cast<const DataBlockString*>(block)->m_value);
            break;
        case DataBlock::KIND_INT:
            database.SetInt(block->m_key, static_cast<const DataBlockInt*>(block)->m_value);
            break;
        case DataBlock::KIND_FLOAT:
            database.SetFloat(block->m_key, static_cast<const DataBlockFloat*>(block)->m_value);
            break;
        case DataBlock::KIND_RANDOM_STRING:
            for (const DataBlockString& item : static_cast<const DataBlockRandomString*>(block)->m_values)
                database.SetRandomString(item.m_key, item.m_value);
            break;
        default:
            break;
        }
    }
}

// A rule of its own kind for the path, so that the blueprint's stays as it is.
Varn::SharedPtr<MovementIgnore> CopyBaseWaveRule(const MovementIgnore& rule)
{
    if (const auto* jump = dynamic_cast<const MovementJumpOver*>(&rule))
        return Varn::MakeShared<MovementJumpOver>(*jump);
    if (const auto* destroy = dynamic_cast<const MovementDestroy*>(&rule))
        return Varn::MakeShared<MovementDestroy>(*destroy);
    if (const auto* pass = dynamic_cast<const MovementPassThrough*>(&rule))
        return Varn::MakeShared<MovementPassThrough>(*pass);
    if (const auto* crawl = dynamic_cast<const MovementCrawlUnder*>(&rule))
        return Varn::MakeShared<MovementCrawlUnder>(*crawl);
    return Varn::MakeShared<MovementIgnore>(rule);
}

Varn::IntrusivePtr<Varn::Cms::Message> WaveBaseMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

// "%.*g" at precision 9, with "inf" and "nan" for the values that are no number.
std::string WavePathFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*g", 9, static_cast<double>(value));
    return text;
}
} // namespace

BaseWave::BaseWave() : m_spawnPoint("no_spawn_point"), m_groupName("universal"), m_playMode("always") {}

// The snapshot's copy: what the flow file and the running wave hold, its
// timer pairs its own with the same values. The formation register, the end-point triggers, the marker
// and the registered paths belong to the running mission.
BaseWave::BaseWave(const BaseWave& other)
    : MissionChunk(other), m_delay(other.m_delay), m_enemies(other.m_enemies),
      m_spawnPoint(other.m_spawnPoint), m_groupName(other.m_groupName), m_displayPath(other.m_displayPath),
      m_percentageUnitsToEndWave(other.m_percentageUnitsToEndWave), m_playMode(other.m_playMode),
      m_spawnPoints(other.m_spawnPoints), m_markerName(other.m_markerName), m_timer(other.m_timer),
      m_currentEnemy(other.m_currentEnemy), m_aliveUnits(other.m_aliveUnits),
      m_remainingUnits(other.m_remainingUnits), m_totalUnits(other.m_totalUnits),
      m_entityManager(other.m_entityManager), m_nodeManager(other.m_nodeManager), m_world(other.m_world),
      m_units(other.m_units), m_spawnPointEntity(other.m_spawnPointEntity), m_spawnedAny(other.m_spawnedAny),
      m_spawnPointReleased(other.m_spawnPointReleased), m_spawnPointReserved(other.m_spawnPointReserved),
      m_reserveInterval(other.m_reserveInterval), m_survivalTimer(other.m_survivalTimer),
      m_warningShown(other.m_warningShown)
{
    for (const Varn::SharedPtr<MovementDestroy>& rule : other.m_movementDestroy)
    {
        if (rule && rule->m_kind == MovementIgnore::KIND_DESTROY)
            m_movementDestroy.push_back(Varn::MakeShared<MovementDestroy>(*rule));
    }
}

BaseWave::~BaseWave() = default;

void BaseWave::InitWave(World* world)
{
    m_world = world;
    m_entityManager = world != nullptr ? world->GetEntityManager() : nullptr;
    m_nodeManager = world != nullptr ? world->GetNodeManager() : nullptr;
}

bool BaseWave::IsPlaying() const
{
    const uint32_t players = m_world != nullptr ? m_world->GetPlayerCount() : 0;
    if (players == 1)
        return m_playMode != "two_players";
    if (players == 2)
        return m_playMode != "one_player";
    return false;
}

bool BaseWave::TakeWaveParameters(const WaveParameters& parameters)
{
    if (parameters.waveName != m_selfId)
        return false;
    m_enemies.clear();
    SetSpawnPoint(parameters.spawnPoint);
    m_delay = parameters.waveDelay;
    return true;
}

bool BaseWave::FlowSkipMode() const
{
    return m_flow != nullptr && m_flow->IsSkipMode();
}

bool BaseWave::IsInjectedWave() const
{
    const std::string id(m_selfId.c_str(), m_selfId.size());
    return id.substr(0, id.find('#')) == "DYNAMIC_PATH";
}

void BaseWave::BeginInit(World* world)
{
    BaseWave::InitWave(world);
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    Reset();
}

void BaseWave::EndInit(const char* defaultMarker)
{
    RegisterRemoveUnitHandler();
    if (m_markerName.IsEmpty())
        m_markerName = Varn::IdString(defaultMarker);
}

void BaseWave::LogInfo(const char* text, const char* source, int32_t line) const
{
    if (Varn::enable_logs)
        Varn::Log(text, source, line);
}

void BaseWave::LogDataError(const char* text, const char* source, int32_t line) const
{
    Varn::Log(text, source, line);
}

void BaseWave::ReportMissingPoint(const char* what, const Varn::UtfString& name, Varn::Entity entity,
                                  const char* source, int32_t line) const
{
    if (!entity.IsValid())
        LogDataError(
            (std::string("Missing ") + what + " : " + name.c_str() + " for wave : " + m_selfId.c_str())
                .c_str(),
            source, line);
}

bool BaseWave::StartRun(const char* kind, const char* source, int32_t line)
{
    m_markerPlaced = !m_displayPath;
    m_skipped = FlowSkipMode();
    if (!IsPlaying() || m_skipped)
    {
        LogInfo((std::string("Skipping [ENTER] ") + kind + " " + m_selfId.c_str()).c_str(), source, line);
        m_state = FINISHED;
        return false;
    }
    LogInfo((std::string("[ENTER] ") + kind + " " + m_selfId.c_str()).c_str(), source, line);
    Reset();
    Send(GetId(), WaveBaseMessage(new UpdatePathMsg(m_selfId)));
    Post(Varn::Cms::ALL_NODES, WaveBaseMessage(new WaveStartedMsg(m_selfId)));
    m_active = true;
    m_spawnPlaceReported = false;
    return true;
}

bool BaseWave::BeginTick(float dt)
{
    if (m_world != nullptr)
        ProcessDestroyedUnits(*m_world->GetEventManager());
    if (!IsPlaying() || m_skipped)
        return false;
    m_timer.elapsed += dt;
    // Below 0 only when a script replaced the entries of the running wave:
    // its counts no longer add up, and it ends as one whose units are gone.
    if (m_remainingUnits <= 0)
    {
        m_state = FINISHED;
        return false;
    }
    return true;
}

void BaseWave::DropUnspawnedInSkipMode()
{
    const uint32_t entries = static_cast<uint32_t>(m_enemies.size());
    if (!FlowSkipMode() || m_currentEnemy >= entries)
        return;
    int32_t dropped = 0;
    for (uint32_t i = m_currentEnemy; i < entries; ++i)
        dropped += std::max(m_enemies[i].GetSpawnsLeft(), 0);
    m_currentEnemy = entries;
    m_remainingUnits -= dropped;
}

void BaseWave::RunSpawningTick(float dt, const std::function<bool(Enemy&)>& spawn)
{
    if (!BeginTick(dt))
        return;
    DropUnspawnedInSkipMode();
    SpawnDueGroup(dt, spawn);
}

void BaseWave::SpawnDueGroup(float dt, const std::function<bool(Enemy&)>& spawn)
{
    const uint32_t entries = static_cast<uint32_t>(m_enemies.size());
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
        if (delayPassed && enemy.IsStarted() && (enemy.IsIntervalElapsed() || !m_spawnedAny) && spawn(enemy))
        {
            enemy.Spawned();
            m_spawnedAny = true;
        }
    }
    if (enemy.GetSpawnsLeft() > 0)
        return;
    ++m_currentEnemy;
    if (m_currentEnemy == entries)
        OnLastEntryHandedOver();
}

void BaseWave::OnLastEntryHandedOver()
{
    Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveBaseMessage(new CheckLastUnitSpawnedMsg(m_selfId)));
}

uint32_t BaseWave::GetGroupSize(const Enemy& enemy, bool& inFormation) const
{
    inFormation = false;
    if (!enemy.HasFormation())
        return 1;
    const uint32_t size = GetUnitsPerSpawn(enemy);
    inFormation = size >= 2;
    return inFormation ? size : 1;
}

Varn::Entity BaseWave::CreateWaveUnit(uint32_t blueprint, const Varn::Math::Transform& transform,
                                      uint32_t team, const Varn::UtfString& group)
{
    const Varn::Entity unit = m_world->CreateRootEntityFromBlueprint(blueprint, transform, 0);
    SetUnitTeam(unit, team);
    if (Varn::IdComp* id = m_world->GetEntitiesState()->GetOrAdd<Varn::IdComp>(unit))
    {
        id->m_name = Varn::UtfString();
        id->m_group = group;
    }
    return unit;
}

uint32_t BaseWave::SpawnLeaderLike(Varn::Entity unit, bool withTeam,
                                   const Varn::Math::Quaternion<float>& orientation,
                                   const Varn::Math::Vector3<float>& position)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const MovementComp* movement = state->Get<MovementComp>(unit);
    const AIComp* ai = state->Get<AIComp>(unit);
    const TeamComp* team = withTeam ? state->Get<TeamComp>(unit) : nullptr;
    // Copies: making the leader may move the components of the store.
    const MovementComp movementTemplate = movement != nullptr ? *movement : MovementComp();
    const AIComp aiTemplate = ai != nullptr ? *ai : AIComp();
    const TeamComp teamTemplate = team != nullptr ? *team : TeamComp();
    return SpawnFormationLeader(movement != nullptr ? &movementTemplate : nullptr,
                                ai != nullptr ? &aiTemplate : nullptr,
                                team != nullptr ? &teamTemplate : nullptr, orientation, position, *m_world);
}

Varn::UtfString BaseWave::AnnounceFormation(const Enemy& enemy, Varn::Entity first, uint32_t leader,
                                            int32_t kind)
{
    Varn::UtfString name = m_selfId;
    name += std::to_string(first.id).c_str();
    Post(Varn::GetTypeId<Varn::Cms::Node>(),
         WaveBaseMessage(new CreateFormationMsg(name, enemy.m_formation, first.id, leader, kind)));
    return name;
}

void BaseWave::JoinFormation(const Varn::UtfString& formation, Varn::Entity unit, uint32_t place)
{
    Post(Varn::GetTypeId<Varn::Cms::Node>(),
         WaveBaseMessage(new AddToFormationMsg(formation, unit.id, static_cast<int32_t>(place))));
}

BaseWave::GroupSpawn BaseWave::BeginGroup(const Enemy& enemy) const
{
    GroupSpawn group;
    group.size = GetGroupSize(enemy, group.inFormation);
    return group;
}

float BaseWave::GetMoveHandicap() const
{
    return m_flow != nullptr ? m_flow->m_currentUnitMoveHandicap : 1.0f;
}

void BaseWave::ScaleUnitSpeed(Varn::Entity unit, float factor) const
{
    if (m_world == nullptr || !unit.IsValid())
        return;
    if (MovementComp* movement = m_world->GetEntitiesState()->Get<MovementComp>(unit))
    {
        movement->m_speed *= factor;
        movement->m_currentSpeed *= factor;
    }
}

void BaseWave::PlaceInFormation(GroupSpawn& group, const Enemy& enemy, Varn::Entity unit, uint32_t n,
                                int32_t kind, int32_t unitsPerMember,
                                const std::function<uint32_t()>& makeLeader)
{
    if (!group.inFormation)
        return;
    if (n == 0)
    {
        group.leader = makeLeader();
        group.formation = AnnounceFormation(enemy, unit, group.leader, kind);
    }
    else
    {
        JoinFormation(group.formation, unit, n);
        m_remainingUnits += unitsPerMember;
        m_totalUnits += unitsPerMember;
    }
    // The leader may have grown the store: look the component up again.
    if (MovementComp* follower = m_world->GetEntitiesState()->Get<MovementComp>(unit))
        follower->m_formationLeader = group.leader;
}

void BaseWave::HandMovementToLeader(uint32_t leader, const MovementComp& movement) const
{
    if (leader == Varn::Entity::INVALID_ID || m_world == nullptr)
        return;
    // A copy first: adding the leader's component may move the unit's.
    const MovementComp copy = movement;
    if (MovementComp* leaderMovement =
            m_world->GetEntitiesState()->GetOrAdd<MovementComp>(Varn::Entity(leader)))
    {
        *leaderMovement = copy;
        leaderMovement->m_formationLeader = Varn::Entity::INVALID_ID;
    }
}

void BaseWave::LogDataErrorOnce(bool& reported, const std::string& text, const char* source,
                                int32_t line) const
{
    if (reported)
        return;
    reported = true;
    LogDataError(text.c_str(), source, line);
}

void BaseWave::PlaceMarkerOrClear(Varn::Entity unit)
{
    if (m_markerPlaced)
    {
        ClearUnitMarker(unit);
        return;
    }
    SetMarkerUnit(unit);
    m_markerPlaced = true;
}

void BaseWave::InitSurvival(const char* source)
{
    m_survivalTimer = FlowTimer{0.0f, m_reserveInterval};
    if (m_spawnPoints.empty())
        Varn::Log(
            (std::string("No spawn points in wave : ") + m_selfId.c_str() + ". Please add at least one.")
                .c_str(),
            source, __LINE__);
}

void BaseWave::RunSurvivalTick(float dt, const std::function<void(float)>& runWave, bool logRelease,
                               const char* source)
{
    m_survivalTimer.elapsed += dt;
    if (!m_spawnPointReserved)
    {
        if (m_survivalTimer.HasRunOut())
        {
            ReserveSpawnPoint();
            m_survivalTimer.elapsed = 0.0f;
        }
        return;
    }
    runWave(dt);
    if (GetUnspawnedCount() > 0)
        m_survivalTimer.elapsed = 0.0f;
    if (m_spawnPointReleased || GetUnspawnedCount() > 0 || !m_survivalTimer.HasRunOut())
        return;
    m_spawnPointReleased = true;
    if (m_flow != nullptr)
        m_flow->ReleaseSpawnPointName(m_spawnPoint);
    if (logRelease)
        LogInfo(
            (std::string("Unreserving spawn point : ") + m_spawnPoint.c_str() + " by : " + m_selfId.c_str())
                .c_str(),
            source, __LINE__);
}

void BaseWave::ReleaseSurvivalSpawnPointOnExit(const char* source)
{
    const bool nothingLeft = !m_spawnPointReleased && GetUnspawnedCount() == 0;
    const bool skipping = !nothingLeft && FlowSkipMode() && !m_spawnPointReleased;
    if (!nothingLeft && !skipping)
        return;
    if (m_spawnPointReserved && m_flow != nullptr)
        m_flow->ReleaseSpawnPointName(m_spawnPoint);
    if (skipping)
        LogInfo((std::string("Unreserving from skip mode : ") + std::to_string(m_spawnPointReleased ? 1 : 0))
                    .c_str(),
                source, __LINE__);
}

bool BaseWave::IsDone()
{
    if (!IsPlaying() || m_skipped)
        return true;
    if (m_totalUnits == 0)
        return false;
    const float total = static_cast<float>(m_totalUnits);
    const float gone = static_cast<float>(m_totalUnits - m_remainingUnits);
    const float percent = gone / total * 100.0f;
    return static_cast<int32_t>(percent) >= m_percentageUnitsToEndWave;
}

void BaseWave::Reset()
{
    if (m_delay < 1.0f)
        m_delay = 1.0f;
    m_timer = FlowTimer{0.0f, m_delay};
    m_remainingUnits = 0;
    m_totalUnits = 0;
    m_currentEnemy = 0;
    // The entries' faults are told when the wave enters, not at set-up too.
    const bool entering = m_state == RUNNING;
    for (Enemy& enemy : m_enemies)
    {
        // Counts that add up past the wave's bound are cut to what is left of
        // it, when the wave is loaded (or a script gives it new entries).
        const int32_t room = MAX_WAVE_SPAWNS - m_remainingUnits;
        if (enemy.m_count > room)
        {
            LogDataError((std::string("Enemy entry of wave ") + m_selfId.c_str() + " has count " +
                          std::to_string(enemy.m_count) + "; a wave spawns at most " +
                          std::to_string(MAX_WAVE_SPAWNS) + " groups, so it spawns " + std::to_string(room))
                             .c_str(),
                         VARN_SOURCE, __LINE__);
            enemy.m_count = room;
        }
        enemy.Prepare(m_world);
        // An entry that spawns nothing would hold the wave for ever: it
        // counts nothing and is passed over.
        if (enemy.m_count < 1)
        {
            if (entering)
                LogDataError((std::string("Enemy entry of wave ") + m_selfId.c_str() + " has count " +
                              std::to_string(enemy.m_count) + "; it spawns nothing")
                                 .c_str(),
                             VARN_SOURCE, __LINE__);
            enemy.DropSpawnsLeft();
        }
        else if (m_world != nullptr)
        {
            bool found = false;
            WaveBlueprintMovement(m_world, enemy.m_blueprint, &found);
            if (!found)
            {
                if (entering)
                    LogDataError((std::string("Enemy entry of wave ") + m_selfId.c_str() +
                                  " names the blueprint \"" + enemy.m_blueprint.GetString() +
                                  "\", which does not exist; it spawns nothing")
                                     .c_str(),
                                 VARN_SOURCE, __LINE__);
                enemy.DropSpawnsLeft();
            }
        }
        m_remainingUnits += enemy.GetSpawnsLeft();
    }
    m_totalUnits = m_remainingUnits;
    m_markerPlaced = !m_displayPath;
}

void BaseWave::ProcessDestroyedUnits(Varn::EventManager& events)
{
    if (m_state != RUNNING)
        return;
    uint64_t bytes = 0;
    const void* data = events.BeginRead(0, bytes);
    if (data != nullptr)
    {
        const uint8_t* ids = static_cast<const uint8_t*>(data);
        for (uint64_t at = 0; at + sizeof(uint32_t) <= bytes; at += sizeof(uint32_t))
        {
            uint32_t id = 0;
            std::memcpy(&id, ids + at, sizeof(id));
            RemoveUnit(Varn::Entity(id));
        }
    }
    events.EndRead(0);
}

void BaseWave::RemoveUnit(Varn::Entity unit)
{
    auto found = m_units.find(unit.id);
    if (found != m_units.end())
    {
        m_units.erase(found);
        --m_aliveUnits;
        --m_remainingUnits;
    }
    ClearUnitMarker(unit);
}

Varn::SharedPtr<MovementIgnore> BaseWave::CopyRule(const MovementIgnore& rule)
{
    return CopyBaseWaveRule(rule);
}

void BaseWave::SetUnitTeam(Varn::Entity entity, uint32_t team) const
{
    if (m_world != nullptr)
        m_world->SetTeamOfTree(entity, team);
}

void BaseWave::SetUpUnitScript(Varn::Entity unit, const Enemy& enemy) const
{
    LuaManager* lua = m_world != nullptr ? m_world->GetLuaManager() : nullptr;
    if (LuaInstance* instance = lua != nullptr ? lua->FindInstance(unit.id) : nullptr)
    {
        CopyWaveDataBlocks(m_dataBlocks, instance->GetDatabase());
        instance->SetInitialState(Varn::IdString(enemy.m_initialState));
    }
}

void BaseWave::ShowSurvivalWarning(Varn::Entity unit)
{
    if (m_warningShown || m_world == nullptr)
        return;
    if (EffectManager* effects = m_world->GetEffectManager())
    {
        Varn::Entity effect;
        effects->CreateEffect(effect, unit, Varn::IdString(SURVIVAL_WAVE_WARNING_EFFECT), Varn::IdString(),
                              Varn::IdString(), Varn::Math::Transform(), 0);
    }
    m_warningShown = true;
}

void BaseWave::OnUnitSpawned(Varn::Entity unit)
{
    if (m_world != nullptr)
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        if (MovementComp* movement = state ? state->Get<MovementComp>(unit) : nullptr)
            movement->m_waveName = m_selfId;
    }
    m_units.emplace(unit.id, unit);
    OnUnitAdded(unit);
    ++m_aliveUnits;
}

// The marker lives in the HUD manager's marker record of the unit: its
// material names the marker, its count the number shown.
void BaseWave::SetMarkerUnit(Varn::Entity unit)
{
    m_markerUnit = unit;
    HudManager* hud = m_world != nullptr ? m_world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return;
    MarkerComp marker;
    if (const HudManager::MarkerRecord* record = hud->FindMarker(unit.id))
    {
        marker = record->marker;
        marker.m_markerCount = static_cast<uint32_t>(m_aliveUnits);
        if (marker.m_markerMaterial.IsEmpty())
            marker.m_markerMaterial = m_markerName;
    }
    else
    {
        marker.m_markerMaterial = m_markerName;
        marker.m_iconPath = Varn::UtfString();
        marker.m_markerCount = static_cast<uint32_t>(m_aliveUnits);
    }
    hud->RegisterMarkerInfo(unit.id, marker);
}

void BaseWave::ClearUnitMarker(Varn::Entity unit)
{
    HudManager* hud = m_world != nullptr ? m_world->GetHudManager() : nullptr;
    if (hud != nullptr)
    {
        if (const HudManager::MarkerRecord* record = hud->FindMarker(unit.id))
        {
            MarkerComp marker = record->marker;
            marker.m_markerMaterial = Varn::IdString();
            hud->RegisterMarkerInfo(unit.id, marker);
        }
    }
    if (unit == m_markerUnit && !m_units.empty())
        SetMarkerUnit(m_units.begin()->second);
}

void BaseWave::FindSpawnPointNode(const Varn::UtfString& name, Varn::Entity& out) const
{
    const Varn::Entity found = FindNamedEntityWithNode(m_world, name, "Spawn point with no node!!!");
    if (found.IsValid())
        out = found;
    if (!out.IsValid())
        LogInfo((std::string("There is no spawn point for wave : ") + m_selfId.c_str()).c_str(), VARN_SOURCE,
                __LINE__);
}

void BaseWave::SetSpawnPoint(const Varn::UtfString& name)
{
    m_spawnPoint = name;
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
}

uint32_t BaseWave::GetUnspawnedCount() const
{
    uint32_t count = 0;
    for (const Enemy& enemy : m_enemies)
    {
        if (enemy.GetSpawnsLeft() > 0)
            count += static_cast<uint32_t>(enemy.GetSpawnsLeft());
    }
    return count;
}

int32_t BaseWave::GetDrawPathMode()
{
    // Any unit drawn after the core draws the wave's path after the core;
    // otherwise the first unit with a movement component decides.
    int32_t first = MovementComp::DRAW_PATH_CORE;
    bool haveFirst = false;
    for (const Enemy& enemy : m_enemies)
    {
        bool found = false;
        const MovementComp* movement = WaveBlueprintMovement(m_world, enemy.m_blueprint, &found);
        if (!found)
        {
            LogMissingWaveBlueprint(enemy.m_blueprint, __LINE__);
            return MovementComp::DRAW_PATH_CORE;
        }
        if (movement == nullptr)
            continue;
        if (movement->m_drawPath == MovementComp::DRAW_PATH_AFTER_CORE)
            return MovementComp::DRAW_PATH_AFTER_CORE;
        if (!haveFirst)
        {
            first = movement->m_drawPath;
            haveFirst = true;
        }
    }
    return first;
}

bool BaseWave::AllRulesDestroy(const MovementComp& movement)
{
    for (const Varn::SharedPtr<MovementIgnore>& rule : movement.m_movementIgnoreTypes)
    {
        if (!rule || rule->m_kind != MovementIgnore::KIND_DESTROY)
            return false;
    }
    return true;
}

// A blueprint that is missing or has no movement component adds no rule.
void BaseWave::BuildMovementDestroy()
{
    m_movementDestroy.clear();
    uint32_t mask = 0;
    for (const Enemy& enemy : m_enemies)
    {
        const MovementComp* movement = WaveBlueprintMovement(m_world, enemy.m_blueprint);
        if (movement == nullptr || !AllRulesDestroy(*movement))
            continue;
        for (const Varn::SharedPtr<MovementIgnore>& rule : movement->m_movementIgnoreTypes)
            mask = mask == 0 ? rule->m_typeMask : (mask & rule->m_typeMask);
    }
    Varn::Map<int32_t, int32_t> costs;
    for (const Enemy& enemy : m_enemies)
    {
        const MovementComp* movement = WaveBlueprintMovement(m_world, enemy.m_blueprint);
        if (movement == nullptr)
            continue;
        for (const Varn::SharedPtr<MovementIgnore>& rule : movement->m_movementIgnoreTypes)
        {
            if (!rule || rule->m_kind != MovementIgnore::KIND_DESTROY)
                continue;
            for (const auto& cost : rule->m_costs)
            {
                const uint32_t type = static_cast<uint32_t>(cost.first);
                if ((mask & type) != type)
                    continue;
                auto known = costs.find(cost.first);
                if (known == costs.end())
                    costs.emplace(cost.first, cost.second);
                else if (cost.second < known->second)
                    known->second = cost.second;
            }
        }
    }
    Varn::SharedPtr<MovementDestroy> rule = Varn::MakeShared<MovementDestroy>();
    rule->m_typeMask = mask;
    rule->m_costs = costs;
    m_movementDestroy.push_back(rule);
}

int32_t BaseWave::GetDestroyCommonTypesMask() const
{
    if (m_movementDestroy.empty() || !m_movementDestroy.front())
    {
        LogDataError(
            (std::string("CriticalError in GetDestroyCommonTypesMask() : ") + m_selfId.c_str()).c_str(),
            VARN_SOURCE, __LINE__);
        return 0;
    }
    return static_cast<int32_t>(m_movementDestroy.front()->m_typeMask);
}

Varn::UtfString BaseWave::GetPathName(const Enemy& enemy) const
{
    return GetPathName(enemy, m_spawnPointEntity);
}

Varn::UtfString BaseWave::GetTransportPathName(const Enemy& enemy, Varn::Entity dropPoint) const
{
    Varn::UtfString name = GetPathName(enemy, dropPoint);
    name += "@TRANSPORT";
    return name;
}

Varn::UtfString BaseWave::GetPathName(const Enemy& enemy, Varn::Entity start) const
{
    const MovementComp* movement = WaveBlueprintMovement(m_world, enemy.m_blueprint);
    if (movement == nullptr)
        return m_selfId;
    const uint32_t end = enemy.GetEndPointEntity().id;
    std::string name = std::to_string(start.id) + "_" + std::to_string(end) + "&";
    const bool destroyer = AllRulesDestroy(*movement);
    const bool jumps = !destroyer && (movement->m_types & MovementComp::MOVE_JUMP) != 0;
    if (destroyer)
    {
        const int32_t mask = GetDestroyCommonTypesMask();
        if (mask != 0)
            name += "_cost_" + std::to_string(mask);
    }
    else
    {
        const uint32_t mask = movement->GetIgnoredTypes();
        if (mask != 0)
            name += "_cost_" + std::to_string(mask);
        if (jumps)
        {
            const MovementIgnore& rule = movement->FindIgnore(MovementIgnore::KIND_JUMP_OVER);
            const auto* jump = dynamic_cast<const MovementJumpOver*>(&rule);
            // A jumping unit without its rule jumps by the rule's defaults.
            const MovementJumpOver defaults;
            const MovementJumpOver& limits = jump != nullptr ? *jump : defaults;
            name +=
                "_JUMP_L_" + WavePathFloat(limits.m_maxLength) + "_H_" + WavePathFloat(limits.m_maxHeight);
        }
    }
    if (end != NO_END_POINT)
        name += "_" + std::to_string(end);
    if (jumps)
        name += "JUMP";
    return Varn::UtfString(name.c_str());
}

int32_t BaseWave::GetMaxDangerZoneRadius() const
{
    int32_t radius = 0;
    for (const Enemy& enemy : m_enemies)
    {
        bool found = false;
        const MovementComp* movement = WaveBlueprintMovement(m_world, enemy.m_blueprint, &found);
        if (!found)
        {
            LogMissingWaveBlueprint(enemy.m_blueprint, __LINE__);
            return 0;
        }
        if (movement != nullptr && movement->m_dangerZoneRadius > radius)
            radius = movement->m_dangerZoneRadius;
    }
    return radius;
}

int32_t BaseWave::GetLargestEntryUnitSize() const
{
    int32_t size = 0;
    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    for (const Enemy& enemy : m_enemies)
    {
        const Varn::EntityBlueprint* blueprint =
            blueprints != nullptr ? blueprints->FindByHash(enemy.m_blueprint.GetValue()) : nullptr;
        const MovementComp* movement =
            blueprint != nullptr ? blueprint->FindComponent<MovementComp>() : nullptr;
        if (movement == nullptr)
        {
            LogDataError((std::string("Wave ") + m_selfId.c_str() + ": the blueprint \"" +
                          enemy.m_blueprint.GetString() +
                          (blueprint == nullptr ? "\" does not exist" : "\" has no movement component") +
                          "; it counts unit size 0 for the air path")
                             .c_str(),
                         VARN_SOURCE, __LINE__);
            continue;
        }
        size = std::max(size, movement->m_unitSize);
    }
    return size;
}

uint32_t BaseWave::GetUnitsPerSpawn(const Enemy& enemy) const
{
    if (!enemy.HasFormation())
        return 1;
    const FormationDb* formations = FormationDb::GetInstance();
    const Varn::SharedPtr<FormationDef> description = formations != nullptr
                                                          ? formations->GetFormationDesc(enemy.m_formation)
                                                          : Varn::SharedPtr<FormationDef>();
    const uint32_t offsets = description ? description->GetOffsetCount() : 0;
    if (offsets == 0)
    {
        if (m_reportedFormations.insert(enemy.m_formation).second)
            LogDataError((std::string("The formation \"") + enemy.m_formation.c_str() + "\" of wave " +
                          m_selfId.c_str() + " has no description or no offsets; its groups are single units")
                             .c_str(),
                         VARN_SOURCE, __LINE__);
        return 1;
    }
    return offsets;
}

Varn::UtfString BaseWave::GetGroupLabel() const
{
    return m_groupName == "universal" ? m_selfId : m_groupName;
}

bool BaseWave::ReserveSpawnPoint()
{
    Varn::Vector<Varn::UtfString> candidates;
    const Varn::Vector<Varn::UtfString>* reserved =
        m_flow != nullptr ? &m_flow->GetReservedSpawnPoints() : nullptr;
    for (const SpawnPoint& point : m_spawnPoints)
    {
        if (reserved == nullptr ||
            std::find(reserved->begin(), reserved->end(), point.m_spawnPoint) == reserved->end())
            candidates.push_back(point.m_spawnPoint);
    }
    if (candidates.empty())
        return false;
    const uint32_t count = static_cast<uint32_t>(candidates.size());
    const uint32_t index = count == 1 ? 0 : Varn::Random::UniformInt(Varn::Random::GetEngine(), count);
    m_spawnPoint = candidates[index];
    if (m_flow != nullptr)
        m_flow->ReserveSpawnPointName(m_spawnPoint);
    LogInfo((std::string("Reserving spawn point : ") + m_spawnPoint.c_str() + " by : " + m_selfId.c_str())
                .c_str(),
            VARN_SOURCE, __LINE__);
    m_spawnPointReserved = true;
    m_survivalTimer = FlowTimer{0.0f, RESERVE_INTERVAL};
    return true;
}

void BaseWave::DrawSurvivalSpawnPoint(Varn::Vector<Varn::UtfString>& pool)
{
    if (m_spawnPoints.empty())
        return;
    Varn::Vector<Varn::UtfString> candidates;
    for (const SpawnPoint& point : m_spawnPoints)
    {
        if (std::find(pool.begin(), pool.end(), point.m_spawnPoint) != pool.end())
            candidates.push_back(point.m_spawnPoint);
    }
    Varn::UtfString chosen;
    if (!candidates.empty())
    {
        chosen = candidates[Varn::Random::UniformInt(Varn::Random::GetEngine(),
                                                     static_cast<uint32_t>(candidates.size()))];
        pool.erase(std::find(pool.begin(), pool.end(), chosen));
    }
    else
        chosen = m_spawnPoints[Varn::Random::UniformInt(Varn::Random::GetEngine(),
                                                        static_cast<uint32_t>(m_spawnPoints.size()))]
                     .m_spawnPoint;
    m_spawnPoints.clear();
    m_spawnPoints.push_back(SpawnPoint(chosen));
    m_spawnPoint = chosen;
}

void BaseWave::RegisterEntryPaths(const CoreIdMsg& message, Varn::Entity start, bool transport,
                                  float& unitSpeedFactor)
{
    if (!IsPlaying() || m_skipped || m_world == nullptr)
        return;
    BuildMovementDestroy();
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    for (const Enemy& enemy : m_enemies)
    {
        const Varn::EntityBlueprint* blueprint =
            blueprints != nullptr ? blueprints->FindByHash(enemy.m_blueprint.GetValue()) : nullptr;
        const MovementComp* movement =
            blueprint != nullptr ? blueprint->FindComponent<MovementComp>() : nullptr;
        const bool destroyer = movement != nullptr && AllRulesDestroy(*movement);
        const bool hasEndPoint = enemy.GetEndPointEntity().IsValid();
        const bool endsAtEndPoint = hasEndPoint && !transport;
        const Varn::Entity target = hasEndPoint ? enemy.GetEndPointEntity() : message.m_core;
        const Varn::UtfString name = transport ? GetTransportPathName(enemy, start) : GetPathName(enemy);

        Varn::Vector<Varn::SharedPtr<MovementIgnore>> rules;
        if (destroyer)
        {
            for (const Varn::SharedPtr<MovementDestroy>& rule : m_movementDestroy)
            {
                if (rule)
                    rules.push_back(Varn::MakeShared<MovementDestroy>(*rule));
            }
        }
        else if (movement != nullptr)
        {
            for (const Varn::SharedPtr<MovementIgnore>& rule : movement->m_movementIgnoreTypes)
            {
                if (rule)
                    rules.push_back(CopyBaseWaveRule(*rule));
            }
        }
        Varn::Vector<int32_t> sizes;
        sizes.push_back(enemy.GetUnitSize());
        const uint32_t types = movement != nullptr ? movement->m_types : 0;
        if (PathPlannerSystem* planner = m_world->GetPathPlannerSystem())
            planner->GetHelperLogic().CreatePath(name, start.id, target.id, rules, sizes, types,
                                                 endsAtEndPoint, m_selfId, PathPlannerSingleData::KIND_UNITS);
        Send(Varn::GetTypeId<Varn::Cms::Node>(), WaveBaseMessage(new DisplayPathMsg(name, m_displayPath)));
        if (enemy.GetUnitSpeed() < unitSpeedFactor)
            unitSpeedFactor = enemy.GetUnitSpeed();
    }
    m_pathsRegistered = true;
}

void BaseWave::TakeInjectedUnit(const InjectUnitToWaveMsg& message, bool ground)
{
    const std::string text(message.m_waveName.c_str(), message.m_waveName.size());
    if (text.substr(0, text.find('&')) != std::string(m_selfId.c_str(), m_selfId.size()))
        return;
    const Varn::Entity unit = message.m_unit;
    const uint32_t others =
        m_formationRegister != nullptr ? m_formationRegister->CountOtherMembers(unit.id) : 0;
    if (m_state == FINISHED)
    {
        if (others > 0)
        {
            const Formation& formation = m_formationRegister->FindFormationOfUnit(unit.id);
            const Varn::Vector<FormationSlot>& slots = formation.GetSlots();
            for (size_t slot = 1; slot < slots.size(); ++slot)
            {
                if (slots[slot].entity != Varn::Entity::INVALID_ID)
                    Post(Varn::GetTypeId<EntitySystem>(),
                         WaveBaseMessage(new RemoveEntityMsg(slots[slot].entity)));
            }
        }
        else
            Post(Varn::GetTypeId<EntitySystem>(), WaveBaseMessage(new RemoveEntityMsg(unit.id)));
        return;
    }
    if (others > 0)
    {
        // Copies: the handlers below may change the store.
        const Varn::Vector<FormationSlot> slots =
            m_formationRegister->FindFormationOfUnit(unit.id).GetSlots();
        HudManager* hud = ground && m_world != nullptr ? m_world->GetHudManager() : nullptr;
        for (size_t slot = 1; slot < slots.size(); ++slot)
        {
            const Varn::Entity member(slots[slot].entity);
            if (!member.IsValid())
                continue;
            OnUnitSpawned(member);
            if (slot >= 2 && hud != nullptr)
            {
                if (const HudManager::MarkerRecord* record = hud->FindMarker(member.id))
                {
                    MarkerComp marker = record->marker;
                    marker.m_markerCount = 0;
                    hud->RegisterMarkerInfo(member.id, marker);
                }
            }
            if (ground)
                Send(Varn::GetTypeId<Varn::Cms::Node>(),
                     WaveBaseMessage(new AddUnitToPathMsg(message.m_waveName, member)));
        }
        m_remainingUnits += static_cast<int32_t>(others);
        m_totalUnits += static_cast<int32_t>(others);
    }
    else
    {
        OnUnitSpawned(unit);
        ++m_remainingUnits;
        ++m_totalUnits;
    }
}

void BaseWave::RegisterRemoveUnitHandler()
{
    RegisterHandler(Varn::GetTypeId<RemoveUnitFromWaveMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_active)
                            RemoveUnit(static_cast<RemoveUnitFromWaveMsg&>(message).m_unit);
                    });
}

void BaseWave::RegisterFormationsHandler()
{
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formationRegister = static_cast<RegisterFormationsMsg&>(message).m_formations; });
}
} // namespace Tarvik
