#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/graph/RegionLookup.h"
#include "varn/math/MathUtils.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;

constexpr float PI = 3.1415927f;
// Probes start this far above the ground they leave.
constexpr float PROBE_CLEARANCE = 2.0f;
// How far below the probe's end ground may lie.
constexpr float LANDING_DEPTH = 20.0f;
constexpr float MAX_LANDING_SLOPE = 20.0f;
// Ground heights that differ this much are not walked between.
constexpr float HEIGHT_BREAK = 2.5f;
constexpr float BREAK_RAY_DEPTH = 1000.0f;
// Drops smaller than this are walked when there is no height break.
constexpr float WALKABLE_DROP = 5.0f;
// Diagonal links reach no ground further up or down.
constexpr float MAX_DIAGONAL_DROP = 10.0f;
// Links whose drops differ less than this from an earlier one's are left out.
constexpr float SIMILAR_DROP = 4.0f;
constexpr int32_t FIRST_STRAIGHT_STEP = 2;
constexpr int32_t LAST_STEP = 11;
constexpr int32_t LAST_STEP_NEAR_SMALL_REGIONS = 5;
constexpr int32_t FIRST_DIAGONAL_STEP = 3;
// Diagonal links cost more the nearer they land.
constexpr float DIAGONAL_COST_BASE = 12.0f;
constexpr float LINK_REGION_SIZE = 3.0f;
constexpr uint16_t LINK_BORDER = 4;
constexpr uint16_t ALL_SIDES = SIDE_MAX_X | SIDE_MIN_X | SIDE_MIN_Y | SIDE_MAX_Y;

// Link points never lie within a cell of height 0, where they would share
// position keys with the ground.
void ClampLinkHeight(Vec3& point, float cell)
{
    if (point.z >= 0.0f && point.z < cell)
        point.z = cell;
    else if (point.z > -cell && point.z <= 0.0f)
        point.z = -cell;
}

bool IsSimilarDrop(const GraphVector<int32_t>& drops, float drop)
{
    return std::any_of(drops.begin(), drops.end(),
                       [drop](int32_t seen) { return std::abs(float(seen) - drop) < SIMILAR_DROP; });
}

// The centre of the lattice cell holding the value: cells are centred at
// 4i + 2, on either side of 0.
float SnapToCell(float value)
{
    return float(std::floor(double(value) * 0.25) * 4.0 + 2.0);
}
} // namespace

bool Grid::SweepToWalkableGround(Physics& physics, const Vec3& from, const Vec3& to, int32_t& distance,
                                 uint32_t group, Vec3& hitPoint, float maxSlope)
{
    float length = 0.0f;
    const Vec3 direction = GridProbes::Direction(from, to, length);
    PhysicsRayHit hit;
    PhysicsQueryResult result{&hit, 0, 1, nullptr};
    physics.Sweep(GridProbes::QueryBox(), from, Math::Quaternion<float>(), direction, length,
                  GridProbes::Filter(GridProbes::GroupMask(group)), result);
    if (result.m_hitsNum < 1)
        return false;
    distance = int32_t(hit.m_distance);
    hitPoint = Vec3(from.x, from.y, hit.m_position.z);
    // A unit normal may come back a rounding step longer than 1.
    return std::acos(std::clamp(hit.m_normal.z, -1.0f, 1.0f)) * 180.0f / PI < maxSlope;
}

int32_t Grid::ProbeLanding(Vec3& start, const Vec3& offset, Vec3& landing, int32_t steps, int32_t& cell)
{
    cell = -1;
    if (m_graph == nullptr || m_physics == nullptr)
        return -1;
    start.z += PROBE_CLEARANCE;
    const Vec3 target = start + offset;
    const Vec3 step = offset * (1.0f / float(std::max(steps, 1)));
    // The way out must be clear from one step back over the own region.
    Vec3 blocked;
    if (IsSegmentBlocked(start - step, target, blocked))
        return -1;
    int32_t distance = 0;
    const bool walkable =
        SweepToWalkableGround(*m_physics, target, target - Vec3(0, 0, LANDING_DEPTH), distance,
                              m_collisionGroups[GROUP_WORLD], landing, MAX_LANDING_SLOPE);
    if (landing.z > target.z)
        return -1;
    landing.x = SnapToCell(landing.x);
    landing.y = SnapToCell(landing.y);
    if (!walkable)
        return -1;
    landing.z = float(Math::RoundAt(landing.z, 0.5f));
    const GraphNode& node = m_graph->FindNodeAt(landing);
    if (node.m_obstacleEntity != Entity::INVALID_ID)
        return -1;
    cell = node.m_index;
    return node.m_regionId;
}

