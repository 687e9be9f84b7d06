#include "varn/gui/navigation/GuiNavMachine.h"

#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
GuiNavMachine::GuiNavMachine(const GuiRootGroupDef& definition, GuiNavMachineOwner& owner)
    : m_navigation(definition.GetNavigation()), m_shortcuts(definition.GetShortcuts()), m_owner(owner),
      m_selected(), m_active(false)
{
}

void GuiNavMachine::Reset()
{
    m_selected = UtfString();
    if (m_navigation.HasNode(m_navigation.GetDefaultId()))
        m_selected = m_navigation.GetDefaultId();
    else if (m_navigation.GetNodeCount() > 0)
        m_selected = m_navigation.GetNode(0)->GetName();
}

bool GuiNavMachine::HandleInput(GuiNavInput input)
{
    if (!m_active)
        return false;
    if (input < GUI_NAV_DIRECTION_COUNT)
    {
        UtfString target;
        if (m_selected.empty() || !m_navigation.GetEdge(m_selected, input, target) ||
            !m_navigation.HasNode(target))
            return false;
        m_selected = target;
        return true;
    }
    // A shortcut wins over the selection, so that Cancel on a two-button
    // screen answers the button the screen names for it.
    const auto shortcut = m_shortcuts.find(input);
    if (shortcut != m_shortcuts.end() && m_navigation.HasNode(shortcut->second))
    {
        m_owner.OnNavigationEvent(shortcut->second, input);
        return true;
    }
    if (input != GUI_NAV_INPUT_ACCEPT || m_selected.empty())
        return false;
    m_owner.OnNavigationEvent(m_selected, input);
    return true;
}
} // namespace Varn
