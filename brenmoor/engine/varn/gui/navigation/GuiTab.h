#pragma once
// Tabs: four-state nodes that hold a row of tab headers (tab header
// buttons of "buttons", each naming a sub-tab, with a navigation machine of
// their own) and the sub-tabs of "subtabs", each a group with a navigation
// machine. Exactly one sub-tab is shown and its header shows active. LB and
// RB, the optional scroll buttons and taps on headers switch sub-tabs; every
// other input goes to the shown sub-tab, which remembers the node it had
// selected for when the tab has the focus again.
#include "varn/IdString.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/gui/navigation/GuiScrollButtons.h"

namespace Varn
{
class GuiTabHeader;
struct GuiSubTabDef;

class GuiSubTab : public GuiNavMachineOwner
{
public:
    // The machine gets the sub-tab's navigation over its group, no
    // shortcuts, and the screen's owner.
    GuiSubTab(const GuiSubTabDef& definition, GuiGroup& group, GuiNavMachineOwner& owner);

    // True when the sub-tab's machine consumed the input; the node selected
    // then is remembered.
    bool HandleInput(GuiInputCode code, const GuiInputDevice& device);
    // Selects the node under the pointer (and remembers it); true when one is there.
    bool HandlePointer(const Math::Vector2<float>& position, const GuiTransformList& view);
    // With focus: the remembered node (else the default) selected.
    void Activate();
    // The selection dropped; the remembered node is kept.
    void Deactivate();

    GuiNavMachine& GetMachine() const { return *m_machine; }
    GuiGroup& GetGroup() const { return *m_group; }
    const GuiSubTabDef& GetDefinition() const { return *m_def; }
    GuiNavNode* GetRememberedNode() const { return m_rememberedNode; }

private:
    SharedPtr<GuiNavMachine> m_machine;
    GuiNavNode* m_rememberedNode;
    GuiGroup* m_group;
    const GuiSubTabDef* m_def;
};

class GuiTab : public GuiNavStateNode, public GuiNavMachineOwner
{
public:
    GuiTab(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine, GuiGroup& headers,
           GuiGroup& subTabs);
    ~GuiTab() override;
    // The node kind's factory: a group without "buttons" or "subtabs" is an
    // error of the GUI data, logged, and gives no node.
    static SharedPtr<GuiNavNode> Create(const GuiNavNodeDef& definition, GuiGroup& item,
                                        GuiNavMachine& machine);

    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
    bool OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view) override;
    void RefreshState() override;
    bool HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const override;
    bool SetSelected(bool selected) override;
    bool IsCurrentStateDefined(bool forSelection) const override;

    // To the sub-tab of the header to the right (next) or left of the
    // current one, when the header graph has that edge; false otherwise.
    bool SwitchSubTab(bool next, bool deselectHeader);
    // Shows the header's sub-tab (activating its machine with focus), hides
    // the others and makes every other header inactive; false when the
    // header names no sub-tab of the tab.
    bool ActivateSubTab(GuiTabHeader* header, bool focus);

    GuiNavMachine* GetHeaderMachine() const { return m_headerMachine.get(); }
    GuiSubTab* GetCurrentSubTab() const { return m_currentSubTab; }
    IdString GetCurrentSubTabId() const { return m_currentSubTabId; }
    GuiTabHeader* GetCurrentHeader() const { return m_currentHeader; }
    GuiSubTab* FindSubTab(IdString id) const;

    class ScrollButtons : public GuiScrollButtons
    {
    public:
        explicit ScrollButtons(GuiTab& tab) : m_tab(&tab) {}
        // The previous button switches to the previous sub-tab, the next one
        // to the next; both answer true.
        bool OnScrollButton(bool next) override;

    private:
        GuiTab* m_tab;
    };

private:
    void RefreshHeaders();

    SharedPtr<GuiNavMachine> m_headerMachine;
    ScrollButtons m_scrollButtons;
    GuiNavNode* m_hoveredNode;
    // In the order of the definition's sub-tabs.
    Vector<std::pair<IdString, SharedPtr<GuiSubTab>>> m_subTabs;
    IdString m_currentSubTabId;
    GuiSubTab* m_currentSubTab;
    GuiTabHeader* m_currentHeader;
};
} // namespace Varn
