// labels: unit
// The mission: the maps folder of a content version, the save entries read
// whatever the compression setting says now, the console commands queued to
// the next update, a mission saved and loaded back under every combination
// of the compression setting, the level paths moved into the maps folder,
// the players' controllers given back by a save, a core the level placed
// taken with its attachments switched off, two players placed either side
// of the spawn, the mission's achievements,
// the log line of a mission won or lost with its cause,
// and the Lua service's tower locks and disallowed actions.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/MapData.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveRequestProcessor.h"

#include "GridLattice.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/mission/MapPathRedirect.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/user/SignIn.h"

#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/user/UserServices.h"

#include <boost/thread/future.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const MISSION_BLUEPRINTS = R"(EntityBlueprint
{
	name "crate"
}
EntityBlueprint
{
	name "halo"
}
EntityBlueprint
{
	name "scored_core"
	HealthComp
	{
		health "1000"
		max_health "1000"
	}
}
)";

std::string MissionCrate(float y)
{
    return "Entity\n{\n\tBlueprintComp\n\t{\n\t\tblueprint "
           "\"crate\"\n\t}\n\tPositionComp\n\t{\n\t\tposition\n"
           "\t\t{\n\t\t\tx \"0\"\n\t\t\ty \"" +
           std::to_string(y) + "\"\n\t\t\tz \"0\"\n\t\t}\n\t}\n}\n";
}

// A start, a save block that waits for its checkpoint, and the end.
const char* const MISSION_LOGIC = "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionStart\n\t\t{\n"
                                  "\t\t\tself_id \"default\"\n\t\t\tchild_id \"checkpoint\"\n\t\t}\n"
                                  "\t\tSaveBlock\n\t\t{\n\t\t\tself_id \"checkpoint\"\n"
                                  "\t\t\tparent_id \"default\"\n\t\t\tchild_id \"end\"\n\t\t}\n"
                                  "\t\tMissionEnd\n\t\t{\n\t\t\tself_id \"end\"\n"
                                  "\t\t\tparent_id \"checkpoint\"\n\t\t}\n\t}\n}\n";

// The commands' queues, seen from outside.
class QueueProbe : public Tarvik::Mission
{
public:
    using Tarvik::Mission::Mission;
    size_t DrainViewCommands()
    {
        size_t count = 0;
        Tarvik::MissionCmd command;
        while (m_commands.Pop(command))
            ++count;
        return count;
    }
};

class ScopedConfigValue
{
public:
    ScopedConfigValue(const char* key, const char* value) : m_key(key)
    {
        Varn::Config::Instance()->GetString(key, m_old, "");
        Varn::Config::Instance()->Set(key, value);
    }
    ~ScopedConfigValue() { Varn::Config::Instance()->Set(m_key, m_old); }

private:
    const char* m_key;
    Varn::UtfString m_old;
};

class MissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::MapData::SetDataVersion("1");
        Varn::RegisterEntityTypes();
        Varn::MemoryStream blueprints;
        blueprints.Write(MISSION_BLUEPRINTS, static_cast<int32_t>(std::string(MISSION_BLUEPRINTS).size()));
        blueprints.Seek(0, 0);
        ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprints));
        m_router = new Varn::Cms::Router();
        // The generated graphs go to a folder of the test's own.
        m_cache = VarnTest::MakeTempDir("mission_cache");
        setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    // A mission over a fresh world, on the test's router.
    std::unique_ptr<Tarvik::Mission> MakeMission(Varn::IntrusivePtr<Tarvik::World>& world,
                                                 uint64_t levelHash = 0)
    {
        Tarvik::SceneParams params;
        params.m_levelHash = levelHash;
        world = m_game.Make(params);
        std::unique_ptr<Tarvik::Mission> mission(new Tarvik::Mission(world.get(), nullptr));
        m_router->RegisterNode(mission.get());
        return mission;
    }

    // The mission "m" of one crate, ticked until its save block runs; null
    // when it does not load.
    std::unique_ptr<Tarvik::Mission> StartCrateMission(Varn::IntrusivePtr<Tarvik::World>& world)
    {
        m_data.Write("maps/m/game/m.game", "");
        m_data.Write("maps/m/game/m.entities", MissionCrate(2));
        m_data.Write("maps/m/game/m.logic", MISSION_LOGIC);
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        if (!mission->LoadNew("m"))
            return nullptr;
        for (int tick = 0; tick < 3; ++tick)
            mission->Update(0.033f);
        return mission;
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"mission_test"};
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    std::string m_cache;
};

TEST_F(MissionTest, TheMapsFolderIsTheNewestContentFolderHoldingTheMap)
{
    m_data.Write("maps_1/m/game/m.game", "");
    struct Case
    {
        const char* version;
        const char* folder;
    };
    // Without digits, zero or negative: the base folder, nothing tested.
    for (const Case& c : {Case{"0", "maps/"}, Case{"-2", "maps/"}, Case{"abc", "maps/"}, Case{"3", "maps_1/"},
                          Case{" 3", "maps_1/"}, Case{"99999999999", "maps_1/"}, Case{"", "maps_1/"}})
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(c.folder, std::string(Tarvik::Mission::FindMapDirectory("m", c.version).c_str()));
    }
    EXPECT_EQ("maps/", std::string(Tarvik::Mission::FindMapDirectory("other", "3").c_str()));
}

TEST_F(MissionTest, ASaveEntryReadsBackWhateverTheCompressionSettingSaysNow)
{
    struct Case
    {
        const char* written;
        const char* read;
    };
    for (const Case& c : {Case{"1", "1"}, Case{"0", "0"}, Case{"1", "0"}, Case{"0", "1"}})
    {
        SCOPED_TRACE(std::string(c.written) + " then " + c.read);
        Varn::StreamRegistry::StreamList entries;
        {
            ScopedConfigValue setting("compressed_saves", c.written);
            Varn::MemoryStream source;
            const std::string text(70000, 'x');
            source.Write(text.data(), static_cast<int32_t>(text.size()));
            ASSERT_TRUE(Tarvik::Mission::WriteSaveEntry(entries, "e", source));
        }
        ScopedConfigValue setting("compressed_saves", c.read);
        Varn::MemoryStream out;
        ASSERT_TRUE(Tarvik::Mission::ReadSaveEntry(entries, "e", out));
        EXPECT_EQ(std::string(70000, 'x'), std::string(reinterpret_cast<const char*>(out.GetData()),
                                                       static_cast<size_t>(out.GetSize())));
    }
    // Text is taken as it stands; a deflated entry cut short is damaged.
    Varn::StreamRegistry::StreamList entries;
    VarnTest::MapData::AddEntry(entries, "raw", "xy not deflated", false);
    Varn::MemoryStream out;
    ASSERT_TRUE(Tarvik::Mission::ReadSaveEntry(entries, "raw", out));
    EXPECT_EQ("xy not deflated",
              std::string(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetSize())));
    EXPECT_FALSE(Tarvik::Mission::ReadSaveEntry(entries, "absent", out));
    const std::string deflated = VarnTest::MapData::Compress(std::string(5000, 'y'));
    VarnTest::MapData::AddEntry(entries, "cut", deflated.substr(0, deflated.size() / 2), false);
    EXPECT_FALSE(Tarvik::Mission::ReadSaveEntry(entries, "cut", out));
}

TEST_F(MissionTest, ConsoleCommandsWaitForTheNextUpdate)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    world = m_game.Make();
    QueueProbe mission(world.get(), nullptr);
    m_router->RegisterNode(&mission);
    // The views' ring holds three: a fourth command between two ticks is dropped.
    for (int i = 0; i < 4; ++i)
        Varn::Console::Instance().Execute("show_grid 1");
    EXPECT_EQ(3u, mission.DrainViewCommands());

    // lose after win: the mission stays won; a win after a loss is ignored.
    Varn::Console::Instance().Execute("win");
    EXPECT_FALSE(mission.IsWon());
    mission.Update(0.0f);
    EXPECT_TRUE(mission.IsWon());
    Varn::Console::Instance().Execute("lose");
    mission.Update(0.0f);
    EXPECT_TRUE(mission.IsWon());
    EXPECT_TRUE(mission.IsFailed());

    QueueProbe lost(world.get(), nullptr);
    m_router->RegisterNode(&lost);
    Varn::Console::Instance().Execute("lose");
    lost.Update(0.0f);
    Varn::Console::Instance().Execute("win");
    lost.Update(0.0f);
    EXPECT_TRUE(lost.IsFailed());
    EXPECT_FALSE(lost.IsWon());
}

