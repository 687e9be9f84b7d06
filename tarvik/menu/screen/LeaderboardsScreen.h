#pragma once
// The online leaderboard of one mission: the player picks a campaign and a
// mission, and the screen shows three views of that mission's board in ten
// rows each: the best entries, the entries around the player and the
// player's friends. A popup covers the screen while the views load; a
// failed or unavailable view shows the platform's error popup. Pressing a
// row opens the platform's profile page of that user.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/UserNames.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <cstdint>
#include <functional>

namespace Varn
{
class GuiItem;
class Leaderboards;
class PopupAsyncResult;
struct LeaderboardEntry;
} // namespace Varn

namespace Tarvik
{
class LeaderboardsScreen;

class CampaignListener : public Varn::GuiButtonEventListener
{
public:
    explicit CampaignListener(LeaderboardsScreen* screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;

private:
    LeaderboardsScreen* m_screen;
};

class MapListener : public Varn::GuiButtonEventListener
{
public:
    explicit MapListener(LeaderboardsScreen* screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;

private:
    LeaderboardsScreen* m_screen;
};

// A row keeps its state when pressed: the press only opens the profile.
class UserListener : public Varn::GuiButtonEventListener
{
public:
    explicit UserListener(LeaderboardsScreen* screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    LeaderboardsScreen* m_screen;
};

class LeaderboardsScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;
    static constexpr int32_t ROWS = 10;

    explicit LeaderboardsScreen(PlayerInfoCollection& players);

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;

    void SelectCampaign(const Varn::UtfString& campaign);
    void SelectMap(const Varn::UtfString& mission, bool skipWhenUnchanged);
    void OnUserPressed(const Varn::UtfString& button);

    const Varn::UtfString& GetCurrentCampaign() const { return m_currentCampaign; }
    const Varn::UtfString& GetCurrentMap() const { return m_currentMap; }
    const Varn::Vector<Varn::UtfString>& GetCampaigns() const { return m_campaigns; }
    bool IsLoading() const { return m_loading; }
    int32_t GetLoadingPopup() const { return m_loadingPopup; }

protected:
    // The platform's service; null when there is none.
    virtual Varn::Leaderboards* GetLeaderboards() const;
    // The font resources' names and their glyphs.
    virtual Varn::Vector<Varn::UtfString> GetFontNames() const;
    virtual bool FontHasGlyph(const Varn::UtfString& font, uint32_t codePoint) const;
    // The popups; the loading popup's id, -1 when none could open.
    virtual int32_t OpenLoadingPopup();
    virtual void ClosePopup(int32_t id);
    virtual void ShowErrorPopup(const char* content);

private:
    struct ShownUser
    {
        Varn::UtfString userText;
        uint64_t userId = 0;
    };
    void BuildCampaignList();
    void SetupRows(const char* list, const char* buttonFormat, const char* textPrefix);
    void ClearRows(const char* list, const char* variableFormat);
    void FillRows(const char* list, const char* variableFormat, const Varn::LeaderboardEntry* entries,
                  uint32_t count);
    Varn::GuiNavNode* RowNode(const char* list, const Varn::UtfString& button) const;
    void CloseLoadingPopup();

    Varn::UtfString m_currentMap;
    Varn::UtfString m_currentCampaign;
    MapListener m_mapListener;
    CampaignListener m_campaignListener;
    UserListener m_userListener;
    Varn::GuiItem* m_sync;
    PlayerInfoCollection& m_players;
    Varn::Vector<int32_t> m_viewKinds;
    Varn::Map<Varn::UtfString, ShownUser> m_users;
    Varn::Map<Varn::UtfString, Varn::UtfString> m_rows;
    bool m_loading;
    int32_t m_loadingPopup;
    // The loading popup's answer: a press leaves the screen.
    Varn::SharedPtr<Varn::PopupAsyncResult> m_loadingAnswer;
    bool m_viewFilled[3];
    Varn::Vector<Varn::UtfString> m_campaigns;
    Varn::User m_leadUser;
};
} // namespace Tarvik
