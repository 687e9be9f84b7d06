// labels: unit
// Boss waves in the small level of the wave tests: units spawned one at a
// time where the boss stands, the end the tick after the last spawn, the
// boss movement they start and remove, a boss that is gone early, the keys a
// copy keeps, and the boss movement system's answers.
#include "tarvik/WaveTestFixture.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/BossMovement.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveBoss.h"

#include <memory>

namespace
{
class WaveBossTest : public WaveTest
{
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        m_boss = Named("boss", Varn::Math::Vector3<float>(5, 6, 0));
    }

    WaveBoss* BossWave(std::initializer_list<Enemy> entries, const char* playMode = "always")
    {
        AddBlock<MissionStart>("default", {}, {"B1"});
        WaveBoss* wave = AddBlock<WaveBoss>("B1", {"default"}, {"end"});
        wave->m_spawnPoint = "boss";
        wave->m_playMode = playMode;
        wave->m_collisionGroup = "boss_group";
        wave->m_pathWidth = 11;
        for (const Enemy& entry : entries)
            wave->m_enemies.push_back(entry);
        AddBlock<MissionEnd>("end", {"B1"}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 5 && wave->GetState() == WAITING; ++i)
            Tick();
        return wave;
    }

    // The units the wave made: team-4 entities other than the level's.
    std::vector<Varn::Entity> Spawned() const
    {
        Varn::Vector<Varn::Entity> all;
        m_world->GetEntitiesState()->GetAllEntities(all);
        std::vector<Varn::Entity> units;
        for (const Varn::Entity entity : all)
        {
            const TeamComp* team = m_world->GetEntitiesState()->Get<TeamComp>(entity);
            if (team != nullptr && team->m_team == 4 && m_world->GetNode(entity) != nullptr)
                units.push_back(entity);
        }
        return units;
    }

    Varn::Entity m_boss;
};

