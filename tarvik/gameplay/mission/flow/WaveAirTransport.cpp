#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/EntityAttachments.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/AirFlight.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> WaveTransportMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

// The position on the ground plane.
Varn::Math::Vector3<float> WaveTransportFlat(Varn::Math::Vector3<float> position)
{
    position.z = 0.0f;
    return position;
}
} // namespace

WaveAirTransport::WaveAirTransport()
{
    m_type = WAVE_AIR_TRANSPORT;
}

WaveAirTransport::~WaveAirTransport() = default;

MissionChunk* WaveAirTransport::CopyForSave() const
{
    return new WaveAirTransport(*this);
}

const char* WaveAirTransport::CargoHook(const Enemy& enemy)
{
    return enemy.m_blueprint == Varn::IdString(LOW_HOOK_BLUEPRINT) ? "att_hook_low" : "att_hook";
}

void WaveAirTransport::InitWave(World* world)
{
    BaseWave::InitWave(world);
    FindSpawnPointNode(m_spawnPointAir, m_airSpawnPointEntity);
    FindSpawnPointNode(m_spawnPointGround, m_dropPointEntity);
    Reset();
    HandleWith(&WaveAirTransport::OnCoreIdMsg);
    RegisterHandler(Varn::GetTypeId<InjectUnitToWaveMsg>(), [this](Varn::Cms::Message& message)
                    { TakeInjectedUnit(static_cast<InjectUnitToWaveMsg&>(message), false); });
    HandleWith(&WaveAirTransport::OnUpdatePathMsg);
    RegisterFormationsHandler();
    EndInit("marker/red");
}

int32_t WaveAirTransport::GetDrawPathMode()
{
    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(Varn::IdString(m_blueprint).GetValue()) : nullptr;
    if (blueprint == nullptr)
    {
        LogInfo(std::string("This bp ") + m_blueprint.c_str() + " doeas not exist!!!", VARN_SOURCE, __LINE__);
        return MovementComp::DRAW_PATH_CORE;
    }
    const MovementComp* movement = blueprint->FindComponent<MovementComp>();
    return movement != nullptr ? movement->m_drawPath : MovementComp::DRAW_PATH_CORE;
}

void WaveAirTransport::OnUpdatePathMsg(const UpdatePathMsg& /*message*/)
{
    if (!IsPlaying() || m_skipped)
        return;
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    Send(Varn::GetTypeId<Mission>(), WaveTransportMessage(new RequestCoreIdMsg()));
    for (const Enemy& enemy : m_enemies)
        Send(systems,
             WaveTransportMessage(new UpdatePathMsg(GetTransportPathName(enemy, m_dropPointEntity))));
    const Varn::UtfString splineName = AirFlight::PathSplineName(m_spline);
    const int32_t unitSize = GetLargestEntryUnitSize();
    const int32_t mode = GetDrawPathMode();
    Varn::Entity target = m_dropPointEntity;
    if (mode == MovementComp::DRAW_PATH_CORE)
    {
        MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr;
        target = Varn::Entity(missions != nullptr ? missions->GetCoreId() : Varn::Entity::INVALID_ID);
    }
    Send(systems, WaveTransportMessage(new CreateAirPathMsg(m_selfId, splineName, unitSize, target, mode)));
    Send(systems, WaveTransportMessage(new DisplayPathMsg(m_selfId, m_displayPath)));
}

void WaveAirTransport::OnCoreIdMsg(const CoreIdMsg& message)
{
    RegisterEntryPaths(message, m_dropPointEntity, true, m_unitSpeedFactor);
}

void WaveAirTransport::RemovePaths()
{
    if (!m_pathsRegistered)
        return;
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    if (IsInjectedWave())
        Send(systems, WaveTransportMessage(new RemovePathMsg(m_selfId, m_selfId)));
    for (const Enemy& enemy : m_enemies)
        Send(systems, WaveTransportMessage(
                          new RemovePathMsg(GetTransportPathName(enemy, m_dropPointEntity), m_selfId)));
    Send(systems, WaveTransportMessage(new RemovePathMsg(m_selfId, m_selfId)));
    m_pathsRegistered = false;
}

void WaveAirTransport::Enter()
{
    if (!StartRun("WaveAirTransport", VARN_SOURCE, __LINE__))
        return;
    m_noDropPointReported = false;
    // One transport and one cargo unit for every unit of the entries.
    m_expectedTransports = m_remainingUnits;
    m_remainingUnits = 2 * m_expectedTransports;
    m_totalUnits = m_remainingUnits;
}

