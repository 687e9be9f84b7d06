#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/ConsoleSwitch.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/tower/KeeperSupport.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/tower/TowerTasks.h"

#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace Tarvik
{
namespace
{
using KeeperVec3 = Varn::Math::Vector3<float>;

// A NodeCullerComp waiting for the culler's forced merge.
constexpr int32_t CULL_WAITING_FOR_FORCED_MERGE = 3;
// The reserved flag of a graph node: no tower may be built there.
constexpr uint16_t KEEPER_NODE_RESERVED = 0x0080;
// The reach of a drop point's reservation, in world units.
constexpr float RESERVE_REACH = 13.0f;
// Seconds a fence of a sold or moving tower fades before its entity goes.
constexpr float FENCE_FADE_TIME = 0.3f;

bool KeeperHasType(World& world, uint32_t entity, const char* name)
{
    const TypeComp* type = KeeperSupport::Find<TypeComp>(world, entity);
    const Varn::UtfString typeName(name);
    return type != nullptr && TypeIds::IsRegistered(typeName) &&
           (type->m_types & (uint64_t(1) << (TypeIds::GetId(typeName) & 63u))) != 0;
}

template <class F>
void KeeperForEachStatistics(World& world, F f)
{
    for (const Varn::IntrusivePtr<Player>& player : world.GetPlayers())
        if (Statistics* statistics = player ? player->GetStatistics() : nullptr)
            f(*statistics);
}
} // namespace

bool CanPlaceLaserFence(World& world, const KeeperVec3& from, const KeeperVec3& to, float distance,
                        uint32_t tower, uint32_t partner, int32_t flags)
{
    if (std::fabs(from.z - to.z) > 3.0f)
        return false;
    const KeeperVec3 a = from + KeeperVec3(0, 0, 1);
    const KeeperVec3 b = to + KeeperVec3(0, 0, 1);
    const KeeperVec3 d = b - a;
    const float length = KeeperSupport::Length(d);
    Varn::Physics* physics = world.GetPhysics();
    if (length < 0.01f || physics == nullptr)
        return false;
    const uint8_t groundUnit = KeeperSupport::Group("ground_unit");
    Varn::PhysicsRayHit hits[KeeperSupport::RAY_HITS];
    const int32_t count = KeeperSupport::Ray(
        *physics, a, d * (1.0f / length), distance,
        Varn::GridProbes::GroupMask(KeeperSupport::Group("world"), KeeperSupport::Group("world_blocker"),
                                    KeeperSupport::Group("destructible"), groundUnit,
                                    KeeperSupport::Group("chunk")),
        hits);
    for (int32_t i = 0; i < count; ++i)
    {
        const Varn::PhysicsRayHit& hit = hits[i];
        const uint32_t entity =
            hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
        if (entity != Varn::Entity::INVALID_ID && (entity == tower || entity == partner))
            continue;
        if (const Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(world, entity))
        {
            if (!culler->m_canBuild)
                return false;
            continue;
        }
        if (hit.m_object == nullptr || hit.m_object->GetGroupId() != groundUnit)
            return false;
        // A unit beside either tower, or (when asked) one not of team 2, lets the fence through.
        if (KeeperSupport::Length(hit.m_position - a) <= 4.0f ||
            KeeperSupport::Length(hit.m_position - b) <= 4.0f)
            return true;
        const TeamComp* team = KeeperSupport::Find<TeamComp>(world, entity);
        return (flags & FENCE_PASS_OTHER_TEAMS) != 0 && team != nullptr && team->m_team != 2;
    }
    if (length <= 10.0f)
        return true;
    // A longer fence needs ground under it.
    const uint8_t water = KeeperSupport::Group("water");
    const uint32_t ground =
        Varn::GridProbes::GroupMask(KeeperSupport::Group("world_blocker"), water,
                                    KeeperSupport::Group("world"), KeeperSupport::Group("chunk_builder"));
    for (int32_t k = 1; k <= 4; ++k)
    {
        const KeeperVec3 probe = a + d * (static_cast<float>(k) / 5.0f) + KeeperVec3(0, 0, 1);
        const int32_t found = KeeperSupport::Ray(*physics, probe, KeeperVec3(0, 0, -1), 5.0f, ground, hits);
        if (found == 0)
            return false;
        for (int32_t i = 0; i < found; ++i)
            if (hits[i].m_distance > 5.0f ||
                (hits[i].m_object != nullptr && hits[i].m_object->GetGroupId() == water))
                return false;
    }
    return true;
}

BuildingsInfoKeeper::BuildingsInfoKeeper(World* world, TowerManager* manager)
    : m_wallConnectionCmd(new Varn::ConsoleCommandHandle()),
      m_laserFenceConnectionCmd(new Varn::ConsoleCommandHandle()), m_world(world), m_manager(manager)
{
    m_wallConnectionCmd->Register(
        "show_debug_wall_connection", [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
        { m_showDebugWallConnection = words.size() >= 2 && IsConsoleSwitchOn(words[1]); });
    m_laserFenceConnectionCmd->Register("show_debug_laser_fence_connection",
                                        [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words) {
                                            m_showDebugLaserFenceConnection =
                                                words.size() >= 2 && IsConsoleSwitchOn(words[1]);
                                        });
    for (const auto& command :
         {std::make_pair(m_wallConnectionCmd.get(), "show_debug_wall_connection"),
          std::make_pair(m_laserFenceConnectionCmd.get(), "show_debug_laser_fence_connection")})
        if (Varn::Cmd* cmd = command.first->GetCmd())
            cmd->AddArgument(Varn::UtfString(command.second));
    m_showDebugWallConnection = ReadConsoleSwitch("show_debug_wall_connection");
    m_showDebugLaserFenceConnection = ReadConsoleSwitch("show_debug_laser_fence_connection");

    RegisterHandler(Varn::GetTypeId<ConnectTowersMsg>(),
                    [this](Varn::Cms::Message& message) { OnConnectTowers(message); });
    RegisterHandler(Varn::GetTypeId<DisconnectTowersMsg>(),
                    [this](Varn::Cms::Message& message) { OnDisconnectTowers(message); });
    RegisterHandler(Varn::GetTypeId<RestoreLaserFencesMsg>(), [](Varn::Cms::Message&) {});
    RegisterHandler(Varn::GetTypeId<ReserveGridAroundEntityMsg>(),
                    [this](Varn::Cms::Message& message) {
                        OnReserveGridAroundEntity(static_cast<ReserveGridAroundEntityMsg&>(message).m_entity);
                    });
    RegisterHandler(Varn::GetTypeId<UnReserveAllGridAroundEntitiesMsg>(),
                    [this](Varn::Cms::Message&) { OnUnReserveAllGridAroundEntities(); });
}

BuildingsInfoKeeper::~BuildingsInfoKeeper()
{
    m_wallConnectionCmd->Unregister();
    m_laserFenceConnectionCmd->Unregister();
}

Varn::SparseGraph* BuildingsInfoKeeper::GetGraph() const
{
    Varn::Grid* grid = m_world != nullptr ? m_world->GetGrid() : nullptr;
    return grid != nullptr ? grid->GetGraph() : nullptr;
}

void BuildingsInfoKeeper::Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position)
{
    char line[160];
    if (position != nullptr)
        std::snprintf(line, sizeof(line), "%s %u %g %g %g", call, tower, static_cast<double>(position->x),
                      static_cast<double>(position->y), static_cast<double>(position->z));
    else
        std::snprintf(line, sizeof(line), "%s %u", call, tower);
    RecordLine(line);
}

void BuildingsInfoKeeper::RecordLine(const char* line)
{
    // A long game makes calls without end: the older half goes once the
    // record is full, so it keeps at least the newest half of its limit.
    if (m_calls.size() >= CALL_RECORD_LIMIT)
        m_calls.erase(m_calls.begin(), m_calls.begin() + CALL_RECORD_LIMIT / 2);
    m_calls.push_back(Varn::UtfString(line));
}

// ---- Requests ----

void BuildingsInfoKeeper::OnConnectTowers(Varn::Cms::Message& message)
{
    QueueConnect(Varn::IntrusivePtr<ConnectTowersMsg>(static_cast<ConnectTowersMsg*>(&message)));
}

void BuildingsInfoKeeper::QueueConnect(const Varn::IntrusivePtr<ConnectTowersMsg>& message)
{
    char line[96];
    std::snprintf(line, sizeof(line), "ConnectTowers %u %u", message->m_firstBuilding,
                  message->m_secondBuilding);
    RecordLine(line);
    m_connectQueue.push_back(message);
}

void BuildingsInfoKeeper::OnDisconnectTowers(Varn::Cms::Message& message)
{
    const auto& disconnect = static_cast<const DisconnectTowersMsg&>(message);
    char line[96];
    std::snprintf(line, sizeof(line), "DisconnectTowers %u %u", disconnect.m_firstTower,
                  disconnect.m_secondTower);
    RecordLine(line);
    m_disconnectQueue.push_back(
        Varn::IntrusivePtr<DisconnectTowersMsg>(static_cast<DisconnectTowersMsg*>(&message)));
}

void BuildingsInfoKeeper::Update(float /*dt*/)
{
    if (!m_disconnectQueue.empty())
    {
        // Disconnections found below wait for the next frame.
        Varn::Vector<Varn::IntrusivePtr<DisconnectTowersMsg>> queued;
        queued.swap(m_disconnectQueue);
        for (const Varn::IntrusivePtr<DisconnectTowersMsg>& message : queued)
            ProcessDisconnect(*message);
        RestoreAllFences();
    }
    for (size_t i = 0; i < m_connectQueue.size();)
    {
        ConnectTowersMsg& message = *m_connectQueue[i];
        const uint32_t a = message.m_firstBuilding;
        const uint32_t b = message.m_secondBuilding;
        bool drop = false;
        if (KeeperSupport::LiveNode(*m_world, b) == nullptr ||
            KeeperSupport::LiveNode(*m_world, a) == nullptr)
        {
            m_disconnectQueue.push_back(
                Varn::IntrusivePtr<DisconnectTowersMsg>(new DisconnectTowersMsg(a, b)));
            drop = true;
        }
        else if (ConnectTowers(message))
        {
            drop = true;
        }
        else
        {
            if (message.m_status == 0)
            {
                // A preview shows the fence that waits for its towers.
                message.m_previewLaser = m_world->CreateLaserFence(
                    KeeperSupport::LiveNode(*m_world, a)->GetDerivedPosition(),
                    KeeperSupport::LiveNode(*m_world, b)->GetDerivedPosition(), false);
                message.m_status = 1;
                TowerInstance* recordA = m_manager->GetTower(a);
                TowerInstance* recordB = m_manager->GetTower(b);
                if (recordA != nullptr && recordB != nullptr)
                {
                    recordA->AddPendingFence(b, message.m_previewLaser);
                    recordB->AddPendingFence(a, message.m_previewLaser);
                }
            }
            // A request whose tower record went can never be made; its
            // preview goes with it.
            drop = m_manager->GetTower(a) == nullptr || m_manager->GetTower(b) == nullptr;
        }
        if (!drop)
        {
            ++i;
            continue;
        }
        if (message.m_status == 1 && message.m_previewLaser != Varn::Entity::INVALID_ID &&
            m_world->IsEntityAlive(Varn::Entity(message.m_previewLaser)))
            m_world->DestroyEntity(Varn::Entity(message.m_previewLaser));
        m_connectQueue.erase(m_connectQueue.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool BuildingsInfoKeeper::IsConnected(const TowerInstance& a, const TowerInstance& b)
{
    uint32_t fence = Varn::Entity::INVALID_ID;
    return a.FindFence(b.GetEntityId(), fence) != CONNECTION_NONE ||
           b.FindFence(a.GetEntityId(), fence) != CONNECTION_NONE;
}

bool BuildingsInfoKeeper::ConnectTowers(const ConnectTowersMsg& message)
{
    const uint32_t first = message.m_firstBuilding;
    const uint32_t second = message.m_secondBuilding;
    const Varn::Node* nodeA = KeeperSupport::LiveNode(*m_world, first);
    const Varn::Node* nodeB = KeeperSupport::LiveNode(*m_world, second);
    if (nodeA == nullptr || nodeB == nullptr)
        return false;
    const KeeperVec3 from = nodeA->GetDerivedPosition();
    const KeeperVec3 to = nodeB->GetDerivedPosition();
    if (!CanPlaceLaserFence(*m_world, from, to, KeeperSupport::Length(to - from), first, second,
                            FENCE_PASS_OTHER_TEAMS))
        return false;
    TowerInstance* a = m_manager->GetTower(first);
    TowerInstance* b = m_manager->GetTower(second);
    if (a == nullptr || b == nullptr || b->GetState() == TOWER_STATE_MOVING)
        return false;
    // Only a standing fence joins them: a pending entry is this very request
    // (or another one) still waiting, and answering "done" for it would drop
    // the request with no fence built.
    uint32_t existing = Varn::Entity::INVALID_ID;
    if (a->FindFence(second, existing) == CONNECTION_ESTABLISHED ||
        b->FindFence(first, existing) == CONNECTION_ESTABLISHED)
        return true;
    const uint32_t fence = m_world->CreateLaserFence(from, to, true);
    if (fence == Varn::Entity::INVALID_ID)
        return false;
    a->AddFence(second, fence);
    b->AddFence(first, fence);
    if (m_manager->GetLaserFence(fence) == nullptr)
    {
        LaserFenceComp record;
        record.m_tower1 = first;
        record.m_tower2 = second;
        record.m_startFrom = from;
        record.m_endTo = to;
        record.m_offset = 1;
        record.m_beacon = false;
        m_manager->SetLaserFence(fence, record);
    }
    const KeeperVec3 along = to - from;
    const float length = KeeperSupport::Length(along);
    const KeeperVec3 towardA = length > 0.0f ? along * (-1.0f / length) : KeeperVec3(0, 0, 0);
    ConnectToWall(first, towardA);
    ConnectToWall(second, towardA * -1.0f);
    BlockFenceNodes(fence, from, to, 1, true);
    Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
    Post(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new TowerConnectedMsg(first, second, fence)));
    KeeperForEachStatistics(*m_world, [](Statistics& statistics) { statistics.AddLaserFenceConnected(1); });
    return true;
}

bool BuildingsInfoKeeper::ProcessDisconnect(const DisconnectTowersMsg& message)
{
    const uint32_t first = message.m_firstTower;
    const uint32_t second = message.m_secondTower;
    TowerInstance* a = m_manager->GetTower(first);
    TowerInstance* b = m_manager->GetTower(second);
    uint32_t fence = Varn::Entity::INVALID_ID;
    bool cameDown = false;
    if (a != nullptr)
    {
        const int32_t state = a->FindFence(second, fence);
        if (state != CONNECTION_NONE)
        {
            a->RemoveFence(fence);
            if (state == CONNECTION_ESTABLISHED)
            {
                cameDown = true;
                FreeFenceNodes(fence);
            }
        }
        else
            fence = Varn::Entity::INVALID_ID;
    }
    uint32_t other = Varn::Entity::INVALID_ID;
    if (b != nullptr && b->FindFence(first, other) != CONNECTION_NONE)
        b->RemoveFence(other);
    if (fence != Varn::Entity::INVALID_ID)
        Post(Varn::GetTypeId<EntitySystem>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(fence)));
    if (cameDown)
    {
        Send(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
        Post(Varn::Cms::ALL_NODES,
             Varn::IntrusivePtr<Varn::Cms::Message>(new TowerDisconnectedMsg(first, second)));
        KeeperForEachStatistics(*m_world,
                                [](Statistics& statistics) { statistics.AddLaserFenceDisconnected(1); });
    }
    return cameDown;
}

void BuildingsInfoKeeper::FreeFenceNodes(uint32_t fence)
{
    Varn::SparseGraph* graph = GetGraph();
    const Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, fence);
    if (graph == nullptr || culler == nullptr)
        return;
    Varn::Vector<int32_t> freed;
    for (const int32_t node : culler->m_nodes)
    {
        if (node == Varn::NodeCullerComp::NO_NODE || node < 0 || node >= graph->GetNodeCount() ||
            graph->GetNode(node).m_obstacleEntity != fence)
            continue;
        graph->SetNodeObstacle(node, 0, Varn::Entity::INVALID_ID);
        freed.push_back(node);
    }
    if (!freed.empty())
        m_world->GetGrid()->RebuildNodeRegions(freed.data(), freed.size());
}

// ---- Tower operations ----

void BuildingsInfoKeeper::SplitFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("SplitFenceAt", tower, &position);
    Varn::SparseGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    const Varn::GraphNode& node = graph->FindNodeAt(position);
    if (node.m_index == -1 ||
        (node.m_costTag & (NavigationCostTypeBit("laser_fence") | LASER_FENCE_MASK_BIT)) == 0)
        return;
    const LaserFenceComp* fence = m_manager->GetLaserFence(node.m_obstacleEntity);
    if (fence == nullptr || fence->m_tower1 == Varn::Entity::INVALID_ID ||
        fence->m_tower2 == Varn::Entity::INVALID_ID)
        return;
    // The tower takes the fence's middle: joined to both ends instead.
    const uint32_t first = fence->m_tower1;
    const uint32_t second = fence->m_tower2;
    m_disconnectQueue.push_back(
        Varn::IntrusivePtr<DisconnectTowersMsg>(new DisconnectTowersMsg(first, second)));
    for (const uint32_t end : {first, second})
    {
        Varn::IntrusivePtr<ConnectTowersMsg> connect(new ConnectTowersMsg());
        connect->m_firstBuilding = tower;
        connect->m_secondBuilding = end;
        connect->m_previewLaser = Varn::Entity::INVALID_ID;
        connect->m_status = 0;
        QueueConnect(connect);
    }
}

void BuildingsInfoKeeper::RemoveTowerFences(uint32_t tower)
{
    Record("RemoveTowerFences", tower);
    TowerInstance* record = m_manager->GetTower(tower);
    if (record == nullptr)
        return;
    const bool hadAny = !record->GetFences().empty();
    // Each connection goes at the partner's end too; the beam fades out
    // before its entity is removed.
    for (const LaserFenceData& link : record->GetFences())
    {
        if (TowerInstance* partner = link.m_towerEnt != tower ? m_manager->GetTower(link.m_towerEnt) : nullptr)
            partner->RemoveFence(link.m_fenceEnt);
        if (link.m_fenceEnt == Varn::Entity::INVALID_ID ||
            !m_world->IsEntityAlive(Varn::Entity(link.m_fenceEnt)))
            continue;
        if (GetRouter() != nullptr)
            Post(Varn::GetTypeId<EntitySystem>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(link.m_fenceEnt)),
                 FENCE_FADE_TIME);
        FadeOutFence(link.m_fenceEnt);
        FreeFenceNodes(link.m_fenceEnt);
    }
    if (hadAny && GetRouter() != nullptr)
        Send(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
    record->GetFences().clear();
}

void BuildingsInfoKeeper::FadeOutFence(uint32_t fence)
{
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    if (affectors == nullptr)
        return;
    // The beam's shader takes its opacity from "cAlpha": full when the fence
    // goes, nothing when its entity is removed.
    const auto setter = [](Varn::Entity entity, float elapsed, Varn::World& world)
    {
        static const Varn::IdString alpha("cAlpha");
        const float value = std::clamp(1.0f - elapsed / FENCE_FADE_TIME, 0.0f, 1.0f);
        if (const Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager())
            proxies->SetEntityShaderConstants(entity, alpha, &value, sizeof(float));
    };
    affectors->CreateAffector<float>(Varn::Entity(fence), setter,
                                     Varn::MakeLinearAffectorFunction(0.0f, FENCE_FADE_TIME, FENCE_FADE_TIME), true);
}

void BuildingsInfoKeeper::StartTowerMove(uint32_t tower)
{
    Record("StartTowerMove", tower);
    if (Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, tower))
    {
        culler->m_cullType = CULL_WAITING_FOR_FORCED_MERGE;
        Send(Varn::GetTypeId<NodeCullerSystem>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new AddToForceMergeMsg(tower)));
    }
    RemoveTowerFences(tower);
    Post(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMoveMsg(tower)));
}

