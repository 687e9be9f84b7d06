#pragma once
// A screen that shows its GUI definition as it is and goes back to the
// screen before it when its "button_back" is pressed.
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Tarvik
{
class BackButtonScreen : public Varn::MenuScreen
{
public:
    explicit BackButtonScreen(const Varn::UtfString& name) : Varn::MenuScreen(name) {}

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override
    {
        if (IsBackPress(item, event) && GetMenu() != nullptr)
            GetMenu()->Back();
    }

    static bool IsBackPress(const Varn::GuiItem* item, Varn::GuiNavEvent event)
    {
        return item != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE &&
               item->GetName() == "button_back";
    }
};
} // namespace Tarvik
