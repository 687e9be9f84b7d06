// labels: unit
// The path planner's message handlers and commands: units joining and
// leaving paths, path removal and full re-plans, the last-unit check against
// the running waves, spots on the map, tower connections and intermissions.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/HashString.h"
#include "varn/app/console/Console.h"
#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/math/Transform.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::PathPlannerData;
using Tarvik::PathPlannerSingleData;
using Tarvik::PathPlannerSystem;
using Words = std::vector<uint32_t>;

// A wave block that runs until the test ends it.
class PlannerHandlersWave : public Tarvik::MissionChunk
{
public:
    void Execute(float /*dt*/) override {}
};

// Records what reaches every plain node.
class PlannerHandlersListener : public Varn::Cms::Node
{
public:
    PlannerHandlersListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::LastUnitSpawnedMsg>(),
                        [this](Varn::Cms::Message& message) {
                            lastUnits.emplace_back(
                                static_cast<Tarvik::LastUnitSpawnedMsg&>(message).m_pathName.c_str());
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::ResetGridSelectorSnappedOriginMsg>(),
                        [this](Varn::Cms::Message&) { ++selectorResets; });
    }

    std::vector<std::string> lastUnits;
    int32_t selectorResets = 0;
};

class PlannerHandlersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_maker.Make();
        m_planner = new PathPlannerSystem(m_world.get());
        m_boss = new Tarvik::BossMovementSystem(m_world.get());
        // Seen by the planner's own node before the route handler runs.
        m_planner->RegisterHandler(Varn::GetTypeId<Tarvik::UpdateUnitMsg>(),
                                   [this](Varn::Cms::Message& message)
                                   {
                                       const auto& update =
                                           static_cast<const Tarvik::UpdateUnitMsg&>(message);
                                       m_routed.emplace_back(update.m_pathName.c_str(), update.m_unitId);
                                   });
        m_boss->RegisterHandler(Varn::GetTypeId<Tarvik::UpdateAllPathsMsg>(),
                                [this](Varn::Cms::Message&) { ++m_bossReplans; });
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
        m_listener->Send(
            Varn::GetTypeId<Varn::Cms::Node>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RegisterPathPlannerMsg(&m_registry)));
    }
    void TearDown() override
    {
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
        m_world->GetMissionService()->SetMission(nullptr);
    }
    std::vector<Varn::Cms::Node*> Nodes()
    {
        return {m_planner.get(), m_boss.get(), m_listener.get(), &m_mission->GetMissionFlow()};
    }
    void Send(Varn::Cms::Message* message)
    {
        m_listener->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
    }
    PathPlannerSingleData* AddPath(const char* name, const char* wave, uint32_t kind = 2)
    {
        return m_registry.AddPath(Varn::UtfString(name), 1, 2, {}, {4}, 0, false, kind,
                                  Varn::UtfString(wave));
    }
    // Starts the flow with each named wave running.
    void RunWaves(const std::vector<const char*>& waves)
    {
        Tarvik::MissionFlow& flow = m_mission->GetMissionFlow();
        auto* start = new Tarvik::MissionStart();
        start->m_selfId = "default";
        flow.AddChunk(start);
        for (const char* wave : waves)
        {
            start->m_childIds.push_back(wave);
            auto* block = new PlannerHandlersWave();
            block->m_selfId = wave;
            block->m_parentIds.push_back("default");
            flow.AddChunk(block);
        }
        flow.Start(nullptr);
        for (int32_t i = 0; i < 2; ++i)
            flow.Update(0.1f);
        for (const char* wave : waves)
            ASSERT_TRUE(flow.IsChunkRunning(wave)) << wave;
    }
    // The 32-bit words of an event channel, read and cleared.
    Words Take(uint32_t channel)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        uint64_t bytes = 0;
        const void* data = events.BeginRead(channel, bytes);
        Words words(static_cast<size_t>(bytes / 4));
        if (bytes != 0)
            std::memcpy(words.data(), data, words.size() * 4);
        events.EndRead(channel);
        events.Clear(channel);
        return words;
    }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> names;
        for (const Varn::UtfString& name : m_planner->GetHelperLogic().GetRequests())
            names.emplace_back(name.c_str());
        return names;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<Tarvik::BossMovementSystem> m_boss;
    Varn::IntrusivePtr<PlannerHandlersListener> m_listener{new PlannerHandlersListener()};
    std::unique_ptr<Tarvik::Mission> m_mission;
    PathPlannerData m_registry;
    std::vector<std::pair<std::string, uint32_t>> m_routed;
    int32_t m_bossReplans = 0;
};

