#pragma once
// Until the difficulty and mission selection screens are built, both show a
// plain screen whose "button_play" plays the leading player's campaign from
// its first mission, and whose "button_back" goes back.
#include "tarvik/menu/MainMenuScreen.h"

namespace Tarvik
{
class CampaignStartScreen : public FrontEndScreen
{
public:
    // The campaign played when the leading player has none.
    static const char* const DEFAULT_CAMPAIGN;

    CampaignStartScreen(const Varn::UtfString& name, MenuState& state, PlayerInfoCollection& players);

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // Asks for gameplay on the campaign's first mission; once per showing.
    // False (logged) when the campaign has no mission.
    bool StartCampaign();

private:
    PlayerInfoCollection& m_players;
    bool m_started;
};
} // namespace Tarvik
