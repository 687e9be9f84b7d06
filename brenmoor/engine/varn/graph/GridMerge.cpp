#include "varn/base/Errors.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/RegionLookup.h"

#include <cmath>

namespace Varn
{
namespace
{
// Regions further apart in height stay apart.
constexpr float MERGE_HEIGHT_TOLERANCE = 1.5f;
// A merged region stays below this on either axis.
constexpr int32_t MERGE_SIZE_LIMIT = 40;
constexpr float MIN_ROAD_RATIO = 0.66225165f;
constexpr float MAX_ROAD_RATIO = 1.51f;
// Cost tag bit of obstacles placed by the game beside towers and fences.
constexpr uint32_t PLACED_OBSTACLE_BIT = 0x20000000u;
constexpr uint16_t JUMP_BORDER = 4;

enum class MergeAxis
{
    NONE,
    X,
    Y
};

// The axis along which r and its neighbour over the edge would merge, or
// NONE when they are no merge partners.
MergeAxis MergeAxisOf(const NavMesh& r, const NavMesh& b, const GraphEdge& edge)
{
    if (std::abs(r.m_centre.z - b.m_centre.z) > MERGE_HEIGHT_TOLERANCE || b.m_containsObstacle != 0)
        return MergeAxis::NONE;
    if (r.m_type != b.m_type || r.m_costTag != b.m_costTag || r.m_ledgeMark != b.m_ledgeMark ||
        r.m_id == b.m_id)
        return MergeAxis::NONE;
    if (r.m_costFactor != b.m_costFactor)
        return MergeAxis::NONE;
    const int32_t sizeX = r.m_sizeX + b.m_sizeX;
    const int32_t sizeY = r.m_sizeY + b.m_sizeY;
    if (sizeX >= MERGE_SIZE_LIMIT || sizeY >= MERGE_SIZE_LIMIT)
        return MergeAxis::NONE;
    if ((r.m_type & NODE_ROAD) != 0 && (b.m_type & NODE_ROAD) != 0 &&
        !Grid::IsMergeRatioAcceptable(sizeX, sizeY))
        return MergeAxis::NONE;
    if (edge.m_border == r.m_sizeX && edge.m_border == b.m_sizeX && edge.m_flags == EDGE_ALONG_Y)
        return r.m_centre.y != b.m_centre.y ? MergeAxis::Y : MergeAxis::NONE;
    if (edge.m_border == r.m_sizeY && edge.m_border == b.m_sizeY && edge.m_flags == EDGE_ALONG_X)
        return r.m_centre.x != b.m_centre.x ? MergeAxis::X : MergeAxis::NONE;
    return MergeAxis::NONE;
}
} // namespace

bool Grid::IsMergeRatioAcceptable(int32_t a, int32_t b)
{
    const float ratio = static_cast<float>(a) / static_cast<float>(b);
    return ratio >= MIN_ROAD_RATIO && ratio <= MAX_ROAD_RATIO;
}

void Grid::CollectNeighbourRegions(int32_t id, GraphVector<int32_t>& neighbours,
                                   GraphVector<int32_t>& linkRegions)
{
    if (m_graph == nullptr || FindRegion(*m_graph, id) == nullptr)
        return;
    for (const GraphEdge& edge : m_graph->GetRegionEdges(id))
    {
        const NavMesh* target = FindRegion(*m_graph, edge.m_to);
        if (target != nullptr && target->m_type == REGION_TYPE_LINK)
            linkRegions.push_back(edge.m_to);
        else
            neighbours.push_back(edge.m_to);
    }
}

void Grid::MergeRegions(GraphVector<int32_t>* ids, size_t count, bool wholeGraph,
                        GraphVector<int32_t>& linkRegions)
{
    if (m_graph == nullptr || (!wholeGraph && ids == nullptr))
        return;
    SparseGraph& graph = *m_graph;
    GraphVector<int32_t> neighbours(GraphAllocator<int32_t>(graph.GetAllocator()));
    GraphVector<int32_t> nodes(GraphAllocator<int32_t>(graph.GetAllocator()));
    size_t visit = wholeGraph ? 0 : std::min(count, ids->size());
    bool merged = true;
    while (merged)
    {
        merged = false;
        // Later passes also visit the regions that merges appended.
        const size_t entries = wholeGraph ? 0 : visit;
        for (size_t n = 0; wholeGraph ? n < static_cast<size_t>(graph.GetRegionSlotCount()) : n < entries;
             ++n)
        {
            NavMesh* r = FindRegion(graph, wholeGraph ? static_cast<int32_t>(n) : (*ids)[n]);
            if (r == nullptr || r->m_containsObstacle != 0 || r->m_ledgeMark != 0)
                continue;
            NavMesh* partner = nullptr;
            MergeAxis axis = MergeAxis::NONE;
            for (const GraphEdge& edge : graph.GetRegionEdges(r->m_id))
            {
                NavMesh* b = FindRegion(graph, edge.m_to);
                if (b == nullptr)
                    continue;
                axis = MergeAxisOf(*r, *b, edge);
                if (axis != MergeAxis::NONE)
                {
                    partner = b;
                    break;
                }
            }
            if (partner == nullptr)
                continue;

            neighbours.clear();
            nodes.clear();
            CollectNeighbourRegions(r->m_id, neighbours, linkRegions);
            CollectNeighbourRegions(partner->m_id, neighbours, linkRegions);
            r->CollectNodes(nodes);
            partner->CollectNodes(nodes);
            graph.RemoveRegion(r->m_id);
            graph.RemoveRegion(partner->m_id);
            for (const int32_t index : nodes)
            {
                GraphNode& node = graph.GetNode(index);
                node.m_assigned = 0;
                node.m_regionId = -1;
            }

            Math::Vector3<float> centre = r->m_centre;
            Math::Vector3<float> size(static_cast<float>(r->m_sizeX), static_cast<float>(r->m_sizeY),
                                      static_cast<float>(graph.GetCellSize()));
            Math::Vector3<float> lowA, lowB, highA, highB;
            if (axis == MergeAxis::X)
            {
                size.x = static_cast<float>(r->m_sizeX + partner->m_sizeX);
                const NavMesh& low = r->m_centre.x < partner->m_centre.x ? *r : *partner;
                const NavMesh& high = &low == r ? *partner : *r;
                low.GetMinXSide(lowA, lowB);
                high.GetMaxXSide(highA, highB);
                centre.x = (lowA.x + highA.x) * 0.5f;
            }
            else
            {
                size.y = static_cast<float>(r->m_sizeY + partner->m_sizeY);
                const NavMesh& high = r->m_centre.y > partner->m_centre.y ? *r : *partner;
                const NavMesh& low = &high == r ? *partner : *r;
                high.GetMaxYSide(highA, highB);
                low.GetMinYSide(lowA, lowB);
                centre.y = (highA.y + lowA.y) * 0.5f;
            }
            // The merged region takes its kind from r's first node.
            const uint32_t costTag = r->m_costTag;
            uint16_t type = r->m_type;
            float costFactor = r->m_costFactor;
            if (!nodes.empty())
            {
                type = graph.GetNode(nodes.front()).m_flags;
                costFactor = graph.GetNode(nodes.front()).m_costFactor;
            }
            graph.DestroyRegion(r);
            graph.DestroyRegion(partner);

            const int32_t id = graph.GetNextFreeRegionId();
            NavMesh* region =
                graph.CreateRegion(centre, size, static_cast<int16_t>(id), 0, type, costTag, 0, costFactor);
            if (region == nullptr)
                return;
            graph.AddRegion(region);
            for (const int32_t index : nodes)
            {
                GraphNode& node = graph.GetNode(index);
                node.m_assigned = 1;
                node.m_regionId = static_cast<int16_t>(id);
            }
            region->m_nodes.insert(region->m_nodes.end(), nodes.begin(), nodes.end());
            neighbours.push_back(id);
            if (!wholeGraph)
                ids->push_back(id);
            LinkRegions(neighbours, neighbours.size());
            merged = true;
        }
        if (!wholeGraph)
            visit = ids->size();
    }
}

void Grid::RelinkLinkRegions(const GraphVector<int32_t>& ids)
{
    if (m_graph == nullptr)
        return;
    SparseGraph& graph = *m_graph;
    const uint32_t mask = (1u << NavMeshCostIds::GetTypeId(UtfString("tower"))) | PLACED_OBSTACLE_BIT |
                          (1u << NavMeshCostIds::GetTypeId(UtfString("laser_fence")));
    for (const int32_t id : ids)
    {
        const NavMesh* link = FindRegion(graph, id);
        if (link == nullptr)
            continue;
        const Math::Vector3<float>& centre = link->m_centre;
        // The highest ground strictly below the link point.
        int32_t below = -1;
        float bestDrop = 0.0f;
        for (const int32_t index :
             graph.GetCellNodes(static_cast<int32_t>(centre.x - 2.0f), static_cast<int32_t>(centre.y - 2.0f)))
        {
            const GraphNode& node = graph.GetNode(index);
            const float drop = centre.z - node.m_position.z;
            if (node.IsValid() && drop > 0.0f && (below == -1 || drop < bestDrop))
            {
                below = index;
                bestDrop = drop;
            }
        }
        if (below == -1)
            continue;
        const GraphNode& ground = graph.GetNode(below);
        const NavMesh* groundRegion = FindRegion(graph, ground.m_regionId);
        if (groundRegion == nullptr)
            continue;
        // Units jump down beside a tower or fence rather than onto it.
        const NavMesh* source = groundRegion;
        for (const GraphEdge& edge : graph.GetRegionEdges(groundRegion->m_id))
        {
            const NavMesh* target = FindRegion(graph, edge.m_to);
            if (target != nullptr && (target->m_costTag & mask) != 0)
            {
                source = target;
                break;
            }
        }
        GraphEdge edge(source->m_id, link->m_id, Distance(source->m_centre, link->m_centre));
        edge.m_point = ground.m_position;
        edge.m_flags = EDGE_LINK_TO | EDGE_ALONG_Y;
        edge.m_border = JUMP_BORDER;
        graph.AddRegionEdge(edge);
    }
}
} // namespace Varn
