// labels: unit
// The server-command registry over a stand-in server with a small game world:
// how a line is split and matched, what each built-in command does to the
// server, what is logged and what is silently ignored, registration, and the
// entity dump read back into a fresh entity store.
#include <gtest/gtest.h>

#include "GameWorldSupport.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/PositionComp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
using Varn::Entity;
using Varn::IntrusivePtr;

constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);

// The server as the commands see it: what they asked of it.
class StandInServer final : public Tarvik::ServerCmdsTarget
{
public:
    void SetTimeFactor(float factor) override { m_factors.push_back(factor); }
    void CloseToMainMenu() override { ++m_closes; }
    Varn::World* GetCommandWorld() const override { return m_world; }

    std::vector<float> m_factors;
    int m_closes = 0;
    Varn::World* m_world = nullptr;
};

class ServerCmdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char cwd[PATH_MAX];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_previousDirectory = cwd;
        m_directory = VarnTest::MakeTempDir("server_cmds");
        ASSERT_EQ(0, chdir(m_directory.c_str()));
        Varn::enable_logs = true;
    }

    void TearDown() override
    {
        Varn::enable_logs = true;
        ASSERT_EQ(0, chdir(m_previousDirectory.c_str()));
    }

    // Runs the line; the log lines it wrote.
    std::string Run(const char* line)
    {
        const std::string before = VarnTest::LogText();
        m_cmds->Execute(line);
        return VarnTest::LogSince(before);
    }

    std::string m_previousDirectory;
    std::string m_directory;
    StandInServer m_server;
    IntrusivePtr<Tarvik::ServerCmds> m_cmds{new Tarvik::ServerCmds(&m_server)};
};

TEST_F(ServerCmdsTest, LinesAreSplitAtEveryBlankAndMatchedExactly)
{
    const float KEPT = -1.0f; // no factor stored
    const struct
    {
        const char* line;
        float factor;
        // What the log gains; empty: nothing at all.
        const char* logged;
    } cases[] = {
        {"srv_time_factor 0.5", 0.5f, ""},
        {"srv_time_factor 1e-1", 0.1f, ""},
        {"srv_time_factor 0", 0.0f, ""},
        // The wrong number of words: ignored without a word.
        {"srv_time_factor", KEPT, ""},
        {"srv_time_factor 1 2", KEPT, ""},
        {"srv_time_factor  2", KEPT, ""}, // three words, one of them empty
        // A trailing blank ends the last word and makes no empty one.
        {"srv_time_factor 2 ", 2.0f, ""},
        // Not a number: nothing changes.
        {"srv_time_factor fast", KEPT, ""},
        {"srv_time_factor 1.5x", KEPT, ""},
        {"srv_time_factor ", KEPT, ""}, // the number missing
        // Numbers the server's clock cannot count in are refused aloud.
        {"srv_time_factor nan", KEPT, "srv_time_factor: the time factor must be a finite number, not nan"},
        {"srv_time_factor INF", KEPT, "the time factor must be a finite number, not INF"},
        {"srv_time_factor -infinity", KEPT, "the time factor must be a finite number, not -infinity"},
        // Names are case-sensitive and must come first.
        {"SRV_TIME_FACTOR 2", KEPT, "Undefined command: SRV_TIME_FACTOR"},
        {"Srv_game_pause", KEPT, "Undefined command: Srv_game_pause"},
        {" srv_time_factor 2", KEPT, "Undefined command: \n"},
        {"srv_fly 1", KEPT, "Undefined command: srv_fly"},
        {"", KEPT, ""},
        // The pause goes through the parser as "srv_time_factor 0".
        {"srv_game_pause", 0.0f, ""},
        {"srv_game_pause now", KEPT, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_server.m_factors.clear();
        const std::string log = Run(c.line);
        if (c.factor == KEPT)
            EXPECT_TRUE(m_server.m_factors.empty());
        else
            EXPECT_EQ(std::vector<float>{c.factor}, m_server.m_factors);
        if (*c.logged == '\0')
            EXPECT_EQ("", log);
        else
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    }
    EXPECT_EQ(0, m_server.m_closes);
}

TEST_F(ServerCmdsTest, UndefinedCommandIsLoggedFromTheParserOnlyWhileLogsAreOn)
{
    const std::string log = Run("SRV_CLOSE");
    EXPECT_NE(std::string::npos, log.find("tarvik/app/cmd/CmdParser:")) << log;
    EXPECT_NE(std::string::npos, log.find("Undefined command: SRV_CLOSE")) << log;
    EXPECT_EQ(0, m_server.m_closes);

    Varn::enable_logs = false;
    EXPECT_EQ("", Run("SRV_CLOSE"));
}

TEST_F(ServerCmdsTest, CloseAndPauseActOnTheServer)
{
    EXPECT_EQ("", Run("srv_close"));
    EXPECT_EQ(1, m_server.m_closes);
    Run("srv_close menu"); // a word too many
    EXPECT_EQ(1, m_server.m_closes);

    // Paused until a later factor.
    Run("srv_game_pause");
    Run("srv_time_factor 1");
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), m_server.m_factors);
}

