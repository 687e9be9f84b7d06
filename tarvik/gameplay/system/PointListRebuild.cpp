// Region path -> point list: crossings with run-ups before jump and crawl
// zones, heights snapped to the ground, the line pulled straight where the
// ground and the other paths allow, long legs split, and the points labelled
// for jumps, crawls, transports and path ends.
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/system/PointListRebuild.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using PointVec3 = Varn::Math::Vector3<float>;
using PointRecord = PathPlannerPathPointData;
using PointRecords = Varn::Vector<PointRecord>;

constexpr uint16_t POINT_WALK = 1;
constexpr uint16_t POINT_TAKE_OFF = 2;
constexpr uint16_t POINT_APEX = 4;
constexpr uint16_t POINT_LANDING = 8;
constexpr uint16_t POINT_RAW_JUMP = 16;
constexpr uint16_t POINT_CRAWL_START = 16;
constexpr uint16_t POINT_CRAWL_END = 32;
constexpr uint16_t POINT_END = 128;
constexpr uint16_t POINT_TRANSPORT_START = 256;
constexpr uint16_t POINT_RAW_CRAWL = 4096;
// Class value of start, destination and inserted points.
constexpr int32_t POINT_END_CLASS = 4;
// Type mask of an apex that stands for two merged jumps.
constexpr int32_t MERGED_APEX_MASK = 0x40000000;
// Region flags: weighted (road) regions, and regions on a chunk builder.
constexpr uint16_t REGION_WEIGHTED = 0x8;
constexpr uint16_t REGION_ON_CHUNK_BUILDER = 0x4000;
constexpr uint32_t EDGE_JUMP = 0x20;
constexpr float SAME_POINT_EPSILON = 1.1920929e-7f;

bool PointKindIsRaw(uint16_t kind)
{
    return kind == POINT_RAW_JUMP || kind == POINT_RAW_CRAWL;
}

float PointDistance(const PointVec3& a, const PointVec3& b)
{
    return (b - a).Length();
}

// The unit vector from a toward b; zero when they coincide.
PointVec3 PointDirection(const PointVec3& from, const PointVec3& to)
{
    PointVec3 direction = to - from;
    const float length = direction.Length();
    if (length <= SAME_POINT_EPSILON)
        return PointVec3(0.0f, 0.0f, 0.0f);
    return direction * (1.0f / length);
}

bool SamePoint(const PointVec3& a, const PointVec3& b)
{
    return std::abs(a.x - b.x) <= SAME_POINT_EPSILON && std::abs(a.y - b.y) <= SAME_POINT_EPSILON &&
           std::abs(a.z - b.z) <= SAME_POINT_EPSILON;
}

// The region of the id, or null: kept ids may be stale after a rebuild of the
// graph, and an id past the table is no region at all.
const Varn::NavMesh* PointRegion(const Varn::SparseGraph& graph, int32_t id)
{
    if (id < 0 || id >= graph.GetRegionSlotCount())
        return nullptr;
    return graph.GetRegion(id);
}

// The region of the grid node at the position, or -1.
int32_t RegionAtPosition(const Varn::SparseGraph& graph, const PointVec3& position)
{
    // A miss only rewrites the graph's shared miss record, never the graph.
    const Varn::GraphNode& node = const_cast<Varn::SparseGraph&>(graph).FindNodeAt(position);
    if (!node.IsValid() || PointRegion(graph, node.m_regionId) == nullptr)
        return -1;
    return node.m_regionId;
}

int32_t NodeNearHeight(const Varn::SparseGraph& graph, const PointVec3& at, float maxDifference)
{
    return graph.FindNearestNodeInColumn(static_cast<int32_t>(at.x - 2.0f), static_cast<int32_t>(at.y - 2.0f),
                                         maxDifference, at);
}

bool RegionIsWeighted(const Varn::NavMesh* region)
{
    return region != nullptr && (region->m_type & REGION_WEIGHTED) != 0;
}

