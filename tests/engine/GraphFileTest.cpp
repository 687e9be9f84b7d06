// The graph file of the navigation grid: a small graph saves to the
// checked-in bytes, reads back to the same tables and saves again to the same
// bytes; damaged and hostile files are logged errors that leave an empty
// graph of level hash 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/graph/Grid.h"
#include "varn/physics/Physics.h"

using namespace Varn;

namespace
{
using Vec = Math::Vector3<float>;
constexpr uint64_t LEVEL_HASH = 0x0123456789ABCDEFull;
const uint32_t GROUPS[Grid::COLLISION_GROUP_COUNT] = {3, 1, 4, 5, 9};

// 3 x 4 lattice nodes with lattice edges and one diagonal, node 10 removed;
// regions in slots 0, 1, 3 and 4 (a link region without nodes), slots 5 and
// 2 freed in that order.
void BuildSmallGraph(SparseGraph& graph)
{
    graph.SetLevelHash(LEVEL_HASH);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            GraphNode node(graph.GetNextFreeNodeIndex(), Vec(2.0f + 4 * c, 2.0f + 4 * r, 0), 1, 1.0f);
            if (node.m_index == 3)
                node.m_position.z = 1.5f;
            if (node.m_index == 5)
            {
                node.m_flags = 8;
                node.m_costFactor = 0.5f;
            }
            if (node.m_index == 7)
                node.m_flags = 0x400;
            graph.AddNode(node);
        }
    }
    graph.SetNodeObstacle(6, 4, 0x00010002);
    for (int i = 0; i < 12; ++i)
    {
        if (i % 4 < 3)
            graph.AddEdge(GraphEdge(i, i + 1, 4.0f));
        if (i < 8)
            graph.AddEdge(GraphEdge(i, i + 4, 4.0f));
    }
    graph.AddEdge(GraphEdge(0, 5, std::sqrt(32.0f)));
    graph.RemoveNode(10);

    struct RegionRow
    {
        Vec centre;
        Vec size;
        uint8_t containsObstacle;
        uint16_t type;
        uint32_t costTag;
        uint8_t ledgeMark;
        std::vector<int32_t> nodes;
    };
    const RegionRow rows[] = {
        {Vec(4, 4, 0), Vec(8, 8, 4), 0, 1, 0, 0, {0, 1, 4, 5}},
        {Vec(12, 4, 0.75f), Vec(8, 8, 4), 1, 1, 4, 0, {2, 3, 6, 7}},
        {Vec(4, 10, 0), Vec(8, 4, 4), 0, 1, 0, 0, {8, 9}},
        {Vec(14, 10, 0), Vec(4, 4, 4), 0, 0x200, 0, 1, {11}},
        {Vec(30, 30, -5), Vec(3, 3, 0), 0, 16, 0, 0, {}},
        {Vec(40, 40, 0), Vec(4, 4, 0), 0, 1, 0, 0, {}},
    };
    for (const RegionRow& row : rows)
    {
        const int16_t id = static_cast<int16_t>(graph.GetNextFreeRegionId());
        NavMesh* region = graph.CreateRegion(row.centre, row.size, id, row.containsObstacle, row.type,
                                             row.costTag, row.ledgeMark, 1.0f);
        for (const int32_t node : row.nodes)
        {
            region->m_nodes.push_back(node);
            graph.GetNode(node).m_regionId = id;
            graph.GetNode(node).m_assigned = 1;
        }
        graph.AddRegion(region);
    }
    graph.GetRegion(1)->m_obstacleHeight = 2.5f;
    graph.GetRegion(1)->m_sideLinks = SIDE_MIN_X;
    graph.GetRegion(3)->m_yCrossingMultiplier = 2;
    graph.GetRegion(3)->m_xCrossingMultiplier = 3;

    struct EdgeRow
    {
        int32_t from, to;
        float cost;
        Vec point;
        uint32_t flags;
        uint16_t border;
        uint32_t costTag;
    };
    const EdgeRow edges[] = {
        {0, 1, 8, Vec(8, 4, 0), EDGE_ALONG_X, 8, 4},
        {0, 2, 6, Vec(4, 8, 0), EDGE_ALONG_Y, 8, 0},
        {1, 3, 7, Vec(14, 8, 0), EDGE_ALONG_Y, 4, 0},
        {3, 4, 10, Vec(16, 10, 0), EDGE_LINK_TO | EDGE_ALONG_Y, 4, 0},
    };
    for (const EdgeRow& row : edges)
    {
        GraphEdge edge(row.from, row.to, row.cost);
        edge.m_point = row.point;
        edge.m_flags = row.flags;
        edge.m_border = row.border;
        edge.m_costTag = row.costTag;
        graph.AddRegionEdge(edge);
    }
    for (const int32_t id : {5, 2})
    {
        NavMesh* region = graph.GetRegion(id);
        graph.RemoveRegion(id);
        graph.DestroyRegion(region);
    }
}

