#pragma once
// The dialog element (element 1024, shared by the players), with the group
// its items go into; updated also while hidden.
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
class SoundClient;

class HudDialog : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudDialog")
    static constexpr uint32_t ELEMENT_ID = 1024;

    // The sound client plays the voices; not owned. The parent is the HUD's root.
    HudDialog(HudManager* manager, Varn::GuiGroup* parent, SoundClient* soundClient)
        : Hud(manager, ELEMENT_ID, nullptr), m_parent(parent), m_soundClient(soundClient)
    {
        SetUpdatedWhileHidden(true);
    }
    Varn::GuiGroup* GetParent() const noexcept { return m_parent; }
    SoundClient* GetSoundClient() const noexcept { return m_soundClient; }

private:
    Varn::GuiGroup* m_parent;
    SoundClient* m_soundClient;
};
} // namespace Tarvik
