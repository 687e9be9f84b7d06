// labels: unit
// Ground waves in a small level: when their groups spawn and how the counts
// grow, the end rule, skip mode and the play modes, the paths their groups
// walk, the marker, the spawn points of the survival kind, the faults of the
// level's data they survive, and the keys of the flow file.
#include "tarvik/WaveTestFixture.h"
#include "tarvik/gameplay/HudManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransportSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveBoss.h"

namespace
{

TEST_F(WaveTest, FormationGroupsSpawnAtTheEntrysPaceAndGrowTheCounts)
{
    m_flow->m_currentUnitMoveHandicap = 1.5f;
    // "delay" 2, "delay_group" 1: the first group once the start delay has
    // passed, the others every 2 s (4 ticks of 0.5 s).
    WaveGround* wave = OneWave({Entry(BUGGY, 3, "wedge4", 2.0f, 1.0f)});
    ASSERT_EQ(RUNNING, wave->GetState());
    EXPECT_EQ(1u, m_systems.Count("WaveStarted W1"));
    EXPECT_EQ(3, wave->GetTotalUnits());

    std::vector<int> spawnTicks;
    std::vector<int32_t> totals;
    for (int tick = 2; tick <= 16; ++tick)
    {
        const int32_t before = wave->GetTotalUnits();
        Tick();
        if (wave->GetTotalUnits() != before)
        {
            spawnTicks.push_back(tick);
            totals.push_back(wave->GetTotalUnits());
            EXPECT_EQ(wave->GetTotalUnits(), wave->GetRemainingUnits()) << "nothing lost yet";
        }
    }
    EXPECT_EQ((std::vector<int>{3, 7, 11}), spawnTicks);
    EXPECT_EQ((std::vector<int32_t>{6, 9, 12}), totals);
    EXPECT_EQ(12, wave->GetAliveUnits());
    EXPECT_EQ(12u, m_flow->CountLiveEnemyUnits());

    EXPECT_EQ(3u, m_systems.Count("CreateFormation wedge4"));
    EXPECT_EQ(9u, m_systems.Count("AddToFormation "));
    EXPECT_EQ(12u, m_systems.Count("AddUnitToPath " + SpawnPathPrefix()));
    ASSERT_EQ(1u, m_systems.Count("CheckLastUnitSpawned "));
    EXPECT_EQ(1u, m_systems.Count("CheckLastUnitSpawned " + SpawnPathPrefix()));

    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Node* spawnNode = m_world->GetNode(m_spawn);
    for (const Varn::Entity unit : Units(*wave))
    {
        const MovementComp* movement = state->Get<MovementComp>(unit);
        ASSERT_NE(nullptr, movement);
        EXPECT_FLOAT_EQ(12.0f, movement->m_speed) << "handicap 1.5 times the blueprint's 8";
        EXPECT_FLOAT_EQ(12.0f, movement->m_currentSpeed);
        EXPECT_EQ(MovementComp::MOVE_SEEK | WaveGround::SPAWN_MOVE_TYPES, movement->m_types);
        EXPECT_EQ("W1", std::string(movement->m_waveName.c_str()));
        EXPECT_NE(Varn::Entity::INVALID_ID, movement->m_formationLeader);
        EXPECT_EQ(4u, state->Get<TeamComp>(unit)->m_team);
        EXPECT_EQ("W1", std::string(state->Get<Varn::IdComp>(unit)->m_group.c_str()));
        EXPECT_EQ(spawnNode->UpdateAndGetDerivedPosition(),
                  m_world->GetNode(unit)->UpdateAndGetDerivedPosition());
    }
}

TEST_F(WaveTest, TheEndShareDecidesWhenTheChildrenMayStart)
{
    struct Case
    {
        int32_t percentage;
        std::vector<bool> doneAfterEachLoss;
    } cases[] = {
        {66, {false, true, true}},
        {67, {false, false, true}},
        {0, {true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percentage);
        Fresh();
        AddBlock<MissionStart>("default", {}, {"W1"});
        WaveGround* wave = AddBlock("W1", {"default"}, {"after"});
        wave->m_spawnPoint = "spawn_a";
        wave->m_percentageUnitsToEndWave = c.percentage;
        wave->m_enemies.push_back(Entry(BUGGY, 3));
        AddBlock<OrBlock>("after", {"W1"}, {});
        m_flow->Start(m_world.get());
        Tick(8);
        ASSERT_EQ(3, wave->GetAliveUnits());
        EXPECT_EQ(c.percentage == 0, wave->IsDone());

        // A destroyed entity of no wave changes nothing.
        Kill({Named("bystander")});
        Tick();
        EXPECT_EQ(3, wave->GetRemainingUnits());

        const std::vector<Varn::Entity> units = Units(*wave);
        for (size_t i = 0; i < units.size(); ++i)
        {
            Kill({units[i]});
            Tick();
            EXPECT_EQ(c.doneAfterEachLoss[i], wave->IsDone()) << "after loss " << i + 1;
        }
        EXPECT_EQ(0, wave->GetRemainingUnits());
        Tick();
        EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
        EXPECT_TRUE(m_flow->FindChunk("after")->m_visited);
    }
}

TEST_F(WaveTest, SkipModeMidWaveDropsTheGroupsStillDueAndTheWaveEndsWithItsUnits)
{
    WaveGround* wave = OneWave({Entry(BUGGY, 2), Entry(BUGGY, 2), Entry(BUGGY, 2), Entry(BUGGY, 2)});
    while (wave->GetCurrentEnemy() < 1 || wave->GetAliveUnits() < 3)
        Tick();
    ASSERT_EQ(3, wave->GetAliveUnits()) << "entry 2 of 4 has spawned one of its two groups";
    ASSERT_EQ(8, wave->GetRemainingUnits());

    m_flow->SetSkipMode(true);
    Tick(6);
    EXPECT_EQ(3, wave->GetAliveUnits()) << "no further group";
    EXPECT_EQ(3, wave->GetRemainingUnits()) << "1 + 2 + 2 due groups counted as gone";
    EXPECT_EQ(0u, m_systems.Count("CheckLastUnitSpawned"));
    EXPECT_EQ(RUNNING, wave->GetState());

    Kill(Units(*wave));
    Tick(2);
    EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
    EXPECT_EQ(1u, Logged("[EXIT] WaveGround W1"));
}

TEST_F(WaveTest, AWaveThatDoesNotPlayIsSkippedWithoutMessages)
{
    struct Case
    {
        int players;
        const char* playMode;
        bool skipMode;
        bool plays;
    } cases[] = {
        {1, "always", false, true},      {1, "two_players", false, false}, {1, "one_player", false, true},
        {2, "one_player", false, false}, {2, "two_players", false, true},  {3, "always", false, false},
        {1, "always", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.players) + " " + c.playMode + (c.skipMode ? " skip mode" : ""));
        Fresh();
        AddPlayers(c.players - 1);
        m_flow->SetSkipMode(c.skipMode);
        AddBlock<MissionStart>("default", {}, {"W1"});
        WaveGround* wave = AddBlock("W1", {"default"}, {"end"});
        wave->m_spawnPoint = "spawn_a";
        wave->m_playMode = c.playMode;
        wave->m_enemies.push_back(Entry(BUGGY, 1));
        AddBlock<MissionEnd>("end", {"W1"}, {});
        m_flow->Start(m_world.get());
        Tick(2);
        EXPECT_EQ(c.plays ? 0u : 1u, Logged("Skipping [ENTER] WaveGround W1"));
        EXPECT_EQ(c.plays ? 1u : 0u, m_systems.Count("WaveStarted W1"));
        EXPECT_EQ(c.plays ? 1u : 0u, m_systems.Count("DisplayPath ")) << "paths only for a played wave";
        if (c.plays)
            continue;
        EXPECT_TRUE(wave->IsDone());
        Tick(2);
        EXPECT_EQ(1u, Logged("Skipping [EXIT] WaveGround W1"));
        EXPECT_EQ(0u, m_systems.Count("WaveEnded"));
        EXPECT_EQ(0, wave->GetAliveUnits());
    }
}

TEST_F(WaveTest, PathNamesFollowTheEndPointCostsAndJumps)
{
    const Varn::Entity endPoint = Named("end_b");
    Varn::EntityBlueprint* blueprint =
        const_cast<Varn::EntityBlueprint*>(m_game.GetBlueprints()->Find(BUGGY));
    MovementComp* movement = blueprint->GetState()->Get<MovementComp>(blueprint->GetId());
    ASSERT_NE(nullptr, movement);
    auto rule = [](Varn::SharedPtr<MovementIgnore> made, uint32_t mask)
    {
        made->m_typeMask = mask;
        made->m_costs.emplace(static_cast<int32_t>(mask), 3);
        return made;
    };

    WaveGround wave;
    wave.m_selfId = "W9";
    wave.InitWave(m_world.get());
    wave.SetSpawnPoint("spawn_a");
    Enemy open = Entry(BUGGY, 1);
    Enemy ending = Entry(BUGGY, 1);
    ending.m_endPoint = "end_b";
    ending.Prepare(m_world.get());
    ASSERT_EQ(endPoint, ending.GetEndPointEntity());
    const std::string start = std::to_string(m_spawn.id);
    const std::string end = std::to_string(endPoint.id);

    movement->m_movementIgnoreTypes = {rule(Varn::MakeShared<MovementPassThrough>(), 2),
                                       rule(Varn::MakeShared<MovementCrawlUnder>(), 4)};
    EXPECT_EQ(start + "_4294967295&_cost_6", std::string(wave.GetPathName(open).c_str()));
    EXPECT_EQ(start + "_" + end + "&_cost_6_" + end, std::string(wave.GetPathName(ending).c_str()));

    Varn::SharedPtr<MovementJumpOver> jump = Varn::MakeShared<MovementJumpOver>();
    jump->m_maxLength = 24.0f;
    jump->m_maxHeight = 9.0f;
    movement->m_movementIgnoreTypes = {rule(jump, 16)};
    movement->m_types |= MovementComp::MOVE_JUMP;
    EXPECT_EQ(start + "_4294967295&_cost_16_JUMP_L_24_H_9JUMP", std::string(wave.GetPathName(open).c_str()));
    EXPECT_EQ(start + "_" + end + "&_cost_16_JUMP_L_24_H_9_" + end + "JUMP",
              std::string(wave.GetPathName(ending).c_str()));
    jump->m_maxLength = 24.5f;
    EXPECT_EQ(start + "_4294967295&_cost_16_JUMP_L_24.5_H_9JUMP",
              std::string(wave.GetPathName(open).c_str()));
    movement->m_types &= ~MovementComp::MOVE_JUMP;

    // Destroyers name the mask all the wave's blueprints share; before the
    // rule is built the name has no cost part and the fault is reported.
    movement->m_movementIgnoreTypes = {rule(Varn::MakeShared<MovementDestroy>(), 24)};
    wave.m_enemies = {open};
    EXPECT_EQ(start + "_4294967295&", std::string(wave.GetPathName(open).c_str()));
    EXPECT_EQ(1u, Logged("CriticalError in GetDestroyCommonTypesMask() : W9"));
    wave.BuildMovementDestroy();
    EXPECT_EQ(start + "_4294967295&_cost_24", std::string(wave.GetPathName(open).c_str()));

    EXPECT_EQ("W9", std::string(wave.GetPathName(Entry("units/ground/wave_crate", 1)).c_str()))
        << "no movement: the wave's own id";
    movement->m_movementIgnoreTypes.clear();
}

TEST_F(WaveTest, TheMarkerMovesToTheSmallestSurvivorWithTheLivingCountOfThatMoment)
{
    WaveGround* wave = OneWave({Entry(BUGGY, 3)});
    Tick(8);
    ASSERT_EQ(3, wave->GetAliveUnits());
    HudManager* hud = m_world->GetHudManager();
    const std::vector<Varn::Entity> units = Units(*wave);
    ASSERT_EQ(units.front(), wave->GetMarkerUnit()) << "the first unit spawned carries it";
    const HudManager::MarkerRecord* first = hud->FindMarker(units.front().id);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Varn::IdString("marker/red"), first->marker.m_markerMaterial);
    EXPECT_EQ(1u, first->marker.m_markerCount);

