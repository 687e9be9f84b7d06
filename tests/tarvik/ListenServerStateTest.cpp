// labels: unit slow
// The local server. Its entry when it cannot go on: without a signed-in
// leading player, or without the level in the game's data, it builds
// nothing, says why in the log and sends the players back to the main menu;
// it is never ready, and its exit has nothing to undo. And on the sample
// level, with a rendering state that draws nothing and a clock the test
// moves: three seconds of logic time run about ninety logic steps, a server
// close sends the players to the menu, and once the server is stopped every
// thread it started has ended.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/MapData.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityBlueprintsLoader.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/input/InputEvent.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreResourceGroupManager.h>

#include <dirent.h>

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
// Stands where the controller watch would: the state the local server sends
// the players' next state to.
class ControllerStandIn : public Tarvik::AppState
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")

    ControllerStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterMenuStateMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_screens.push_back(
                                static_cast<Tarvik::EnterMenuStateMsg&>(message).m_screen.c_str());
                        });
    }
    ~ControllerStandIn() override { LeaveAndJoin(); }

    // The saves of the local server go through the processor, as they go
    // through the controller watch's in the game.
    void OnEnter() override { RegisterNode(&m_saves); }
    void OnLeave() override { UnregisterNode(&m_saves); }

    // Sends the local server its close from this state's thread.
    void OnUpdate(float /*seconds*/) override
    {
        m_saves.Update();
        if (m_closeRequested.exchange(false))
            Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<Tarvik::ListenServerState>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(
                     new Tarvik::ServerCloseMsg(false, "gui/menu/main_menu")));
    }

    std::vector<std::string> Screens()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_screens;
    }

    std::atomic<bool> m_closeRequested{false};

private:
    std::mutex m_mutex;
    std::vector<std::string> m_screens;
    Tarvik::SaveRequestProcessor m_saves;
};

class ListenServerStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        VarnTest::MapData::SetDataVersion("0");
        m_machine = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
        m_controller = Varn::IntrusivePtr<ControllerStandIn>(new ControllerStandIn());
        m_machine->Start(m_controller);
    }
    void TearDown() override
    {
        m_machine = nullptr;
        m_controller = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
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

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Varn::AppMsm> m_machine;
    Varn::IntrusivePtr<ControllerStandIn> m_controller;
};

TEST_F(ListenServerStateTest, AnEntryThatGivesUpSaysWhyAndSendsThePlayersToTheMainMenu)
{
    Varn::User user;
    user.id = "local";
    user.name = "Local";
    const struct
    {
        const char* name;
        bool signedIn;
        const char* why;
    } cases[] = {
        {"no leading player", false,
         "ListenServerState: no leading player is signed in; back to the main menu"},
        {"no level", true,
         "ListenServerState: the level no_such_level is not in the game's data; back to the main menu"},
    };
    size_t sent = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tarvik::PlayerInfoCollection players;
        if (c.signedIn)
            players.AddPlayer(Tarvik::PlayerInfo(user, true));
        const std::string before = VarnTest::LogText();
        Varn::IntrusivePtr<Tarvik::ListenServerState> server(
            new Tarvik::ListenServerState(players, Tarvik::MissionUrl("no_such_level"), false));
        m_machine->Start(server);
        ASSERT_TRUE(PumpUntil([&] { return m_controller->Screens().size() > sent; }));
        sent = m_controller->Screens().size();
        EXPECT_EQ(Tarvik::ControllerState::MAIN_MENU_SCREEN, m_controller->Screens().back());
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(c.why)) << VarnTest::LogSince(before);
        EXPECT_TRUE(server->IsAborted());
        EXPECT_EQ(nullptr, server->GetWorld());
        // Never ready, even though it entered and runs on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(server->IsReady());
        EXPECT_TRUE(server->IsRunning());
        m_machine->Stop(server);
        EXPECT_FALSE(server->IsRunning());
    }
}

const std::string DATA_DIR = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";
constexpr int64_t TICK_NANOSECONDS = 10000000;

// Time moves only when the test moves it; a thread with nothing due yields.
class TestClock : public Varn::AppStateClock
{
public:
    int64_t Now() override { return m_now.load(std::memory_order_acquire); }
    void SleepFor(int64_t /*nanoseconds*/) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void Advance(int64_t nanoseconds) { m_now.fetch_add(nanoseconds, std::memory_order_acq_rel); }

private:
    std::atomic<int64_t> m_now{1};
};

