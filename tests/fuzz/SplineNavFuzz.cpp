// The level's ".spline" and ".navigation" files on arbitrary text (the two
// texts of an input, split at a line "%%"), each written to the resource
// group and loaded into its library by name: nothing may crash, hang or
// leak, a stored spline's handles match its points and only splines of
// three or more points are sampled, and every stored edge names nodes of
// its graph.
#include "FuzzOgre.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"

#include <algorithm>

namespace
{
std::string g_splineFuzzDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_splineFuzzDir = VarnFuzz::StartOgre("spline_nav", {"fuzz.spline", "fuzz.navigation"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t splineEnd = 0;
    size_t navigationStart = 0;
    VarnFuzz::FindSeparator(data, size, splineEnd, navigationStart);
    if (!VarnFuzz::WriteFile(g_splineFuzzDir + "/fuzz.spline", data, splineEnd) ||
        !VarnFuzz::WriteFile(g_splineFuzzDir + "/fuzz.navigation", data + navigationStart,
                             size - navigationStart))
        std::abort();

    Tarvik::SplineLibrary& splines = Tarvik::SplineLibrary::Instance();
    splines.Load("fuzz.spline");
    // A second load of the same file changes nothing: the first of a name stays.
    const size_t count = splines.GetCount();
    splines.Load("fuzz.spline");
    VarnFuzz::Require(splines.GetCount() == count);
    for (const char* name : {"dummy", "a", "s", "0"})
    {
        const Tarvik::SplineRecord* spline = splines.Find(name);
        if (spline == nullptr)
            continue;
        VarnFuzz::Require(spline->m_firstHandles.size() == spline->m_points.size());
        VarnFuzz::Require(spline->m_secondHandles.size() == spline->m_points.size());
        VarnFuzz::Require(spline->m_sampledPoints.empty() == (spline->m_points.size() < 3));
    }

    Tarvik::NavigationGraphLibrary& graphs = Tarvik::NavigationGraphLibrary::Instance();
    graphs.Load("fuzz.navigation");
    if (const Tarvik::NavigationGraph* graph = graphs.Find("default"))
    {
        for (const Tarvik::NavigationGraphEdge& edge : graph->m_edges)
        {
            const auto names = [&](int32_t index)
            {
                return std::any_of(graph->m_nodes.begin(), graph->m_nodes.end(),
                                   [index](const Tarvik::NavigationGraphNode& node)
                                   { return node.index == index; });
            };
            VarnFuzz::Require(names(edge.from) && names(edge.to));
        }
    }
    splines.Clear();
    graphs.Clear();
    return 0;
}
