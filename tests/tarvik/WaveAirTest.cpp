// labels: unit
// Air waves in the small level of the wave tests: the path of a spline and
// the facing at spawn, the hunters' steering without one, formation leaders,
// the air path and the towers-in-danger messages, the faults of the level's
// data they survive, the survival kind's spline and the flow file's keys.
#include "tarvik/WaveTestFixture.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"

#include <cmath>
#include <memory>

namespace
{
class WaveAirTest : public WaveTest
{
protected:
    void TearDown() override
    {
        for (const char* name : {"route", "single", "spline_west"})
            SplineLibrary::Instance().Remove(name);
        WaveTest::TearDown();
    }

    // A spline through the points, each its own handle.
    static void AddSpline(const char* name, std::initializer_list<Varn::Math::Vector3<float>> points)
    {
        SplineRecord spline;
        for (const Varn::Math::Vector3<float>& point : points)
        {
            spline.m_points.push_back(point);
            spline.m_firstHandles.push_back(point);
            spline.m_secondHandles.push_back(point);
        }
        SplineLibrary::Instance().Remove(name);
        SplineLibrary::Instance().Add(name, spline);
    }

    // start -> the air wave -> end, started; the wave runs from the next tick.
    template <class T = WaveAir>
    T* AirWave(std::initializer_list<Enemy> entries, const char* spline, const char* spawnPoint = "spawn_a")
    {
        AddBlock<MissionStart>("default", {}, {"W1"});
        T* wave = AddBlock<T>("W1", {"default"}, {"end"});
        wave->m_spawnPoint = spawnPoint;
        wave->m_spline = spline;
        for (const Enemy& entry : entries)
            wave->m_enemies.push_back(entry);
        AddBlock<MissionEnd>("end", {"W1"}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 5 && wave->GetState() != RUNNING; ++i)
            Tick();
        return wave;
    }

    // Ticks until the wave has spawned the units (at most 20 ticks).
    void TickUntilAlive(const BaseWave& wave, int32_t units)
    {
        for (int i = 0; i < 20 && wave.GetAliveUnits() < units; ++i)
            Tick();
    }