class TestServer : public Tarvik::ListenServerState
{
public:
    TestServer(Tarvik::PlayerInfoCollection& players, TestClock& clock, Varn::EntityBlueprints* blueprints,
               const Tarvik::MissionUrl& mission = Tarvik::MissionUrl("sample"))
        : Tarvik::ListenServerState(players, mission, false), m_blueprints(blueprints)
    {
        SetClock(clock);
    }
    ~TestServer() override { LeaveAndJoin(); }

    void OnUpdate(float seconds) override
    {
        Tarvik::ListenServerState::OnUpdate(seconds);
        m_ticks.fetch_add(1, std::memory_order_acq_rel);
    }
    int64_t GetTicks() const { return m_ticks.load(std::memory_order_acquire); }

protected:
    Varn::EntityBlueprints* GetEntityBlueprints() const override { return m_blueprints; }

private:
    Varn::EntityBlueprints* m_blueprints;
    std::atomic<int64_t> m_ticks{0};
};

std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string comm = VarnTest::ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        names.push_back(comm);
    }
    closedir(dir);
    return names;
}

class LocalServerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_buffers.reset(new Ogre::DefaultHardwareBufferManager());
        m_data.reset(new VarnTest::MapData("game_data", DATA_DIR));
        VarnTest::MapData::SetDataVersion("0");
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Tarvik::LoadingManager::CreateInstance(m_worker);
        // The level's blueprints, as the game's script loader reads them,
        // and the bodies' surface materials, as the game reads them at start-up.
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(
            Varn::PhysicsPhysx::LoadMaterials(Varn::UtfString("scripts/physics/physics_materials.kvp")));
        Varn::EntityBlueprintsLoader loader(200.0f, m_blueprints.get());
        for (const char* file : {"entities/sample_map.ent", "entities/units.ent", "entities/support.ent",
                                 "entities/buildings.ent"})
        {
            Ogre::DataStreamPtr blueprints =
                Ogre::ResourceGroupManager::getSingleton().openResource(file, "game_data");
            loader.parseScript(blueprints, "game_data");
        }
        // The formations the level's waves use.
        Tarvik::FormationDb::CreateInstance();
        Tarvik::FormationLoader formations(90.0f);
        Ogre::DataStreamPtr formation =
            Ogre::ResourceGroupManager::getSingleton().openResource("entities/sample.formation", "game_data");
        formations.parseScript(formation, "game_data");
        // The process-wide pool lives on: it is part of the baseline.
        Varn::GetTaskPool();
        Varn::User user;
        user.id = "local";
        user.name = "Local";
        m_players.AddPlayer(Tarvik::PlayerInfo(user, true));
    }

    void TearDown() override
    {
        Tarvik::FormationDb::DestroyInstance();
        Tarvik::LoadingManager::DestroyInstance();
        m_worker = nullptr;
        m_data.reset();
        m_buffers.reset();
        m_config = nullptr;
        Varn::Config::Release();
    }

    // Ticks until the server has run its first tick: an advance made while
    // it was still entering does not count for it. The entry loads the
    // level, which a loaded machine stretches many times over: the wait goes
    // on while the log grows (the load logs as it goes) and gives up only
    // once it has stood still for LOAD_STILL.
    bool FirstTick(TestServer& server)
    {
        return VarnTest::EventuallyWhileMoving(
            [&]
            {
                m_clock.Advance(TICK_NANOSECONDS);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return server.GetTicks() > 0;
            },
            VarnTest::LogSize, LOAD_STILL);
    }

    // One tick of 10 ms for the server; true once the server has run it.
    bool Tick(TestServer& server)
    {
        const int64_t before = server.GetTicks();
        m_clock.Advance(TICK_NANOSECONDS);
        return VarnTest::Eventually([&] { return server.GetTicks() > before; });
    }

    // One tick of 30 ms, about one logic step; true once the server has run it.
    bool Step(TestServer& server)
    {
        const int64_t before = server.GetTicks();
        m_clock.Advance(3 * TICK_NANOSECONDS);
        return VarnTest::Eventually([&] { return server.GetTicks() > before; });
    }

    // Steps until the log holds the line after the one found before (m_logAt),
    // within the seconds of the test's clock.
    bool TickUntilLogged(TestServer& server, const std::string& line, int seconds)
    {
        for (int step = 0; step < seconds * 33; ++step)
        {
            if (step % 3 == 0)
            {
                const size_t at = VarnTest::LogText().find(line, m_logAt);
                if (at != std::string::npos)
                {
                    m_logAt = at + line.size();
                    return true;
                }
            }
            if (!Step(server))
                return false;
        }
        return false;
    }

    bool RunSeconds(TestServer& server, int seconds)
    {
        for (int step = 0; step < seconds * 33; ++step)
        {
            if (!Step(server))
                return false;
        }
        return true;
    }

    // Ticks until the server has run its first logic step: it steps once
    // its precaches have loaded, waited for as the entry is (FirstTick).
    bool Ready(TestServer& server)
    {
        return FirstTick(server) && VarnTest::EventuallyWhileMoving(
                                        [&]
                                        {
                                            Tick(server);
                                            return server.GetStepCount() > 0;
                                        },
                                        VarnTest::LogSize, LOAD_STILL);
    }

    static constexpr std::chrono::seconds LOAD_STILL{30};

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
    std::unique_ptr<VarnTest::MapData> m_data;
    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    // Shared: the level's reader holds the blueprints by reference count.
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints{new Varn::EntityBlueprints()};
    Tarvik::PlayerInfoCollection m_players;
    TestClock m_clock;
    size_t m_logAt = 0;
};

