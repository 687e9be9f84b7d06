// The buildings keeper's geometry: a fence's footprint in the navigation
// graph, clearing the spot under a new tower or fence, and joining a tower to
// the wall beside it.
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/KeeperSupport.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace Tarvik
{
namespace
{
using FootVec3 = Varn::Math::Vector3<float>;

// A graph node of this flag is never taken by a fence.
constexpr uint16_t NODE_SKIPPED_BY_FENCES = 0x0010;
constexpr uint16_t NODE_FREE_FOR_WALLS = 0x0040;
constexpr uint16_t NODE_RESERVED_FLAG = 0x0080;
constexpr uint16_t NODE_WALL_SELF = 0x0800;
// A node of these flags has no wall next to it worth a fence.
constexpr uint16_t NODE_NOT_WALL_CANDIDATE = 0x0CA2;
// A neighbour of these flags is a wall.
constexpr uint16_t NODE_WALL_NEIGHBOUR = 0x0422;
// Height range of the diagonal neighbours a wall test looks at.
constexpr float WALL_NEIGHBOUR_DZ = 6.0f;
// The box swept down onto a spot to clear: half-extent 3.5 on every axis.
constexpr float CLEAR_SPOT_BOX = 7.0f;
// The wall search rays start this high above the tower's position.
constexpr float WALL_RAY_HEIGHT = 1.5f;
// How long the wall search's debug line stays, in milliseconds.
constexpr int64_t WALL_LINE_LIFETIME_MS = 2000;
// Wall search reach in cells.
constexpr float WALL_RAY_CELLS = 2.5f;

// The first hit of the ray that is a wall (its normal more than 45 degrees
// off the vertical, or facing down), at its position.
bool RaycastWall(Varn::Physics& physics, const FootVec3& from, const FootVec3& to, uint32_t groups,
                 FootVec3& point, float& distance)
{
    const FootVec3 along = to - from;
    const float length = KeeperSupport::Length(along);
    if (length <= 0.0f)
        return false;
    Varn::PhysicsRayHit hits[KeeperSupport::RAY_HITS];
    const int32_t count = KeeperSupport::Ray(physics, from, along * (1.0f / length), length, groups, hits);
    for (int32_t i = 0; i < count; ++i)
    {
        const float z = std::max(-1.0f, std::min(1.0f, hits[i].m_normal.z));
        const float angle = std::acos(z) * 57.29578f;
        if (angle > 45.0f || angle <= 0.0f)
        {
            point = hits[i].m_position;
            distance = hits[i].m_distance;
            return true;
        }
    }
    return false;
}
} // namespace

void BuildingsInfoKeeper::BlockFenceNodes(uint32_t fence, const Varn::Math::Vector3<float>& start,
                                          const Varn::Math::Vector3<float>& end, int32_t offset,
                                          bool clearSpots)
{
    Varn::SparseGraph* graph = GetGraph();
    if (graph == nullptr || graph->GetCellSize() <= 0)
        return;
    Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, fence);
    if (culler != nullptr)
        culler->m_manual = true;
    const float cell = static_cast<float>(graph->GetCellSize());
    const FootVec3 along = end - start;
    const float length = KeeperSupport::Length(along);
    const FootVec3 u = length > 1.1920929e-7f ? along * (1.0f / length) : FootVec3(0, 0, 0);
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
            const FootVec3 p = origin + direction * (static_cast<float>(i) * cell);
            int32_t chosen = -1;
            for (const int32_t index :
                 graph->GetCellNodes(static_cast<int32_t>(p.x - 2), static_cast<int32_t>(p.y - 2)))
            {
                if (index == -1)
                    continue;
                const Varn::GraphNode& candidate = graph->GetNode(index);
                if (candidate.m_index != -1 && (candidate.m_flags & NODE_SKIPPED_BY_FENCES) == 0 &&
                    std::fabs(candidate.m_position.z - p.z) < cell)
                    chosen = index;
            }
            if (chosen == -1)
                continue;
            const Varn::GraphNode& node = graph->GetNode(chosen);
            // Towers and other fences keep their cells.
            const Varn::NodeCullerComp* owner =
                KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, node.m_obstacleEntity);
            if (owner != nullptr && (owner->m_costTypes & (fenceCost | towerCost)) != 0)
                continue;
            if (clearSpots)
                ClearSpot(node.m_position);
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
    // However long the fence, every node it touched is rebuilt.
    const Varn::Vector<int32_t> rebuild(touched.begin(), touched.end());
    if (!rebuild.empty())
        m_world->GetGrid()->RebuildNodeRegions(rebuild.data(), rebuild.size());
}

