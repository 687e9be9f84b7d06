#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/tower/TowerManager.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/graph/SparseGraph.h"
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
// A graph node of this flag is never taken by a fence.
constexpr uint16_t KEEPER_NODE_SKIPPED_BY_FENCES = 0x0010;
// The status of a tower's link to a fence that stands (AddFence's).
constexpr int32_t FENCE_STANDING = 1;
// Hits a fence test reads from one ray.
constexpr int32_t KEEPER_RAY_HITS = 10;

uint8_t KeeperGroup(const char* name)
{
    return Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}

float KeeperLength(const KeeperVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

template <class T>
T* KeeperFind(World& world, uint32_t entity)
{
    if (entity == Varn::Entity::INVALID_ID || Varn::EntitiesState::TypeIndexOf<T>() < 0 ||
        !world.IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    return state ? state->Get<T>(Varn::Entity(entity)) : nullptr;
}

// The hits of one ray against the groups, under the physics read lock.
int32_t KeeperRay(Varn::Physics& physics, const KeeperVec3& from, const KeeperVec3& direction, float distance,
                  uint32_t groups, Varn::PhysicsRayHit (&hits)[KEEPER_RAY_HITS])
{
    Varn::PhysicsQueryResult result{hits, 0, KEEPER_RAY_HITS, nullptr};
    physics.LockRead();
    physics.Raycast(from, direction, distance, Varn::GridProbes::Filter(groups), result);
    physics.UnlockRead();
    // Nearest first: the first hit that decides is the nearest one.
    std::sort(hits, hits + result.m_hitsNum, [](const Varn::PhysicsRayHit& a, const Varn::PhysicsRayHit& b)
              { return a.m_distance < b.m_distance; });
    return result.m_hitsNum;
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
    const float length = KeeperLength(d);
    Varn::Physics* physics = world.GetPhysics();
    if (length < 0.01f || physics == nullptr)
        return false;
    const uint8_t groundUnit = KeeperGroup("ground_unit");
    Varn::PhysicsRayHit hits[KEEPER_RAY_HITS];
    const int32_t count =
        KeeperRay(*physics, a, d * (1.0f / length), distance,
                  Varn::GridProbes::GroupMask(KeeperGroup("world"), KeeperGroup("world_blocker"),
                                              KeeperGroup("destructible"), groundUnit, KeeperGroup("chunk")),
                  hits);
    for (int32_t i = 0; i < count; ++i)
    {
        const Varn::PhysicsRayHit& hit = hits[i];
        const uint32_t entity =
            hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
        if (entity != Varn::Entity::INVALID_ID && (entity == tower || entity == partner))
            continue;
        if (const Varn::NodeCullerComp* culler = KeeperFind<Varn::NodeCullerComp>(world, entity))
        {
            if (!culler->m_canBuild)
                return false;
            continue;
        }
        if (hit.m_object == nullptr || hit.m_object->GetGroupId() != groundUnit)
            return false;
        // A unit beside either tower, or (when asked) one not of team 2, lets the fence through.
        if (KeeperLength(hit.m_position - a) <= 4.0f || KeeperLength(hit.m_position - b) <= 4.0f)
            return true;
        const TeamComp* team = KeeperFind<TeamComp>(world, entity);
        return (flags & FENCE_PASS_OTHER_TEAMS) != 0 && team != nullptr && team->m_team != 2;
    }
    if (length <= 10.0f)
        return true;
    // A longer fence needs ground under it.
    const uint8_t water = KeeperGroup("water");
    const uint32_t ground = Varn::GridProbes::GroupMask(KeeperGroup("world_blocker"), water,
                                                        KeeperGroup("world"), KeeperGroup("chunk_builder"));
    for (int32_t k = 1; k <= 4; ++k)
    {
        const KeeperVec3 probe = a + d * (static_cast<float>(k) / 5.0f) + KeeperVec3(0, 0, 1);
        const int32_t found = KeeperRay(*physics, probe, KeeperVec3(0, 0, -1), 5.0f, ground, hits);
        if (found == 0)
            return false;
        for (int32_t i = 0; i < found; ++i)
            if (hits[i].m_distance > 5.0f ||
                (hits[i].m_object != nullptr && hits[i].m_object->GetGroupId() == water))
                return false;
    }
    return true;
}

BuildingsInfoKeeper::BuildingsInfoKeeper(World* world, TowerManager* manager) : m_world(world), m_manager(manager)
{
    RegisterHandler(Varn::GetTypeId<ConnectTowersMsg>(), [this](Varn::Cms::Message& message)
                    { OnConnectTowersMsg(static_cast<const ConnectTowersMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<DisconnectTowersMsg>(), [this](Varn::Cms::Message& message)
                    { OnDisconnectTowersMsg(static_cast<const DisconnectTowersMsg&>(message)); });
}

void BuildingsInfoKeeper::Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position)
{
    char line[160];
    if (position != nullptr)
        std::snprintf(line, sizeof(line), "%s %u %g %g %g", call, tower, static_cast<double>(position->x),
                      static_cast<double>(position->y), static_cast<double>(position->z));
    else
        std::snprintf(line, sizeof(line), "%s %u", call, tower);
    m_calls.push_back(Varn::UtfString(line));
}

void BuildingsInfoKeeper::BreakFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("BreakFenceAt", tower, &position);
    Varn::SparseGraph* graph = m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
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
    m_disconnectQueue.emplace_back(first, second);
    for (const uint32_t end : {first, second})
    {
        ConnectTowersMsg connect;
        connect.m_firstBuilding = tower;
        connect.m_secondBuilding = end;
        connect.m_previewLaser = Varn::Entity::INVALID_ID;
        connect.m_status = 0;
        OnConnectTowersMsg(connect);
    }
}

void BuildingsInfoKeeper::ClearDestructiblesAt(const Varn::Math::Vector3<float>& position)
{
    char line[128];
    std::snprintf(line, sizeof(line), "ClearDestructiblesAt %g %g %g", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z));
    m_calls.push_back(Varn::UtfString(line));
    Varn::SparseGraph* graph = m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    const uint32_t standing =
        graph != nullptr ? graph->FindNodeAt(position).m_obstacleEntity : Varn::Entity::INVALID_ID;
    uint32_t swept = Varn::Entity::INVALID_ID;
    if (Varn::Physics* physics = m_world->GetPhysics())
    {
        const float height = 4.0f * static_cast<float>(graph != nullptr ? graph->GetCellSize() : 0);
        Varn::PhysicsBoxShape box;
        box.m_x = box.m_y = box.m_z = 7.0f;
        Varn::PhysicsRayHit hits[KEEPER_RAY_HITS];
        Varn::PhysicsQueryResult result{hits, 0, KEEPER_RAY_HITS, nullptr};
        physics->LockRead();
        physics->Sweep(box, position + KeeperVec3(0, 0, height), Varn::Math::Quaternion<float>(),
                       KeeperVec3(0, 0, -1), height,
                       Varn::GridProbes::Filter(Varn::GridProbes::GroupMask(KeeperGroup("destructible"))),
                       result);
        physics->UnlockRead();
        if (result.m_hitsNum > 0 && hits[0].m_object != nullptr)
            swept = hits[0].m_object->GetEntity();
    }
    if (KeeperFind<TowerComp>(*m_world, standing) != nullptr ||
        KeeperFind<TowerComp>(*m_world, swept) != nullptr)
        return;
    if (const TypeComp* type = KeeperFind<TypeComp>(*m_world, standing))
    {
        const Varn::UtfString fenceType("laser_fence");
        if (TypeIds::IsRegistered(fenceType) &&
            (type->m_types & (uint64_t(1) << (TypeIds::GetId(fenceType) & 63u))) != 0)
            return;
    }
    HealthManager* health = m_world->GetHealthManager();
    for (const uint32_t entity : {standing, swept})
    {
        const Varn::NodeCullerComp* culler = KeeperFind<Varn::NodeCullerComp>(*m_world, entity);
        if (health != nullptr && culler != nullptr && culler->m_canBuild)
            health->QueueDamage(entity, std::numeric_limits<float>::max(), Varn::IdString());
    }
}

void BuildingsInfoKeeper::MoveTower(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("MoveTower", tower, &position);
    Varn::Node* node = m_world->IsEntityAlive(Varn::Entity(tower)) ? m_world->GetNode(Varn::Entity(tower)) : nullptr;
    if (node != nullptr && node != Varn::NodeMemMgr::GetNullNodeIfBuilt())
    {
        node->SetPosition(position);
        node->Update();
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMovedMsg(tower)));
    const Varn::Cms::NodeId plainNodes = Varn::GetTypeId<Varn::Cms::Node>();
    Post(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new LastBuildTowerMsg(tower)));
    Post(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void BuildingsInfoKeeper::ReleaseTowerForMove(uint32_t tower)
{
    Record("ReleaseTowerForMove", tower);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (Varn::NodeCullerComp* culler = state ? state->Get<Varn::NodeCullerComp>(Varn::Entity(tower)) : nullptr)
    {
        culler->m_cullType = CULL_WAITING_FOR_FORCED_MERGE;
        Send(Varn::GetTypeId<NodeCullerSystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new AddToForceMergeMsg(tower)));
    }
    RemoveTowerFences(tower);
    Post(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMoveMsg(tower)));
}