void BuildingsInfoKeeper::FinishTowerMove(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("FinishTowerMove", tower, &position);
    ClearSpot(position);
    if (Varn::Node* node = KeeperSupport::LiveNode(*m_world, tower))
    {
        node->SetPosition(position);
        node->Update();
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMovedMsg(tower)));
    if (Varn::SparseGraph* graph = GetGraph())
    {
        const Varn::GraphNode& node = graph->FindNodeAt(position);
        if (node.m_index != -1)
        {
            const int32_t index = node.m_index;
            Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, tower);
            graph->SetNodeObstacle(index, culler != nullptr ? culler->m_costTypes : 0, tower);
            if (culler != nullptr)
            {
                if (culler->m_nodes.empty())
                    culler->m_nodes.push_back(index);
                else
                    culler->m_nodes[0] = index;
            }
            m_world->GetGrid()->RebuildNodeRegions(&index, 1);
        }
        // The tower's own footprint would make its cell a wall node.
        MarkTowerFootprint(*graph, position, false);
        ConnectToWall(tower, KeeperVec3(0, 0, 0));
        MarkTowerFootprint(*graph, position, true);
    }
    RestoreAllFences();
    const Varn::Cms::NodeId plainNodes = Varn::GetTypeId<Varn::Cms::Node>();
    Send(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new LastBuildTowerMsg(tower)));
    Send(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void BuildingsInfoKeeper::RestoreAllFences()
{
    RecordLine("RestoreAllFences");
    // The standing fences between towers, found through the towers' links: a
    // fence taken down keeps its entity until the entity system removes it,
    // and must not take its cells back meanwhile. A fence linked from both
    // ends is written twice; fences to walls keep their cells.
    const TowerMemMgr& towers = m_manager->GetTowerMemMgr();
    for (size_t i = 0; i < towers.GetSize(); ++i)
    {
        const Varn::Vector<LaserFenceData> links = towers.GetAt(i)->GetFences();
        for (const LaserFenceData& link : links)
        {
            const LaserFenceComp* fence = m_manager->GetLaserFence(link.m_fenceEnt);
            if (link.m_fenceStatus == CONNECTION_ESTABLISHED && fence != nullptr && !fence->m_beacon &&
                m_world->IsEntityAlive(Varn::Entity(link.m_fenceEnt)))
                BlockFenceNodes(link.m_fenceEnt, fence->m_startFrom, fence->m_endTo, fence->m_offset, false);
        }
    }
}

bool BuildingsInfoKeeper::HasWallFence(uint32_t tower) const
{
    const TowerInstance* record = m_manager->GetTower(tower);
    if (record == nullptr)
        return false;
    for (const LaserFenceData& link : record->GetFences())
    {
        const LaserFenceComp* fence = m_manager->GetLaserFence(link.m_fenceEnt);
        if (fence != nullptr && fence->m_beacon)
            return true;
    }
    return false;
}

// ---- Reservations around drop points ----

void BuildingsInfoKeeper::OnReserveGridAroundEntity(uint32_t entity)
{
    const int32_t key = static_cast<int32_t>(entity);
    Varn::SparseGraph* graph = GetGraph();
    const Varn::Node* node = KeeperSupport::LiveNode(*m_world, entity);
    if (m_reservedAroundEntity.count(key) != 0 || graph == nullptr || graph->GetCellSize() <= 0 ||
        node == nullptr)
        return;
    const float cell = static_cast<float>(graph->GetCellSize());
    const float reach = std::trunc(RESERVE_REACH / cell) * cell;
    const KeeperVec3 centre = node->GetDerivedPosition();
    const int32_t steps = static_cast<int32_t>(std::lround(reach / cell));
    Player* lead = m_world->GetPlayerCount() > 0 ? m_world->GetPlayers()[0].get() : nullptr;
    PlayerControllerCompound* controller = lead != nullptr ? lead->GetGameController() : nullptr;
    Varn::Vector<int32_t> reserved;
    std::set<uint32_t> sold;
    for (int32_t gx = -steps; gx <= steps; ++gx)
    {
        for (int32_t gy = -steps; gy <= steps; ++gy)
        {
            const float g = static_cast<float>(gx) * cell;
            const float h = static_cast<float>(gy) * cell;
            if (std::sqrt(g * g + h * h) > reach + 1.0f)
                continue;
            Varn::GraphNode& target = graph->FindNodeAt(centre + KeeperVec3(g, h, 0));
            if (target.m_index == -1)
                continue;
            // Only what this reservation marks is its own to release: tower
            // footprints and the core's area stay reserved afterwards.
            if ((target.m_flags & KEEPER_NODE_RESERVED) == 0)
            {
                target.m_flags = static_cast<uint16_t>(target.m_flags | KEEPER_NODE_RESERVED);
                reserved.push_back(target.m_index);
            }
            const uint32_t occupant = target.m_obstacleEntity;
            if (controller != nullptr && KeeperHasType(*m_world, occupant, "tower") &&
                sold.insert(occupant).second)
                controller->SellTower(occupant);
        }
    }
    m_reservedAroundEntity[key] = reserved;
}

void BuildingsInfoKeeper::OnUnReserveAllGridAroundEntities()
{
    Varn::SparseGraph* graph = GetGraph();
    if (graph != nullptr)
        for (const auto& [entity, nodes] : m_reservedAroundEntity)
            for (const int32_t index : nodes)
                if (index >= 0 && index < graph->GetNodeCount())
                {
                    Varn::GraphNode& node = graph->GetNode(index);
                    node.m_flags = static_cast<uint16_t>(node.m_flags & ~KEEPER_NODE_RESERVED);
                }
    m_reservedAroundEntity.clear();
}
} // namespace Tarvik