    Kill({units.front()});
    Tick();
    EXPECT_EQ(units[1], wave->GetMarkerUnit());
    const HudManager::MarkerRecord* moved = hud->FindMarker(units[1].id);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(Varn::IdString("marker/red"), moved->marker.m_markerMaterial);
    EXPECT_EQ(2u, moved->marker.m_markerCount);

    // Without a displayed path no unit is marked.
    Fresh();
    AddBlock<MissionStart>("default", {}, {"W1"});
    WaveGround* hidden = AddBlock("W1", {"default"}, {"end"});
    hidden->m_spawnPoint = "spawn_a";
    hidden->m_displayPath = false;
    hidden->m_enemies.push_back(Entry(BUGGY, 2));
    AddBlock<MissionEnd>("end", {"W1"}, {});
    m_flow->Start(m_world.get());
    Tick(8);
    ASSERT_EQ(2, hidden->GetAliveUnits());
    EXPECT_FALSE(hidden->GetMarkerUnit().IsValid());
}

TEST_F(WaveTest, UnitsLeaveTheirWaveOnlyWhileItRuns)
{
    WaveGround* wave = OneWave({Entry(BUGGY, 2)});
    WaveGround* later = AddBlock("W2", {}, {});
    later->m_spawnPoint = "spawn_a";
    Tick(6);
    ASSERT_EQ(2, wave->GetAliveUnits());
    const std::vector<Varn::Entity> units = Units(*wave);

    later->Send(later->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveUnitFromWaveMsg(units[0])));
    EXPECT_EQ(2, wave->GetAliveUnits()) << "a wave that never entered ignores it";

    wave->Send(wave->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveUnitFromWaveMsg(units[0])));
    EXPECT_EQ(1, wave->GetAliveUnits());
    m_flow->RemoveUnitFromWave(units[1]);
    EXPECT_EQ(0, wave->GetAliveUnits());
    m_flow->RemoveUnitFromWave(units[1]);
    EXPECT_EQ(0, wave->GetRemainingUnits()) << "a unit is removed once";
    m_flow->RemoveUnitFromWave(m_spawn);
    Tick(2);
    EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
    wave->Send(wave->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveUnitFromWaveMsg(units[0])));
    EXPECT_EQ(0, wave->GetRemainingUnits());
}

