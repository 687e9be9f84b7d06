// labels: unit
// Bosses over their navigation graphs: five way points in a small world
// with real physics, boxes that block edges, the route a boss walks and the
// edges it burns, the proposals a script accepts or rejects, the path
// requests' timing, the route display and the geometric helpers.
#include <gtest/gtest.h>
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "tarvik/GameWorldSupport.h"
#include "tarvik/gameplay/BossMovement.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathInfo.h"

#include "varn/HashString.h"
#include "varn/app/console/Console.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;
using Vec3 = Varn::Math::Vector3<float>;
using Route = std::vector<int32_t>;

// 0 - 1 - 2 - 4 along x, and a longer way round from 0 over 3 to 2.
const char* const FIVE_POINTS = "<?xml version=\"1.0\"?>\n<navigation_graph>\n"
                                "<node index=\"0\" x=\"0\" y=\"0\" z=\"0\"/>\n"
                                "<node index=\"1\" x=\"40\" y=\"0\" z=\"0\"/>\n"
                                "<node index=\"2\" x=\"80\" y=\"0\" z=\"0\"/>\n"
                                "<node index=\"3\" x=\"40\" y=\"40\" z=\"0\"/>\n"
                                "<node index=\"4\" x=\"120\" y=\"0\" z=\"0\"/>\n"
                                "<edge from=\"0\" to=\"1\"/>\n<edge from=\"1\" to=\"2\"/>\n"
                                "<edge from=\"0\" to=\"3\"/>\n<edge from=\"3\" to=\"2\"/>\n"
                                "<edge from=\"2\" to=\"4\"/>\n</navigation_graph>\n";

// What the boss system tells everybody.
class BossProbe : public Varn::Cms::Node
{
public:
    BossProbe()
    {
        RegisterHandler(Varn::GetTypeId<PathBossDataMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& data = static_cast<PathBossDataMsg&>(message);
                            m_data.push_back(Data{data.GetDistance(), data.GetBossDistance(), data.GetDirection(),
                                                  data.GetUpdateType()});
                            if (m_onData)
                                m_onData();
                        });
        RegisterHandler(Varn::GetTypeId<PathInfoDataMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            ++m_displays;
                            m_lastPath = static_cast<PathInfoDataMsg&>(message).m_pathName;
                        });
    }
    // What a boss's script does when told of its next node.
    std::function<void()> m_onData;
    Varn::UtfString m_lastPath;
    struct Data
    {
        float distance;
        int32_t bossDistance;
        int32_t direction;
        int32_t updateType;
    };
    std::vector<Data> m_data;
    int m_displays = 0;
};

Route ToRoute(const BossRoute& route)
{
    return Route(route.begin(), route.end());
}

class BossMovementTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NavigationGraphLibrary::Instance().Clear();
        SplineLibrary::Instance().Clear();
        Varn::MemoryStream stream;
        stream.Write(FIVE_POINTS, static_cast<int32_t>(std::string(FIVE_POINTS).size()));
        stream.Seek(0, 0);
        NavigationGraphLibrary::Instance().Load(stream, "five.navigation");
        m_world = m_game.Make();
        m_router = new Varn::Cms::Router();
        m_system = new BossMovementSystem(m_world.get());
        m_service = new BossMovementService(m_world.get());
        m_router->RegisterNode(m_system.get());
        m_router->RegisterNode(m_service.get());
        m_router->RegisterNode(&m_probe);
        m_wall = Varn::Physics::GroupIdFromName(Varn::UtfString("wall"));
        m_chunk = Varn::Physics::GroupIdFromName(Varn::UtfString("chunk"));
        m_boss = Entity(Vec3(0, 0, 0));
        m_target = Entity(Vec3(125, 0, 0));
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_probe);
        m_router->UnregisterNode(m_service.get());
        m_router->UnregisterNode(m_system.get());
        m_system = nullptr;
        m_service = nullptr;
        m_router = nullptr;
        NavigationGraphLibrary::Instance().Clear();
        SplineLibrary::Instance().Clear();
    }

    uint32_t Entity(const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootNodeEntity(transform).id;
    }
    // A static 2 x 2 x 2 box of the group.
    uint32_t Box(const Vec3& at, uint8_t group)
    {
        const uint32_t entity = Entity(at);
        Varn::SharedPtr<Varn::PhysicsBoxShape> cube = Varn::MakeShared<Varn::PhysicsBoxShape>();
        cube->m_x = cube->m_y = cube->m_z = 2.0f;
        Varn::SharedPtr<Varn::PhysicsShape> shape = cube;
        Varn::Physics& physics = *m_world->GetPhysics();
        EXPECT_NE(nullptr, physics.CreateObject(entity, shape, group, Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), at, Varn::Math::Quaternion<float>(),
                                                Vec3(1, 1, 1), 0xFFFFFFFFu));
        return entity;
    }
    void MoveBoss(const Vec3& to) { m_world->GetNode(Varn::Entity(m_boss))->SetPosition(to); }
    // A scripted boss (replans 0) unless told otherwise.
    BossMovement& Init(const char* blocking = "", int32_t arrival = 5, bool replans = false)
    {
        if (replans)
            m_system->Send(m_system->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new InitBossMovementMsg(
                                                  Varn::Entity(m_boss), Varn::Entity(m_target), "default",
                                                  blocking, arrival, 7, true, 9)));
        else
            m_service->InitBossMovement(m_boss, m_target, "default", blocking, arrival, 7);
        BossMovement* movement = m_system->FindMovement(m_boss);
        EXPECT_NE(nullptr, movement);
        return *movement;
    }
    std::vector<std::pair<int32_t, int32_t>> Burned(const BossMovement& movement) const
    {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (const BossEdge& edge : movement.m_burnedEdges)
            pairs.emplace_back(edge.a, edge.b);
        return pairs;
    }
    std::vector<uint32_t> DisplayActions(const Varn::UtfString& name) const
    {
        std::vector<uint32_t> actions;
        Varn::ForEachEventRecord<std::array<uint32_t, 2>>(*m_world->GetEventManager(), PATH_DISPLAY_CHANNEL,
                                                          [&](const std::array<uint32_t, 2>& record)
                                                          {
                                                              if (record[0] == ::HashString(name.c_str()))
                                                                  actions.push_back(record[1]);
                                                          });
        return actions;
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<BossMovementSystem> m_system;
    Varn::IntrusivePtr<BossMovementService> m_service;
    BossProbe m_probe;
    uint8_t m_wall = 0;
    uint8_t m_chunk = 0;
    uint32_t m_boss = 0;
    uint32_t m_target = 0;
};

TEST_F(BossMovementTest, AScriptedBossBurnsTheEdgesItWalksAndAWaveBossBurnsNone)
{
    BossMovement& movement = Init();
    EXPECT_EQ((Route{0, 1, 2, 4}), ToRoute(movement.m_path)) << "the short way to the node nearest the target";
    EXPECT_EQ(1, movement.m_currentPathPoint);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 1}}), Burned(movement));
    ASSERT_EQ(1u, m_probe.m_data.size());
    EXPECT_EQ(40.0f, m_probe.m_data[0].distance);
    EXPECT_EQ(BossMovementSystem::BOSS_SYSTEM_UPDATE, m_probe.m_data[0].updateType);
    EXPECT_EQ(40, m_probe.m_data[0].bossDistance);

    // Away from its node nothing moves it; on the node it goes on.
    MoveBoss(Vec3(20, 0, 0));
    m_system->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((Route{0, 1, 2, 4}), ToRoute(movement.m_path));
    MoveBoss(Vec3(38, 0, 0));
    m_system->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((Route{1, 2, 4}), ToRoute(movement.m_path));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}}), Burned(movement));

    // Back at the start, the walked edge 0-1 is out: the way round.
    MoveBoss(Vec3(0, 0, 0));
    m_system->Advance(movement);
    EXPECT_EQ((Route{0, 3, 2, 4}), ToRoute(movement.m_path));

    // A wave's boss (replans 1) burns nothing and takes the short way again.
    MoveBoss(Vec3(0, 0, 0));
    BossMovement& wave = Init("", 5, true);
    EXPECT_TRUE(Burned(wave).empty());
    MoveBoss(Vec3(40, 0, 0));
    m_system->Advance(wave);
    MoveBoss(Vec3(0, 0, 0));
    m_system->Advance(wave);
    EXPECT_EQ((Route{0, 1, 2, 4}), ToRoute(wave.m_path));
    EXPECT_TRUE(Burned(wave).empty());
}