TEST_F(WaveBossTest, EveryUnitComesWhereTheBossIsAndTheWaveEndsTheTickAfterTheLast)
{
    AddFormationDesc("five", 5);
    WaveBoss* wave = BossWave({Entry(BUGGY, 2), Entry(CHASER, 3, "five")});
    ASSERT_EQ(RUNNING, wave->GetState());
    EXPECT_EQ(1u, m_systems.Count("WaveStarted B1"));
    EXPECT_EQ(0u, m_systems.Count("CreateAirPath")) << "no path of its own";

    std::vector<Varn::Math::Vector3<float>> bossAt;
    size_t made = 0;
    int tick = 0;
    for (; tick < 40 && made < 5; ++tick)
    {
        const Varn::Math::Vector3<float> here(5.0f + float(tick), 6, 0);
        m_world->GetNode(m_boss)->SetPosition(here);
        Tick();
        const size_t now = Spawned().size();
        for (; made < now; ++made)
            bossAt.push_back(here);
        ASSERT_LE(now, 5u);
    }
    ASSERT_EQ(5u, made) << "one unit per spawn, the formation ignored";
    EXPECT_EQ(RUNNING, wave->GetState());
    Tick();
    EXPECT_EQ(FINISHED, wave->GetState()) << "the tick after the fifth, with every unit alive";
    Tick();
    EXPECT_EQ(1u, m_systems.Count("WaveEnded B1"));
    EXPECT_TRUE(m_flow->FindChunk("end")->m_visited);

    std::vector<Varn::Math::Vector3<float>> unitsAt;
    for (const Varn::Entity unit : Spawned())
    {
        unitsAt.push_back(m_world->GetNode(unit)->UpdateAndGetDerivedPosition());
        EXPECT_EQ("B1", std::string(m_world->GetEntitiesState()->Get<Varn::IdComp>(unit)->m_group.c_str()));
    }
    std::sort(unitsAt.begin(), unitsAt.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    EXPECT_EQ(bossAt, unitsAt) << "where the boss stood at each spawn";
    EXPECT_EQ(0, wave->GetAliveUnits()) << "the wave follows none of them";
    EXPECT_EQ(0u, m_systems.Count("AddUnitToPath"));
    EXPECT_EQ(0u, m_systems.Count("CreateFormation"));
    EXPECT_EQ(0u, m_systems.Count("CheckLastUnitSpawned"));
    EXPECT_EQ(1u, Logged("[EXIT] WaveBoss B1"));
}

TEST_F(WaveBossTest, TheCoreAnswerStartsTheBossMovementOnlyForAShownPathOfAPlayingWave)
{
    const Varn::Entity endPoint = Named("boss_end");
    struct Case
    {
        bool displayPath;
        const char* playMode;
        std::vector<std::string> expected;
    } cases[] = {
        {true,
         "always",
         {"Init " + std::to_string(m_boss.id) + " 77 default boss_group 10 5 1 11",
          "RequestSpline " + std::to_string(m_boss.id),
          "Init " + std::to_string(m_boss.id) + " " + std::to_string(endPoint.id) +
              " default boss_group 10 5 1 11",
          "RequestSpline " + std::to_string(m_boss.id)}},
        {false, "always", {}},
        {true, "two_players", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.playMode) + (c.displayPath ? " shown" : " hidden"));
        m_bosses.m_seen.clear();
        Enemy ending = Entry(BUGGY, 1);
        ending.m_endPoint = "boss_end";
        WaveBoss wave;
        wave.m_selfId = "B9";
        wave.m_spawnPoint = "boss";
        wave.m_playMode = c.playMode;
        wave.m_displayPath = c.displayPath;
        wave.m_collisionGroup = "boss_group";
        wave.m_pathWidth = 11;
        wave.m_enemies = {Entry(BUGGY, 1), ending};
        wave.InitWave(m_world.get());
        m_router->RegisterNode(&wave);
        wave.Enter();
        wave.OnCoreIdMsg(CoreIdMsg(Varn::Entity(77)));
        EXPECT_EQ(c.expected, m_bosses.m_seen);
        m_bosses.m_seen.clear();
        wave.HideBossPath();
        if (c.displayPath)
            EXPECT_EQ((std::vector<std::string>{"Hide " + std::to_string(m_boss.id),
                                                "Remove " + std::to_string(m_boss.id)}),
                      m_bosses.m_seen);
        else
            EXPECT_TRUE(m_bosses.m_seen.empty());
        m_router->UnregisterNode(&wave);
    }
}

TEST_F(WaveBossTest, ABossKilledEarlySpawnsNothingMoreAndTheWaveStillEnds)
{
    WaveBoss* wave = BossWave({Entry(BUGGY, 3), Entry(BUGGY, 2)});
    for (int i = 0; i < 20 && Spawned().empty(); ++i)
        Tick();
    ASSERT_EQ(1u, Spawned().size());
    Kill({m_boss});
    Tick(20);
    EXPECT_EQ(1u, Spawned().size());
    EXPECT_EQ(FINISHED, wave->GetState());
    EXPECT_EQ(1u,
              Logged("Boss wave B1: the boss \"boss\" is gone; its remaining spawns are counted as done"));
    EXPECT_TRUE(m_flow->FindChunk("end")->m_visited);
}

