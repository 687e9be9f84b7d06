#pragma once
// The core's health bar (element 16, shared by the players): its group,
// shown and hidden with the element.
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
class HudCoreHealth : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCoreHealth")
    static constexpr uint32_t ELEMENT_ID = 16;

    // The world is not owned.
    HudCoreHealth(HudManager* manager, Varn::GuiGroup* group, World* world)
        : Hud(manager, ELEMENT_ID, group), m_world(world)
    {
    }
    World* GetWorld() const noexcept { return m_world; }

protected:
    void Show() override { SetGroupVisible(true); }
    void Hide() override { SetGroupVisible(false); }

private:
    World* m_world;
};
} // namespace Tarvik
