#pragma once
// Until the difficulty and mission selection screens are built, both show a
// plain screen that plays the leading player's campaign from its first
// mission when Return is pressed and released on it, and goes back with
// "button_back".
#include "tarvik/menu/MainMenuScreen.h"
#include "varn/input/InputListener.h"

namespace Tarvik
{
class CampaignStartScreen : public FrontEndScreen, public Varn::InputListener
{
public:
    // The campaign played when the leading player has none.
    static const char* const DEFAULT_CAMPAIGN;

    CampaignStartScreen(const Varn::UtfString& name, MenuState& state, PlayerInfoCollection& players);

    void OnEnter() override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    void OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code) override;

    // Asks for gameplay on the campaign's first mission; once per showing.
    // False (logged) when the campaign has no mission.
    bool StartCampaign();

private:
    PlayerInfoCollection& m_players;
    // Return went down while the screen was shown: the release that pressed
    // the previous screen's button does not count.
    bool m_returnDown;
    bool m_started;
};
} // namespace Tarvik