// Group 0 is a real group: a name nobody registered adds no bit.
uint32_t GroupBit(const char* name)
{
    uint8_t id = 0;
    if (!Varn::Physics::FindGroupId(Varn::UtfString(name), id))
        return 0;
    return 1u << (id % 32u);
}

int32_t GroupIdOrNone(const char* name)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) ? id : -1;
}


class PointListBuilder
{
public:
    PointListBuilder(const PointListRebuildContext& context, PathPlannerSingleData& path,
                     const Varn::SparseGraph& graph)
        : m_context(context), m_path(path), m_graph(graph)
    {
        for (const Varn::SharedPtr<MovementIgnore>& rule : path.m_movementRules)
        {
            if (rule == nullptr)
                continue;
            m_abilityMask |= rule->m_typeMask;
            if (rule->m_kind == MovementIgnore::KIND_JUMP_OVER)
            {
                m_jumpMask |= rule->m_typeMask;
                if (!m_hasJumpLimits)
                {
                    const auto* jump = static_cast<const MovementJumpOver*>(rule.get());
                    m_maxJumpHeight = jump->m_maxHeight;
                    m_maxJumpLength = jump->m_maxLength;
                    m_hasJumpLimits = true;
                }
            }
            else if (rule->m_kind == MovementIgnore::KIND_CRAWL_UNDER)
                m_crawlMask |= rule->m_typeMask;
        }
        m_groundMask = GroupBit("world") | GroupBit("world_blocker");
        m_obstacleMask = GroupBit("world") | GroupBit("destructible") | GroupBit("world_blocker") |
                         GroupBit("laser_fence") | GroupBit("destructor") | GroupBit("chunk_builder") |
                         GroupBit("chunk") | GroupBit("nav_blocker");
        m_destructibleGroup = GroupIdOrNone("destructible");
        m_laserFenceGroup = GroupIdOrNone("laser_fence");
        m_fenceAndTowerMask =
            NavigationCostTypeBit("tower") | NavigationCostTypeBit("laser_fence") | LASER_FENCE_MASK_BIT;
    }

    bool Build()
    {
        if (m_path.m_nodes.empty())
            return false;
        const PointVec3 start = m_context.hasStartPosition
                                    ? m_context.startPosition
                                    : FirstRegionPosition();
        const int32_t startRegion = RegionAtPosition(m_graph, start);
        if (startRegion < 0)
            return false;
        m_points.push_back(PointRecord(startRegion, start, 0, POINT_WALK, POINT_END_CLASS));
        AddCrossings(startRegion);
        const int32_t endRegion = RegionAtPosition(m_graph, m_context.destinationPosition);
        if (endRegion >= 0)
            m_points.push_back(
                PointRecord(endRegion, m_context.destinationPosition, 0, POINT_WALK, POINT_END_CLASS));

        PointRecords points = m_context.smoothPath ? Smooth() : m_points;
        while (Densify(points))
        {
        }
        LabelJumps(points);
        while (MergeJumps(points))
        {
        }
        PlaceApexes(points);
        LabelCrawls(points);
        if (IsTransportName(m_path.m_name))
            points.front().m_flags = POINT_TRANSPORT_START;
        if (m_path.m_endsAtEndPoint)
            points.back().m_flags = POINT_END;
        m_path.SetPathPoints(points.data(), static_cast<uint32_t>(points.size()));
        return true;
    }

private:
    PointVec3 FirstRegionPosition() const
    {
        const Varn::NavMesh* region = PointRegion(m_graph, m_path.m_nodes.front());
        return region != nullptr ? region->m_centre : PointVec3(0.0f, 0.0f, 0.0f);
    }

    bool MeetsJump(const Varn::NavMesh* region) const
    {
        return region != nullptr && (region->m_costTag & m_jumpMask) != 0;
    }
    bool MeetsCrawl(const Varn::NavMesh* region) const
    {
        return region != nullptr && (region->m_costTag & m_crawlMask) != 0;
    }

