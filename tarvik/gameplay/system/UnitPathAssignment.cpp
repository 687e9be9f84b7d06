// Unit path assignment: a unit's route from where it stands back onto its
// path, along the rest of it to the path's end, and the curve the move
// system follows along that route.
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Bezier.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Random.h"
#include "varn/math/Vector.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tarvik
{
namespace
{
using RouteVec3 = Varn::Math::Vector3<float>;

constexpr float ROUTE_EPSILON = 1.1920929e-7f;
// Path segments within this distance of the unit may be joined directly.
constexpr float ROUTE_JOIN_REACH = 30.0f;
// Farther than this from its path a unit is routed through the graph.
constexpr float ROUTE_WALK_REACH = 10.0f;
// A crossing point this near a path point joins the path there.
constexpr float ROUTE_CROSSING_JOIN = 12.0f;
constexpr int32_t ROUTE_WINDOW = 5;
constexpr float ROUTE_RETRY_DELAY = 1.0f;
constexpr uint32_t ROUTE_POINT_WALK = 1;
constexpr uint32_t ROUTE_POINT_TAKE_OFF = 2;
constexpr uint32_t ROUTE_SKIP_TYPES = MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SPOT_MOVE |
                                      MovementComp::MOVE_WRECK | MovementComp::MOVE_SLOW_DOWN;
constexpr uint32_t ROUTE_BLOCKER_TEAM = 4;

float RouteDistance(const RouteVec3& a, const RouteVec3& b)
{
    return (a - b).Length();
}

bool RouteSamePoint(const RouteVec3& a, const RouteVec3& b)
{
    return std::fabs(a.x - b.x) <= ROUTE_EPSILON && std::fabs(a.y - b.y) <= ROUTE_EPSILON &&
           std::fabs(a.z - b.z) <= ROUTE_EPSILON;
}

// Region ids come from the graph of the moment: an id out of the table or
// of a freed slot names nothing.
const Varn::NavMesh* RouteRegion(const Varn::SparseGraph& graph, int32_t id)
{
    if (id < 0 || id >= graph.GetRegionSlotCount())
        return nullptr;
    return graph.GetRegion(id);
}

bool RouteRegionPassable(const Varn::NavMesh* region, uint32_t movementMask)
{
    if (region == nullptr)
        return false;
    return static_cast<int32_t>(region->m_costTag) <= 0 || (region->m_costTag & movementMask) != 0;
}


uint32_t RouteGroupBit(const char* name)
{
    return 1u << (Varn::Physics::GroupIdFromName(Varn::UtfString(name)) % 32u);
}

uint32_t RouteBlockerMask()
{
    static const uint32_t mask = RouteGroupBit("world") | RouteGroupBit("destructible") |
                                 RouteGroupBit("nav_blocker") | RouteGroupBit("chunk") |
                                 RouteGroupBit("world_blocker") | RouteGroupBit("laser_fence") |
                                 RouteGroupBit("destructor") | RouteGroupBit("chunk_builder");
    return mask;
}

// The leader's crossing rules as the search takes them: pass-through and
// destroy rules may also cross laser fences, at a price no other way beats.
PathSearchCostAStar::AbilityList RouteSearchAbilities(const MovementIgnoreList& rules)
{
    const uint32_t fenceBit = NavigationCostTypeBit("laser_fence");
    PathSearchCostAStar::AbilityList abilities;
    for (const Varn::SharedPtr<MovementIgnore>& rule : rules)
    {
        if (!rule)
            continue;
        if (rule->m_kind == MovementIgnore::KIND_PASS_THROUGH || rule->m_kind == MovementIgnore::KIND_DESTROY)
        {
            Varn::SharedPtr<MovementIgnore> copy;
            if (rule->m_kind == MovementIgnore::KIND_PASS_THROUGH)
                copy = Varn::MakeShared<MovementPassThrough>();
            else
                copy = Varn::MakeShared<MovementDestroy>();
            copy->m_typeMask = rule->m_typeMask | fenceBit;
            copy->m_costs = rule->m_costs;
            if (fenceBit != 0)
                copy->m_costs[static_cast<int32_t>(fenceBit)] = 100000;
            abilities.push_back(copy);
        }
        else if (rule->m_kind == MovementIgnore::KIND_JUMP_OVER)
        {
            Varn::SharedPtr<MovementJumpOver> jump = Varn::MakeShared<MovementJumpOver>();
            jump->m_typeMask = rule->m_typeMask;
            jump->m_costs = rule->m_costs;
            if (const MovementJumpOver* source = dynamic_cast<const MovementJumpOver*>(rule.get()))
            {
                jump->m_maxHeight = source->m_maxHeight;
                jump->m_maxLength = source->m_maxLength;
                jump->m_staticCost = source->m_staticCost;
            }
            abilities.push_back(Varn::SharedPtr<MovementIgnore>(jump));
        }
    }
    return abilities;
}

// The rotation whose x axis looks along the unit direction, z staying up
// as far as the direction allows.
Varn::Math::Quaternion<float> RouteLookRotation(const RouteVec3& direction)
{
    const RouteVec3 x = direction;
    RouteVec3 y(-x.y, x.x, 0.0f);
    if (y.Length() <= ROUTE_EPSILON)
        y = RouteVec3(0.0f, 1.0f, 0.0f);
    y.Normalise();
    const RouteVec3 z(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    // The columns x, y, z form the rotation matrix.
    const float m00 = x.x, m01 = y.x, m02 = z.x;
    const float m10 = x.y, m11 = y.y, m12 = z.y;
    const float m20 = x.z, m21 = y.z, m22 = z.z;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        return Varn::Math::Quaternion<float>(0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s);
    }
    if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        return Varn::Math::Quaternion<float>((m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s);
    }
    if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        return Varn::Math::Quaternion<float>((m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s);
    }
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    return Varn::Math::Quaternion<float>((m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s);
}

// The scratch lists every call reuses: the new route and the leader's
// previous one.
Varn::Vector<PathPoint>& RouteScratch()
{
    static Varn::Vector<PathPoint> route;
    return route;
}

Varn::Vector<PathPoint>& RouteSavedScratch()
{
    static Varn::Vector<PathPoint> saved;
    return saved;
}

void RouteAppend(Varn::Vector<PathPoint>& route, const RouteVec3& position, uint32_t kind)
{
    PathPoint point;
    point.m_position = position;
    point.m_kind = kind;
    route.push_back(point);
}

size_t RouteNearestPathPoint(const PathPlannerSingleData& path, const RouteVec3& position, float& distance)
{
    size_t nearest = 0;
    distance = 0.0f;
    for (size_t i = 0; i < path.m_points.size(); ++i)
    {
        const float d = RouteDistance(path.m_points[i].m_position, position);
        if (i == 0 || d < distance)
        {
            nearest = i;
            distance = d;
        }
    }
    return nearest;
}

// The crossing points of the region list (unit region first) from its
// second region on. With `joinEarly` (a unit away from every segment) a
// lone region gives its loops and each crossing moves the join index to the
// path point nearest to it, one near enough ending the walk.
void RouteAppendCrossings(const Varn::SparseGraph& graph, const Varn::Vector<int32_t>& regions,
                          const PathPlannerSingleData& path, bool joinEarly, Varn::Vector<PathPoint>& route,
                          size_t& join)
{
    if (regions.size() == 1 && joinEarly)
    {
        for (const Varn::GraphEdge& edge : graph.GetRegionEdges(regions[0]))
            if (edge.m_to == regions[0])
                RouteAppend(route, edge.m_point, ROUTE_POINT_WALK);
        return;
    }
    for (size_t k = 1; k + 1 < regions.size(); ++k)
    {
        if (RouteRegion(graph, regions[k]) == nullptr)
            continue;
        bool joined = false;
        for (const Varn::GraphEdge& edge : graph.GetRegionEdges(regions[k]))
        {
            if (edge.m_to != regions[k + 1])
                continue;
            RouteAppend(route, edge.m_point, ROUTE_POINT_WALK);
            if (joinEarly)
            {
                float distance = 0.0f;
                join = RouteNearestPathPoint(path, edge.m_point, distance);
                joined = joined || distance < ROUTE_CROSSING_JOIN;
            }
        }
        if (joined)
            break;
    }
}

// The curve through the route points: hops over take-off, apex and landing,
// straight segments elsewhere, then rounded corners where a segment's
// control still sits on its end.
void RouteBuildCurve(const Varn::Vector<PathPoint>& points, Varn::Math::Bezier& curve)
{
    Varn::Vector<Varn::Math::BezierCurve> segments;
    const size_t n = points.size();
    size_t i = 0;
    while (i + 1 < n)
    {
        const PathPoint& p = points[i];
        // A take-off without a landing behind it is walked straight.
        if (p.m_kind == ROUTE_POINT_TAKE_OFF && i + 2 < n)
        {
            const RouteVec3& a = p.m_position;
            const RouteVec3& b = points[i + 1].m_position;
            const RouteVec3& c = points[i + 2].m_position;
            segments.push_back(
                {a, RouteVec3(a.x, a.y, a.z + (b.z - a.z) / 2.0f), RouteVec3(a.x, a.y, b.z), b});
            segments.push_back(
                {b, RouteVec3(c.x, c.y, b.z), RouteVec3(c.x, c.y, c.z + (b.z - c.z) / 2.0f), c});
            i += 2;
        }
        else
        {
            segments.push_back(
                {p.m_position, p.m_position, points[i + 1].m_position, points[i + 1].m_position});
            i += 1;
        }
    }
    for (size_t k = 0; k + 1 < segments.size(); ++k)
    {
        Varn::Math::BezierCurve& before = segments[k];
        Varn::Math::BezierCurve& after = segments[k + 1];
        RouteVec3 handleIn;
        RouteVec3 handleOut;
        PathPlannerSystem::ComputeCornerTangents(before.start, after.start, after.end, handleIn, handleOut,
                                                 0.0f);
        if (RouteSamePoint(before.control2, before.end))
            before.control2 = after.start + handleIn;
        if (RouteSamePoint(after.control1, after.start))
            after.control1 = after.start + handleOut;
    }
    curve = Varn::Math::Bezier();
    for (const Varn::Math::BezierCurve& segment : segments)
        curve.AddCurve(segment.start, segment.control1, segment.end, segment.control2);
}

void RouteLog(const char* text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text, VARN_SOURCE, line);
}
} // namespace

void PathPlannerSystem::OnUpdateUnitMsg(const UpdateUnitMsg& message)
{
    World* world = GetWorld();
    PathPlannerData* data = GetPathPlannerData();
    if (world == nullptr || data == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::Grid* grid = world->GetGrid();
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    if (!state || graph == nullptr)
        return;

    // 1-2: the unit, and the leader whose route is computed.
    const MovementComp* unit = state->Get<MovementComp>(Varn::Entity(message.m_unitId));
    if (unit == nullptr || (unit->m_types & ROUTE_SKIP_TYPES) != 0)
        return;
    const uint32_t leaderId =
        unit->m_formationLeader != Varn::Entity::INVALID_ID ? unit->m_formationLeader : message.m_unitId;
    MovementComp* leader = state->Get<MovementComp>(Varn::Entity(leaderId));
    if (leader == nullptr)
        return;
    const auto retry = [&](float delay)
    {
        Post(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateUnitMsg(message.m_pathName, leaderId)), delay);
    };
    const auto randomDelay = [] { return Varn::Random::UniformFloat(Varn::Random::GetEngine(), 0.1f, 1.0f); };

    // 3: a leader in the air or under an obstacle finishes that first.
    if (leader->m_jumping || leader->m_crawling)
    {
        retry(ROUTE_RETRY_DELAY);
        return;
    }

    // 4-5: the path, its end and where the leader stands.
    const PathPlannerSingleData& path = *data->GetPath(message.m_pathName);
    if (path.m_kind == 0)
        return;
    if (path.m_points.empty())
    {
        retry(ROUTE_RETRY_DELAY);
        return;
    }
    Varn::Node* endNode = world->GetNode(Varn::Entity(path.m_target));
    if (endNode == nullptr)
        return;
    const RouteVec3 endPosition = endNode->UpdateAndGetDerivedPosition();
    Varn::Node* leaderNode = world->GetNode(Varn::Entity(leaderId));
    if (leaderNode == nullptr)
        return;
    const RouteVec3 position = leaderNode->UpdateAndGetDerivedPosition();

    // 6-8: the leader's region and what it may enter.
    const Varn::GraphNode& gridNode = graph->FindNodeAt(position);
    if (!gridNode.IsValid())
        return;
    const int32_t unitRegionId = gridNode.m_regionId;
    const Varn::NavMesh* unitRegion = RouteRegion(*graph, unitRegionId);
    MovementComp searchRules;
    searchRules.m_movementIgnoreTypes = RouteSearchAbilities(leader->m_movementIgnoreTypes);
    const uint32_t searchMask = searchRules.GetIgnoredTypes();
    if (unitRegionId != -1 && !RouteRegionPassable(unitRegion, leader->GetIgnoredTypes()))
        return;
    const bool jump = (leader->m_types & MovementComp::MOVE_JUMP) != 0;

    Varn::Vector<PathPoint>& route = RouteScratch();
    route.clear();

    // 10: the nearest path point whose region the graph still has.
    const size_t last = path.m_points.size() - 1;
    size_t nearest = 0;
    float nearestDistance = 0.0f;
    bool anyNearest = false;
    for (size_t i = 0; i <= last; ++i)
    {
        if (RouteRegion(*graph, path.m_points[i].m_index) == nullptr)
            continue;
        const float d = RouteDistance(path.m_points[i].m_position, position);
        if (!anyNearest || d < nearestDistance)
        {
            nearest = i;
            nearestDistance = d;
            anyNearest = true;
        }
    }

    // 11: segments around it that the leader could walk onto.
    const int32_t lastIndex = static_cast<int32_t>(last);
    const int32_t from = std::max(0, std::min(lastIndex, static_cast<int32_t>(nearest) - ROUTE_WINDOW));
    const int32_t to = std::max(0, std::min(lastIndex, static_cast<int32_t>(nearest) + ROUTE_WINDOW));
    Varn::Vector<std::pair<float, int32_t>> kept;
    for (int32_t i = from; i < to; ++i)
    {
        RouteVec3 projection;
        if (!PathPlannerSystem::ProjectOntoSegment(path.m_points[static_cast<size_t>(i)].m_position,
                                                   path.m_points[static_cast<size_t>(i) + 1].m_position, position,
                                                   projection))
            continue;
        const float d = RouteDistance(projection, position);
        if (d < ROUTE_JOIN_REACH)
            kept.emplace_back(d, i);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b)
                     { return a.first < b.first; });

    // 12: the old route stays at hand for a leader that must wait.
    Varn::Vector<PathPoint>& saved = RouteSavedScratch();
    saved.clear();
    saved.insert(saved.end(), leader->m_pathPoints.begin(), leader->m_pathPoints.end());
    const uint16_t savedIndex = leader->m_currentPathPoint;
    leader->m_currentPathPoint = 0;
    leader->m_pathPoints.clear();

    // Whether a search may run from `goalId` to the leader's region.
    const auto searchAllowed = [&](int32_t goalId)
    {
        bool ok = goalId == -1 || RouteRegionPassable(RouteRegion(*graph, goalId), searchMask);
        if (unitRegion == nullptr)
            ok = false;
        else if (static_cast<int32_t>(unitRegion->m_costTag) > 0)
            ok = RouteRegionPassable(unitRegion, searchMask);
        return ok;
    };
    // The found regions, leader's first; empty after a failed search.
    const auto search = [&](int32_t goalId, Varn::Vector<int32_t>& regions)
    {
        PathSearchCostAStar astar(*graph, goalId, unitRegionId, searchRules.m_movementIgnoreTypes, jump);
        if (astar.Search() != PathSearchCostAStar::TARGET_FOUND)
            return false;
        leader->m_velocity = RouteVec3::ZERO;
        regions = astar.GetPathFromTarget();
        return true;
    };

    // 13: where the leader joins the path, and the crossings on the way.
    size_t join = nearest;
    if (kept.empty())
    {
        const int32_t goalId = graph->FindNodeAt(endPosition).m_regionId;
        if (unitRegionId == -1)
        {
            RouteLog("Wrong path - wait for next one!!!", __LINE__);
            leader->m_currentPathPoint = savedIndex;
            leader->m_pathPoints.insert(leader->m_pathPoints.end(), saved.begin(), saved.end());
            retry(randomDelay());
            return;
        }
        if (goalId != -1 && searchAllowed(goalId))
        {
            Varn::Vector<int32_t> regions;
            if (!search(goalId, regions))
            {
                retry(randomDelay());
                return;
            }
            RouteAppendCrossings(*graph, regions, path, true, route, join);
        }
    }
    else
    {
        const size_t segment = static_cast<size_t>(kept.front().second);
        RouteVec3 projection;
        if (PathPlannerSystem::ProjectOntoSegment(path.m_points[segment].m_position,
                                                  path.m_points[segment + 1].m_position, position, projection))
        {
            const RouteVec3 lift(0.0f, 0.0f, 2.0f);
            RouteVec3 hit;
            Varn::Physics* physics = world->GetPhysics();
            bool blocked = false;
            if (physics != nullptr)
            {
                physics->LockRead();
                blocked = SweepForBlocker(projection + lift, position + lift, RouteBlockerMask(),
                                          leader->GetIgnoredTypes(), hit);
                physics->UnlockRead();
            }
            if (blocked || RouteDistance(projection, position) > ROUTE_WALK_REACH)
            {
                const int32_t goalId = path.m_points[segment + 1].m_index;
                if (unitRegionId != -1 && searchAllowed(goalId))
                {
                    Varn::Vector<int32_t> regions;
                    if (!search(goalId, regions))
                    {
                        retry(randomDelay());
                        return;
                    }
                    size_t ignored = 0;
                    RouteAppendCrossings(*graph, regions, path, false, route, ignored);
                }
            }
            join = segment + 1;
        }
    }

    // 14-15: the rest of the path and its end.
    if (join == last)
        RouteAppend(route, path.m_points[last].m_position, path.m_points[last].m_flags);
    for (size_t i = join; i < last; ++i)
        RouteAppend(route, path.m_points[i].m_position, path.m_points[i].m_flags);
    if (route.empty())
        return;
    RouteAppend(route, endPosition, ROUTE_POINT_WALK);
    leader->m_pathPoints.insert(leader->m_pathPoints.end(), route.begin(), route.end());
    RouteBuildCurve(route, leader->m_pathCurve);
    leader->UpdateTargetOnPath();
}

