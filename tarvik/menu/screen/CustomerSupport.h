#pragma once
// Where players find help with the game.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class CustomerSupport : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/customer_support";
    CustomerSupport() : BackButtonScreen(NAME) {}
};
} // namespace Tarvik
