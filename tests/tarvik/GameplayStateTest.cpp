// labels: unit
// The gameplay state under a state machine pumped by the test: it starts the
// local server (a stand-in here) on a thread of its own, is ready when the
// local server is, and stops it on its exit.
#include <gtest/gtest.h>

#include "AppStateTestClock.h"
#include "support/TestEnv.h"
#include "tarvik/app/GameplayState.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using VarnTest::Clock;
using Journal = VarnTest::StateJournal;

// The local server's stand-in: ready when the test says so; it may end
// itself, and its exit may wait for the test.
class StandInServer : public Tarvik::AppState
{
public:
    explicit StandInServer(Journal& journal) : m_journal(journal) { SetClock(Clock()); }
    ~StandInServer() override { LeaveAndJoin(); }

    bool IsReady() const override { return Tarvik::AppState::IsReady() && m_ready.load(); }
    void OnEnter() override { m_journal.Add("server entered"); }
    void OnUpdate(float /*seconds*/) override
    {
        if (m_endItself.load())
            SetPhase(Phase::LEAVE);
    }
    void OnLeave() override
    {
        m_journal.Add("server leaving");
        m_leaveGate.wait();
        m_journal.Add("server left");
    }

    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_endItself{false};
    std::shared_future<void> m_leaveGate = MakeReadyGate();

private:
    static std::shared_future<void> MakeReadyGate()
    {
        std::promise<void> open;
        open.set_value();
        return open.get_future().share();
    }

    Journal& m_journal;
};

class TestGameplay : public Tarvik::GameplayState
{
public:
    TestGameplay(Tarvik::PlayerInfoCollection& players, Journal& journal, std::shared_future<void> serverGate)
        : Tarvik::GameplayState(players, Tarvik::MissionUrl("sample"), false), m_journal(journal),
          m_serverGate(serverGate)
    {
        SetClock(Clock());
    }
    ~TestGameplay() override { LeaveAndJoin(); }

    void OnLeave() override
    {
        Tarvik::GameplayState::OnLeave();
        m_journal.Add("gameplay left");
    }

    // Made on the gameplay thread, read by the test's.
    std::atomic<StandInServer*> m_server{nullptr};

protected:
    Varn::IntrusivePtr<Tarvik::AppState> MakeLocalServer() override
    {
        StandInServer* server = new StandInServer(m_journal);
        server->m_leaveGate = m_serverGate;
        m_server = server;
        return Varn::IntrusivePtr<Tarvik::AppState>(server);
    }

private:
    Journal& m_journal;
    std::shared_future<void> m_serverGate;
};

class GameplayStateTest : public ::testing::Test
{
protected:
    void SetUp() override { m_config = Varn::Config::Acquire(); }
    void TearDown() override
    {
        m_machine = nullptr;
        m_config->Set("net_server", "1");
        m_config = nullptr;
        Varn::Config::Release();
    }

    void Start(std::shared_future<void> serverGate = std::shared_future<void>())
    {
        if (!serverGate.valid())
        {
            std::promise<void> open;
            open.set_value();
            serverGate = open.get_future().share();
        }
        m_gameplay = Varn::IntrusivePtr<TestGameplay>(new TestGameplay(m_players, m_journal, serverGate));
        m_machine = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
        m_machine->Start(m_gameplay);
    }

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

    Journal m_journal;
    Tarvik::PlayerInfoCollection m_players;
    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<TestGameplay> m_gameplay;
    Varn::IntrusivePtr<Varn::AppMsm> m_machine;
};

TEST_F(GameplayStateTest, WithoutTheLocalServerItIsReadyOnceEntered)
{
    m_config->Set("net_server", "0");
    Start();
    EXPECT_FALSE(m_gameplay->IsLocalServerEnabled());
    ASSERT_TRUE(PumpUntil([&] { return m_gameplay->IsReady(); }));
    EXPECT_FALSE(m_gameplay->GetLocalServer());
    EXPECT_EQ(nullptr, m_gameplay->m_server.load());
}

TEST_F(GameplayStateTest, ReadinessWaitsForTheLocalServer)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return m_gameplay->m_server.load() != nullptr && m_gameplay->m_server.load()->IsRunning(); }));
    ASSERT_TRUE(
        PumpUntil([&] { return m_gameplay->m_server.load()->GetPhase() == Varn::AppState::Phase::UPDATE; }));
    // Entered, both of them, and still not ready.
    EXPECT_NE(Varn::AppState::Phase::ENTER, m_gameplay->GetPhase());
    EXPECT_FALSE(m_gameplay->IsReady());
    m_gameplay->m_server.load()->m_ready = true;
    EXPECT_TRUE(m_gameplay->IsReady());
}

TEST_F(GameplayStateTest, TheExitStopsTheLocalServerBeforeItReturns)
{
    Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return m_gameplay->m_server.load() != nullptr && m_gameplay->m_server.load()->IsRunning(); }));
    Varn::IntrusivePtr<Tarvik::AppState> server = m_gameplay->GetLocalServer();
    m_machine->Stop(m_gameplay);
    EXPECT_FALSE(m_gameplay->GetLocalServer());
    EXPECT_FALSE(server->IsRunning());
    const std::vector<std::string> entries = m_journal.Entries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("server leaving", entries[1]);
    EXPECT_EQ("server left", entries[2]);
    EXPECT_EQ("gameplay left", entries[3]);
}

TEST_F(GameplayStateTest, ALocalServerThatIsLeavingAlreadyIsNotStoppedAgain)
{
    // The server ends itself and its exit waits: a second stop would wait
    // with it.
    std::promise<void> gate;
    Start(gate.get_future().share());
    ASSERT_TRUE(PumpUntil(
        [&] { return m_gameplay->m_server.load() != nullptr && m_gameplay->m_server.load()->IsRunning(); }));
    Varn::IntrusivePtr<Tarvik::AppState> server = m_gameplay->GetLocalServer();
    m_gameplay->m_server.load()->m_endItself = true;
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            const std::vector<std::string> entries = m_journal.Entries();
            return !entries.empty() && entries.back() == "server leaving";
        }));
    m_machine->Stop(m_gameplay);
    EXPECT_EQ("gameplay left", m_journal.Entries().back());
    gate.set_value();
    server->LeaveAndJoin();
    EXPECT_EQ("server left", m_journal.Entries().back());
}
} // namespace
