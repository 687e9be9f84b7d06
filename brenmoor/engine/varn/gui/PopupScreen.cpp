#include "varn/gui/PopupScreen.h"

#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Varn
{
PopupScreen::PopupScreen(const UtfString& name, const UtfString& confirmationNode, const UtfString& extra,
                         GuiNavMachine* parentMachine, GuiNavNode* ownerNode, const GuiInputDevice& device)
    : MenuScreen(name), m_confirmationNode(confirmationNode), m_extraText(extra), m_ownerNode(ownerNode),
      m_parentMachine(parentMachine), m_device(device)
{
}

void PopupScreen::OnNavEvent(GuiItem* item, GuiNavEvent event)
{
    if (event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE &&
        event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    // Only the confirmation node confirms; any other activation backs out.
    const GuiInputCode answer = item != nullptr && item->GetName() == m_confirmationNode
                                    ? GUI_NAV_INPUT_ACCEPT
                                    : GUI_NAV_INPUT_CANCEL;
    if (m_ownerNode != nullptr)
        m_ownerNode->OnInput(answer, m_device);
}

void PopupScreen::ActivateNavigation()
{
    if (GuiManager* gui = GuiManager::Instance())
        gui->GetNavStack().PushAbove(GetNavMachine(), m_parentMachine);
}
} // namespace Varn