std::string Bytes(MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

std::string Golden()
{
    return VarnTest::ReadFile(VARN_TEST_DATA_DIR "/graph/small.graph");
}

std::string Save(const SparseGraph& graph)
{
    MemoryStream stream;
    EXPECT_TRUE(graph.Save(stream));
    return Bytes(stream);
}

void FillBytes(MemoryStream& stream, const std::string& bytes)
{
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
}

// Only the byte-stream operations: the reader cannot ask for the size.
class PlainStream : public IOStream
{
public:
    explicit PlainStream(const std::string& bytes) : m_bytes(bytes) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        const size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        if (onRead)
            onRead();
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }

    std::function<void()> onRead;

private:
    std::string m_bytes;
    size_t m_at = 0;
};

bool LoadInto(Grid& grid, const std::string& bytes)
{
    MemoryStream stream;
    FillBytes(stream, bytes);
    return grid.LoadGraph(stream, nullptr, GROUPS, nullptr);
}

void ExpectEmptyUnmatchedGraph(const Grid& grid)
{
    ASSERT_NE(nullptr, grid.GetGraph());
    EXPECT_EQ(0u, grid.GetGraph()->GetLevelHash());
    EXPECT_EQ(0, grid.GetGraph()->GetNodeCount());
    EXPECT_EQ(0, grid.GetGraph()->GetRegionSlotCount());
    EXPECT_TRUE(grid.GetGraph()->GetFreeRegionIds().empty());
}

template <class T>
void Poke(std::string& bytes, size_t at, T value)
{
    std::memcpy(&bytes[at], &value, sizeof(T));
}
} // namespace

TEST(GraphFileTest, ASmallGraphSavesToTheCheckedInBytes)
{
    SparseGraph graph(false, 4);
    BuildSmallGraph(graph);
    const std::string golden = Golden();
    ASSERT_EQ(1250u, golden.size());
    EXPECT_TRUE(Save(graph) == golden);
}