bool Grid::HasHeightBreak(const Vec3& start, const Vec3& target)
{
    if (m_physics == nullptr)
        return false;
    // Samples along the level line at the start's height, one per cell.
    float length = 0.0f;
    const Vec3 unit =
        GridProbes::Direction(Vec3(start.x, start.y, 0.0f), Vec3(target.x, target.y, 0.0f), length);
    const float step = float(m_cellSize);
    const int32_t count = Math::RoundAt(length / step, 0.5f);
    for (int32_t j = 0; j <= count; ++j)
    {
        const Vec3 at = start + unit * (step * float(j));
        Vec3 hit;
        if (IsSegmentBlocked(at + Vec3(0, 0, PROBE_CLEARANCE), at - Vec3(0, 0, BREAK_RAY_DEPTH), hit) &&
            std::abs(hit.z - start.z) >= HEIGHT_BREAK)
            return true;
    }
    return false;
}

void Grid::LinkLedgeRegions(GraphVector<int32_t>& ids, size_t count)
{
    if (m_graph == nullptr)
        return;
    if (m_physics != nullptr)
        m_physics->LockRead();
    ids.resize(std::min(count, ids.size()));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const int32_t id : ids)
    {
        const NavMesh* region = FindRegion(*m_graph, id);
        if (region != nullptr && region->m_type != REGION_TYPE_LINK)
            LinkLedgeRegion(*region);
    }
    if (m_physics != nullptr)
        m_physics->UnlockRead();
}

namespace
{
// One take-off of a ledge region: where it leaves, which way, and the flags
// of its edges.
struct TakeOff
{
    Vec3 points[3];
    Vec3 direction;
    uint32_t flags;
};
} // namespace