// The log tells each outcome once, with the mission and what brought it.
TEST_F(MissionTest, TheLogNamesTheMissionAndTheCauseOfItsEnd)
{
    enum Sender
    {
        CONSOLE,
        SCRIPT,
        FLOW
    };
    struct Case
    {
        const char* name;
        Sender sender;
        bool won;
        // The core's health left; negative: no core.
        float coreHealth;
        const char* line;
    };
    const Case cases[] = {
        {"the core worn down", SCRIPT, false, 0.0f,
         "Mission m is lost: the core is destroyed (a script's MissionFailed)"},
        {"a script's loss", SCRIPT, false, 400.0f, "Mission m is lost: a script's MissionFailed"},
        {"the console's loss", CONSOLE, false, -1.0f, "Mission m is lost: the console command lose"},
        {"the flow's end", FLOW, true, 400.0f, "Mission m is won: the mission flow reached its end"},
        {"a script's win", SCRIPT, true, -1.0f, "Mission m is won: a script's MissionSucceed"},
        {"the console's win", CONSOLE, true, -1.0f, "Mission m is won: the console command win"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = StartCrateMission(world);
        ASSERT_NE(nullptr, mission);
        Tarvik::MissionService* service = world->GetMissionService();
        m_router->RegisterNode(service);
        Varn::Cms::Node flow;
        m_router->RegisterNode(&flow);
        if (c.coreHealth >= 0.0f)
        {
            const Varn::Entity core = world->CreateRootEntityFromBlueprint(Varn::HashString("scored_core"),
                                                                           Varn::Math::Transform(), 0);
            ASSERT_NE(nullptr, world->FindHealth(core));
            world->FindHealth(core)->m_health = c.coreHealth;
            mission->SetCoreId(core);
        }
        LogCapture log;
        // Twice: the second changes nothing and is not told.
        for (int time = 0; time < 2; ++time)
        {
            if (c.sender == CONSOLE)
            {
                Varn::Console::Instance().Execute(c.won ? "win" : "lose");
                mission->Update(0.0f);
            }
            else if (c.sender == SCRIPT && c.won)
                service->MissionSucceed();
            else if (c.sender == SCRIPT)
                service->MissionFailed();
            else
                flow.Send(Varn::GetTypeId<Tarvik::Mission>(),
                          Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::MissionSuccessMsg()));
        }
        const std::string text = log.Take();
        EXPECT_EQ(c.won, mission->IsWon());
        EXPECT_EQ(!c.won, mission->IsFailed());
        const size_t at = text.find(c.line);
        EXPECT_NE(std::string::npos, at) << text;
        EXPECT_EQ(std::string::npos,
                  text.find(c.won ? " is won: " : " is lost: ", at + std::string(c.line).size()))
            << text;
        EXPECT_EQ(std::string::npos, text.find(c.won ? " is lost: " : " is won: ")) << text;
        m_router->UnregisterNode(service);
    }
}

TEST_F(MissionTest, KillingAllUnitsSparesTowersTheCoreAndWhatIsNoUnit)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const auto bit = [](const char* name) { return uint64_t(1) << Tarvik::TypeIds::GetId(name); };
    const auto typed = [&](uint64_t types)
    {
        const Varn::Entity entity = world->CreateRootNodeEntity(Varn::Math::Transform());
        if (types != 0)
            state->Add<Tarvik::TypeComp>(entity)->m_types = types;
        return entity.id;
    };
    const uint32_t walker = typed(bit("ground_unit"));
    const uint32_t flyer = typed(bit("air_unit"));
    const uint32_t tower = typed(bit("tower") | bit("ground_unit"));
    const uint32_t core = typed(bit("ground_unit"));
    const uint32_t building = typed(bit("core"));
    const uint32_t untyped = typed(0);
    mission->SetCoreId(Varn::Entity(core));

    std::vector<std::string> calls;
    Tarvik::GameplayCallTrace::SetListener([&](const Varn::UtfString& call)
                                           { calls.push_back(call.c_str()); });
    Varn::Console::Instance().Execute("kill_all_units");
    EXPECT_TRUE(calls.empty()) << "the command waits for the update";
    mission->Update(0.0f);
    Tarvik::GameplayCallTrace::SetListener(nullptr);
    std::vector<uint32_t> damaged;
    for (const std::string& call : calls)
        if (call.find("AddDamage(unsigned, float, const UtfString&) ") != std::string::npos)
            damaged.push_back(static_cast<uint32_t>(std::stoul(call.substr(call.find(") ") + 2))));
    EXPECT_EQ((std::vector<uint32_t>{walker, flyer}), damaged);
    for (const uint32_t spared : {tower, core, building, untyped})
        EXPECT_EQ(damaged.end(), std::find(damaged.begin(), damaged.end(), spared));
}

TEST_F(MissionTest, CommandsAndSavesFromOtherThreadsWhileTheMissionTicks)
{
    m_data.Write("maps/m/game/m.entities", MissionCrate(2) + MissionCrate(5));
    m_data.Write("maps/m/game/m.logic", MISSION_LOGIC);
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    ASSERT_TRUE(mission->LoadNew("m"));
    std::atomic<bool> ticking{true};
    std::atomic<bool> commanded{false};
    std::thread console(
        [&]()
        {
            do
            {
                Varn::Console::Instance().Execute("kill_all_units");
                Varn::Console::Instance().Execute("win");
                commanded = true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            } while (ticking.load());
        });
    // On a loaded machine the thread may start only after the ticks below
    // are over: the commands must come while the mission ticks.
    while (!commanded.load())
        std::this_thread::yield();
    std::vector<boost::future<Varn::SavePackage>> saves;
    for (int tick = 0; tick < 1000; ++tick)
    {
        mission->Update(0.033f);
        m_router->Update(0.033f);
        if (tick % 100 == 0)
            saves.push_back(mission->BuildSave("c"));
    }
    ticking = false;
    console.join();
    mission->Update(0.033f);
    EXPECT_TRUE(mission->IsWon());
    for (boost::future<Varn::SavePackage>& save : saves)
        EXPECT_EQ(8u, save.get().size());
}

const char* const MISSION_SAVE_CHILD_ENV = "VARN_MISSION_SAVE_CHILD";
constexpr int32_t MISSION_SAVE_MODE = 2;

// The mission's save package as the file back end loads it.
Varn::SaveResult LoadNow(const char* package)
{
    return Varn::SaveInterface::LoadPackage(package, MISSION_SAVE_MODE, Varn::UserWithAttributes()).get();
}

// A level heavy enough that storing its save takes a while.
std::string ManyCrates()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += MissionCrate(static_cast<float>(i));
    return text;
}

// Run only as the child of the test below: stores the mission's save "c"
// again and again until it is killed.
TEST_F(MissionTest, DISABLED_StoresItsSaveUntilKilled)
{
    if (std::getenv(MISSION_SAVE_CHILD_ENV) == nullptr)
        GTEST_SKIP() << "runs only as a child of AMissionSaveKilledWhileStoredLeavesALoadableOne";
    m_data.Write("maps/m/game/m.entities", ManyCrates());
    m_data.Write("maps/m/game/m.logic", MISSION_LOGIC);
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    ASSERT_TRUE(mission->LoadNew("m"));
    for (int tick = 0; tick < 3; ++tick)
        mission->Update(0.033f);
    for (;;)
    {
        Varn::SaveInterface::StorePackage("c", mission->BuildSave("c").get(), MISSION_SAVE_MODE,
                                          Varn::UserWithAttributes())
            .get();
        // The parent kills only once the stores follow each other.
        std::ofstream(std::string(std::getenv(MISSION_SAVE_CHILD_ENV)));
    }
}

