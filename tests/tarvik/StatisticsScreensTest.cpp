// The won mission's screens: the score rows and their two-phase count, the
// medal, the leaderboard footer against a scripted leaderboards service, the
// buttons' ways on, the detailed pages, and the cut and plain text of other
// players' names.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/menu/UserNames.h"
#include "tarvik/menu/screen/LeaderboardsScreen.h"
#include "tarvik/menu/screen/MoreStatisticsMenuScreen.h"
#include "tarvik/menu/screen/StatisticsMenuScreen.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/user/Leaderboards.h"
#include "varn/user/Workshop.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Tarvik::Statistics;
using Tarvik::StatisticsMenuScreen;

// A leaderboards service whose views answer what the test gives them.
class ScriptedLeaderboards : public Varn::Leaderboards
{
public:
    struct View
    {
        int32_t state = Varn::LEADERBOARD_STATE_NOTHING_REQUESTED;
        std::vector<Varn::LeaderboardEntry> entries;
    };

    void RequestFriendsScores(Varn::UtfString) override {}
    void CancelRequests() override {}
    void Update() override {}
    void RequestScores(Varn::UtfString name, int32_t view) override
    {
        requests.push_back(std::string(name.c_str()) + " " + std::to_string(view));
    }
    const Varn::LeaderboardEntry* GetEntries(int32_t view) override
    {
        return views[view].entries.empty() ? &Varn::LeaderboardEntry::Default() : views[view].entries.data();
    }
    void UploadScore(const Varn::User&, Varn::UtfString, int32_t, const Varn::LeaderboardScore*) override {}
    int32_t GetRequestState(int32_t view) override { return views[view].state; }
    int32_t GetState() override { return state; }
    void SetPlatformText(Varn::UtfString) override {}
    void ResetPlatformState() override {}
    uint32_t GetEntryCount(int32_t view) override { return static_cast<uint32_t>(views[view].entries.size()); }
    void ShowUserProfile(uint64_t id, int32_t, Varn::UtfString text) override
    {
        profiles.push_back(std::to_string(id) + " " + text.c_str());
    }
    uint32_t GetTotalEntryCount(int32_t) override { return total; }

    std::map<int32_t, View> views;
    int32_t state = 0;
    uint32_t total = 0;
    std::vector<std::string> requests;
    std::vector<std::string> profiles;
};

class ListedWorkshop : public Varn::Workshop
{
public:
    void Update() override {}
    void CreateItem(ItemCreatedCallback) override {}
    void ScanSubscribedItems(ItemInstalledCallback) override {}
    void AddSubscribedItem(uint64_t) override {}
    void SearchItems(Varn::UtfString, uint32_t, SearchDoneCallback) override {}
    void DownloadItem(uint64_t, DownloadedCallback) override {}
    void UnsubscribeItem(uint64_t) override {}
    void VoteItem(uint64_t, bool) override {}
    bool GetDownloadProgress(uint64_t, uint64_t*, uint64_t*) override { return false; }
};

class TestStatistics : public StatisticsMenuScreen
{
public:
    TestStatistics() : StatisticsMenuScreen(nullptr) {}

    Tarvik::PlayerInfo m_info;
    Statistics m_lead;
    Statistics m_second;
    bool m_twoPlayers = false;
    bool m_survival = false;
    ScriptedLeaderboards* m_boards = nullptr;
    Varn::Workshop* m_workshop = nullptr;

protected:
    bool ReadStandings(Standings& out) const override
    {
        out.leadInfo = m_info;
        out.lead = &m_lead;
        out.second = m_twoPlayers ? &m_second : nullptr;
        out.survival = m_survival;
        return true;
    }
    Varn::Leaderboards* GetLeaderboards() const override { return m_boards; }
    Varn::Workshop* GetWorkshop() const override { return m_workshop; }
};

// A mission's record: its figures, with the multiplier.
struct Played
{
    float coreHealth = 1.0f;
    float regeneration = 0.0f;
    float fighter = 0.0f;
    float ghost = 0.0f;
    uint32_t deaths = 0;
    uint32_t debris = 0;
    float multiplier = 1.0f;
    float score = 0.0f;
};

void Fill(Statistics& statistics, const Played& played)
{
    statistics = Statistics("m1");
    Tarvik::BuildingsStatistic& b = statistics.GetBuildingsStatistic();
    b.m_coreHealth = played.coreHealth;
    b.core_regeneration = played.regeneration;
    b.time_in_fighter = played.fighter;
    b.time_in_ghost = played.ghost;
    b.score_multiplier = played.multiplier;
    b.score = played.score;
    if (played.deaths != 0)
        statistics.AddPlayerDeath(played.deaths);
    if (played.debris != 0)
        statistics.AddDebrisCollect(played.debris);
}

Varn::LeaderboardEntry Entry(uint32_t rank, const char* name, int64_t score, bool own = false)
{
    Varn::LeaderboardEntry entry;
    entry.rank = static_cast<int32_t>(rank);
    entry.userName = name;
    entry.score = score;
    entry.isLocalUser = own;
    return entry;
}