void BuildingsInfoKeeper::RemoveTowerFences(uint32_t tower)
{
    Record("RemoveTowerFences", tower);
    TowerRecord* record = m_manager->GetTower(tower);
    if (record == nullptr)
        return;
    // Each connection goes at the partner's end too.
    for (const LaserFenceData& fence : record->GetFences())
    {
        if (TowerRecord* partner = fence.m_towerEnt != tower ? m_manager->GetTower(fence.m_towerEnt) : nullptr)
            partner->RemoveFence(fence.m_fenceEnt);
    }
    record->GetFences().clear();
}

void BuildingsInfoKeeper::RefreshFences()
{
    m_calls.push_back(Varn::UtfString("RefreshFences"));
    // The fences the towers still link (one linked from both ends is written
    // twice); a fence taken down waits only for its entity's removal.
    const TowerMemMgr& towers = m_manager->GetTowerMemMgr();
    for (size_t i = 0; i < towers.GetSize(); ++i)
    {
        const Varn::Vector<LaserFenceData> links = towers.GetAt(i)->GetFences();
        for (const LaserFenceData& link : links)
        {
            const LaserFenceComp* fence = m_manager->GetLaserFence(link.m_fenceEnt);
            if (fence != nullptr && !fence->m_beacon && m_world->IsEntityAlive(Varn::Entity(link.m_fenceEnt)))
                BlockFenceNodes(link.m_fenceEnt, fence->m_startFrom, fence->m_endTo, fence->m_offset, false);
        }
    }
}

