#include "varn/graph/Grid.h"
#include "varn/graph/RegionLookup.h"

#include <algorithm>

namespace Varn
{
namespace
{
// Node flag of road ground.
constexpr uint16_t NODE_ROAD = 0x8;
// Facing cells further apart in height are never walked between.
constexpr float MAX_FACING_DROP = 5.0f;
// How far a facing cell may lie from the border point's height.
constexpr float COLUMN_SEARCH = 18.0f;
// Lattice cells are centred at 4i + 2.
constexpr float CELL_OFFSET = 2.0f;

int32_t NodeInColumn(const SparseGraph& graph, const Math::Vector3<float>& point)
{
    return graph.FindNearestNodeInColumn(static_cast<int32_t>(point.x - CELL_OFFSET),
                                         static_cast<int32_t>(point.y - CELL_OFFSET), COLUMN_SEARCH, point);
}

bool HasNodeEdgeTo(const GraphEdgeList& edges, int32_t to)
{
    return std::any_of(edges.begin(), edges.end(), [to](const GraphEdge& edge) { return edge.m_to == to; });
}

// Both halves of the way through the crossing point: roads cost by their
// factor, and a step between single cells off a ledge counts double.
float CrossingCost(const NavMesh& from, const NavMesh& to, const Math::Vector3<float>& point, int32_t cell)
{
    float k = Distance(from.m_centre, point);
    float m = Distance(to.m_centre, point);
    if ((from.m_type & NODE_ROAD) != 0 || (to.m_type & NODE_ROAD) != 0)
    {
        k *= from.m_costFactor - 0.1f;
        m *= to.m_costFactor - 0.1f;
    }
    const bool singleCells =
        from.m_sizeX == cell && from.m_sizeY == cell && to.m_sizeX == cell && to.m_sizeY == cell;
    if (singleCells && (from.m_ledgeMark != 0 || to.m_ledgeMark != 0))
    {
        k *= 2.0f;
        m *= 2.0f;
    }
    return k + m;
}

// The region across the border from `inside` to `outside`, when the facing
// cells are joined and it is not the walking region or one already linked.
NavMesh* FacingRegion(SparseGraph& graph, const NavMesh& region, const Math::Vector3<float>& inside,
                      const Math::Vector3<float>& outside, GraphVector<int32_t>& linked)
{
    const int32_t i = NodeInColumn(graph, inside);
    const int32_t o = NodeInColumn(graph, outside);
    if (i == -1 || o == -1)
        return nullptr;
    const GraphNode& a = graph.GetNode(i);
    const GraphNode& b = graph.GetNode(o);
    if (std::abs(b.m_position.z - a.m_position.z) > MAX_FACING_DROP)
        return nullptr;
    if (!HasNodeEdgeTo(graph.GetNodeEdges(i), o) || b.m_regionId == -1)
        return nullptr;
    NavMesh* facing = FindRegion(graph, b.m_regionId);
    if (facing == nullptr || facing->m_id == region.m_id)
        return nullptr;
    if (std::find(linked.begin(), linked.end(), static_cast<int32_t>(facing->m_id)) != linked.end())
        return nullptr;
    linked.push_back(facing->m_id);
    return facing;
}

void AddCrossing(SparseGraph& graph, NavMesh& from, NavMesh& to, const Math::Vector3<float>& point,
                 int32_t border, uint32_t flags)
{
    GraphEdge edge(from.m_id, to.m_id, CrossingCost(from, to, point, graph.GetCellSize()));
    edge.m_costTag = to.m_costTag;
    edge.m_point = point;
    edge.m_flags = flags;
    edge.m_border = static_cast<uint16_t>(border);
    graph.AddRegionEdge(edge);
}
} // namespace

void Grid::LinkRegions(const GraphVector<int32_t>& ids, size_t count)
{
    if (m_graph == nullptr)
        return;
    SparseGraph& graph = *m_graph;
    const int32_t cell = graph.GetCellSize();
    const float half = static_cast<float>(cell / 2);
    GraphVector<int32_t> linked(GraphAllocator<int32_t>(graph.GetAllocator()));
    count = std::min(count, ids.size());
    for (size_t n = 0; n < count; ++n)
    {
        NavMesh* region = FindRegion(graph, ids[n]);
        if (region == nullptr)
            continue;
        linked.clear();
        Math::Vector3<float> a, b, c, d;
        region->GetCorners(a, b, c, d);

        // +x side, walked from its low-y end.
        const int32_t stepsY = (region->m_sizeY - cell) / cell;
        for (int32_t l = 0; l <= stepsY; ++l)
        {
            const Math::Vector3<float> p(a.x, a.y + half + static_cast<float>(l * cell), a.z);
            NavMesh* facing = FacingRegion(graph, *region, p - Math::Vector3<float>(half, 0, 0),
                                           p + Math::Vector3<float>(half, 0, 0), linked);
            if (facing == nullptr)
                continue;
            Math::Vector3<float> g0, g1;
            facing->GetMinXSide(g0, g1);
            const float upper = std::min(b.y, g1.y);
            const Math::Vector3<float> lower = g0.y > a.y ? g0 : a;
            const int32_t border = static_cast<int32_t>(upper - lower.y);
            const Math::Vector3<float> point =
                lower + Math::Vector3<float>(0, static_cast<float>(border / 2), 0);
            AddCrossing(graph, *region, *facing, point, border, EDGE_ALONG_X);
            region->m_sideLinks |= SIDE_MAX_X;
            facing->m_sideLinks |= SIDE_MIN_X;
        }

        // +y side, walked from its low-x end.
        const int32_t stepsX = (region->m_sizeX - cell) / cell;
        for (int32_t l = 0; l <= stepsX; ++l)
        {
            const Math::Vector3<float> p(d.x + half + static_cast<float>(l * cell), d.y, d.z);
            NavMesh* facing = FacingRegion(graph, *region, p - Math::Vector3<float>(0, half, 0),
                                           p + Math::Vector3<float>(0, half, 0), linked);
            if (facing == nullptr)
                continue;
            Math::Vector3<float> g0, g1;
            facing->GetMinYSide(g0, g1);
            const float upper = std::min(b.x, g0.x);
            const Math::Vector3<float> lower = g1.x > d.x ? g1 : d;
            const int32_t border = static_cast<int32_t>(upper - lower.x);
            const Math::Vector3<float> point =
                lower + Math::Vector3<float>(static_cast<float>(border / 2), 0, 0);
            AddCrossing(graph, *region, *facing, point, border, EDGE_ALONG_Y);
            region->m_sideLinks |= SIDE_MAX_Y;
            facing->m_sideLinks |= SIDE_MIN_Y;
        }
    }
}
} // namespace Varn
