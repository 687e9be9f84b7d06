// Custom scenarios over the local store and its workshop service, with the
// catalogue of tests/data/workshop: items 7001 (one player, not installed,
// score 0.8), 7002 (co-op, not installed, newest) and 7003 (one player,
// installed). An installed item's folder is "mounted" by reading its campaign
// file into the campaign database, as the game's file system does.
#include <gtest/gtest.h>

#include "support/RecordingPopups.h"
#include "support/TestEnv.h"
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/menu/screen/CustomScenario.h"
#include "varn/base/Errors.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/user/WorkshopItemDescription.h"
#include "varn/user/steam/WorkshopSteam.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using VarnTest::MissionMenusHarness;

constexpr uint32_t APP_ID = 731200;

class CountingWorkshop : public Varn::WorkshopSteam
{
public:
    CountingWorkshop() : Varn::WorkshopSteam(APP_ID) {}
    void SearchItems(Varn::UtfString tag, uint32_t kind, SearchDoneCallback callback) override
    {
        searches.push_back(kind);
        Varn::WorkshopSteam::SearchItems(tag, kind, std::move(callback));
    }
    void UnsubscribeItem(uint64_t id) override
    {
        unsubscribed.push_back(id);
        Varn::WorkshopSteam::UnsubscribeItem(id);
    }
    std::vector<uint32_t> searches;
    std::vector<uint64_t> unsubscribed;
};

class TestScenario : public Tarvik::CustomScenario
{
public:
    TestScenario(Tarvik::MenuState& state, Tarvik::PlayerInfoCollection& players, Varn::Workshop& workshop)
        : Tarvik::CustomScenario(state, players), m_workshop(workshop)
    {
    }
    std::vector<std::string> m_previews;

protected:
    Varn::Workshop* GetWorkshop() const override { return &m_workshop; }
    void MakePreviewMaterial(const Varn::UtfString& material, const Varn::UtfString& texture,
                             const Varn::WorkshopItemDescription& item) override
    {
        m_previews.push_back(std::string(material.c_str()) + " " + texture.c_str() + " " +
                             std::to_string(item.previewSize));
    }

private:
    Varn::Workshop& m_workshop;
};

