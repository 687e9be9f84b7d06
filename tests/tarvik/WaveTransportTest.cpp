// labels: unit
// Air-transport waves in the small level of the wave tests: a transport and
// its cargo for every unit, the counts they make (formations included), the
// hook the cargo hangs at, the drops near the drop point and the last drop,
// the air path's target, the paths they give up, the faults of the level's
// data they survive, the survival kind's points and the flow file's keys.
#include "tarvik/WaveTestFixture.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransportSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveBoss.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
class WaveTransportTest : public WaveTest
{
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        FreshLevel();
    }
    void TearDown() override
    {
        for (const char* name : {"drop_route", "spline_north"})
            SplineLibrary::Instance().Remove(name);
        SetDrawPath(MovementComp::DRAW_PATH_DROP_POINT);
        WaveTest::TearDown();
    }

    // A new level with the air spawn point "sky" and the drop point "drop",
    // away from the origin where cargo without a hook is made.
    void FreshLevel()
    {
        Fresh();
        m_sky = Named("sky", Varn::Math::Vector3<float>(0, 40, 30));
        m_drop = Named("drop", Varn::Math::Vector3<float>(50, 0, 0));
    }

    void SetDrawPath(int32_t mode)
    {
        auto* blueprint = const_cast<Varn::EntityBlueprint*>(m_game.GetBlueprints()->Find(TRANSPORT));
        blueprint->GetState()->Get<MovementComp>(blueprint->GetId())->m_drawPath = mode;
    }

    // start -> the transport wave -> end, started.
    template <class T = WaveAirTransport>
    T* TransportWave(std::initializer_list<Enemy> entries, const char* id = "T1",
                     const char* airPoint = "sky", const char* dropPoint = "drop")
    {
        AddBlock<MissionStart>("default", {}, {id});
        T* wave = AddBlock<T>(id, {"default"}, {"end"});
        wave->m_blueprint = TRANSPORT;
        wave->m_spawnPointAir = airPoint;
        wave->m_spawnPointGround = dropPoint;
        for (const Enemy& entry : entries)
            wave->m_enemies.push_back(entry);
        AddBlock<MissionEnd>("end", {id}, {});
        m_flow->Start(m_world.get());
        for (int i = 0; i < 5 && wave->GetState() != RUNNING; ++i)
            Tick();
        return wave;
    }

    void TickUntilAlive(const BaseWave& wave, int32_t units)
    {
        for (int i = 0; i < 30 && wave.GetAliveUnits() < units; ++i)
            Tick();
    }

    std::vector<Varn::Entity> Transports(const WaveAirTransport& wave) const
    {
        std::vector<Varn::Entity> transports;
        for (const auto& entry : wave.GetTransports())
            transports.push_back(Varn::Entity(entry.first));
        return transports;
    }

    void MoveTo(Varn::Entity entity, const Varn::Math::Vector3<float>& position)
    {
        m_world->GetNode(entity)->SetPosition(position);
    }

    size_t Seen(const std::vector<std::string>& seen, const std::string& line) const
    {
        return static_cast<size_t>(std::count(seen.begin(), seen.end(), line));
    }

    Varn::Entity m_sky;
    Varn::Entity m_drop;
};

