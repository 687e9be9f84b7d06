#pragma once
// The achievements of the player, as the GUI shows them.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class AchievementsScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/achievements";
    AchievementsScreen() : BackButtonScreen(NAME) {}
};
} // namespace Tarvik
