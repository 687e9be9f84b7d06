#include "varn/graph/SparseGraph.h"

#include "varn/base/Errors.h"
#include "varn/math/MathUtils.h"

#include <algorithm>
#include <new>

namespace Varn
{
namespace
{
// Regions per block of the region pool.
constexpr size_t REGIONS_PER_BLOCK = 500;
// Lattice cells are centred at 4i + 2: keys subtract half the game's cell.
constexpr float CELL_OFFSET = 2.0f;

int32_t Round(float value)
{
    return Math::RoundAt(value, 0.5f);
}

// qx * 1000000 + qy * 1000 + qz in 32 bits, wrapping as the keys always did
// (far outside any level) rather than overflowing.
int32_t CombineKey(int32_t qx, int32_t qy, int32_t qz)
{
    return static_cast<int32_t>(static_cast<uint32_t>(qx) * 1000000u + static_cast<uint32_t>(qy) * 1000u +
                                static_cast<uint32_t>(qz));
}

// Removes the first edge to `to` from the list; false when there is none.
bool EraseFirstEdgeTo(GraphEdgeList& list, int32_t to)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [to](const GraphEdge& edge) { return edge.m_to == to; });
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

bool HasEdgeTo(const GraphEdgeList& list, int32_t to)
{
    return std::any_of(list.begin(), list.end(), [to](const GraphEdge& edge) { return edge.m_to == to; });
}

// Adds the edge (and in an undirected graph its reverse) unless present.
void AddEdgePair(GraphVector<GraphEdgeList>& lists, const GraphEdge& edge, bool directed)
{
    GraphEdgeList& from = lists[static_cast<size_t>(edge.m_from)];
    if (!HasEdgeTo(from, edge.m_to))
        from.push_back(edge);
    if (directed)
        return;
    GraphEdgeList& to = lists[static_cast<size_t>(edge.m_to)];
    if (!HasEdgeTo(to, edge.m_from))
    {
        GraphEdge reverse = edge;
        reverse.m_from = edge.m_to;
        reverse.m_to = edge.m_from;
        to.push_back(reverse);
    }
}

void RemoveEdgePair(GraphVector<GraphEdgeList>& lists, int32_t a, int32_t b)
{
    GraphEdgeList& fromA = lists[static_cast<size_t>(a)];
    if (HasEdgeTo(fromA, b))
        EraseFirstEdgeTo(lists[static_cast<size_t>(b)], a);
    EraseFirstEdgeTo(fromA, b);
}

// Drops the edges of the list at `index` and, from each target's list, the
// first edge back to `index`.
void DropEdgesOf(GraphVector<GraphEdgeList>& lists, int32_t index)
{
    GraphEdgeList& own = lists[static_cast<size_t>(index)];
    for (const GraphEdge& edge : own)
    {
        if (edge.m_to >= 0 && static_cast<size_t>(edge.m_to) < lists.size() && edge.m_to != index)
            EraseFirstEdgeTo(lists[static_cast<size_t>(edge.m_to)], index);
    }
    own.clear();
}
} // namespace

SparseGraph::SparseGraph(bool directed, int16_t cellSize, Allocator& allocator)
    : m_wrapped(allocator), m_nodes(Alloc<GraphNode>()), m_regions(Alloc<NavMesh*>()),
      m_nodeEdges(Alloc<GraphEdgeList>()), m_regionEdges(Alloc<GraphEdgeList>()), m_directed(directed),
      m_cellSize(cellSize), m_positionMap(Alloc<std::pair<const int32_t, int32_t>>()),
      m_columnMap(Alloc<std::pair<const int32_t, GraphVector<int32_t>>>()), m_freeRegionIds(Alloc<int32_t>()),
      m_regionPool(sizeof(NavMesh), REGIONS_PER_BLOCK, &allocator, &allocator),
      m_emptyColumn(Alloc<int32_t>()), m_emptyEdges(Alloc<GraphEdge>())
{
    VARN_CHECK(cellSize > 0);
    // Keys divide by the cell size.
    if (m_cellSize <= 0)
        m_cellSize = 1;
}

SparseGraph::~SparseGraph()
{
    Reset();
}

void SparseGraph::Reset()
{
    for (NavMesh*& region : m_regions)
    {
        if (region != nullptr)
            DestroyRegion(region);
        region = nullptr;
    }
    m_regions.clear();
    m_regionEdges.clear();
    m_freeRegionIds.clear();
    Clear();
}

