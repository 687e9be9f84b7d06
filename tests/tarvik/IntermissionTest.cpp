// labels: unit
// The intermission block in a game world: what it tells the HUD's panel and
// the path planner while it runs, the core's regeneration and the money it
// pays once per block, and the save check a restored mission reads.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/app/SaveMsgs.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/IdComp.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;

const char* const INTERMISSION_BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/alien/core"
	HealthComp
	{
		health "1000"
		max_health "1000"
	}
}
EntityBlueprint
{
	name "units/ground/buggy"
	MovementComp
	{
		speed "8"
		types "seek"
	}
}
EntityBlueprint
{
	name "units/ground/tank"
	MovementComp
	{
		speed "4"
		types "seek"
	}
}
EntityBlueprint
{
	name "logic/volume_trigger_endpoint"
}
)";

// Every message it receives, by type name, with the router's clock.
class MessageLog : public Varn::Cms::Node
{
public:
    explicit MessageLog(const std::vector<uint32_t>& types)
    {
        for (uint32_t type : types)
            RegisterHandler(type, [this](Varn::Cms::Message& message) { Note(message); });
    }
    std::vector<std::string> Take() { return std::move(m_names); }
    std::vector<bool> m_displayChanges;

private:
    void Note(Varn::Cms::Message& message)
    {
        m_names.emplace_back(message.GetTypeName());
        if (auto* change = dynamic_cast<DisplayPathChangeMsg*>(&message))
            m_displayChanges.push_back(change->m_display);
    }
    std::vector<std::string> m_names;
};

// The grid keeper's address: what an intermission asks of it.
class GridKeeperProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")
    GridKeeperProbe()
    {
        RegisterHandler(Varn::GetTypeId<UnReserveAllGridAroundEntitiesMsg>(),
                        [this](Varn::Cms::Message&) { ++m_unreserved; });
    }
    int m_unreserved = 0;
};

class IntermissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), INTERMISSION_BLUEPRINTS));
        m_router = new Varn::Cms::Router();
        m_router->RegisterNode(&m_planner);
        m_router->RegisterNode(&m_keeper);
        m_router->RegisterNode(m_hud.get());
        MakeWorld();
    }

    void TearDown() override
    {
        DropWorld();
        m_router = nullptr;
        m_config->Set("disable_save", "0");
    }

    // A fresh world with a core at full health and a current difficulty.
    void MakeWorld()
    {
        m_world = m_maker.Make();
        m_mission.reset(new Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
        m_core = m_world->CreateRootEntityFromBlueprint(Varn::HashString("units/alien/core"),
                                                        Varn::Math::Transform(), 0);
        m_mission->SetCoreId(m_core);
        m_difficulty = DifficultyDb::CreateInstance();
        Varn::SharedPtr<DifficultyDef> normal = Varn::MakeShared<DifficultyDef>();
        normal->name = "normal";
        m_normal = normal.get();
        m_difficulty->AddDifficulty(normal);
    }

    void DropWorld()
    {
        if (m_flow)
            m_router->UnregisterNode(m_flow.get());
        m_flow = nullptr;
        m_world->GetMissionService()->SetMission(nullptr);
        m_mission.reset();
        DifficultyDb::DestroyInstance();
        m_world = nullptr;
    }

    Player* AddPlayer(const char* id)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Player* player = m_world->CreatePlayer(PlayerInfo(user, m_world->GetPlayerCount() == 0));
        player->CreateStatistics("level");
        // A controller entity of its own carries the money.
        player->GetGameController()->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        return player;
    }

    // A new flow on the router, not started.
    void NewFlow()
    {
        if (m_flow)
            m_router->UnregisterNode(m_flow.get());
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
    }

    template <class T>
    T* Add(const char* id, std::vector<const char*> parents, std::vector<const char*> children)
    {
        T* block = new T();
        block->m_selfId = id;
        for (const char* parent : parents)
            block->m_parentIds.push_back(parent);
        for (const char* child : children)
            block->m_childIds.push_back(child);
        m_flow->AddChunk(block);
        return block;
    }

    // start -> pause -> end, started in the world.
    Intermission* StartFlow(float delay)
    {
        NewFlow();
        Add<MissionStart>("default", {}, {"pause"});
        auto* pause = Add<Intermission>("pause", {"default"}, {"end"});
        pause->m_delay = delay;
        pause->m_shouldSave = false;
        Add<MissionEnd>("end", {"pause"}, {});
        m_flow->Start(m_world.get());
        return pause;
    }

    // A level entity with a scene node, named so.
    void Named(const char* name)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_world->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = name;
    }

    void Tick(float dt = 0.1f)
    {
        m_flow->Update(dt);
        m_router->Update(dt);
    }

    HealthInstance& CoreHealth()
    {
        HealthInstance* health = m_world->FindHealth(m_core);
        EXPECT_NE(nullptr, health);
        return *health;
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<World> m_world;
    std::unique_ptr<Mission> m_mission;
    Varn::Entity m_core;
    DifficultyDb* m_difficulty = nullptr;
    DifficultyDef* m_normal = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    MessageLog m_planner{{Varn::GetTypeId<RemoveAllDangerEffectsMsg>(),
                          Varn::GetTypeId<ResetOnIntermissonMsg>(),
                          Varn::GetTypeId<CurrentIntermissionInfoMsg>(),
                          Varn::GetTypeId<IntermissionStartMsg>(), Varn::GetTypeId<WavesInfoMsg>(),
                          Varn::GetTypeId<DisplayPathChangeMsg>(), Varn::GetTypeId<IntermissionEndMsg>()}};
    GridKeeperProbe m_keeper;
    Varn::IntrusivePtr<HudIntermission> m_hud{new HudIntermission()};
};

