#pragma once
// Groups hold other items: they own their children by interned name, keep
// them in drawing order (ascending z), address them by dotted path, clip
// them to the group's rectangle with the stencil buffer unless overflow is
// allowed (optionally further to the shape of a "#MASK#" child group), and
// pass visibility, destruction and render writing down the tree. A root
// group is the top of one GUI instance in a scene.
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiNavigation.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class GuiGroup : public GuiItem
{
public:
    using ChildMap = UnorderedMap<uint32_t, GuiItemPtr>;

    GuiGroup(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    // The item part and the clip; no children.
    GuiGroup(const GuiGroup& other);
    ~GuiGroup() override;

    void OnShowHook() override;
    void OnHideHook() override;
    void WriteRenderData(GuiSceneState& state, int16_t parentNode, bool force) override;
    GuiItemPtr Clone() const override;
    void CollectMaterials(Set<IdString>& materials) const override;
    bool GetContentSize(Math::Vector2<float>& size) const override;
    void ApplyAlpha() override {}
    void RebuildGeometry() override;

    // A new child, not shown; null when it could not be made or the name is taken.
    GuiItem* InsertItem(const GuiDef& definition, const UtfString& name, GuiItemListener* listener);
    // InsertItem, then shows a visible child (or tells the listener of a hidden one).
    GuiItem* CreateItem(const GuiDef& definition, const UtfString& name, GuiItemListener* listener);
    GuiItem* CreateItem(const GuiDef& definition, GuiItemListener* listener);
    // CreateItem under a generated name "auto#N"; safe from any scene's thread.
    GuiItem* CreateAutoNamedItem(const GuiDef& definition, GuiItemListener* listener);
    // The next generated name (the counter is process-wide).
    static UtfString NextAutoName();

    GuiItem* FindChild(IdString id) const;
    GuiItem* GetItem(const UtfString& path) const;
    bool HasItem(const UtfString& path) const { return GetItem(path) != nullptr; }
    void GetChildNames(Vector<UtfString>& names) const;
    // Removes and deletes the item at once, without its life cycle.
    void RemoveItem(const UtfString& path);
    // The end of a child's life cycle: removes and deletes it.
    bool RemoveChild(GuiItem* child);
    void SortChildren();
    void SetSize(const Math::Vector2<float>& size);
    void PurgeRemovedChildren();

    const Vector<GuiItem*>& GetChildList() const { return m_childList; }
    const ChildMap& GetChildren() const { return m_children; }
    bool AllowsOverflow() const { return m_allowOverflow; }
    GuiItem* GetMask() const { return m_mask; }
    GuiItem* GetStencilQuad() const { return m_stencilQuad.get(); }

protected:
    void DestroyChildren() override;
    // Deletes the child with that id (which must not be m_childList's
    // business any more); it also leaves the pending list and the mask.
    void EraseChild(uint32_t id);
    // Writes the children (visible, not the mask) under node.
    void WriteChildren(GuiSceneState& state, int16_t node, bool refreshNow, bool testAlpha);

    ChildMap m_children;
    Vector<GuiItem*> m_childList;
    bool m_allowOverflow;
    GuiItemPtr m_stencilQuad;
    GuiItem* m_mask = nullptr;

private:
    void BuildStencilQuad();
    // Marks every child of the mask group for drawing into the stencil.
    void PrepareMask();
    // Clip in (before the children) and out (after them).
    void BeginClip(GuiSceneState& state, int16_t node, bool refreshNow);
    void EndClip(GuiSceneState& state, int16_t node, bool refreshNow, int32_t level);
};

class GuiRootGroup : public GuiGroup
{
public:
    GuiRootGroup(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiRootGroup(const GuiRootGroup& other) = default;
    GuiItemPtr Clone() const override;

    // The scene's per-frame write of a root: placed on the screen, written
    // whatever its alpha, children unclipped.
    void WriteRoot(GuiSceneState& state, const Math::Vector2<float>& screenSize);

    float GetPriority() const { return m_priority; }
    bool IsFullScreen() const { return m_fullScreen; }
    const GuiRootGroupDef::ShortcutMap& GetShortcuts() const { return m_shortcuts; }
    const GuiNavigation& GetNavigation() const { return m_navigation; }

    float m_priority;
    bool m_fullScreen;
    GuiRootGroupDef::ShortcutMap m_shortcuts;
    GuiNavigation m_navigation;
};
} // namespace Varn