void BuildingsInfoKeeper::BlockFenceNodes(uint32_t fence, const Varn::Math::Vector3<float>& start,
                                          const Varn::Math::Vector3<float>& end, int32_t offset,
                                          bool clearSpots)
{
    Varn::Grid* grid = m_world->GetGrid();
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    if (graph == nullptr || graph->GetCellSize() <= 0)
        return;
    Varn::NodeCullerComp* culler = KeeperFind<Varn::NodeCullerComp>(*m_world, fence);
    if (culler != nullptr)
        culler->m_manual = true;
    const float cell = static_cast<float>(graph->GetCellSize());
    const KeeperVec3 along = end - start;
    const float length = KeeperLength(along);
    const KeeperVec3 u = length > 1.1920929e-7f ? along * (1.0f / length) : KeeperVec3(0, 0, 0);
    int32_t steps = static_cast<int32_t>(std::round(length / cell));
    if (offset == 0 && steps == 1)
        steps = 2;
    const uint32_t fenceCost = NavigationCostTypeBit("laser_fence");
    const uint32_t towerCost = NavigationCostTypeBit("tower");
    const int32_t middle = steps / 2;
    std::set<int32_t> touched;
    for (const auto& [origin, direction] : {std::make_pair(start, u), std::make_pair(end, u * -1.0f)})
    {
        for (int32_t i = offset; i < steps; ++i)
        {
            const KeeperVec3 p = origin + direction * (static_cast<float>(i) * cell);
            int32_t chosen = -1;
            for (const int32_t index :
                 graph->GetCellNodes(static_cast<int32_t>(p.x - 2), static_cast<int32_t>(p.y - 2)))
            {
                if (index == -1)
                    continue;
                const Varn::GraphNode& candidate = graph->GetNode(index);
                if (candidate.m_index != -1 && (candidate.m_flags & KEEPER_NODE_SKIPPED_BY_FENCES) == 0 &&
                    std::fabs(candidate.m_position.z - p.z) < cell)
                    chosen = index;
            }
            if (chosen == -1)
                continue;
            const Varn::GraphNode& node = graph->GetNode(chosen);
            // Towers and other fences keep their cells.
            const Varn::NodeCullerComp* owner =
                KeeperFind<Varn::NodeCullerComp>(*m_world, node.m_obstacleEntity);
            if (owner != nullptr && (owner->m_costTypes & (fenceCost | towerCost)) != 0)
                continue;
            if (clearSpots)
                ClearDestructiblesAt(node.m_position);
            uint32_t cost = LASER_FENCE_MASK_BIT;
            if (offset != 0 && (i == middle || (offset < middle - 1 && i == middle - 1) ||
                                (middle + 1 < steps && i == middle + 1)))
                cost = fenceCost;
            touched.insert(chosen);
            graph->SetNodeObstacle(chosen, cost, fence);
        }
    }
    if (culler != nullptr)
    {
        for (const int32_t node : culler->m_nodes)
        {
            if (node == Varn::NodeCullerComp::NO_NODE)
                break;
            touched.insert(node);
        }
        culler->ClearNodes();
        size_t slot = 0;
        for (const int32_t node : touched)
        {
            if (slot < culler->m_nodes.size())
                culler->m_nodes[slot] = node;
            else
                culler->m_nodes.push_back(node);
            ++slot;
        }
    }
    const Varn::Vector<int32_t> rebuild(touched.begin(), touched.end());
    if (!rebuild.empty())
        grid->RebuildNodeRegions(rebuild.data(), rebuild.size());
}