class CustomScenarioTest : public MissionMenusHarness
{
protected:
    CustomScenarioTest()
        : m_directory(VarnTest::MakeTempDir("workshop")), m_store(APP_ID, m_directory.c_str())
    {
        std::filesystem::copy(VarnTest::MenuFixturePath("workshop"), m_directory,
                              std::filesystem::copy_options::recursive);
        for (const char* file : {"gui/menu/workshop.gui", "gui/menu/player_select.gui"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, ReadFile(VarnTest::GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        Varn::GuiManager::Instance()->SetPopupManager(&m_popups);
        Varn::Dictionary::CreateInstance();
        Varn::StoreClient::Install(&m_store);
        m_workshop.reset(new CountingWorkshop());
        m_workshop->ScanSubscribedItems([this](const Varn::UtfString& folder) { Mount(folder.c_str()); });
        for (const char* name : {"gui/menu/shop", "gui/menu/player_select", "gui/menu/main_menu"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_screen = Varn::MakeShared<TestScenario>(m_state, m_players, *m_workshop);
        m_router.RegisterNode(m_screen.get());
    }
    ~CustomScenarioTest() override
    {
        CloseMenu();
        m_router.UnregisterNode(m_screen.get());
        m_workshop.reset();
        Varn::StoreClient::Install(nullptr);
        Varn::Dictionary::DestroyInstance();
        Varn::GuiManager::Instance()->SetPopupManager(nullptr);
    }

    // The file system's part: the item's campaign joins the database as user content.
    void Mount(const std::string& folder)
    {
        m_mounted.push_back(folder);
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/scripts/campaigns"))
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, ReadFile(entry.path().string()));
            Tarvik::CampaignFlow flow;
            ASSERT_TRUE(Tarvik::ReadCampaignFile(stream, entry.path().c_str(), flow));
            flow.is_user_content = true;
            AddFlow(flow);
        }
    }

    // Updates of the platform, the menu and the router.
    void Pump(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_store.RunCallbacks();
            m_workshop->Update();
            Step(*m_menu);
            m_router.Update(0.0f);
        }
    }
    TestScenario& Enter()
    {
        if (m_menu->FindScreen(Varn::IdString(m_screen->GetName())) == nullptr)
            m_menu->AddScreen(m_screen);
        m_menu->ShowScreen(m_screen->GetName());
        Pump(8);
        EXPECT_EQ(Current(*m_menu), Tarvik::CustomScenario::NAME);
        return *m_screen;
    }
    Varn::GuiScrollList* MainList() const
    {
        return dynamic_cast<Varn::GuiScrollList*>(m_screen->GetNavNode(Varn::IdString("scroll_main_list")));
    }
    std::string Rows() const
    {
        std::string rows;
        for (const Varn::UtfString& name : MainList()->GetItemNames())
            rows += (rows.empty() ? "" : " ") + std::string(name.c_str());
        return rows;
    }
    const Varn::GuiItem* RowItem(const char* row, const char* child) const
    {
        return MainList()->GetContentGroup().GetItem(Varn::UtfString(row) + "." + child);
    }
    std::string RowText(const char* row, const char* child) const
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(RowItem(row, child));
        return text != nullptr ? text->GetContent().c_str() : "missing";
    }
    bool RowShown(const char* row, const char* child) const
    {
        const Varn::GuiItem* item = RowItem(row, child);
        return item != nullptr && item->IsVisible();
    }
    std::string InfoText() const
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(
            m_screen->GetRoot()->GetItem("scroll_main_list.mission_info.info"));
        return text != nullptr ? text->GetContent().c_str() : "missing";
    }
    // A toggle switched on by the player.
    void Toggle(const char* node)
    {
        auto* toggle = dynamic_cast<Varn::GuiButtonNode*>(m_screen->GetNavNode(Varn::IdString(node)));
        ASSERT_NE(toggle, nullptr) << node;
        toggle->SetActive(true);
        Pump(8);
    }
    void Answer(const char* button)
    {
        ASSERT_FALSE(m_popups.m_shown.empty());
        m_popups.m_shown.back().GetAsyncResult()->SetAnswer(Varn::IdString(button).GetValue());
        Pump(3);
    }
    void LeadWithProgress(const char* campaign, const char* inProgress)
    {
        Lead(campaign, {{"sample", false}}, inProgress);
    }

    std::string m_directory;
    Varn::LocalStore m_store;
    std::unique_ptr<CountingWorkshop> m_workshop;
    VarnTest::RecordingPopups m_popups;
    Varn::SharedPtr<TestScenario> m_screen;
    std::vector<std::string> m_mounted;
};

TEST_F(CustomScenarioTest, EnteringKeepsOnlyTheLeaderAndPicksTheModeFromWhoWasThere)
{
    EXPECT_EQ(std::vector<std::string>{m_directory + "/installed/7003"}, m_mounted);
    for (const bool two : {false, true})
    {
        ClearPlayers();
        AddLeadingPlayer(Player("lead", true));
        if (two)
        {
            m_players.Lock();
            m_players.AddPlayer(Player("second", false));
            m_players.Unlock();
        }
        TestScenario& screen = Enter();
        m_players.Lock();
        EXPECT_EQ(1u, m_players.GetCount());
        m_players.Unlock();
        EXPECT_EQ(two ? "COMMON_coop" : "COMMON_singleplayer", std::string(screen.GetChosenMode().c_str()));
        EXPECT_EQ(screen.GetChosenMode(), screen.GetEffectiveMode());
        CloseMenu();
    }
}

