// The graph file: a little-endian, unpadded dump of both layers of the graph
// (see SparseGraph::Save for the order). Nothing in it is trusted on reading:
// every count is held against what the file can still hold, and every index
// against the tables it points into, before it is used.
#include "varn/graph/SparseGraph.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/base/Streams.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace Varn
{
namespace
{
// Bytes of the records of the file.
constexpr uint64_t NODE_RECORD_BYTES = 35;
constexpr uint64_t NODE_EDGE_BYTES = 12;
constexpr uint64_t TRAILER_MIN_BYTES = 12;
// Node edges keep only their ends and cost; they read back as lattice edges.
constexpr uint32_t NODE_EDGE_FLAGS = EDGE_ALONG_Y;
// Per-region counts are 16-bit fields.
constexpr size_t MAX_REGION_COUNT_FIELD = 0xFFFF;
constexpr int32_t BUFFER_BYTES = 64 * 1024;

template <class T>
using Bits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

class GraphWriter
{
public:
    explicit GraphWriter(IOStream& stream) : m_stream(stream) {}

    template <class T>
    void Put(T value)
    {
        Bits<T> bits;
        std::memcpy(&bits, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
        {
            if (m_used == BUFFER_BYTES)
                Flush();
            m_buffer[m_used++] = static_cast<uint8_t>(bits >> (8 * i));
        }
    }

    void PutVector(const Math::Vector3<float>& value)
    {
        Put(value.x);
        Put(value.y);
        Put(value.z);
    }

    // False when the stream took fewer bytes than it was given.
    bool Flush()
    {
        if (m_used > 0 && !m_failed)
            m_failed = m_stream.Write(m_buffer, m_used) != m_used;
        m_used = 0;
        return !m_failed;
    }

private:
    IOStream& m_stream;
    uint8_t m_buffer[BUFFER_BYTES];
    int32_t m_used = 0;
    bool m_failed = false;
};

class GraphReader
{
public:
    explicit GraphReader(IOStream& stream) : m_stream(stream) {}

    // False when the stream ends first.
    template <class T>
    bool Get(T& value)
    {
        Bits<T> bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
        {
            if (m_position == m_end && !Refill())
                return false;
            bits = static_cast<Bits<T>>(
                bits | static_cast<Bits<T>>(static_cast<Bits<T>>(m_buffer[m_position++]) << (8 * i)));
        }
        std::memcpy(&value, &bits, sizeof(T));
        return true;
    }

    bool GetVector(Math::Vector3<float>& value) { return Get(value.x) && Get(value.y) && Get(value.z); }

    // The bytes left in the stream when it can tell (-1 otherwise).
    int64_t Remaining()
    {
        SeekableStream* seekable = dynamic_cast<SeekableStream*>(&m_stream);
        if (seekable == nullptr)
            return -1;
        const int32_t size = seekable->GetSize();
        const int32_t position = seekable->Tell();
        if (size < 0 || position < 0 || position > size)
            return -1;
        return int64_t(size) - position + (m_end - m_position);
    }

private:
    bool Refill()
    {
        const int32_t got = m_stream.Read(m_buffer, BUFFER_BYTES);
        m_position = 0;
        m_end = got > 0 ? got : 0;
        return m_end > 0;
    }

    IOStream& m_stream;
    uint8_t m_buffer[BUFFER_BYTES];
    int32_t m_position = 0;
    int32_t m_end = 0;
};

bool Damaged(const char* what)
{
    if (enable_logs)
    {
        UtfString message("Error : Damaged graph file: ");
        message += what;
        Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    return false;
}
} // namespace

bool SparseGraph::Save(IOStream& stream) const
{
    uint64_t nodeEdgeCount = 0;
    for (const GraphEdgeList& list : m_nodeEdges)
        nodeEdgeCount += list.size();
    bool fits = nodeEdgeCount <= std::numeric_limits<uint32_t>::max();
    for (size_t id = 0; id < m_regions.size(); ++id)
    {
        if (m_regions[id] != nullptr && (m_regions[id]->m_nodes.size() > MAX_REGION_COUNT_FIELD ||
                                         m_regionEdges[id].size() > MAX_REGION_COUNT_FIELD))
            fits = false;
    }
    if (!fits)
    {
        if (enable_logs)
            Log("Error : The graph does not fit the graph file: too many edges, or a region with more than "
                "65535 "
                "nodes or edges",
                VARN_SOURCE, __LINE__);
        return false;
    }

    // Large, so not on the stack.
    std::unique_ptr<GraphWriter> writer(new GraphWriter(stream));
    GraphWriter& out = *writer;
    out.Put(m_levelHash);
    out.Put(static_cast<uint16_t>(m_cellSize));
    out.Put(static_cast<uint32_t>(m_nodes.size()));
    out.Put(static_cast<uint32_t>(nodeEdgeCount));
    out.Put(static_cast<uint32_t>(m_regions.size()));

    for (const GraphNode& node : m_nodes)
    {
        out.Put(node.m_index);
        out.PutVector(node.m_position);
        out.Put(node.m_flags);
        out.Put(node.m_costFactor);
        out.Put(static_cast<int32_t>(node.m_regionId));
        out.Put(node.m_costTag);
        out.Put(node.m_obstacleEntity);
        out.Put(node.m_assigned);
    }
    for (const GraphEdgeList& list : m_nodeEdges)
    {
        for (const GraphEdge& edge : list)
        {
            out.Put(edge.m_from);
            out.Put(edge.m_to);
            out.Put(edge.m_cost);
        }
    }
    for (const NavMesh* region : m_regions)
    {
        out.Put(static_cast<uint8_t>(region != nullptr ? 1 : 0));
        if (region == nullptr)
            continue;
        out.Put(region->m_id);
        out.PutVector(region->m_centre);
        out.Put(region->m_sizeX);
        out.Put(region->m_sizeY);
        out.Put(region->m_obstacleHeight);
        out.Put(region->m_containsObstacle);
        out.Put(region->m_type);
        out.Put(region->m_costTag);
        out.Put(region->m_sideLinks);
        out.Put(region->m_yCrossingMultiplier);
        out.Put(region->m_xCrossingMultiplier);
        out.Put(static_cast<uint16_t>(region->m_nodes.size()));
        out.Put(region->m_ledgeMark);
        out.Put(region->m_costFactor);
        for (const int32_t index : region->m_nodes)
            out.Put(index);
    }
    for (size_t id = 0; id < m_regions.size(); ++id)
    {
        out.Put(static_cast<uint8_t>(m_regions[id] != nullptr ? 1 : 0));
        if (m_regions[id] == nullptr)
            continue;
        const GraphEdgeList& list = m_regionEdges[id];
        out.Put(static_cast<uint16_t>(list.size()));
        for (const GraphEdge& edge : list)
        {
            out.Put(edge.m_from);
            out.Put(edge.m_to);
            out.Put(edge.m_cost);
            out.PutVector(edge.m_point);
            out.Put(edge.m_flags);
            out.Put(edge.m_border);
            out.Put(edge.m_costTag);
        }
    }
    out.Put(m_nextNodeIndex);
    out.Put(m_nextRegionId);
    out.Put(static_cast<int32_t>(m_freeRegionIds.size()));
    for (const int32_t id : m_freeRegionIds)
        out.Put(id);
    if (!out.Flush())
    {
        if (enable_logs)
            Log("Error : The graph file could not be written whole", VARN_SOURCE, __LINE__);
        return false;
    }
    return true;
}

bool SparseGraph::Load(IOStream& stream)
{
    VARN_CHECK(m_nodes.empty() && m_regions.empty() && m_freeRegionIds.empty());
    Reset();
    std::unique_ptr<GraphReader> holder(new GraphReader(stream));
    GraphReader& in = *holder;
    const bool loaded = [&]() -> bool
    {
        uint32_t nodeCount = 0;
        uint32_t edgeCount = 0;
        uint32_t regionCount = 0;
        if (!in.Get(nodeCount) || !in.Get(edgeCount) || !in.Get(regionCount))
            return Damaged("no header");
        if (nodeCount > uint32_t(std::numeric_limits<int32_t>::max()) ||
            regionCount > uint32_t(std::numeric_limits<int16_t>::max()) + 1)
            return Damaged("counts beyond the graph's index range");
        const int64_t remaining = in.Remaining();
        const uint64_t needed =
            nodeCount * NODE_RECORD_BYTES + edgeCount * NODE_EDGE_BYTES + regionCount + TRAILER_MIN_BYTES;
        if (remaining >= 0 && needed > uint64_t(remaining))
            return Damaged("counts larger than the file");
        if (remaining >= 0)
        {
            m_nodes.reserve(nodeCount);
            m_nodeEdges.reserve(nodeCount);
        }
        const int32_t nodes = static_cast<int32_t>(nodeCount);
        const int32_t regions = static_cast<int32_t>(regionCount);

        for (int32_t i = 0; i < nodes; ++i)
        {
            GraphNode node;
            int32_t regionId = -1;
            if (!in.Get(node.m_index) || !in.GetVector(node.m_position) || !in.Get(node.m_flags) ||
                !in.Get(node.m_costFactor) || !in.Get(regionId) || !in.Get(node.m_costTag) ||
                !in.Get(node.m_obstacleEntity) || !in.Get(node.m_assigned))
                return Damaged("short node record");
            if (node.m_index != -1 && node.m_index != i)
                return Damaged("a node's index differs from its place");
            if (regionId < -1 || regionId >= regions)
                return Damaged("a node names a region beyond the region table");
            node.m_regionId = static_cast<int16_t>(regionId);
            // Placed at its own slot whatever its position: edges and regions
            // name nodes by slot. A removed node is kept but not indexed.
            m_nodes.push_back(node);
            m_nodeEdges.emplace_back(Alloc<GraphEdge>());
            if (node.IsValid())
                IndexNode(i);
            m_nextNodeIndex = i + 1;
        }

        for (uint32_t i = 0; i < edgeCount; ++i)
        {
            GraphEdge edge;
            if (!in.Get(edge.m_from) || !in.Get(edge.m_to) || !in.Get(edge.m_cost))
                return Damaged("short node edge");
            if (edge.m_from < 0 || edge.m_from >= nodes || edge.m_to < 0 || edge.m_to >= nodes)
                return Damaged("a node edge names a node beyond the node table");
            edge.m_flags = NODE_EDGE_FLAGS;
            edge.m_border = static_cast<uint16_t>(m_cellSize);
            if (IsValidNode(edge.m_from) && IsValidNode(edge.m_to))
                PlaceEdge(m_nodeEdges, edge);
        }
        if (!m_directed)
            AddMissingReverses(m_nodeEdges);

        for (int32_t slot = 0; slot < regions; ++slot)
        {
            uint8_t present = 0;
            if (!in.Get(present))
                return Damaged("short region table");
            if (present == 0)
            {
                AddRegion(nullptr);
                continue;
            }
            if (present != 1)
                return Damaged("a region slot is neither present nor empty");
            int16_t id = 0;
            Math::Vector3<float> centre;
            int16_t sizeX = 0;
            int16_t sizeY = 0;
            float obstacleHeight = 0.0f;
            uint8_t containsObstacle = 0;
            uint16_t type = 0;
            uint32_t costTag = 0;
            uint16_t sideLinks = 0;
            int16_t yMultiplier = 1;
            int16_t xMultiplier = 1;
            uint16_t nodeListSize = 0;
            uint8_t ledgeMark = 0;
            float costFactor = 1.0f;
            if (!in.Get(id) || !in.GetVector(centre) || !in.Get(sizeX) || !in.Get(sizeY) ||
                !in.Get(obstacleHeight) || !in.Get(containsObstacle) || !in.Get(type) || !in.Get(costTag) ||
                !in.Get(sideLinks) || !in.Get(yMultiplier) || !in.Get(xMultiplier) || !in.Get(nodeListSize) ||
                !in.Get(ledgeMark) || !in.Get(costFactor))
                return Damaged("short region record");
            if (id != slot)
                return Damaged("a region's id differs from its slot");
            NavMesh* region =
                CreateRegion(centre,
                             Math::Vector3<float>(static_cast<float>(sizeX), static_cast<float>(sizeY),
                                                  static_cast<float>(m_cellSize)),
                             id, containsObstacle, type, costTag, ledgeMark, costFactor);
            if (region == nullptr)
                return Damaged("no memory for a region");
            region->m_obstacleHeight = obstacleHeight;
            region->m_sideLinks = static_cast<uint16_t>(region->m_sideLinks | sideLinks);
            region->m_yCrossingMultiplier = yMultiplier;
            region->m_xCrossingMultiplier = xMultiplier;
            AddRegion(region);
            // The count is read whole (up to 65535), not as a signed value:
            // a longer list would otherwise be misread as no list at all.
            region->m_nodes.reserve(nodeListSize);
            for (uint16_t k = 0; k < nodeListSize; ++k)
            {
                int32_t index = 0;
                if (!in.Get(index))
                    return Damaged("short region node list");
                if (index < 0 || index >= nodes)
                    return Damaged("a region names a node beyond the node table");
                region->m_nodes.push_back(index);
            }
        }

        for (int32_t slot = 0; slot < regions; ++slot)
        {
            uint8_t present = 0;
            if (!in.Get(present))
                return Damaged("short region edge blocks");
            if (present != (m_regions[static_cast<size_t>(slot)] != nullptr ? 1 : 0))
                return Damaged("a region edge block does not match its region slot");
            if (present == 0)
                continue;
            uint16_t listSize = 0;
            if (!in.Get(listSize))
                return Damaged("short region edge block");
            for (uint16_t k = 0; k < listSize; ++k)
            {
                GraphEdge edge;
                if (!in.Get(edge.m_from) || !in.Get(edge.m_to) || !in.Get(edge.m_cost) ||
                    !in.GetVector(edge.m_point) || !in.Get(edge.m_flags) || !in.Get(edge.m_border) ||
                    !in.Get(edge.m_costTag))
                    return Damaged("short region edge");
                if (edge.m_from < 0 || edge.m_from >= regions || edge.m_to < 0 || edge.m_to >= regions)
                    return Damaged("a region edge names a region beyond the region table");
                if (RegionExists(edge.m_from) && RegionExists(edge.m_to))
                    PlaceEdge(m_regionEdges, edge);
            }
        }
        if (!m_directed)
            AddMissingReverses(m_regionEdges);

        int32_t nextNodeIndex = 0;
        int32_t nextRegionId = 0;
        int32_t freeCount = 0;
        if (!in.Get(nextNodeIndex) || !in.Get(nextRegionId) || !in.Get(freeCount))
            return Damaged("short trailer");
        // New nodes and regions are appended at these: anything else would
        // give them an index or id that names another slot.
        if (nextNodeIndex != nodes || nextRegionId != regions)
            return Damaged("the next node index or region id does not follow the tables");
        if (freeCount < 0 || freeCount > regions)
            return Damaged("more free region ids than region slots");
        GraphVector<uint8_t> listed(static_cast<size_t>(regions), 0, Alloc<uint8_t>());
        for (int32_t k = 0; k < freeCount; ++k)
        {
            int32_t id = 0;
            if (!in.Get(id))
                return Damaged("short free region ids");
            if (id < 0 || id >= regions || m_regions[static_cast<size_t>(id)] != nullptr ||
                listed[static_cast<size_t>(id)] != 0)
                return Damaged("a free region id names a taken, listed or missing slot");
            listed[static_cast<size_t>(id)] = 1;
            m_freeRegionIds.push_back(id);
        }
        m_nextNodeIndex = nextNodeIndex;
        m_nextRegionId = nextRegionId;
        return true;
    }();
    if (!loaded)
        Reset();
    return loaded;
}
} // namespace Varn