TEST_F(MissionTest, AMissionSaveKilledWhileStoredLeavesALoadableOne)
{
    m_data.Write("maps/m/game/m.entities", ManyCrates());
    m_data.Write("maps/m/game/m.logic", MISSION_LOGIC);
    {
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        ASSERT_TRUE(mission->LoadNew("m"));
        for (int tick = 0; tick < 3; ++tick)
            mission->Update(0.033f);
        ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
                  Varn::SaveInterface::StorePackage("c", mission->BuildSave("c").get(), MISSION_SAVE_MODE,
                                                    Varn::UserWithAttributes())
                      .get()
                      .status);
    }
    const std::string marker = VarnTest::MakeTempDir("mission_child") + "/stored";
    for (const int delayMs : {3, 20, 45})
    {
        SCOPED_TRACE(delayMs);
        std::remove(marker.c_str());
        const pid_t child = fork();
        if (child == 0)
        {
            setenv(MISSION_SAVE_CHILD_ENV, marker.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            char filter[] = "--gtest_filter=MissionTest.DISABLED_StoresItsSaveUntilKilled";
            char disabled[] = "--gtest_also_run_disabled_tests";
            char self[] = "/proc/self/exe";
            char* arguments[] = {self, filter, disabled, nullptr};
            execv(self, arguments);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::ifstream(marker).good() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(std::ifstream(marker).good()) << "the child never stored";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const Varn::SaveResult loaded =
            Varn::SaveInterface::LoadPackage("c", MISSION_SAVE_MODE, Varn::UserWithAttributes()).get();
        ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS, loaded.status);
        Varn::SavePackage package = loaded.streams;
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        const size_t before = world->GetEntitiesState()->GetEntityCount();
        ASSERT_TRUE(mission->LoadFromSave("c", package));
        EXPECT_EQ(before + 400, world->GetEntitiesState()->GetEntityCount());
        // It resumes: the flow runs on from the save's start.
        mission->Update(0.033f);
        EXPECT_NE(nullptr, mission->GetMissionFlow().FindChunk("MissionStart_SavePoint0"));
    }
}

TEST_F(MissionTest, AMissingLevelFailsTheLoad)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(mission->LoadNew("nowhere"));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Error: Invalid map name: `maps/nowhere/game/"
                                              "nowhere.entities` or missing .entities file!"));
}

TEST_F(MissionTest, ASavedMissionLoadsBackUnderEveryCompressionSetting)
{
    m_data.Write("maps/m/game/m.game", "");
    m_data.Write("maps/m/game/m.entities", MissionCrate(2) + MissionCrate(5));
    m_data.Write("maps/m/game/m.logic", MISSION_LOGIC);
    struct Case
    {
        const char* written;
        const char* read;
    };
    for (const Case& c : {Case{"1", "1"}, Case{"0", "0"}, Case{"1", "0"}, Case{"0", "1"}})
    {
        SCOPED_TRACE(std::string(c.written) + " then " + c.read);
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        const size_t empty = world->GetEntitiesState()->GetEntityCount();
        ASSERT_TRUE(mission->LoadNew("m"));
        // The start leaves and the save block runs, waiting for its checkpoint.
        for (int tick = 0; tick < 3; ++tick)
            mission->Update(0.033f);
        ASSERT_TRUE(mission->GetMissionFlow().IsChunkRunning("checkpoint"));
        const size_t flowBlocks = mission->GetMissionFlow().GetChunks().size();
        ASSERT_EQ(3u, flowBlocks);
        const size_t levelEntities = world->GetEntitiesState()->GetEntityCount() - empty;
        ASSERT_EQ(2u, levelEntities);
        Varn::SavePackage package;
        {
            ScopedConfigValue setting("compressed_saves", c.written);
            package = mission->BuildSave("c").get();
        }
        // The live flow is not touched by the save's copy.
        EXPECT_EQ(flowBlocks, mission->GetMissionFlow().GetChunks().size());
        EXPECT_EQ(nullptr, mission->GetMissionFlow().FindChunk("MissionStart_SavePoint0"));
        EXPECT_NE(nullptr, mission->GetMissionFlow().FindChunk("default"));
        std::vector<std::string> names;
        for (const auto& entry : package)
            names.push_back(entry->GetName().c_str());
        EXPECT_EQ((std::vector<std::string>{"c.logic", "c.stats", "c.game", "map_name.map", "version",
                                            "c.physics", "c.grid", "c.entities"}),
                  names);

        ScopedConfigValue setting("compressed_saves", c.read);
        Varn::IntrusivePtr<Tarvik::World> loadedWorld;
        std::unique_ptr<Tarvik::Mission> loaded = MakeMission(loadedWorld);
        const size_t before = loadedWorld->GetEntitiesState()->GetEntityCount();
        ASSERT_TRUE(loaded->LoadFromSave("c", package));
        EXPECT_EQ("m", std::string(loaded->GetMapName().c_str()));
        EXPECT_EQ("1", std::string(loaded->GetContentVersion().c_str()));
        EXPECT_TRUE(loaded->IsLoadedFromSave());
        // The saved flow resumes at its save block, under the save's own start.
        const Tarvik::MissionChunk* start = loaded->GetMissionFlow().FindChunk("MissionStart_SavePoint0");
        ASSERT_NE(nullptr, start);
        EXPECT_NE(start->m_childIds.end(), std::find(start->m_childIds.begin(), start->m_childIds.end(),
                                                     Varn::UtfString("checkpoint")));
        EXPECT_EQ(nullptr, loaded->GetMissionFlow().FindChunk("default"));
        EXPECT_EQ(before + levelEntities, loadedWorld->GetEntitiesState()->GetEntityCount());
    }
}

// The core worn down before the checkpoint stands as worn down after it,
// and an effect hung on it is its own again: found and destroyed through it.
TEST_F(MissionTest, ACheckpointBringsTheCoreBackWithItsHealthAndItsEffects)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = StartCrateMission(world);
    ASSERT_NE(nullptr, mission);
    const Varn::Entity core =
        world->CreateRootEntityFromBlueprint(Varn::HashString("scored_core"), Varn::Math::Transform(), 0);
    ASSERT_NE(nullptr, world->FindHealth(core));
    world->FindHealth(core)->m_health = 300.0f;
    const Varn::Entity halo = world->GetEffectManager()->CreateEffect(
        core, Varn::IdString("halo"), Varn::IdString(), Varn::IdString("glow"), Varn::Math::Transform(), 0);
    ASSERT_TRUE(halo.IsValid());
    const Varn::SavePackage package = mission->BuildSave("c").get();
    world->FindHealth(core)->m_health = 10.0f;

    Varn::IntrusivePtr<Tarvik::World> loadedWorld;
    std::unique_ptr<Tarvik::Mission> loaded = MakeMission(loadedWorld);
    Varn::StreamRegistry::StreamList entries(package);
    ASSERT_TRUE(loaded->LoadFromSave("c", entries));
    Varn::Vector<Varn::Entity> all;
    loadedWorld->GetEntitiesState()->GetAllEntities(all);
    std::vector<float> healths;
    Varn::Entity loadedCore;
    for (const Varn::Entity entity : all)
        if (const Tarvik::HealthInstance* health = loadedWorld->FindHealth(entity))
        {
            healths.push_back(health->m_health);
            loadedCore = entity;
        }
    EXPECT_EQ(std::vector<float>{300.0f}, healths);

    ASSERT_TRUE(loadedCore.IsValid());
    Tarvik::EffectManager& effects = *loadedWorld->GetEffectManager();
    ASSERT_TRUE(effects.HasEffect(loadedCore, Varn::IdString("halo")));
    Varn::Vector<Tarvik::EffectManager::Effect> records;
    effects.GetEntityEffects(loadedCore, records);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Varn::IdString("glow"), records[0].tag);
    const Varn::Entity loadedHalo = records[0].entity;
    EXPECT_TRUE(loadedWorld->IsEntityAlive(loadedHalo));
    EXPECT_EQ(loadedCore, effects.FindParent(loadedHalo));
    EXPECT_EQ(nullptr, loadedWorld->GetEntitiesState()->Get<Tarvik::EffectComp>(loadedCore))
        << "the records went back into the manager";
    effects.RemoveEntityEffects(loadedCore);
    EXPECT_FALSE(loadedWorld->IsEntityAlive(loadedHalo));
}