TEST_F(CustomScenarioTest, SearchesListTheWorkshopInItsOrderAndOneToggleStartsOneSearch)
{
    AddLeadingPlayer(Player("lead", true));
    const bool logsWere = Varn::enable_logs;
    Varn::enable_logs = true;
    const std::string before = VarnTest::LogText();
    TestScenario& screen = Enter();
    Varn::enable_logs = logsWere;
    // The first update brings back "top".
    EXPECT_EQ(std::vector<uint32_t>{0}, m_workshop->searches);
    EXPECT_EQ("7001 7003 7002", Rows());
    // The list, selected on entry, waits empty for the search without
    // looking for a row to select, and takes the first row once it comes.
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(std::string::npos, log.find("Unable to select any navigation node!")) << log;
    ASSERT_NE(nullptr, MainList()->GetListMachine());
    ASSERT_NE(nullptr, MainList()->GetListMachine()->GetSelectedNode());
    EXPECT_EQ("7001", std::string(MainList()->GetListMachine()->GetSelectedNode()->GetName().c_str()));
    EXPECT_EQ("Ana", RowText("7001", "author"));
    EXPECT_EQ("12", RowText("7001", "downloads"));
    EXPECT_EQ("sample", RowText("7002", "map"));
    EXPECT_TRUE(RowShown("7003", "subscribed"));
    EXPECT_FALSE(RowShown("7001", "subscribed"));
    EXPECT_FALSE(RowShown("7003", "in_progress"));
    EXPECT_EQ("7001", std::string(screen.GetShownEntry().c_str()));
    EXPECT_EQ(
        std::vector<std::string>{"hud/minimaps/7001 7001 " +
                                 std::to_string(ReadFile(m_directory + "/workshop/7001/preview.png").size())},
        screen.m_previews);

    Toggle("b2.newest");
    EXPECT_EQ("7002 7001 7003", Rows());
    EXPECT_FALSE(Visible(screen, "sync"));
    // Pressed again, the toggle goes off and the next update switches it
    // back on: the same type starts nothing.
    auto* newest = dynamic_cast<Varn::GuiButtonNode*>(screen.GetNavNode(Varn::IdString("b2.newest")));
    newest->SetActive(false);
    Pump(8);
    EXPECT_TRUE(newest->IsActive());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), m_workshop->searches);
    EXPECT_EQ("7002 7001 7003", Rows());
}

TEST_F(CustomScenarioTest, TheInstalledListHoldsOneMissionUserCampaignsOfTheChosenMode)
{
    Tarvik::CampaignFlow coop = SixMissions("7002_multiplayer");
    coop.MissionInfos.resize(1);
    coop.is_user_content = true;
    AddFlow(coop);
    // Known to the workshop (searched), but two missions: never a scenario.
    Tarvik::CampaignFlow twoMissions = SixMissions("7001");
    twoMissions.MissionInfos.resize(2);
    twoMissions.is_user_content = true;
    AddFlow(twoMissions);
    // The one-player scenario has a mission in progress.
    LeadWithProgress("7003", "sample");
    TestScenario& screen = Enter();
    const struct
    {
        const char* mode;
        const char* rows;
        const char* author;
        const char* map;
        const char* size;
        bool inProgress;
    } cases[] = {{"COMMON_singleplayer", "7003", "Cleo", "7003", "0.00MB", true},
                 {"COMMON_coop", "7002_multiplayer", "Ben", "7002", "0.00MB", false}};
    for (const auto& c : cases)
    {
        screen.ChooseMode(c.mode);
        Pump(1);
        // "top" first, so that the co-op item is known from a search.
        Toggle("b1.top");
        Toggle("b3.subscribed");
        EXPECT_EQ(c.rows, Rows()) << c.mode;
        EXPECT_EQ(c.author, RowText(c.rows, "author")) << c.mode;
        EXPECT_EQ(c.map, RowText(c.rows, "map")) << c.mode;
        EXPECT_EQ(c.size, RowText(c.rows, "size")) << c.mode;
        EXPECT_EQ(c.inProgress, RowShown(c.rows, "in_progress")) << c.mode;
        EXPECT_FALSE(Visible(screen, "scroll_main_list.background.no_items"));
        EXPECT_FALSE(Visible(screen, "sync"));
    }
    // Nothing installed for the mode: the list says so.
    Tarvik::CampaignsDb::DestroyInstance();
    Tarvik::CampaignsDb::CreateInstance();
    Toggle("b1.top");
    Toggle("b3.subscribed");
    EXPECT_EQ("", Rows());
    EXPECT_TRUE(Visible(screen, "scroll_main_list.background.no_items"));
    EXPECT_EQ("", InfoText());
}

