// Command lines, one per input line, through the server-command registry:
// the built-in commands acting on a stand-in server over a small world, and
// two recording commands of zero and two parameters. A handler only ever
// sees its own name and exactly its parameter count of argument words; the
// server is only ever given a finite time factor; the pause is a factor of
// 0; the server closes once per "srv_close" line; and every entity dump
// reads back with the world's entities.
//
// The dump is written to the working directory, as the game writes it.
//
// The dictionary (server_cmds.dict) holds the command names and the number
// spellings the time factor reads.
#include "FuzzSupport.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/Tokenize.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/PositionComp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
const char BLUEPRINTS[] =
    "EntityBlueprint\n{\n\tname \"crate\"\n\tIdComp\n\t{\n\t\tname \"crate\"\n\t\tgroup "
    "\"props\"\n\t}\n\tPositionComp\n\t{\n\t\tposition\n\t\t{\n\t\t\tx \"1\"\n\t\t}\n\t}\n}\n";

class StandInServer final : public Tarvik::ServerCmdsTarget
{
public:
    void SetTimeFactor(float factor) override
    {
        VarnFuzz::Require(std::isfinite(factor));
        m_factor = factor;
        ++m_factorsSet;
    }
    void CloseToMainMenu() override { ++m_closes; }
    Varn::World* GetCommandWorld() const override { return m_world; }

    float m_factor = 1.0f;
    int m_factorsSet = 0;
    int m_closes = 0;
    Varn::World* m_world = nullptr;
};

struct SmallWorld
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::IntrusivePtr<Varn::World> world;
    size_t entityCount = 0;
};

SmallWorld& GetWorld()
{
    static SmallWorld* small = []
    {
        SmallWorld* made = new SmallWorld();
        Varn::MemoryStream text;
        VarnFuzz::Fill(text, reinterpret_cast<const uint8_t*>(BLUEPRINTS), sizeof(BLUEPRINTS) - 1);
        VarnFuzz::Require(made->blueprints->LoadStream(text));
        Varn::WorldSetup setup;
        setup.blueprints = made->blueprints.get();
        made->world = Varn::IntrusivePtr<Varn::World>(new Varn::World(setup));
        Varn::EntitiesState& state = *made->world->GetEntitiesState();
        const Varn::Entity rock = made->world->CreateEntity();
        state.GetOrAdd<Varn::IdComp>(rock)->m_name = "rock";
        state.GetOrAdd<Varn::PositionComp>(rock)->m_position.y = -2.5f;
        const Varn::EntityBlueprint* crate = made->blueprints->Find(Varn::UtfString("crate"));
        VarnFuzz::Require(crate != nullptr);
        crate->ApplyTo(state, made->world->CreateEntity(), 0);
        made->entityCount = state.GetEntityCount();
        return made;
    }();
    return *small;
}

// The dump just written reads back into a fresh store with every entity.
void CheckDump(const SmallWorld& small)
{
    std::ifstream file(Tarvik::ServerCmds::DUMP_FILE, std::ios::binary);
    VarnFuzz::Require(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string dump = text.str();
    Varn::MemoryStream stream;
    VarnFuzz::Require(VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(dump.data()), dump.size()));
    Varn::IntrusivePtr<Varn::EntityManager> manager(new Varn::EntityManager());
    Varn::EntitySceneSerializer reader(small.blueprints, ~uint64_t(0), true, false);
    VarnFuzz::Require(reader.Read(stream, *manager));
    VarnFuzz::Require(manager->GetEntitiesState()->GetEntityCount() == small.entityCount);
    std::remove(Tarvik::ServerCmds::DUMP_FILE);
}

// A command of `count` parameters whose handler checks what it is given.
void AddRecorder(Tarvik::ServerCmds& cmds, const char* name, size_t count, int& calls)
{
    Varn::IntrusivePtr<Tarvik::Cmd> cmd(new Tarvik::Cmd(name));
    for (size_t i = 0; i < count; ++i)
        cmd->AddParameter("word");
    const Tarvik::Cmd* expected = cmd.get();
    cmds.Register(
        cmd,
        [expected, name, count, &calls](const Tarvik::Cmd* given, const Varn::Vector<Varn::UtfString>& words)
        {
            VarnFuzz::Require(given == expected);
            VarnFuzz::Require(words.size() == count + 1);
            VarnFuzz::Require(words[0] == name);
            ++calls;
        });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    VarnFuzz::Quiet();
    VarnFuzz::UseDictionary(argc, argv, "server_cmds.dict");
    Varn::RegisterEntityTypes();
    GetWorld();
    // Gone before the exit's leak check: its Lua state holds what it made.
    std::atexit([] { GetWorld().world = nullptr; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmallWorld& small = GetWorld();
    StandInServer server;
    server.m_world = small.world.get();
    Varn::IntrusivePtr<Tarvik::ServerCmds> cmds(new Tarvik::ServerCmds(&server));
    int calls = 0;
    AddRecorder(*cmds, "sv_rec0", 0, calls);
    AddRecorder(*cmds, "sv_rec2", 2, calls);

    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        const int factorsBefore = server.m_factorsSet;
        const int closesBefore = server.m_closes;
        cmds->Execute(line.c_str());
        // The line's words as the engine's tokenizer gives them (up to the
        // first zero byte): what the registry must have matched.
        const Varn::Vector<Varn::UtfString> words = Varn::Tokenize(line.c_str(), " ", false);
        const bool alone = words.size() == 1;
        if (alone && words[0] == "srv_game_pause")
            VarnFuzz::Require(server.m_factorsSet == factorsBefore + 1 && server.m_factor == 0.0f);
        else if (alone && words[0] == "srv_dump_ents")
            CheckDump(small);
        else if (words.empty() || words[0] != "srv_time_factor")
            VarnFuzz::Require(server.m_factorsSet == factorsBefore);
        VarnFuzz::Require(server.m_closes == closesBefore + (alone && words[0] == "srv_close" ? 1 : 0));
        start = end + 1;
    }
    return 0;
}