TEST_F(WaveTest, AScriptReplacesTheEntriesOfAWave)
{
    Named("spawn_b");
    WaveGround* wave = OneWave({Entry(BUGGY, 1), Entry(BUGGY, 1), Entry(BUGGY, 1)});
    WaveGround* other = AddBlock("W2", {}, {});
    other->InitWave(m_world.get());
    m_router->RegisterNode(other);
    Tick(6);
    ASSERT_EQ(3u, wave->GetCurrentEnemy());

    WaveParameters parameters{"W1", "spawn_b", 0.5f, BUGGY, "wedge4", "walk", 2.0f, 4};
    m_systems.Post(Varn::GetTypeId<WaveGround>(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new SetGroundWaveParametersMsg(parameters)));
    m_router->Update(0.0f);
    ASSERT_EQ(1u, wave->m_enemies.size());
    const Enemy& entry = wave->m_enemies[0];
    EXPECT_EQ(4, entry.m_count);
    EXPECT_FLOAT_EQ(2.0f, entry.m_delay);
    EXPECT_EQ("wedge4", std::string(entry.m_formation.c_str()));
    EXPECT_EQ("walk", std::string(entry.m_initialState.c_str()));
    EXPECT_EQ("error", std::string(entry.m_endPoint.c_str()));
    EXPECT_FLOAT_EQ(8.0f, wave->GetUnitSpeedFactor()) << "the blueprint's speed";
    EXPECT_FLOAT_EQ(0.5f, wave->m_delay);
    EXPECT_EQ("spawn_b", std::string(wave->m_spawnPoint.c_str()));
    EXPECT_TRUE(other->m_enemies.empty()) << "another wave's parameters";

    // The running wave had passed the new list's end: it spawns no more and
    // ends with its units.
    Tick(4);
    Kill(Units(*wave));
    Tick(2);
    EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
}

