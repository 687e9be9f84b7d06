#pragma once
// The navigation graph of a level, in two layers: nodes (the walkable cells of
// a square lattice in the x-y plane, joined by node edges) and regions
// (rectangles of equal nodes, joined by region edges). Nodes are found by
// position and by lattice column through two hash maps. The same class serves
// as a plain graph of nodes and node edges only.
//
// Node slots are never freed: a removed node keeps its record with index -1.
// Region slots are freed and reused, oldest freed first.
//
// Not thread-safe: one thread at a time builds, changes and reads a graph.
#include "varn/Allocator.h"
#include "varn/BlockPool.h"
#include "varn/container/UnorderedMap.h"
#include "varn/graph/GraphTypes.h"
#include "varn/graph/NavMesh.h"

#include <cstdint>
#include <list>

namespace Varn
{
class IOStream;

class SparseGraph
{
public:
    // Every table, map, list and region of the graph allocates through the
    // allocator, which must outlive the graph. cellSize is the lattice step E
    // (positive).
    SparseGraph(bool directed, int16_t cellSize, Allocator& allocator = *AllocatorCore::Instance());
    SparseGraph(const SparseGraph&) = delete;
    SparseGraph& operator=(const SparseGraph&) = delete;
    // Destroys every region, then the tables.
    ~SparseGraph();

    // Empties the node table, the node and region edge lists and both maps,
    // and starts node indices and region ids at 0 again. Regions, the region
    // table and the free region ids stay: release regions first.
    void Clear();

    // Lookups. An index or id out of range is a failed check.
    GraphNode& GetNode(int32_t index);
    const GraphNode& GetNode(int32_t index) const;
    GraphEdgeList& GetNodeEdges(int32_t index);
    const GraphEdgeList& GetNodeEdges(int32_t index) const;
    // Null for a free id.
    NavMesh* GetRegion(int32_t id) const;
    GraphEdgeList& GetRegionEdges(int32_t id);
    const GraphEdgeList& GetRegionEdges(int32_t id) const;
    int32_t GetNodeCount() const { return static_cast<int32_t>(m_nodes.size()); }
    // The size of the region table, free slots included.
    int32_t GetRegionSlotCount() const { return static_cast<int32_t>(m_regions.size()); }
    int32_t GetNextFreeNodeIndex() const { return m_nextNodeIndex; }
    // The oldest free id when there is one (not taken), else the next new id.
    int32_t GetNextFreeRegionId() const;
    // The ids freed by RemoveRegion and not yet reused, oldest first.
    const std::list<int32_t, GraphAllocator<int32_t>>& GetFreeRegionIds() const { return m_freeRegionIds; }

    bool IsDirected() const { return m_directed; }
    // The allocator the graph's tables use.
    const WrappedAllocator& GetAllocator() const { return m_wrapped; }
    int16_t GetCellSize() const { return m_cellSize; }
    uint64_t GetLevelHash() const { return m_levelHash; }
    void SetLevelHash(uint64_t hash) { m_levelHash = hash; }

    // The node whose position key is the position's. On a miss, a shared
    // invalid node (index -1, region -1, flags 1, cost factor 1, assigned 1),
    // set afresh on every miss: writes into it do not reach the graph.
    GraphNode& FindNodeAt(const Math::Vector3<float>& position);
    // The indices of the nodes of the column (X, Y), all heights; a shared
    // empty list for a column without nodes.
    const GraphVector<int32_t>& GetCellNodes(int32_t x, int32_t y) const;
    // The valid node of column (X, Y) with the smallest drop (position.z -
    // node z) from 0 to maxDrop, the first in column order on a tie; -1 when
    // there is none.
    int32_t FindNodeBelow(int32_t x, int32_t y, float maxDrop, const Math::Vector3<float>& position) const;
    // The valid node of column (X, Y) nearest in height to the position, the
    // difference not above maxDifference; the first in column order on a tie;
    // -1 when there is none.
    int32_t FindNearestNodeInColumn(int32_t x, int32_t y, float maxDifference,
                                    const Math::Vector3<float>& position) const;
    // The number of region edges (both directions).
    int32_t CountRegionEdges() const;

    // Keys of the position and column maps.
    int32_t PositionKey(const Math::Vector3<float>& position) const;
    int32_t ColumnKey(int32_t x, int32_t y) const;