TEST_F(WaveBossTest, ACopyKeepsTheFileWidthsAndTheBossSpline)
{
    const std::string text = "MissionFlow\n{\nMissionChunks\n{\n"
                             "WaveBoss\n{\nself_id \"B1\"\nspawn_point \"boss\"\ndanger_zone_width \"3\"\n"
                             "collision_group \"heavy\"\npath_width \"14\"\n}\n}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    MissionFlow flow;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &flow));
    }
    auto* boss = dynamic_cast<WaveBoss*>(flow.FindChunk("B1"));
    ASSERT_NE(nullptr, boss);
    EXPECT_EQ(WAVE_BOSS, boss->GetType());
    Varn::IntrusivePtr<Varn::Cms::Router> router = new Varn::Cms::Router();
    boss->InitWave(m_world.get());
    router->RegisterNode(boss);
    boss->Send(boss->GetId(),
               Varn::IntrusivePtr<Varn::Cms::Message>(new SplineNameForBossMsg("boss_path_7")));
    router->UnregisterNode(boss);

    const MissionFlow copy(flow);
    std::unique_ptr<MissionChunk> saved(boss->CopyForSave());
    for (const MissionChunk* chunk : {static_cast<const MissionChunk*>(copy.FindChunk("B1")),
                                      static_cast<const MissionChunk*>(saved.get())})
    {
        const auto* copied = dynamic_cast<const WaveBoss*>(chunk);
        ASSERT_NE(nullptr, copied);
        EXPECT_EQ(14, copied->m_pathWidth);
        EXPECT_EQ(3, copied->m_dangerZoneWidth);
        EXPECT_EQ("heavy", std::string(copied->m_collisionGroup.c_str()));
        EXPECT_EQ("boss_path_7", std::string(copied->GetBossSpline().c_str()));
    }
}

TEST_F(WaveBossTest, TheBossMovementSystemKeepsMovementsOnlyOverAKnownGraph)
{
    NavigationGraphLibrary::Instance().Clear();
    Varn::IntrusivePtr<BossMovementSystem> system = new BossMovementSystem(m_world.get());
    m_router->RegisterNode(system.get());
    const Varn::Entity target(12);
    auto init = [&]
    {
        m_flow->Send(Varn::HashString("BossMovementSystem"),
                     Varn::IntrusivePtr<Varn::Cms::Message>(
                         new InitBossMovementMsg(m_boss, target, "default", "heavy", 10, 5, true, 9)));
    };
    init();
    EXPECT_EQ(nullptr, system->FindMovement(m_boss.id)) << "no graph \"default\" yet";

    const std::string graph =
        "<?xml version=\"1.0\"?>\n<navigation_graph>\n<node index=\"0\" x=\"0\" y=\"0\" "
        "z=\"0\"/>\n<node index=\"1\" x=\"4\" y=\"0\" z=\"0\"/>\n<edge from=\"0\" to=\"1\"/>\n"
        "</navigation_graph>\n";
    Varn::MemoryStream stream;
    stream.Write(graph.data(), static_cast<int32_t>(graph.size()));
    stream.Seek(0, 0);
    NavigationGraphLibrary::Instance().Load(stream, "test.navigation");
    ASSERT_NE(nullptr, NavigationGraphLibrary::Instance().Find("default"));
    init();
    const BossMovement* movement = system->FindMovement(m_boss.id);
    ASSERT_NE(nullptr, movement);
    EXPECT_EQ(target.id, movement->m_target);
    EXPECT_EQ(9, movement->m_pathUnits);
    EXPECT_EQ(1, movement->m_replans) << "a wave's boss is re-planned";

    // The wave's request is answered with the movement's spline.
    WaveBoss wave;
    wave.m_selfId = "B9";
    wave.m_spawnPoint = "boss";
    wave.InitWave(m_world.get());
    m_router->RegisterNode(&wave);
    wave.Send(Varn::HashString("BossMovementSystem"),
              Varn::IntrusivePtr<Varn::Cms::Message>(new RequestSplineNameForBossMsg(m_boss)));
    EXPECT_EQ(movement->m_name, wave.GetBossSpline());
    EXPECT_FALSE(wave.GetBossSpline().empty());

    wave.Send(Varn::HashString("BossMovementSystem"),
              Varn::IntrusivePtr<Varn::Cms::Message>(new HideBossPathMsg(m_boss)));
    EXPECT_FALSE(system->FindMovement(m_boss.id)->m_pathVisible);
    wave.Send(Varn::HashString("BossMovementSystem"),
              Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveBossMovementMsg(m_boss)));
    EXPECT_EQ(nullptr, system->FindMovement(m_boss.id));
    m_router->UnregisterNode(&wave);
    m_router->UnregisterNode(system.get());
    NavigationGraphLibrary::Instance().Clear();
}
} // namespace
