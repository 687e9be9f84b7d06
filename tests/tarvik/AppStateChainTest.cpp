// labels: unit
// The chain of application states under the controller watch: stand-in
// states on fast clocks go from start-up through sign-in and the menu to
// gameplay, each switch behind one loading state, and focus changes reach
// every state's router.
#include <gtest/gtest.h>

#include "AppStateTestClock.h"
#include "support/FakeRenderWindow.h"
#include "support/RecordingPopups.h"
#include "support/TestEnv.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/CampaignsDb.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/gui/GuiManager.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using VarnTest::Clock;

// What the stand-in states did, in order, and how many loading states ran.
class Journal : public VarnTest::StateJournal
{
public:
    std::atomic<int> loadingRunning{0};
    std::atomic<int> loadingMostRunning{0};
};

// An inner state that logs its entry, exit and focus messages and, when it
// enters, sends what its role in the chain sends.
class StandIn : public Tarvik::AppState
{
public:
    using Action = std::function<void(StandIn&)>;

    StandIn(Journal& journal, const std::string& name, Action onEnter = Action())
        : m_journal(journal), m_name(name), m_onEnter(std::move(onEnter))
    {
        SetClock(Clock());
        RegisterHandler(Varn::GetTypeId<Tarvik::FocusLostMsg>(),
                        [this](Varn::Cms::Message&) { m_journal.Add(m_name + " focus lost"); });
        RegisterHandler(Varn::GetTypeId<Tarvik::FocusGainMsg>(),
                        [this](Varn::Cms::Message&) { m_journal.Add(m_name + " focus gained"); });
        RegisterHandler(Varn::GetTypeId<Tarvik::PauseGameMsg>(),
                        [this](Varn::Cms::Message&) { m_journal.Add(m_name + " paused"); });
    }
    ~StandIn() override { LeaveAndJoin(); }

    void OnEnter() override
    {
        if (m_name == "loading")
        {
            const int running = ++m_journal.loadingRunning;
            int most = m_journal.loadingMostRunning.load();
            while (running > most && !m_journal.loadingMostRunning.compare_exchange_weak(most, running))
            {
            }
        }
        m_journal.Add(m_name + " entered");
        if (m_onEnter)
            m_onEnter(*this);
    }
    void OnLeave() override
    {
        // Journaled first: a waiter that sees no loading state running finds
        // its leaving written.
        m_journal.Add(m_name + " left");
        if (m_name == "loading")
            --m_journal.loadingRunning;
    }

    // To the controller watch, across the link.
    void SendToController(Varn::Cms::Message* message)
    {
        Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<Tarvik::ControllerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(message));
    }

private:
    Journal& m_journal;
    std::string m_name;
    Action m_onEnter;
};

class FastRendering : public Tarvik::RenderingState
{
public:
    FastRendering() { SetClock(Clock()); }
};

class StandInFactory : public Tarvik::ControllerState::StateFactory
{
public:
    StandInFactory(Journal& journal, StandIn::Action gameplay) : m_journal(journal), m_gameplay(gameplay) {}

    Varn::IntrusivePtr<Tarvik::RenderingState> MakeRenderingState() override
    {
        return Varn::IntrusivePtr<Tarvik::RenderingState>(new FastRendering());
    }
    Varn::IntrusivePtr<Tarvik::AppState> MakeLoadingState(bool simple) override
    {
        m_journal.Add(simple ? "loading 1" : "loading 0");
        return Make("loading");
    }
    Varn::IntrusivePtr<Tarvik::AppState> MakeSignInState(Tarvik::PlayerInfoCollection& players,
                                                         const boost::shared_future<void>& /*future*/,
                                                         uint32_t /*count*/, bool /*automatic*/,
                                                         const Varn::ControllerId& /*device*/) override
    {
        return Make("sign-in",
                    [&players](StandIn& state)
                    {
                        Varn::User user;
                        user.id = "local";
                        user.name = "Local";
                        Varn::User guest;
                        guest.id = "guest";
                        guest.name = "Guest";
                        players.Lock().AddPlayer(Tarvik::PlayerInfo(user, true));
                        players.AddPlayer(Tarvik::PlayerInfo(guest, false));
                        players.Unlock();
                        state.SendToController(new Tarvik::LeaveSignInAndMoveToNextStateMsg());
                    });
    }
    Varn::IntrusivePtr<Tarvik::AppState> MakeMenuState(Tarvik::PlayerInfoCollection& /*players*/,
                                                       const Varn::UtfString& screen) override
    {
        const std::string name = "menu " + std::string(screen.c_str());
        if (screen != Tarvik::ControllerState::MAIN_MENU_SCREEN)
            return Make(name);
        return Make(name,
                    [](StandIn& state)
                    {
                        Tarvik::EnterGameplayStateMsg* play =
                            new Tarvik::EnterGameplayStateMsg(Tarvik::MissionUrl("level1"));
                        play->m_recordStart = true;
                        state.SendToController(play);
                    });
    }
    Varn::IntrusivePtr<Tarvik::AppState> MakeGameplayState(Tarvik::PlayerInfoCollection& /*players*/,
                                                           const Tarvik::MissionUrl& mission,
                                                           bool /*benchmark*/) override
    {
        m_journal.Add(
            "gameplay of " + std::string(mission.GetMissionName().c_str()) + " in " +
            (mission.GetCampaignName().empty() ? "no campaign" : mission.GetCampaignName().c_str()));
        return Make("gameplay " + std::string(mission.GetMissionName().c_str()), m_gameplay);
    }