    MovementComp* Movement(Varn::Entity unit) { return m_world->GetEntitiesState()->Get<MovementComp>(unit); }
};

const Varn::Math::Vector3<float> ROUTE_FIRST(10, 60, 30);

TEST_F(WaveAirTest, ASplineBecomesEachUnitsPathAndTheUnitFacesItsFirstPoint)
{
    AddSpline("route", {ROUTE_FIRST, {50, 60, 30}, {90, 20, 30}});
    WaveAir* wave = AirWave({Entry(CHASER, 1), Entry(KAMIKAZE, 1)}, "route");
    ASSERT_EQ(RUNNING, wave->GetState());
    // The path goes to the planner before the wave announces its start.
    ASSERT_LE(2u, m_systems.m_seen.size());
    EXPECT_EQ("CreateAirPath W1 route 4 " + std::to_string(Varn::Entity::INVALID_ID) + " 1",
              m_systems.m_seen[0])
        << "the largest unit size of the entries; no core in this level";
    EXPECT_EQ("DisplayPath W1", m_systems.m_seen[1]);
    EXPECT_EQ(1u, m_systems.Count("ShowTowersInDanger route"));
    const SplineRecord* route = SplineLibrary::Instance().Find("route");
    EXPECT_EQ(7, route->m_dangerRadius) << "the largest danger radius of the entries";
    EXPECT_TRUE(route->m_danger);
    EXPECT_TRUE(wave->ArePathsRegistered());

    TickUntilAlive(*wave, 2);
    ASSERT_EQ(2, wave->GetAliveUnits());
    EXPECT_EQ(1u, m_systems.Count("CheckLastUnitSpawned W1"));
    EXPECT_EQ(2u, m_systems.Count("AddUnitToPath W1"));
    for (const Varn::Entity unit : Units(*wave))
    {
        const MovementComp* movement = Movement(unit);
        ASSERT_NE(nullptr, movement);
        ASSERT_EQ(38u, movement->m_pathPoints.size()) << "19 samples inside each of the two segments";
        EXPECT_NEAR(10.29f, movement->m_pathPoints.front().m_position.x, 1e-3f)
            << "t = 0.05 of the first segment";
        EXPECT_NEAR(89.71f, movement->m_pathPoints.back().m_position.x, 1e-3f) << "t = 0.95 of the last";
        for (const PathPoint& point : movement->m_pathPoints)
        {
            EXPECT_EQ(PathPoint::KIND_SAMPLED, point.m_kind);
            EXPECT_FALSE(point.m_position == ROUTE_FIRST) << "no spline point itself";
        }
        EXPECT_TRUE(movement->m_types & MovementComp::MOVE_PATH_FOLLOW);
        EXPECT_FALSE(movement->m_types & (MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT));
        EXPECT_EQ(4u, m_world->GetEntitiesState()->Get<TeamComp>(unit)->m_team);

        Varn::Node* node = m_world->GetNode(unit);
        EXPECT_EQ(Varn::Math::Vector3<float>(10, 20, 0), node->UpdateAndGetDerivedPosition());
        const Varn::Math::Vector3<float> facing =
            node->UpdateAndGetDerivedTransform().orientation * Varn::Math::Vector3<float>(1, 0, 0);
        EXPECT_NEAR(0.0f, facing.x, 1e-5f);
        EXPECT_NEAR(0.8f, facing.y, 1e-5f);
        EXPECT_NEAR(0.6f, facing.z, 1e-5f);
    }

    Kill(Units(*wave));
    Tick(3);
    EXPECT_EQ(FINISHED, wave->GetState());
    EXPECT_EQ(1u, m_systems.Count("HideTowersInDanger route"));
    EXPECT_EQ(1u, m_systems.Count("RemovePath W1"));
    EXPECT_EQ(1u, m_systems.Count("WaveEnded W1"));
    EXPECT_EQ(1u, Logged("[EXIT] WaveAir W1"));
}

TEST_F(WaveAirTest, ASplineOfOnePointGivesAnEmptyPathAndKeepsTheSpawnFacing)
{
    AddSpline("single", {ROUTE_FIRST});
    WaveAir* wave = AirWave({Entry(PROTECTOR, 1)}, "single");
    TickUntilAlive(*wave, 1);
    ASSERT_EQ(1, wave->GetAliveUnits());
    const Varn::Entity unit = Units(*wave).front();
    EXPECT_TRUE(Movement(unit)->m_pathPoints.empty());
    EXPECT_TRUE(Movement(unit)->m_types & MovementComp::MOVE_PATH_FOLLOW);
    EXPECT_EQ(Varn::Math::Quaternion<float>(),
              m_world->GetNode(unit)->UpdateAndGetDerivedTransform().orientation);
}

TEST_F(WaveAirTest, WithoutASplineTheHuntersKeepTheirSpawnHeightAndSteerApart)
{
    struct Case
    {
        const char* blueprint;
        const char* formation;
        uint32_t addedTypes;
        float separationWeight;
        bool separationFlag;
        bool inFormation;
    } cases[] = {
        {CHASER, Enemy::NO_FORMATION_NAME,
         MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT |
             MovementComp::MOVE_SEPARATION_REGION,
         2.5f, true, false},
        {ASSAULT, Enemy::NO_FORMATION_NAME,
         MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT |
             MovementComp::MOVE_SEPARATION_REGION | MovementComp::MOVE_SEPARATION,
         10.5f, false, true},
        {ASSAULT, "wedge4",
         MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT |
             MovementComp::MOVE_SEPARATION_REGION,
         10.5f, false, true},
        {KAMIKAZE, Enemy::NO_FORMATION_NAME, MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT,
         15.0f, false, false},
        {PROTECTOR, Enemy::NO_FORMATION_NAME, 0, 15.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.blueprint) + " " + c.formation);
        Fresh();
        m_world->GetNode(m_spawn)->SetPosition(Varn::Math::Vector3<float>(10, 20, 42));
        WaveAir* wave = AirWave({Entry(c.blueprint, 1, c.formation)}, "no_such_spline");
        EXPECT_EQ(1u, m_systems.Count(std::string("CreateAirPath W1 ") + INVALID_SPLINE_NAME.c_str()));
        TickUntilAlive(*wave, 1);
        ASSERT_LE(1, wave->GetAliveUnits());
        for (const Varn::Entity unit : Units(*wave))
        {
            const MovementComp* movement = Movement(unit);
            EXPECT_EQ(MovementComp::MOVE_SEEK | c.addedTypes, movement->m_types);
            EXPECT_FLOAT_EQ(c.separationWeight, movement->m_separationWeight);
            EXPECT_EQ(c.separationFlag, movement->m_separation);
            EXPECT_EQ(c.inFormation, movement->m_isInFormation);
            if (c.addedTypes != 0)
            {
                EXPECT_FLOAT_EQ(42.0f, movement->m_keepHeight);
            }
            EXPECT_TRUE(movement->m_pathPoints.empty());
        }
    }
}

