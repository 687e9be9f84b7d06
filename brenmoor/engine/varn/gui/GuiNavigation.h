#pragma once
// A screen's navigation definition: its navigation nodes in order, the edges
// between them in the four directions, and the node selected first. It is
// the content of a "navigation" block; root definitions hold one, and the
// scroll list and tab node definitions hold nested ones. Pure data, read by
// the navigation machine.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
class GuiNavNodeDef;

class GuiNavigation
{
public:
    GuiNavigation() = default;
    // Copies share the node definitions.
    GuiNavigation(const GuiNavigation& other) = default;
    GuiNavigation& operator=(const GuiNavigation& other) = default;

    // Replaces the whole content from a "navigation" block. Problems are
    // logged and loading always completes.
    void Load(const PTree& tree);
    // Writes the content into an empty block.
    void Save(PTree& tree) const;

    // Creates the node definition of the tree's type name and appends it;
    // false (nothing added) for an unknown type.
    bool AddNode(const UtfString& name, const PTree& tree);
    // Sets the target of source in that direction. An empty target is
    // refused (false): the navigation machine could not follow it.
    bool AddEdge(const UtfString& source, GuiNavDirection direction, const UtfString& target);
    bool GetEdge(const UtfString& source, GuiNavDirection direction, UtfString& out) const;
    SharedPtr<GuiNavNodeDef> GetNode(size_t index) const;
    SharedPtr<GuiNavNodeDef> FindNode(const UtfString& name) const;
    bool HasNode(const UtfString& name) const;

    size_t GetNodeCount() const { return m_nodes.size(); }
    const UtfString& GetDefaultId() const { return m_defaultId; }
    void SetDefaultId(const UtfString& id) { m_defaultId = id; }

private:
    Vector<SharedPtr<GuiNavNodeDef>> m_nodes;
    Map<UtfString, UtfString> m_edges[GUI_NAV_DIRECTION_COUNT];
    UtfString m_defaultId;
};
} // namespace Varn
