#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/math/MathUtils.h"
#include "varn/physics/Physics.h"

#include <cmath>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;

// The playing square that the coarse scan covers, and its step.
constexpr int32_t SCAN_HALF_SIDE = 1600;
constexpr int32_t SCAN_STEP = 4;
// The coarse scan probes from this height down to its negative.
constexpr float SCAN_HEIGHT = 100.0f;
// Ground steeper than this (degrees from level) is not walkable.
constexpr float MAX_SLOPE = 50.0f;
// Chunk-builder ground under a road without a multiplier of its own.
constexpr float CHUNK_ROAD_COST = 0.8f;
// The corner probes of the drop test: from 4 above the cell, 104 long, and
// a hit beyond 8 along the ray is a drop.
constexpr float DROP_CORNER = 1.5f;
constexpr float DROP_PROBE_START = 4.0f;
constexpr float DROP_PROBE_LENGTH = 104.0f;
constexpr float DROP_DISTANCE = 8.0f;

float NodeHeight(float z)
{
    return static_cast<float>(Math::RoundAt(z, 0.5f));
}

// The road multiplier of the entity's node culler, when it has one.
const NodeCullerComp* RoadCuller(EntityManager* manager, uint32_t entity)
{
    if (manager == nullptr || EntitiesState::TypeIndexOf<NodeCullerComp>() < 0)
        return nullptr;
    const IntrusivePtr<EntitiesState>& state = manager->GetEntitiesState();
    if (!state || !state->HasEntity(Entity(entity)))
        return nullptr;
    return state->Get<NodeCullerComp>(Entity(entity));
}
} // namespace

void Grid::SampleSurface()
{
    if (m_physics == nullptr || m_graph == nullptr)
        return;
    m_physics->LockRead();
    for (int32_t sx = -SCAN_HALF_SIDE; sx < SCAN_HALF_SIDE; sx += SCAN_STEP)
    {
        for (int32_t sy = -SCAN_HALF_SIDE; sy < SCAN_HALF_SIDE; sy += SCAN_STEP)
        {
            const float x = static_cast<float>(sx + SCAN_STEP / 2);
            const float y = static_cast<float>(sy + SCAN_STEP / 2);
            uint16_t flags = 1;
            float costFactor = 1.0f;
            Vec3 hit;
            if (ProbeSurface(Vec3(x, y, SCAN_HEIGHT), Vec3(x, y, -SCAN_HEIGHT), flags, costFactor, hit))
                AddSurfaceNode(hit, flags, costFactor);
        }
    }
    LinkNodes();
    m_physics->UnlockRead();
}

bool Grid::ProbeSurface(const Vec3& from, const Vec3& to, uint16_t& flags, float& costFactor,
                        Vec3& hitPosition)
{
    using namespace GridProbes;
    const uint32_t blocker = m_collisionGroups[GROUP_WORLD_BLOCKER];
    const uint32_t world = m_collisionGroups[GROUP_WORLD];
    const uint32_t road = m_collisionGroups[GROUP_ROAD];
    const uint32_t water = m_collisionGroups[GROUP_WATER];
    const uint32_t chunk = m_collisionGroups[GROUP_CHUNK_BUILDER];

    float length = 0.0f;
    const Vec3 direction = Direction(from, to, length);
    PhysicsRayHit hit;
    PhysicsQueryResult result{&hit, 0, 1, nullptr};

    // A road object is a thin layer over the ground: the first sweep only
    // tells whether one lies above it.
    m_physics->Sweep(QueryBox(), from, Math::Quaternion<float>(), direction, length,
                     Filter(GroupMask(chunk, world, road)), result);
    bool underRoad = false;
    uint32_t roadEntity = Entity::INVALID_ID;
    if (result.m_hitsNum > 0 && hit.m_object != nullptr && hit.m_object->GetGroupId() == road)
    {
        underRoad = true;
        roadEntity = hit.m_object->GetEntity();
    }

    hit = PhysicsRayHit();
    result.m_hitsNum = 0;
    m_physics->Sweep(QueryBox(), from, Math::Quaternion<float>(), direction, length,
                     Filter(GroupMask(chunk, water, blocker, world)), result);
    if (result.m_hitsNum <= 0 || hit.m_object == nullptr)
        return false;
    const uint32_t group = hit.m_object->GetGroupId();
    if (group == blocker)
        flags = NODE_WORLD_BLOCKER;
    else if (group == water)
        flags = NODE_WATER;
    else if (group == chunk)
        flags = NODE_CHUNK_BUILDER;
    // The box started inside geometry: no ground to stand on here.
    if (hit.m_distance == 0.0f)
        return false;
    const float angle = std::acos(hit.m_normal.z) * 180.0f / 3.1415927f;
    if (angle >= MAX_SLOPE)
        return false;
    if (group == world)
    {
        flags = underRoad ? NODE_ROAD : NODE_WORLD;
        if (underRoad)
        {
            if (const NodeCullerComp* culler = RoadCuller(m_entityManager, roadEntity))
                costFactor = culler->m_multiplayer;
        }
    }
    else if (group == chunk && underRoad)
    {
        flags = NODE_CHUNK_BUILDER | NODE_ROAD;
        const NodeCullerComp* culler = RoadCuller(m_entityManager, roadEntity);
        costFactor = culler != nullptr ? culler->m_multiplayer : CHUNK_ROAD_COST;
    }
    hitPosition = Vec3(from.x, from.y, hit.m_position.z);
    return true;
}

