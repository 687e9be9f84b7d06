// Artillery spots: shooting positions close beside the stretch of a unit's
// path just ahead of it, from which the target lies within the range of the
// unit's weapons and which the unit reaches in a straight line.
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace Tarvik
{
namespace
{
using ArtilleryVec3 = Varn::Math::Vector3<float>;

constexpr float ARTILLERY_EPSILON = 1.1920929e-7f;
constexpr float ARTILLERY_RANGE_MARGIN = 6.0f;
constexpr float ARTILLERY_STEP = 6.0f;
constexpr int32_t ARTILLERY_STEPS = 10;
// Segments searched ahead of the point the unit heads for.
constexpr int32_t ARTILLERY_WINDOW = 10;
constexpr float ARTILLERY_LATERAL_STEPS[] = {6.0f, 4.0f, 2.0f};
constexpr int32_t ARTILLERY_OFFSETS[] = {-1, 1, -2, 2};
constexpr uint16_t ARTILLERY_BAD_NODE_FLAGS = 0x422;
constexpr size_t ARTILLERY_NODE_EDGES = 4;
constexpr float ARTILLERY_HEIGHT_TOLERANCE = 1.0f;
constexpr float ARTILLERY_SWEEP_LIFT = 1.0f;
constexpr float ARTILLERY_RETRY_DELAY = 1.0f;
constexpr float ARTILLERY_SEPARATION = 11.0f;
constexpr uint32_t ARTILLERY_TYPES = MovementComp::MOVE_SPOT_MOVE | MovementComp::MOVE_SEPARATION |
                                     MovementComp::MOVE_ARRIVE | MovementComp::MOVE_FLOOR_CHECK;

uint32_t ArtilleryBlockerMask()
{
    static const uint32_t mask = []
    {
        uint32_t bits = 0;
        for (const char* name : {"world", "world_blocker", "chunk", "tower", "laser_fence"})
            bits |= 1u << (Varn::Physics::GroupIdFromName(Varn::UtfString(name)) % 32u);
        return bits;
    }();
    return mask;
}

bool ArtillerySamePoint(const ArtilleryVec3& a, const ArtilleryVec3& b)
{
    return std::fabs(a.x - b.x) <= ARTILLERY_EPSILON && std::fabs(a.y - b.y) <= ARTILLERY_EPSILON &&
           std::fabs(a.z - b.z) <= ARTILLERY_EPSILON;
}

// The whole part of a range, held within the 32-bit integers (a unit
// without weapons has an unbounded minimum range).
int32_t ArtilleryWhole(float value)
{
    if (!(value > static_cast<float>(INT_MIN)))
        return INT_MIN;
    if (!(value < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<int32_t>(value);
}

bool ArtilleryNodeUsable(const Varn::GraphNode& node)
{
    return node.IsValid() && node.m_regionId != -1 && (node.m_flags & ARTILLERY_BAD_NODE_FLAGS) == 0;
}
} // namespace

void PathPlannerSystem::OnFindArtillerySpotOnMapMsg(const FindArtillerySpotOnMapMsg& message)
{
    World* world = GetWorld();
    MovementComp* movement =
        world != nullptr ? world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(message.m_unitId)) : nullptr;
    if (movement == nullptr || message.m_targetId == Varn::Entity::INVALID_ID)
        return;
    for (const UnitSpot& spot : m_artillerySpotUnits)
        if (spot.unit == message.m_unitId)
            return;
    const int32_t clearance = std::min(std::max(movement->m_unitSize, 3), 10);
    Varn::Physics* physics = world->GetPhysics();
    if (physics != nullptr)
        physics->LockRead();
    Vec3 spot;
    const bool found =
        FindArtillerySpot(message.m_unitId, *movement, static_cast<float>(clearance - 1), spot, message.m_targetId);
    if (physics != nullptr)
        physics->UnlockRead();
    if (found)
    {
        movement->m_types = (movement->m_types & ~MovementComp::MOVE_PATH_FOLLOW) | ARTILLERY_TYPES;
        movement->m_separationWeight = ARTILLERY_SEPARATION;
        movement->m_targetPosition = spot;
        return;
    }
    Post(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new FindArtillerySpotOnMapMsg(message.m_unitId, message.m_targetId)),
         ARTILLERY_RETRY_DELAY);
}

bool PathPlannerSystem::FindArtillerySpot(uint32_t unit, MovementComp& movement, float radius, Vec3& out,
                                          uint32_t target)
{
    World* world = GetWorld();
    Varn::Node* unitNode = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    Varn::Node* targetNode = world != nullptr ? world->GetNode(Varn::Entity(target)) : nullptr;
    if (unitNode == nullptr || targetNode == nullptr)
        return false;
    const Vec3 position = unitNode->UpdateAndGetDerivedPosition();
    const Vec3 targetPosition = targetNode->UpdateAndGetDerivedPosition();
    float minRange = FLT_MAX;
    float maxRange = 0.0f;
    CollectWeaponRanges(unit, minRange, maxRange);

    const int32_t index = movement.m_currentPathPoint;
    const int32_t lastPoint = static_cast<int32_t>(movement.m_pathPoints.size()) - 1;
    const int32_t from = index == 0 ? 0 : index - 1;
    const int32_t to = std::max(index, std::min(lastPoint, index + ARTILLERY_WINDOW));
    const int32_t farRange = ArtilleryWhole(maxRange - ARTILLERY_RANGE_MARGIN);
    const int32_t nearRange = ArtilleryWhole(minRange + ARTILLERY_RANGE_MARGIN);
    for (const float lateral : ARTILLERY_LATERAL_STEPS)
        if (FindArtillerySpotOnPath(from, to, movement, position, ARTILLERY_STEP, lateral, targetPosition, farRange,
                                    nearRange, radius, out, target, unit))
            return true;
    return false;
}

bool PathPlannerSystem::FindArtillerySpotOnPath(int32_t from, int32_t to, const MovementComp& movement,
                                                const Vec3& unitPosition, float step, float lateral,
                                                const Vec3& targetPosition, int32_t farRange, int32_t nearRange,
                                                float radius, Vec3& out, uint32_t target, uint32_t unit)
{
    World* world = GetWorld();
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    if (graph == nullptr)
        return false;
    const int32_t pointCount = static_cast<int32_t>(movement.m_pathPoints.size());
    const Vec3 lift(0.0f, 0.0f, ARTILLERY_SWEEP_LIFT);
    // Segments past the route's end (a stale point index) are not read.
    for (int32_t i = std::max(from, 0); i < to && i + 1 < pointCount; ++i)
    {
        const Vec3& first = movement.m_pathPoints[static_cast<size_t>(i)].m_position;
        const Vec3& last = movement.m_pathPoints[static_cast<size_t>(i) + 1].m_position;
        Vec3 direction = last - first;
        const float length = direction.Length();
        if (length > 0.0f)
            direction = direction * (1.0f / length);
        Vec3 side(-direction.y, direction.x, 0.0f);
        const float sideLength = side.Length();
        if (sideLength > 0.0f)
            side = side * (1.0f / sideLength);
        for (int32_t j = 0; j < ARTILLERY_STEPS; ++j)
        {
            Vec3 projected;
            if (!ProjectOntoSegment(first, last, unitPosition + direction * (step * static_cast<float>(j)),
                                    projected))
                break;
            for (const int32_t offset : ARTILLERY_OFFSETS)
            {
                const Vec3 candidate = projected + side * (static_cast<float>(offset) * lateral);
                const float targetDistance = (candidate - targetPosition).Length();
                if (targetDistance < static_cast<float>(nearRange) || targetDistance > static_cast<float>(farRange))
                    continue;
                bool tooClose = false;
                for (const UnitSpot& spot : m_artillerySpotUnits)
                    tooClose = tooClose || (candidate - spot.position).Length() < radius + spot.radius;
                if (tooClose)
                    continue;
                const Varn::GraphNode& node = graph->FindNodeAt(candidate);
                if (!ArtilleryNodeUsable(node) ||
                    std::fabs(node.m_position.z - unitPosition.z) > ARTILLERY_HEIGHT_TOLERANCE)
                    continue;
                const Varn::GraphEdgeList& edges = graph->GetNodeEdges(node.m_index);
                if (edges.size() != ARTILLERY_NODE_EDGES)
                    continue;
                bool neighboursUsable = true;
                for (const Varn::GraphEdge& edge : edges)
                    neighboursUsable = neighboursUsable && edge.GetTo() >= 0 &&
                                       edge.GetTo() < graph->GetNodeCount() &&
                                       ArtilleryNodeUsable(graph->GetNode(edge.GetTo()));
                if (!neighboursUsable)
                    continue;
                // The way must stay clear one lateral step beyond the spot,
                // on the spot's own side of the path.
                const float outward = offset < 0 ? -lateral : lateral;
                Vec3 blocker;
                if (SweepBlocked(unitPosition + lift, candidate + side * outward + lift, ArtilleryBlockerMask(),
                                 blocker))
                    continue;
                const Vec3 at(candidate.x, candidate.y, node.m_position.z);
                const float kept = radius - 2.0f;
                const int32_t marker = CreateMapSpotMarker(at, kept, target);
                m_artillerySpotUnits.insert(m_artillerySpotUnits.begin(), UnitSpot{at, kept, unit, marker});
                ++m_spotCounter;
                out = at;
                return true;
            }
        }
    }
    return false;
}

bool PathPlannerSystem::ProjectOntoSegment(const Vec3& first, const Vec3& last, const Vec3& point, Vec3& out)
{
    if (ArtillerySamePoint(point, first) || ArtillerySamePoint(point, last))
    {
        out = point;
        return true;
    }
    const Vec3 u = last - first;
    const Vec3 w = point - first;
    const float t = std::sqrt(u.x * u.x * u.x * u.x + u.y * u.y * u.y * u.y + u.z * u.z * u.z * u.z);
    if (t < 1.0f)
        return false;
    // Coordinate by coordinate: exact along an axis with the point on the
    // forward side of first.
    const float s =
        std::sqrt((u.x * w.x) * (u.x * w.x) + (u.y * w.y) * (u.y * w.y) + (u.z * w.z) * (u.z * w.z)) / t;
    out = first + u * s;
    const float length = u.Length();
    return length > (last - out).Length() && length > (first - out).Length();
}
} // namespace Tarvik