    // Adds a node; node.m_index should be GetNextFreeNodeIndex(). -1 (nothing
    // changes) when a valid node holds the position key. A node whose index
    // is below the node count overwrites that slot (the maps keep their
    // entries) and the next index stays. Returns the next node index as it
    // was before the call.
    int32_t AddNode(const GraphNode& node);
    void SetNodeObstacle(int32_t index, uint32_t costTag, uint32_t entity);
    // Adds a node edge unless an end is no valid node or the edge exists; an
    // undirected graph adds the reverse too (unless it exists).
    void AddEdge(const GraphEdge& edge);
    // Marks the node removed, drops its edges (and the edges to it) and its
    // map entries. The node must be valid.
    void RemoveNode(int32_t index);
    // Removes the edge a -> b, and b -> a when a -> b existed.
    void RemoveEdge(int32_t from, int32_t to);
    // Removes from every node edge list each edge with a removed end.
    void CullInvalidEdges();

    // A new region from the graph's region pool (not added to the graph).
    NavMesh* CreateRegion(const Math::Vector3<float>& centre, const Math::Vector3<float>& size, int16_t id,
                          uint8_t containsObstacle, uint16_t type, uint32_t costTag, uint8_t ledgeMark,
                          float costFactor);
    // Puts a region created with GetNextFreeRegionId() as its id into its
    // slot; null appends an empty slot (only while no id is free).
    void AddRegion(NavMesh* region);
    // As AddEdge, between regions that exist.
    void AddRegionEdge(const GraphEdge& edge);
    // Frees the id (the region object stays until DestroyRegion) and drops
    // the region's edges and the edges to it. Nodes keep their region ids.
    void RemoveRegion(int32_t id);
    void RemoveRegionEdge(int32_t from, int32_t to);
    void CullInvalidRegionEdges();
    // Destroys a region of this graph's pool; the tables are not touched.
    void DestroyRegion(NavMesh* region);

    // Writes the graph file (header included). False (logged) when the
    // stream takes fewer bytes or a count does not fit its field.
    bool Save(IOStream& stream) const;
    // Reads a graph file after its level hash and cell size into this empty
    // graph. A file that is short, or whose counts or indices do not fit the
    // file or the graph, is a logged error: false, and the graph is left
    // empty.
    bool Load(IOStream& stream);

private:
    // Enters a node into the position and column maps.
    void IndexNode(int32_t index);
    bool IsValidNode(int32_t index) const;
    bool RegionExists(int32_t id) const;
    // Destroys every region and empties every table.
    void Reset();
    // What reading a file does with the edges it finds (SparseGraph.cpp).
    static void PlaceEdge(GraphVector<GraphEdgeList>& lists, const GraphEdge& edge);
    static void AddMissingReverses(GraphVector<GraphEdgeList>& lists);

    template <class T>
    GraphAllocator<T> Alloc() const
    {
        return GraphAllocator<T>(m_wrapped);
    }

    using IndexMap = UnorderedMap<int32_t, int32_t, StlHash<int32_t>, std::equal_to<int32_t>,
                                  GraphAllocator<std::pair<const int32_t, int32_t>>>;
    using ColumnMap = UnorderedMap<int32_t, GraphVector<int32_t>, StlHash<int32_t>, std::equal_to<int32_t>,
                                   GraphAllocator<std::pair<const int32_t, GraphVector<int32_t>>>>;

    WrappedAllocator m_wrapped;
    GraphVector<GraphNode> m_nodes;
    GraphVector<NavMesh*> m_regions;
    GraphVector<GraphEdgeList> m_nodeEdges;
    GraphVector<GraphEdgeList> m_regionEdges;
    bool m_directed;
    int32_t m_nextNodeIndex = 0;
    int32_t m_nextRegionId = 0;
    uint64_t m_levelHash = 0;
    int16_t m_cellSize;
    IndexMap m_positionMap;
    ColumnMap m_columnMap;
    std::list<int32_t, GraphAllocator<int32_t>> m_freeRegionIds;
    BlockPool m_regionPool;
    GraphNode m_invalidNode;
    GraphVector<int32_t> m_emptyColumn;
    GraphEdgeList m_emptyEdges;
};
} // namespace Varn
