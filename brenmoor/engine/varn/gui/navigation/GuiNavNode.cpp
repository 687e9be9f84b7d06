#include "varn/gui/navigation/GuiNavNode.h"

#include "varn/gui/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
GuiNavNode::GuiNavNode(const SharedPtr<GuiNavNodeDef>& definition, MenuScreen& screen, GuiItem* item)
    : m_definition(definition), m_screen(screen), m_item(item), m_popupOpen(false)
{
}

const UtfString& GuiNavNode::GetName() const
{
    return m_definition->GetName();
}

bool GuiNavNode::Input(GuiNavInput input, const GuiInputDevice& device)
{
    if (input != GUI_NAV_INPUT_ACCEPT && input != GUI_NAV_INPUT_CANCEL)
        return false;
    if (m_popupOpen)
    {
        // The popup's answer: it closes either way, and only Accept acts.
        m_screen.ClosePopup();
        m_popupOpen = false;
        if (input == GUI_NAV_INPUT_ACCEPT)
            m_screen.OnNodeAction(*this, device);
        return true;
    }
    if (input != GUI_NAV_INPUT_ACCEPT)
        return false;
    const auto* button = dynamic_cast<const GuiButtonDef*>(m_definition.get());
    if (button != nullptr && !button->GetPopupGuiId().empty())
    {
        m_screen.CreatePopup(button->GetPopupGuiId(), button->GetPopupConfirmationNode(), UtfString(), *this,
                             device);
        return true;
    }
    m_screen.OnNodeAction(*this, device);
    return true;
}
} // namespace Varn