TEST_F(PlannerHandlersTest, UnitsJoiningAndLeavingAreRoutedAndRecordedEvenWithoutTheirPath)
{
    PathPlannerSingleData* path = AddPath("p", "w");
    const uint32_t p = ::HashString("p");
    const uint32_t nope = ::HashString("nope");

    Send(new Tarvik::AddUnitToPathMsg(Varn::UtfString("p"), Varn::Entity(7)));
    Send(new Tarvik::AddUnitToPathMsg(Varn::UtfString("nope"), Varn::Entity(8)));
    Send(new Tarvik::AddUnitToPathMsg(Varn::UtfString("p"), Varn::Entity(9)));
    // The route request reaches the planner at once, one per unit, and the
    // unknown name is routed too.
    const std::vector<std::pair<std::string, uint32_t>> routed = {{"p", 7}, {"nope", 8}, {"p", 9}};
    EXPECT_EQ(routed, m_routed);
    EXPECT_EQ((Words{p, 1, 7, nope, 1, 8, p, 1, 9}), Take(112));
    EXPECT_EQ((Varn::Vector<uint32_t>{7, 9}), path->m_units);

    Send(new Tarvik::RemoveUnitFromPathMsg(Varn::UtfString("p"), Varn::Entity(7)));
    Send(new Tarvik::RemoveUnitFromPathMsg(Varn::UtfString("nope"), Varn::Entity(8)));
    EXPECT_EQ((Varn::Vector<uint32_t>{PathPlannerSingleData::CLEARED_UNIT, 9}), path->m_units);
    EXPECT_EQ((Words{p, 2, 7, nope, 2, 8}), Take(112));
    EXPECT_EQ(3u, m_routed.size());
}

TEST_F(PlannerHandlersTest, RemovingAWaveReplansEveryGroundPathAndOnlyTheLastWaveRemovesTheShownPath)
{
    AddPath("p", "w1");
    AddPath("p", "w2");
    AddPath("q", "w3");
    AddPath("air", "w4", 1);
    AddPath("hidden", "w5")->m_display = false;
    const std::vector<std::string> allGround = {"hidden", "p", "q"};

    Send(new Tarvik::RemovePathMsg(Varn::UtfString("p"), Varn::UtfString("w1")));
    EXPECT_NE(nullptr, m_registry.FindPath(Varn::UtfString("p")));
    EXPECT_TRUE(Take(111).empty());
    EXPECT_EQ(allGround, Requests());
    EXPECT_EQ(1, m_listener->selectorResets);
    // The boss movement hears of it through the queue.
    EXPECT_EQ(0, m_bossReplans);
    m_router->Update(0.0f);
    EXPECT_EQ(1, m_bossReplans);

    struct Case
    {
        const char* path;
        const char* wave;
        Words records;
    };
    const Case cases[] = {
        {"p", "w2", {::HashString("p"), 3}},
        {"hidden", "w5", {}},
        // Neither the path nor the wave exists: nothing goes, all re-planned.
        {"gone", "w9", {}},
    };
    for (const Case& c : cases)
    {
        Send(new Tarvik::RemovePathMsg(Varn::UtfString(c.path), Varn::UtfString(c.wave)));
        EXPECT_EQ(nullptr, m_registry.FindPath(Varn::UtfString(c.path))) << c.path;
        EXPECT_EQ(c.records, Take(111)) << c.path;
    }
    EXPECT_EQ(std::vector<std::string>{"q"}, Requests());
    EXPECT_EQ(4, m_listener->selectorResets);
}

TEST_F(PlannerHandlersTest, UpdatePathQueuesEverythingButAirPaths)
{
    AddPath("p", "w1");
    AddPath("q", "w2");
    AddPath("air", "w3", 1);
    for (const char* name : {"p", "air", "nope", "q", "p"})
        Send(new Tarvik::UpdatePathMsg(Varn::UtfString(name)));
    EXPECT_EQ((std::vector<std::string>{"nope", "q", "p"}), Requests());
}

TEST_F(PlannerHandlersTest, LastUnitSpawnedGoesOutOnlyWhenEveryWaveOnThePathRuns)
{
    RunWaves({"w1", "w2"});
    AddPath("both", "w1");
    AddPath("both", "w2");
    AddPath("mixed", "w1");
    AddPath("mixed", "w3");
    AddPath("empty", "w1")->m_owners.clear();
    struct Case
    {
        const char* path;
        bool ended;
        bool sent;
    };
    const Case cases[] = {
        {"both", false, true},
        {"empty", false, true},
        // w3 is not in the flow at all.
        {"mixed", false, false},
        // w2 ended (state 2).
        {"both", true, false},
    };
    for (const Case& c : cases)
    {
        if (c.ended)
            m_mission->GetMissionFlow().FindChunk(Varn::UtfString("w2"))->SetState(Tarvik::FINISHED);
        m_listener->lastUnits.clear();
        Send(new Tarvik::CheckLastUnitSpawnedMsg(Varn::UtfString(c.path)));
        // Posted, not sent.
        EXPECT_TRUE(m_listener->lastUnits.empty()) << c.path;
        m_router->Update(0.0f);
        EXPECT_EQ(c.sent ? std::vector<std::string>{c.path} : std::vector<std::string>{},
                  m_listener->lastUnits)
            << c.path << " " << c.ended;
    }
}

TEST_F(PlannerHandlersTest, LastUnitCheckOfAnUnknownPathIsLoggedAndSendsNothing)
{
    LogCapture capture;
    Send(new Tarvik::CheckLastUnitSpawnedMsg(Varn::UtfString("nope")));
    m_router->Update(0.0f);
    EXPECT_TRUE(m_listener->lastUnits.empty());
    EXPECT_NE(std::string::npos, capture.Take().find("Critical error in OnCheckLastUnitSpawnedMsg"));
}

