#include "varn/gui/navigation/GuiButtonNode.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
GuiButtonNode::GuiButtonNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
    : GuiNavStateNode(definition, item, machine, SIX_STATES), m_active(false), m_popupPending(false),
      m_popupGuiId(), m_popupConfirmationNode(), m_popupContentId()
{
    if (const auto* button = dynamic_cast<const GuiButtonDef*>(&definition))
    {
        m_popupGuiId = button->GetPopupGuiId();
        m_popupConfirmationNode = button->GetPopupConfirmationNode();
    }
    if ((m_availableStates & GUI_NAV_STATE_NEUTRAL) == 0)
    {
        GuiUtils::LogOptional("Button missing neutral state: " + item.GetName(), VARN_SOURCE, __LINE__);
        GuiUtils::LogOptional(" path: " + item.GetPath(nullptr), VARN_SOURCE, __LINE__);
    }
}

int32_t GuiButtonNode::GetStateFromFlags() const
{
    if (!m_enabled)
        return m_selected ? GUI_NAV_STATE_DISABLED_SELECTED : GUI_NAV_STATE_DISABLED;
    if (m_active)
        return m_selected ? GUI_NAV_STATE_ACTIVE_SELECTED : GUI_NAV_STATE_ACTIVE;
    return m_selected ? GUI_NAV_STATE_NEUTRAL_SELECTED : GUI_NAV_STATE_NEUTRAL;
}

GuiNavEvent GuiButtonNode::GetRefusedEvent() const
{
    switch (m_state)
    {
    case GUI_NAV_STATE_NEUTRAL_SELECTED:
        return GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE;
    case GUI_NAV_STATE_ACTIVE_SELECTED:
        return GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_NEGATIVE;
    case GUI_NAV_STATE_DISABLED_SELECTED:
        return GUI_NAV_EVENT_ON_DISABLED_ACTIVATE_NEGATIVE;
    default:
        return GUI_NAV_EVENT_NONE;
    }
}

GuiButtonEventListener* GuiButtonNode::GetButtonListener() const
{
    return dynamic_cast<GuiButtonEventListener*>(m_listener);
}

int32_t GuiButtonNode::GetActivatedState() const
{
    if (!m_active)
    {
        if ((m_state == 0 || m_state == GUI_NAV_STATE_NEUTRAL) && IsDefined(GUI_NAV_STATE_ACTIVE))
            return GUI_NAV_STATE_ACTIVE;
        if (m_state == GUI_NAV_STATE_NEUTRAL_SELECTED && IsDefined(GUI_NAV_STATE_ACTIVE_SELECTED))
            return GUI_NAV_STATE_ACTIVE_SELECTED;
        return m_state;
    }
    if ((m_state == 0 || m_state == GUI_NAV_STATE_ACTIVE) && IsDefined(GUI_NAV_STATE_NEUTRAL))
        return GUI_NAV_STATE_NEUTRAL;
    if (m_state == GUI_NAV_STATE_ACTIVE_SELECTED && IsDefined(GUI_NAV_STATE_NEUTRAL_SELECTED))
        return GUI_NAV_STATE_NEUTRAL_SELECTED;
    return m_state;
}

bool GuiButtonNode::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    if (code == GUI_NAV_INPUT_CANCEL)
    {
        if (!m_popupPending)
            return false;
        m_popupPending = false;
        m_machine->GetOwner().ClosePopup(code, device);
        return true;
    }
    if (code != GUI_NAV_INPUT_ACCEPT)
        return false;
    if (!m_popupGuiId.empty() && !m_popupPending)
    {
        // The activation waits for the popup's confirmation.
        m_machine->GetOwner().ShowPopup(m_popupGuiId, m_popupConfirmationNode, m_popupContentId, *m_machine,
                                        *this, device);
        PlayDefaultEffect(GetRefusedEvent());
        m_popupPending = true;
        return true;
    }
    if (m_popupPending)
    {
        m_popupPending = false;
        m_machine->GetOwner().ClosePopup(code, device);
    }
    const int32_t target = GetActivatedState();
    if (GuiButtonEventListener* listener = GetButtonListener())
    {
        if (!listener->OnAccept(*this, target, device))
            return true;
    }
    if (target == m_state)
    {
        PlayEvent(GetRefusedEvent());
        return true;
    }
    if (!GetFamilyStateName(m_family, m_state).empty())
        return SetActive(!m_active);
    return true;
}

bool GuiButtonNode::SetActive(bool active)
{
    if (active == m_active)
        return false;
    const int32_t target = GetActivatedState();
    if (m_state != 0)
    {
        if (!ChangeState(target))
            return false;
    }
    else if (target == 0)
        return false;
    m_active = active;
    return true;
}

bool GuiButtonNode::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return false;
    int32_t target;
    bool reselect = false;
    if (enabled)
    {
        if (m_active)
            target = m_selected ? GUI_NAV_STATE_ACTIVE_SELECTED : GUI_NAV_STATE_ACTIVE;
        else
            target = m_selected ? GUI_NAV_STATE_NEUTRAL_SELECTED : GUI_NAV_STATE_NEUTRAL;
    }
    else if (!m_selected)
        target = GUI_NAV_STATE_DISABLED;
    else if (IsDefined(GUI_NAV_STATE_DISABLED_SELECTED))
        target = GUI_NAV_STATE_DISABLED_SELECTED;
    else
    {
        target = GUI_NAV_STATE_DISABLED;
        reselect = true;
    }
    if (m_state != 0 && !ChangeState(target))
        return false;
    m_enabled = enabled;
    TellEnabled(enabled);
    if (reselect)
    {
        // The button now shows plain "disabled": it no longer counts as
        // selected, so enabling it later cannot show a second selection.
        m_selected = false;
        if (m_listener != nullptr)
            m_listener->OnSelected(*this, false);
        if (m_machine->GetSelectedNode() == this)
            m_machine->Reselect();
    }
    return true;
}

void GuiButtonNode::SetPopup(const UtfString& popupGuiId, const UtfString& popupConfirmationNode,
                             const UtfString& popupContentId)
{
    m_popupGuiId = popupGuiId;
    m_popupConfirmationNode = popupConfirmationNode;
    m_popupContentId = popupContentId;
}

bool GuiButtonNode::SetSelected(bool selected)
{
    if (selected == m_selected)
        return false;
    if (m_state != 0)
    {
        if (!ChangeState(GetSelectedState(m_state)))
            return false;
        m_selected = selected;
        if (m_listener != nullptr)
            m_listener->OnSelected(*this, selected);
        return true;
    }
    m_selected = selected;
    return true;
}

bool GuiButtonNode::IsCurrentStateDefined(bool forSelection) const
{
    (void)forSelection;
    return IsDefined(GetSelectedState(m_state));
}

bool GuiButtonNode::HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const
{
    return HitTestShownState(position, view);
}

GuiTabHeader::GuiTabHeader(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
    : GuiButtonNode(definition, item, machine), m_subTabId()
{
    if (const auto* header = dynamic_cast<const GuiTabHeaderDef*>(&definition))
        m_subTabId = IdString(header->GetSubTab());
}

GuiExitNode::GuiExitNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
    : GuiNavNode(definition, item, machine)
{
}

bool GuiExitNode::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    (void)code;
    (void)device;
    return false;
}
} // namespace Varn
