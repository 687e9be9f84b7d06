#pragma once
// The credits. Reached from the outro at the end of a campaign, back leads
// to the main menu rather than to the outro again.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class CreditsScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/credits";
    static constexpr const char* OUTRO = "gui/menu/outro";
    CreditsScreen() : BackButtonScreen(NAME) {}

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
};
} // namespace Tarvik