bool PathPlannerSystem::SweepForBlocker(const Varn::Math::Vector3<float>& from,
                                        const Varn::Math::Vector3<float>& to, uint32_t typeMask,
                                        uint32_t movementMask, Varn::Math::Vector3<float>& hit) const
{
    // Every body in the way blocks: the unit's own crossing rules do not
    // open a straight walk onto the path.
    (void)movementMask;
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return false;
    RouteVec3 direction = to - from;
    const float distance = direction.Length();
    if (distance > ROUTE_EPSILON)
        direction = direction * (1.0f / distance);
    if (distance <= 1.0f)
        return false;

    Varn::PhysicsBoxShape box;
    // The shape takes full edge lengths: half extents of 2.
    box.m_x = 4.0f;
    box.m_y = 4.0f;
    box.m_z = 4.0f;
    const bool alongAxis =
        std::fabs(direction.x) == 1.0f || std::fabs(direction.y) == 1.0f || std::fabs(direction.z) == 1.0f;
    const Varn::Math::Quaternion<float> orientation =
        alongAxis ? Varn::Math::Quaternion<float>() : RouteLookRotation(direction);
    Varn::PhysicsFilterData filter;
    filter.word0 = typeMask;
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = 0xFFFFFFFFu;
    // The physics layer reports at most 16 hits.
    Varn::PhysicsRayHit hits[16];
    Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
    physics->Sweep(box, from, orientation, direction, distance, filter, result, nullptr);

    uint8_t groundUnitGroup = 0;
    const bool hasGroundUnits = Varn::Physics::FindGroupId(Varn::UtfString("ground_unit"), groundUnitGroup);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    bool blocked = false;
    for (int32_t i = 0; i < result.m_hitsNum; ++i)
    {
        Varn::PhysicsObject* object = hits[i].m_object;
        if (object == nullptr)
            continue;
        if (hasGroundUnits && object->GetGroupId() == groundUnitGroup && state)
        {
            const TeamComp* team = state->Get<TeamComp>(Varn::Entity(object->GetEntity()));
            if (team != nullptr && team->m_team == ROUTE_BLOCKER_TEAM)
                continue;
        }
        hit = hits[i].m_position;
        blocked = true;
    }
    return blocked;
}