// Faults of the level's data: the wave still spawns what it can, counts
// only what it spawns, and finishes.
TEST_F(WaveTest, BadEntriesAndAMissingSpawnPointAreLoggedAndTheWaveStillFinishes)
{
    struct Case
    {
        const char* name;
        Enemy entry;
        const char* spawnPoint;
        int32_t total;
        int32_t spawned;
        const char* logged;
    } cases[] = {
        {"count 0", Entry(BUGGY, 0), "spawn_a", 1, 1, "has count 0; it spawns nothing"},
        {"unknown blueprint", Entry("units/none", 2), "spawn_a", 1, 1,
         "which does not exist; it spawns nothing"},
        {"unknown formation", Entry(BUGGY, 2, "no_such"), "spawn_a", 3, 3,
         "has no description or no offsets"},
        {"formation without offsets", Entry(BUGGY, 1, "empty"), "spawn_a", 2, 2,
         "has no description or no offsets"},
        {"no spawn point", Entry(BUGGY, 2), "spawn_nowhere", 3, 0,
         "its groups due there are counted as gone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        WaveGround* wave = OneWave({c.entry, Entry(BUGGY, 1)}, c.spawnPoint);
        Tick(12);
        EXPECT_EQ(c.total, wave->GetTotalUnits());
        EXPECT_EQ(c.spawned, wave->GetAliveUnits());
        EXPECT_EQ(0u, m_systems.Count("CreateFormation"));
        EXPECT_EQ(1u, Logged(c.logged)) << NewLog();
        Kill(Units(*wave));
        Tick(2);
        EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
    }
}

// Counts that would add up past int32: the wave takes what its bound leaves
// of each, in order, and says so.
TEST_F(WaveTest, CountsPastTheWavesBoundAreCutWhenTheWaveIsLoaded)
{
    WaveGround* wave = OneWave({Entry(BUGGY, INT32_MAX), Entry(BUGGY, INT32_MAX), Entry(BUGGY, 5)});
    ASSERT_EQ(RUNNING, wave->GetState());
    EXPECT_EQ(BaseWave::MAX_WAVE_SPAWNS, wave->GetTotalUnits());
    EXPECT_EQ(BaseWave::MAX_WAVE_SPAWNS, wave->GetRemainingUnits());
    EXPECT_EQ(static_cast<uint32_t>(BaseWave::MAX_WAVE_SPAWNS), wave->GetUnspawnedCount());
    EXPECT_EQ(BaseWave::MAX_WAVE_SPAWNS, wave->m_enemies[0].m_count);
    EXPECT_EQ(0, wave->m_enemies[1].m_count);
    EXPECT_EQ(0, wave->m_enemies[2].m_count);
    EXPECT_EQ(3u, Logged("a wave spawns at most 65536 groups")) << NewLog();
}

TEST_F(WaveTest, ASpawnPointGoneMidWaveIsFoundAgainByName)
{
    WaveGround* wave = OneWave({Entry(BUGGY, 2, Enemy::NO_FORMATION_NAME, 2.0f)});
    Tick(3);
    ASSERT_EQ(1, wave->GetAliveUnits());
    Kill({m_spawn});
    const Varn::Entity moved = Named("spawn_a", Varn::Math::Vector3<float>(-5, 3, 0));
    Tick(6);
    ASSERT_EQ(2, wave->GetAliveUnits());
    EXPECT_EQ(moved, wave->GetSpawnPointEntity());
    const std::vector<Varn::Entity> units = Units(*wave);
    EXPECT_EQ(m_world->GetNode(moved)->UpdateAndGetDerivedPosition(),
              m_world->GetNode(units.back())->UpdateAndGetDerivedPosition());
    EXPECT_EQ(0u, Logged("counted as gone"));
}

// What an intermission reads of the coming waves: the walk to the next
// intermission, and the units per path from the entries.
TEST_F(WaveTest, AnIntermissionSeesTheComingWavesAndTheirUnitsPerPath)
{
    AddBlock<MissionStart>("default", {}, {"I1"});
    Intermission* intermission = AddBlock<Intermission>("I1", {"default"}, {"W1"});
    intermission->m_script = "NO_INTERMISSION_SCRIPT";
    WaveGround* first = AddBlock("W1", {"I1"}, {"W2"});
    first->m_spawnPoint = "spawn_a";
    first->m_enemies.push_back(Entry(BUGGY, 3, "wedge4"));
    first->m_enemies.push_back(Entry(BUGGY, 2));
    WaveGround* second = AddBlock("W2", {"W1"}, {"I2"});
    second->m_spawnPoint = "spawn_a";
    second->m_enemies.push_back(Entry(BUGGY, 1));
    AddBlock<Intermission>("I2", {"W2"}, {"W3"})->m_script = "NO_INTERMISSION_SCRIPT";
    AddBlock("W3", {"I2"}, {});
    m_flow->Start(m_world.get());

    intermission->RefreshUpcomingWaves();
    const Varn::Vector<Varn::UtfString>& upcoming = intermission->GetUpcomingWaves();
    ASSERT_EQ(2u, upcoming.size());
    EXPECT_EQ("W1", std::string(upcoming[0].c_str()));
    EXPECT_EQ("W2", std::string(upcoming[1].c_str()));

    std::vector<std::string> paths;
    uint32_t units = 0;
    for (const Enemy& entry : first->m_enemies)
    {
        paths.emplace_back(first->GetPathName(entry).c_str());
        units += first->GetUnitsPerSpawn(entry) * static_cast<uint32_t>(entry.GetSpawnsLeft());
    }
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_EQ(14u, units);
}

TEST_F(WaveTest, ASurvivalWaveWaitsForAFreeSpawnPointAndGivesItBackAfterItsLastGroup)
{
    Named("spawn_b");
    m_flow->ReserveSpawnPointName("spawn_a");
    AddBlock<MissionStart>("default", {}, {"S1"});
    auto* wave = AddBlock<WaveGroundSurvival>("S1", {"default"}, {"end"});
    wave->m_spawnPoints.push_back(SpawnPoint("spawn_a"));
    wave->m_spawnPoints.push_back(SpawnPoint("spawn_b"));
    wave->m_enemies.push_back(Entry(BUGGY, 2));
    AddBlock<MissionEnd>("end", {"S1"}, {});
    m_flow->ReserveSpawnPointName("spawn_b");
    m_flow->Start(m_world.get());
    Tick(6);
    EXPECT_FALSE(wave->IsSpawnPointReserved());
    EXPECT_EQ("no_spawn_point", std::string(wave->m_spawnPoint.c_str()));
    EXPECT_EQ(0u, m_systems.Count("WaveStarted"));
    EXPECT_EQ(0, wave->GetAliveUnits());

    m_flow->ReleaseSpawnPointName("spawn_b");
    Tick(2);
    ASSERT_TRUE(wave->IsSpawnPointReserved());
    EXPECT_EQ("spawn_b", std::string(wave->m_spawnPoint.c_str()));
    EXPECT_EQ(1u, Logged("Reserving spawn point : spawn_b by : S1"));
    EXPECT_EQ(1u, m_systems.Count("WaveStarted S1"));

    while (wave->GetUnspawnedCount() > 0)
        Tick();
    EXPECT_FALSE(wave->IsSpawnPointReleased()) << "not in the tick of the last group";
    Tick();
    EXPECT_TRUE(wave->IsSpawnPointReleased()) << "a second after the group before it";
    EXPECT_EQ(1u, Logged("Unreserving spawn point : spawn_b by : S1"));
    EXPECT_EQ(1u, m_flow->GetReservedSpawnPoints().size());
    EXPECT_EQ(2, wave->GetAliveUnits()) << "its units still walk";
}

// The survival variants run one cycle and differ only in their lines: the
// ground and transport variants say that they enter before they draw, say
// when they give the point back and say their own exit after the kind's;
// the air variant draws first and says neither.
TEST_F(WaveTest, EachSurvivalVariantKeepsItsOwnOrderOfLines)
{
    struct Case
    {
        const char* variant;
        const char* kind;
        bool linesOfItsOwn;
    };
    const auto play = [this](BaseWave& wave, const Case& c)
    {
        SCOPED_TRACE(c.variant);
        wave.m_spawnPoints.push_back(SpawnPoint("north"));
        AddBlock<MissionEnd>("end", {"S1"}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 12 && !wave.IsSpawnPointReleased(); ++i)
            Tick();
        ASSERT_TRUE(wave.IsSpawnPointReleased()) << NewLog();
        ASSERT_EQ(0u, wave.GetUnspawnedCount());
        const std::string log = NewLog();
        const size_t enter = log.find(std::string("[ENTER] ") + c.variant + " S1");
        const size_t reserve = log.find("Reserving spawn point : north by : S1");
        ASSERT_NE(std::string::npos, enter) << log;
        ASSERT_NE(std::string::npos, reserve) << log;
        EXPECT_EQ(c.linesOfItsOwn, enter < reserve);
        EXPECT_EQ(c.linesOfItsOwn ? 1u : 0u, Logged("Unreserving spawn point : north by : S1"));

        wave.Exit();
        const std::string exited = NewLog();
        const size_t kindExit = exited.find(std::string("[EXIT] ") + c.kind + " S1");
        const size_t ownExit = exited.find(std::string("[EXIT] ") + c.variant + " S1");
        ASSERT_NE(std::string::npos, kindExit) << exited;
        EXPECT_EQ(c.linesOfItsOwn, ownExit != std::string::npos);
        if (ownExit != std::string::npos)
        {
            EXPECT_LT(kindExit, ownExit);
        }
    };
    const auto begin = [this]()
    {
        Fresh();
        Named("north", Varn::Math::Vector3<float>(0, 80, 30));
        Named("drop_point_north", Varn::Math::Vector3<float>(0, 30, 0));
        AddBlock<MissionStart>("default", {}, {"S1"});
    };

    begin();
    auto* ground = AddBlock<WaveGroundSurvival>("S1", {"default"}, {"end"});
    ground->m_enemies.push_back(Entry(BUGGY, 2));
    play(*ground, {"WaveGroundSurvival", "WaveGround", true});

    begin();
    auto* air = AddBlock<WaveAirSurvival>("S1", {"default"}, {"end"});
    air->m_enemies.push_back(Entry(CHASER, 2));
    play(*air, {"WaveAirSurvival", "WaveAir", false});

    begin();
    auto* transport = AddBlock<WaveAirTransportSurvival>("S1", {"default"}, {"end"});
    transport->m_blueprint = TRANSPORT;
    transport->m_enemies.push_back(Entry(BUGGY, 2));
    play(*transport, {"WaveAirTransportSurvival", "WaveAirTransport", true});
}

TEST_F(WaveTest, WavesOfOneIntermissionDrawDifferentSpawnPointsWhileThePoolLasts)
{
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        Varn::Random::GetEngine().seed(seed);
        Varn::Vector<Varn::UtfString> pool;
        pool.push_back("spawn_a");
        pool.push_back("spawn_b");
        WaveGroundSurvival waves[3];
        for (int i = 0; i < 2; ++i)
        {
            waves[i].m_spawnPoints.push_back(SpawnPoint("spawn_a"));
            waves[i].m_spawnPoints.push_back(SpawnPoint("spawn_b"));
        }
        waves[2].m_spawnPoints.push_back(SpawnPoint("spawn_c"));
        for (WaveGroundSurvival& wave : waves)
        {
            wave.DrawSurvivalSpawnPoint(pool);
            ASSERT_EQ(1u, wave.m_spawnPoints.size());
            EXPECT_EQ(wave.m_spawnPoint, wave.m_spawnPoints[0].m_spawnPoint);
        }
        EXPECT_NE(waves[0].m_spawnPoint, waves[1].m_spawnPoint);
        EXPECT_EQ("spawn_c", std::string(waves[2].m_spawnPoint.c_str()));
        EXPECT_TRUE(pool.empty());
    }
}

