// labels: unit
// The local server's reactions to routed messages: pausing and resuming
// through the in-game menu, the mission's end, rewinding, saves that need
// the player's eye, and closing the game. The server is not started: its
// node sits on a test router beside a recorder of what it sends.
#include <gtest/gtest.h>

#include <cstdio>

#include "CampaignSupport.h"
#include "engine/GuiItemSupport.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/menu/Menu.h"
#include "varn/save/win32/HomeDir.h"
#include <sys/stat.h>

#include <boost/thread/future.hpp>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::ListenServerState;

const char* const SCREENS[] = {"gui/menu/pause", "gui/menu/mission_failed", "gui/menu/statistics",
                               "gui/hud/action_menu_survival"};

// What the server sent or posted, as "<message> <text>".
class Recorder : public Varn::Cms::Node
{
public:
    Recorder()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::EnterMenuStateMsg>(),
            [this](Varn::Cms::Message& message) {
                Add("menu " + std::string(static_cast<Tarvik::EnterMenuStateMsg&>(message).m_screen.c_str()));
            });
        RegisterHandler(
            Varn::GetTypeId<Tarvik::PauseGameMsg>(), [this](Varn::Cms::Message& message)
            { Add("pause " + std::string(static_cast<Tarvik::PauseGameMsg&>(message).m_screen.c_str())); });
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterGameplayStateMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& enter = static_cast<Tarvik::EnterGameplayStateMsg&>(message);
                            Add("gameplay " + std::string(enter.m_missionUrl.GetMissionName().c_str()) +
                                (enter.m_autoplay ? " autoplay" : "") +
                                (enter.m_benchmark ? " benchmark" : ""));
                        });
    }
    void Add(const std::string& entry) { m_entries.push_back(entry); }
    std::vector<std::string> m_entries;
};

class ServerHandlers : public VarnTest::GuiLiveTest
{
protected:
    ServerHandlers()
        : m_server(new ListenServerState(m_players, Tarvik::MissionUrl("handlers_mission"), false)),
          m_router(new Varn::Cms::Router()), m_recorder(new Recorder())
    {
        for (const char* name : SCREENS)
        {
            const std::string text =
                std::string("GUI\n{\n    id \"") + name +
                "\"\n    width \"100\"\n    height \"50\"\n    layout\n    {\n    }\n}\n";
            Varn::MemoryStream stream;
            stream.Write(text.data(), static_cast<int32_t>(text.size()));
            stream.Seek(0, 0);
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty());
        }
        m_menu = std::make_shared<Varn::Menu>(*m_scene, false);
        for (const char* name : SCREENS)
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
        m_server->SetMenu(m_menu);
        m_router->RegisterNode(m_server.get());
        m_router->RegisterNode(m_recorder.get());
    }
    ~ServerHandlers() override
    {
        m_router->UnregisterNode(m_recorder.get());
        m_router->UnregisterNode(m_server.get());
        m_server->SetMenu(nullptr);
        m_menu.reset();
    }

    // Delivers at once, as the server's router does inside a tick.
    void Deliver(Varn::Cms::Message* message)
    {
        m_router->SendNow(Varn::Cms::INVALID_NODE_ID, Varn::Cms::ALL_NODES,
                          Varn::IntrusivePtr<Varn::Cms::Message>(message));
        m_menu->Update(0.0, m_scene->GetLastTransforms());
    }
    // What was posted comes out at the router's next update.
    void Flush() { m_router->Update(0.0f); }
    std::string Shown() const
    {
        const Varn::MenuScreen* screen = m_menu->GetCurrentScreen();
        return screen ? screen->GetName().c_str() : "";
    }

    Tarvik::PlayerInfoCollection m_players;
    std::unique_ptr<ListenServerState> m_server;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<Recorder> m_recorder;
    std::shared_ptr<Varn::Menu> m_menu;
};

TEST_F(ServerHandlers, PauseShowsTheScreenAndStopsTimeResumeUndoesIt)
{
    Deliver(new Tarvik::PauseGameMsg("gui/menu/pause"));
    EXPECT_EQ(Shown(), "gui/menu/pause");
    EXPECT_EQ(m_server->GetTimeFactor(), 0.0f);

    // Another screen while paused: only a survival mission switches.
    Deliver(new Tarvik::PauseGameMsg("gui/menu/statistics"));
    EXPECT_EQ(Shown(), "gui/menu/pause");

    Deliver(new Tarvik::ResumeGameMsg());
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(m_server->GetTimeFactor(), 1.0f);
}