void PathPlannerSystem::ComputeCornerTangents(const Varn::Math::Vector3<float>& p0,
                                              const Varn::Math::Vector3<float>& p1,
                                              const Varn::Math::Vector3<float>& p2,
                                              Varn::Math::Vector3<float>& handleIn,
                                              Varn::Math::Vector3<float>& handleOut, float radius)
{
    RouteVec3 d1 = p0 - p1;
    RouteVec3 d2 = p2 - p1;
    d1.z = 0.0f;
    d2.z = 0.0f;
    const float len1 = d1.Length();
    const float len2 = d2.Length();
    if (len1 > ROUTE_EPSILON)
        d1 = d1 * (1.0f / len1);
    if (len2 > ROUTE_EPSILON)
        d2 = d2 * (1.0f / len2);
    const float c = std::max(-1.0f, std::min(1.0f, d1.Dot(d2)));
    const float angle = std::acos(c) * 180.0f / 3.1415927f;
    if (angle > 179.5f)
    {
        handleIn = d1;
        handleOut = d1 * -1.0f;
    }
    else
    {
        RouteVec3 b = d1 * 0.5f + d2 * 0.5f;
        const float bLength = b.Length();
        if (bLength > ROUTE_EPSILON)
            b = b * (1.0f / bLength);
        const RouteVec3 n(d2.y, -d2.x, 0.0f);
        const float nLength = n.Length();
        const float bNow = b.Length();
        if (bNow > ROUTE_EPSILON && nLength > ROUTE_EPSILON)
        {
            const float cosine = std::max(-1.0f, std::min(1.0f, b.Dot(n) / (bNow * nLength)));
            if (std::acos(cosine) * 180.0f / 3.1415927f < 90.0f)
                b = b * -1.0f;
        }
        handleOut = RouteVec3(b.y, -b.x, 0.0f);
        handleIn = handleOut * -1.0f;
    }
    const float r = std::max(4.0f, std::min(40.0f, radius));
    const float g = r / 40.0f * 20.0f + 20.0f;
    handleIn = handleIn * (std::min(g, len1) / 3.0f);
    handleOut = handleOut * (std::min(g, len2) / 3.0f);
}
} // namespace Tarvik
