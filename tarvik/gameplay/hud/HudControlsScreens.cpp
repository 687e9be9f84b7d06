#include "tarvik/gameplay/hud/HudControlsScreens.h"

#include "tarvik/gameplay/LuaMsgs.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiItem.h"

namespace Tarvik
{
HudControlsScreen::HudControlsScreen(const char* name, Varn::Cms::Node* owner)
    : Varn::MenuScreen(Varn::UtfString(name)), m_owner(owner)
{
}

void HudControlsScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE ||
        item->GetName() != Varn::UtfString("button_ok"))
        return;
    if (m_owner != nullptr)
        m_owner->Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new HudControlsClosedMsg()), 0.0f);
    if (Varn::Menu* menu = GetMenu())
        menu->CloseAndHideBackground();
}
} // namespace Tarvik