TEST_F(ServerCmdsTest, RegistrationLogsAndReplacesAndThePauseUsesTheRegisteredFactor)
{
    // The built-in commands come without a log line.
    std::string before = VarnTest::LogText();
    IntrusivePtr<Tarvik::ServerCmds> fresh(new Tarvik::ServerCmds(&m_server));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("Registering server cmd"));
    for (const char* name : {"srv_dump_ents", "srv_game_pause", "srv_time_factor", "srv_close"})
        EXPECT_TRUE(fresh->HasCommand(name)) << name;

    std::vector<std::string> calls;
    before = VarnTest::LogText();
    m_cmds->Register(IntrusivePtr<Tarvik::Cmd>(new Tarvik::Cmd("sv_echo")),
                     [&](const Tarvik::Cmd*, const Varn::Vector<Varn::UtfString>&)
                     { calls.push_back("first"); });
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Registering server cmd: sv_echo"));

    // The second registration replaces command and handler: one word now.
    IntrusivePtr<Tarvik::Cmd> echo(new Tarvik::Cmd("sv_echo"));
    echo->AddParameter("text");
    m_cmds->Register(echo,
                     [&](const Tarvik::Cmd* cmd, const Varn::Vector<Varn::UtfString>& words)
                     {
                         EXPECT_EQ(echo.get(), cmd);
                         calls.push_back(std::string(words[0].c_str()) + "|" + words[1].c_str());
                     });
    Run("sv_echo");
    Run("sv_echo hello");
    Run("sv_echo ");
    EXPECT_EQ((std::vector<std::string>{"sv_echo|hello"}), calls);

    // The pause runs whatever "srv_time_factor" is now, with the word list
    // of the line "srv_time_factor 0".
    std::vector<std::string> factorWords;
    const Tarvik::ServerCmds::Handler recordWords =
        [&](const Tarvik::Cmd*, const Varn::Vector<Varn::UtfString>& words)
    {
        for (const Varn::UtfString& word : words)
            factorWords.push_back(word.c_str());
    };
    m_cmds->Register(IntrusivePtr<Tarvik::Cmd>(new Tarvik::Cmd("srv_time_factor")), recordWords);
    Run("srv_game_pause"); // now one word too many for the replacement
    EXPECT_TRUE(factorWords.empty());
    IntrusivePtr<Tarvik::Cmd> factor(new Tarvik::Cmd("srv_time_factor"));
    factor->AddParameter("factorValue");
    m_cmds->Register(factor, recordWords);
    Run("srv_game_pause");
    EXPECT_EQ((std::vector<std::string>{"srv_time_factor", "0"}), factorWords);
    EXPECT_TRUE(m_server.m_factors.empty());
}