TEST_F(WaveTransportTest, EveryUnitComesWithATransportAndTheWaveEndsWhenBothAreGone)
{
    m_flow->m_currentUnitMoveHandicap = 0.5f;
    WaveAirTransport* wave = TransportWave({Entry(BUGGY, 3)});
    ASSERT_EQ(RUNNING, wave->GetState());
    EXPECT_EQ(3, wave->GetExpectedTransports());
    EXPECT_EQ(6, wave->GetRemainingUnits());
    EXPECT_EQ(6, wave->GetTotalUnits());

    TickUntilAlive(*wave, 6);
    ASSERT_EQ(6, wave->GetAliveUnits());
    EXPECT_EQ(6, wave->GetTotalUnits());
    ASSERT_EQ(3u, wave->GetTransports().size());
    EXPECT_EQ(1u, m_systems.Count("CheckLastUnitSpawned T1"));
    EXPECT_EQ(3u, m_systems.Count("AddUnitToPath T1"));
    const std::string cargoPath = std::string(wave->GetTransportPathName(wave->m_enemies[0], m_drop).c_str());
    EXPECT_EQ(std::to_string(m_drop.id) + "_4294967295&@TRANSPORT", cargoPath);
    EXPECT_EQ(3u, m_systems.Count("AddUnitToPath " + cargoPath));
    Tick();
    ASSERT_EQ(3u, m_scripts.m_seen.size()) << "the scripts hear of every cargo, a little later";

    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    for (const Varn::Entity transport : Transports(*wave))
    {
        EXPECT_FLOAT_EQ(3.0f, state->Get<MovementComp>(transport)->m_speed) << "half the transport's 6";
        EXPECT_EQ(4u, state->Get<TeamComp>(transport)->m_team);
        bool announced = false;
        for (const std::string& line : m_scripts.m_seen)
        {
            if (line.compare(0, 12 + std::to_string(transport.id).size(),
                             "AttachCargo " + std::to_string(transport.id)) != 0)
                continue;
            announced = true;
            const Varn::Entity cargo(static_cast<uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1))));
            ASSERT_NE(nullptr, state->Get<MovementComp>(cargo));
            EXPECT_FLOAT_EQ(4.0f, state->Get<MovementComp>(cargo)->m_speed) << "half the buggy's 8";
            EXPECT_EQ(4u, state->Get<TeamComp>(cargo)->m_team);
            EXPECT_EQ(1u, wave->GetUnits().count(cargo.id));
        }
        EXPECT_TRUE(announced);
    }
    EXPECT_EQ(3u, Logged("has no skeleton; units/ground/wave_buggy is made at the origin"))
        << "the test transport has no skeleton to hang the cargo at";

    std::vector<Varn::Entity> units = Units(*wave);
    Kill(std::vector<Varn::Entity>(units.begin(), units.begin() + 5));
    Tick(2);
    EXPECT_EQ(RUNNING, wave->GetState()) << "one unit is left";
    Kill({units.back()});
    Tick(3);
    EXPECT_EQ(FINISHED, wave->GetState());
    EXPECT_EQ(1u, m_systems.Count("WaveEnded T1"));
    EXPECT_EQ(1u, m_systems.Count("RemovePath " + cargoPath));
    EXPECT_EQ(1u, m_systems.Count("RemovePath T1"));
}

TEST_F(WaveTransportTest, TheLargeMechHangsLowAndEveryOtherCargoAtTheHook)
{
    struct Case
    {
        const char* blueprint;
        const char* hook;
    } cases[] = {{LARGE_MECH, "att_hook_low"}, {BUGGY, "att_hook"}, {CHASER, "att_hook"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.hook, WaveAirTransport::CargoHook(Entry(c.blueprint, 1))) << c.blueprint;
}

TEST_F(WaveTransportTest, TransportsWithinFourUnitsOfTheDropPointDropInEveryTick)
{
    struct Case
    {
        Varn::Math::Vector3<float> at;
        bool drops;
    } cases[] = {
        {{53.9f, 0, 50}, true}, {{50, -3.9f, 0}, true}, {{54.0f, 0, 50}, false}, {{50, 4.0f, 0}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.at.x) + " " + std::to_string(c.at.y));
        FreshLevel();
        WaveAirTransport* wave = TransportWave({Entry(BUGGY, 1)});
        TickUntilAlive(*wave, 2);
        ASSERT_EQ(1u, wave->GetTransports().size());
        const Varn::Entity transport = Transports(*wave).front();
        m_scripts.m_seen.clear();
        MoveTo(transport, c.at);
        Tick(3);
        EXPECT_EQ(c.drops ? 3u : 0u, Seen(m_scripts.m_seen, "DropCargo " + std::to_string(transport.id)));
        EXPECT_EQ(c.drops, wave->GetTransports().begin()->second);
    }
}