TEST_F(BossMovementTest, BoxesOfTheBlockingGroupsCloseEdgesButLooseChunksDoNot)
{
    struct Case
    {
        const char* what;
        const char* blocking;
        bool chunk;
        bool culled;
        Route expected;
    } cases[] = {
        {"a wall of a blocking group", "wall", false, false, {0, 3, 2, 4}},
        {"a wall of a group that does not block", "other", false, false, {0, 1, 2, 4}},
        {"a loose chunk", "wall|chunk", true, false, {0, 1, 2, 4}},
        {"a chunk the node culler keeps", "wall|chunk", true, true, {0, 3, 2, 4}},
    };
    Varn::Physics::GroupIdFromName(Varn::UtfString("other"));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const uint32_t box = Box(Vec3(60, 0, 0), test.chunk ? m_chunk : m_wall);
        if (test.culled)
            m_world->GetEntitiesState()->Add<Varn::NodeCullerComp>(Varn::Entity(box));
        // A boss keeps the blocking groups of its first set-up: a new one each time.
        m_boss = Entity(Vec3(0, 0, 0));
        BossMovement& movement = Init(test.blocking);
        EXPECT_EQ(test.expected, ToRoute(movement.m_path));
        m_world->GetPhysics()->DestroyObjects(box);
        m_world->DestroyEntity(Varn::Entity(box));
    }
}

TEST_F(BossMovementTest, RequestsComeAfterThreeSecondsThenEverySecondAndProposalsAreAcceptedOrRejected)
{
    BossMovement& movement = Init("wall");
    const int shown = m_probe.m_displays;
    // On its first edge, away from the node it heads for but near the one
    // behind it; edge 1-2 is walled.
    MoveBoss(Vec3(6, 0, 0));
    Box(Vec3(60, 0, 0), m_wall);
    std::vector<float> proposedAt;
    for (int step = 1; step <= 12; ++step)
    {
        const int before = m_probe.m_displays;
        m_router->Update(0.5f);
        if (m_probe.m_displays != before)
            proposedAt.push_back(0.5f * static_cast<float>(step));
    }
    EXPECT_EQ((std::vector<float>{3.0f, 4.0f, 5.0f, 6.0f}), proposedAt);
    EXPECT_GT(m_probe.m_displays, shown);
    // From the node ahead (1), round the wall: 1-0 is burned but it is the
    // only burned edge, and only older ones stay out.
    const Route proposal{1, 0, 3, 2, 4};
    EXPECT_EQ(proposal, ToRoute(movement.m_proposed->m_path));
    EXPECT_EQ((Route{0, 1, 2, 4}), ToRoute(m_system->FindAcceptedPath(m_boss)->m_path)) << "not yet accepted";
    const SplineRecord* spline = SplineLibrary::Instance().Find(movement.m_name);
    ASSERT_NE(nullptr, spline);
    EXPECT_EQ(6u, spline->m_points.size()) << "the node behind the boss, then the proposal";
    const BossPathInfoComp* saved = m_world->GetEntitiesState()->Get<BossPathInfoComp>(Varn::Entity(m_boss));
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ((Route{0, 1, 2, 4}), Route(saved->m_path.begin(), saved->m_path.end()));

    m_service->AcceptPath(m_boss);
    EXPECT_EQ(proposal, ToRoute(m_system->FindAcceptedPath(m_boss)->m_path));
    movement.m_proposed->m_path.clear();
    m_service->RejectPath(m_boss);
    EXPECT_EQ(proposal, ToRoute(movement.m_proposed->m_path)) << "the accepted route again";

    // Without blocking groups nobody asks.
    m_service->RemoveBossMovement(m_boss);
    EXPECT_EQ(nullptr, m_system->FindMovement(m_boss));
    for (int step = 0; step < 4; ++step)
        m_router->Update(0.5f);
    m_boss = Entity(Vec3(0, 0, 0));
    Init("");
    MoveBoss(Vec3(6, 0, 0));
    const int after = m_probe.m_displays;
    for (int step = 0; step < 10; ++step)
        m_router->Update(0.5f);
    EXPECT_EQ(after, m_probe.m_displays);
}

