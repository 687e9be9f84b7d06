// Navigation graph files on arbitrary bytes: a level's ".graph" file is read
// back on the next run and may be damaged or replaced. Loading must never
// crash, fail a check or leak; a file that loads must save, load again and
// save to the same bytes, and a search over what it loaded must end.
#include "FuzzSupport.h"
#include "varn/graph/DijkstraSearch.h"
#include "varn/graph/Grid.h"

namespace
{
const uint32_t GROUPS[Varn::Grid::COLLISION_GROUP_COUNT] = {};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream input;
    if (!VarnFuzz::Fill(input, data, size))
        return 0;
    Varn::Grid grid;
    if (!grid.LoadGraph(input, nullptr, GROUPS, nullptr))
    {
        const Varn::SparseGraph* graph = grid.GetGraph();
        VarnFuzz::Require(graph != nullptr && graph->GetLevelHash() == 0 && graph->GetNodeCount() == 0 &&
                          graph->GetRegionSlotCount() == 0);
        return 0;
    }

    Varn::MemoryStream first;
    VarnFuzz::Require(grid.SaveGraph(first));
    first.Seek(0, 0);
    Varn::Grid again;
    VarnFuzz::Require(again.LoadGraph(first, nullptr, GROUPS, nullptr));
    Varn::MemoryStream second;
    VarnFuzz::Require(again.SaveGraph(second));
    VarnFuzz::Require(VarnFuzz::SameBytes(first, second));

    const Varn::SparseGraph& graph = *grid.GetGraph();
    if (graph.GetNodeCount() > 0)
    {
        Varn::DijkstraSearch search(graph, 0, graph.GetNodeCount() - 1);
        search.Search();
        VarnFuzz::Require(!search.GetPath().empty());
    }
    return 0;
}
