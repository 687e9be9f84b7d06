#include "varn/graph/Grid.h"
#include "varn/graph/RegionLookup.h"

#include <algorithm>

namespace Varn
{
namespace
{
// Node flag of road ground.
// Facing cells further apart in height are never walked between.
constexpr float MAX_FACING_DROP = 5.0f;
// How far a facing cell may lie from the border point's height.
constexpr float COLUMN_SEARCH = 18.0f;
// Lattice cells are centred at 4i + 2.
constexpr float REGION_CELL_OFFSET = 2.0f;

int32_t NodeInColumn(const SparseGraph& graph, const Math::Vector3<float>& point)
{
    return graph.FindNearestNodeInColumn(static_cast<int32_t>(point.x - REGION_CELL_OFFSET),
                                         static_cast<int32_t>(point.y - REGION_CELL_OFFSET), COLUMN_SEARCH, point);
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

// One side a region is walked along: +x (cells stepped along y) or +y
// (cells stepped along x).
struct WalkedSide
{
    // The side's low end and the axis it runs along (0 x, 1 y).
    Math::Vector3<float> start;
    size_t along;
    // Its high end along that axis.
    float end;
    int32_t length;
    uint32_t flags;
    uint16_t ownBit;
    uint16_t facingBit;
};

// The facing side of a neighbour, low end first along the walked axis.
void FacingSide(const NavMesh& facing, const WalkedSide& side, Math::Vector3<float>& low,
                Math::Vector3<float>& high)
{
    if (side.along == 1)
        facing.GetMinXSide(low, high);
    else
        facing.GetMinYSide(high, low);
}

void WalkSide(SparseGraph& graph, NavMesh& region, const WalkedSide& side, GraphVector<int32_t>& linked)
{
    const int32_t cell = graph.GetCellSize();
    const float half = static_cast<float>(cell / 2);
    const size_t across = 1 - side.along;
    Math::Vector3<float> outward(0, 0, 0);
    outward[across] = half;
    const int32_t steps = (side.length - cell) / cell;
    for (int32_t l = 0; l <= steps; ++l)
    {
        Math::Vector3<float> p = side.start;
        p[side.along] += half + static_cast<float>(l * cell);
        NavMesh* facing = FacingRegion(graph, region, p - outward, p + outward, linked);
        if (facing == nullptr)
            continue;
        Math::Vector3<float> low, high;
        FacingSide(*facing, side, low, high);
        const float upper = std::min(side.end, high[side.along]);
        Math::Vector3<float> point = low[side.along] > side.start[side.along] ? low : side.start;
        const int32_t border = static_cast<int32_t>(upper - point[side.along]);
        point[side.along] += static_cast<float>(border / 2);
        AddCrossing(graph, region, *facing, point, border, side.flags);
        region.m_sideLinks |= side.ownBit;
        facing->m_sideLinks |= side.facingBit;
    }
}
} // namespace

void Grid::LinkRegions(const GraphVector<int32_t>& ids, size_t count)
{
    if (m_graph == nullptr)
        return;
    SparseGraph& graph = *m_graph;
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
        WalkSide(graph, *region, {a, 1, b.y, region->m_sizeY, EDGE_ALONG_X, SIDE_MAX_X, SIDE_MIN_X}, linked);
        WalkSide(graph, *region, {d, 0, b.x, region->m_sizeX, EDGE_ALONG_Y, SIDE_MAX_Y, SIDE_MIN_Y}, linked);
    }
}
} // namespace Varn