TEST_F(WaveTest, TheFlowFileGivesTheGroundKindsTheirKeysAndASaveCopiesThem)
{
    const std::string text = "MissionFlow\n{\n\tMissionChunks\n\t{\n"
                             "\t\tWaveGround\n\t\t{\n\t\t\tself_id \"W1\"\n\t\t\tdelay \"0.3\"\n"
                             "\t\t\tspawn_point \"spawn_a\"\n\t\t\tEnemies\n\t\t\t{\n"
                             "\t\t\t\tEnemy\n\t\t\t\t{\n\t\t\t\t\tcount \"3\"\n"
                             "\t\t\t\t\tblueprint \"units/ground/wave_buggy\"\n"
                             "\t\t\t\t\tformation \"wedge4\"\n\t\t\t\t}\n\t\t\t}\n"
                             "\t\t\tpercentage_units_to_end_wave \"60\"\n\t\t\tgroup_name \"north\"\n"
                             "\t\t\tplay_mode \"one_player\"\n\t\t}\n"
                             "\t\tWaveGroundSurvival\n\t\t{\n\t\t\tself_id \"S1\"\n"
                             "\t\t\tSpawnPoints\n\t\t\t{\n\t\t\t\tSpawnPoint\n\t\t\t\t{\n"
                             "\t\t\t\t\tspawn_point \"spawn_b\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    MissionFlow flow;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &flow));
    }
    auto* ground = dynamic_cast<WaveGround*>(flow.FindChunk("W1"));
    auto* survival = dynamic_cast<WaveGroundSurvival*>(flow.FindChunk("S1"));
    ASSERT_NE(nullptr, ground);
    ASSERT_NE(nullptr, survival);
    EXPECT_EQ(WAVE_GROUND, ground->GetType());
    EXPECT_EQ(WAVE_GROUND_SURVIVAL, survival->GetType());
    EXPECT_FLOAT_EQ(0.3f, ground->m_delay);
    EXPECT_EQ("spawn_a", std::string(ground->m_spawnPoint.c_str()));
    ASSERT_EQ(1u, ground->m_enemies.size());
    EXPECT_EQ(3, ground->m_enemies[0].m_count);
    EXPECT_EQ("wedge4", std::string(ground->m_enemies[0].m_formation.c_str()));
    EXPECT_EQ(60, ground->m_percentageUnitsToEndWave);
    EXPECT_EQ("north", std::string(ground->m_groupName.c_str()));
    EXPECT_EQ("one_player", std::string(ground->m_playMode.c_str()));
    EXPECT_TRUE(ground->m_displayPath);
    ASSERT_EQ(1u, survival->m_spawnPoints.size());
    EXPECT_EQ("spawn_b", std::string(survival->m_spawnPoints[0].m_spawnPoint.c_str()));
    EXPECT_EQ("no_spawn_point", std::string(survival->m_spawnPoint.c_str()));
    EXPECT_EQ("universal", std::string(survival->m_groupName.c_str()));

    ground->InitWave(m_world.get());
    EXPECT_FLOAT_EQ(1.0f, ground->m_delay) << "a delay below one second is raised";
    const MissionFlow copy(flow);
    auto* copied = dynamic_cast<WaveGround*>(copy.FindChunk("W1"));
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(3, copied->GetTotalUnits());
    EXPECT_EQ(m_spawn, copied->GetSpawnPointEntity());
    EXPECT_EQ("north", std::string(copied->m_groupName.c_str()));
    ASSERT_NE(nullptr, dynamic_cast<WaveGroundSurvival*>(copy.FindChunk("S1")));
}