void SparseGraph::Clear()
{
    m_nodes.clear();
    m_nodeEdges.clear();
    // The region table stays, so each region keeps an (empty) edge list.
    for (GraphEdgeList& list : m_regionEdges)
        list.clear();
    m_positionMap.clear();
    m_columnMap.clear();
    m_nextNodeIndex = 0;
    m_nextRegionId = 0;
}

GraphNode& SparseGraph::GetNode(int32_t index)
{
    VARN_CHECK(index >= 0 && index < GetNodeCount());
    return index >= 0 && index < GetNodeCount() ? m_nodes[static_cast<size_t>(index)] : m_invalidNode;
}

const GraphNode& SparseGraph::GetNode(int32_t index) const
{
    return const_cast<SparseGraph*>(this)->GetNode(index);
}

GraphEdgeList& SparseGraph::GetNodeEdges(int32_t index)
{
    VARN_CHECK(index >= 0 && index < GetNodeCount());
    if (index < 0 || index >= GetNodeCount())
    {
        m_emptyEdges.clear();
        return m_emptyEdges;
    }
    return m_nodeEdges[static_cast<size_t>(index)];
}

const GraphEdgeList& SparseGraph::GetNodeEdges(int32_t index) const
{
    return const_cast<SparseGraph*>(this)->GetNodeEdges(index);
}

NavMesh* SparseGraph::GetRegion(int32_t id) const
{
    VARN_CHECK(id >= 0 && id < GetRegionSlotCount());
    return id >= 0 && id < GetRegionSlotCount() ? m_regions[static_cast<size_t>(id)] : nullptr;
}

GraphEdgeList& SparseGraph::GetRegionEdges(int32_t id)
{
    VARN_CHECK(id >= 0 && static_cast<size_t>(id) < m_regionEdges.size());
    if (id < 0 || static_cast<size_t>(id) >= m_regionEdges.size())
    {
        m_emptyEdges.clear();
        return m_emptyEdges;
    }
    return m_regionEdges[static_cast<size_t>(id)];
}

const GraphEdgeList& SparseGraph::GetRegionEdges(int32_t id) const
{
    return const_cast<SparseGraph*>(this)->GetRegionEdges(id);
}

int32_t SparseGraph::GetNextFreeRegionId() const
{
    return m_freeRegionIds.empty() ? m_nextRegionId : m_freeRegionIds.front();
}

int32_t SparseGraph::PositionKey(const Math::Vector3<float>& position) const
{
    const int32_t cell = m_cellSize;
    return CombineKey(Round(position.x - CELL_OFFSET) / cell, Round(position.y - CELL_OFFSET) / cell,
                      Round(position.z) / cell);
}

int32_t SparseGraph::ColumnKey(int32_t x, int32_t y) const
{
    const int32_t cell = m_cellSize;
    return CombineKey(x / cell, y / cell, 0);
}

GraphNode& SparseGraph::FindNodeAt(const Math::Vector3<float>& position)
{
    const auto found = m_positionMap.find(PositionKey(position));
    if (found != m_positionMap.end())
        return m_nodes[static_cast<size_t>(found->second)];
    m_invalidNode = GraphNode(-1, Math::Vector3<float>(0.0f, 0.0f, 0.0f), 1, 1.0f);
    m_invalidNode.m_assigned = 1;
    return m_invalidNode;
}

const GraphVector<int32_t>& SparseGraph::GetCellNodes(int32_t x, int32_t y) const
{
    const auto found = m_columnMap.find(ColumnKey(x, y));
    return found != m_columnMap.end() ? found->second : m_emptyColumn;
}

int32_t SparseGraph::FindNodeBelow(int32_t x, int32_t y, float maxDrop,
                                   const Math::Vector3<float>& position) const
{
    int32_t best = -1;
    float bestDrop = 0.0f;
    for (const int32_t index : GetCellNodes(x, y))
    {
        const GraphNode& node = m_nodes[static_cast<size_t>(index)];
        if (!node.IsValid())
            continue;
        const float drop = position.z - node.m_position.z;
        if (drop >= 0.0f && drop <= maxDrop && (best == -1 || drop < bestDrop))
        {
            best = index;
            bestDrop = drop;
        }
    }
    return best;
}

int32_t SparseGraph::FindNearestNodeInColumn(int32_t x, int32_t y, float maxDifference,
                                             const Math::Vector3<float>& position) const
{
    int32_t best = -1;
    float bestDifference = 0.0f;
    for (const int32_t index : GetCellNodes(x, y))
    {
        const GraphNode& node = m_nodes[static_cast<size_t>(index)];
        if (!node.IsValid())
            continue;
        const float difference = std::abs(position.z - node.m_position.z);
        if (difference <= maxDifference && (best == -1 || difference < bestDifference))
        {
            best = index;
            bestDifference = difference;
        }
    }
    return best;
}