TEST_F(WaveAirTest, FormationGroupsHaveALeaderOnlyWithASplineOrWhenHunting)
{
    AddFormationDesc("trio", 3);
    struct Case
    {
        const char* blueprint;
        const char* spline;
        bool leader;
    } cases[] = {
        {PROTECTOR, "none", false}, {PROTECTOR, "route", true}, {CHASER, "none", true},
        {ASSAULT, "none", true},    {KAMIKAZE, "none", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.blueprint) + " " + c.spline);
        Fresh();
        AddSpline("route", {ROUTE_FIRST, {50, 60, 30}});
        m_flow->m_currentUnitMoveHandicap = 0.5f;
        WaveAir* wave = AirWave({Entry(c.blueprint, 1, "trio")}, c.spline);
        EXPECT_EQ(1, wave->GetTotalUnits());
        TickUntilAlive(*wave, 3);
        ASSERT_EQ(3, wave->GetAliveUnits());
        EXPECT_EQ(3, wave->GetTotalUnits()) << "a group of 3 adds 2";
        EXPECT_EQ(3, wave->GetRemainingUnits());
        Tick();
        EXPECT_EQ(1u, m_systems.Count("CreateFormation trio"));
        EXPECT_EQ(2u, m_systems.Count("AddToFormation "));
        EXPECT_EQ(1u, m_systems.Count("ValidateFormation W1"));

        const std::vector<Varn::Entity> units = Units(*wave);
        const uint32_t leader = Movement(units.front())->m_formationLeader;
        for (const Varn::Entity unit : units)
        {
            EXPECT_EQ(leader, Movement(unit)->m_formationLeader);
            EXPECT_FLOAT_EQ(5.0f, Movement(unit)->m_speed) << "the handicap halves the blueprint's 10";
        }
        EXPECT_EQ(c.leader, leader != Varn::Entity::INVALID_ID);
        if (!c.leader)
            continue;
        const MovementComp* led = Movement(Varn::Entity(leader));
        ASSERT_NE(nullptr, led);
        EXPECT_EQ(Movement(units.back())->m_types, led->m_types) << "a copy of the last unit's movement";
        EXPECT_EQ(Movement(units.back())->m_pathPoints.size(), led->m_pathPoints.size());
        EXPECT_EQ(Varn::Entity::INVALID_ID, led->m_formationLeader);
    }
}

TEST_F(WaveAirTest, DisplayPathOffClearsTheDangerButStillAsksForTheTowers)
{
    AddSpline("route", {ROUTE_FIRST, {50, 60, 30}});
    SplineRecord* route = SplineLibrary::Instance().Find("route");
    route->m_danger = true;
    route->m_dangerRadius = 99;
    AddBlock<MissionStart>("default", {}, {"W1"});
    WaveAir* wave = AddBlock<WaveAir>("W1", {"default"}, {"end"});
    wave->m_spawnPoint = "spawn_a";
    wave->m_spline = "route";
    wave->m_displayPath = false;
    wave->m_enemies.push_back(Entry(CHASER, 1));
    AddBlock<MissionEnd>("end", {"W1"}, {});
    m_flow->Start(m_world.get());
    Tick(2);
    ASSERT_EQ(RUNNING, wave->GetState());
    EXPECT_EQ(0, route->m_dangerRadius);
    EXPECT_FALSE(route->m_danger);
    EXPECT_EQ(1u, m_systems.Count("ShowTowersInDanger route"));
    EXPECT_EQ(1u, m_systems.Count("DisplayPath W1"));
}