// A ground wave whose run-time fields the test sets and reads.
struct WaveFields : WaveGround
{
    struct Values
    {
        FlowTimer timer, survival;
        bool spawnedAny, warningShown;
    };
    void Set(const Values& v)
    {
        m_timer = v.timer;
        m_survivalTimer = v.survival;
        m_spawnedAny = v.spawnedAny;
        m_warningShown = v.warningShown;
    }
    Values Get() const { return {m_timer, m_survivalTimer, m_spawnedAny, m_warningShown}; }
};

TEST_F(WaveTest, ACopyKeepsTheTimersAndTheSurvivalWarningAsTheyStand)
{
    const WaveFields::Values cases[] = {
        {{0.4f, 1.0f}, {2.5f, 6.0f}, true, false},
        {{0.0f, 3.0f}, {0.0f, 0.0f}, false, true},
    };
    for (const WaveFields::Values& c : cases)
    {
        WaveFields wave;
        wave.m_delay = 7.0f;
        wave.Set(c);
        const WaveFields copy(wave);
        const WaveFields::Values got = copy.Get();
        EXPECT_FLOAT_EQ(c.timer.elapsed, got.timer.elapsed);
        EXPECT_FLOAT_EQ(c.timer.duration, got.timer.duration);
        EXPECT_FLOAT_EQ(c.survival.elapsed, got.survival.elapsed);
        EXPECT_FLOAT_EQ(c.survival.duration, got.survival.duration);
        EXPECT_EQ(c.spawnedAny, got.spawnedAny);
        EXPECT_EQ(c.warningShown, got.warningShown) << "the warning is its own field";
    }
}