    Varn::IntrusivePtr<Tarvik::AppState> Make(const std::string& name,
                                              StandIn::Action onEnter = StandIn::Action())
    {
        return Varn::IntrusivePtr<Tarvik::AppState>(new StandIn(m_journal, name, onEnter));
    }

private:
    Journal& m_journal;
    StandIn::Action m_gameplay;
};

class FastController : public Tarvik::ControllerState
{
public:
    FastController(const Varn::IntrusivePtr<Tarvik::AppState>& initial, std::unique_ptr<StateFactory> factory)
        : Tarvik::ControllerState(initial, std::move(factory))
    {
        SetClock(Clock());
    }
};

// A state machine pumped by the test thread, as the main loop pumps it.
class AppStateChain : public ::testing::Test
{
protected:
    void SetUp() override { m_config = Varn::Config::Acquire(); }

    void Start(StandIn::Action gameplay = StandIn::Action())
    {
        std::unique_ptr<StandInFactory> factory(new StandInFactory(m_journal, gameplay));
        Varn::IntrusivePtr<Tarvik::AppState> init = factory->Make(
            "init", [](StandIn& state)
            { state.SendToController(new Tarvik::EnterSignInStateMsg(Varn::ControllerId::Invalid())); });
        m_controller = Varn::IntrusivePtr<FastController>(new FastController(init, std::move(factory)));
        m_machine = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
        m_machine->Start(m_controller);
    }

    // Pumps the machine until the condition holds (ten seconds at most).
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        return VarnTest::Eventually(
            [&]
            {
                m_machine->Update(0.016f);
                return condition();
            });
    }

    void TearDown() override
    {
        m_machine = nullptr;
        m_controller = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    Journal m_journal;
    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<FastController> m_controller;
    Varn::IntrusivePtr<Varn::AppMsm> m_machine;
};

std::string Dump(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + "\n";
    return text;
}

// Where the entry occurs the (skip + 1)th time; the size when it does not.
size_t IndexOf(const std::vector<std::string>& entries, const std::string& entry, size_t skip = 0)
{
    auto found = std::find(entries.begin(), entries.end(), entry);
    for (; skip > 0 && found != entries.end(); --skip)
        found = std::find(found + 1, entries.end(), entry);
    return static_cast<size_t>(found - entries.begin());
}
} // namespace

TEST_F(AppStateChain, GoesFromStartUpThroughSignInAndMenuToGameplay)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return m_journal.Has("gameplay level1 entered") && m_journal.Has("loading left") &&
                   m_journal.loadingRunning.load() == 0;
        }));
    const std::vector<std::string> entries = m_journal.Entries();
    // Each switch: a loading state is shown, the old state leaves, the new one enters.
    const char* const order[] = {"init entered",
                                 "loading 1",
                                 "init left",
                                 "sign-in entered",
                                 "sign-in left",
                                 "menu gui/menu/main_menu entered",
                                 "loading 0",
                                 "menu gui/menu/main_menu left",
                                 "gameplay level1 entered"};
    for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(IndexOf(entries, order[i]), IndexOf(entries, order[i + 1]))
            << order[i] << " / " << order[i + 1];
    EXPECT_EQ(2u, m_journal.Count("loading 1"));
    EXPECT_EQ(1, m_journal.loadingMostRunning.load());

    // The signed-in player is the controller watch's.
    Tarvik::PlayerInfoCollection& players = m_controller->GetPlayers().Lock();
    ASSERT_NE(nullptr, players.GetLeadingPlayer());
    const Tarvik::PlayerInfo leading = *players.GetLeadingPlayer();
    players.Unlock();
    EXPECT_STREQ("local", leading.GetUserId().c_str());
    // The mission was recorded as the players' mission in progress, and it
    // plays as the main story's: its checkpoint goes where the progress
    // says the mission in progress is.
    EXPECT_STREQ("level1", leading.GetCurrentMissionName().c_str());
    EXPECT_STREQ("main_story", leading.GetCurrentCampaignName().c_str());
    EXPECT_TRUE(m_journal.Has("gameplay of level1 in main_story")) << Dump(m_journal.Entries());
}

