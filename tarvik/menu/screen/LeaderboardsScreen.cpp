#include "tarvik/menu/screen/LeaderboardsScreen.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/UserNames.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/PopupManager.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/Leaderboards.h"
#include "varn/user/UserServices.h"

#include <algorithm>

namespace Tarvik
{
const char* const LeaderboardsScreen::NAME = "gui/menu/leaderboards";

namespace
{
const char* const BOARDS_TOTAL = "leaderboards_total_entries";
const char* const BOARDS_ROW_TEMPLATE = "top_10_group.mask.content_group.button_0";

// The three views, in the order they are requested and checked.
struct BoardsView
{
    int32_t kind;
    int32_t flag;
    const char* list;
    const char* buttonFormat;
    const char* textPrefix;
    const char* variableFormat;
};
const BoardsView BOARDS_VIEWS[] = {
    {Varn::LEADERBOARD_VIEW_GLOBAL, 0, "top_10_group", "top10_%u", "gui/menu/leaderboards/top_10_",
     "leaderboards_top_10_%u"},
    {Varn::LEADERBOARD_VIEW_FRIENDS, 2, "friends_group", "friends_%u", "gui/menu/leaderboards/friends_",
     "leaderboards_friends_%u"},
    {Varn::LEADERBOARD_VIEW_AROUND_USER, 1, "nearby_group", "nearby_%u", "gui/menu/leaderboards/nearby_",
     "leaderboards_nearby_%u"},
};

const char* const BOARDS_LISTED_CAMPAIGNS[] = {"main_survival", "main_survival_multiplayer", "dlc_1",
                                               "dlc_1_multiplayer", "dlc_2", "dlc_2_multiplayer",
                                               "dlc_3", "dlc_3_multiplayer"};

void BoardsDefine(const Varn::UtfString& name, const Varn::UtfString& value)
{
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
        dictionary->SetOrAddVariable(name, value);
}

Varn::UtfString BoardsName(const char* format, uint32_t number)
{
    return Varn::UtfString::Format(format, number);
}

} // namespace

void CampaignListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (selected && m_screen != nullptr)
        m_screen->SelectCampaign(node.GetItem().GetName());
}

void MapListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (selected && m_screen != nullptr)
        m_screen->SelectMap(node.GetItem().GetName(), true);
}

bool UserListener::OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device)
{
    (void)targetState;
    (void)device;
    if (m_screen != nullptr)
        m_screen->OnUserPressed(node.GetItem().GetName());
    return false;
}

LeaderboardsScreen::LeaderboardsScreen(PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_currentMap("error"), m_currentCampaign("error"), m_mapListener(this),
      m_campaignListener(this), m_userListener(this), m_sync(nullptr), m_players(players),
      m_viewKinds{Varn::LEADERBOARD_VIEW_GLOBAL, Varn::LEADERBOARD_VIEW_FRIENDS, Varn::LEADERBOARD_VIEW_AROUND_USER},
      m_loading(true), m_loadingPopup(-1), m_viewFilled{false, false, false}
{
}

Varn::Leaderboards* LeaderboardsScreen::GetLeaderboards() const
{
    return Varn::UserServices::GetLeaderboards();
}

Varn::Vector<Varn::UtfString> LeaderboardsScreen::GetFontNames() const
{
    Varn::Vector<Varn::UtfString> names;
    if (const Varn::FontManager* fonts = Varn::FontManager::GetInstance())
        fonts->GetResourceNames(names);
    return names;
}

bool LeaderboardsScreen::FontHasGlyph(const Varn::UtfString& font, uint32_t codePoint) const
{
    const Varn::FontManager* fonts = Varn::FontManager::GetInstance();
    const Varn::IntrusivePtr<Varn::Font> found =
        fonts != nullptr ? fonts->FindFont(Varn::ResourceManager::MakeHandle(font)) : Varn::IntrusivePtr<Varn::Font>();
    const std::shared_ptr<const Varn::FontGlyphSnapshot> glyphs = found ? found->GetGlyphSnapshot() : nullptr;
    return glyphs != nullptr && glyphs->Find(codePoint) != nullptr;
}

int32_t LeaderboardsScreen::OpenLoadingPopup()
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (gui == nullptr)
        return -1;
    const Varn::PopupDesc popup =
        gui->ShowPopup("gui/popup/popup_template_1button_hidden", "gui/popup/loading_leaderboards", true);
    if (Varn::SharedPtr<Varn::PopupAsyncResult> result = popup.GetAsyncResult())
        m_loadingAnswer = result;
    return popup.m_id;
}