    // The crossing point of the first edge from one region to another.
    bool Crossing(int32_t from, int32_t to, PointVec3& point) const
    {
        if (PointRegion(m_graph, from) == nullptr)
            return false;
        for (const Varn::GraphEdge& edge : m_graph.GetRegionEdges(from))
        {
            if (edge.m_to == to)
            {
                point = edge.m_point;
                return true;
            }
        }
        return false;
    }

    void AddCrossings(int32_t startRegion)
    {
        Varn::Vector<int32_t> regions(m_path.m_nodes.begin(), m_path.m_nodes.end());
        auto first = std::find(regions.begin(), regions.end(), startRegion);
        if (first == regions.end())
            return;
        bool jumpEdge = false;
        bool jumpAfterEdge = false;
        bool closing = false;
        for (size_t i = static_cast<size_t>(first - regions.begin()); i + 1 < regions.size(); ++i)
        {
            const int32_t aId = regions[i];
            const Varn::NavMesh* a = PointRegion(m_graph, aId);
            if (a == nullptr)
                continue;
            if (a->m_type == Varn::REGION_TYPE_LINK || MeetsJump(a))
            {
                m_points.push_back(PointRecord(aId, a->m_centre, 0, POINT_RAW_JUMP, POINT_END_CLASS));
                if (jumpEdge)
                    jumpAfterEdge = true;
            }
            // The edges are copied: removing regions below changes nothing of
            // the graph, but b may change while they are walked.
            const Varn::GraphEdgeList& edges = m_graph.GetRegionEdges(aId);
            const int32_t bIdAtStart = regions[i + 1];
            for (const Varn::GraphEdge& edge : edges)
            {
                if (edge.m_to != bIdAtStart || i + 1 >= regions.size() || regions[i + 1] != bIdAtStart)
                    continue;
                int32_t bId = regions[i + 1];
                const Varn::NavMesh* b = PointRegion(m_graph, bId);
                if (b == nullptr)
                    continue;
                PointVec3 crossing = edge.m_point;
                const bool aJump = MeetsJump(a);
                const bool bJump = MeetsJump(b);
                const bool aCrawl = MeetsCrawl(a);
                const bool bCrawl = MeetsCrawl(b);
                uint16_t kind = POINT_WALK;
                if (aJump || bJump)
                    kind = POINT_RAW_JUMP;
                if (aCrawl || bCrawl)
                    kind = POINT_RAW_CRAWL;
                if ((edge.m_flags & EDGE_JUMP) != 0)
                {
                    kind = POINT_RAW_JUMP;
                    if (jumpAfterEdge)
                        closing = true;
                    jumpEdge = true;
                }

                PointVec3 offset(0.0f, 0.0f, 0.0f);
                if (aJump || aCrawl)
                {
                    bool removed = false;
                    if (((aJump && bJump) || (aCrawl && bCrawl)) && !jumpEdge && !jumpAfterEdge)
                    {
                        int32_t lastRemoved = -1;
                        while (i + 1 < regions.size() && MeetsJump(PointRegion(m_graph, regions[i + 1])))
                        {
                            lastRemoved = regions[i + 1];
                            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i + 1));
                            removed = true;
                        }
                        if (removed && i + 1 < regions.size())
                        {
                            bId = regions[i + 1];
                            b = PointRegion(m_graph, bId);
                            Crossing(lastRemoved, bId, crossing);
                        }
                        else if (removed)
                            b = nullptr;
                    }
                    if (removed)
                    {
                        offset = PointDirection(m_points.back().m_position, crossing);
                        if (MeetsJump(b))
                            offset = offset * 4.0f;
                    }
                    else
                    {
                        offset = PointDirection(crossing, b->m_centre);
                        PointVec3 next;
                        if (i + 2 < regions.size() && Crossing(bId, regions[i + 2], next))
                            offset = PointDirection(crossing, next) * 4.0f;
                    }
                }
                else if ((bJump && !aJump) || (jumpEdge && !jumpAfterEdge) || (bCrawl && !aCrawl))
                {
                    offset = RunUp(crossing, bJump, bCrawl);
                }
                if (closing && b != nullptr)
                {
                    const float toB = PointDistance(crossing, b->m_centre);
                    offset = PointDirection(crossing, b->m_centre) * std::max(toB / 3.0f, 4.0f);
                    offset.z = 0.0f;
                    jumpEdge = false;
                    jumpAfterEdge = false;
                    closing = false;
                }
                if (b != nullptr && b->m_costTag != 0 && !aJump && !MeetsJump(b))
                    m_metObstacle = true;

                PointVec3 point = crossing + offset;
                const bool snap = !(kind == POINT_RAW_JUMP && !PreviousTwoAreJumps()) &&
                                  !(b != nullptr && (b->m_type & REGION_ON_CHUNK_BUILDER) != 0);
                if (snap)
                    SnapToGround(point);
                m_points.push_back(PointRecord(aId, point, b != nullptr ? static_cast<int32_t>(b->m_costTag) : 0,
                                               kind, edge.m_border));
                if (bId != bIdAtStart)
                    break;
            }
        }
    }

    // The run-up in front of a zone: the last point may have to make room.
    PointVec3 RunUp(const PointVec3& crossing, bool intoJump, bool intoCrawl)
    {
        float length = std::min(PointDistance(m_points.back().m_position, crossing), 14.0f);
        // The start point stays even when the zone begins right behind it.
        if (length < 6.0f && m_points.size() > 1 && !PointKindIsRaw(m_points.back().m_flags))
        {
            m_points.pop_back();
            length = std::min(PointDistance(m_points.back().m_position, crossing), 14.0f);
        }
        PointVec3 offset = PointDirection(crossing, m_points.back().m_position);
        if (intoJump && intoCrawl)
            offset = offset * 6.0f;
        else if (intoJump)
            offset = offset * std::min(6.0f, std::max(4.0f, std::min(length, std::max(length * 0.5f, 4.0f))));
        return offset;
    }

    bool PreviousTwoAreJumps() const
    {
        const size_t count = m_points.size();
        return count >= 2 && m_points[count - 1].m_flags == POINT_RAW_JUMP &&
               m_points[count - 2].m_flags == POINT_RAW_JUMP;
    }

    // Moves the point onto the ground below or above it, unless the ground
    // lies more than 3 below.
    void SnapToGround(PointVec3& point) const
    {
        PointVec3 hit;
        if (!CastGround(point + PointVec3(0.0f, 0.0f, 6.5f), point - PointVec3(0.0f, 0.0f, 6.5f), hit))
            return;
        const float height = point.z;
        point = hit;
        if (height - hit.z > 3.0f)
            point.z = height;
    }

    Varn::PhysicsFilterData QueryFilter(uint32_t groupMask) const
    {
        Varn::PhysicsFilterData filter;
        filter.word0 = groupMask;
        filter.word1 = Varn::Entity::INVALID_ID;
        filter.word2 = 0xFFFFFFFFu;
        return filter;
    }

    bool CastGround(const PointVec3& from, const PointVec3& to, PointVec3& hitPosition) const
    {
        if (m_context.physics == nullptr)
            return false;
        const PointVec3 direction = PointDirection(from, to);
        Varn::PhysicsRayHit hits[16];
        Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
        m_context.physics->Raycast(from, direction, PointDistance(from, to), QueryFilter(m_groundMask), result,
                                   nullptr);
        for (int32_t i = 0; i < result.m_hitsNum; ++i)
        {
            if (hits[i].m_object != nullptr)
            {
                hitPosition = hits[0].m_position;
                return true;
            }
        }
        return false;
    }

    bool SweepObstacle(const PointVec3& from, const PointVec3& to, bool lenient) const
    {
        if (m_context.physics == nullptr)
            return false;
        static const Varn::PhysicsBoxShape box = []
        {
            // Half extents of 1: the shape takes full edge lengths.
            Varn::PhysicsBoxShape shape;
            shape.m_x = 2.0f;
            shape.m_y = 2.0f;
            shape.m_z = 2.0f;
            return shape;
        }();
        const PointVec3 direction = PointDirection(from, to);
        // The physics layer reports at most 16 hits, touching ones first.
        Varn::PhysicsRayHit hits[16];
        Varn::PhysicsQueryResult result{hits, 0, 16, nullptr};
        m_context.physics->Sweep(box, from, Varn::Math::Quaternion<float>(), direction, PointDistance(from, to),
                                 QueryFilter(m_obstacleMask), result, nullptr);
        for (int32_t i = 0; i < result.m_hitsNum; ++i)
        {
            Varn::PhysicsObject* object = hits[i].m_object;
            if (object == nullptr)
                continue;
            const int32_t group = object->GetGroupId();
            if (group != m_destructibleGroup && group != m_laserFenceGroup)
                return true;
            if (!lenient || !CullerMeetsAbilities(object->GetEntity()))
                return true;
        }
        return false;
    }

    bool CullerMeetsAbilities(uint32_t entity) const
    {
        Varn::EntitiesState* state = m_context.entities;
        if (state == nullptr || Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>() < 0 ||
            !state->HasEntity(Varn::Entity(entity)))
            return false;
        const Varn::NodeCullerComp* culler = state->Get<Varn::NodeCullerComp>(Varn::Entity(entity));
        return culler != nullptr && (culler->m_costTypes & m_abilityMask) != 0;
    }

    int32_t CellUse(const PointVec3& position, int32_t previous) const
    {
        if (m_context.cellUse == nullptr)
            return previous;
        const auto found = m_context.cellUse->find(PathPlannerHelperLogic::GridNodeKey(position));
        return found != m_context.cellUse->end() ? found->second : previous;
    }

    // Whether units may walk straight from the anchor to the point.
    bool LineIsClear(const PointRecord& anchor, const PointRecord& point, bool lenient) const
    {
        const PointVec3 lift(0.0f, 0.0f, 1.0f);
        if (SweepObstacle(anchor.m_position + lift, point.m_position + lift, lenient))
            return false;
        const Varn::NavMesh* anchorRegion = PointRegion(m_graph, anchor.m_index);
        const Varn::NavMesh* pointRegion = PointRegion(m_graph, point.m_index);
        if (anchorRegion != nullptr && pointRegion != nullptr &&
            RegionIsWeighted(anchorRegion) != RegionIsWeighted(pointRegion))
            return false;
        const float distance = PointDistance(anchor.m_position, point.m_position);
        const PointVec3 direction = PointDirection(anchor.m_position, point.m_position);
        const float cell = static_cast<float>(m_graph.GetCellSize());
        const int32_t steps = cell > 0.0f ? static_cast<int32_t>(std::lround(distance / cell)) : 0;
        for (int32_t i = 0; i <= steps; ++i)
        {
            const PointVec3 at = anchor.m_position + direction * (static_cast<float>(i) * cell);
            const int32_t index = NodeNearHeight(m_graph, at, 4.0f);
            if (index < 0)
                return false;
            const Varn::GraphNode& node = m_graph.GetNode(index);
            if (std::abs(node.m_position.z - anchor.m_position.z) > 2.5f || (node.m_flags & 0x32) != 0 ||
                (node.m_costTag & m_fenceAndTowerMask) != 0)
                return false;
            const Varn::NavMesh* nodeRegion = PointRegion(m_graph, node.m_regionId);
            if (nodeRegion != nullptr && anchorRegion != nullptr &&
                RegionIsWeighted(nodeRegion) != RegionIsWeighted(anchorRegion))
                return false;
        }
        return true;
    }

    PointRecords Smooth() const
    {
        PointRecords out;
        const PointRecords& in = m_points;
        out.push_back(in.front());
        size_t anchor = 0;
        bool hasReference = false;
        int32_t reference = 0;
        int32_t anchorUse = 0;
        int32_t pointUse = 0;
        bool lenient = m_metObstacle;
        auto outputUnlessLast = [&out](const PointRecord& point)
        {
            if (!SamePoint(point.m_position, out.back().m_position))
                out.push_back(point);
        };
        for (size_t j = 1; j < in.size(); ++j)
        {
            if (PointKindIsRaw(in[j].m_flags))
            {
                if (m_context.checkPathMergeFix)
                    outputUnlessLast(in[j - 1]);
                anchor = j - 1;
                continue;
            }
            if (RegionIsWeighted(PointRegion(m_graph, in[anchor].m_index)))
                lenient = true;
            bool clear = true;
            if (m_context.mergePath)
            {
                anchorUse = CellUse(in[anchor].m_position, anchorUse);
                pointUse = CellUse(in[j].m_position, pointUse);
            }
            else
            {
                anchorUse = 1;
                pointUse = 1;
            }
            if (!hasReference)
            {
                reference = anchorUse;
                hasReference = true;
            }
            if (anchorUse != reference || pointUse != reference)
                clear = false;
            if (clear)
                clear = LineIsClear(in[anchor], in[j], lenient);
            if (!clear)
            {
                anchor = j - 1;
                hasReference = false;
                outputUnlessLast(in[j - 1]);
            }
        }
        if (in.size() > 1)
            out.push_back(in.back());
        return out;
    }

    // The region a point inserted at the node belongs to, or -1.
    int32_t InsertRegion(const Varn::GraphNode& node) const
    {
        if (PointRegion(m_graph, node.m_regionId) != nullptr)
            return node.m_regionId;
        int32_t region = -1;
        for (const Varn::GraphEdge& edge : m_graph.GetNodeEdges(node.m_index))
        {
            if (edge.m_to < 0 || edge.m_to >= m_graph.GetNodeCount())
                continue;
            const Varn::GraphNode& neighbour = m_graph.GetNode(edge.m_to);
            if (neighbour.IsValid() && PointRegion(m_graph, neighbour.m_regionId) != nullptr)
                region = neighbour.m_regionId;
        }
        return region;
    }

    bool Densify(PointRecords& points) const
    {
        bool inserted = false;
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const PointRecord& p = points[i];
            const PointRecord& q = points[i + 1];
            if (PointKindIsRaw(p.m_flags) || PointDistance(p.m_position, q.m_position) < 20.0f)
                continue;
            const PointVec3 middle = (p.m_position + q.m_position) * 0.5f;
            const int32_t index = NodeNearHeight(m_graph, middle, 2.0f);
            if (index < 0)
                continue;
            const Varn::GraphNode& node = m_graph.GetNode(index);
            if (std::abs(node.m_position.z - middle.z) > 5.0f || (node.m_flags & Varn::NODE_LINK) != 0)
                continue;
            const int32_t regionId = InsertRegion(node);
            const Varn::NavMesh* region = PointRegion(m_graph, regionId);
            if (region == nullptr)
                continue;
            const PointRecord added(regionId, PointVec3(middle.x, middle.y, node.m_position.z),
                                    static_cast<int32_t>(region->m_costTag), POINT_WALK, POINT_END_CLASS);
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(i + 1), added);
            inserted = true;
            // The next pair starts at the old q.
            ++i;
        }
        return inserted;
    }

    static void LabelJumps(PointRecords& points)
    {
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (points[i].m_flags != POINT_RAW_JUMP)
                continue;
            points[i].m_flags = POINT_TAKE_OFF;
            if (i + 1 < points.size())
                points[i + 1].m_flags = POINT_APEX;
            if (i + 2 < points.size())
                points[i + 2].m_flags = POINT_LANDING;
            i += 2;
        }
    }

    bool MergeJumps(PointRecords& points) const
    {
        if (!m_hasJumpLimits)
            return false;
        size_t held = 0;
        bool holding = false;
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (points[i].m_flags == POINT_TAKE_OFF)
            {
                if (!holding)
                {
                    held = i;
                    holding = true;
                }
                continue;
            }
            if (points[i].m_flags != POINT_LANDING || !holding || i == held + 2)
                continue;
            const PointRecord& takeOff = points[held];
            const PointRecord& landing = points[i];
            if (PointDistance(takeOff.m_position, landing.m_position) < m_maxJumpLength &&
                std::abs(takeOff.m_position.z - landing.m_position.z) < m_maxJumpHeight - 4.0f)
            {
                const PointRecord apex(takeOff.m_index, takeOff.m_position, MERGED_APEX_MASK, POINT_APEX,
                                       POINT_END_CLASS);
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(held + 1),
                             points.begin() + static_cast<std::ptrdiff_t>(i));
                points.insert(points.begin() + static_cast<std::ptrdiff_t>(held + 1), apex);
                return true;
            }
            // The landing's own take-off is held from here on.
            if (i >= 2)
                held = i - 2;
        }
        return false;
    }

    static void PlaceApexes(PointRecords& points)
    {
        for (size_t i = 1; i + 1 < points.size(); ++i)
        {
            if (points[i].m_flags != POINT_APEX)
                continue;
            const PointVec3& before = points[i - 1].m_position;
            const PointVec3& after = points[i + 1].m_position;
            points[i].m_position =
                PointVec3((before.x + after.x) * 0.5f, (before.y + after.y) * 0.5f, after.z + 15.0f);
        }
    }

    static void LabelCrawls(PointRecords& points)
    {
        if (points.size() < 2)
            return;
        const size_t last = points.size() - 1;
        bool crawling = false;
        size_t i = 0;
        while (i < last)
        {
            if (!crawling)
            {
                if (points[i].m_flags == POINT_RAW_CRAWL)
                {
                    points[i].m_flags = POINT_CRAWL_START;
                    crawling = true;
                }
                ++i;
                continue;
            }
            size_t end = i;
            size_t j = i + 1;
            bool ended = false;
            while (j < last)
            {
                const uint16_t kind = points[j].m_flags;
                const bool nextCrawls = points[j + 1].m_flags == POINT_RAW_CRAWL;
                if (kind == POINT_WALK && nextCrawls &&
                    PointDistance(points[j].m_position, points[j + 1].m_position) < 6.0f)
                {
                    j += 3;
                }
                else if (kind == POINT_WALK)
                {
                    points[end].m_flags = POINT_CRAWL_END;
                    i = nextCrawls ? j : j + 1;
                    ended = true;
                    break;
                }
                else if (kind == POINT_RAW_CRAWL && nextCrawls)
                {
                    if (PointDistance(points[j - 1].m_position, points[j].m_position) >= 6.0f)
                    {
                        points[end].m_flags = POINT_CRAWL_END;
                        i = j;
                        ended = true;
                        break;
                    }
                    j += 2;
                    end += 2;
                }
                else
                    ++j;
            }
            if (ended)
                crawling = false;
            else
                ++i;
        }
    }

    static bool IsTransportName(const Varn::UtfString& name)
    {
        const std::string text(name.c_str(), name.size());
        const size_t at = text.find('@');
        if (at == std::string::npos)
            return false;
        const size_t next = text.find('@', at + 1);
        return text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1) ==
               "TRANSPORT";
    }

    const PointListRebuildContext& m_context;
    PathPlannerSingleData& m_path;
    const Varn::SparseGraph& m_graph;
    PointRecords m_points;
    uint32_t m_jumpMask = 0;
    uint32_t m_crawlMask = 0;
    uint32_t m_abilityMask = 0;
    bool m_hasJumpLimits = false;
    float m_maxJumpHeight = 0.0f;
    float m_maxJumpLength = 0.0f;
    uint32_t m_groundMask = 0;
    uint32_t m_obstacleMask = 0;
    int32_t m_destructibleGroup = -1;
    int32_t m_laserFenceGroup = -1;
    uint32_t m_fenceAndTowerMask = 0;
    bool m_metObstacle = false;
};

