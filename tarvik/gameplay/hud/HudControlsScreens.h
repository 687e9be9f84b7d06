#pragma once
// The in-mission controls help pages, one per kind of device: full-screen
// menu screens of the HUD's controls menu that leave on their OK button and
// tell everybody, the mission's scripts among them, that the page closed.
#include "varn/menu/Menu.h"

namespace Varn
{
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
// What the three pages share: the owner node that posts the closing message.
class HudControlsScreen : public Varn::MenuScreen
{
public:
    // The owner (the HUD manager) outlives the page.
    HudControlsScreen(const char* name, Varn::Cms::Node* owner);

    // OK pressed ("OnNeutralActivateNegative" of "button_ok"): a
    // HudControlsClosedMsg to every node, and the page leaves with the
    // background's darkening. Other items and events do nothing.
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    Varn::Cms::Node* GetOwner() const noexcept { return m_owner; }

private:
    Varn::Cms::Node* m_owner;
};

class HudControlsScreenKeyboard : public HudControlsScreen
{
public:
    static constexpr const char* SCREEN_NAME = "gui/hud/hud_controls_keyboard";
    explicit HudControlsScreenKeyboard(Varn::Cms::Node* owner) : HudControlsScreen(SCREEN_NAME, owner) {}
};

class HudControlsScreenGamepad : public HudControlsScreen
{
public:
    static constexpr const char* SCREEN_NAME = "gui/hud/hud_controls_gamepad";
    explicit HudControlsScreenGamepad(Varn::Cms::Node* owner) : HudControlsScreen(SCREEN_NAME, owner) {}
};

// Confirm and cancel in swapped places.
class HudControlsScreenGamepadAsian : public HudControlsScreen
{
public:
    static constexpr const char* SCREEN_NAME = "gui/hud/hud_controls_gamepad_asian";
    explicit HudControlsScreenGamepadAsian(Varn::Cms::Node* owner) : HudControlsScreen(SCREEN_NAME, owner) {}
};
} // namespace Tarvik
