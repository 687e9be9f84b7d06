#pragma once
// A player's money bar (element 1): its group, shown and hidden with the
// element.
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
class HudMoneyBar : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudMoneyBar")
    static constexpr uint32_t ELEMENT_ID = 1;

    // The controller is not owned; the HUD index picks the player's layout.
    HudMoneyBar(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller, int32_t hudIndex)
        : Hud(manager, ELEMENT_ID, group), m_controller(controller), m_hudIndex(hudIndex)
    {
    }
    PlayerControllerCompound* GetController() const noexcept { return m_controller; }
    int32_t GetHudIndex() const noexcept { return m_hudIndex; }

protected:
    void Show() override { SetGroupVisible(true); }
    void Hide() override { SetGroupVisible(false); }

private:
    PlayerControllerCompound* m_controller;
    int32_t m_hudIndex;
};
} // namespace Tarvik