TEST_F(PlannerHandlersTest, ReleasingASpotTakesTheUnitsFirstSpotAndItsMarker)
{
    const Varn::Entity first = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    const Varn::Entity second = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    PathPlannerSystem::UnitSpots& spots = m_planner->GetArtillerySpotUnits();
    const Varn::Math::Vector3<float> at(1.0f, 2.0f, 0.0f);
    spots.push_back({at, 3.0f, 6, -1});
    spots.push_back({at, 3.0f, 5, static_cast<int32_t>(first.id)});
    spots.push_back({at, 3.0f, 5, static_cast<int32_t>(second.id)});

    Send(new Tarvik::RemoveSpotOnMapMsg(5));
    ASSERT_EQ(2u, spots.size());
    EXPECT_EQ(6u, spots[0].unit);
    EXPECT_EQ(static_cast<int32_t>(second.id), spots[1].marker);
    EXPECT_FALSE(m_world->IsEntityAlive(first));
    EXPECT_TRUE(m_world->IsEntityAlive(second));

    Send(new Tarvik::RemoveSpotOnMapMsg(6));
    Send(new Tarvik::RemoveSpotOnMapMsg(42));
    ASSERT_EQ(1u, spots.size());
    EXPECT_EQ(5u, spots[0].unit);
    EXPECT_TRUE(m_world->IsEntityAlive(second));
}

TEST_F(PlannerHandlersTest, TowerConnectionsAreKeptUntilAnIntermission)
{
    EXPECT_EQ(-1, m_planner->GetConnectedTowerA());
    m_planner->Update(1.5f, 1.5f, 0);
    Tarvik::SetLogicTime(12.75f);
    Send(new Tarvik::TowerConnectedMsg(11, 12, 13));
    EXPECT_EQ(11, m_planner->GetConnectedTowerA());
    EXPECT_EQ(12, m_planner->GetConnectedTowerB());
    EXPECT_EQ(13, m_planner->GetConnectionFence());
    EXPECT_EQ(12, m_planner->GetConnectionTime());
    EXPECT_EQ(0.0f, m_planner->GetTimeSinceConnection());
    EXPECT_EQ(PathPlannerSystem::NO_DANGER_CHECK, m_planner->GetDangerCheckPosition().x);

    m_planner->Update(0.5f, 0.5f, 0);
    Send(new Tarvik::ResetOnIntermissonMsg());
    EXPECT_EQ(-1, m_planner->GetConnectedTowerA());
    EXPECT_EQ(-1, m_planner->GetConnectedTowerB());
    EXPECT_EQ(-1, m_planner->GetConnectionFence());
    EXPECT_EQ(-1, m_planner->GetLastBuiltTower());
    EXPECT_EQ(0, m_planner->GetConnectionTime());
    EXPECT_EQ(0, m_planner->GetLastBuildTime());
    // The clock since the connection runs on.
    EXPECT_EQ(0.5f, m_planner->GetTimeSinceConnection());
    Tarvik::SetLogicTime(0.0f);
}

TEST_F(PlannerHandlersTest, RegistrationsAndSwitchesAreStored)
{
    Send(new Tarvik::InformAboutPathDistanceMsg(true));
    EXPECT_TRUE(m_planner->GetSendPathLength());
    Send(new Tarvik::InformAboutPathDistanceMsg(false));
    EXPECT_FALSE(m_planner->GetSendPathLength());
    Send(new Tarvik::DisplayPathChangeMsg(true));
    EXPECT_TRUE(m_planner->GetShowAllPaths());
    AddPath("p", "w");
    Send(new Tarvik::DisplayPathMsg(Varn::UtfString("p"), false));
    Send(new Tarvik::DisplayPathMsg(Varn::UtfString("nope"), false));
    EXPECT_FALSE(m_registry.FindPath(Varn::UtfString("p"))->m_display);
}

TEST_F(PlannerHandlersTest, FlagCommandsReplanEverythingAndActivePathsAreListed)
{
    AddPath("p", "w1");
    AddPath("p", "w2");
    AddPath("air", "w3", 1);
    // No graph in this world: the requests stay queued for the test to see.
    for (const char* line : {"smooth_path 0", "smooth_path 1"})
    {
        Varn::Console::Instance().Execute(Varn::UtfString(line));
        m_planner->Update(0.0f, 0.0f, 0);
        EXPECT_EQ(line[12] == '1', m_planner->GetSmoothPath()) << line;
        EXPECT_EQ(std::vector<std::string>{"p"}, Requests()) << line;
    }
    EXPECT_EQ(2, m_listener->selectorResets);

    LogCapture capture;
    Varn::Console::Instance().Execute(Varn::UtfString("show_active_paths"));
    m_planner->Update(0.0f, 0.0f, 0);
    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos, log.find("p : w1|w2|")) << log;
    EXPECT_NE(std::string::npos, log.find("air : w3|")) << log;
}
} // namespace
