#pragma once
// A group definition: an item definition that holds other definitions by
// name. Children are kept in byte-wise order of their names (file order is
// not kept); copying or cloning a group clones every child.
#include "varn/container/Map.h"
#include "varn/gui/definition/GuiItemDef.h"

namespace Varn
{
class GuiGroupDef : public GuiDef
{
public:
    using Children = Map<UtfString, SharedPtr<GuiDef>>;

    explicit GuiGroupDef(const UtfString& name);
    // Clones every child.
    GuiGroupDef(const GuiGroupDef& other);

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CollectMaterials(Vector<UtfString>& out) const override;
    void CopyFrom(const GuiDef& other) override;
    // False when two children had one name (logged; the later one stays).
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    // The definition of the kind the type id (the hash of the type name)
    // names, stored under name; an unknown type gives a text line that says
    // so. A name already taken is logged, and the new definition replaces
    // the old one; duplicate (when given) is then set.
    GuiDef* CreateChildDef(const UtfString& name, IdString type, bool* duplicate = nullptr);
    // The definition at a dotted path below this group, or null.
    GuiDef* GetChildDef(const UtfString& path);
    const GuiDef* GetChildDef(const UtfString& path) const;
    bool HasChildDef(const UtfString& path) const;
    bool RemoveChildDef(const UtfString& name);
    // Saves every child, in name order, into parent.
    void SaveChildren(PTree& parent) const;

    const Children& GetChildren() const { return m_children; }

    float m_size[2];
    Children m_children;
    bool m_allowOverflow;

protected:
    // Reads "width", "height", "allow_overflow" and the child blocks.
    bool LoadGroup(const PTree& block);
    // Creates the child of an item block and lets it read the block; false
    // when the name was taken.
    bool LoadChild(const UtfString& name, const PTree& block);
};
} // namespace Varn
