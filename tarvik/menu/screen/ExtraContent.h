#pragma once
// The extra content: the workshop and the additional campaigns that come
// with the game. Choosing a campaign makes it the leading player's and goes
// on to its mission selection, or to the player selection for two players.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Tarvik
{
class CampaignsDb;
class MenuState;
class PlayerInfoCollection;

class ExtraContent : public Varn::MenuScreen, public Varn::GuiEventListener
{
public:
    ExtraContent(MenuState& state, PlayerInfoCollection& players);

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // The list's labels: the workshop, the players' campaign list when it
    // has a campaign to show, the extra campaigns in name order, back.
    static Varn::Vector<Varn::UtfString> CollectLabels(const CampaignsDb* database);

    const Varn::UtfString& GetSelected() const { return m_selected; }

private:
    MenuState& m_state;
    PlayerInfoCollection& m_players;
    Varn::UtfString m_selected;
};
} // namespace Tarvik
