#pragma once
// Buttons: six-state nodes that the selection moves over and Accept
// activates (toggles between neutral and active). A button may ask for a
// confirmation popup first: the first Accept opens it, the next Cancel
// closes it, the next Accept closes it and activates. The tab header is a
// button that names the sub-tab it opens.
#include "varn/IdString.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Varn
{
class GuiButtonNode : public GuiNavStateNode
{
public:
    GuiButtonNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine);

    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
    bool HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const override;
    bool SetSelected(bool selected) override;
    // True when the selected counterpart of the current state has a child.
    bool IsCurrentStateDefined(bool forSelection) const override;

    // Show the button as on / off; false when unchanged or refused.
    bool SetActive(bool active);
    // Grey the button out / back in; false when unchanged or refused. A
    // selected button without "disabled_selected" hands the selection on.
    bool SetEnabled(bool enabled);
    void SetPopup(const UtfString& popupGuiId, const UtfString& popupConfirmationNode,
                  const UtfString& popupContentId);
    // The state activation would lead to: the toggled state when the group
    // has its child, else the current state.
    int32_t GetActivatedState() const;

    bool IsActive() const { return m_active; }
    bool IsPopupPending() const { return m_popupPending; }
    const UtfString& GetPopupGuiId() const { return m_popupGuiId; }
    const UtfString& GetPopupConfirmationNode() const { return m_popupConfirmationNode; }
    const UtfString& GetPopupContentId() const { return m_popupContentId; }

protected:
    int32_t GetStateFromFlags() const override;

private:
    // The activate-negative event of a selected state, GUI_NAV_EVENT_NONE
    // for the others.
    GuiNavEvent GetRefusedEvent() const;
    GuiButtonEventListener* GetButtonListener() const;

    bool m_active;
    bool m_popupPending;
    UtfString m_popupGuiId;
    UtfString m_popupConfirmationNode;
    UtfString m_popupContentId;
};

class GuiTabHeader : public GuiButtonNode
{
public:
    GuiTabHeader(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine);
    IdString GetSubTabId() const { return m_subTabId; }

private:
    IdString m_subTabId;
};

// Marks the edge by which the selection leaves a navigation graph; built
// over the machine's root group when no item lies at its path.
class GuiExitNode : public GuiNavNode
{
public:
    GuiExitNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine);
    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
};
} // namespace Varn