// A checkpoint that cannot be written whole is no checkpoint: its package
// fails, so the request processor stores nothing over the one on disk and
// answers with a failure, which the player is shown.
TEST_F(MissionTest, ASaveThatCannotBeWrittenWholeFailsAndKeepsTheStoredOne)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = StartCrateMission(world);
    ASSERT_TRUE(mission);
    const Varn::SavePackage good = mission->BuildSave("whole").get();
    ASSERT_EQ(Varn::SaveResult::STATUS_SUCCESS,
              Varn::SaveInterface::StorePackage("whole", good, MISSION_SAVE_MODE, Varn::UserWithAttributes())
                  .get()
                  .status);

    // A field of the scene parameters that the serializer cannot write.
    Varn::TypeDesc* scene = Varn::TypeRegistry::Get().GetOrRegister<Tarvik::SceneParams>();
    ASSERT_FALSE(scene->m_fields.empty());
    Varn::FieldDesc& field = scene->m_fields.begin()->second;
    const Varn::FieldSerializeFunction previous = field.m_function;
    field.m_function = [](Varn::Serializer*, void*, const char*) { return false; };
    boost::future<Varn::SavePackage> broken = mission->BuildSave("whole");
    broken.wait();
    field.m_function = previous;
    EXPECT_TRUE(broken.has_exception());

    Tarvik::SaveRequestProcessor saves;
    boost::promise<boost::shared_future<Varn::SaveResult>> reply;
    boost::future<boost::shared_future<Varn::SaveResult>> answer = reply.get_future();
    saves.Store("whole", std::move(broken), Varn::UserWithAttributes(), std::move(reply));
    ASSERT_TRUE(VarnTest::Eventually(
        [&]
        {
            saves.Update();
            return saves.GetPendingCount() == 0;
        }));
    EXPECT_EQ(Varn::SaveResult::STATUS_FAILURE, answer.get().get().status);
    const auto sizes = [](const Varn::SavePackage& package)
    {
        std::map<std::string, int32_t> named;
        for (const auto& stream : package)
            named[stream->GetName().c_str()] = stream->GetSize();
        return named;
    };
    const Varn::SaveResult kept = LoadNow("whole");
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, kept.status);
    EXPECT_EQ(sizes(good), sizes(kept.streams));
}

// The parts of the package are waited for on the task pool: no thread of
// its own waits for them, which could outlive the pool at exit.
// Every worker of the task pool kept busy until Release (or the end of the
// scope), so that work queued meanwhile waits in the pool's queue.
class BusyPool
{
public:
    BusyPool() : m_released(m_release.get_future().share())
    {
        for (unsigned i = 0; i < m_workers; ++i)
            m_blockers.push_back(Varn::RunAsync(3,
                                                [this]()
                                                {
                                                    ++m_busy;
                                                    m_released.wait();
                                                }));
    }
    ~BusyPool() { Release(); }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

    bool AllBusy()
    {
        return VarnTest::Eventually([this] { return m_busy.load() == m_workers; });
    }
    // Lets the workers go and waits until each has.
    void Release()
    {
        if (!m_released.is_ready())
            m_release.set_value();
        for (boost::future<void>& blocker : m_blockers)
            blocker.wait();
    }

private:
    const unsigned m_workers = boost::thread::hardware_concurrency();
    boost::promise<void> m_release;
    boost::shared_future<void> m_released;
    std::atomic<unsigned> m_busy{0};
    Varn::Vector<boost::future<void>> m_blockers;
};

TEST_F(MissionTest, ASaveIsGatheredWithoutAWaitingThreadOfItsOwn)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = StartCrateMission(world);
    ASSERT_TRUE(mission);

    // Every worker of the pool busy, so that the parts wait in its queue.
    BusyPool pool;
    ASSERT_TRUE(pool.AllBusy());
    const size_t threads = VarnTest::ThreadCount();
    boost::future<Varn::SavePackage> save = mission->BuildSave("c");
    // Threads of the run may end meanwhile; none may start.
    EXPECT_GE(threads, VarnTest::ThreadCount());
    pool.Release();
    EXPECT_EQ(8u, save.get().size());
}

// A mission that goes while the pool still writes its save (a game quit
// right after a checkpoint) waits for that work, which would otherwise run on
// during the process's exit, after what it reads is gone.
TEST_F(MissionTest, AMissionGoesOnlyOnceThePoolHasWrittenItsSave)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = StartCrateMission(world);
    ASSERT_TRUE(mission);

    BusyPool pool;
    ASSERT_TRUE(pool.AllBusy());
    boost::future<Varn::SavePackage> save = mission->BuildSave("c");
    std::atomic<bool> gone{false};
    bool savedWhenGone = false;
    std::thread quitting(
        [&]()
        {
            mission.reset();
            savedWhenGone = save.is_ready();
            gone = true;
        });
    // The mission cannot have gone while the parts wait in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(gone.load());
    pool.Release();
    quitting.join();
    EXPECT_TRUE(savedWhenGone);
    EXPECT_EQ(8u, save.get().size());
}

TEST_F(MissionTest, TheGeneratedGraphIsCachedForItsLevelHash)
{
    m_data.Write("maps/m/game/m.entities", MissionCrate(2));
    const std::string cacheFile = m_cache + "/zentaph/maps/m/game/m.graph";
    struct Case
    {
        const char* name;
        uint64_t hash;
        const char* disableSave;
        // What the first and the second load log.
        const char* first;
        const char* second;
        bool written;
    };
    const Case cases[] = {
        {"a level hash", 77, "0", " does not exist. Proceed to graph creation.",
         "Graph hash matches level hash : 77=77 .Graph won't be created.", true},
        // Hash 0 never uses the cache.
        {"hash 0", 0, "0", " does not exist. Proceed to graph creation.",
         "hash mismatch. LevelHash : 0Graph hash : 0", true},
        {"saving disabled", 77, "1", "Graph saving is disabled",
         " does not exist. Proceed to graph creation.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove(cacheFile.c_str());
        ScopedConfigValue disable("disable_graph_save", c.disableSave);
        for (const char* expected : {c.first, c.second})
        {
            Varn::IntrusivePtr<Tarvik::World> world;
            std::unique_ptr<Tarvik::Mission> mission = MakeMission(world, c.hash);
            const std::string before = VarnTest::LogText();
            ASSERT_TRUE(mission->LoadNew("m"));
            EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(expected)) << expected;
            ASSERT_NE(nullptr, world->GetGrid()->GetGraph());
            EXPECT_EQ(c.hash, world->GetGrid()->GetGraph()->GetLevelHash());
        }
        EXPECT_EQ(c.written, std::ifstream(cacheFile).good());
    }

    // A cache of another hash is stale: the graph is made again and replaces it.
    for (const uint64_t hash : {uint64_t(77), uint64_t(78)})
    {
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world, hash);
        const std::string before = VarnTest::LogText();
        ASSERT_TRUE(mission->LoadNew("m"));
        if (hash == 78)
        {
            EXPECT_NE(std::string::npos,
                      VarnTest::LogSince(before).find("hash mismatch. LevelHash : 78Graph hash : 77"));
        }
    }
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world, 78);
    const std::string before = VarnTest::LogText();
    ASSERT_TRUE(mission->LoadNew("m"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Graph hash matches level hash : 78=78"));
}

TEST_F(MissionTest, ASaveWithoutAMapOrEntitiesIsRefused)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    Varn::SavePackage package;
    EXPECT_FALSE(mission->LoadFromSave("c", package));
    VarnTest::MapData::AddEntry(package, "map_name.map", "m");
    EXPECT_FALSE(mission->LoadFromSave("c", package));
}
// Reads one record of type T from its text form.
template <class T>
bool ReadRecordText(const std::string& text, T& record)
{
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &record);
}