void LeaderboardsScreen::ClosePopup(int32_t id)
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->ClosePopup(id);
}

void LeaderboardsScreen::ShowErrorPopup(const char* content)
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->ShowPopup("gui/popup/popup_template_1button", content, true);
}

void LeaderboardsScreen::CloseLoadingPopup()
{
    if (m_loadingPopup >= 0)
        ClosePopup(m_loadingPopup);
    m_loadingPopup = -1;
    m_loadingAnswer.Reset();
    if (m_sync != nullptr)
        m_sync->SetVisible(false);
}

void LeaderboardsScreen::BuildCampaignList()
{
    m_campaigns.clear();
    m_campaigns.push_back("main_story");
    m_campaigns.push_back("main_story_multiplayer");
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    if (campaigns == nullptr)
        return;
    for (const char* name : BOARDS_LISTED_CAMPAIGNS)
        if (campaigns->GetCampaignFlow(name) != nullptr)
            m_campaigns.push_back(name);
    for (const CampaignFlow* flow : campaigns->GetFlows())
        if (flow != nullptr && std::find(m_campaigns.begin(), m_campaigns.end(), flow->campaign_name) == m_campaigns.end())
            m_campaigns.push_back(flow->campaign_name);
}

Varn::GuiNavNode* LeaderboardsScreen::RowNode(const char* list, const Varn::UtfString& button) const
{
    auto* scroll = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(list)));
    Varn::GuiNavMachine* machine = scroll != nullptr ? scroll->GetListMachine() : nullptr;
    return machine != nullptr ? machine->FindNode(button) : nullptr;
}

void LeaderboardsScreen::OnEnter()
{
    for (bool& filled : m_viewFilled)
        filled = false;
    m_currentMap = "error";
    m_currentCampaign = "error";
    m_sync = GetRoot() != nullptr ? GetRoot()->GetItem("sync") : nullptr;

    BuildCampaignList();
    if (auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("campaigns"))))
        if (const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, "campaigns.mask.content_group.button_0"))
        {
            list->SetItems(m_campaigns, m_campaigns, Varn::GuiScrollList::Template{0, button});
            for (const Varn::UtfString& campaign : m_campaigns)
                if (Varn::GuiNavNode* node = RowNode("campaigns", campaign))
                    node->SetListener(&m_campaignListener);
        }

    m_rows.clear();
    const Varn::GuiGroupDef* row = FindScreenGroupDef(NAME, BOARDS_ROW_TEMPLATE);
    for (const BoardsView& view : BOARDS_VIEWS)
    {
        Varn::Vector<Varn::UtfString> buttons;
        for (uint32_t n = 1; n <= ROWS; ++n)
        {
            buttons.push_back(BoardsName(view.buttonFormat, n));
            m_rows[buttons.back()] = BoardsName(view.variableFormat, n - 1);
        }
        if (auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(view.list))))
            if (row != nullptr)
                list->SetItems(buttons, buttons, Varn::GuiScrollList::Template{0, row});
        SetupRows(view.list, view.buttonFormat, view.textPrefix);
    }

    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
    const Varn::UtfString mission = leading != nullptr ? leading->GetCurrentMissionName() : Varn::UtfString();
    m_players.Unlock();

    if (std::find(m_campaigns.begin(), m_campaigns.end(), campaign) == m_campaigns.end())
    {
        SelectCampaign(m_campaigns.front());
        return;
    }
    if (auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("campaigns"))))
        list->ScrollTo(campaign);
    SelectCampaign(campaign);
    if (!mission.empty() && mission != NO_MISSION_IN_PROGRESS)
    {
        if (auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("maps"))))
            list->ScrollTo(mission);
        SelectMap(mission, true);
    }
}

