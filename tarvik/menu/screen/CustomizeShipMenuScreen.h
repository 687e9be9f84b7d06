#pragma once
// The ship shop before a mission: the leading player spends the campaign's
// technology and skill points on the upgrades the buttons of the link table
// ("gui/menu/shop.logic") stand for, sees what the mission requires and
// recommends and which enemies it brings, and starts the mission. The
// required upgrades are bought on entry when the points cover them all.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/ScreenPlayersLock.h"
#include "tarvik/menu/ShopLinks.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>

namespace Varn
{
struct ControllerId;
class GuiTab;
class GuiTextLine;
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class BaseReward;
class CampaignRewards;
class CustomizeShipMenuScreen;
class MissionRule;

class ShopListener : public Varn::GuiButtonEventListener
{
public:
    explicit ShopListener(CustomizeShipMenuScreen& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    CustomizeShipMenuScreen& m_screen;
};

class CustomizeShipMenuScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;
    static const char* const LINK_FILE;
    static const char* const NOT_ENOUGH_MONEY_SOUND;

    // The shop sends from the menu state's node and sets the controls by the
    // kind of device the menu last saw (the state's, which outlives it).
    CustomizeShipMenuScreen(PlayerInfoCollection& players, Varn::Cms::Node& sender,
                            const Varn::ControllerId& lastDevice);
    ~CustomizeShipMenuScreen() override;

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // Reads the link table; an absent file leaves it empty.
    void LoadLinks();
    void Populate();
    void RefreshButtons();
    // False when the shop handled the button itself.
    bool ToggleUpgrade(Varn::GuiNavNode& node, const Varn::UtfString& path);
    void UpdatePoints();
    void UpdateContinuePopup();
    void ShowUpgradeCost(const Varn::UtfString& path);
    void ShowUpgradeInfo(const Varn::UtfString& path);
    void ShowThreats(const MissionRule* rule);
    // The selected button of the current sub-tab and its path below the root.
    Varn::GuiNavNode* GetSelectedButton(Varn::UtfString& path) const;
    Varn::UtfString PathOf(const Varn::GuiNavNode& node) const;

    const ShopRewardLinks& GetLinks() const { return m_links; }
    bool IsPopulated() const { return m_populated; }

protected:
    // The link file's text; null when there is none.
    virtual Varn::IntrusivePtr<Varn::SeekableStream> OpenLinkFile() const;

private:
    friend class ShopListener;
    void PlaySound(const char* sound) const;
    void PlayNoMoneyAnimation(bool technology);
    const MissionRule* FindMissionRule(const PlayerInfo& player) const;
    bool IsRequired(const MissionRule* rule, const Varn::UtfString& name) const;
    bool IsRecommended(const Varn::UtfString& name) const;

    ShopRewardLinks m_links;
    PlayerInfoCollection& m_players;
    Varn::UtfString m_unlockAll;
    std::unique_ptr<ShopListener> m_listener;
    Varn::Cms::Node& m_sender;
    const Varn::ControllerId& m_lastDevice;
    Varn::GuiTab* m_tab;
    Varn::IdString m_lastSubTab;
    Varn::GuiItem* m_shownInfo;
    Varn::Vector<Varn::UtfString> m_recommended;
    bool m_populated;
    bool m_linksLoaded;
    Varn::GuiGroup* m_threatGroup;
    Varn::GuiTextLine* m_points[4];
    ScreenPlayersLock m_lock;
};
} // namespace Tarvik