void Grid::AddSurfaceNode(Vec3 position, uint16_t flags, float costFactor)
{
    const float cell = static_cast<float>(m_cellSize);
    const float half = cell * 0.5f;
    const uint32_t world = m_collisionGroups[GROUP_WORLD];
    const uint32_t blocker = m_collisionGroups[GROUP_WORLD_BLOCKER];
    const uint32_t chunk = m_collisionGroups[GROUP_CHUNK_BUILDER];

    position.z = NodeHeight(position.z);
    const GraphNode seed(m_graph->GetNextFreeNodeIndex(), position, flags, costFactor);
    if (m_graph->AddNode(seed) == -1)
        return;
    GraphVector<GraphNode> stack{GraphAllocator<GraphNode>(m_graph->GetAllocator())};
    stack.push_back(seed);
    const Vec3 neighbours[4] = {Vec3(0, -cell, 0), Vec3(0, cell, 0), Vec3(cell, 0, 0), Vec3(-cell, 0, 0)};
    while (!stack.empty())
    {
        const GraphNode current = stack.back();
        stack.pop_back();
        if (IsNearDrop(*m_physics, current.m_position, world, blocker, chunk))
        {
            GraphNode& stored = m_graph->GetNode(current.m_index);
            stored.m_flags |= NODE_NEAR_DROP;
            if ((current.m_flags & NODE_CHUNK_BUILDER) != 0)
                stored.m_flags &= static_cast<uint16_t>(~NODE_CHUNK_BUILDER);
        }
        for (const Vec3& offset : neighbours)
        {
            Vec3 next = current.m_position + offset;
            if (m_graph->FindNodeAt(next).IsValid())
                continue;
            Vec3 blockedAt;
            if (IsSegmentBlocked(current.m_position + Vec3(0, 0, cell), next + Vec3(0, 0, cell), blockedAt))
                continue;
            uint16_t nextFlags = 1;
            float nextCost = 1.0f;
            Vec3 ground;
            if (!ProbeSurface(next + Vec3(0, 0, half + 3.0f), next + Vec3(0, 0, half - 3.0f), nextFlags,
                              nextCost, ground))
                continue;
            next.z = NodeHeight(ground.z);
            if (m_graph->FindNodeAt(next).IsValid())
                continue;
            GraphNode node(m_graph->GetNextFreeNodeIndex(), next, nextFlags, nextCost);
            if (IsNearDrop(*m_physics, next, world, blocker, chunk))
            {
                node.m_flags |= NODE_NEAR_DROP;
                node.m_flags &= static_cast<uint16_t>(~NODE_CHUNK_BUILDER);
            }
            if (m_graph->AddNode(node) != -1)
                stack.push_back(node);
        }
    }
}

bool Grid::IsSegmentBlocked(const Vec3& from, const Vec3& to, Vec3& hitPosition)
{
    using namespace GridProbes;
    if (m_physics == nullptr)
        return false;
    float length = 0.0f;
    const Vec3 direction = Direction(from, to, length);
    PhysicsRayHit hit;
    PhysicsQueryResult result{&hit, 0, 1, nullptr};
    m_physics->Raycast(
        from, direction, length,
        Filter(GroupMask(m_collisionGroups[GROUP_WORLD_BLOCKER], m_collisionGroups[GROUP_WORLD])), result);
    if (result.m_hitsNum <= 0 || hit.m_distance == 0.0f)
        return false;
    hitPosition = hit.m_position;
    return true;
}

bool Grid::IsNearDrop(Physics& physics, const Vec3& position, uint32_t worldGroup, uint32_t worldBlockerGroup,
                      uint32_t chunkBuilderGroup)
{
    using namespace GridProbes;
    const PhysicsFilterData filter = Filter(GroupMask(chunkBuilderGroup, worldBlockerGroup, worldGroup));
    const float corners[4][2] = {{-DROP_CORNER, -DROP_CORNER},
                                 {-DROP_CORNER, DROP_CORNER},
                                 {DROP_CORNER, -DROP_CORNER},
                                 {DROP_CORNER, DROP_CORNER}};
    for (const auto& corner : corners)
    {
        PhysicsRayHit hit;
        PhysicsQueryResult result{&hit, 0, 1, nullptr};
        physics.Raycast(position + Vec3(corner[0], corner[1], DROP_PROBE_START), Vec3(0, 0, -1),
                        DROP_PROBE_LENGTH, filter, result);
        if (result.m_hitsNum > 0 && hit.m_distance > DROP_DISTANCE)
            return true;
    }
    return false;
}

bool Grid::SweepToGround(Physics& physics, const Vec3& from, const Vec3& to, uint32_t mask, Vec3& hitPosition)
{
    using namespace GridProbes;
    float length = 0.0f;
    const Vec3 direction = Direction(from, to, length);
    PhysicsRayHit hit;
    PhysicsQueryResult result{&hit, 0, 1, nullptr};
    physics.Sweep(QueryBox(), from, Math::Quaternion<float>(), direction, length, Filter(mask), result);
    if (result.m_hitsNum <= 0)
        return false;
    hitPosition = Vec3(from.x, from.y, hit.m_position.z);
    return true;
}
} // namespace Varn