TEST_F(IntermissionTest, TheHudAndThePathPlannerFollowTheIntermission)
{
    Intermission* pause = StartFlow(0.0f);
    Tick(); // the start leaves
    Tick(); // the intermission enters
    ASSERT_EQ(RUNNING, pause->GetState());
    // At once, in this order: the planner's clean-up, the panel's number and
    // the start.
    EXPECT_EQ((std::vector<std::string>{"RemoveAllDangerEffectsMsg", "ResetOnIntermissonMsg",
                                        "CurrentIntermissionInfoMsg", "IntermissionStartMsg"}),
              m_planner.Take());
    EXPECT_EQ(1, m_keeper.m_unreserved);
    EXPECT_TRUE(m_hud->IsIntermissionRunning());
    EXPECT_EQ(1, m_hud->GetCurrentIntermission());
    EXPECT_EQ(1, m_hud->GetIntermissionCount());
    // The coming waves a quarter of a second later, the paths after half a second.
    m_router->Update(0.2f);
    EXPECT_EQ(std::vector<std::string>{"WavesInfoMsg"}, m_planner.Take());
    m_router->Update(0.2f);
    EXPECT_EQ(std::vector<std::string>{"DisplayPathChangeMsg"}, m_planner.Take());

    m_flow->Send(pause->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    EXPECT_EQ(FINISHED, pause->GetState());
    m_flow->Update(0.1f); // it leaves: both posted, nothing delivered yet
    EXPECT_TRUE(m_planner.Take().empty());
    EXPECT_TRUE(m_hud->IsIntermissionRunning());
    m_router->Update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"DisplayPathChangeMsg", "IntermissionEndMsg"}), m_planner.Take());
    EXPECT_EQ((std::vector<bool>{true, false}), m_planner.m_displayChanges);
    EXPECT_FALSE(m_hud->IsIntermissionRunning());
}