// A small game world with blueprint-made and plain entities, and one that
// was destroyed again.
class ServerCmdsDumpTest : public ServerCmdsTest
{
protected:
    void SetUp() override
    {
        ServerCmdsTest::SetUp();
        // Made first: it registers the component types the blueprints name.
        m_world = m_game.Make();
        Varn::MemoryStream blueprints;
        VarnTest::Fill(blueprints, VarnTest::ReadFile(VARN_TEST_DATA_DIR "/entities/scene.ent"));
        ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprints));
        m_server.m_world = m_world.get();

        Varn::EntitiesState& state = *m_world->GetEntitiesState();
        const Entity gone = m_world->CreateEntity();
        state.GetOrAdd<Varn::IdComp>(gone)->m_name = "gone";
        m_world->DestroyEntity(gone);
        const Entity rock = m_world->CreateEntity();
        state.GetOrAdd<Varn::IdComp>(rock)->m_name = "rock";
        state.GetOrAdd<Varn::PositionComp>(rock)->m_position.y = 7.5f;
        const Varn::EntityBlueprint* turret = m_game.GetBlueprints()->Find(Varn::UtfString("test_turret"));
        ASSERT_NE(nullptr, turret);
        for (const char* name : {"turret_1", "turret_2"})
        {
            const Entity made = m_world->CreateEntity();
            turret->ApplyTo(state, made, 0);
            state.Get<Varn::IdComp>(made)->m_name = name;
            m_turret = made;
        }
        m_world->GetEntitiesState()->GetAllEntities(m_entities);
        ASSERT_EQ(3u, m_entities.size());
    }

    void TearDown() override
    {
        m_server.m_world = nullptr;
        m_world = nullptr;
        ServerCmdsTest::TearDown();
    }

    std::string WriteStore(const Varn::EntitiesState& state)
    {
        Varn::EntitySceneSerializer writer(IntrusivePtr<Varn::EntityBlueprints>(m_game.GetBlueprints()),
                                           ALL_COMPONENTS, true, false);
        Varn::MemoryStream out;
        EXPECT_TRUE(writer.Write(out, state));
        return VarnTest::Contents(out);
    }

    VarnTest::GameWorld m_game;
    IntrusivePtr<Tarvik::World> m_world;
    Varn::Vector<Entity> m_entities;
    Entity m_turret;
};

TEST_F(ServerCmdsDumpTest, DumpReadsBackWithEveryEntityAndReplacesAnEarlierFile)
{
    // A longer file from before: the dump truncates it.
    ASSERT_TRUE(VarnTest::WriteFile(m_directory + "/ent_dump.elv", std::string(20000, 'x')));
    EXPECT_EQ("", Run("srv_dump_ents"));

    const std::string dump = VarnTest::ReadFile(m_directory + "/ent_dump.elv");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(0u, dump.find("MaxEntityIndex \"")) << dump;
    EXPECT_EQ(std::string::npos, dump.find("xxxx"));

    IntrusivePtr<Varn::EntityManager> readBack(new Varn::EntityManager());
    Varn::EntitySceneSerializer reader(IntrusivePtr<Varn::EntityBlueprints>(m_game.GetBlueprints()),
                                       ALL_COMPONENTS, true, false);
    Varn::MemoryStream in;
    VarnTest::Fill(in, dump);
    ASSERT_TRUE(reader.Read(in, *readBack));

    // The same ids with the same components; the destroyed one is not there.
    const Varn::EntitiesState& original = *m_world->GetEntitiesState();
    Varn::EntitiesState& read = *readBack->GetEntitiesState();
    EXPECT_EQ(m_entities.size(), read.GetEntityCount());
    for (const Entity entity : m_entities)
    {
        SCOPED_TRACE(entity.GetId());
        EXPECT_TRUE(readBack->IsEntityAlive(entity));
        EXPECT_EQ(original.GetComponentMask(entity), read.GetComponentMask(entity));
        ASSERT_NE(nullptr, read.Get<Varn::IdComp>(entity));
        EXPECT_EQ(std::string(original.Get<Varn::IdComp>(entity)->m_name.c_str()),
                  std::string(read.Get<Varn::IdComp>(entity)->m_name.c_str()));
    }
    // Blueprint fields come back through the blueprint.
    const Varn::PositionComp* position = read.Get<Varn::PositionComp>(m_turret);
    ASSERT_NE(nullptr, position);
    EXPECT_EQ(3.0f, position->m_position.z);
    // And the store read back writes the very same stream.
    EXPECT_EQ(dump, WriteStore(read));
}

TEST_F(ServerCmdsDumpTest, NoWorldOrNoFileMeansNoDumpAndALogLine)
{
    // A folder in the file's place: the file cannot be created.
    ASSERT_EQ(0, mkdir((m_directory + "/ent_dump.elv").c_str(), 0755));
    std::string log = Run("srv_dump_ents");
    EXPECT_NE(std::string::npos, log.find("Error: srv_dump_ents cannot create ent_dump.elv")) << log;
    ASSERT_EQ(0, rmdir((m_directory + "/ent_dump.elv").c_str()));

    // Arguments are not taken.
    EXPECT_EQ("", Run("srv_dump_ents all"));
    EXPECT_EQ("", VarnTest::ReadFile(m_directory + "/ent_dump.elv"));

    m_server.m_world = nullptr;
    log = Run("srv_dump_ents");
    EXPECT_NE(std::string::npos, log.find("srv_dump_ents: the server has no world to dump")) << log;
    EXPECT_EQ("", VarnTest::ReadFile(m_directory + "/ent_dump.elv"));
}
} // namespace