bool EntityPosition(World* world, uint32_t entity, PointVec3& position)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID)
        return false;
    const Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return false;
    position = node->GetDerivedPosition();
    return true;
}
} // namespace

bool RebuildPointList(const PointListRebuildContext& context, PathPlannerSingleData& path,
                      const Varn::SparseGraph& graph)
{
    if (context.physics != nullptr)
        context.physics->LockRead();
    PointListBuilder builder(context, path, graph);
    const bool rebuilt = builder.Build();
    if (context.physics != nullptr)
        context.physics->UnlockRead();
    return rebuilt;
}

void RebuildPoints(PathPlannerSystem& system, PathPlannerSingleData& path, const PathPlannerHelperLogic& logic,
                   const Varn::SparseGraph& graph)
{
    World* world = system.GetWorld();
    PointListRebuildContext context;
    context.smoothPath = system.GetSmoothPath();
    context.mergePath = system.GetMergePath();
    context.checkPathMergeFix = system.GetCheckPathMergeFix();
    context.cellUse = &logic.GetCellUse();
    if (world != nullptr)
    {
        if (Varn::Physics* physics = world->GetPhysics())
            context.physics = physics->GetBackend();
        context.entities = world->GetEntitiesState().get();
    }
    context.hasStartPosition = EntityPosition(world, path.m_start, context.startPosition);
    EntityPosition(world, path.m_target, context.destinationPosition);
    RebuildPointList(context, path, graph);
}