// A script's parameters reach the air wave they name and no other; a name
// no wave has changes nothing.
TEST_F(WaveAirTest, AScriptReplacesTheEntriesOfTheAirWaveItNames)
{
    AddSpline("route", {ROUTE_FIRST, {50, 60, 30}});
    AddSpline("spline_west", {{-10, 60, 30}, {-50, 60, 30}});
    Named("spawn_b");
    WaveAir* wave = AirWave({Entry(CHASER, 1), Entry(KAMIKAZE, 1)}, "route");
    ASSERT_EQ(RUNNING, wave->GetState());
    const auto post = [this](const WaveParameters& parameters)
    {
        m_systems.Post(Varn::GetTypeId<WaveAir>(),
                       Varn::IntrusivePtr<Varn::Cms::Message>(new SetAirWaveParametersMsg(parameters)));
        m_router->Update(0.0f);
    };

    post(WaveParameters{"W9", "spawn_b", 0.5f, CHASER, "spline_west", "vee", 2.0f, 4});
    ASSERT_EQ(2u, wave->m_enemies.size()) << "an unknown wave's parameters";
    EXPECT_EQ("route", std::string(wave->m_spline.c_str()));
    EXPECT_EQ("spawn_a", std::string(wave->m_spawnPoint.c_str()));

    post(WaveParameters{"W1", "spawn_b", 0.5f, CHASER, "spline_west", "vee", 2.0f, 4});
    ASSERT_EQ(1u, wave->m_enemies.size());
    const Enemy& entry = wave->m_enemies[0];
    EXPECT_EQ(4, entry.m_count);
    EXPECT_FLOAT_EQ(2.0f, entry.m_delay);
    EXPECT_EQ(Varn::IdString(CHASER), entry.GetBlueprint());
    EXPECT_EQ("vee", std::string(entry.GetFormation().c_str()));
    EXPECT_FLOAT_EQ(0.5f, wave->m_delay);
    EXPECT_EQ("spline_west", std::string(wave->m_spline.c_str()));
    EXPECT_EQ("spawn_b", std::string(wave->m_spawnPoint.c_str()));
}

TEST_F(WaveAirTest, MissingBlueprintsMovementsAndSpawnPlacesAreSurvived)
{
    // Unit size: a blueprint that is missing or has no movement counts 0.
    {
        WaveAir wave;
        wave.m_selfId = "W9";
        wave.InitWave(m_world.get());
        wave.m_enemies = {Entry("units/air/nowhere", 1), Entry(GLIDER, 1), Entry(KAMIKAZE, 1)};
        m_router->RegisterNode(&wave);
        wave.OnUpdatePathMsg(UpdatePathMsg("W9"));
        EXPECT_EQ(1u,
                  m_systems.Count("CreateAirPath W9 " + std::string(INVALID_SPLINE_NAME.c_str()) + " 2 "));
        EXPECT_EQ(1u, Logged("the blueprint \"units/air/nowhere\" does not exist; it counts unit size 0"));
        EXPECT_EQ(1u, Logged("the blueprint \"units/air/wave_glider\" has no movement component"));
        m_router->UnregisterNode(&wave);
    }

    // An AI unit without movement spawns and flies nowhere.
    Fresh();
    WaveAir* glider = AirWave({Entry(GLIDER, 1)}, "none");
    TickUntilAlive(*glider, 1);
    ASSERT_EQ(1, glider->GetAliveUnits());
    EXPECT_EQ(nullptr, Movement(Units(*glider).front()));

    // Neither a spawn point nor a spline: the groups are counted as gone,
    // reported once, and the wave ends.
    Fresh();
    WaveAir* lost = AirWave({Entry(CHASER, 2), Entry(KAMIKAZE, 1)}, "none", "spawn_missing");
    ASSERT_EQ(3, lost->GetRemainingUnits());
    Tick(12);
    EXPECT_EQ(0, lost->GetAliveUnits());
    EXPECT_EQ(FINISHED, lost->GetState());
    EXPECT_EQ(1u, Logged("Wave W1 has neither the spawn point \"spawn_missing\" nor a point of the spline"));
    EXPECT_TRUE(m_flow->FindChunk("end")->m_visited);

    // A spline alone is enough: the group starts at its first point.
    Fresh();
    AddSpline("route", {ROUTE_FIRST, {50, 60, 30}});
    WaveAir* onSpline = AirWave({Entry(CHASER, 1)}, "route", "spawn_missing");
    TickUntilAlive(*onSpline, 1);
    ASSERT_EQ(1, onSpline->GetAliveUnits());
    EXPECT_EQ(ROUTE_FIRST, m_world->GetNode(Units(*onSpline).front())->UpdateAndGetDerivedPosition());
}