void BuildingsInfoKeeper::ClearSpot(const Varn::Math::Vector3<float>& position)
{
    char line[128];
    std::snprintf(line, sizeof(line), "ClearSpot %g %g %g", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z));
    m_calls.push_back(Varn::UtfString(line));
    Varn::SparseGraph* graph = GetGraph();
    const uint32_t standing =
        graph != nullptr ? graph->FindNodeAt(position).m_obstacleEntity : Varn::Entity::INVALID_ID;
    uint32_t swept = Varn::Entity::INVALID_ID;
    if (Varn::Physics* physics = m_world->GetPhysics())
    {
        const float height = 4.0f * static_cast<float>(graph != nullptr ? graph->GetCellSize() : 0);
        Varn::PhysicsBoxShape box;
        box.m_x = box.m_y = box.m_z = CLEAR_SPOT_BOX;
        Varn::PhysicsRayHit hits[KeeperSupport::RAY_HITS];
        Varn::PhysicsQueryResult result{hits, 0, KeeperSupport::RAY_HITS, nullptr};
        physics->LockRead();
        physics->Sweep(
            box, position + FootVec3(0, 0, height), Varn::Math::Quaternion<float>(), FootVec3(0, 0, -1),
            height,
            Varn::GridProbes::Filter(Varn::GridProbes::GroupMask(KeeperSupport::Group("destructible"))),
            result);
        physics->UnlockRead();
        if (result.m_hitsNum > 0 && hits[0].m_object != nullptr)
            swept = hits[0].m_object->GetEntity();
    }
    if (KeeperSupport::Find<TowerComp>(*m_world, standing) != nullptr ||
        KeeperSupport::Find<TowerComp>(*m_world, swept) != nullptr)
        return;
    if (const TypeComp* type = KeeperSupport::Find<TypeComp>(*m_world, standing))
    {
        const Varn::UtfString fenceType("laser_fence");
        if (TypeIds::IsRegistered(fenceType) &&
            (type->m_types & (uint64_t(1) << (TypeIds::GetId(fenceType) & 63u))) != 0)
            return;
    }
    HealthManager* health = m_world->GetHealthManager();
    for (const uint32_t entity : {standing, swept})
    {
        const Varn::NodeCullerComp* culler = KeeperSupport::Find<Varn::NodeCullerComp>(*m_world, entity);
        if (health != nullptr && culler != nullptr && culler->m_canBuild)
            health->QueueDamage(entity, std::numeric_limits<float>::max(), Varn::IdString());
    }
}

void BuildingsInfoKeeper::CollectNeighbours(int32_t index, Varn::Vector<int32_t>& neighbours) const
{
    const Varn::SparseGraph* graph = GetGraph();
    const Varn::GraphNode& node = graph->GetNode(index);
    const float c = static_cast<float>(graph->GetCellSize());
    const float x = node.m_position.x - 2.0f;
    const float y = node.m_position.y - 2.0f;
    for (const auto& [dx, dy] :
         {std::make_pair(-c, c), std::make_pair(c, c), std::make_pair(c, -c), std::make_pair(-c, -c)})
        neighbours.push_back(graph->FindNearestNodeInColumn(
            static_cast<int32_t>(x + dx), static_cast<int32_t>(y + dy), WALL_NEIGHBOUR_DZ, node.m_position));
    for (const Varn::GraphEdge& edge : graph->GetNodeEdges(index))
        neighbours.push_back(edge.GetTo());
}

bool BuildingsInfoKeeper::IsWallNode(int32_t index) const
{
    const Varn::SparseGraph* graph = GetGraph();
    if (graph == nullptr || index < 0 || index >= graph->GetNodeCount())
        return false;
    const Varn::GraphNode& node = graph->GetNode(index);
    if (node.m_index == -1 || (node.m_flags & NODE_NOT_WALL_CANDIDATE) != 0)
        return false;
    Varn::Vector<int32_t> neighbours;
    CollectNeighbours(index, neighbours);
    const uint32_t fenceCost = NavigationCostTypeBit("laser_fence");
    const uint32_t towerCost = NavigationCostTypeBit("tower");
    for (const int32_t neighbour : neighbours)
    {
        if (neighbour == -1)
            return true;
        const Varn::GraphNode& other = graph->GetNode(neighbour);
        if ((other.m_flags & NODE_WALL_NEIGHBOUR) != 0 ||
            (node.m_flags & (NODE_RESERVED_FLAG | NODE_WALL_SELF)) != 0)
            return true;
        // Free ground, towers and fences are passed over; anything else
        // standing there is a wall.
        if (other.m_obstacleEntity != Varn::Entity::INVALID_ID &&
            (other.m_flags & NODE_FREE_FOR_WALLS) == 0 && other.m_costTag != fenceCost &&
            other.m_costTag != LASER_FENCE_MASK_BIT && other.m_costTag != towerCost)
            return true;
    }
    return graph->GetNodeEdges(index).size() != 4;
}