TEST_F(BossMovementTest, ABossLeftWithNoWayHasTheDestructibleBlockersOfItsPathDestroyed)
{
    BossMovement& movement = Init("wall");
    ASSERT_EQ((Route{0, 1, 2, 4}), ToRoute(movement.m_path));
    // Both ways to node 2 walled; only the wall on the path has health.
    const uint32_t onPath = Box(Vec3(60, 0, 0), m_wall);
    const uint32_t aside = Box(Vec3(60, 20, 0), m_wall);
    HealthComp health;
    health.m_health = health.m_maxHealth = 10.0f;
    ASSERT_NE(nullptr, m_world->GetHealthManager()->CreateRecord(Varn::Entity(onPath), health));
    m_system->Advance(movement);
    EXPECT_EQ((Route{0, 1, 2, 4}), ToRoute(movement.m_path)) << "it keeps its path";
    std::vector<uint32_t> destroyed;
    Varn::ForEachEventRecord<DestroyRequestRecord>(*m_world->GetEventManager(), DestroyRequestRecord::CHANNEL,
                                                   [&](const DestroyRequestRecord& record)
                                                   { destroyed.push_back(record.entity); });
    EXPECT_EQ((std::vector<uint32_t>{onPath}), destroyed);
    (void)aside;
}

TEST_F(BossMovementTest, ATwoNodeRouteIsShownAsThreePointsAndARemovedMovementTakesItsDisplayAway)
{
    MoveBoss(Vec3(80, 0, 0));
    BossMovement& movement = Init();
    ASSERT_EQ((Route{2, 4}), ToRoute(movement.m_path));
    EXPECT_EQ(8, movement.m_pathUnits) << "the six-argument set-up";
    const Varn::UtfString name = movement.m_name;
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    ASSERT_NE(nullptr, spline);
    ASSERT_EQ(3u, spline->m_points.size());
    EXPECT_EQ(Vec3(80, 0, 0), spline->m_points[0]);
    EXPECT_EQ(Vec3(100, 0, 0), spline->m_points[1]);
    EXPECT_EQ(Vec3(120, 0, 0), spline->m_points[2]);
    EXPECT_TRUE(spline->m_danger);
    EXPECT_EQ(7, spline->m_dangerRadius);

    m_service->HidePath(m_boss);
    m_service->ShowPath(m_boss);
    m_service->RemoveBossMovement(m_boss);
    EXPECT_EQ((std::vector<uint32_t>{PATH_SHOWN, PATH_HIDDEN, PATH_SHOWN, PATH_REMOVED}), DisplayActions(name));
    // The accepted route stays for the next set-up of the same boss.
    ASSERT_NE(nullptr, m_system->FindAcceptedPath(m_boss));
    EXPECT_EQ((Route{2, 4}), ToRoute(m_system->FindAcceptedPath(m_boss)->m_path));
}

TEST_F(BossMovementTest, AScriptRemovingItsBossWhenToldOfTheNextNodeLetsTheStepFinishFirst)
{
    m_probe.m_onData = [this] { m_service->RemoveBossMovement(m_boss); };
    m_service->InitBossMovement(m_boss, m_target, "default", "", 5, 7);
    EXPECT_EQ(nullptr, m_system->FindMovement(m_boss));
    const Varn::UtfString name = m_probe.m_lastPath;
    ASSERT_FALSE(name.empty()) << "the step went on to show the route";
    EXPECT_EQ((std::vector<uint32_t>{PATH_SHOWN}), DisplayActions(name));
    m_system->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((std::vector<uint32_t>{PATH_SHOWN, PATH_REMOVED}), DisplayActions(name)) << "gone at the next update";
}

TEST_F(BossMovementTest, ExactlyOneAndAHalfArrivalRadiiFromAWayPointIsStillOnTheGraph)
{
    BossMovement& movement = Init("", 10);
    MoveBoss(Vec3(135, 0, 0));
    EXPECT_FALSE(movement.IsFarFromAllNodes());
    MoveBoss(Vec3(135.01f, 0, 0));
    EXPECT_TRUE(movement.IsFarFromAllNodes());
    // At its last node the boss has nothing to reach.
    movement.m_currentPathPoint = static_cast<int32_t>(movement.m_path.size());
    EXPECT_EQ(0, movement.DistanceToCurrentNode());
}

TEST_F(BossMovementTest, TheConsoleSwitchesTheDebugViews)
{
    EXPECT_FALSE(m_system->IsShowingPath());
    Varn::Console::Instance().Execute("show_boss_path 1");
    EXPECT_TRUE(m_system->IsShowingPath());
    Varn::Console::Instance().Execute("show_boss_path yes");
    EXPECT_FALSE(m_system->IsShowingPath());
    Varn::Console::Instance().Execute("show_boss_graph 1");
    EXPECT_TRUE(m_system->IsShowingGraph());
}

