#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"

#include "tarvik/gameplay/mission/LevelXml.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/data/PTree.h"

#include <string>

namespace Tarvik
{
namespace
{
bool NavigationGraphHasNode(const Varn::Set<int32_t>& indices, int32_t index)
{
    return indices.find(index) != indices.end();
}
} // namespace

NavigationGraphLibrary& NavigationGraphLibrary::Instance()
{
    static NavigationGraphLibrary library;
    return library;
}

void NavigationGraphLibrary::Load(const Varn::UtfString& fileName)
{
    Varn::PTree tree;
    if (ReadLevelXmlFile(fileName, tree))
        AddFromTree(tree, fileName);
}

void NavigationGraphLibrary::Load(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    Varn::PTree tree;
    if (ReadLevelXml(stream, source, tree))
        AddFromTree(tree, source);
}

void NavigationGraphLibrary::AddFromTree(const Varn::PTree& tree, const Varn::UtfString& source)
{
    if (m_graphs.find(DEFAULT_GRAPH_NAME) != m_graphs.end())
        return;
    const Varn::PTree* root = tree.FindChild("navigation_graph");
    NavigationGraph graph;
    Varn::Vector<NavigationGraphEdge> edges;
    Varn::Set<int32_t> indices;
    if (root != nullptr)
    {
        for (const Varn::PTree::Child& child : *root)
        {
            const Varn::PTree& element = child.second;
            if (child.first == "node")
            {
                NavigationGraphNode node;
                node.index = LevelXmlTruncatedInt(element, "index");
                node.position = Varn::Math::Vector3<float>(
                    LevelXmlFloat(element, "x"), LevelXmlFloat(element, "y"), LevelXmlFloat(element, "z"));
                graph.m_nodes.push_back(node);
                indices.insert(node.index);
            }
            else if (child.first == "edge")
            {
                NavigationGraphEdge edge;
                edge.from = LevelXmlTruncatedInt(element, "from");
                edge.to = LevelXmlTruncatedInt(element, "to");
                edges.push_back(edge);
            }
        }
    }
    // Users of the graph look an edge's ends up among its nodes: an edge
    // naming a node the file does not have would send them out of range.
    for (const NavigationGraphEdge& edge : edges)
    {
        if (NavigationGraphHasNode(indices, edge.from) && NavigationGraphHasNode(indices, edge.to))
        {
            graph.m_edges.push_back(edge);
            continue;
        }
        Varn::Log((std::string("Navigation graph `") + source.c_str() + "`: the edge " +
                   std::to_string(edge.from) + " -> " + std::to_string(edge.to) +
                   " names a node the graph does not have; it is dropped")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    }
    m_graphs.emplace(Varn::UtfString(DEFAULT_GRAPH_NAME), std::move(graph));
}

const NavigationGraph* NavigationGraphLibrary::Find(const Varn::UtfString& name) const
{
    const auto found = m_graphs.find(name);
    return found != m_graphs.end() ? &found->second : nullptr;
}

void NavigationGraphLibrary::Clear()
{
    m_graphs.clear();
}
} // namespace Tarvik