int32_t BuildingsInfoKeeper::FindWallNode(const Varn::Math::Vector3<float>& position,
                                          const Varn::Math::Vector3<float>& direction, bool& touchesWall)
{
    Varn::SparseGraph* graph = GetGraph();
    if (graph == nullptr)
        return -1;
    const Varn::GraphNode& found = graph->FindNodeAt(position);
    const int32_t n = found.m_index;
    if (IsWallNode(n))
    {
        touchesWall = true;
        return -1;
    }
    if (n == -1 || (found.m_flags & NODE_NOT_WALL_CANDIDATE) != 0)
        return -1;
    Varn::Vector<int32_t> neighbours;
    CollectNeighbours(n, neighbours);
    Varn::Vector<int32_t> candidates;
    for (const int32_t neighbour : neighbours)
        if (IsWallNode(neighbour))
            candidates.push_back(neighbour);
    bool straight = false;
    if (candidates.size() == 3)
    {
        const FootVec3& first = graph->GetNode(candidates[0]).m_position;
        bool sameX = true;
        bool sameY = true;
        for (const int32_t candidate : candidates)
        {
            const FootVec3& p = graph->GetNode(candidate).m_position;
            sameX = sameX && static_cast<int32_t>(p.x) == static_cast<int32_t>(first.x);
            sameY = sameY && static_cast<int32_t>(p.y) == static_cast<int32_t>(first.y);
        }
        straight = sameX || sameY;
    }
    const float c = static_cast<float>(graph->GetCellSize());
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
    {
        const FootVec3 a = position + direction * (c - 1.0f);
        const FootVec3 b = position + direction * 20.0f;
        if (m_showDebugWallConnection)
            Varn::DebugPrimitiveRenderer::GetInstance().AddLine(a, b, Varn::Math::Vector4<float>(1, 1, 0, 1),
                                                                WALL_LINE_LIFETIME_MS);
        // In the ground plane: the candidate nearest to its projection
        // strictly inside the segment.
        const float sx = b.x - a.x;
        const float sy = b.y - a.y;
        const float segment2 = sx * sx + sy * sy;
        int32_t best = -1;
        float bestDistance = std::numeric_limits<float>::max();
        for (const int32_t candidate : candidates)
        {
            const FootVec3& p = graph->GetNode(candidate).m_position;
            const float t = segment2 > 0.0f ? ((p.x - a.x) * sx + (p.y - a.y) * sy) / segment2 : -1.0f;
            if (t <= 0.0f || t >= 1.0f)
                continue;
            const float ex = p.x - (a.x + sx * t);
            const float ey = p.y - (a.y + sy * t);
            const float distance = ex * ex + ey * ey;
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = candidate;
            }
        }
        if (best != -1)
            return best;
    }
    int32_t chosen = -1;
    float chosenDistance = 0.0f;
    for (const int32_t candidate : candidates)
    {
        const float distance = KeeperSupport::Length(graph->GetNode(candidate).m_position - position);
        if (chosen == -1 || (straight ? distance < chosenDistance : distance > chosenDistance))
        {
            chosen = candidate;
            chosenDistance = distance;
        }
    }
    return chosen;
}

bool BuildingsInfoKeeper::FindWallAnchor(const Varn::Math::Vector3<float>& from,
                                         const Varn::Math::Vector3<float>& direction,
                                         Varn::Math::Vector3<float>& point) const
{
    Varn::Physics* physics = m_world->GetPhysics();
    const Varn::SparseGraph* graph = GetGraph();
    if (physics == nullptr || graph == nullptr)
        return false;
    const float reach = static_cast<float>(graph->GetCellSize()) * WALL_RAY_CELLS;
    const uint32_t groups = Varn::GridProbes::GroupMask(
        KeeperSupport::Group("world"), KeeperSupport::Group("world_blocker"), KeeperSupport::Group("chunk"));
    const FootVec3 origin = from + FootVec3(0, 0, WALL_RAY_HEIGHT);
    Varn::Vector<FootVec3> rays;
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        rays.push_back(direction * reach);
    else
        for (const auto& [x, y] :
             {std::make_pair(1.0f, 0.0f), std::make_pair(-1.0f, 0.0f), std::make_pair(0.0f, 1.0f),
              std::make_pair(0.0f, -1.0f), std::make_pair(1.0f, 1.0f), std::make_pair(-1.0f, 1.0f),
              std::make_pair(-1.0f, -1.0f), std::make_pair(1.0f, -1.0f)})
            rays.push_back(FootVec3(x * reach, y * reach, 0.0f));
    bool found = false;
    float nearest = std::numeric_limits<float>::max();
    for (const FootVec3& ray : rays)
    {
        FootVec3 hit;
        float distance = 0.0f;
        if (RaycastWall(*physics, origin, origin + ray, groups, hit, distance) && distance < nearest)
        {
            nearest = distance;
            point = FootVec3(hit.x, hit.y, from.z);
            found = true;
        }
    }
    return found;
}