TEST(GraphFileTest, SaveLoadSaveIsByteIdenticalAndRestoresEveryTable)
{
    SparseGraph original(false, 4);
    BuildSmallGraph(original);
    Grid grid;
    EXPECT_EQ(Grid::DEFAULT_CELL_SIZE, grid.GetCellSize());
    Physics physics(nullptr);
    MemoryStream stream;
    FillBytes(stream, Golden());
    ASSERT_TRUE(grid.LoadGraph(stream, &physics, GROUPS, nullptr));
    const SparseGraph& loaded = *grid.GetGraph();
    EXPECT_TRUE(Save(loaded) == Golden());

    EXPECT_EQ(4, grid.GetCellSize());
    EXPECT_EQ(&physics, grid.GetPhysics());
    EXPECT_EQ(9u, grid.GetCollisionGroup(Grid::GROUP_CHUNK_BUILDER));
    EXPECT_EQ(LEVEL_HASH, loaded.GetLevelHash());
    EXPECT_FALSE(loaded.IsDirected());
    ASSERT_EQ(12, loaded.GetNodeCount());
    EXPECT_EQ(12, loaded.GetNextFreeNodeIndex());
    for (int32_t i = 0; i < 12; ++i)
    {
        const GraphNode& a = original.GetNode(i);
        const GraphNode& b = loaded.GetNode(i);
        EXPECT_EQ(a.m_index, b.m_index);
        EXPECT_EQ(a.m_position.z, b.m_position.z);
        EXPECT_EQ(a.m_flags, b.m_flags);
        EXPECT_EQ(a.m_costFactor, b.m_costFactor);
        EXPECT_EQ(a.m_regionId, b.m_regionId);
        EXPECT_EQ(a.m_costTag, b.m_costTag);
        EXPECT_EQ(a.m_obstacleEntity, b.m_obstacleEntity);
        EXPECT_EQ(a.m_assigned, b.m_assigned);
        ASSERT_EQ(original.GetNodeEdges(i).size(), loaded.GetNodeEdges(i).size()) << i;
        for (size_t k = 0; k < loaded.GetNodeEdges(i).size(); ++k)
        {
            const GraphEdge& edge = loaded.GetNodeEdges(i)[k];
            EXPECT_EQ(original.GetNodeEdges(i)[k].m_to, edge.m_to);
            EXPECT_EQ(original.GetNodeEdges(i)[k].m_cost, edge.m_cost);
            // Node edges come back as lattice edges, whatever they were.
            EXPECT_EQ(uint32_t(EDGE_ALONG_Y), edge.m_flags);
            EXPECT_EQ(4, edge.m_border);
        }
    }
    // The removed node stays removed and unindexed; the nodes after it keep
    // their indices.
    EXPECT_EQ(-1, loaded.GetNode(10).m_index);
    EXPECT_EQ(-1, grid.GetGraph()->FindNodeAt(Vec(10, 10, 0)).m_index);
    EXPECT_EQ(11, grid.GetGraph()->FindNodeAt(Vec(14, 10, 0)).m_index);
    EXPECT_EQ(3, grid.GetGraph()->FindNodeAt(Vec(14, 2, 1.5f)).m_index);

    ASSERT_EQ(6, loaded.GetRegionSlotCount());
    EXPECT_EQ(nullptr, loaded.GetRegion(2));
    EXPECT_EQ(nullptr, loaded.GetRegion(5));
    EXPECT_EQ((std::list<int32_t, GraphAllocator<int32_t>>{5, 2}), loaded.GetFreeRegionIds());
    const NavMesh& link = *loaded.GetRegion(3);
    EXPECT_EQ(2, link.m_yCrossingMultiplier);
    EXPECT_EQ(3, link.m_xCrossingMultiplier);
    EXPECT_EQ(1, link.m_ledgeMark);
    EXPECT_EQ(SIDE_MIN_X, loaded.GetRegion(1)->m_sideLinks);
    EXPECT_EQ(2.5f, loaded.GetRegion(1)->m_obstacleHeight);
    EXPECT_EQ(3, loaded.GetRegion(4)->m_sizeX);
    EXPECT_EQ(original.CountRegionEdges(), loaded.CountRegionEdges());
    const GraphEdge& back = loaded.GetRegionEdges(1)[0];
    EXPECT_EQ(0, back.m_to);
    EXPECT_EQ(8.0f, back.m_point.x);
    EXPECT_EQ(4u, back.m_costTag);

    // Freed ids are handed out again oldest first.
    SparseGraph& graph = *grid.GetGraph();
    for (const int32_t id : {5, 2, 6})
    {
        ASSERT_EQ(id, graph.GetNextFreeRegionId());
        graph.AddRegion(graph.CreateRegion(Vec(), Vec(4, 4, 0), static_cast<int16_t>(id), 0, 1, 0, 0, 1.0f));
    }
    // The write lock was given back.
    physics.LockWrite();
    physics.UnlockWrite();
}

