#include "varn/gui/PopupScreen.h"

#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/gui/navigation/GuiNavStack.h"

namespace Varn
{
PopupScreen::PopupScreen(const UtfString& name, const UtfString& confirmationNode, const UtfString& contentId,
                         GuiNavMachine* parentMachine, GuiNavNode* requestingNode,
                         const GuiInputDevice& device)
    : MenuScreen(name), m_confirmationNode(confirmationNode), m_contentId(contentId),
      m_requestingNode(requestingNode), m_parentMachine(parentMachine), m_device(device)
{
}

void PopupScreen::OnNavEvent(GuiItem* item, GuiNavEvent event)
{
    if (event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE &&
        event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    if (m_requestingNode == nullptr)
        return;
    const bool confirmed = item != nullptr && item->GetName() == m_confirmationNode;
    m_requestingNode->OnInput(confirmed ? GUI_NAV_INPUT_ACCEPT : GUI_NAV_INPUT_CANCEL, m_device);
}

void PopupScreen::OnEnter()
{
    if (m_contentId.empty() || GetRoot() == nullptr)
        return;
    if (auto* content = dynamic_cast<GuiTextLine*>(GetRoot()->FindChild(IdString("content"))))
        content->SetText(m_contentId);
}

void PopupScreen::PushNavMachine()
{
    if (!GetNavMachine())
        return;
    if (GuiManager* gui = GuiManager::Instance())
        gui->GetNavStack().PushAbove(GetNavMachine().get(), m_parentMachine);
}
} // namespace Varn