void LeaderboardsScreen::SetupRows(const char* list, const char* buttonFormat, const char* textPrefix)
{
    for (uint32_t n = 1; n <= ROWS; ++n)
    {
        Varn::GuiNavNode* node = RowNode(list, BoardsName(buttonFormat, n));
        if (node == nullptr)
            continue;
        node->SetListener(&m_userListener);
        const Varn::UtfString text = Varn::UtfString(textPrefix) + Varn::UtfString::Format("%u", n);
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        {
            const auto set = [&node, &state](const char* child, const Varn::UtfString& id)
            {
                if (auto* line = dynamic_cast<Varn::GuiTextLine*>(node->GetItem().GetItem(state + "." + child)))
                    line->SetText(id);
            };
            set("label", text);
            set("number", text + "_number");
            set("points", text + "_points");
        }
    }
}

void LeaderboardsScreen::SelectCampaign(const Varn::UtfString& campaign)
{
    if (campaign == m_currentCampaign)
        return;
    m_currentCampaign = campaign;
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    Varn::Vector<Varn::UtfString> missions;
    if (flow != nullptr)
        for (const MissionRule* rule : flow->GetMissionsInOrder())
            missions.push_back(rule->name);
    auto* maps = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("maps")));
    if (maps != nullptr)
    {
        maps->GetItem().SetVisible(flow == nullptr || !flow->is_user_content);
        if (const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, "maps.mask.content_group.button_0"))
        {
            maps->SetItems(missions, missions, Varn::GuiScrollList::Template{0, button});
            for (const Varn::UtfString& mission : missions)
                if (Varn::GuiNavNode* node = RowNode("maps", mission))
                    node->SetListener(&m_mapListener);
        }
    }
    if (!missions.empty())
        SelectMap(missions.front(), false);
}

void LeaderboardsScreen::SelectMap(const Varn::UtfString& mission, bool skipWhenUnchanged)
{
    if (mission == m_currentMap && skipWhenUnchanged)
        return;
    m_currentMap = mission;
    m_loading = true;
    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
        m_leadUser = leading->GetUser();
    m_players.Unlock();
    m_users.clear();

    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(m_currentCampaign) : nullptr;
    const MissionRule* rule = flow != nullptr ? flow->FindMissionRule(mission) : nullptr;
    Varn::Leaderboards* boards = GetLeaderboards();
    for (const BoardsView& view : BOARDS_VIEWS)
        ClearRows(view.list, view.variableFormat);
    // Without a board there is nothing to wait for.
    if (rule == nullptr || boards == nullptr)
    {
        m_loading = false;
        CloseLoadingPopup();
        return;
    }
    if (m_loadingPopup < 0)
        m_loadingPopup = OpenLoadingPopup();
    for (int32_t kind : m_viewKinds)
        boards->RequestScores(rule->GetLeaderboardName(), kind);
    for (bool& filled : m_viewFilled)
        filled = false;
    if (m_sync != nullptr)
        m_sync->SetVisible(true);
    BoardsDefine(BOARDS_TOTAL, "-");
}

void LeaderboardsScreen::ClearRows(const char* list, const char* variableFormat)
{
    for (uint32_t k = 0; k < ROWS; ++k)
    {
        const Varn::UtfString variable = BoardsName(variableFormat, k);
        for (const auto& row : m_rows)
            if (row.second == variable)
                if (auto* node = dynamic_cast<Varn::GuiButtonNode*>(RowNode(list, row.first)))
                    node->SetActive(false);
        BoardsDefine(variable, "");
        BoardsDefine(variable + "_number", "");
        BoardsDefine(variable + "_points", "");
    }
    BoardsDefine(BOARDS_TOTAL, "0");
}