void WaveAirTransport::CheckCargoDrops()
{
    if (m_world == nullptr)
        return;
    World& world = *m_world;
    Varn::Node* dropNode = m_dropPointEntity.IsValid() ? world.GetNode(m_dropPointEntity) : nullptr;
    if (dropNode == nullptr)
    {
        // Without a drop point nothing is dropped; the transports fly on.
        LogDataErrorOnce(m_noDropPointReported,
                         std::string("Transport wave ") + m_selfId.c_str() + " has no drop point \"" +
                             m_spawnPointGround.c_str() + "\" in the level; its cargo is not dropped",
                         VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::Math::Vector3<float> drop = WaveTransportFlat(dropNode->UpdateAndGetDerivedPosition());
    const Varn::Cms::NodeId scripts = Varn::HashString("LuaManager");
    for (const auto& entry : m_units)
    {
        Varn::Node* node = world.GetNode(entry.second);
        if (node == nullptr)
            continue;
        if ((WaveTransportFlat(node->UpdateAndGetDerivedPosition()) - drop).Length() >= DROP_DISTANCE)
            continue;
        Post(scripts, WaveTransportMessage(new DropCargoMsg(entry.first)));
        const auto transport = m_transports.find(entry.first);
        if (transport != m_transports.end())
            transport->second = true;
    }
    if (m_expectedTransports != static_cast<int32_t>(m_transports.size()))
        return;
    bool allDropped = true;
    for (auto& transport : m_transports)
    {
        if (world.GetNode(Varn::Entity(transport.first)) == nullptr)
            transport.second = true;
        allDropped = allDropped && transport.second;
    }
    if (allDropped)
        Post(Varn::HashString("PathGraphManager"), WaveTransportMessage(new LastUnitDroppedMsg(m_selfId)));
}

void WaveAirTransport::Execute(float dt)
{
    const bool spawns = BeginTick(dt);
    // The drops are watched while the wave's last units are still flying.
    CheckCargoDrops();
    if (!spawns)
        return;
    SpawnDueGroup(dt,
                  [this](Enemy& enemy)
                  {
                      SpawnTransports(enemy);
                      return true;
                  });
}

void WaveAirTransport::SpawnTransports(Enemy& enemy)
{
    if (m_world == nullptr)
        return;
    World& world = *m_world;
    const SplineRecord* spline = SplineLibrary::Instance().Find(m_spline);
    Varn::Math::Transform transform;
    if (!AirFlight::FindSpawnTransform(world, m_airSpawnPointEntity, spline, transform))
    {
        // The group never comes: its transport and its cargo no longer hold
        // the wave, nor does the transport hold the last drop.
        LogDataErrorOnce(m_spawnPlaceReported,
                         AirFlight::NoSpawnPlaceText("Transport wave ", m_selfId, m_spawnPointAir, m_spline),
                         VARN_SOURCE, __LINE__);
        m_remainingUnits -= 2;
        --m_expectedTransports;
        return;
    }

    GroupSpawn group = BeginGroup(enemy);
    const float handicap = GetMoveHandicap();
    const Varn::IdString transportBlueprint(m_blueprint);
    const Varn::UtfString hook(CargoHook(enemy));
    const Varn::UtfString cargoPath = GetTransportPathName(enemy, m_dropPointEntity);
    for (uint32_t n = 0; n < group.size; ++n)
    {
        const Varn::Entity transport =
            CreateWaveUnit(transportBlueprint.GetValue(), transform, ENEMY_TEAM, m_groupName);
        const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
        ScaleUnitSpeed(transport, handicap);
        SetUpUnitScript(transport, enemy);
        // A further member brings a transport and its cargo, and one more
        // transport to wait for before the last drop.
        PlaceInFormation(group, enemy, transport, n, Formation::KIND_AIR, 2,
                         [&]() -> uint32_t
                         {
                             if (spline == nullptr)
                                 return Varn::Entity::INVALID_ID;
                             // Only a kamikaze leader takes the transport's team along.
                             const AIComp* ai = state->Get<AIComp>(transport);
                             const bool kamikaze = ai != nullptr && Behavior::GetOrDefault(*ai).m_type ==
                                                                        Behavior::TYPE_KAMIKAZE;
                             return SpawnLeaderLike(transport, kamikaze, transform.orientation,
                                                    transform.position);
                         });
        if (group.inFormation && n > 0)
            ++m_expectedTransports;

        MovementComp* movement = state->Get<MovementComp>(transport);
        const AIComp* ai = state->Get<AIComp>(transport);
        if (movement != nullptr && ai != nullptr && !ai->m_behaviors.empty())
            AirFlight::SetUpHunting(*movement, *ai, spline, transform.position);
        if (movement != nullptr && spline != nullptr)
        {
            AirFlight::FollowSpline(*movement, *spline);
            HandMovementToLeader(group.leader, *movement);
        }

        m_transports[transport.id] = false;
        const Varn::Entity cargo = SpawnAtAttachment(world, enemy.m_blueprint.GetString(), transport, hook,
                                                     Varn::UtfString("enemy"));
        ScaleUnitSpeed(cargo, handicap);
        if (cargo.IsValid())
        {
            HangOnAttachment(world, cargo, transport, hook);
            SetInitialScriptState(world, cargo, Varn::UtfString("transport"));
            Post(Varn::HashString("LuaManager"),
                 WaveTransportMessage(new AttachCargoMsg(transport.id, cargo.id)), ATTACH_CARGO_DELAY);
        }
        const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
        Send(systems, WaveTransportMessage(new AddUnitToPathMsg(m_selfId, transport)));
        if (cargo.IsValid())
            Send(systems, WaveTransportMessage(new AddUnitToPathMsg(cargoPath, cargo)));
        OnUnitSpawned(transport);
        if (cargo.IsValid())
            OnUnitSpawned(cargo);
        else
            --m_remainingUnits;
        const bool carriesMarker = !m_markerPlaced;
        PlaceMarkerOrClear(transport);
        if (!carriesMarker && cargo.IsValid())
            ClearUnitMarker(cargo);
    }
}

void WaveAirTransport::Exit()
{
    if (IsPlaying() && !m_skipped)
    {
        m_active = false;
        LogInfo(std::string("[EXIT] WaveAirTransport ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
        RemovePaths();
        Post(Varn::Cms::ALL_NODES, WaveTransportMessage(new WaveEndedMsg(m_selfId)));
    }
    else
        LogInfo(std::string("Skipping [EXIT] WaveAirTransport ") + m_selfId.c_str(), VARN_SOURCE, __LINE__);
}

// ---- The survival waves' entry points ----

namespace
{
enum class SurvivalPointQuery
{
    GROUND,
    JUMP,
    SPAWN
};

Varn::Set<Varn::UtfString> CollectSurvivalPoints(const MissionFlow& flow, const Varn::UtfString& start,
                                                 SurvivalPointQuery query, Varn::IdString blueprint)
{
    Varn::Set<Varn::UtfString> points;
    auto add = [&points](const Varn::UtfString& name) { points.insert(name); };
    std::deque<Varn::UtfString> queue{start};
    Varn::Set<Varn::UtfString> queued{start};
    while (!queue.empty())
    {
        const MissionChunk* block = flow.FindChunk(queue.front());
        queue.pop_front();
        if (block == nullptr)
            continue;
        for (const Varn::UtfString& child : block->m_childIds)
        {
            if (queued.insert(child).second)
                queue.push_back(child);
        }
        const ChunkType type = block->GetType();
        const bool ground = type == WAVE_GROUND_SURVIVAL;
        const bool transport = type == WAVE_AIR_TRANSPORT_SURVIVAL;
        const bool air = type == WAVE_AIR_SURVIVAL && query == SurvivalPointQuery::SPAWN;
        if (!ground && !transport && !air)
            continue;
        const auto* wave = dynamic_cast<const BaseWave*>(block);
        if (wave == nullptr)
            continue;
        if (query == SurvivalPointQuery::SPAWN && !wave->IsPlaying())
            continue;
        if (query == SurvivalPointQuery::JUMP)
        {
            const MovementComp* jumper = nullptr;
            bool found = false;
            World* world = wave->GetWorld();
            const Varn::EntityBlueprints* blueprints =
                world != nullptr ? world->GetEntityBlueprints() : nullptr;
            for (const Enemy& enemy : wave->m_enemies)
            {
                if (enemy.m_blueprint != blueprint)
                    continue;
                found = true;
                const Varn::EntityBlueprint* made =
                    blueprints != nullptr ? blueprints->FindByHash(enemy.m_blueprint.GetValue()) : nullptr;
                jumper = made != nullptr ? made->FindComponent<MovementComp>() : nullptr;
            }
            if (!found || jumper == nullptr || (jumper->m_types & MovementComp::MOVE_JUMP) == 0)
                continue;
        }
        for (const SpawnPoint& point : wave->m_spawnPoints)
        {
            if (transport)
            {
                Varn::UtfString drop("drop_point_");
                drop += point.m_spawnPoint;
                add(drop);
            }
            else
                add(point.m_spawnPoint);
        }
    }
    return points;
}
} // namespace

Varn::Set<Varn::UtfString> CollectSurvivalGroundPoints(const MissionFlow& flow, const Varn::UtfString& start)
{
    return CollectSurvivalPoints(flow, start, SurvivalPointQuery::GROUND, Varn::IdString());
}

Varn::Set<Varn::UtfString> CollectSurvivalJumpPoints(const MissionFlow& flow, const Varn::UtfString& start,
                                                     Varn::IdString blueprint)
{
    return CollectSurvivalPoints(flow, start, SurvivalPointQuery::JUMP, blueprint);
}

Varn::Set<Varn::UtfString> CollectSurvivalSpawnPoints(const MissionFlow& flow, const Varn::UtfString& start)
{
    return CollectSurvivalPoints(flow, start, SurvivalPointQuery::SPAWN, Varn::IdString());
}
} // namespace Tarvik