TEST_F(WaveTransportTest, TheLastDropIsToldOnceEveryTransportHasComeAndDroppedOrGone)
{
    WaveAirTransport* wave = TransportWave({Entry(BUGGY, 2)});
    TickUntilAlive(*wave, 2);
    ASSERT_EQ(1u, wave->GetTransports().size());
    MoveTo(Transports(*wave).front(), {51, 1, 20});
    Tick(2);
    EXPECT_TRUE(m_pathGraph.m_seen.empty()) << "the second transport has not come yet";

    TickUntilAlive(*wave, 4);
    ASSERT_EQ(2u, wave->GetTransports().size());
    Tick(2);
    EXPECT_TRUE(m_pathGraph.m_seen.empty()) << "the second one flies on";
    Kill({Transports(*wave).back()});
    Tick();
    const size_t first = m_pathGraph.m_seen.size();
    EXPECT_LE(1u, first) << "a transport without a node counts as dropped";
    Tick();
    EXPECT_LT(first, m_pathGraph.m_seen.size()) << "told again in every tick";
    EXPECT_EQ("T1", m_pathGraph.m_seen.front());
}

TEST_F(WaveTransportTest, AFormationGroupCountsATransportAndACargoForEveryMember)
{
    AddFormationDesc("trio", 3);
    WaveAirTransport* wave = TransportWave({Entry(BUGGY, 1, "trio")});
    EXPECT_EQ(1, wave->GetExpectedTransports());
    TickUntilAlive(*wave, 6);
    ASSERT_EQ(6, wave->GetAliveUnits());
    EXPECT_EQ(3, wave->GetExpectedTransports());
    EXPECT_EQ(6, wave->GetRemainingUnits());
    EXPECT_EQ(6, wave->GetTotalUnits());
    EXPECT_EQ(0u, m_systems.Count("ValidateFormation")) << "transport formations are not placed";

    for (const Varn::Entity transport : Transports(*wave))
        MoveTo(transport, {50, 1, 30});
    Tick(2);
    EXPECT_FALSE(m_pathGraph.m_seen.empty()) << "all three dropped";
    Kill(Units(*wave));
    Tick(3);
    EXPECT_EQ(FINISHED, wave->GetState()) << "no count is left over";
}