TEST_F(AppStateChain, TwoSwitchesInARowLeaveOneLoadingState)
{
    Start(
        [](StandIn& state)
        {
            state.SendToController(new Tarvik::EnterMenuStateMsg("gui/menu/first"));
            state.SendToController(new Tarvik::EnterMenuStateMsg("gui/menu/second"));
        });
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return m_journal.Has("menu gui/menu/second entered") && m_journal.loadingRunning.load() == 0 &&
                   m_journal.Has("gameplay level1 left");
        }))
        << Dump(m_journal.Entries());
    // The first switch's state never ran, or it left before the second's entered.
    const std::vector<std::string> entries = m_journal.Entries();
    if (m_journal.Has("menu gui/menu/first entered"))
    {
        EXPECT_LT(IndexOf(entries, "menu gui/menu/first left"),
                  IndexOf(entries, "menu gui/menu/second entered"))
            << Dump(entries);
    }
    EXPECT_EQ(1, m_journal.loadingMostRunning.load());
    EXPECT_EQ(m_journal.Count("loading entered"), m_journal.Count("loading left"));
}

TEST_F(AppStateChain, FocusReachesEveryStateAtTheNextControllerTick)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return m_journal.Has("gameplay level1 entered") && m_journal.loadingRunning.load() == 0; }));
    // The render thread takes the window out of exclusive full screen and back.
    auto window = std::make_shared<VarnTest::FakeRenderWindow>();
    window->mode = Varn::DisplayMode(1280, 720, true, false);
    window->fullScreen = true;
    Tarvik::RenderingState* rendering = m_controller->GetRenderingState();
    rendering->SetWindowAccess(window);
    const auto windowCalls = [&]
    {
        std::vector<std::string> calls;
        std::atomic<bool> read(false);
        rendering->QueueGeneric(
            [&](Tarvik::RenderingState&)
            {
                calls = window->calls;
                read.store(true);
            });
        EXPECT_TRUE(VarnTest::Eventually([&] { return read.load(); }));
        return calls;
    };
    m_controller->OnFocusLost();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("gameplay level1 focus lost"); }));
    EXPECT_EQ(windowCalls(), (std::vector<std::string>{"full_screen off"}));
    m_controller->OnFocusGained();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("gameplay level1 focus gained"); }));
    EXPECT_EQ(windowCalls(), (std::vector<std::string>{"full_screen off", "full_screen on"}));
}

TEST_F(AppStateChain, StoppingTheChainEndsAWaitInsideAnEntry)
{
    std::atomic<bool> waiting{false};
    Start(
        [&waiting](StandIn& state)
        {
            // Waits as an entry that loads for long does, until it is stopped.
            waiting = true;
            while (state.GetPhase() != Varn::AppState::Phase::LEAVE)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    ASSERT_TRUE(PumpUntil([&] { return waiting.load(); }));
    const auto begin = std::chrono::steady_clock::now();
    m_machine = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_TRUE(m_journal.Has("gameplay level1 left"));
    // Every loading state that entered has left; one that was started but
    // stopped before its thread stepped leaves without having entered.
    EXPECT_GE(m_journal.Count("loading left"), m_journal.Count("loading entered"));
}

TEST_F(AppStateChain, AMapGoesFromSignInStraightToGameplayUnlessItIsEmpty)
{
    m_config->Set("map", "level9");
    m_config->Set("campaign_name", "dlc_2");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("gameplay level9 entered"); }));
    EXPECT_FALSE(m_journal.Has("menu gui/menu/main_menu entered"));
    Tarvik::PlayerInfoCollection& players = m_controller->GetPlayers().Lock();
    ASSERT_NE(nullptr, players.GetLeadingPlayer());
    const Tarvik::PlayerInfo leading = *players.GetLeadingPlayer();
    // Every player's record was updated, and they keep their order.
    ASSERT_EQ(2u, players.GetCount());
    EXPECT_STREQ("local", players.GetPlayer(0)->GetUserId().c_str());
    EXPECT_STREQ("guest", players.GetPlayer(1)->GetUserId().c_str());
    EXPECT_STREQ("level9", players.GetPlayer(1)->GetCurrentMissionName().c_str());
    players.Unlock();
    EXPECT_STREQ("level9", leading.GetCurrentMissionName().c_str());
    EXPECT_STREQ("dlc_2", leading.GetCurrentCampaignName().c_str());
    ASSERT_NE(nullptr, leading.GetCampaignProgress("dlc_2"));
    EXPECT_STREQ("level9", leading.GetCampaignProgress("dlc_2")->missionInProgress.c_str());
    EXPECT_TRUE(m_journal.Has("gameplay of level9 in dlc_2")) << Dump(m_journal.Entries());
    TearDown();

    // "map=" names no mission: the menu follows sign-in.
    SetUp();
    m_config->Set("map", "");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("menu gui/menu/main_menu entered"); }));
}

