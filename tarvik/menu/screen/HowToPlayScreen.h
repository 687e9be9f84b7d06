#pragma once
// The controls and the aims of the game, in pictures.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class HowToPlayScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/how_to_play";
    HowToPlayScreen() : BackButtonScreen(NAME) {}
};
} // namespace Tarvik