TEST_F(ServerHandlers, PauseIsDroppedWhileTheMenuGoesBackOrTheMissionEnded)
{
    m_menu->RequestClose();
    m_router->SendNow(Varn::Cms::INVALID_NODE_ID, Varn::Cms::ALL_NODES,
                      Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::PauseGameMsg("gui/menu/pause")));
    EXPECT_EQ(m_server->GetTimeFactor(), 1.0f);
    m_menu->Update(0.0, m_scene->GetLastTransforms());
    EXPECT_EQ(Shown(), "");

    Deliver(new Tarvik::MissionFailedMsg());
    Deliver(new Tarvik::PauseGameMsg("gui/menu/pause"));
    EXPECT_EQ(Shown(), "gui/menu/mission_failed");
    EXPECT_EQ(m_server->GetTimeFactor(), 1.0f);
}

TEST_F(ServerHandlers, MissionFailureCountsAndKeepsTheTimeFactor)
{
    Tarvik::TarvikApp::SetMissionFailCount("handlers_mission", "");
    Deliver(new Tarvik::RewindStartMsg());
    Deliver(new Tarvik::MissionFailedMsg());
    EXPECT_EQ(Tarvik::TarvikApp::GetMissionFailCount("handlers_mission"), "1");
    EXPECT_TRUE(m_server->IsMissionEnded());
    EXPECT_FALSE(m_server->IsRewinding());
    EXPECT_EQ(m_server->GetTimeFactor(), 1.0f);
    EXPECT_EQ(Shown(), "gui/menu/mission_failed");

    Deliver(new Tarvik::MissionFailedMsg());
    EXPECT_EQ(Tarvik::TarvikApp::GetMissionFailCount("handlers_mission"), "2");
    // A counter that is not a number starts again.
    Tarvik::TarvikApp::SetMissionFailCount("handlers_mission", "lots");
    Deliver(new Tarvik::MissionFailedMsg());
    EXPECT_EQ(Tarvik::TarvikApp::GetMissionFailCount("handlers_mission"), "1");
}

TEST_F(ServerHandlers, MissionSuccessShowsStatisticsAndStopsTime)
{
    Deliver(new Tarvik::RewindStartMsg());
    Deliver(new Tarvik::MissionSuccessMsg());
    EXPECT_TRUE(m_server->IsMissionEnded());
    EXPECT_FALSE(m_server->IsRewinding());
    EXPECT_EQ(m_server->GetTimeFactor(), 0.0f);
    EXPECT_EQ(Shown(), "gui/menu/statistics");
}

TEST_F(ServerHandlers, BenchmarkAutoplayGoesOnToTheNextMission)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    const struct
    {
        const char* map;
        const char* sent;
    } cases[] = {
        {"next_level", "gameplay next_level autoplay benchmark"},
        // Without a next mission the benchmark ends in the main menu.
        {"", "menu gui/menu/main_menu"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.map);
        config->Set("benchmark_autoplay", "1");
        config->Set("map", c.map);
        m_recorder->m_entries.clear();
        Deliver(new Tarvik::MissionSuccessMsg());
        Flush();
        EXPECT_EQ(m_recorder->m_entries, std::vector<std::string>{c.sent});
        EXPECT_EQ(Shown(), "");
        EXPECT_EQ(m_server->GetTimeFactor(), 1.0f);
    }
    config = nullptr;
    Varn::Config::Release();
}

TEST_F(ServerHandlers, BenchmarkAutoplayWithoutAMapFollowsTheCampaign)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    const bool ownsCampaigns = Tarvik::CampaignsDb::GetInstance() == nullptr;
    Tarvik::CampaignsDb* campaigns = Tarvik::CampaignsDb::CreateInstance();
    const struct
    {
        const char* label;
        const char* campaign;
        Tarvik::CampaignsDb::MissionList missions;
        const char* sent;
    } cases[] = {
        {"the mission after this one",
         nullptr,
         {"first", "handlers_mission", "last"},
         "gameplay last autoplay benchmark"},
        {"after the last the first",
         nullptr,
         {"first", "handlers_mission"},
         "gameplay first autoplay benchmark"},
        {"a mission not in the campaign starts it",
         "other",
         {"first", "second"},
         "gameplay first autoplay benchmark"},
        {"a campaign without missions ends in the menu", nullptr, {}, "menu gui/menu/main_menu"},
        {"an unknown campaign ends in the menu", "unknown", {"first"}, "menu gui/menu/main_menu"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        config->Clear();
        config->Set("benchmark_autoplay", "1");
        if (c.campaign != nullptr)
            config->Set("campaign_name", c.campaign);
        const Varn::UtfString named = c.campaign != nullptr && Varn::UtfString(c.campaign) != "unknown"
                                          ? Varn::UtfString(c.campaign)
                                          : Varn::UtfString("main_story");
        campaigns->SetCampaignMissions(named, c.missions);
        m_recorder->m_entries.clear();
        Deliver(new Tarvik::MissionSuccessMsg());
        Flush();
        EXPECT_EQ(m_recorder->m_entries, std::vector<std::string>{c.sent});
    }
    if (ownsCampaigns)
        Tarvik::CampaignsDb::DestroyInstance();
    config->Clear();
    config = nullptr;
    Varn::Config::Release();
}