TEST(GraphFileTest, TheWriteLockIsHeldWhileTheGraphIsRead)
{
    Grid grid;
    Physics physics(nullptr);
    PlainStream stream(Golden());
    std::atomic<bool> taken{false};
    std::thread other;
    int reads = 0;
    stream.onRead = [&]()
    {
        // The first two reads take the level hash and the cell size.
        if (++reads != 3)
            return;
        other = std::thread(
            [&]()
            {
                physics.LockWrite();
                taken = true;
                physics.UnlockWrite();
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(taken.load());
    };
    EXPECT_TRUE(grid.LoadGraph(stream, &physics, GROUPS, nullptr));
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(GraphFileTest, EveryTruncationIsALoggedErrorLeavingAnEmptyUnmatchedGraph)
{
    const std::string golden = Golden();
    const bool logs = enable_logs;
    enable_logs = false;
    for (size_t length = 0; length < golden.size(); ++length)
    {
        SCOPED_TRACE(length);
        Grid seekable;
        EXPECT_FALSE(LoadInto(seekable, golden.substr(0, length)));
        ExpectEmptyUnmatchedGraph(seekable);
        Grid plain;
        PlainStream stream(golden.substr(0, length));
        EXPECT_FALSE(plain.LoadGraph(stream, nullptr, GROUPS, nullptr));
        ExpectEmptyUnmatchedGraph(plain);
    }
    enable_logs = logs;
    const std::string before = VarnTest::LogText();
    Grid grid;
    EXPECT_FALSE(LoadInto(grid, golden.substr(0, 600)));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Error : Damaged graph file: "));
}

TEST(GraphFileTest, CountsAndIndicesOutsideTheFileOrTheGraphAreRefused)
{
    const std::string golden = Golden();
    // Offsets of the sections of the small graph.
    const size_t nodes = 22;
    const size_t edges = nodes + 12 * 35;
    const size_t regions = edges + 30 * 12;
    // Region slots 0 to 5 take 59, 59, 1, 47, 43 and 1 bytes; their edge
    // blocks 37, 71, 1, 71, 37 and 1.
    const size_t region4Edges = regions + 210 + 37 + 71 + 1 + 71;
    const size_t trailer = golden.size() - 12 - 8;
    struct Case
    {
        const char* what;
        size_t at;
        int64_t value;
        int bytes;
        const char* log;
    };
    const Case cases[] = {
        {"cell size 0", 8, 0, 2, "cell size"},
        {"cell size beyond 16 signed bits", 8, 40000, 2, "cell size"},
        {"node count past the file", 10, 1000000, 4, "counts larger than the file"},
        {"node count past the index range", 10, 0x90000000ll, 4, "index range"},
        {"edge count past the file", 14, 0xFFFFFFFFll, 4, "counts larger than the file"},
        {"region count past the 16-bit ids", 18, 40000, 4, "index range"},
        {"node index of another slot", nodes + 35 * 2, 3, 4, "index differs"},
        {"node region beyond the table", nodes + 22, 6, 4, "beyond the region table"},
        {"node region below -1", nodes + 22, -2, 4, "beyond the region table"},
        {"edge to a node past the table", edges + 4, 12, 4, "beyond the node table"},
        {"edge from a negative node", edges, -1, 4, "beyond the node table"},
        {"present byte 2", regions, 2, 1, "neither present nor empty"},
        {"region id of another slot", regions + 1, 1, 2, "differs from its slot"},
        {"region node past the table", regions + 1 + 42, 12, 4, "beyond the node table"},
        {"region node list longer than the data", regions + 1 + 35, 60000, 2, "beyond the node table"},
        {"region edge to a slot past the table", region4Edges + 3 + 4, 6, 4, "beyond the region table"},
        {"region edge block of an empty slot", regions + 210 + 37 + 71, 1, 1, "does not match"},
        {"next node index", trailer, 11, 4, "does not follow"},
        {"next region id", trailer + 4, 7, 4, "does not follow"},
        {"free id count", trailer + 8, 7, 4, "more free region ids"},
        {"free id of a taken slot", trailer + 12, 1, 4, "taken, listed or missing"},
        {"free id listed twice", trailer + 16, 5, 4, "taken, listed or missing"},
        {"free id past the table", trailer + 16, 6, 4, "taken, listed or missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string bytes = golden;
        if (c.bytes == 1)
            Poke(bytes, c.at, static_cast<uint8_t>(c.value));
        else if (c.bytes == 2)
            Poke(bytes, c.at, static_cast<uint16_t>(c.value));
        else
            Poke(bytes, c.at, static_cast<uint32_t>(c.value));
        const std::string before = VarnTest::LogText();
        Grid grid;
        EXPECT_FALSE(LoadInto(grid, bytes));
        ExpectEmptyUnmatchedGraph(grid);
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(c.log)) << VarnTest::LogSince(before);
    }
}

TEST(GraphFileTest, AStreamThatTakesTooLittleOrAGridWithoutGraphFailsTheSave)
{
    Grid grid;
    PlainStream refusing("");
    EXPECT_FALSE(grid.SaveGraph(refusing));
    ASSERT_TRUE(LoadInto(grid, Golden()));
    EXPECT_FALSE(grid.SaveGraph(refusing));
    MemoryStream stream;
    EXPECT_TRUE(grid.SaveGraph(stream));
    EXPECT_TRUE(Bytes(stream) == Golden());
    grid.DestroyGraph();
    EXPECT_EQ(nullptr, grid.GetGraph());
}

TEST(GraphFileTest, ARegionTooLargeForItsCountFieldIsNotSaved)
{
    SparseGraph graph(false, 4);
    NavMesh* region = graph.CreateRegion(Vec(), Vec(4, 4, 0), 0, 0, 1, 0, 0, 1.0f);
    region->m_nodes.resize(70000, 0);
    graph.AddRegion(region);
    MemoryStream stream;
    EXPECT_FALSE(graph.Save(stream));
    EXPECT_EQ(0, stream.GetSize());
    // A list longer than 32767 reads back whole.
    region->m_nodes.resize(40000);
    GraphNode node(0, Vec(2, 2, 0), 1, 1.0f);
    graph.AddNode(node);
    ASSERT_TRUE(graph.Save(stream));
    stream.Seek(0, 0);
    Grid grid;
    ASSERT_TRUE(grid.LoadGraph(stream, nullptr, GROUPS, nullptr));
    EXPECT_EQ(40000u, grid.GetGraph()->GetRegion(0)->m_nodes.size());
}

TEST(GraphFileTest, NodesStayAtTheirSlotsAndAMissingReverseEdgeIsAdded)
{
    // A directed graph writes one direction only. Node 2, overwritten in
    // place, moved to a position no map knows, where node 3 was then added:
    // the file holds two nodes of one position key.
    SparseGraph directed(true, 4);
    for (int i = 0; i < 3; ++i)
        directed.AddNode(GraphNode(i, Vec(2.0f + 4 * i, 2, 0), 1, 1.0f));
    directed.AddEdge(GraphEdge(0, 1, 4.0f));
    directed.AddEdge(GraphEdge(1, 2, 4.0f));
    directed.AddNode(GraphNode(2, Vec(2, 6, 0), 8, 1.0f));
    ASSERT_EQ(3, directed.AddNode(GraphNode(3, Vec(2, 6, 0), 1, 1.0f)));
    const std::string bytes = Save(directed);

    Grid grid;
    ASSERT_TRUE(LoadInto(grid, bytes));
    SparseGraph& graph = *grid.GetGraph();
    ASSERT_EQ(4, graph.GetNodeCount());
    EXPECT_EQ(8, graph.GetNode(2).m_flags);
    EXPECT_EQ(3, graph.GetNode(3).m_index);
    // The first node of a key keeps the position lookup; the column lists both.
    EXPECT_EQ(2, graph.FindNodeAt(Vec(2, 6, 0)).m_index);
    EXPECT_EQ(2u, graph.GetCellNodes(0, 4).size());
    ASSERT_EQ(2u, graph.GetNodeEdges(1).size());
    EXPECT_EQ(2, graph.GetNodeEdges(1)[0].m_to);
    EXPECT_EQ(0, graph.GetNodeEdges(1)[1].m_to);
    ASSERT_EQ(1u, graph.GetNodeEdges(2).size());
    EXPECT_EQ(1, graph.GetNodeEdges(2)[0].m_to);
    // Read back as it now stands, the graph saves to the same bytes again.
    const std::string once = Save(graph);
    Grid again;
    ASSERT_TRUE(LoadInto(again, once));
    EXPECT_TRUE(Save(*again.GetGraph()) == once);
}
