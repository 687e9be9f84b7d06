#pragma once
// The level's navigation graphs, over which bosses move. One library for the
// process; level loading fills it from the level's ".navigation" file, whose
// whole graph is stored as "default", and the mission's end empties it. It
// has no lock: it is used on the local server's thread only.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class PTree;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
struct NavigationGraphNode
{
    int32_t index = 0;
    Varn::Math::Vector3<float> position;
};

struct NavigationGraphEdge
{
    int32_t from = 0;
    int32_t to = 0;
};

// Nodes and edges in file order; every edge names nodes of the graph by
// their index.
struct NavigationGraph
{
    Varn::Vector<NavigationGraphNode> m_nodes;
    Varn::Vector<NavigationGraphEdge> m_edges;
};

class NavigationGraphLibrary
{
public:
    // The name a level's graph is stored under.
    static constexpr const char* DEFAULT_GRAPH_NAME = "default";

    // Made empty on first use (thread-safe); lives until the program ends.
    static NavigationGraphLibrary& Instance();

    // Reads the ".navigation" file of the resource groups into one graph and
    // stores it as "default" unless a graph of that name is present. Edges
    // naming an index no node of the file has are dropped, with a log
    // line. A file that cannot be opened or is not XML is logged and adds
    // nothing.
    void Load(const Varn::UtfString& fileName);
    // As Load, from a stream already open; source names it in log lines.
    void Load(Varn::SeekableStream& stream, const Varn::UtfString& source);
    // Null when absent; the graph stays where it is until the library is cleared.
    const NavigationGraph* Find(const Varn::UtfString& name) const;
    void Clear();
    size_t GetCount() const noexcept { return m_graphs.size(); }

private:
    NavigationGraphLibrary() = default;
    void AddFromTree(const Varn::PTree& tree, const Varn::UtfString& source);

    Varn::Map<Varn::UtfString, NavigationGraph> m_graphs;
};
} // namespace Tarvik