void Grid::LinkLedgeRegion(const NavMesh& region)
{
    if (region.m_ledgeMark == 0 || m_graph == nullptr)
        return;
    SparseGraph& graph = *m_graph;
    const int32_t cell = graph.GetCellSize();
    const float cellSize = float(cell);

    // Small neighbours leave gaps the adjacency edges do not cover: then all
    // sides are probed, though not far.
    bool respect = true;
    for (const GraphEdge& edge : graph.GetRegionEdges(region.m_id))
    {
        const NavMesh* neighbour = FindRegion(graph, edge.m_to);
        if (neighbour == nullptr)
            continue;
        if (neighbour->m_containsObstacle != 0)
            break;
        const int32_t sx = neighbour->m_sizeX;
        const int32_t sy = neighbour->m_sizeY;
        if ((sx == cell && sy == cell) || (sx == 2 * cell && sy == cell) || (sx == cell && sy == 2 * cell))
        {
            respect = false;
            break;
        }
    }
    if (respect && (region.m_sideLinks & ALL_SIDES) == ALL_SIDES)
        return;

    const int32_t h = cell / 2;
    const int32_t sx = region.m_sizeX;
    const int32_t sy = region.m_sizeY;
    Vec3 a, b, c, d;
    region.GetCorners(a, b, c, d);
    struct Side
    {
        uint16_t bit;
        Vec3 from;
        Vec3 along;
        int32_t length;
        Vec3 direction;
    };
    const Side sides[4] = {
        {SIDE_MAX_Y, d, Vec3(1, 0, 0), sx, Vec3(0, 1, 0)},
        {SIDE_MIN_Y, c, Vec3(1, 0, 0), sx, Vec3(0, -1, 0)},
        {SIDE_MAX_X, a, Vec3(0, 1, 0), sy, Vec3(1, 0, 0)},
        {SIDE_MIN_X, c, Vec3(0, 1, 0), sy, Vec3(-1, 0, 0)},
    };
    TakeOff straight[4];
    size_t straightCount = 0;
    for (const Side& side : sides)
    {
        if ((region.m_sideLinks & side.bit) != 0 && respect)
            continue;
        TakeOff& takeOff = straight[straightCount];
        takeOff.points[0] = side.from + side.along * float(h);
        takeOff.points[1] = side.from + side.along * float(side.length / 2);
        takeOff.points[2] = side.from + side.along * float(side.length - h);
        takeOff.direction = side.direction;
        takeOff.flags = EDGE_LINK_TO | (straightCount <= 1 ? EDGE_ALONG_Y : EDGE_ALONG_X);
        ++straightCount;
    }

    const GraphAllocator<int32_t> allocator(graph.GetAllocator());
    GraphVector<int32_t> drops(allocator);
    bool linked[4] = {false, false, false, false};

    // Makes the link region at the point and its two edges; false when a
    // cell already lies there.
    auto makeLink = [&](const NavMesh& landing, const Vec3& takeOffPoint, const Vec3& landingPoint, Vec3 at,
                        float extraCost, uint32_t flags)
    {
        const int32_t id = graph.GetNextFreeRegionId();
        GraphNode node(graph.GetNextFreeNodeIndex(), at, NODE_LINK, 1.0f);
        node.m_regionId = int16_t(id);
        if (graph.AddNode(node) == -1)
            return;
        NavMesh* link = graph.CreateRegion(at, Vec3(LINK_REGION_SIZE, LINK_REGION_SIZE, LINK_REGION_SIZE),
                                           int16_t(id), 1, REGION_TYPE_LINK, 0, 0, 1.0f);
        if (link == nullptr)
            return;
        link->m_nodes.push_back(node.m_index);
        graph.AddRegion(link);
        GraphEdge fromLedge(region.m_id, id, Distance(region.m_centre, at) + extraCost);
        fromLedge.m_point = takeOffPoint;
        fromLedge.m_flags = flags;
        fromLedge.m_border = LINK_BORDER;
        GraphEdge fromLanding(landing.m_id, id, Distance(landing.m_centre, at) + extraCost);
        fromLanding.m_point = landingPoint;
        fromLanding.m_flags = flags;
        fromLanding.m_border = LINK_BORDER;
        graph.AddRegionEdge(fromLedge);
        graph.AddRegionEdge(fromLanding);
    };

    // Phase 1: straight out from each open side.
    const int32_t lastStep = respect ? LAST_STEP : LAST_STEP_NEAR_SMALL_REGIONS;
    for (int32_t j = FIRST_STRAIGHT_STEP; j <= lastStep; ++j)
    {
        for (size_t i = 0; i < straightCount; ++i)
        {
            if (linked[i])
                continue;
            const Vec3 offset = straight[i].direction * (float(j) * cellSize);
            for (const Vec3& point : straight[i].points)
            {
                Vec3 probe = point;
                Vec3 landingPoint;
                int32_t landingCell = -1;
                const NavMesh* landing =
                    FindRegion(graph, ProbeLanding(probe, offset, landingPoint, j, landingCell));
                if (landing == nullptr || landing == &region)
                    continue;
                const float dz = std::abs(landing->m_centre.z - region.m_centre.z);
                if (dz < WALKABLE_DROP && !HasHeightBreak(region.m_centre, landing->m_centre))
                    continue;
                if (j != FIRST_STRAIGHT_STEP && IsSimilarDrop(drops, dz))
                    continue;
                Vec3 at = point + offset + Vec3(0, 0, cellSize);
                ClampLinkHeight(at, cellSize);
                if (graph.FindNodeAt(at).IsValid())
                    continue;
                drops.push_back(int32_t(dz));
                makeLink(*landing, point, landingPoint, at, 0.0f, straight[i].flags);
                linked[i] = true;
            }
        }
    }

    // Phase 2: diagonally out from each corner.
    drops.clear();
    std::fill(std::begin(linked), std::end(linked), false);
    const Vec3 corners[4] = {a, b, c, d};
    const Vec3 diagonals[4] = {Vec3(1, -1, 0), Vec3(1, 1, 0), Vec3(-1, -1, 0), Vec3(-1, 1, 0)};
    for (int32_t j = FIRST_DIAGONAL_STEP; j <= LAST_STEP; ++j)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            if (linked[i])
                continue;
            const Vec3 offset = diagonals[i] * (float(j) * cellSize);
            Vec3 probe = corners[i];
            Vec3 landingPoint;
            int32_t landingCell = -1;
            const NavMesh* landing =
                FindRegion(graph, ProbeLanding(probe, offset, landingPoint, j, landingCell));
            if (landing == nullptr)
                continue;
            const float dz = std::abs(landing->m_centre.z - region.m_centre.z);
            if (dz > MAX_DIAGONAL_DROP || landing == &region)
                continue;
            if (dz < WALKABLE_DROP && !HasHeightBreak(region.m_centre, landing->m_centre))
                continue;
            if (IsSimilarDrop(drops, dz))
                continue;
            Vec3 at = corners[i] + offset + Vec3(0, 0, cellSize);
            ClampLinkHeight(at, cellSize);
            // Recorded before the cell test: a corner that lands on a taken
            // spot still keeps later corners from making the same drop.
            drops.push_back(int32_t(dz));
            if (graph.FindNodeAt(at).IsValid())
                continue;
            const uint32_t flags = EDGE_LINK_TO | (i <= 1 ? EDGE_ALONG_Y : EDGE_ALONG_X);
            makeLink(*landing, corners[i], landingPoint, at, DIAGONAL_COST_BASE - float(j), flags);
            linked[i] = true;
        }
    }
}
} // namespace Varn
