#include "varn/StringStream.h"
#include "varn/base/Errors.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/math/PerfTimer.h"

namespace Varn
{
namespace
{
// Region growing takes the large squares first: passes with a falling
// minimum side, the last one taking single cells.
constexpr int32_t LARGEST_MIN_SIDE = 10;

template <class Value>
void LogLine(const char* word, Value value, int32_t line)
{
    if (!enable_logs)
        return;
    StringStream text;
    text << word << value;
    Log(text.Str().c_str(), GridProbes::LOG_SOURCE, line);
}
} // namespace

void Grid::GenerateGraph(uint16_t cellSize, Physics* physics,
                         const uint32_t (&collisionGroups)[COLLISION_GROUP_COUNT],
                         EntityManager* entityManager, bool ledgeMarking)
{
    // Keys divide by the cell size.
    VARN_CHECK(cellSize > 0);
    if (cellSize == 0)
        return;
    if (enable_logs)
        Log("Starting graph creation", GridProbes::LOG_SOURCE, __LINE__);
    PerfTimer timer;
    timer.Start();

    m_cellSize = cellSize;
    for (size_t i = 0; i < COLLISION_GROUP_COUNT; ++i)
        m_collisionGroups[i] = collisionGroups[i];
    m_entityManager = entityManager;
    m_physics = physics;
    m_ledgeMarking = ledgeMarking ? 1 : 0;
    // A graph still held here is dropped rather than leaked.
    DestroyGraph();
    m_graph = CreateGraph(static_cast<int16_t>(cellSize));
    if (m_graph == nullptr)
        return;

    SampleSurface();
    LogLine("Nodes", m_graph->GetNodeCount(), __LINE__);
    LogLine("Edges", GridProbes::CountNodeEdges(*m_graph), __LINE__);

    const GraphAllocator<int32_t> allocator(m_graph->GetAllocator());
    GraphVector<int32_t> cells(allocator);
    cells.reserve(static_cast<size_t>(m_graph->GetNodeCount()));
    for (int32_t i = 0; i < m_graph->GetNodeCount(); ++i)
        cells.push_back(m_graph->GetNode(i).m_index);
    GraphVector<int32_t> grown(allocator);
    for (int32_t side = LARGEST_MIN_SIDE; side >= 1; --side)
        GrowRegions(side, cells, cells.size(), grown);

    const int32_t regionCount = m_graph->GetRegionSlotCount();
    LogLine("", regionCount, __LINE__);
    LogLine("Region :", regionCount, __LINE__);

    GraphVector<int32_t> regions(allocator);
    regions.reserve(static_cast<size_t>(regionCount));
    for (int32_t id = 0; id < regionCount; ++id)
    {
        const NavMesh* region = m_graph->GetRegion(id);
        if (region != nullptr)
            regions.push_back(region->m_id);
    }
    const size_t count = regions.size();
    LinkRegions(regions, count);
    GraphVector<int32_t> linkRegions(allocator);
    MergeRegions(nullptr, 0, true, linkRegions);
    LinkLedgeRegions(regions, count);

    timer.Stop();
    if (enable_logs)
    {
        StringStream text;
        text << "Graph generated in " << timer.GetStoppedSeconds() << " sec.";
        Log(text.Str().c_str(), GridProbes::LOG_SOURCE, __LINE__);
    }
}
} // namespace Varn