TEST_F(CustomScenarioTest, AnEntryNotInstalledDownloadsWithItsProgressThenGoesToTheShop)
{
    // Large enough to take several updates to copy.
    ASSERT_TRUE(VarnTest::WriteFile(m_directory + "/workshop/7001/maps/padding.txt",
                                    std::string(3 * Varn::LocalStore::COPY_BYTES_PER_UPDATE, 'p')));
    AddLeadingPlayer(Player("lead", true));
    TestScenario& screen = Enter();
    ASSERT_EQ("7001 7003 7002", Rows());
    Press(screen, *MainList()->GetListMachine(), "7001");
    ASSERT_EQ(1u, m_popups.m_shown.size());
    EXPECT_EQ("gui/popup/popup_template_1button_cancel", std::string(m_popups.m_shown[0].m_template.c_str()));
    EXPECT_EQ("gui/popup/workshop_downloading", std::string(m_popups.m_shown[0].m_content.c_str()));
    EXPECT_EQ("7001", std::string(screen.GetPendingDownload().c_str()));
    EXPECT_EQ("0.19", std::string(Varn::Dictionary::Instance()->GetVariable("downloading_total").c_str()));
    EXPECT_EQ("0.00", std::string(Varn::Dictionary::Instance()->GetVariable("downloading_current").c_str()));
    for (int i = 0; i < 20 && Current(*m_menu) != "gui/menu/shop"; ++i)
        Pump(1);
    EXPECT_EQ("gui/menu/shop", Current(*m_menu));
    EXPECT_EQ(std::vector<int32_t>{m_popups.m_shown[0].m_id}, m_popups.m_closed);
    EXPECT_FALSE(screen.IsDownloadPopupOpen());
    EXPECT_EQ(m_directory + "/installed/7001", m_mounted.back());
    const Tarvik::PlayerInfo lead = Leading();
    EXPECT_EQ("7001", std::string(lead.GetCurrentCampaignName().c_str()));
    EXPECT_EQ("sample", std::string(lead.GetCurrentMissionName().c_str()));
    ASSERT_NE(nullptr, lead.GetCampaignProgress("7001"));
    EXPECT_EQ(screen.GetChosenDifficulty(), lead.GetCampaignProgress("7001")->difficulty);
}

TEST_F(CustomScenarioTest, CancellingTheDownloadUnsubscribesAndChangesNothingElse)
{
    ASSERT_TRUE(VarnTest::WriteFile(m_directory + "/workshop/7002/maps/padding.txt",
                                    std::string(8 * Varn::LocalStore::COPY_BYTES_PER_UPDATE, 'p')));
    AddLeadingPlayer(Player("lead", true));
    TestScenario& screen = Enter();
    screen.ChooseMode("COMMON_coop");
    const std::string rows = Rows();
    screen.SelectScenario("7002");
    Pump(1);
    ASSERT_TRUE(screen.IsDownloadPopupOpen());
    Answer("button_ok");
    EXPECT_FALSE(screen.IsDownloadPopupOpen());
    EXPECT_EQ(std::vector<uint64_t>{7002}, m_workshop->unsubscribed);
    EXPECT_EQ(0u, m_store.GetItemState(7002));
    Pump(10);
    EXPECT_EQ(Current(*m_menu), Tarvik::CustomScenario::NAME);
    EXPECT_EQ(rows, Rows());
    EXPECT_EQ(nullptr, Tarvik::CampaignsDb::Instance()->FindCampaignFlow("7002_multiplayer"));
}

