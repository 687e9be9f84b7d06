#pragma once
// The dialog element (element 1024, shared by the players): its group, shown
// and hidden with the element, and updated also while hidden.
#include "tarvik/gameplay/hud/HudElements.h"

namespace Tarvik
{
class SoundClient;

class HudDialog : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudDialog")
    static constexpr uint32_t ELEMENT_ID = 1024;

    // The sound client plays the voices; not owned.
    HudDialog(HudManager* manager, Varn::GuiGroup* group, SoundClient* soundClient)
        : Hud(manager, ELEMENT_ID, group), m_soundClient(soundClient)
    {
        SetUpdatedWhileHidden(true);
    }
    SoundClient* GetSoundClient() const noexcept { return m_soundClient; }

protected:
    void Show() override { SetGroupVisible(true); }
    void Hide() override { SetGroupVisible(false); }

private:
    SoundClient* m_soundClient;
};
} // namespace Tarvik