int32_t SparseGraph::CountRegionEdges() const
{
    size_t count = 0;
    for (const GraphEdgeList& list : m_regionEdges)
        count += list.size();
    return static_cast<int32_t>(count);
}

bool SparseGraph::IsValidNode(int32_t index) const
{
    return index >= 0 && index < GetNodeCount() && m_nodes[static_cast<size_t>(index)].IsValid();
}

bool SparseGraph::RegionExists(int32_t id) const
{
    if (id < 0 || id >= GetRegionSlotCount())
        return false;
    const NavMesh* region = m_regions[static_cast<size_t>(id)];
    return region != nullptr && region->m_id != -1;
}

void SparseGraph::IndexNode(int32_t index)
{
    const GraphNode& node = m_nodes[static_cast<size_t>(index)];
    m_positionMap.emplace(PositionKey(node.m_position), index);
    const int32_t column =
        ColumnKey(Round(node.m_position.x - CELL_OFFSET), Round(node.m_position.y - CELL_OFFSET));
    auto found = m_columnMap.find(column);
    if (found == m_columnMap.end())
    {
        GraphVector<int32_t> list(Alloc<int32_t>());
        list.push_back(index);
        m_columnMap.emplace(column, std::move(list));
    }
    else if (std::find(found->second.begin(), found->second.end(), index) == found->second.end())
    {
        found->second.push_back(index);
    }
}

int32_t SparseGraph::AddNode(const GraphNode& node)
{
    VARN_CHECK(node.m_index >= 0);
    if (node.m_index < 0)
        return -1;
    if (FindNodeAt(node.m_position).IsValid())
        return -1;
    if (node.m_index >= 0 && node.m_index < GetNodeCount())
    {
        m_nodes[static_cast<size_t>(node.m_index)] = node;
        return m_nextNodeIndex;
    }
    m_nodes.push_back(node);
    m_nodeEdges.emplace_back(Alloc<GraphEdge>());
    IndexNode(GetNodeCount() - 1);
    return m_nextNodeIndex++;
}

void SparseGraph::SetNodeObstacle(int32_t index, uint32_t costTag, uint32_t entity)
{
    GraphNode& node = GetNode(index);
    node.m_costTag = costTag;
    node.m_obstacleEntity = entity;
}

void SparseGraph::AddEdge(const GraphEdge& edge)
{
    if (!IsValidNode(edge.m_from) || !IsValidNode(edge.m_to))
        return;
    AddEdgePair(m_nodeEdges, edge, m_directed);
}

void SparseGraph::RemoveEdge(int32_t from, int32_t to)
{
    VARN_CHECK(from >= 0 && from < GetNodeCount() && to >= 0 && to < GetNodeCount());
    if (from < 0 || from >= GetNodeCount() || to < 0 || to >= GetNodeCount())
        return;
    RemoveEdgePair(m_nodeEdges, from, to);
}

void SparseGraph::CullInvalidEdges()
{
    for (GraphEdgeList& list : m_nodeEdges)
    {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const GraphEdge& edge)
                                  { return !IsValidNode(edge.m_from) || !IsValidNode(edge.m_to); }),
                   list.end());
    }
}

void SparseGraph::RemoveNode(int32_t index)
{
    VARN_CHECK(IsValidNode(index));
    if (!IsValidNode(index))
        return;
    GraphNode& node = m_nodes[static_cast<size_t>(index)];
    node.m_index = -1;
    if (m_directed)
        CullInvalidEdges();
    else
        DropEdgesOf(m_nodeEdges, index);

    // Another node may hold the key since this one was overwritten in place:
    // only this node's own entries go.
    const auto key = m_positionMap.find(PositionKey(node.m_position));
    if (key != m_positionMap.end() && key->second == index)
        m_positionMap.erase(key);
    const int32_t column =
        ColumnKey(Round(node.m_position.x - CELL_OFFSET), Round(node.m_position.y - CELL_OFFSET));
    const auto found = m_columnMap.find(column);
    if (found != m_columnMap.end())
    {
        GraphVector<int32_t>& list = found->second;
        const auto at = std::find(list.begin(), list.end(), index);
        if (at != list.end())
            list.erase(at);
        if (list.empty())
            m_columnMap.erase(found);
    }
}