void LeaderboardsScreen::FillRows(const char* list, const char* variableFormat, const Varn::LeaderboardEntry* entries,
                                  uint32_t count)
{
    Varn::UtfString variant;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("variant", variant, "");
    const Varn::Vector<Varn::UtfString> fonts = OrderUserNameFonts(GetFontNames(), variant == "china");
    const auto hasGlyph = [this](const Varn::UtfString& font, uint32_t code) { return FontHasGlyph(font, code); };
    count = std::min<uint32_t>(count, ROWS);
    for (uint32_t k = 0; entries != nullptr && k < count; ++k)
    {
        const Varn::LeaderboardEntry& entry = entries[k];
        const Varn::UtfString variable = BoardsName(variableFormat, k);
        for (const auto& row : m_rows)
            if (row.second == variable)
                if (auto* node = dynamic_cast<Varn::GuiButtonNode*>(RowNode(list, row.first)))
                    node->SetActive(entry.isLocalUser);
        m_users[variable] = ShownUser{entry.userText, entry.userId};
        BoardsDefine(variable, FormatUserName(entry.userName, fonts, hasGlyph));
        BoardsDefine(variable + "_number", Varn::UtfString::Format("%u", static_cast<uint32_t>(entry.rank)));
        BoardsDefine(variable + "_points", Varn::UtfString::Format("%lld", static_cast<long long>(entry.score)));
    }
}

void LeaderboardsScreen::OnUpdate(float dt, const Varn::GuiTransformList& view)
{
    (void)dt;
    (void)view;
    // Answering the loading popup leaves the screen.
    if (m_loadingAnswer && m_loadingAnswer->GetState() == Varn::PopupAsyncResult::STATE_ANSWERED)
    {
        m_loadingAnswer.Reset();
        m_loadingPopup = -1;
        if (GetMenu() != nullptr)
            GetMenu()->Back();
        return;
    }
    Varn::Leaderboards* boards = GetLeaderboards();
    if (boards == nullptr)
        return;
    const int32_t state = boards->GetState();
    if (m_loading)
        for (int32_t kind : m_viewKinds)
        {
            const int32_t request = boards->GetRequestState(kind);
            // A view that is not available failed as much as a download
            // that failed: either way it never arrives.
            if (request == Varn::LEADERBOARD_STATE_FAILED || request == Varn::LEADERBOARD_STATE_NOT_FOUND ||
                state == Varn::LEADERBOARD_STATE_NOT_FOUND)
            {
                const int32_t platform = TarvikApp::GetPlatform();
                if (platform == 0 || platform == 1)
                    ShowErrorPopup("gui/popup/error_retrieving_leaderboards");
                else if (platform == 5)
                    ShowErrorPopup("gui/popup/error_retrieving_leaderboards_psn");
                else if (platform == 2)
                    ShowErrorPopup("gui/popup/error_retrieving_leaderboards_xbox");
                m_loading = false;
                CloseLoadingPopup();
                break;
            }
        }
    for (const BoardsView& each : BOARDS_VIEWS)
    {
        if (m_viewFilled[each.flag] || state == Varn::LEADERBOARD_STATE_NOT_FOUND ||
            boards->GetRequestState(each.kind) != Varn::LEADERBOARD_STATE_READY)
            continue;
        FillRows(each.list, each.variableFormat, boards->GetEntries(each.kind), boards->GetEntryCount(each.kind));
        m_viewFilled[each.flag] = true;
        if (each.kind == Varn::LEADERBOARD_VIEW_GLOBAL)
            BoardsDefine(BOARDS_TOTAL, Varn::UtfString::Format("%u", boards->GetTotalEntryCount(0)));
    }
    if (m_viewFilled[0] && m_viewFilled[1] && m_viewFilled[2] && m_loadingPopup >= 0)
        CloseLoadingPopup();
}

void LeaderboardsScreen::OnUserPressed(const Varn::UtfString& button)
{
    const auto row = m_rows.find(button);
    if (row == m_rows.end())
        return;
    const auto user = m_users.find(row->second);
    Varn::Leaderboards* boards = GetLeaderboards();
    if (user == m_users.end() || boards == nullptr)
        return;
    boards->ShowUserProfile(user->second.userId, 0, user->second.userText);
}

void LeaderboardsScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE &&
        item->GetName() == "button_back" && GetMenu() != nullptr)
        GetMenu()->Back();
}

void LeaderboardsScreen::OnLeave()
{
    CloseLoadingPopup();
}
} // namespace Tarvik