TEST_F(AppStateChain, AutoplayWithoutAMapPlaysTheCampaignsFirstMission)
{
    Tarvik::CampaignsDb::CreateInstance()->SetCampaignMissions("main_story", {"level5", "level6"});
    m_config->Set("benchmark_autoplay", "1");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("gameplay level5 entered"); }));
    Varn::UtfString name;
    m_config->GetString("benchmark_name", name, Varn::UtfString());
    EXPECT_STREQ("level5", name.c_str());
    TearDown();
    Tarvik::CampaignsDb::DestroyInstance();

    // Without a campaign to play, the menu follows sign-in.
    SetUp();
    m_config->Set("benchmark_autoplay", "1");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("menu gui/menu/main_menu entered"); }));
    m_config->Set("benchmark_autoplay", "0");
}

TEST_F(AppStateChain, PopupsGoToTheRunningRenderingStateOnly)
{
    Varn::GuiManager::CreateInstance();
    Varn::GuiManager& gui = *Varn::GuiManager::Instance();
    Start();
    ASSERT_TRUE(PumpUntil([&] { return gui.GetPopupManager() != nullptr; }));
    EXPECT_EQ(&m_controller->GetRenderingState()->GetPopupManager(), gui.GetPopupManager());
    const Varn::PopupParams first =
        gui.ShowPopup("gui/popup/popup_template_1button", "gui/popup/first", true);
    const Varn::PopupParams second =
        gui.ShowPopup("gui/popup/popup_template_1button", "gui/popup/second", false);
    EXPECT_NE(-1, first.m_id);
    EXPECT_NE(first.m_id, second.m_id);
    EXPECT_EQ(first.m_id + 1, second.m_id);
    gui.ClosePopup(first.m_id);
    gui.ClosePopup(first.m_id);

    // Once the rendering state has left, nothing refers to its popup manager.
    m_machine = nullptr;
    EXPECT_EQ(nullptr, gui.GetPopupManager());
    Varn::GuiManager::DestroyInstance();
}

namespace
{
// Keeps the future each sign-in state is made with.
class SignInFutures : public StandInFactory
{
public:
    SignInFutures(Journal& journal, std::vector<boost::shared_future<void>>& futures)
        : StandInFactory(journal, StandIn::Action()), m_futures(futures)
    {
    }
    Varn::IntrusivePtr<Tarvik::AppState> MakeSignInState(Tarvik::PlayerInfoCollection& /*players*/,
                                                         const boost::shared_future<void>& future,
                                                         uint32_t /*count*/, bool /*automatic*/,
                                                         const Varn::ControllerId& /*device*/) override
    {
        m_futures.push_back(future);
        return Make("sign-in");
    }

private:
    std::vector<boost::shared_future<void>>& m_futures;
};

std::string CurrentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}
} // namespace

// A sign-in asked for while another is still pending waits for both. The
// later of the two completes it from the task pool: no thread of its own is
// left waiting (and detached) meanwhile.
TEST_F(AppStateChain, ASecondSignInWaitsForThePendingOneOnTheTaskPool)
{
    std::vector<boost::shared_future<void>> futures;
    Varn::IntrusivePtr<Tarvik::ControllerState> controller(
        new FastController(Varn::IntrusivePtr<Tarvik::AppState>(new StandIn(m_journal, "init")),
                           std::unique_ptr<StandInFactory>(new SignInFutures(m_journal, futures))));
    boost::promise<void> first;
    boost::promise<void> second;
    Tarvik::EnterSignInStateMsg firstMessage(first.get_future().share(), Varn::ControllerId::Invalid());
    Tarvik::EnterSignInStateMsg secondMessage(second.get_future().share(), Varn::ControllerId::Invalid());
    controller->HandleMessage(firstMessage);
    controller->HandleMessage(secondMessage);
    ASSERT_EQ(2u, futures.size());
    boost::shared_future<void> both = futures[1];
    std::mutex lock;
    std::string completedOn;
    boost::future<void> noted = both.then(Varn::GetInlineExecutor(),
                                          [&](boost::shared_future<void>)
                                          {
                                              std::lock_guard<std::mutex> guard(lock);
                                              completedOn = CurrentThreadName();
                                          });

    second.set_value();
    EXPECT_FALSE(both.wait_for(boost::chrono::milliseconds(50)) == boost::future_status::ready);
    first.set_value();
    ASSERT_TRUE(both.wait_for(boost::chrono::seconds(10)) == boost::future_status::ready);
    noted.wait();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(0u, completedOn.find("WorkerThread_")) << completedOn;
}