Varn::IntrusivePtr<PathInfoDataMsg> MakePathInfo(const PathPlannerSingleData& path)
{
    if (path.m_points.size() < 2 || !path.m_display)
        return Varn::IntrusivePtr<PathInfoDataMsg>();
    Varn::Vector<int32_t> widths(path.m_unitSizes.begin(), path.m_unitSizes.end());
    Varn::IntrusivePtr<PathInfoDataMsg> message(
        path.m_kind == PathPlannerSingleData::KIND_GHOST
            ? new PathInfoDataMsg(path.m_name, static_cast<int32_t>(path.m_kind), path.m_movementTypes, widths,
                                  Varn::UtfString("effects/path_boss"))
            : new PathInfoDataMsg(path.m_name, static_cast<int32_t>(path.m_kind), path.m_movementTypes, widths));
    for (size_t i = 0; i < path.m_points.size(); ++i)
    {
        const PointRecord& point = path.m_points[i];
        PointInfo info;
        info.m_predicted = false;
        if (i > 0 && point.m_flags == POINT_WALK)
        {
            const PointVec3& previous = path.m_points[i - 1].m_position;
            if (PointDistance(previous, point.m_position) > 16.0f)
            {
                info.m_point = (previous + point.m_position) * 0.5f;
                info.m_type = POINT_WALK;
                info.m_edgeSize = point.m_lastValue;
                message->m_pathPoints.push_back(info);
            }
        }
        info.m_point = point.m_position;
        info.m_type = point.m_flags;
        info.m_edgeSize = point.m_lastValue;
        message->m_pathPoints.push_back(info);
    }
    return message;
}

void SendPathInfo(PathPlannerSystem& system, const PathPlannerSingleData& path)
{
    Varn::IntrusivePtr<PathInfoDataMsg> message = MakePathInfo(path);
    if (message != nullptr)
        system.Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(message.get()));
}
} // namespace Tarvik
