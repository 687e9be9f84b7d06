#include "tarvik/menu/screen/CreditsScreen.h"

#include "tarvik/menu/MainMenuScreen.h"

namespace Tarvik
{
void CreditsScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    Varn::Menu* menu = GetMenu();
    if (!IsBackPress(item, event) || menu == nullptr)
        return;
    Varn::SharedPtr<Varn::MenuScreen> previous;
    if (menu->GetHistoryTop(previous) && previous && previous->GetName() == OUTRO)
        menu->ShowScreen(MainMenuScreen::NAME);
    else
        menu->Back();
}
} // namespace Tarvik
