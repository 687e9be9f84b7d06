#include "varn/gui/GuiNavigation.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
void GuiNavigation::Load(const PTree& tree)
{
    for (Map<UtfString, UtfString>& edges : m_edges)
        edges.clear();
    m_nodes.clear();

    if (const PTree* nodes = tree.FindChild("nodes"))
    {
        for (const PTree::Child& child : *nodes)
        {
            if (!AddNode(child.first, child.second))
                GuiUtils::LogOptional("Error: Incorrect GUI navigation node type: " + child.second.Value(),
                                      VARN_SOURCE, __LINE__);
        }
    }
    if (const PTree* graph = tree.FindChild("graph"))
    {
        for (const PTree::Child& entry : *graph)
        {
            if (entry.second.Empty())
                GuiUtils::LogOptional("WARNING: Navigation graph node \"" + entry.first +
                                          "\" may have no edge attached to!",
                                      VARN_SOURCE, __LINE__);
            for (const PTree::Child& edge : entry.second)
            {
                GuiNavDirection direction = 0;
                if (!ParseGuiNavDirection(edge.first, direction))
                {
                    GuiUtils::LogOptional("ERROR: Incorrect edge direction: " + edge.first, VARN_SOURCE,
                                          __LINE__);
                    continue;
                }
                if (!AddEdge(entry.first, direction, edge.second.Value()))
                    GuiUtils::LogOptional("Error: Navigation edge without target: " + entry.first + " " +
                                              edge.first,
                                          VARN_SOURCE, __LINE__);
            }
        }
    }
    m_defaultId = tree.GetValue("default_id", "");
    if (m_nodes.empty())
        return;
    if (m_defaultId.empty())
        GuiUtils::LogOptional("Warning: default navigation path is empty!", VARN_SOURCE, __LINE__);
    if (HasNode(m_defaultId))
        return;
    m_defaultId = m_nodes.front()->GetName();
    GuiUtils::LogOptional("Warning: default navigation path is invalid. Fixed with: " + m_defaultId,
                          VARN_SOURCE, __LINE__);
}

void GuiNavigation::Save(PTree& tree) const
{
    tree.PutValue("default_id", m_defaultId);
    if (m_nodes.empty())
        return;
    PTree& nodes = tree.AddChild("nodes", UtfString());
    for (const SharedPtr<GuiNavNodeDef>& node : m_nodes)
        node->Save(nodes.AddChild(node->GetName(), UtfString()));
    PTree& graph = tree.AddChild("graph", UtfString());
    // Right, left, down, up: the order the files have always been written in.
    static const GuiNavDirection ORDER[GUI_NAV_DIRECTION_COUNT] = {0, 2, 1, 3};
    for (GuiNavDirection direction : ORDER)
    {
        for (const auto& edge : m_edges[direction])
            graph.AddChild(edge.first, UtfString()).AddChild(GuiNavDirectionName(direction), edge.second);
    }
}

bool GuiNavigation::AddNode(const UtfString& name, const PTree& tree)
{
    SharedPtr<GuiNavNodeDef> node = GuiNavNodeDef::Create(name, tree);
    if (!node)
        return false;
    m_nodes.push_back(node);
    return true;
}

bool GuiNavigation::AddEdge(const UtfString& source, GuiNavDirection direction, const UtfString& target)
{
    if (target.empty() || direction >= GUI_NAV_DIRECTION_COUNT)
        return false;
    m_edges[direction][source] = target;
    return true;
}

bool GuiNavigation::GetEdge(const UtfString& source, GuiNavDirection direction, UtfString& out) const
{
    if (direction >= GUI_NAV_DIRECTION_COUNT)
        return false;
    const auto found = m_edges[direction].find(source);
    if (found == m_edges[direction].end())
        return false;
    out = found->second;
    return true;
}

SharedPtr<GuiNavNodeDef> GuiNavigation::GetNode(size_t index) const
{
    return index < m_nodes.size() ? m_nodes[index] : SharedPtr<GuiNavNodeDef>();
}

SharedPtr<GuiNavNodeDef> GuiNavigation::FindNode(const UtfString& name) const
{
    for (const SharedPtr<GuiNavNodeDef>& node : m_nodes)
    {
        if (node->GetName() == name)
            return node;
    }
    return SharedPtr<GuiNavNodeDef>();
}

bool GuiNavigation::HasNode(const UtfString& name) const
{
    return static_cast<bool>(FindNode(name));
}
} // namespace Varn