TEST_F(MissionTest, TheRedirectMovesLevelPathsIntoTheChosenMapsFolder)
{
    struct Case
    {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"maps/x/y.mesh", "maps_2/x/y.mesh"},
        {"maps_1/x/y.mesh", "maps_1/x/y.mesh"},
        {"meshes/maps/y.mesh", "meshes/maps/y.mesh"},
        {"maps", "maps"},
        {"maps/", "maps_2/"},
        {"Maps/x.lua", "Maps/x.lua"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.expected, std::string(Tarvik::MapPathRedirect::Rewrite(c.value, "maps_2/").c_str()));
    }

    const auto readAll =
        [](const char* path, Varn::RenderableDescComp& renderable, Tarvik::Observer& observer)
    {
        ASSERT_TRUE(
            ReadRecordText("RenderableDescComp\n{\n\tmesh \"" + std::string(path) + "\"\n}\n", renderable));
        ASSERT_TRUE(ReadRecordText("Observer\n{\n\tscript \"" + std::string(path) + "\"\n}\n", observer));
        Varn::PhysicsMeshShape shape;
        ASSERT_TRUE(ReadRecordText("PhysicsMeshShape\n{\n\tmesh \"" + std::string(path) + "\"\n}\n", shape));
        Varn::PhysicsHeightFieldShape ground;
        ASSERT_TRUE(
            ReadRecordText("PhysicsHeightFieldShape\n{\n\tmesh \"" + std::string(path) + "\"\n}\n", ground));
    };
    {
        const Tarvik::MapPathRedirect redirect("maps_2/");
        // A second redirect while one is open changes nothing, and its end
        // does not close the first.
        {
            const Tarvik::MapPathRedirect nested("maps_7/");
        }
        Varn::RenderableDescComp renderable;
        Tarvik::Observer observer;
        const std::string before = VarnTest::LogText();
        readAll("maps/lvl/rock.mesh", renderable, observer);
        EXPECT_STREQ("maps_2/lvl/rock.mesh", renderable.m_mesh.GetString());
        EXPECT_EQ("maps_2/lvl/rock.mesh", std::string(observer.m_script.c_str()));
        // Both physics meshes looked up the rewritten name (none is loaded here).
        const std::string log = VarnTest::LogSince(before);
        const size_t first = log.find("There is no such physics mesh : maps_2/lvl/rock.mesh");
        ASSERT_NE(std::string::npos, first);
        EXPECT_NE(std::string::npos,
                  log.find("There is no such physics mesh : maps_2/lvl/rock.mesh", first + 1));
        EXPECT_EQ(std::string::npos, log.find("mesh : maps/lvl"));

        // Writing is untouched: the rewritten value is written as it is held.
        Varn::MemoryStream written;
        {
            Varn::TextSerializer serializer(written, Varn::Serializer::MODE_WRITE, false);
            ASSERT_TRUE(serializer.Serialize(
                Varn::TypeRegistry::Get().GetOrRegister<Varn::RenderableDescComp>(), &renderable));
        }
        EXPECT_NE(std::string::npos,
                  std::string(reinterpret_cast<const char*>(written.GetData()), written.GetSize())
                      .find("maps_2/lvl/rock.mesh"));
    }
    // Closed: the previous readers are back.
    Varn::RenderableDescComp renderable;
    Tarvik::Observer observer;
    readAll("maps/lvl/rock.mesh", renderable, observer);
    EXPECT_STREQ("maps/lvl/rock.mesh", renderable.m_mesh.GetString());
    EXPECT_EQ("maps/lvl/rock.mesh", std::string(observer.m_script.c_str()));
}

TEST_F(MissionTest, OnlyExactlyOneSetsTheSkipEffectsInCoopFlag)
{
    m_data.Write("maps/m/game/m.entities", MissionCrate(2));
    for (const char* value : {"1", "0", "", "yes", "11"})
    {
        SCOPED_TRACE(value);
        ScopedConfigValue setting("skip_effects_in_coop", value);
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        world->SetSkipEffectsInCoop(true);
        ASSERT_TRUE(mission->LoadNew("m"));
        EXPECT_EQ(std::string(value) == "1", world->GetSkipEffectsInCoop());
    }
}
// A world's players, each with a ship (a crate) it controls.
struct ControllerFixture
{
    static Tarvik::Player* AddPlayer(Tarvik::World& world, const char* id, bool leading)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        return world.CreatePlayer(Tarvik::PlayerInfo(user, leading));
    }
    static Varn::Entity GiveShip(Tarvik::World& world, Tarvik::Player& player)
    {
        const Varn::Entity ship =
            world.CreateRootEntityFromBlueprint(Varn::HashString("crate"), Varn::Math::Transform(), 0);
        player.GetGameController()->GetPlayerControllerComp()->m_controlledEnt = ship;
        return ship;
    }
    static size_t CountControllerEntities(Tarvik::World& world)
    {
        Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
        Varn::Vector<Varn::Entity> entities;
        state->GetAllEntities(entities);
        return static_cast<size_t>(std::count_if(
            entities.begin(), entities.end(),
            [&](Varn::Entity entity) { return state->Get<Varn::PlayerControllerComp>(entity) != nullptr; }));
    }
};