// The campaigns of the won-mission tests: "handlers_mission" pays 5 and 2
// points in both; the survival mission's bronze medal is the default 50000.
void AddWinCampaigns(Tarvik::CampaignsDb& campaigns)
{
    for (const char* name : {"main_story", "main_survival"})
    {
        Tarvik::CampaignFlow flow;
        ASSERT_TRUE(CampaignTest::ReadFlow(std::string("CampaignFlow\n{\n\tcampaign_name \"") + name +
                                               "\"\n\tMissionInfos\n\t{\n\t\tMissionRule\n\t\t{\n"
                                               "\t\t\tname \"handlers_mission\"\n\t\t\treward_points \"5\"\n"
                                               "\t\t\tskill_reward_points \"2\"\n\t\t}\n\t}\n}\n",
                                           flow));
        ASSERT_TRUE(campaigns.AddCampaign(flow));
    }
}

Tarvik::PlayerInfo WinningPlayer(const char* campaign)
{
    Varn::User user;
    user.id = "handlers_user";
    user.name = "handlers_user";
    Tarvik::PlayerInfo player(user, true);
    player.GetCampaignsProgress().AddCampaign(campaign).AddMissionProgress("handlers_mission", false);
    player.SetCurrentCampaignName(campaign);
    return player;
}

TEST_F(ServerHandlers, AWonMissionIsPaidOnceStoredAndOnlyThenItsCheckpointCleared)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Clear();
    const bool ownsCampaigns = Tarvik::CampaignsDb::GetInstance() == nullptr;
    AddWinCampaigns(*Tarvik::CampaignsDb::CreateInstance());
    Tarvik::SaveRequestProcessor saves;
    m_router->RegisterNode(&saves);
    const auto settle = [&]
    {
        EXPECT_TRUE(VarnTest::Eventually(
            [&]
            {
                Flush();
                saves.Update();
                return saves.GetPendingCount() == 0;
            }));
        Flush();
    };
    const std::string home = Varn::GetHomeDirectory().c_str();
    Varn::StreamRegistry::StreamList checkpoint;
    Varn::StreamRegistry::GetOrCreate(checkpoint, "main_story.logic")->Write("flow", 4);
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
              Varn::SaveInterface::StorePackage("main_story", checkpoint, 2, Varn::UserWithAttributes())
                  .get()
                  .status);
    ASSERT_TRUE(m_players.AddPlayer(WinningPlayer("main_story")));

    for (int win = 0; win < 2; ++win)
    {
        SCOPED_TRACE(win);
        Deliver(new Tarvik::MissionSuccessMsg());
        settle();
        m_players.Lock();
        const Tarvik::PlayerInfo leading = *m_players.GetLeadingPlayer();
        m_players.Unlock();
        const Tarvik::SingleCampaignProgress* progress = leading.GetCampaignProgress("main_story");
        ASSERT_NE(nullptr, progress);
        EXPECT_TRUE(progress->IsMissionFinished("handlers_mission"));
        EXPECT_EQ(5, progress->rewards.reward_points) << "the points of a story mission come once";
        EXPECT_EQ(2, progress->rewards.skill_reward_points);
        EXPECT_TRUE(leading.first_mission_finished);
        struct stat info;
        EXPECT_NE(0, stat((home + "/main_story").c_str(), &info)) << "the campaign's checkpoint is spent";
    }
    // A new sign-in reads the stored progress with the mission finished.
    const Varn::SaveResult stored =
        Varn::SaveInterface::LoadPackage("playerinfo", 2, Varn::UserWithAttributes()).get();
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, stored.status);
    Tarvik::PlayerInfo read(Varn::User(), true);
    ASSERT_TRUE(Tarvik::SaveUtils::ReadPlayerInfoStreams(stored.streams, read));
    ASSERT_NE(nullptr, read.GetCampaignProgress("main_story"));
    EXPECT_TRUE(read.GetCampaignProgress("main_story")->IsMissionFinished("handlers_mission"));
    EXPECT_EQ(5, read.GetCampaignProgress("main_story")->rewards.reward_points);

    // Progress that cannot be stored (a file stands where its package goes)
    // keeps the checkpoint it was won from: the removal waits for the
    // progress saves and stays undone when they fail.
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
              Varn::SaveInterface::StorePackage("main_story", checkpoint, 2, Varn::UserWithAttributes())
                  .get()
                  .status);
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
              Varn::SaveInterface::RemovePackage("playerinfo", Varn::UserWithAttributes()).get().status);
    ASSERT_TRUE(VarnTest::WriteFile(home + "/playerinfo", "in the way"));
    Deliver(new Tarvik::MissionSuccessMsg());
    settle();
    const Varn::SaveResult kept =
        Varn::SaveInterface::LoadPackage("main_story", 2, Varn::UserWithAttributes()).get();
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, kept.status);
    ASSERT_EQ(1u, kept.streams.size()) << "the checkpoint is gone though the progress was not stored";
    EXPECT_EQ("main_story.logic", std::string(kept.streams[0]->GetName().c_str()));
    std::remove((home + "/playerinfo").c_str());

    m_router->UnregisterNode(&saves);
    Varn::SaveInterface::RemovePackage("main_story", Varn::UserWithAttributes()).get();
    Varn::SaveInterface::RemovePackage("playerinfo", Varn::UserWithAttributes()).get();
    Varn::SaveInterface::RemovePackage("config", Varn::UserWithAttributes()).get();
    if (ownsCampaigns)
        Tarvik::CampaignsDb::DestroyInstance();
    config->Clear();
    config = nullptr;
    Varn::Config::Release();
}