TEST_F(LocalServerLoopTest, ThreeSecondsOfTheSampleLevelThenAServerCloseAndEveryThreadEnds)
{
    const std::vector<std::string> baseline = ThreadNames();
    {
        // Takes the loops' frame-time samples.
        Tarvik::DeveloperGui statistics;
        Varn::IntrusivePtr<Varn::AppMsm> machine(new Varn::AppMsm());
        Varn::IntrusivePtr<ControllerStandIn> controller(new ControllerStandIn());
        // Draws nothing: no renderer is ever handed over; its thread runs the
        // scene set-up all the same.
        Varn::IntrusivePtr<Tarvik::RenderingState> rendering(new Tarvik::RenderingState());
        Varn::IntrusivePtr<TestServer> server(new TestServer(m_players, m_clock, m_blueprints.get()));
        machine->Start(controller);
        machine->Start(server);
        machine->Update(0.016f);

        // Loading: the saves, the precaches, then the rendering state and its scene.
        ASSERT_TRUE(Ready(*server)) << "ready " << server->IsReady() << " rendering "
                                    << (server->GetRenderingState() != nullptr) << " initialised "
                                    << (rendering->IsInitialized()) << " aborted " << server->IsAborted();
        EXPECT_FALSE(server->IsAborted());
        EXPECT_TRUE(server->IsReady());
        ASSERT_NE(nullptr, server->GetWorld());
        EXPECT_EQ(1u, server->GetWorld()->GetPlayerCount());

        // Three seconds of real time at full speed: a step every 1/30 s.
        const int64_t stepsBefore = server->GetStepCount();
        const float logicBefore = Tarvik::GetLogicTime();
        for (int tick = 0; tick < 300; ++tick)
            ASSERT_TRUE(Tick(*server));
        const int64_t steps = server->GetStepCount() - stepsBefore;
        EXPECT_GE(steps, 89);
        EXPECT_LE(steps, 91);
        EXPECT_NEAR(3.0f, Tarvik::GetLogicTime() - logicBefore, 0.05f);
        // Frames of 66 ms run two logic steps per update; the developer
        // statistics keep one logic sample per update.
        {
            const Tarvik::DeveloperGui::History before =
                statistics.GetHistory(Tarvik::DeveloperGui::LOGIC_LOOP);
            ASSERT_FALSE(before.empty());
            const int64_t newest = before.back().timestamp;
            const int64_t stepsBefore = server->GetStepCount();
            const int64_t ticksBefore = server->GetTicks();
            m_config->Set("fixed_frametime", "66.6");
            for (int tick = 0; tick < 10; ++tick)
                ASSERT_TRUE(Tick(*server));
            m_config->Set("fixed_frametime", "0");
            // Updates that end after the reading add no sample to it.
            const int64_t updates = server->GetTicks() - ticksBefore;
            const Tarvik::DeveloperGui::History after =
                statistics.GetHistory(Tarvik::DeveloperGui::LOGIC_LOOP);
            const int64_t steps = server->GetStepCount() - stepsBefore;
            const auto added = std::count_if(after.begin(), after.end(),
                                             [newest](const Tarvik::DeveloperGui::FrameSample& sample)
                                             { return sample.timestamp > newest; });
            EXPECT_GT(steps, updates + 2);
            EXPECT_GE(added, 1);
            EXPECT_LE(added, updates);
        }

        // The level plays: the cube fell from 4 m and lies on its ground,
        // whose top is at 0 (up is +z).
        Varn::EntitiesState& entities = *server->GetWorld()->GetEntitiesState();
        Varn::Vector<Varn::Entity> named;
        entities.GetEntities(named, Varn::Component<Varn::BlueprintComp>::s_type.mask);
        const auto cubeEntity =
            std::find_if(named.begin(), named.end(),
                         [&entities](Varn::Entity entity)
                         { return entities.Get<Varn::BlueprintComp>(entity)->m_blueprint == "sample_cube"; });
        ASSERT_NE(named.end(), cubeEntity);
        Varn::PhysicsObject* cube = server->GetWorld()->GetPhysics()->GetObject(cubeEntity->id);
        ASSERT_NE(nullptr, cube);
        const Varn::Math::Vector3<float> at = cube->GetPosition();
        EXPECT_NEAR(0.0f, at.x, 0.05f);
        EXPECT_NEAR(0.0f, at.y, 0.05f);
        EXPECT_NEAR(0.5f, at.z, 0.05f);

        // A key press for the game's input, queued as the window's thread
        // queues it: the server's thread drains it, and the keyboard that
        // nobody owned becomes the leading player's, under the collection's lock.
        {
            LogCapture capture;
            Tarvik::GameInputDispatcher* input = server->GetGameInputDispatcher();
            ASSERT_NE(nullptr, input);
            ASSERT_NE(nullptr, server->GetCutsceneInputDispatcher());
            EXPECT_NE(nullptr, input->GetRouter());
            input->PushEvent(Varn::InputEvent::MakeButtonDown(Varn::ControllerId::Keyboard(), 'D'));
            const auto leadingDevices = [this]
            {
                m_players.Lock();
                const Varn::Vector<Varn::ControllerId> devices = m_players.GetLeadingPlayer()->GetDevices();
                m_players.Unlock();
                return devices;
            };
            EXPECT_TRUE(VarnTest::Eventually(
                [&]
                {
                    Tick(*server);
                    return !leadingDevices().empty();
                }));
            EXPECT_EQ((Varn::Vector<Varn::ControllerId>{Varn::ControllerId::Keyboard(),
                                                        Varn::ControllerId::Mouse()}),
                      leadingDevices());
            const std::string log = capture.Take();
            EXPECT_NE(std::string::npos, log.find(" takes controller preset 2")) << log;
        }

        // The close reaches the server in its next logic step; it asks the
        // controller watch for the menu.
        controller->m_closeRequested = true;
        ASSERT_TRUE(VarnTest::Eventually(
            [&]
            {
                Tick(*server);
                return !controller->Screens().empty();
            }));
        EXPECT_EQ("gui/menu/main_menu", controller->Screens().front());

        machine->Stop(server);
        EXPECT_FALSE(server->IsRunning());
        EXPECT_EQ(nullptr, server->GetWorld());
        machine->Stop(controller);
        machine = nullptr;
        server = nullptr;
        controller = nullptr;
        rendering = nullptr;
    }
    // The server's thread, the logic stage's physics worker and the render
    // thread have ended.
    EXPECT_TRUE(VarnTest::Eventually([&] { return ThreadNames().size() <= baseline.size(); }))
        << ThreadNames().size() << " threads, " << baseline.size() << " before";
}
// A lost mission: the failed screen comes over a world that stands still.
// The server's own time factor stays, but no logic step runs and the logic
// clock does not move, however long the screen is up.
TEST_F(LocalServerLoopTest, ALostMissionsWorldStandsStillUnderTheFailedScreen)
{
    Varn::IntrusivePtr<Varn::AppMsm> machine(new Varn::AppMsm());
    Varn::IntrusivePtr<ControllerStandIn> controller(new ControllerStandIn());
    Varn::IntrusivePtr<Tarvik::RenderingState> rendering(new Tarvik::RenderingState());
    machine->Start(controller);
    Varn::IntrusivePtr<TestServer> server(new TestServer(m_players, m_clock, m_blueprints.get()));
    machine->Start(server);
    machine->Update(0.016f);
    ASSERT_TRUE(Ready(*server));
    ASSERT_TRUE(RunSeconds(*server, 1));
    Varn::Console::Instance().Execute("lose");
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            Step(*server);
            return server->IsMissionEnded();
        }));
    ASSERT_NE(nullptr, server->GetWorld());
    EXPECT_TRUE(server->GetWorld()->IsPaused());
    EXPECT_EQ(1.0f, server->GetTimeFactor());

    const int64_t stepsAtLoss = server->GetStepCount();
    const float logicAtLoss = Tarvik::GetLogicTime();
    ASSERT_TRUE(RunSeconds(*server, 2));
    EXPECT_EQ(stepsAtLoss, server->GetStepCount());
    EXPECT_EQ(logicAtLoss, Tarvik::GetLogicTime());

    machine->Stop(server);
    machine->Stop(controller);
}
// The sample level's flow played as a player would, with the waves destroyed
// through the console's kill_all_units: two ground waves around an
// intermission and a checkpoint, an air wave beside the second, then the end
// wins the mission. A second
// server resumes the checkpoint: its flow starts at the save point and goes
// on with the second wave.
TEST_F(LocalServerLoopTest, TheSampleFlowPlaysToSuccessAndItsCheckpointResumesAtTheSavePoint)
{
    Varn::IntrusivePtr<Varn::AppMsm> machine(new Varn::AppMsm());
    Varn::IntrusivePtr<ControllerStandIn> controller(new ControllerStandIn());
    Varn::IntrusivePtr<Tarvik::RenderingState> rendering(new Tarvik::RenderingState());
    // The start's script, which puts the briefing on the radio and lets the
    // flow go on, and the end's, which wins the mission a few seconds after
    // it entered.
    Varn::LuaScriptManager::CreateInstance(m_worker);
    Varn::LuaScriptManager::CreateScript("scripts/game/sample/mission_start.lua");
    Varn::LuaScriptManager::CreateScript("scripts/game/sample/mission_end.lua");
    machine->Start(controller);
    {
        Varn::IntrusivePtr<TestServer> server(new TestServer(m_players, m_clock, m_blueprints.get()));
        machine->Start(server);
        machine->Update(0.016f);
        ASSERT_TRUE(Ready(*server));
        m_logAt = VarnTest::LogText().size();
        TestServer& s = *server;
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] WaveGround first_wave", 10)) << VarnTest::LogText();
        // Three groups, a second apart after the wave's first second.
        ASSERT_TRUE(RunSeconds(s, 4));
        Varn::Console::Instance().Execute("kill_all_units");
        ASSERT_TRUE(TickUntilLogged(s, "[EXIT] WaveGround first_wave", 2)) << VarnTest::LogText();
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] Intermission pause", 1));
        ASSERT_TRUE(TickUntilLogged(s, "[EXIT] Intermission pause", 6));
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] SaveBlock checkpoint", 1));
        ASSERT_TRUE(TickUntilLogged(s, "Checkpoint sample stored", 10)) << VarnTest::LogText();
        // The blocks of one tick enter in the byte order of their ids.
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] WaveAir air_wave", 2));
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] WaveGround second_wave", 1));
        // Six buggies, two seconds apart after the wave's first second; two
        // drones a second apart.
        ASSERT_TRUE(RunSeconds(s, 12));
        Varn::Console::Instance().Execute("kill_all_units");
        ASSERT_TRUE(TickUntilLogged(s, "[EXIT] WaveAir air_wave", 2)) << VarnTest::LogText();
        ASSERT_TRUE(TickUntilLogged(s, "[EXIT] WaveGround second_wave", 1)) << VarnTest::LogText();
        ASSERT_TRUE(TickUntilLogged(s, "[ENTER] MissionEnd end", 1));
        ASSERT_TRUE(TickUntilLogged(s, "[EXIT] MissionEnd end", 8)) << VarnTest::LogText();
        // The success reached the server: the players' progress is stored.
        ASSERT_TRUE(TickUntilLogged(s, "ListenServerState: progress saves stored", 5)) << VarnTest::LogText();
        const std::string played = VarnTest::LogText();
        EXPECT_EQ(std::string::npos, played.find("doeas not exist")) << played;
        EXPECT_EQ(std::string::npos, played.find("no formation description")) << played;
        machine->Stop(server);
    }
    {
        Tarvik::MissionUrl checkpoint(Varn::UtfString("sample"), Varn::UtfString("sample"));
        checkpoint.SetFromSave(true);
        Varn::IntrusivePtr<TestServer> server(
            new TestServer(m_players, m_clock, m_blueprints.get(), checkpoint));
        m_logAt = VarnTest::LogText().size();
        const size_t resumedAt = m_logAt;
        machine->Start(server);
        machine->Update(0.016f);
        ASSERT_TRUE(Ready(*server));
        ASSERT_TRUE(TickUntilLogged(*server, "[ENTER] MissionStart MissionStart_SavePoint0", 5))
            << VarnTest::LogText().substr(resumedAt);
        ASSERT_TRUE(TickUntilLogged(*server, "[ENTER] WaveGround second_wave", 3))
            << VarnTest::LogText().substr(resumedAt);
        const std::string resumed = VarnTest::LogText().substr(resumedAt);
        EXPECT_EQ(std::string::npos, resumed.find("[ENTER] WaveGround first_wave")) << resumed;
        EXPECT_EQ(std::string::npos, resumed.find("[ENTER] Intermission pause")) << resumed;
        machine->Stop(server);
    }
    machine->Stop(controller);
    Varn::LuaScriptManager::DestroyInstance();
}
} // namespace