TEST_F(MissionTest, PlayersGetTheirSavedControllersBack)
{
    m_data.Write("maps/m/game/m.game", "");
    m_data.Write("maps/m/game/m.entities", MissionCrate(2));
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;
    // The ships stand turned a quarter about z.
    const Quat turn(0.70710678f, 0.0f, 0.0f, 0.70710678f);
    const Vec3 spawn(100.0f, 50.0f, 0.0f);

    struct Case
    {
        const char* name;
        int savedPlayers;
        int loadingPlayers;
        // The loading world lists its non-leading player first.
        bool leadingLast;
    };
    const Case cases[] = {
        {"one into one", 1, 1, false},
        {"two into two, listed the other way round", 2, 2, true},
        {"two into one: the partner's controller and ship go", 2, 1, false},
        {"one into two: the partner joins next to the leader", 1, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        Tarvik::Player* players[2] = {
            ControllerFixture::AddPlayer(*world, "lead", true),
            c.savedPlayers == 2 ? ControllerFixture::AddPlayer(*world, "mate", false) : nullptr};
        ASSERT_TRUE(mission->LoadNew("m"));
        // A new game: a fresh controller entity each, not leading until the ships spawn.
        for (Tarvik::Player* player : players)
        {
            if (player == nullptr)
                continue;
            Tarvik::PlayerControllerData* data = player->GetGameController()->GetPlayerControllerData();
            ASSERT_NE(nullptr, data);
            EXPECT_FALSE(data->leading_player);
            ControllerFixture::GiveShip(*world, *player);
        }
        mission->SpawnSpaceships(spawn, turn);
        players[0]->GetGameController()->SetMoney(250.0f);
        if (players[1] != nullptr)
        {
            players[1]->GetGameController()->SetMoney(40.0f);
            EXPECT_FALSE(players[1]->GetGameController()->GetPlayerControllerData()->leading_player);
        }
        EXPECT_TRUE(players[0]->GetGameController()->GetPlayerControllerData()->leading_player);
        Vec3 leaderShip;
        Quat leaderTurn;
        ASSERT_TRUE(players[0]->GetGameController()->GetSpaceshipTransform(leaderShip, leaderTurn));
        const Varn::SavePackage package = mission->BuildSave("c").get();

        Varn::IntrusivePtr<Tarvik::World> loadedWorld;
        std::unique_ptr<Tarvik::Mission> loaded = MakeMission(loadedWorld);
        Tarvik::Player* lead = nullptr;
        Tarvik::Player* mate = nullptr;
        if (c.leadingLast && c.loadingPlayers == 2)
            mate = ControllerFixture::AddPlayer(*loadedWorld, "mate", false);
        lead = ControllerFixture::AddPlayer(*loadedWorld, "lead", true);
        if (!c.leadingLast && c.loadingPlayers == 2)
            mate = ControllerFixture::AddPlayer(*loadedWorld, "mate", false);
        Varn::StreamRegistry::StreamList entries(package);
        ASSERT_TRUE(loaded->LoadFromSave("c", entries));

        Tarvik::PlayerControllerCompound* leadController = lead->GetGameController();
        ASSERT_NE(nullptr, leadController->GetPlayerControllerData());
        EXPECT_TRUE(leadController->GetPlayerControllerData()->leading_player);
        EXPECT_FLOAT_EQ(250.0f, leadController->GetMoney());
        Vec3 position;
        Quat orientation;
        ASSERT_TRUE(leadController->GetSpaceshipTransform(position, orientation));
        EXPECT_NEAR(leaderShip.x, position.x, 1e-3f);
        EXPECT_NEAR(leaderShip.y, position.y, 1e-3f);
        EXPECT_NEAR(leaderTurn.z, orientation.z, 1e-5f);
        EXPECT_EQ(static_cast<size_t>(c.loadingPlayers),
                  ControllerFixture::CountControllerEntities(*loadedWorld));
        if (mate == nullptr)
            continue;
        Tarvik::PlayerControllerCompound* mateController = mate->GetGameController();
        ASSERT_TRUE(mateController->GetEntity().IsValid());
        EXPECT_NE(leadController->GetEntity().id, mateController->GetEntity().id);
        if (c.savedPlayers == 2)
        {
            EXPECT_FLOAT_EQ(40.0f, mateController->GetMoney());
            continue;
        }
        // Completed from the leader: a controller of its own with the leader's money.
        EXPECT_FLOAT_EQ(250.0f, mateController->GetMoney());
        EXPECT_FALSE(mateController->GetPlayerControllerData()->leading_player);
    }
}

TEST_F(MissionTest, ScriptsReachTheLeadersAchievementsThroughTheMission)
{
    Varn::ApplicationAbstract application;
    application.SetDescription(Varn::ApplicationDesc("Game", "1", 480, 0, 0));
    application.InitServices();
    Varn::Achievements* service = Varn::UserServices::GetAchievements();
    ASSERT_NE(nullptr, service);
    ASSERT_NE(nullptr, Varn::SignIn::Instance());
    Varn::SignInRequest request;
    request.controllers.push_back(Varn::ControllerId::Keyboard());
    Varn::SignIn::Instance()->SignInUser(request);
    Varn::Vector<Varn::User> signedIn;
    Varn::SignIn::Instance()->GetUsers(signedIn);
    ASSERT_FALSE(signedIn.empty());
    m_data.Write("maps/m/game/m.entities", MissionCrate(2));
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    Tarvik::Player* lead = ControllerFixture::AddPlayer(*world, signedIn.front().id.c_str(), true);
    ControllerFixture::AddPlayer(*world, "mate", false);
    world->GetMissionService()->SetMission(mission.get());
    ASSERT_TRUE(mission->LoadNew("m"));
    ASSERT_NE(nullptr, mission->GetAchievements());
    const Varn::User& user = lead->GetInfo().GetUser();

    struct Step
    {
        int32_t id;
        int32_t value;
        // The achievement's state afterwards.
        int32_t state;
    };
    const Step steps[] = {
        {3, 7, Varn::Achievement::STATE_REACHED},  // an event counts one, whatever the value
        {14, 1, Varn::Achievement::STATE_REACHED}, // counted to its threshold
        {19, 1, -1},                               // a one-player row in a two-player game
        {77, 1, -1},                               // no such achievement: nothing
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.id);
        mission->GetAchievements()->UnlockAchievement(step.id, step.value);
        Varn::Achievement* achievement = service->FindAchievement(user, step.id);
        if (step.state < 0)
        {
            EXPECT_EQ(nullptr, achievement);
            continue;
        }
        ASSERT_NE(nullptr, achievement);
        EXPECT_EQ(step.state, achievement->state);
    }
    // The Lua service's call adds one.
    world->GetMissionService()->UnlockAchievement(20);
    EXPECT_EQ(1u, service->FindAchievement(user, 20)->current);
    // The partner has no table of its own.
    Varn::User mate;
    mate.id = "mate";
    EXPECT_EQ(nullptr, service->FindAchievement(mate, 38));

    // The table goes with the mission.
    world->GetMissionService()->SetMission(nullptr);
    mission.reset();
    EXPECT_EQ(nullptr, service->FindAchievement(user, 38));
}

TEST_F(MissionTest, TheLuaServiceLocksTowersAndDisallowsActionsThroughTheMission)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    Tarvik::MissionService* service = world->GetMissionService();
    service->SetMission(mission.get());
    service->LockTowers("laser|mortar||laser");
    EXPECT_TRUE(service->IsTowerLocked("laser"));
    EXPECT_TRUE(service->IsTowerLocked("mortar"));
    // Empty pieces between bars count as names.
    EXPECT_TRUE(service->IsTowerLocked(""));
    EXPECT_EQ(3u, mission->GetLockedTowers().size());
    service->UnlockTowers("mortar|flak");
    EXPECT_FALSE(service->IsTowerLocked("mortar"));
    EXPECT_TRUE(service->IsTowerLocked("laser"));

    service->DisallowActions("SELL|MOVE");
    EXPECT_FALSE(service->IsActionAllowed("SELL"));
    EXPECT_FALSE(service->IsActionAllowed("MOVE"));
    EXPECT_TRUE(service->IsActionAllowed("SEL"));
    service->AllowActions("MOVE");
    EXPECT_TRUE(service->IsActionAllowed("MOVE"));
    EXPECT_FALSE(service->IsActionAllowed("SELL"));

    // Without a mission nothing is locked or allowed.
    service->SetMission(nullptr);
    service->LockTowers("flak");
    EXPECT_FALSE(service->IsTowerLocked("laser"));
    EXPECT_FALSE(service->IsActionAllowed("MOVE"));
}
class ScoreProbe : public Tarvik::Mission
{
public:
    using Tarvik::Mission::Mission;
    using Tarvik::Mission::OnMissionSuccess;
};