TEST_F(WaveTest, JumpLinksAreWantedWhenAReachableWaveSendsAJumpingEnemy)
{
    const char* const JUMPER = "units/ground/wave_jumper";
    enum Kind
    {
        GROUND,
        AIR,
        TRANSPORT,
        GROUND_SURVIVAL,
        BOSS,
    };
    struct Case
    {
        const char* name;
        Kind kind;
        std::vector<const char*> blueprints;
        // The wave hangs off the start, or stands apart from it.
        bool reachable;
        bool expected;
    } cases[] = {
        {"ground wave of buggies", GROUND, {BUGGY, BUGGY}, true, false},
        {"ground wave with one jumper among buggies", GROUND, {BUGGY, JUMPER}, true, true},
        {"jump type from the parent blueprint", GROUND, {"units/ground/wave_jumper_child"}, true, true},
        {"air wave", AIR, {JUMPER}, true, true},
        {"air transport wave", TRANSPORT, {JUMPER}, true, true},
        {"survival ground wave", GROUND_SURVIVAL, {JUMPER}, true, false},
        {"boss wave", BOSS, {JUMPER}, true, false},
        {"wave the start does not lead to", GROUND, {JUMPER}, false, false},
        {"unknown blueprint", GROUND, {"units/ground/no_such_unit"}, true, false},
        {"wave without enemies", GROUND, {}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        AddBlock<MissionStart>("default", {}, {"W0"});
        AddBlock("W0", {"default"}, {});
        BaseWave* wave = nullptr;
        switch (c.kind)
        {
        case GROUND:
            wave = AddBlock<WaveGround>("W1", {}, {});
            break;
        case AIR:
            wave = AddBlock<WaveAir>("W1", {}, {});
            break;
        case TRANSPORT:
            wave = AddBlock<WaveAirTransport>("W1", {}, {});
            break;
        case GROUND_SURVIVAL:
            wave = AddBlock<WaveGroundSurvival>("W1", {}, {});
            break;
        case BOSS:
            wave = AddBlock<WaveBoss>("W1", {}, {});
            break;
        }
        if (c.reachable)
        {
            wave->m_parentIds.push_back("W0");
            m_flow->FindChunk("W0")->m_childIds.push_back("W1");
        }
        for (const char* blueprint : c.blueprints)
            wave->m_enemies.push_back(Entry(blueprint, 1));
        m_flow->Start(m_world.get());
        EXPECT_EQ(c.expected, m_flow->HasJumpingUnits());
    }
}
} // namespace