TEST_F(WaveTransportTest, TheAirPathTargetsTheCoreOrTheDropPointAsTheTransportDraws)
{
    struct Case
    {
        int32_t mode;
        bool toDropPoint;
    } cases[] = {{MovementComp::DRAW_PATH_CORE, false},
                 {MovementComp::DRAW_PATH_DROP_POINT, true},
                 {MovementComp::DRAW_PATH_AFTER_CORE, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        FreshLevel();
        SetDrawPath(c.mode);
        TransportWave({Entry(BUGGY, 1), Entry(LARGE_MECH, 1)});
        const uint32_t target = c.toDropPoint ? m_drop.id : Varn::Entity::INVALID_ID;
        EXPECT_EQ(1u, m_systems.Count("CreateAirPath T1 " + std::string(INVALID_SPLINE_NAME.c_str()) + " 7 " +
                                      std::to_string(target) + " " + std::to_string(c.mode)))
            << "the largest unit size of the cargo";
    }
    // A transport blueprint that does not exist draws to the core.
    FreshLevel();
    AddBlock<MissionStart>("default", {}, {"T1"});
    auto* wave = AddBlock<WaveAirTransport>("T1", {"default"}, {});
    wave->m_blueprint = "units/air/nowhere";
    wave->InitWave(m_world.get());
    EXPECT_EQ(MovementComp::DRAW_PATH_CORE, wave->GetDrawPathMode());
    EXPECT_EQ(1u, Logged("This bp units/air/nowhere doeas not exist!!!"));
}

TEST_F(WaveTransportTest, ADynamicTransportWaveGivesUpItsOwnPathTwice)
{
    for (const char* id : {"DYNAMIC_PATH#3", "T1"})
    {
        SCOPED_TRACE(id);
        FreshLevel();
        WaveAirTransport* wave = TransportWave({Entry(BUGGY, 1)}, id);
        ASSERT_TRUE(wave->ArePathsRegistered());
        wave->RemovePaths();
        EXPECT_EQ(std::string(id).find("DYNAMIC") == 0 ? 2u : 1u,
                  m_systems.Count("RemovePath " + std::string(id)));
        EXPECT_FALSE(wave->ArePathsRegistered());
        wave->RemovePaths();
        EXPECT_EQ(std::string(id).find("DYNAMIC") == 0 ? 2u : 1u,
                  m_systems.Count("RemovePath " + std::string(id)));
    }
}

TEST_F(WaveTransportTest, AMissingDropPointOrSpawnPlaceIsReportedOnceAndNothingReadsANullNode)
{
    // No drop point: the transports come but nothing is dropped.
    WaveAirTransport* undropped = TransportWave({Entry(BUGGY, 2)}, "T1", "sky", "drop_missing");
    TickUntilAlive(*undropped, 4);
    ASSERT_EQ(4, undropped->GetAliveUnits());
    for (const Varn::Entity transport : Transports(*undropped))
        MoveTo(transport, {0, 0, 0});
    Tick(3);
    EXPECT_TRUE(m_scripts.m_seen.size() == 2u) << "only the cargo announcements";
    EXPECT_TRUE(m_pathGraph.m_seen.empty());
    EXPECT_EQ(1u, Logged("Transport wave T1 has no drop point \"drop_missing\""));

    // Neither an air spawn point nor a spline: the groups are counted as gone.
    FreshLevel();
    WaveAirTransport* lost = TransportWave({Entry(BUGGY, 2)}, "T1", "sky_missing");
    ASSERT_EQ(4, lost->GetRemainingUnits());
    Tick(12);
    EXPECT_EQ(0, lost->GetAliveUnits());
    EXPECT_EQ(FINISHED, lost->GetState());
    EXPECT_EQ(1u, Logged("Transport wave T1 has neither the spawn point \"sky_missing\""));
}

TEST_F(WaveTransportTest, TheSurvivalKindFliesFromItsPointToItsDropPointOnItsSpline)
{
    const Varn::Entity north = Named("north", Varn::Math::Vector3<float>(0, 80, 30));
    const Varn::Entity dropNorth = Named("drop_point_north", Varn::Math::Vector3<float>(0, 20, 0));
    SplineRecord spline;
    for (const Varn::Math::Vector3<float>& point :
         {Varn::Math::Vector3<float>(0, 70, 30), Varn::Math::Vector3<float>(0, 30, 30)})
    {
        spline.m_points.push_back(point);
        spline.m_firstHandles.push_back(point);
        spline.m_secondHandles.push_back(point);
    }
    SplineLibrary::Instance().Add("spline_north", spline);
    AddBlock<MissionStart>("default", {}, {"S1"});
    auto* wave = AddBlock<WaveAirTransportSurvival>("S1", {"default"}, {"end"});
    wave->m_blueprint = TRANSPORT;
    wave->m_spawnPoints.push_back(SpawnPoint("north"));
    wave->m_enemies.push_back(Entry(BUGGY, 1));
    AddBlock<MissionEnd>("end", {"S1"}, {});
    m_flow->Start(m_world.get());
    TickUntilAlive(*wave, 2);
    ASSERT_EQ(2, wave->GetAliveUnits());
    EXPECT_EQ(north, wave->GetAirSpawnPointEntity());
    EXPECT_EQ(dropNorth, wave->GetDropPointEntity());
    EXPECT_EQ("spline_north", std::string(wave->m_spline.c_str()));
    const Varn::Entity transport = Transports(*wave).front();
    EXPECT_EQ(Varn::Math::Vector3<float>(0, 80, 30),
              m_world->GetNode(transport)->UpdateAndGetDerivedPosition());
    EXPECT_EQ(19u, m_world->GetEntitiesState()->Get<MovementComp>(transport)->m_pathPoints.size());
    EXPECT_EQ(1u, Logged("[ENTER] WaveAirTransportSurvival S1"));
}

// The survival air kinds report under their own units, the lines of the
// kind they run under the kind's, and the draw under the shared wave's: the
// reserved point "east" has no spline and no drop point, and a second wave
// has no spawn points at all.
TEST_F(WaveTransportTest, TheSurvivalAirKindsReportUnderTheirOwnUnits)
{
    const std::string flow = "tarvik/gameplay/mission/flow/";
    struct Case
    {
        const char* kind;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const std::vector<Case> cases = {
        {"WaveAirSurvival",
         {{"WaveAirSurvival", "[ENTER] WaveAirSurvival S1"},
          {"WaveAirSurvival", "There is no such spline : spline_east"},
          {"WaveAirSurvival", "No spawn points in wave : S2. Please add at least one."},
          {"WaveAir", "[ENTER] WaveAir S1"},
          {"WaveBase", "Reserving spawn point : east by : S1"}}},
        {"WaveAirTransportSurvival",
         {{"WaveAirTransportSurvival", "[ENTER] WaveAirTransportSurvival S1"},
          {"WaveAirTransportSurvival", "There is no such spline : spline_east"},
          {"WaveAirTransportSurvival", "Missing drop point : drop_point_east for wave : S1"},
          {"WaveAirTransportSurvival", "No spawn points in wave : S2. Please add at least one."},
          {"WaveAirTransport", "[ENTER] WaveAirTransport S1"},
          {"WaveBase", "Reserving spawn point : east by : S1"}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.kind);
        Fresh();
        Named("east", Varn::Math::Vector3<float>(40, 0, 20));
        AddBlock<MissionStart>("default", {}, {"S1", "S2"});
        BaseWave* wave = nullptr;
        BaseWave* empty = nullptr;
        if (std::string(test.kind) == "WaveAirSurvival")
        {
            auto* air = AddBlock<WaveAirSurvival>("S1", {"default"}, {"end"});
            air->m_useSpline = true;
            wave = air;
            empty = AddBlock<WaveAirSurvival>("S2", {"default"}, {"end"});
        }
        else
        {
            auto* transport = AddBlock<WaveAirTransportSurvival>("S1", {"default"}, {"end"});
            transport->m_blueprint = TRANSPORT;
            wave = transport;
            empty = AddBlock<WaveAirTransportSurvival>("S2", {"default"}, {"end"});
        }
        wave->m_spawnPoints.push_back(SpawnPoint("east"));
        wave->m_enemies.push_back(Entry(test.kind == std::string("WaveAirSurvival") ? CHASER : BUGGY, 1));
        empty->m_enemies.push_back(Entry(BUGGY, 1));
        AddBlock<MissionEnd>("end", {"S1", "S2"}, {});
        m_flow->Start(m_world.get());
        Tick(3);
        for (const auto& line : test.lines)
            EXPECT_EQ(1u, LoggedFrom(flow + line.first, line.second))
                << line.first << ": " << line.second << "\n"
                << NewLog();
    }
}

// What the HUD is told of the waves an intermission announces.
class WavesInfoProbe : public Varn::Cms::Node
{
public:
    WavesInfoProbe()
    {
        RegisterHandler(
            Varn::GetTypeId<WavesInfoMsg>(),
            [this](Varn::Cms::Message& message)
            {
                for (const WaveInfo& wave : static_cast<WavesInfoMsg&>(message).m_wavesInfo)
                    for (const auto& units : wave.m_unitsInfo)
                        m_counts[std::string(wave.m_waveName.c_str()) + " " + units.first.GetString()] =
                            units.second;
            });
        RegisterHandler(Varn::GetTypeId<ReserveGridAroundEntityMsg>(),
                        [this](Varn::Cms::Message& message) {
                            m_reserved.push_back(static_cast<ReserveGridAroundEntityMsg&>(message).m_entity);
                        });
    }
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")
    std::map<std::string, uint32_t> m_counts;
    std::vector<uint32_t> m_reserved;
};

TEST_F(WaveTransportTest, AnIntermissionAnnouncesTransportsAirUnitsAndBossUnitsAndEndsTheirPaths)
{
    WavesInfoProbe hud;
    m_router->RegisterNode(&hud);
    Named("boss", Varn::Math::Vector3<float>(-20, 0, 0));
    AddBlock<MissionStart>("default", {}, {"I1"});
    auto* intermission = AddBlock<Intermission>("I1", {"default"}, {"A1", "B1", "T1"});
    intermission->m_script = "NO_INTERMISSION_SCRIPT";
    intermission->m_delay = 3.0f;
    auto* transport = AddBlock<WaveAirTransport>("T1", {"I1"}, {});
    transport->m_blueprint = TRANSPORT;
    transport->m_spawnPointAir = "sky";
    transport->m_spawnPointGround = "drop";
    transport->m_enemies = {Entry(BUGGY, 3), Entry(LARGE_MECH, 4)};
    auto* air = AddBlock<WaveAir>("A1", {"I1"}, {});
    air->m_spawnPoint = "sky";
    air->m_spline = "drop_route";
    air->m_enemies = {Entry(CHASER, 2)};
    auto* boss = AddBlock<WaveBoss>("B1", {"I1"}, {});
    boss->m_spawnPoint = "boss";
    boss->m_enemies = {Entry(BUGGY, 2, "wedge4")};
    m_flow->Start(m_world.get());
    Tick(2);
    ASSERT_EQ(RUNNING, intermission->GetState());

    EXPECT_EQ((std::vector<uint32_t>{m_drop.id}), hud.m_reserved) << "nothing is built at the drop point";
    EXPECT_EQ(7u, hud.m_counts["T1 " + std::string(TRANSPORT)]) << "one transport for each of 3 + 4 units";
    EXPECT_EQ(
        3u,
        hud.m_counts[std::string(transport->GetTransportPathName(transport->m_enemies[0], m_drop).c_str()) +
                     " " + BUGGY]);
    EXPECT_EQ(
        4u,
        hud.m_counts[std::string(transport->GetTransportPathName(transport->m_enemies[1], m_drop).c_str()) +
                     " " + LARGE_MECH]);
    EXPECT_EQ(2u, hud.m_counts["A1 " + std::string(CHASER)]);
    EXPECT_EQ(2u, hud.m_counts[" " + std::string(BUGGY)])
        << "under the boss spline (none yet), no formation factor";
    EXPECT_FALSE(m_bosses.m_seen.empty()) << "the boss is set moving";
    EXPECT_EQ(1u, m_systems.Count("ShowTowersInDanger drop_route"));

    m_bosses.m_seen.clear();
    Tick(8);
    ASSERT_EQ(FINISHED, intermission->GetState());
    EXPECT_EQ(1u, m_systems.Count("HideTowersInDanger drop_route"));
    EXPECT_LE(1u, m_systems.Count("RemovePath T1")) << "the transport wave's paths end with the intermission";
    ASSERT_LE(2u, m_bosses.m_seen.size());
    EXPECT_EQ("Hide", m_bosses.m_seen[0].substr(0, 4));
    EXPECT_EQ("Remove", m_bosses.m_seen[1].substr(0, 6));
    m_router->UnregisterNode(&hud);
}

TEST_F(WaveTransportTest, TheSurvivalQueriesCollectSpawnAndDropPointsAlongTheFlow)
{
    auto* blueprint = const_cast<Varn::EntityBlueprint*>(m_game.GetBlueprints()->Find(LARGE_MECH));
    MovementComp* mech = blueprint->GetState()->Get<MovementComp>(blueprint->GetId());
    mech->m_types |= MovementComp::MOVE_JUMP;
    AddBlock<MissionStart>("default", {}, {"G1"});
    auto* ground = AddBlock<WaveGroundSurvival>("G1", {"default"}, {"T1", "A1"});
    ground->m_spawnPoints = {SpawnPoint("a"), SpawnPoint("b")};
    ground->m_enemies = {Entry(LARGE_MECH, 1)};
    auto* transport = AddBlock<WaveAirTransportSurvival>("T1", {"G1"}, {"G2"});
    transport->m_spawnPoints = {SpawnPoint("c")};
    transport->m_enemies = {Entry(BUGGY, 1)};
    auto* air = AddBlock<WaveAirSurvival>("A1", {"G1"}, {});
    air->m_spawnPoints = {SpawnPoint("d")};
    auto* late = AddBlock<WaveGroundSurvival>("G2", {"T1"}, {"G1"});
    late->m_spawnPoints = {SpawnPoint("a")};
    late->m_playMode = "two_players";
    m_flow->Start(m_world.get());
    using Names = Varn::Set<Varn::UtfString>;
    EXPECT_EQ((Names{"a", "b", "drop_point_c"}), CollectSurvivalGroundPoints(*m_flow, "default"))
        << "air waves give no ground point; the cycle back to G1 is walked once";
    EXPECT_EQ((Names{"a", "b"}), CollectSurvivalJumpPoints(*m_flow, "default", Varn::IdString(LARGE_MECH)));
    EXPECT_EQ(Names{}, CollectSurvivalJumpPoints(*m_flow, "default", Varn::IdString(BUGGY)));
    EXPECT_EQ((Names{"a", "b", "d", "drop_point_c"}), CollectSurvivalSpawnPoints(*m_flow, "default"));
    mech->m_types &= ~MovementComp::MOVE_JUMP;
}

TEST_F(WaveTransportTest, TheFlowFileGivesTheTransportKindsTheirKeys)
{
    const std::string text =
        "MissionFlow\n{\nMissionChunks\n{\n"
        "WaveAirTransport\n{\nself_id \"T1\"\nspawn_point_air \"sky\"\n"
        "spawn_point_ground \"drop\"\nspline \"route\"\nblueprint \"units/air/wave_transport\"\n}\n"
        "WaveAirTransportSurvival\n{\nself_id \"T2\"\nblueprint \"b\"\nSpawnPoints\n{\nSpawnPoint\n"
        "{\nspawn_point \"north\"\n}\n}\n}\n}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    MissionFlow flow;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &flow));
    }
    auto* transport = dynamic_cast<WaveAirTransport*>(flow.FindChunk("T1"));
    ASSERT_NE(nullptr, transport);
    EXPECT_EQ(WAVE_AIR_TRANSPORT, transport->GetType());
    EXPECT_EQ("sky", std::string(transport->m_spawnPointAir.c_str()));
    EXPECT_EQ("drop", std::string(transport->m_spawnPointGround.c_str()));
    EXPECT_EQ("route", std::string(transport->m_spline.c_str()));
    EXPECT_EQ(TRANSPORT, std::string(transport->m_blueprint.c_str()));
    auto* survival = dynamic_cast<WaveAirTransportSurvival*>(flow.FindChunk("T2"));
    ASSERT_NE(nullptr, survival);
    EXPECT_EQ(WAVE_AIR_TRANSPORT_SURVIVAL, survival->GetType());
    ASSERT_EQ(1u, survival->m_spawnPoints.size());
    std::unique_ptr<MissionChunk> copy(transport->CopyForSave());
    EXPECT_EQ("drop", std::string(static_cast<WaveAirTransport*>(copy.get())->m_spawnPointGround.c_str()));
}
} // namespace
