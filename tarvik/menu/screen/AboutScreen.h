#pragma once
// The about text: a long list of lines scrolled in "main_scroll_list_0",
// of which only those in view are shown.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class AboutScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/about";
    AboutScreen() : BackButtonScreen(NAME) {}

    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    // Whether a line from top to top + height shows in a mask of that height
    // whose content is scrolled by offset (the content group's y).
    static bool IsLineInView(float top, float height, float maskHeight, float offset);
};
} // namespace Tarvik