TEST_F(MissionTest, ASuccessScoresTheCoresRemainingHealthForEveryPlayer)
{
    struct Case
    {
        const char* name;
        bool core;
        float health;
        float regenerated;
        float multiplier;
        float score;
    };
    // The campaign's defaults: 1000 points per percent of the core's health
    // kept, on top of the time score (50000), the bonus for finishing at once
    // (25 x 1500) and the five lives left (5 x 10000).
    const Case cases[] = {
        {"a whole core", true, 1000.0f, 0.0f, 1.0f, 237500.0f},
        {"a quarter", true, 250.0f, 0.0f, 1.0f, 162500.0f},
        {"regeneration counts against it", true, 500.0f, 0.25f, 1.0f, 162500.0f},
        {"more regenerated than kept", true, 250.0f, 0.5f, 1.0f, 137500.0f},
        {"the difficulty's multiplier", true, 1000.0f, 0.0f, 0.5f, 118750.0f},
        // Without the core's health record the mission is still won and
        // scored, with nothing for the core.
        {"no core", false, 0.0f, 0.0f, 1.0f, 137500.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tarvik::SceneParams params;
        Varn::IntrusivePtr<Tarvik::World> world = m_game.Make(params);
        ScoreProbe mission(world.get(), nullptr);
        for (const char* id : {"lead", "mate"})
        {
            Tarvik::Player* player = ControllerFixture::AddPlayer(*world, id, std::string(id) == "lead");
            player->CreateStatistics("m");
            player->GetStatistics()->AddCoreRegeneration(c.regenerated);
            player->GetStatistics()->GetBuildingsStatistic().score_multiplier = c.multiplier;
        }
        if (c.core)
        {
            const Varn::Entity core = world->CreateRootEntityFromBlueprint(Varn::HashString("scored_core"),
                                                                           Varn::Math::Transform(), 0);
            ASSERT_NE(nullptr, world->FindHealth(core));
            world->FindHealth(core)->m_health = c.health;
            mission.SetCoreId(core);
        }
        mission.OnMissionSuccess(Varn::Cms::INVALID_NODE_ID);
        EXPECT_TRUE(mission.IsWon());
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : world->GetPlayers())
        {
            EXPECT_FLOAT_EQ(c.score, player->GetStatistics()->GetBuildingsStatistic().score);
            EXPECT_TRUE(player->GetStatistics()->IsFinished());
        }
    }
}
// With no current difficulty the multiplier is the largest float and the
// score infinite: its points are int32's largest, which no board takes.
TEST_F(MissionTest, AnEndlessScoreCountsAsTheLargestPoints)
{
    Varn::IntrusivePtr<Tarvik::World> world = m_game.Make();
    ScoreProbe mission(world.get(), nullptr);
    Tarvik::Player* lead = ControllerFixture::AddPlayer(*world, "lead", true);
    lead->CreateStatistics("m");
    lead->GetStatistics()->GetBuildingsStatistic().score_multiplier = FLT_MAX;
    lead->GetStatistics()->AddTimeInGhost(900.0f);
    LogCapture log;
    mission.OnMissionSuccess(Varn::Cms::INVALID_NODE_ID);
    const std::string text = log.Take();
    EXPECT_TRUE(std::isinf(lead->GetStatistics()->GetBuildingsStatistic().score));
    EXPECT_NE(std::string::npos, text.find("Mission score of lead: 2147483647")) << text;
    EXPECT_NE(std::string::npos, text.find("Mission score 2147483647 after 900 s stays off the leaderboard"))
        << text;
}

TEST_F(MissionTest, TheBoardTakesScoresBelowAMillionAndStoryRunsOfMoreThanTenMinutes)
{
    const struct
    {
        const char* label;
        int32_t score;
        float seconds;
        bool userContent;
        bool survival;
        bool uploaded;
    } cases[] = {
        {"a quick story run", 5000, 590.0f, false, false, false},
        {"the same in a user campaign", 5000, 590.0f, true, false, true},
        {"a story run of over ten minutes", 5000, 600.5f, false, false, true},
        {"exactly ten minutes", 5000, 600.0f, false, false, false},
        {"a million in a long story run", 1000000, 900.0f, false, false, false},
        {"a million in survival", 1000000, 0.0f, false, true, false},
        {"just below in survival", 999999, 0.0f, false, true, true},
        {"a million in a user campaign", 1000000, 0.0f, true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.uploaded, Tarvik::Mission::IsScoreUploaded(c.score, c.seconds, c.userContent, c.survival))
            << c.label;
    // Without a campaign entry the board has no name.
    Varn::IntrusivePtr<Tarvik::World> world = m_game.Make();
    Tarvik::Mission mission(world.get(), nullptr);
    EXPECT_EQ("error", mission.GetLeaderboardName());
}

// Places the core where the level says, as the flow's start asks.
class CoreProbe : public Tarvik::Mission
{
public:
    using Tarvik::Mission::Mission;
    void PlaceCore(const Varn::Math::Vector3<float>& at)
    {
        m_coreSpawnPosition = at;
        SpawnCore(at, Varn::Math::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f));
    }
};

// Records the core ids the mission tells.
class CoreIdRecorder : public Varn::Cms::Node
{
public:
    CoreIdRecorder()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::CoreIdMsg>(), [this](Varn::Cms::Message& message)
                        { m_ids.push_back(static_cast<Tarvik::CoreIdMsg&>(message).m_core.id); });
    }
    std::vector<uint32_t> m_ids;
};

TEST_F(MissionTest, TheCoreReservesTheGroundWithinItsCullerReach)
{
    // A culler of size 20 on a graph of 4-unit cells: n = 4, R = 16, and the
    // nodes within 17 of the core's place are reserved.
    const std::string core = "EntityBlueprint\n{\n\tname \"units/alien/core\"\n\tNodeCullerComp\n\t{\n"
                             "\t\tsize \"20\"\n\t}\n}\n";
    Varn::MemoryStream blueprint;
    blueprint.Write(core.data(), static_cast<int32_t>(core.size()));
    blueprint.Seek(0, 0);
    ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprint));
    Varn::IntrusivePtr<Tarvik::World> world = m_game.Make();
    const VarnTest::GridLattice lattice(21, 4);
    lattice.Load(*world, [](int32_t, int32_t) { return 0.0f; });
    CoreProbe mission(world.get(), nullptr);
    m_router->RegisterNode(&mission);
    CoreIdRecorder recorder;
    m_router->RegisterNode(&recorder);
    // Asked before there is a core, the answer is the invalid id.
    recorder.Send(Varn::GetTypeId<Tarvik::Mission>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RequestCoreIdMsg()));
    ASSERT_EQ(1u, recorder.m_ids.size());
    EXPECT_EQ(Varn::Entity::INVALID_ID, recorder.m_ids.front());

    const float centre = lattice.At(10);
    mission.PlaceCore(Varn::Math::Vector3<float>(centre, centre, 0.0f));
    ASSERT_TRUE(mission.GetCoreId().IsValid());
    EXPECT_EQ(mission.GetCoreId().id, recorder.m_ids.back()) << "everybody is told the new core";
    const Varn::SparseGraph& graph = *world->GetGrid()->GetGraph();
    int32_t reserved = 0;
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
    {
        const Varn::GraphNode& node = graph.GetNode(i);
        const float dx = node.m_position.x - centre;
        const float dy = node.m_position.y - centre;
        const bool inside = std::sqrt(dx * dx + dy * dy) <= 17.0f;
        EXPECT_EQ(inside, (node.m_flags & 0x80) != 0) << dx << ", " << dy;
        reserved += inside ? 1 : 0;
    }
    // The disc of 4-unit steps within 17: 61 nodes, (±12, ±12) in, (±16, ±8) out.
    EXPECT_EQ(61, reserved);
    m_router->UnregisterNode(&recorder);
}
// The mission puts the core and what it carries (its shield, a child of
// its blueprint) on the players' side, whatever team the blueprints give.
TEST_F(MissionTest, TheSpawnedCoreAndItsShieldStandOnThePlayersSide)
{
    const std::string blueprints =
        "EntityBlueprint\n{\n\tname \"units/alien/core\"\n\tTeamComp\n\t{\n"
        "\t\tteam \"1\"\n\t}\n\tChildDescComp\n\t{\n\t\tchildren\n\t\t{\n"
        "\t\t\tChildDesc\n\t\t\t{\n\t\t\t\tblueprint \"core_test_shield\"\n"
        "\t\t\t}\n\t\t}\n\t}\n}\nEntityBlueprint\n{\n\tname \"core_test_shield\"\n}\n";
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), blueprints));
    Varn::IntrusivePtr<Tarvik::World> world = m_game.Make();
    CoreProbe mission(world.get(), nullptr);
    mission.PlaceCore(Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(mission.GetCoreId().IsValid());
    const std::vector<Varn::Entity> shields = VarnTest::LiveEntitiesOf(*world, "core_test_shield");
    ASSERT_EQ(1u, shields.size());
    for (const Varn::Entity entity : {mission.GetCoreId(), shields[0]})
    {
        const Tarvik::TeamComp* team = world->GetEntitiesState()->Get<Tarvik::TeamComp>(entity);
        ASSERT_NE(nullptr, team) << entity.id;
        EXPECT_EQ(2u, team->m_team) << entity.id;
    }
}
TEST_F(MissionTest, TheGridViewColoursTheNodesByTheConsolesMode)
{
    Varn::IntrusivePtr<Tarvik::World> world = m_game.Make();
    const VarnTest::GridLattice lattice(3, 4);
    lattice.Load(*world, [](int32_t, int32_t) { return 0.0f; });
    Varn::SparseGraph& graph = *world->GetGrid()->GetGraph();
    // The middle node is hidden from the view.
    graph.GetNode(lattice.NodeAt(*world, 1, 1)).m_flags |= 0x10;
    QueueProbe mission(world.get(), nullptr);
    m_router->RegisterNode(&mission);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const auto materials = [&]
    {
        std::vector<std::string> names;
        for (const uint32_t tile : mission.GetGridViewEntities())
        {
            const Varn::RenderableDescComp* desc = state->Get<Varn::RenderableDescComp>(Varn::Entity(tile));
            names.push_back(desc == nullptr ? "?" : desc->m_material.GetString());
        }
        return names;
    };
    const auto show = [&](const char* mode)
    {
        Varn::Console::Instance().Execute(Varn::UtfString((std::string("show_grid ") + mode).c_str()));
        mission.Update(0.0f);
    };
    show("1");
    // The corners have two edges, the edge middles three; the hidden node none.
    const std::vector<std::string> byEdges = materials();
    ASSERT_EQ(8u, byEdges.size()) << ::testing::PrintToString(byEdges);
    EXPECT_EQ(4, std::count(byEdges.begin(), byEdges.end(), "color/yellow"))
        << ::testing::PrintToString(byEdges);
    EXPECT_EQ(4, std::count(byEdges.begin(), byEdges.end(), "color/orange"));
    const Varn::Vector<uint32_t> first = mission.GetGridViewEntities();

    // Two characters are no mode: tiles without colour, the old ones gone.
    show("10");
    EXPECT_EQ(std::vector<std::string>(8, ""), materials());
    for (const uint32_t tile : first)
        EXPECT_FALSE(world->IsEntityAlive(Varn::Entity(tile)));
    show("0");
    EXPECT_TRUE(mission.GetGridViewEntities().empty());
    show("00");
    EXPECT_EQ(std::vector<std::string>(8, ""), materials());
    show("4");
    EXPECT_EQ(std::vector<std::string>(8, "color/white"), materials());
    show("0");
    EXPECT_TRUE(mission.GetGridViewEntities().empty());
}
} // namespace