void BuildingsInfoKeeper::Update(float /*dt*/)
{
    if (!m_connectQueue.empty())
    {
        Varn::Vector<std::pair<uint32_t, uint32_t>> queued;
        queued.swap(m_connectQueue);
        for (const auto& [first, second] : queued)
            ConnectTowers(first, second);
    }
    if (m_disconnectQueue.empty())
        return;
    Varn::Vector<std::pair<uint32_t, uint32_t>> queued;
    queued.swap(m_disconnectQueue);
    for (const auto& [first, second] : queued)
        DisconnectTowers(first, second);
    RefreshFences();
}

bool BuildingsInfoKeeper::ConnectTowers(uint32_t first, uint32_t second)
{
    TowerRecord* a = m_manager->GetTower(first);
    TowerRecord* b = m_manager->GetTower(second);
    const Varn::Node* nodeA = m_world->GetNode(Varn::Entity(first));
    const Varn::Node* nodeB = m_world->GetNode(Varn::Entity(second));
    // A refused request changes nothing and reports nothing.
    if (a == nullptr || b == nullptr || nodeA == nullptr || nodeB == nullptr ||
        b->GetState() == TOWER_STATE_MOVING || a->IsConnectedTo(second))
        return false;
    const KeeperVec3 from = nodeA->GetDerivedPosition();
    const KeeperVec3 to = nodeB->GetDerivedPosition();
    const float distance = KeeperLength(to - from);
    if (!IsLaserFencePathFree(*m_world, from, to, distance, first, second, true))
        return false;
    const uint32_t fence = m_world->CreateLaserFence(from, to, true);
    if (fence == Varn::Entity::INVALID_ID)
        return false;
    a->AddFence(second, fence);
    b->AddFence(first, fence);
    LaserFenceComp record;
    record.m_tower1 = first;
    record.m_tower2 = second;
    record.m_startFrom = from;
    record.m_endTo = to;
    record.m_offset = 1;
    m_manager->SetLaserFence(fence, record);
    BlockFenceNodes(fence, from, to, 1, true);
    Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
    Post(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new TowerConnectedMsg(first, second, fence)));
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (Statistics* statistics = player ? player->GetStatistics() : nullptr)
            statistics->AddLaserFenceConnected(1);
    return true;
}

void BuildingsInfoKeeper::FreeFenceNodes(uint32_t fence)
{
    Varn::Grid* grid = m_world->GetGrid();
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    const Varn::NodeCullerComp* culler = KeeperFind<Varn::NodeCullerComp>(*m_world, fence);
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
        grid->RebuildNodeRegions(freed.data(), freed.size());
}

bool BuildingsInfoKeeper::DisconnectTowers(uint32_t first, uint32_t second)
{
    TowerRecord* a = m_manager->GetTower(first);
    TowerRecord* b = m_manager->GetTower(second);
    uint32_t fence = Varn::Entity::INVALID_ID;
    bool cameDown = false;
    if (a != nullptr)
    {
        const int32_t status = a->FindFence(second, fence);
        if (status != TowerRecord::NO_FENCE)
        {
            a->RemoveFence(fence);
            // A fence that stood (not one still pending) frees its cells.
            if (status == FENCE_STANDING)
            {
                cameDown = true;
                FreeFenceNodes(fence);
            }
        }
        else
            fence = Varn::Entity::INVALID_ID;
    }
    uint32_t other = Varn::Entity::INVALID_ID;
    if (b != nullptr && b->FindFence(first, other) != TowerRecord::NO_FENCE)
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
        if (m_world != nullptr)
            for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
                if (Statistics* statistics = player ? player->GetStatistics() : nullptr)
                    statistics->AddLaserFenceDisconnected(1);
    }
    return cameDown;
}

void BuildingsInfoKeeper::OnConnectTowersMsg(const ConnectTowersMsg& message)
{
    char line[96];
    std::snprintf(line, sizeof(line), "ConnectTowers %u %u", message.m_firstBuilding, message.m_secondBuilding);
    m_calls.push_back(Varn::UtfString(line));
    m_connectQueue.emplace_back(message.m_firstBuilding, message.m_secondBuilding);
}

void BuildingsInfoKeeper::OnDisconnectTowersMsg(const DisconnectTowersMsg& message)
{
    char line[96];
    std::snprintf(line, sizeof(line), "DisconnectTowers %u %u", message.m_firstTower, message.m_secondTower);
    m_calls.push_back(Varn::UtfString(line));
    DisconnectTowers(message.m_firstTower, message.m_secondTower);
}
} // namespace Tarvik
