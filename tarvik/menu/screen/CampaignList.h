#pragma once
// The list of extra campaigns ("gui/menu/campaign_list"): the campaigns of
// the campaign database that do not come with the game, one-player or
// two-player ones. Picking one makes it the leading player's campaign and
// resumes its mission in progress at once, or goes on to the player
// selection (two players) or the extra campaign's mission selection.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>

namespace Varn
{
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class CampaignList;
class CampaignsDb;
class PlayerInfoCollection;

class CampaignListButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit CampaignListButtonListener(CampaignList& screen) : m_screen(screen) {}

    // Chooses the campaign named like the button; the press ends there.
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    CampaignList& m_screen;
};

class CampaignList : public Varn::MenuScreen, public Varn::GuiEventListener
{
public:
    // The list shows up to this many buttons in its small frame.
    static constexpr size_t SMALL_LIST_LIMIT = 5;

    // node: the menu state's node, which sends the start of a mission.
    CampaignList(Varn::Cms::Node& node, PlayerInfoCollection& players);
    ~CampaignList() override;

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // Makes the campaign the leading player's and resumes its mission in
    // progress, or shows the next screen.
    void ChooseCampaign(const Varn::UtfString& name);

    // The campaigns the list shows, in name order: neither those that come
    // with the game nor those of one mission, and of the player count asked.
    static Varn::Vector<Varn::UtfString> CollectLabels(const CampaignsDb& database, bool twoPlayers);

    bool IsTwoPlayers() const { return m_twoPlayers; }
    void SetTwoPlayers(bool twoPlayers) { m_twoPlayers = twoPlayers; }

private:
    Varn::Cms::Node& m_node;
    PlayerInfoCollection& m_players;
    bool m_twoPlayers;
    std::unique_ptr<CampaignListButtonListener> m_buttonListener;
};
} // namespace Tarvik