// I1 -> W1 (also through an or-block) -> W2 -> I2 -> W3: the coming waves
// are W1 and W2; those that play put down their end points and are counted
// per path and blueprint, W1 once although two branches reach it.
TEST_F(IntermissionTest, TheComingWavesThatPlayArePreparedAndAnnouncedPerPathAndBlueprint)
{
    FormationDb* formations = FormationDb::CreateInstance();
    formations->Add(Varn::MakeShared<FormationDef>(
        Varn::UtfString("wedge4"),
        Varn::Vector<Varn::Math::Vector2<float>>(4, Varn::Math::Vector2<float>(0, 0))));
    const uint32_t buggy = Varn::HashString("units/ground/buggy");
    const uint32_t tank = Varn::HashString("units/ground/tank");
    struct Case
    {
        const char* name;
        int players;
        // The blueprint of W1's second entry.
        const char* second;
        // By blueprint hash, on the one path all entries share.
        std::map<uint32_t, uint32_t> announced;
        // W2 plays only with two players.
        bool secondWavePlays;
    };
    const Case cases[] = {
        {"one blueprint: 3 x 4 + 2", 1, "units/ground/buggy", {{buggy, 14}}, false},
        {"two blueprints", 1, "units/ground/tank", {{buggy, 12}, {tank, 2}}, false},
        {"two players: W2 counts too", 2, "units/ground/buggy", {{buggy, 19}}, true},
        {"three players: no wave plays", 3, "units/ground/buggy", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DropWorld();
        MakeWorld();
        for (int i = 0; i < c.players; ++i)
            AddPlayer(i == 0 ? "anna" : i == 1 ? "bert" : "carl");
        Named("spawn_a");
        Named("goal");
        NewFlow();
        auto entry = [](const char* blueprint, int32_t count, const char* formation)
        {
            Enemy enemy;
            enemy.m_blueprint = Varn::IdString(blueprint);
            enemy.m_count = count;
            enemy.m_formation = formation;
            enemy.m_endPoint = "goal";
            return enemy;
        };
        Add<MissionStart>("default", {}, {"I1"});
        auto* pause = Add<Intermission>("I1", {"default"}, {"W1", "or"});
        pause->m_delay = 0.0f;
        pause->m_shouldSave = false;
        Add<OrBlock>("or", {"I1"}, {"W1"});
        auto* first = Add<WaveGround>("W1", {"I1", "or"}, {"W2"});
        first->m_spawnPoint = "spawn_a";
        first->m_enemies.push_back(entry("units/ground/buggy", 3, "wedge4"));
        first->m_enemies.push_back(entry(c.second, 2, Enemy::NO_FORMATION_NAME));
        auto* second = Add<WaveGround>("W2", {"W1"}, {"I2"});
        second->m_spawnPoint = "spawn_a";
        second->m_playMode = "two_players";
        second->m_enemies.push_back(entry("units/ground/buggy", 5, Enemy::NO_FORMATION_NAME));
        Add<Intermission>("I2", {"W2"}, {"W3"});
        auto* third = Add<WaveGround>("W3", {"I2"}, {});
        third->m_spawnPoint = "spawn_a";
        third->m_enemies.push_back(entry("units/ground/buggy", 7, Enemy::NO_FORMATION_NAME));
        m_flow->Start(m_world.get());
        Tick();
        Tick();
        ASSERT_EQ(RUNNING, pause->GetState());

        std::vector<std::string> upcoming;
        for (const Varn::UtfString& id : pause->GetUpcomingWaves())
            upcoming.emplace_back(id.c_str());
        EXPECT_EQ((std::vector<std::string>{"W1", "W2"}), upcoming);
        const bool firstPlays = c.players <= 2;
        EXPECT_EQ(firstPlays ? 2u : 0u, first->GetEndPointEntities().size());
        EXPECT_EQ(c.secondWavePlays ? 1u : 0u, second->GetEndPointEntities().size());
        EXPECT_TRUE(third->GetEndPointEntities().empty());

        m_router->Update(0.3f);
        const Varn::Vector<WaveInfo>& announced = m_hud->GetWavesInfo();
        if (c.announced.empty())
            EXPECT_TRUE(announced.empty());
        else
        {
            ASSERT_EQ(1u, announced.size());
            EXPECT_EQ(std::string(first->GetPathName(first->m_enemies[0]).c_str()),
                      std::string(announced[0].m_waveName.c_str()));
            std::map<uint32_t, uint32_t> units;
            for (const auto& blueprint : announced[0].m_unitsInfo)
                units[blueprint.first.GetValue()] = blueprint.second;
            EXPECT_EQ(c.announced, units);
        }

        // Its exit takes the end points away again.
        m_flow->Send(pause->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
        Tick();
        EXPECT_TRUE(first->GetEndPointEntities().empty());
        EXPECT_TRUE(second->GetEndPointEntities().empty());
    }
    FormationDb::DestroyInstance();
}

TEST_F(IntermissionTest, TheFirstEntryHealsTheCoreAndSharesTheMoneyOnce)
{
    struct Case
    {
        const char* name;
        float money;
        int players;
        float share;
    };
    const Case cases[] = {
        {"two players halve it", 100.0f, 2, 50.0f},
        {"three players", 90.0f, 3, 30.0f},
        {"alone", 100.0f, 1, 100.0f},
        {"no money", 0.0f, 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DropWorld();
        MakeWorld();
        m_normal->additional_intermission_money = c.money;
        m_normal->core_regen_factor = 0.1f;
        std::vector<Player*> players;
        for (int i = 0; i < c.players; ++i)
        {
            players.push_back(AddPlayer(i == 0 ? "anna" : i == 1 ? "bert" : "carl"));
            players.back()->GetGameController()->SetMoney(10.0f);
        }
        m_difficulty->ApplyToWorld(m_world.get());
        CoreHealth().m_health = 500.0f;
        Intermission* pause = StartFlow(0.0f);
        Tick();
        Tick();
        ASSERT_EQ(RUNNING, pause->GetState());
        for (Player* player : players)
            EXPECT_FLOAT_EQ(10.0f + c.share, player->GetGameController()->GetMoney());
        EXPECT_FLOAT_EQ(600.0f, CoreHealth().m_health);
        EXPECT_FALSE(pause->m_regenerateHealth);

        // Entered again (a block that may be visited again): neither pays nor heals.
        pause->Exit();
        pause->Enter();
        for (Player* player : players)
            EXPECT_FLOAT_EQ(10.0f + c.share, player->GetGameController()->GetMoney());
        EXPECT_FLOAT_EQ(600.0f, CoreHealth().m_health);
    }
}

TEST_F(IntermissionTest, AMissionRestoredFromTheNextWavesSaveReadsTheMark)
{
    m_config->Set("disable_save", "1");
    Intermission* pause = StartFlow(0.0f);
    pause->m_shouldSave = true;
    Tick();
    Tick();
    int saves = 0;
    m_planner.RegisterHandler(Varn::GetTypeId<SaveGameMsg>(), [&saves](Varn::Cms::Message&) { ++saves; });
    m_flow->Send(pause->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new NextWaveMsg()));
    EXPECT_EQ(1, saves);
    EXPECT_EQ(RUNNING, pause->GetState());
    // The save holds a copy of the block taken now; the restored flow sets
    // it up again and must neither add a second check nor reset the mark.
    auto* copy = static_cast<Intermission*>(MissionFlow::MakeCopy(*pause));
    Varn::IntrusivePtr<MissionFlow> restored(new MissionFlow());
    auto* start = new MissionStart();
    start->m_selfId = "default";
    restored->AddChunk(start);
    restored->AddChunk(copy);
    restored->Start(m_world.get());
    size_t checks = 0;
    for (const DataBlock* block : copy->m_dataBlocks)
    {
        const auto* text = dynamic_cast<const DataBlockString*>(block);
        if (text != nullptr && text->m_key == "SAVE_CHECK_INTERMISSION")
        {
            ++checks;
            EXPECT_EQ("WAS_SAVE_ON_INTERMISSION", std::string(text->m_value.c_str()));
        }
    }
    EXPECT_EQ(1u, checks);
    EXPECT_EQ("WAS_SAVE_ON_INTERMISSION",
              std::string(copy->GetData().GetString("SAVE_CHECK_INTERMISSION").c_str()));
    // Its money was paid before the save: the restored block pays no more.
    EXPECT_FALSE(copy->m_regenerateHealth);
}
} // namespace

namespace
{
TEST(HudIntermissionPanel, TheSurvivalTimeShowsWholeSecondsAndHundredths)
{
    Tarvik::HudIntermission panel;
    EXPECT_EQ("--.", std::string(panel.GetSurvivalTimeText().c_str()));
    const struct
    {
        float seconds;
        const char* time;
        const char* hundredths;
    } cases[] = {
        {12.345f, "12.", "34"}, {5.0f, "05.", "00"},  {0.999f, "00.", "99"},
        {125.5f, "125.", "50"}, {-3.0f, "00.", "00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        panel.SetSurvivalTime(c.seconds);
        EXPECT_EQ(c.time, std::string(panel.GetSurvivalTimeText().c_str()));
        EXPECT_EQ(c.hundredths, std::string(panel.GetSurvivalHundredthsText().c_str()));
    }
    panel.ResetSurvivalTimer();
    EXPECT_EQ("--.", std::string(panel.GetSurvivalTimeText().c_str()));
    EXPECT_EQ("--", std::string(panel.GetSurvivalHundredthsText().c_str()));
}
} // namespace