// Pressing an installed scenario: straight on without a mission in progress,
// else the restart question first.
TEST_F(CustomScenarioTest, AnInstalledEntryGoesOnOrAsksToRestartByModeAndAnswer)
{
    const struct
    {
        const char* mode;
        const char* inProgress;
        const char* answer;
        const char* screen;
        const char* sent;
        const char* missionInProgressAfter;
    } cases[] = {
        {"COMMON_singleplayer", nullptr, nullptr, "gui/menu/shop", "", "NO_MISSION_IN_PROGRESS"},
        {"COMMON_singleplayer", "sample", "button_yes", "gui/menu/workshop", "gameplay 1 sample 7003",
         "sample"},
        {"COMMON_singleplayer", "sample", "button_no", "gui/menu/shop", "", "sample"},
        {"COMMON_coop", nullptr, nullptr, "gui/menu/player_select", "", "NO_MISSION_IN_PROGRESS"},
        {"COMMON_coop", "sample", "button_yes", "gui/menu/player_select", "", "sample"},
        {"COMMON_coop", "sample", "button_no", "gui/menu/player_select", "", "NO_MISSION_IN_PROGRESS"},
    };
    for (const auto& c : cases)
    {
        const std::string label = std::string(c.mode) + (c.answer != nullptr ? c.answer : " none");
        ClearPlayers();
        m_sent.clear();
        m_popups.m_shown.clear();
        LeadWithProgress("7003", c.inProgress);
        TestScenario& screen = Enter();
        screen.ChooseMode(c.mode);
        Pump(1);
        screen.SelectScenario("7003");
        Pump(2);
        if (c.answer != nullptr)
        {
            ASSERT_EQ(1u, m_popups.m_shown.size()) << label;
            EXPECT_EQ("gui/popup/custom_content_restart", std::string(m_popups.m_shown[0].m_content.c_str()));
            Answer(c.answer);
        }
        else
            EXPECT_TRUE(m_popups.m_shown.empty()) << label;
        EXPECT_EQ(c.screen, Current(*m_menu)) << label;
        EXPECT_EQ(c.sent, m_sent.empty() ? std::string() : m_sent.back()) << label;
        const Tarvik::PlayerInfo lead = Leading();
        ASSERT_NE(nullptr, lead.GetCampaignProgress("7003")) << label;
        EXPECT_EQ(c.missionInProgressAfter,
                  std::string(lead.GetCampaignProgress("7003")->missionInProgress.c_str()))
            << label;
        CloseMenu();
    }
}

TEST_F(CustomScenarioTest, ADifficultyIsKeptOnlyForAShownScenarioWithProgress)
{
    AddLeadingPlayer(Player("lead", true));
    TestScenario& screen = Enter();
    // 7001 is shown and has no progress: only the choice changes.
    screen.SelectDifficulty("hard");
    EXPECT_EQ("hard", std::string(screen.GetChosenDifficulty().c_str()));
    EXPECT_EQ(nullptr, Leading().GetCampaignProgress("7001"));

    ClearPlayers();
    LeadWithProgress("7003", "sample");
    screen.ShowMissionInfo("7003", "7003");
    screen.SelectDifficulty("easy");
    EXPECT_EQ("easy", std::string(Leading().GetCampaignProgress("7003")->difficulty.c_str()));
    // Shown again, the saved one comes back as the choice.
    screen.SelectDifficulty("hard");
    screen.ShowSavedDifficulty("7003");
    EXPECT_EQ("hard", std::string(screen.GetChosenDifficulty().c_str()));
    EXPECT_EQ("The outpost at night.", InfoText());
}

TEST_F(CustomScenarioTest, NamesThatAreNoItemFindNothing)
{
    Enter();
    for (const char* name : {"", "main_story", "12abc", "_multiplayer", "99999999999999999999999", "7003"})
    {
        const bool found = Tarvik::CustomScenario::FindWorkshopItem(m_workshop.get(), name) != nullptr;
        EXPECT_EQ(std::string(name) == "7003", found) << name;
    }
    EXPECT_NE(nullptr, Tarvik::CustomScenario::FindWorkshopItem(m_workshop.get(), "7003_multiplayer"));
    EXPECT_EQ("7003", std::string(Tarvik::CustomScenario::BaseName("7003_multiplayer_x").c_str()));
}
} // namespace