TEST(BossGeometryTest, SegmentsDirectionsAndGroups)
{
    const Vec3 a(0, 0, 0);
    const Vec3 b(10, 0, 0);
    struct Segment
    {
        Vec3 p;
        bool on;
    } segments[] = {
        {Vec3(0, 0, 0), true},    {Vec3(10, 0, 0), true},  {Vec3(5, 3, 0), true},
        {Vec3(-1, 0, 0), false},  {Vec3(20, 0, 0), false}, {Vec3(11, 0, 0), false},
    };
    for (const Segment& s : segments)
        EXPECT_EQ(s.on, ProjectOnSegment(a, b, s.p)) << s.p.x << "," << s.p.y;
    Vec3 out;
    ASSERT_TRUE(ProjectOnSegment(a, b, Vec3(5, 3, 0), &out));
    EXPECT_EQ(Vec3(5, 0, 0), out);

    struct Direction
    {
        float x, y;
        int32_t expected;
    } directions[] = {
        {0.2f, -0.9f, BossMovementSystem::FORWARD}, {0.0f, 0.9f, BossMovementSystem::BACKWARD},
        {0.9f, 0.2f, BossMovementSystem::LEFT},     {-0.9f, 0.2f, BossMovementSystem::RIGHT},
        {-0.9f, 0.3f, BossMovementSystem::UNDEFINED},
    };
    for (const Direction& d : directions)
        EXPECT_EQ(d.expected, BossMovementSystem::ClassifyDirection(d.x, d.y)) << d.x << "," << d.y;

    const uint8_t first = Varn::Physics::GroupIdFromName(Varn::UtfString("boss_a"));
    const uint8_t second = Varn::Physics::GroupIdFromName(Varn::UtfString("boss_b"));
    EXPECT_EQ((1u << (first & 31)) | (1u << (second & 31)), ParseCollisionGroups("boss_a|nothing|boss_b"));
    EXPECT_EQ(0u, ParseCollisionGroups(""));
}

TEST(BossGraphTest, WayPointsInOneCellAreOneNodeAndTheirEdgesGoWithIt)
{
    NavigationGraph data;
    data.m_nodes.push_back(NavigationGraphNode{0, Vec3(0, 0, 0)});
    data.m_nodes.push_back(NavigationGraphNode{1, Vec3(1, 1, 0)});
    data.m_nodes.push_back(NavigationGraphNode{2, Vec3(40, 0, 0)});
    data.m_edges.push_back(NavigationGraphEdge{1, 2});
    data.m_edges.push_back(NavigationGraphEdge{0, 2});
    BossGraph path(1, 2, data, 0, nullptr);
    EXPECT_EQ(2, path.GetNodeCount());
    EXPECT_TRUE(path.HasEdge(0, 1));
    EXPECT_TRUE(path.HasEdge(1, 0)) << "undirected";

    // Burned edges: all but the last unless all of them.
    BossEdges one{BossEdge{0, 1}};
    path.Rebuild(one, false);
    EXPECT_TRUE(path.HasEdge(0, 1));
    path.Rebuild(one, true);
    EXPECT_FALSE(path.HasEdge(1, 0));
    // A saved pair naming no node is passed over.
    BossEdges odd{BossEdge{7, 9}, BossEdge{0, 1}};
    path.Rebuild(odd, true);
    EXPECT_FALSE(path.HasEdge(0, 1));
}

// The sample assault's boss graph keeps every way point of its file (each
// lies in a cell of its own), and so every edge the file gives.
TEST(BossGraphTest, TheSampleAssaultGraphKeepsAllItsWayPointsAndEdges)
{
    Tarvik::NavigationGraphLibrary& library = Tarvik::NavigationGraphLibrary::Instance();
    library.Clear();
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, VarnTest::ReadFile(VARN_TEST_DATA_DIR
                                              "/../../data/data/maps/sample_assault/game/sample_assault.navigation"));
    library.Load(stream, "sample_assault.navigation");
    const NavigationGraph* data = library.Find("default");
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(7u, data->m_nodes.size());
    BossGraph path(1, 2, *data, 0, nullptr);
    EXPECT_EQ(7, path.GetNodeCount());
    for (const Tarvik::NavigationGraphEdge& edge : data->m_edges)
        EXPECT_TRUE(path.HasEdge(edge.from, edge.to)) << edge.from << " to " << edge.to;
    library.Clear();
}
} // namespace