class StatisticsScreenTest : public VarnTest::MissionMenusHarness
{
protected:
    StatisticsScreenTest()
    {
        // The game's styles: the grades, medals and the second player's
        // green are looked up by name.
        Varn::MemoryStream styles;
        VarnTest::FillMenuStream(styles, ReadFile(VarnTest::GameDataPath("gui/styles.kvp")));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        for (const char* file : {"gui/menu/statistics.gui", "gui/menu/statistics_more.gui"})
        {
            Varn::MemoryStream stream;
            VarnTest::FillMenuStream(stream, ReadFile(VarnTest::GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        // Its boards are named "main_story_<mission>".
        Tarvik::CampaignFlow flow = SixMissions("main_story");
        Tarvik::StatisticsInfo& s = flow.statisticsInfo;
        s.core_health_score = 100.0f;
        s.core_health_score_gradation = {0.5f, 0.75f, 1.0f};
        s.time_good_value = 100.0f;
        s.time_bad_value = 200.0f;
        s.time_score = 1000.0f;
        s.additional_time_score = 10.0f;
        s.time_score_gradation = {180.0f, 150.0f, 100.0f};
        s.death_score = 50.0f;
        s.death_max_count = 2;
        s.death_score_gradation = {3.0f, 1.0f, 0.0f};
        s.debris_score_gradation = {10.0f, 20.0f, 30.0f};
        s.regenerations_survival = 30.0f;
        s.waves_survived_score = 100.0f;
        s.skipped_countdown_score = 5.0f;
        s.gold_medal_score = 12000.0f;
        s.silver_medal_score = 11000.0f;
        s.bronze_medal_score = 10000.0f;
        AddFlow(flow);
        m_screen = Varn::MakeShared<TestStatistics>();
        m_screen->m_boards = &m_boards;
        m_root.RegisterNode(m_screen.get());
        Lead("m1");
    }
    ~StatisticsScreenTest() override
    {
        m_menu->CloseAll();
        Steps(*m_menu, 5);
        m_root.UnregisterNode(m_screen.get());
    }
    void Lead(const char* mission, const char* campaign = "main_story")
    {
        m_screen->m_info = Player("lead", true);
        m_screen->m_info.SetCurrentCampaignName(campaign);
        m_screen->m_info.SetCurrentMissionName(mission);
    }
    TestStatistics& Open()
    {
        CloseMenu();
        Show(m_screen);
        return *m_screen;
    }
    // The counted items shown, as the show script does one after another.
    void RevealRows()
    {
        for (const Tarvik::StatisticsRow& row : m_screen->GetRows())
            if (row.displayItem != nullptr)
                row.displayItem->SetVisible(true);
    }
    // Steps of an exact binary fraction: the counts end on whole seconds.
    void Count(float seconds, float dt = 0.125f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            m_screen->OnUpdate(dt, m_scene->GetLastTransforms());
    }
    std::string Text(const char* path)
    {
        const auto* line = dynamic_cast<const Varn::GuiTextLine*>(m_screen->GetRoot()->GetItem(path));
        return line != nullptr ? line->GetContent().c_str() : "<none>";
    }
    std::string Style(const char* path)
    {
        const auto* line = dynamic_cast<const Varn::GuiTextLine*>(m_screen->GetRoot()->GetItem(path));
        if (line == nullptr || !line->GetStyle())
            return "<none>";
        for (const char* name : {"gradation_highest", "gradation_high", "gradation_medium", "gradation_poor",
                                 "statistics_red", "medal_gold", "medal_silver", "medal_bronze", "default"})
            if (Varn::GuiDatabase::Instance()->GetTextStyle(name).get() == line->GetStyle().get())
                return name;
        return "<other>";
    }
    static std::string Variable(const char* name)
    {
        return Varn::Dictionary::Instance()->GetVariable(name).c_str();
    }

    ScriptedLeaderboards m_boards;
    Varn::SharedPtr<TestStatistics> m_screen;
};

TEST_F(StatisticsScreenTest, ScoreRowsGiveEndPointsAndGrade)
{
    const struct
    {
        const char* name;
        Played played;
        bool survival;
        const char* row;
        float end;
        float points;
        const char* grade;
    } cases[] = {
        {"a whole core", {1.0f, 0.0f}, false, "statistic_core_health", 0.0f, 10000.0f, "gradation_highest"},
        {"a core lost with its regeneration", {0.5f, 0.6f}, false, "statistic_core_health", 110.0f, 0.0f,
         "gradation_poor"},
        {"play time at the good value", {1.0f, 0.0f, 60.0f, 40.0f}, false, "statistic_play_time", 100.0f, 1000.0f,
         "gradation_highest"},
        {"half a second under it", {1.0f, 0.0f, 60.0f, 39.5f}, false, "statistic_play_time", 99.5f, 1010.0f,
         "gradation_highest"},
        {"halfway to the bad value", {1.0f, 0.0f, 100.0f, 50.0f}, false, "statistic_play_time", 150.0f, 500.0f,
         "gradation_high"},
        {"at the bad value", {1.0f, 0.0f, 200.0f, 0.0f}, false, "statistic_play_time", 200.0f, 0.0f,
         "gradation_poor"},
        {"deaths within the count", {1.0f, 0.0f, 0.0f, 0.0f, 1}, false, "statistic_player_deaths", 1.0f, 50.0f,
         "gradation_high"},
        {"deaths past the count floor at 0", {1.0f, 0.0f, 0.0f, 0.0f, 4}, false, "statistic_player_deaths", 4.0f,
         0.0f, "gradation_poor"},
        {"survival deaths count against", {1.0f, 0.0f, 0.0f, 0.0f, 4}, true, "statistic_player_deaths", 4.0f,
         -120.0f, "<none>"},
        {"debris", {1.0f, 0.0f, 0.0f, 0.0f, 0, 25}, false, "statistic_debris", 25.0f, 25.0f, "gradation_high"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fill(m_screen->m_lead, c.played);
        m_screen->m_survival = c.survival;
        Open();
        const Tarvik::StatisticsRow* row = m_screen->FindRow(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->end, c.end, 1e-3f);
        EXPECT_NEAR(row->score, c.points, 1e-2f);
        const std::string group = std::string(c.row) == "statistic_core_health" ? "core_health"
                                  : std::string(c.row) == "statistic_play_time"  ? "time"
                                  : std::string(c.row) == "statistic_debris"     ? "debris"
                                                                                 : "deaths";
        if (c.survival)
            EXPECT_EQ(Text((group + ".victory").c_str()), "");
        else
            EXPECT_EQ(Style((group + ".victory").c_str()), c.grade);
    }
}

TEST_F(StatisticsScreenTest, SurvivalRowsCountWavesAndTheSkippedCountdown)
{
    Played played;
    played.deaths = 2;
    Fill(m_screen->m_lead, played);
    m_screen->m_lead.GetBuildingsStatistic().last_intermission = 7;
    m_screen->m_lead.GetBuildingsStatistic().intermission_survival_time_skip = 65.0f;
    m_screen->m_survival = true;
    Lead("m1", "main_survival");
    Tarvik::CampaignFlow survival = SixMissions("main_survival");
    AddFlow(survival);
    Open();
    const Tarvik::StatisticsRow* waves = m_screen->FindRow("statistic_waves_survived");
    ASSERT_NE(waves, nullptr);
    EXPECT_FLOAT_EQ(waves->end, 7.0f);
    EXPECT_EQ(Text("core_health.label"), "COMMON_stat_waves_survived");
    EXPECT_EQ(Text("time.label"), "COMMON_stat_skipped_countdown");
    EXPECT_EQ(Text("deaths.counter"), "gui/menu/statistics/deaths_survival.counter");
    EXPECT_EQ(Style("deaths.counter"), "statistics_red");
    RevealRows();
    Count(1.0f);
    // Minutes and seconds only, the hours folded into the minutes.
    EXPECT_EQ(Text("time.score"), "01:05");
}

TEST_F(StatisticsScreenTest, TheTotalCountsInTwoPhasesAndTheMedalFollows)
{
    const struct
    {
        float multiplier;
        float stored;
        const char* medal;
        bool scalesShown;
    } cases[] = {{1.0f, 11000.0f, "medal.silver", false}, {1.5f, 15000.0f, "medal.gold", true},
                 {1.0f, 9999.0f, nullptr, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.multiplier);
        Played played;
        played.multiplier = c.multiplier;
        played.score = c.stored;
        Fill(m_screen->m_lead, played);
        Open();
        for (const char* medal : {"medal.gold", "medal.silver", "medal.bronze"})
            EXPECT_EQ(Visible(*m_screen, medal), c.medal != nullptr && std::string(medal) == c.medal) << medal;
        EXPECT_EQ(Visible(*m_screen, "medal.victory"), c.medal != nullptr);
        EXPECT_FALSE(Visible(*m_screen, "medal"));
        RevealRows();
        // Two seconds up to the score before the multiplier.
        Count(2.0f);
        const Tarvik::StatisticsRow* total = m_screen->FindRow("stats_total_counter");
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(Text("total.counter"), Varn::UtfString::Format("%.0f", c.stored / c.multiplier).c_str());
        EXPECT_TRUE(total->secondPhase);
        EXPECT_FLOAT_EQ(total->elapsed, -0.5f);
        // The pause, then the first step of the second phase.
        Count(0.6f);
        EXPECT_EQ(Visible(*m_screen, "time.scale"), c.scalesShown);
        EXPECT_EQ(Visible(*m_screen, "medal"), !c.scalesShown);
        if (c.scalesShown)
        {
            EXPECT_EQ(Variable("stats_time_counter"), "3000");
        }
        Count(1.0f);
        EXPECT_TRUE(Visible(*m_screen, "medal"));
        Count(1.0f);
        EXPECT_EQ(Text("total.counter"), Varn::UtfString::Format("%.0f", c.stored).c_str());
    }
}

TEST_F(StatisticsScreenTest, TwoPlayersShareTheDeathsAndDebrisRowsInGreen)
{
    Played lead;
    lead.deaths = 1;
    lead.debris = 12;
    Played second;
    second.deaths = 2;
    second.debris = 7;
    Fill(m_screen->m_lead, lead);
    Fill(m_screen->m_second, second);
    m_screen->m_twoPlayers = true;
    Open();
    RevealRows();
    Count(1.0f);
    EXPECT_EQ(Text("deaths.score"),
              "1<style=\"statistic_white\">/</style><style=\"statistics_green\">2</style>");
    EXPECT_EQ(Text("debris.score"),
              "12<style=\"statistic_white\">/</style><style=\"statistics_green\">7</style>");
    EXPECT_EQ(Text("core_health.score"), "0.0%");
    // Graded and scored on the sum: three deaths are past the count.
    EXPECT_FLOAT_EQ(m_screen->FindRow("statistic_player_deaths")->score, 0.0f);
    EXPECT_EQ(Style("deaths.victory"), "gradation_medium");
    EXPECT_FLOAT_EQ(m_screen->FindRow("statistic_debris")->score, 19.0f);
}

// The screen over the world a two-player mission leaves: the leader is
// found by its flag wherever it stands in the list, the second player is
// the other one, and each row holds each player's own figure.
class WorldStatistics : public StatisticsMenuScreen
{
public:
    explicit WorldStatistics(Tarvik::World* world) : StatisticsMenuScreen(world) {}

protected:
    Varn::Leaderboards* GetLeaderboards() const override { return nullptr; }
    Varn::Workshop* GetWorkshop() const override { return nullptr; }
};

TEST_F(StatisticsScreenTest, TheWorldsTwoPlayersFillTheirOwnHalvesOfTheRows)
{
    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
    // The guest joins the world before the leader.
    Tarvik::Player* guest = world->CreatePlayer(Player("guest", false));
    Tarvik::PlayerInfo leadInfo = Player("lead", true);
    leadInfo.SetCurrentCampaignName("main_story");
    leadInfo.SetCurrentMissionName("m1");
    Tarvik::Player* lead = world->CreatePlayer(leadInfo);
    for (Tarvik::Player* player : {guest, lead})
        player->CreateStatistics("m1");
    lead->GetStatistics()->AddPlayerDeath(1);
    lead->GetStatistics()->AddDebrisCollect(4);
    guest->GetStatistics()->AddPlayerDeath(2);
    guest->GetStatistics()->AddDebrisCollect(9);

    auto screen = Varn::MakeShared<WorldStatistics>(world.get());
    m_root.RegisterNode(screen.get());
    CloseMenu();
    Show(screen);
    const Tarvik::StatisticsRow* deaths = screen->FindRow("statistic_player_deaths");
    const Tarvik::StatisticsRow* debris = screen->FindRow("statistic_debris");
    ASSERT_NE(deaths, nullptr);
    ASSERT_NE(debris, nullptr);
    EXPECT_FLOAT_EQ(deaths->end, 1.0f) << "the leader's";
    EXPECT_FLOAT_EQ(deaths->secondEnd, 2.0f) << "the guest's";
    EXPECT_FLOAT_EQ(debris->end, 4.0f);
    EXPECT_FLOAT_EQ(debris->secondEnd, 9.0f);
    EXPECT_FLOAT_EQ(debris->score, 13.0f);
    for (const Tarvik::StatisticsRow& row : screen->GetRows())
        if (row.displayItem != nullptr)
            row.displayItem->SetVisible(true);
    for (int step = 0; step < 8; ++step)
        screen->OnUpdate(0.125f, m_scene->GetLastTransforms());
    const auto* text = dynamic_cast<const Varn::GuiTextLine*>(screen->GetRoot()->GetItem("debris.score"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetContent().c_str()),
              "4<style=\"statistic_white\">/</style><style=\"statistics_green\">9</style>");
    CloseMenu();
    m_root.UnregisterNode(screen.get());
}

TEST_F(StatisticsScreenTest, TheFooterAsksTheBoardOnceInOrderAfterFourSeconds)
{
    Played played;
    played.score = 5000.0f;
    Fill(m_screen->m_lead, played);
    // Entering took a few menu ticks already.
    Open();
    Count(3.5f);
    EXPECT_TRUE(m_boards.requests.empty());
    Count(1.0f);
    EXPECT_EQ(m_boards.requests, std::vector<std::string>({"main_story_m1 0", "main_story_m1 2", "main_story_m1 1"}));
    Count(1.0f);
    EXPECT_EQ(m_boards.requests.size(), 3u);
    EXPECT_FALSE(Visible(*m_screen, "stats"));
}

TEST_F(StatisticsScreenTest, TheFooterComparesWithAFriendOrTheOwnBest)
{
    const std::string cjk = "\xE7\x8E\xA9\xE5\xAE\xB6\xE7\x8E\xA9\xE5\xAE\xB6\xE7\x8E\xA9\xE5\xAE\xB6";
    const struct
    {
        const char* name;
        std::vector<Varn::LeaderboardEntry> friends;
        std::vector<Varn::LeaderboardEntry> around;
        uint32_t total;
        int32_t footerCase;
        std::string shownName;
        std::string value;
        const char* text;
    } cases[] = {
        {"a friend just above",
         {Entry(1, "ace", 9000), Entry(2, "me", 5000, true), Entry(3, "low", 100)},
         {},
         0,
         1,
         "ace",
         "4000",
         "gui/menu/statistics/footer_friend_better"},
        {"the player first among friends",
         {Entry(1, "me", 5000, true), Entry(2, "seventeen_letters", 4000)},
         {},
         0,
         2,
         "seventeen_lette" "r...",
         "1000",
         "gui/menu/statistics/footer_friend_worse"},
        {"only friends above",
         {Entry(1, "top", 9000), Entry(2, "<style=\"x\">${v}", 8000)},
         {},
         0,
         1,
         "<\xE2\x80\x8Bstyle=\"x\">$\xE2\x80\x8B{v}",
         "3000",
         "gui/menu/statistics/footer_friend_better"},
        {"no friends, this score is the own best",
         {},
         {Entry(40, "me", 5000, true)},
         200,
         3,
         "",
         "80",
         "gui/menu/statistics/footer_nofriends"},
        {"no friends, the own best is higher",
         {},
         {Entry(3, cjk.c_str(), 7000, true)},
         200,
         4,
         cjk,
         "2000",
         "gui/menu/statistics/footer_nofriends_worse"},
        {"the whole board not counted yet", {}, {Entry(40, "me", 5000, true)}, 0, 3, "", "0", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::Dictionary::Instance()->SetOrAddVariable("statistics_name", "");
        Played played;
        played.score = 5000.0f;
        Fill(m_screen->m_lead, played);
        m_boards = ScriptedLeaderboards();
        m_boards.views[0].state = Varn::LEADERBOARD_STATE_PENDING;
        m_boards.views[2].state = Varn::LEADERBOARD_STATE_READY;
        m_boards.views[2].entries = c.friends;
        m_boards.views[1].state = Varn::LEADERBOARD_STATE_READY;
        m_boards.views[1].entries = c.around;
        m_boards.total = c.total;
        Open();
        Count(4.5f);
        Count(0.2f);
        EXPECT_EQ(m_screen->GetFooterCase(), c.footerCase);
        EXPECT_EQ(Variable("statistics_value"), c.value);
        EXPECT_EQ(Variable("statistics_name"), c.shownName);
        if (c.text != nullptr)
        {
            EXPECT_TRUE(Visible(*m_screen, "stats"));
            EXPECT_EQ(Text("stats"), c.text);
        }
    }
}

TEST_F(StatisticsScreenTest, AFailedOrMissingBoardHidesTheFooter)
{
    const struct
    {
        const char* name;
        int32_t friendsState;
        int32_t serviceState;
    } cases[] = {{"friends failed", Varn::LEADERBOARD_STATE_FAILED, 0},
                 {"the board is not available", Varn::LEADERBOARD_STATE_READY, Varn::LEADERBOARD_STATE_NOT_FOUND},
                 {"still downloading", Varn::LEADERBOARD_STATE_PENDING, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Played played;
        played.score = 5000.0f;
        Fill(m_screen->m_lead, played);
        m_boards = ScriptedLeaderboards();
        m_boards.state = c.serviceState;
        m_boards.views[2].state = c.friendsState;
        m_boards.views[2].entries = {Entry(1, "ace", 9000), Entry(2, "me", 5000, true)};
        m_boards.views[1].state = c.friendsState;
        Open();
        Count(5.0f);
        EXPECT_FALSE(Visible(*m_screen, "stats"));
        EXPECT_EQ(m_screen->GetFooterCase(), 0);
    }
}

TEST_F(StatisticsScreenTest, TheButtonsLeadOnByCampaignAndMission)
{
    ListedWorkshop workshop;
    Varn::UniquePtr<Varn::WorkshopItemDescription> item = Varn::MakeUnique<Varn::WorkshopItemDescription>(77);
    item->userVote = Varn::WORKSHOP_VOTE_UP;
    workshop.AddItem(item);
    m_screen->m_workshop = &workshop;
    Tarvik::CampaignFlow survival = SixMissions("main_survival");
    AddFlow(survival);
    // A players' campaign of several missions, not a single scenario.
    AddFlow(SixMissions("7004"));
    const struct
    {
        const char* campaign;
        const char* mission;
        const char* button;
        std::vector<std::string> sent;
    } cases[] = {
        {"main_story", "m2", "button_continue", {"close gui/menu/mission_select"}},
        {"main_story", "m5", "button_continue", {"close gui/menu/outro"}},
        {"main_survival", "m5", "button_continue", {"close gui/menu/mission_select"}},
        {"77", "m1", "button_continue", {"close gui/menu/workshop"}},
        {"not_a_number", "m1", "button_continue", {"close gui/menu/workshop"}},
        {"7004", "m1", "button_continue", {"close gui/menu/extra_campaign_mission_select"}},
        {"main_story", "m2", "button_restart", {"close gui/menu/shop"}},
        {"main_survival", "m2", "button_restart", {"restart"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.campaign) + " " + c.mission + " " + c.button);
        Fill(m_screen->m_lead, Played());
        Lead(c.mission, c.campaign);
        Open();
        EXPECT_EQ(m_screen->IsLastMission(), std::string(c.campaign) != "77" && std::string(c.mission) == "m5");
        m_sent.clear();
        Varn::GuiItem* button = m_screen->GetRoot()->GetItem(c.button);
        ASSERT_NE(button, nullptr);
        m_screen->OnNavEvent(button, Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        m_router.Update(0.0f);
        EXPECT_EQ(m_sent, c.sent);
    }
    m_screen->OnNavEvent(m_screen->GetRoot()->GetItem("button_more"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(Pending(), "gui/menu/statistics_more");
}

class TestMoreStatistics : public Tarvik::MoreStatisticsMenuScreen
{
public:
    TestMoreStatistics() : Tarvik::MoreStatisticsMenuScreen(nullptr) {}
    Statistics m_lead;
    Statistics m_second;
    bool m_twoPlayers = false;
    bool m_leaderboards = true;
    float m_debrisMoney = 2.0f;

protected:
    bool ReadStatistics(const Statistics*& lead, const Statistics*& second) const override
    {
        lead = &m_lead;
        second = m_twoPlayers ? &m_second : nullptr;
        return true;
    }
    bool HasLeaderboards() const override { return m_leaderboards; }
    float DebrisMoneyFactor() const override { return m_debrisMoney; }
};

class MoreStatisticsScreenTest : public StatisticsScreenTest
{
protected:
    MoreStatisticsScreenTest() { m_more = Varn::MakeShared<TestMoreStatistics>(); }
    Varn::GuiNavMachine* Machine(const char* list)
    {
        auto* found = dynamic_cast<Varn::GuiScrollList*>(m_more->GetNavNode(Varn::IdString(list)));
        return found != nullptr ? found->GetListMachine() : nullptr;
    }
    // The value text a row button shows.
    std::string RowValue(const Varn::UtfString& label)
    {
        Varn::GuiNavNode* node = Machine("stats_list")->FindNode(label);
        if (node == nullptr)
            return "<none>";
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(node->GetItem().GetItem("neutral.button_name"));
        return text != nullptr ? text->GetContent().c_str() : "<none>";
    }
    Varn::SharedPtr<TestMoreStatistics> m_more;
};

TEST_F(MoreStatisticsScreenTest, PagesAlwaysHaveTheirRowsAndCountChargedShotsByProjectile)
{
    Statistics& lead = m_more->m_lead;
    lead.AddKill("units/alien/tower_ground_laser", "tower_laser_beam", "ground", 4);
    lead.AddKill("units/alien/tower_unknown", "tower_shot", "ground", 9);
    lead.AddEvent("units/alien/tower_air_missile", 3);
    lead.AddKill("player", "charged_laser", "air", 2);
    lead.AddKill("player", "player/green/projectiles/player_emp_lvl3", "air", 5);
    lead.AddKill("player", "player/blue/projectiles/player_emp_lvl1", "air", 1);
    lead.AddKill("player", "player/blue/projectiles/player_plasma_ball_lvl2", "air", 6);
    lead.AddKill("player", "laser", "ground", 12);
    m_more->m_second.AddKill("player2", "laser", "ground", 7);
    const struct
    {
        const char* page;
        bool twoPlayers;
        size_t rows;
        std::map<std::string, std::string> values;
    } cases[] = {
        {Tarvik::MoreStatisticsMenuScreen::PAGE_TOWER_KILLS,
         false,
         10,
         {{"COMMON_tower_name_laser", "4"}, {"COMMON_tower_name_plasma", "0"}}},
        {Tarvik::MoreStatisticsMenuScreen::PAGE_TOWER_BUILDS,
         true,
         10,
         {{"COMMON_tower_name_aa_missile", "3"}, {"COMMON_tower_name_laser", "0"}}},
        {Tarvik::MoreStatisticsMenuScreen::PAGE_WEAPONS,
         false,
         8,
         {{"COMMON_weapon_name_laser", "12"},
          {"COMMON_weapon_name_laser_charged", "2"},
          {"COMMON_weapon_name_missiles_charged", "6"},
          {"COMMON_weapon_name_plasma_charged", "6"},
          {"COMMON_weapon_name_bombs", "0"}}},
        {Tarvik::MoreStatisticsMenuScreen::PAGE_WEAPONS,
         true,
         8,
         {{"COMMON_weapon_name_laser", "12/<style=\"statistics_green\">7</style>"},
          {"COMMON_weapon_name_plasma", "0/<style=\"statistics_green\">0</style>"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.page) + (c.twoPlayers ? " two" : " one"));
        m_more->m_twoPlayers = c.twoPlayers;
        m_more->SetCurrentPage(c.page);
        CloseMenu();
        Show(m_more);
        EXPECT_EQ(m_more->GetLabels().size(), c.rows);
        EXPECT_EQ(m_more->GetValues().size(), c.rows);
        for (const auto& value : c.values)
            EXPECT_EQ(RowValue(value.first.c_str()), value.second) << value.first;
    }
    m_more->ShowPage("no_such_page");
    EXPECT_TRUE(m_more->GetLabels().empty());
    EXPECT_TRUE(m_more->GetValues().empty());
}

TEST_F(MoreStatisticsScreenTest, TheRestPageFormatsTimesMoneyAndCounts)
{
    Statistics& lead = m_more->m_lead;
    Tarvik::BuildingsStatistic& b = lead.GetBuildingsStatistic();
    b.time_in_ghost = 205.7f;
    b.time_in_fighter = 3700.2f;
    b.m_laserFenceLength = 12.345f;
    lead.AddDebrisCollect(37);
    lead.AddTowerSold(2);
    m_more->m_second.GetBuildingsStatistic().time_in_ghost = 70.0f;
    m_more->m_second.AddDebrisCollect(300);
    const struct
    {
        bool twoPlayers;
        std::map<std::string, std::string> values;
    } cases[] = {
        {false,
         {{"COMMON_stat_time", "01:05:05"},
          {"gui/menu/statistics_more_ghost_mode_time", "00:03:25"},
          {"gui/menu/statistics_more_debris_collected_money", "0.25"},
          {"gui/menu/statistics_more_laser_fence_length", "12.35"},
          {"gui/menu/statistics_more_towers_sold", "2"},
          {"gui/menu/statistics_more_towers_moved", "0"}}},
        {true,
         {{"COMMON_stat_time", "01:05:05"},
          {"gui/menu/statistics_more_ghost_mode_time", "00:03:25/<style=\"statistics_green\">00:01:10</style>"},
          {"COMMON_stat_debris_collected", "37/<style=\"statistics_green\">300</style>"},
          {"gui/menu/statistics_more_debris_collected_money", "0.25/<style=\"statistics_green\">2.00</style>"},
          {"gui/menu/statistics_more_towers_sold", "2"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.twoPlayers);
        m_more->m_twoPlayers = c.twoPlayers;
        m_more->SetCurrentPage(Tarvik::MoreStatisticsMenuScreen::PAGE_REST);
        CloseMenu();
        Show(m_more);
        EXPECT_EQ(m_more->GetLabels().size(), 10u);
        for (const auto& value : c.values)
            EXPECT_EQ(RowValue(value.first.c_str()), value.second) << value.first;
    }
}

TEST_F(MoreStatisticsScreenTest, SelectingAPageButtonShowsItAndTheLeaderboardsNeedAService)
{
    Show(m_more);
    EXPECT_EQ(m_more->GetCurrentPage(), Tarvik::MoreStatisticsMenuScreen::PAGE_REST);
    Varn::GuiNavMachine* pages = Machine("stats");
    ASSERT_NE(pages, nullptr);
    Varn::GuiNavNode* kills = pages->FindNode(Tarvik::MoreStatisticsMenuScreen::PAGE_TOWER_KILLS);
    ASSERT_NE(kills, nullptr);
    pages->SelectNode(kills);
    EXPECT_EQ(m_more->GetCurrentPage(), Tarvik::MoreStatisticsMenuScreen::PAGE_TOWER_KILLS);
    EXPECT_EQ(m_more->GetLabels().front(), "COMMON_tower_name_plasma");
    EXPECT_TRUE(Visible(*m_more, "button_continue"));

    // The page kept across visits; without a leaderboards service the way
    // to them is hidden and cannot be selected.
    m_more->m_leaderboards = false;
    CloseMenu();
    Show(m_more);
    EXPECT_EQ(m_more->GetLabels().front(), "COMMON_tower_name_plasma");
    EXPECT_FALSE(Visible(*m_more, "button_continue"));
    auto* next = dynamic_cast<Varn::GuiButtonNode*>(m_more->GetNavNode(Varn::IdString("button_continue")));
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->IsEnabled());
}

std::string Repeat(const char* piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(StatisticsUserNamesTest, NamesAreCutByCharactersAndShownAsWritten)
{
    const struct
    {
        std::string name;
        std::string cut;
    } cuts[] = {
        {"sixteen_letters_", "sixteen_letters_"},
        {"seventeen_letters", "seventeen_letter..."},
        // Two-byte letters: 17 bytes are 9 characters, shown whole.
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4z", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4z"},
        // 17 three-byte characters: the cut ends after the 16th, whole.
        {Repeat("\xE6\x98\x9F", 17), Repeat("\xE6\x98\x9F", 16) + "..."},
        // A byte that starts no complete sequence counts as one character.
        {"\xE6\x98" + std::string(16, 'a'), "\xE6\x98" + std::string(14, 'a') + "..."},
        {"", ""},
    };
    for (const auto& c : cuts)
        EXPECT_EQ(Tarvik::CutUserName(c.name.c_str()).c_str(), c.cut) << c.name;

    const struct
    {
        const char* name;
        const char* plain;
    } plains[] = {
        {"<style=\"red\">x</style>", "<\xE2\x80\x8Bstyle=\"red\">x<\xE2\x80\x8B/style>"},
        {"${statistics_value}", "$\xE2\x80\x8B{statistics_value}"},
        {"a$b{c}<", "a$b{c}<\xE2\x80\x8B"},
        {"plain name", "plain name"},
    };
    for (const auto& c : plains)
        EXPECT_EQ(Tarvik::PlainUserText(c.name).c_str(), std::string(c.plain)) << c.name;
}
} // namespace

namespace
{
// Records the popups and the profiles asked for; fonts are given by the test.
class TestLeaderboards : public Tarvik::LeaderboardsScreen
{
public:
    explicit TestLeaderboards(Tarvik::PlayerInfoCollection& players) : Tarvik::LeaderboardsScreen(players) {}

    ScriptedLeaderboards* m_boards = nullptr;
    std::vector<std::string> m_popups;
    int32_t m_nextPopup = 1;

protected:
    Varn::Leaderboards* GetLeaderboards() const override { return m_boards; }
    Varn::Vector<Varn::UtfString> GetFontNames() const override { return {}; }
    bool FontHasGlyph(const Varn::UtfString& font, uint32_t code) const override
    {
        return font == "DejaVuSans" && code < 0x3000;
    }
    int32_t OpenLoadingPopup() override
    {
        m_popups.push_back("open " + std::to_string(m_nextPopup));
        return m_nextPopup++;
    }
    void ClosePopup(int32_t id) override { m_popups.push_back("close " + std::to_string(id)); }
    void ShowErrorPopup(const char* content) override { m_popups.push_back(std::string("error ") + content); }
};

class LeaderboardsScreenTest : public StatisticsScreenTest
{
protected:
    LeaderboardsScreenTest()
    {
        Varn::MemoryStream stream;
        VarnTest::FillMenuStream(stream, ReadFile(VarnTest::GameDataPath("gui/menu/leaderboards.gui")));
        EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty());
        m_boardsScreen = Varn::MakeShared<TestLeaderboards>(m_players);
        m_boardsScreen->m_boards = &m_boards;
    }
    TestLeaderboards& OpenBoards(const char* campaign, const char* mission)
    {
        ClearPlayers();
        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName(campaign);
        player.SetCurrentMissionName(mission);
        AddLeadingPlayer(player);
        CloseMenu();
        m_boards = ScriptedLeaderboards();
        m_boardsScreen->m_popups.clear();
        Show(m_boardsScreen);
        return *m_boardsScreen;
    }
    void Ready(int32_t kind, std::vector<Varn::LeaderboardEntry> entries)
    {
        m_boards.views[kind].state = Varn::LEADERBOARD_STATE_READY;
        m_boards.views[kind].entries = std::move(entries);
    }
    void Update() { m_boardsScreen->OnUpdate(DT, m_scene->GetLastTransforms()); }

    Varn::SharedPtr<TestLeaderboards> m_boardsScreen;
};

TEST_F(LeaderboardsScreenTest, ViewsLoadInOrderAndFillTheirRows)
{
    TestLeaderboards& screen = OpenBoards("main_story", "m2");
    EXPECT_EQ(screen.GetCurrentCampaign(), "main_story");
    EXPECT_EQ(screen.GetCurrentMap(), "m2");
    // The campaign's first mission is asked for first, then the player's.
    EXPECT_EQ(m_boards.requests, std::vector<std::string>({"main_story_m1 0", "main_story_m1 2", "main_story_m1 1", "main_story_m2 0",
                                                           "main_story_m2 2", "main_story_m2 1"}));
    EXPECT_EQ(Variable("leaderboards_total_entries"), "-");
    m_boards.views[0].state = m_boards.views[1].state = m_boards.views[2].state = Varn::LEADERBOARD_STATE_PENDING;
    Update();
    EXPECT_EQ(screen.m_popups, std::vector<std::string>({"open 1"}));

    m_boards.total = 321;
    Ready(0, {Entry(1, "ace", 900), Entry(2, "lead", 800, true)});
    Update();
    EXPECT_EQ(Variable("leaderboards_top_10_0"), "ace");
    EXPECT_EQ(Variable("leaderboards_top_10_1_number"), "2");
    EXPECT_EQ(Variable("leaderboards_top_10_1_points"), "800");
    EXPECT_EQ(Variable("leaderboards_top_10_2"), "");
    EXPECT_EQ(Variable("leaderboards_total_entries"), "321");
    EXPECT_EQ(screen.m_popups.size(), 1u);
    Ready(2, {Entry(5, "pal", 10)});
    Ready(1, {Entry(2, "lead", 800, true)});
    Update();
    EXPECT_EQ(screen.m_popups, std::vector<std::string>({"open 1", "close 1"}));
    EXPECT_EQ(Variable("leaderboards_nearby_0"), "lead");
    EXPECT_EQ(Variable("leaderboards_friends_0"), "pal");
    // The own entry's row is active, the others are not.
    const auto active = [&screen](const char* list, const char* row)
    {
        auto* scroll = dynamic_cast<Varn::GuiScrollList*>(screen.GetNavNode(Varn::IdString(list)));
        auto* node = dynamic_cast<Varn::GuiButtonNode*>(scroll->GetListMachine()->FindNode(row));
        return node != nullptr && node->IsActive();
    };
    EXPECT_TRUE(active("top_10_group", "top10_2"));
    EXPECT_FALSE(active("top_10_group", "top10_1"));
    EXPECT_FALSE(active("top_10_group", "top10_3"));
    EXPECT_TRUE(active("nearby_group", "nearby_1"));
}

TEST_F(LeaderboardsScreenTest, AFailedOrMissingViewClosesTheLoadingAndShowsTheError)
{
    const struct
    {
        int32_t kind;
        int32_t state;
    } cases[] = {{0, Varn::LEADERBOARD_STATE_NOT_FOUND}, {1, Varn::LEADERBOARD_STATE_NOT_FOUND},
                 {2, Varn::LEADERBOARD_STATE_NOT_FOUND}, {2, Varn::LEADERBOARD_STATE_FAILED}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.state));
        TestLeaderboards& screen = OpenBoards("main_story", "m1");
        for (int32_t kind : {0, 1, 2})
            m_boards.views[kind].state = Varn::LEADERBOARD_STATE_PENDING;
        m_boards.views[c.kind].state = c.state;
        Update();
        Update();
        EXPECT_FALSE(screen.IsLoading());
        EXPECT_EQ(screen.m_popups, std::vector<std::string>({"open " + std::to_string(screen.m_nextPopup - 1),
                                                              "error gui/popup/error_retrieving_leaderboards",
                                                              "close " + std::to_string(screen.m_nextPopup - 1)}));
    }
}

TEST_F(LeaderboardsScreenTest, CampaignAndMapChoicesReloadOnlyWhatChanged)
{
    Tarvik::CampaignFlow survival = SixMissions("main_survival");
    AddFlow(survival);
    // A campaign the list does not offer: the first one and its first mission.
    TestLeaderboards& screen = OpenBoards("not_offered", "m3");
    EXPECT_EQ(screen.GetCampaigns().front(), "main_story");
    EXPECT_EQ(screen.GetCurrentMap(), "m1");
    // No mission in progress: the campaign's first one.
    OpenBoards("main_survival", "NO_MISSION_IN_PROGRESS");
    EXPECT_EQ(screen.GetCurrentMap(), "m1");
    m_boards.requests.clear();
    screen.SelectMap("m1", true);
    screen.SelectCampaign("main_survival");
    EXPECT_TRUE(m_boards.requests.empty());
    screen.SelectCampaign("main_story");
    EXPECT_EQ(m_boards.requests, std::vector<std::string>({"main_story_m1 0", "main_story_m1 2", "main_story_m1 1"}));

    // A pressed row opens the profile of the user it shows; an empty row nothing.
    Varn::LeaderboardEntry shown = Entry(1, "ace", 900);
    shown.userId = 4242;
    shown.userText = "ace-id";
    Ready(0, {shown});
    Update();
    screen.OnUserPressed("top10_1");
    screen.OnUserPressed("top10_2");
    screen.OnUserPressed("no_row");
    EXPECT_EQ(m_boards.profiles, std::vector<std::string>({"4242 ace-id"}));
}

TEST(LeaderboardsUserNamesTest, FallbackFontsStyleOneCharacterAtATime)
{
    const Varn::Vector<Varn::UtfString> fonts{"arial", "droid_sans_fallback_varn_0", "title_df",
                                              "droid_sans_fallback_varn_1"};
    EXPECT_EQ(Tarvik::OrderUserNameFonts(fonts, false),
              Varn::Vector<Varn::UtfString>(
                  {"DejaVuSans", "droid_sans_fallback_varn_1", "droid_sans_fallback_varn_0", "arial", "title_df"}));
    EXPECT_EQ(Tarvik::OrderUserNameFonts(fonts, true).front(), "droid_sans_fallback_varn_1");

    // DejaVu has the Latin letters; both fallbacks have everything, the
    // greater name is tried first.
    const auto glyphs = [](const Varn::UtfString& font, uint32_t code)
    { return font == "DejaVuSans" ? code < 0x3000 : font.find("droid") != Varn::UtfString::npos; };
    const std::string star = "\xE6\x98\x9F";
    const std::string styled = "<style=\"leaderboards_netural_droid_sans_fallback_varn_1\">" + star + "</style>";
    const struct
    {
        bool china;
        std::string name;
        std::string shown;
    } cases[] = {
        {false, "ab c", "ab c"},
        {false, "a" + star, "a" + styled},
        {true, "a b", "<style=\"leaderboards_netural_droid_sans_fallback_varn_1\">a</style> "
                      "<style=\"leaderboards_netural_droid_sans_fallback_varn_1\">b</style>"},
        {false, "<b>${x}", "<\xE2\x80\x8B" "b>$\xE2\x80\x8B{x}"},
        {false, "seventeen_letters", "seventeen_letter..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tarvik::FormatUserName(c.name.c_str(), Tarvik::OrderUserNameFonts(fonts, c.china), glyphs).c_str(),
                  c.shown)
            << c.name;
}
} // namespace
