#include "varn/gui/PopupScreen.h"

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

void PopupScreen::OnNavigationEvent(const UtfString& node, GuiNavInput input)
{
    if (input != GUI_NAV_INPUT_ACCEPT && input != GUI_NAV_INPUT_CANCEL)
        return;
    // Only Accept on the confirmation node confirms: Cancel there, or Accept
    // anywhere else, backs out of the action.
    const GuiNavInput answer = input == GUI_NAV_INPUT_ACCEPT && node == m_confirmationNode
                                   ? GUI_NAV_INPUT_ACCEPT
                                   : GUI_NAV_INPUT_CANCEL;
    if (m_ownerNode != nullptr)
        m_ownerNode->Input(answer, m_device);
}

void PopupScreen::ActivateNavigation()
{
    if (GuiManager* gui = GuiManager::Instance())
        gui->GetNavStack().InsertAfterParent(GetNavMachine(), m_parentMachine);
}
} // namespace Varn