// Counts the attachments it hears switched off.
class AttachmentRecorder : public Varn::Attachment::Listener
{
public:
    void OnAttachmentDisabled(Varn::Attachment& attachment) override
    {
        m_heard.push_back(attachment.GetName());
    }
    std::vector<Varn::IdString> m_heard;
};

TEST_F(MissionTest, ACoreFoundInTheLevelIsTakenWithItsAttachmentsSwitchedOff)
{
    Varn::IntrusivePtr<Tarvik::World> world;
    std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
    CoreIdRecorder recorder;
    m_router->RegisterNode(&recorder);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const uint64_t core = uint64_t(1) << Tarvik::TypeIds::GetId("core");
    // A skeleton with one attachment of its own; each instance gets another
    // made at run time.
    Varn::IntrusivePtr<Varn::Skeleton> skeleton(
        new Varn::Skeleton(nullptr, Varn::UtfString("core"), 1, nullptr));
    Varn::BoneHierarchyDef hierarchy;
    hierarchy.AddRootBone("root", Varn::Math::Transform())->AddAttachment("glow", Varn::Math::Transform());
    skeleton->SetHierarchy(hierarchy);
    const auto make = [&](bool moving)
    {
        const Varn::Entity entity = world->CreateRootNodeEntity(Varn::Math::Transform());
        state->Add<Tarvik::TypeComp>(entity)->m_types = core;
        if (moving)
            state->Add<Tarvik::MovementComp>(entity);
        Varn::SkeletonInstance* instance =
            world->GetSkeletonManager()->GetSkeletonMemMgr().CreateInstance(entity, skeleton);
        EXPECT_NE(nullptr, instance);
        if (instance != nullptr)
        {
            EXPECT_NE(nullptr,
                      instance->CreateAttachment("beam", instance->FindBone(Varn::IdString("root"))));
        }
        return entity;
    };
    // Typed "core" but not moving: not the core. The next two are, the first
    // of them taken.
    const Varn::Entity still = make(false);
    const Varn::Entity taken = make(true);
    const Varn::Entity second = make(true);
    Varn::SkeletonInstance* takenSkeleton = world->GetSkeleton(taken);
    ASSERT_NE(nullptr, takenSkeleton);
    ASSERT_EQ(2u, takenSkeleton->GetAttachmentCount());
    AttachmentRecorder heard;
    for (uint32_t i = 0; i < 2; ++i)
        takenSkeleton->GetAttachment(i)->AddListener(&heard);

    const Varn::Math::Quaternion<float> identity(1.0f, 0.0f, 0.0f, 0.0f);
    recorder.Send(Varn::GetTypeId<Tarvik::Mission>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::InitialDataMsg(
                      Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f), identity,
                      Varn::Math::Vector3<float>(5.0f, 5.0f, 0.0f), identity, true, true)));
    EXPECT_EQ(taken.id, mission->GetCoreId().id);
    ASSERT_FALSE(recorder.m_ids.empty());
    EXPECT_EQ(taken.id, recorder.m_ids.back());
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_FALSE(takenSkeleton->GetAttachment(i)->IsActive()) << i;
    EXPECT_EQ((std::vector<Varn::IdString>{Varn::IdString("glow"), Varn::IdString("beam")}), heard.m_heard);
    for (const Varn::Entity other : {still, second})
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_TRUE(world->GetSkeleton(other)->GetAttachment(i)->IsActive()) << other.id;
    m_router->UnregisterNode(&recorder);
}

TEST_F(MissionTest, TwoPlayersStartTwentyApartAcrossTheSpawnsTurn)
{
    using Vec3 = Varn::Math::Vector3<float>;
    struct Case
    {
        const char* name;
        Varn::Math::Quaternion<float> orientation;
        Vec3 first;
        Vec3 second;
    };
    const Case cases[] = {
        {"unturned: along x", Varn::Math::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f), Vec3(110, 50, 0),
         Vec3(90, 50, 0)},
        {"a quarter about z: along y", Varn::Math::Quaternion<float>(0.70710678f, 0.0f, 0.0f, 0.70710678f),
         Vec3(100, 60, 0), Vec3(100, 40, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::IntrusivePtr<Tarvik::World> world;
        std::unique_ptr<Tarvik::Mission> mission = MakeMission(world);
        Tarvik::Player* lead = ControllerFixture::AddPlayer(*world, "lead", true);
        Tarvik::Player* mate = ControllerFixture::AddPlayer(*world, "mate", false);
        // The controllers are bound to their entities as the game binds them.
        for (Tarvik::Player* player : {lead, mate})
            player->GetGameController()->BindEntity(Varn::Entity());
        Varn::Cms::Node sender;
        m_router->RegisterNode(&sender);
        sender.Send(Varn::GetTypeId<Tarvik::Mission>(),
                    Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::InitialDataMsg(
                        Vec3(100.0f, 50.0f, 0.0f), c.orientation, Vec3(0.0f, 0.0f, 0.0f),
                        Varn::Math::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f), true, false)));
        m_router->UnregisterNode(&sender);
        const Tarvik::Player* players[] = {lead, mate};
        const Vec3 expected[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i)
        {
            const Varn::PlayerControllerComp* comp =
                players[i]->GetGameController()->GetPlayerControllerComp();
            ASSERT_NE(nullptr, comp) << i;
            const Varn::Entity ship = comp->m_controlledEnt;
            const Varn::Node* node = world->GetNode(ship);
            ASSERT_NE(nullptr, node) << i;
            const Vec3 at = node->GetDerivedPosition();
            EXPECT_NEAR(expected[i].x, at.x, 1e-3f) << i;
            EXPECT_NEAR(expected[i].y, at.y, 1e-3f) << i;
            EXPECT_NEAR(expected[i].z, at.z, 1e-3f) << i;
        }
    }
}