void BuildingsInfoKeeper::AddWallFence(uint32_t tower, uint32_t fence, const Varn::Math::Vector3<float>& from,
                                       const Varn::Math::Vector3<float>& to)
{
    if (TowerInstance* record = m_manager->GetTower(tower))
        record->AddFence(fence, fence);
    LaserFenceComp wall;
    wall.m_tower1 = tower;
    wall.m_tower2 = Varn::Entity::INVALID_ID;
    wall.m_startFrom = from;
    wall.m_endTo = to;
    wall.m_offset = 0;
    wall.m_beacon = true;
    m_manager->SetLaserFence(fence, wall);
}

void BuildingsInfoKeeper::FenceToWall(uint32_t tower, const Varn::Math::Vector3<float>& from,
                                      const Varn::Math::Vector3<float>& direction)
{
    FootVec3 wall;
    if (!FindWallAnchor(from, direction, wall))
        return;
    const uint32_t fence = m_world->CreateLaserFence(from, wall, true);
    if (fence == Varn::Entity::INVALID_ID)
        return;
    AddWallFence(tower, fence, from, wall);
    BlockFenceNodes(fence, from, wall, 0, true);
}

bool BuildingsInfoKeeper::ConnectToWall(uint32_t tower, const Varn::Math::Vector3<float>& direction)
{
    const Varn::Node* node = KeeperSupport::LiveNode(*m_world, tower);
    if (node == nullptr)
        return false;
    const FootVec3 p = node->GetDerivedPosition();
    bool touchesWall = false;
    const int32_t w = FindWallNode(p, direction, touchesWall);
    if (HasWallFence(tower))
        return false;
    if (w != -1)
    {
        const FootVec3 target = GetGraph()->GetNode(w).m_position;
        const uint32_t connector = m_world->CreateLaserFenceConnector(target, p, true);
        if (connector == Varn::Entity::INVALID_ID)
            return false;
        AddWallFence(tower, connector, p, target);
        BlockFenceNodes(connector, p, target, 0, true);
        const FootVec3 along = target - p;
        const float length = KeeperSupport::Length(along);
        FenceToWall(tower, p, length > 0.0f ? along * (1.0f / length) : FootVec3(0, 0, 0));
        return true;
    }
    if (touchesWall)
        FenceToWall(tower, p, direction);
    return false;
}

FenceConnectorSite BuildingsInfoKeeper::FindFenceConnector(uint32_t tower, const FootVec3& fenceDirection)
{
    FenceConnectorSite site;
    const Varn::Node* node = KeeperSupport::LiveNode(*m_world, tower);
    if (node == nullptr || HasWallFence(tower))
        return site;
    const FootVec3 p = node->GetDerivedPosition();
    // The fence's partner side stays open: the wall is looked for behind.
    const FootVec3 away = fenceDirection * -1.0f;
    bool touchesWall = false;
    const int32_t w = FindWallNode(p, away, touchesWall);
    if (w != -1)
    {
        site.found = true;
        site.connectorNeeded = true;
        site.point = GetGraph()->GetNode(w).m_position;
        const FootVec3 along = site.point - p;
        site.distance = KeeperSupport::Length(along);
        site.stubNeeded = FindWallAnchor(p, site.distance > 0.0f ? along * (1.0f / site.distance)
                                                                 : FootVec3(0, 0, 0),
                                         site.stubEnd);
    }
    else if (touchesWall)
        site.stubNeeded = FindWallAnchor(p, away, site.stubEnd);
    if (!site.stubNeeded)
        site.stubEnd = FootVec3(FLT_MAX, FLT_MAX, FLT_MAX);
    return site;
}
} // namespace Tarvik