TEST_F(ServerHandlers, ASurvivalWinPaysWhenItsScoreReachesTheBronzeMedal)
{
    const bool ownsCampaigns = Tarvik::CampaignsDb::GetInstance() == nullptr;
    AddWinCampaigns(*Tarvik::CampaignsDb::CreateInstance());
    Tarvik::PlayerInfo player = WinningPlayer("main_survival");
    Tarvik::Statistics statistics("handlers_mission");
    const struct
    {
        float score;
        bool finished;
        int16_t points;
    } wins[] = {{49999.9f, false, 0}, {50000.0f, true, 5}, {50000.5f, true, 10}};
    for (const auto& w : wins)
    {
        SCOPED_TRACE(w.score);
        statistics.SetScore(w.score);
        EXPECT_TRUE(
            ListenServerState::RecordMissionWin(player, "handlers_mission", true, &statistics, nullptr));
        const Tarvik::SingleCampaignProgress* progress = player.GetCampaignProgress("main_survival");
        EXPECT_EQ(w.finished, progress->IsMissionFinished("handlers_mission"));
        EXPECT_EQ(w.points, progress->rewards.reward_points) << "each win at the threshold pays";
    }
    EXPECT_FALSE(player.first_mission_finished) << "only story wins set the flag";
    {
        LogCapture capture;
        EXPECT_FALSE(ListenServerState::RecordMissionWin(player, "nowhere", false, &statistics, nullptr));
        EXPECT_NE(std::string::npos, capture.Take().find("There is no nowhere in mission campaign"));
    }
    if (ownsCampaigns)
        Tarvik::CampaignsDb::DestroyInstance();
}

TEST_F(ServerHandlers, RewindFlagsAndSpeed)
{
    const struct
    {
        Varn::Cms::Message* message;
        bool rewinding;
        float speed;
    } steps[] = {
        {new Tarvik::RewindStartMsg(), true, -1.0f},
        {new Tarvik::RewindSpeedChangeMsg(4.0f), true, 4.0f},
        {new Tarvik::RewindStopMsg(), false, -1.0f},
        {new Tarvik::RewindSpeedChangeMsg(2.0f), false, 2.0f},
    };
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(index++);
        Deliver(step.message);
        EXPECT_EQ(m_server->IsRewinding(), step.rewinding);
        EXPECT_EQ(m_server->GetRewindSpeed(), step.speed);
    }
}

TEST_F(ServerHandlers, MessagesTheServerSendsOn)
{
    const struct
    {
        const char* what;
        Varn::Cms::Message* message;
        const char* sent;
    } cases[] = {
        {"a save the player must look at pauses", new Tarvik::SaveStoreCompletedMsg(2),
         "pause gui/menu/pause"},
        {"any other save result does not", new Tarvik::SaveStoreCompletedMsg(0), ""},
        {"closing sends the controller watch to the named screen",
         new Tarvik::ServerCloseMsg(true, "gui/menu/credits"), "menu gui/menu/credits"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_recorder->m_entries.clear();
        Deliver(c.message);
        Flush();
        const std::vector<std::string> expected =
            *c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{};
        EXPECT_EQ(m_recorder->m_entries, expected);
    }
}
} // namespace