TEST_F(WaveAirTest, TheSurvivalKindFliesTheSplineOfItsSpawnPoint)
{
    AddSpline("spline_west", {ROUTE_FIRST, {50, 60, 30}});
    Named("west", Varn::Math::Vector3<float>(-40, 0, 20));
    for (const bool useSpline : {false, true})
    {
        SCOPED_TRACE(useSpline);
        Fresh();
        Named("west", Varn::Math::Vector3<float>(-40, 0, 20));
        AddBlock<MissionStart>("default", {}, {"S1"});
        auto* wave = AddBlock<WaveAirSurvival>("S1", {"default"}, {"end"});
        wave->m_spawnPoints.push_back(SpawnPoint("west"));
        wave->m_useSpline = useSpline;
        wave->m_enemies.push_back(Entry(CHASER, 1));
        AddBlock<MissionEnd>("end", {"S1"}, {});
        m_flow->Start(m_world.get());
        TickUntilAlive(*wave, 1);
        ASSERT_EQ(1, wave->GetAliveUnits());
        EXPECT_EQ(useSpline ? "spline_west" : std::string(INVALID_SPLINE_NAME.c_str()),
                  wave->m_spline.c_str());
        EXPECT_EQ(useSpline ? 1u : 0u, m_systems.Count("CreateAirPath S1 spline_west"));
        EXPECT_EQ(useSpline ? 19u : 0u, Movement(Units(*wave).front())->m_pathPoints.size());
        EXPECT_EQ(1u, Logged("[ENTER] WaveAirSurvival S1"));
        EXPECT_EQ(1u, Logged("Reserving spawn point : west by : S1"));
    }
}

TEST_F(WaveAirTest, TheFlowFileGivesTheAirKindsTheirKeysAndASaveCopiesThem)
{
    const std::string text =
        "MissionFlow\n{\nMissionChunks\n{\n"
        "WaveAir\n{\nself_id \"A1\"\ndelay \"3\"\nspline \"route\"\nspawn_point \"sky\"\n"
        "display_path \"0\"\n}\n"
        "WaveAirSurvival\n{\nself_id \"A2\"\nSpawnPoints\n{\nSpawnPoint\n{\nspawn_point \"west\"\n"
        "}\n}\nuse_spline \"1\"\n}\n}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    MissionFlow flowStore;
    MissionFlow* flow = &flowStore;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), flow));
    }
    auto* air = dynamic_cast<WaveAir*>(flow->FindChunk("A1"));
    ASSERT_NE(nullptr, air);
    EXPECT_EQ(WAVE_AIR, air->GetType());
    EXPECT_EQ("route", std::string(air->m_spline.c_str()));
    EXPECT_EQ("sky", std::string(air->m_spawnPoint.c_str()));
    EXPECT_FLOAT_EQ(3.0f, air->m_delay);
    EXPECT_FALSE(air->m_displayPath);
    auto* survival = dynamic_cast<WaveAirSurvival*>(flow->FindChunk("A2"));
    ASSERT_NE(nullptr, survival);
    EXPECT_EQ(WAVE_AIR_SURVIVAL, survival->GetType());
    EXPECT_TRUE(survival->m_useSpline);
    ASSERT_EQ(1u, survival->m_spawnPoints.size());

    std::unique_ptr<MissionChunk> copy(air->CopyForSave());
    EXPECT_EQ("route", std::string(static_cast<WaveAir*>(copy.get())->m_spline.c_str()));
    std::unique_ptr<MissionChunk> survivalCopy(survival->CopyForSave());
    EXPECT_TRUE(static_cast<WaveAirSurvival*>(survivalCopy.get())->m_useSpline);
}
} // namespace
