#pragma once
// The core's health bar (element 16, shared by the players), with the group
// its items go into.
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
class HudCoreHealth : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudCoreHealth")
    static constexpr uint32_t ELEMENT_ID = 16;

    // The world is not owned; the parent is the HUD's root.
    HudCoreHealth(HudManager* manager, Varn::GuiGroup* parent, World* world)
        : Hud(manager, ELEMENT_ID, nullptr), m_parent(parent), m_world(world)
    {
    }
    Varn::GuiGroup* GetParent() const noexcept { return m_parent; }
    World* GetWorld() const noexcept { return m_world; }

private:
    Varn::GuiGroup* m_parent;
    World* m_world;
};
} // namespace Tarvik