// A user who signs out on the desktop sends the game back to sign-in at
// once; a user who plays in no seat here changes nothing.
TEST_F(AppStateChain, ASignedOutPlayerGoesBackToSignInAndAStrangerDoesNot)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return m_journal.Has("gameplay level1 entered") && m_journal.loadingRunning.load() == 0; }));
    Varn::User stranger;
    stranger.id = "stranger";
    m_controller->QueueUserSignInChanged(stranger, 1);
    for (int i = 0; i < 20; ++i)
        m_machine->Update(0.016f);
    EXPECT_EQ(1u, m_journal.Count("sign-in entered")) << Dump(m_journal.Entries());
    EXPECT_FALSE(m_journal.Has("gameplay level1 left"));

    Varn::User local;
    local.id = "local";
    m_controller->QueueUserSignInChanged(local, 1);
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Count("sign-in entered") == 2; }))
        << Dump(m_journal.Entries());
    const std::vector<std::string> entries = m_journal.Entries();
    // The game left before the new sign-in entered.
    EXPECT_LT(IndexOf(entries, "gameplay level1 left"), IndexOf(entries, "sign-in entered", 1));
}

TEST_F(AppStateChain, TheSignoutCommandSignsTheLeadingPlayerOut)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return m_journal.Has("gameplay level1 entered") && m_journal.loadingRunning.load() == 0; }));
    Varn::Console::Instance().Execute("signout");
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Count("sign-in entered") == 2; }))
        << Dump(m_journal.Entries());
    EXPECT_TRUE(m_journal.Has("gameplay level1 left"));
}

// A player's lost connection shows the controller popup once and pauses
// the game; the popup goes only when every lost player is back.
TEST_F(AppStateChain, ALostControllerShowsOnePopupUntilEveryPlayerIsBack)
{
    Varn::GuiManager::CreateInstance();
    Varn::GuiManager& gui = *Varn::GuiManager::Instance();
    Start();
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return gui.GetPopupManager() != nullptr && m_journal.Has("gameplay level1 entered") &&
                   m_journal.loadingRunning.load() == 0;
        }));
    VarnTest::RecordingPopups popups;
    gui.SetPopupManager(&popups);

    Varn::User local;
    local.id = "local";
    Varn::User guest;
    guest.id = "guest";
    m_controller->QueueUserConnectionChanged(local, 1);
    ASSERT_TRUE(PumpUntil([&] { return m_journal.Has("gameplay level1 paused"); }))
        << Dump(m_journal.Entries());
    ASSERT_EQ(1u, popups.m_shown.size());
    EXPECT_STREQ("gui/popup/controller_disconnected", popups.m_shown[0].m_content.c_str());
    EXPECT_STREQ("gui/popup/popup_template_1_fake_button", popups.m_shown[0].m_template.c_str());

    // The second player's loss only joins the list.
    m_controller->QueueUserConnectionChanged(guest, 1);
    m_controller->QueueUserConnectionChanged(local, 0);
    for (int i = 0; i < 20; ++i)
        m_machine->Update(0.016f);
    EXPECT_EQ(1u, popups.m_shown.size());
    EXPECT_TRUE(popups.m_closed.empty());
    EXPECT_EQ(1u, m_journal.Count("gameplay level1 paused"));

    m_controller->QueueUserConnectionChanged(guest, 0);
    ASSERT_TRUE(PumpUntil([&] { return !popups.m_closed.empty(); }));
    EXPECT_EQ(std::vector<int32_t>{popups.m_shown[0].m_id}, popups.m_closed);
    // The game goes on where it was: no state changed.
    EXPECT_EQ(1u, m_journal.Count("sign-in entered"));

    gui.SetPopupManager(nullptr);
    m_machine = nullptr;
    Varn::GuiManager::DestroyInstance();
}