NavMesh* SparseGraph::CreateRegion(const Math::Vector3<float>& centre, const Math::Vector3<float>& size,
                                   int16_t id, uint8_t containsObstacle, uint16_t type, uint32_t costTag,
                                   uint8_t ledgeMark, float costFactor)
{
    void* block = m_regionPool.Allocate();
    VARN_CHECK(block != nullptr);
    if (block == nullptr)
        return nullptr;
    return new (block)
        NavMesh(centre, size, id, containsObstacle, type, costTag, ledgeMark, costFactor, Alloc<int32_t>());
}

void SparseGraph::AddRegion(NavMesh* region)
{
    if (!m_freeRegionIds.empty())
    {
        const int32_t id = m_freeRegionIds.front();
        VARN_CHECK(region != nullptr && region->m_id == id);
        if (region == nullptr || region->m_id != id)
            return;
        m_freeRegionIds.pop_front();
        m_regions[static_cast<size_t>(id)] = region;
        m_regionEdges[static_cast<size_t>(id)].clear();
        return;
    }
    VARN_CHECK(region == nullptr || region->m_id == GetRegionSlotCount());
    if (region != nullptr && region->m_id != GetRegionSlotCount())
        return;
    m_regions.push_back(region);
    m_regionEdges.emplace_back(Alloc<GraphEdge>());
    ++m_nextRegionId;
}

void SparseGraph::AddRegionEdge(const GraphEdge& edge)
{
    if (!RegionExists(edge.m_from) || !RegionExists(edge.m_to))
        return;
    AddEdgePair(m_regionEdges, edge, m_directed);
}

void SparseGraph::RemoveRegion(int32_t id)
{
    VARN_CHECK(id >= 0 && id < GetRegionSlotCount() && m_regions[static_cast<size_t>(id)] != nullptr);
    if (id < 0 || id >= GetRegionSlotCount() || m_regions[static_cast<size_t>(id)] == nullptr)
        return;
    m_freeRegionIds.push_back(id);
    m_regions[static_cast<size_t>(id)] = nullptr;
    if (m_directed)
        CullInvalidRegionEdges();
    else
        DropEdgesOf(m_regionEdges, id);
}

void SparseGraph::RemoveRegionEdge(int32_t from, int32_t to)
{
    const int32_t count = static_cast<int32_t>(m_regionEdges.size());
    VARN_CHECK(from >= 0 && from < count && to >= 0 && to < count);
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    RemoveEdgePair(m_regionEdges, from, to);
}

void SparseGraph::CullInvalidRegionEdges()
{
    for (GraphEdgeList& list : m_regionEdges)
    {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const GraphEdge& edge)
                                  {
                                      return edge.m_from < 0 || edge.m_from >= GetRegionSlotCount() ||
                                             edge.m_to < 0 || edge.m_to >= GetRegionSlotCount() ||
                                             m_regions[static_cast<size_t>(edge.m_from)] == nullptr ||
                                             m_regions[static_cast<size_t>(edge.m_to)] == nullptr;
                                  }),
                   list.end());
    }
}

void SparseGraph::DestroyRegion(NavMesh* region)
{
    if (region == nullptr)
        return;
    region->~NavMesh();
    m_regionPool.Free(region);
}
// Edge lists are read back in their stored order, each edge into the list of
// its source (a duplicate is dropped), rather than adding each edge's reverse
// at once: that would reorder the lists, and with them the choice between
// paths of equal cost, every time a graph is saved and read again.
void SparseGraph::PlaceEdge(GraphVector<GraphEdgeList>& lists, const GraphEdge& edge)
{
    GraphEdgeList& list = lists[static_cast<size_t>(edge.m_from)];
    if (!HasEdgeTo(list, edge.m_to))
        list.push_back(edge);
}

// An undirected graph has every edge both ways; a file that lacks a reverse
// gets it, after the stored edges.
void SparseGraph::AddMissingReverses(GraphVector<GraphEdgeList>& lists)
{
    for (size_t from = 0; from < lists.size(); ++from)
    {
        for (size_t k = 0; k < lists[from].size(); ++k)
        {
            const GraphEdge edge = lists[from][k];
            GraphEdgeList& back = lists[static_cast<size_t>(edge.m_to)];
            if (HasEdgeTo(back, edge.m_from))
                continue;
            GraphEdge reverse = edge;
            reverse.m_from = edge.m_to;
            reverse.m_to = edge.m_from;
            back.push_back(reverse);
        }
    }
}
} // namespace Varn
