// labels: unit
// The path planner's logic and frames: requests, searches started between
// the ends' regions, accepted region paths and their crossing counts, and the
// planner's per-frame order over a hand-built strip of regions in a world.
#include <gtest/gtest.h>

#include "engine/NavLevelFixtures.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/app/console/Console.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Transform.h"

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::PathPlannerData;
using Tarvik::PathPlannerHelperLogic;
using Tarvik::PathPlannerSingleData;
using Tarvik::PathPlannerSystem;
using Vec3 = Varn::Math::Vector3<float>;
using VarnTest::Hash;

const char* const PLANNER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "marker"
	TeamComp
	{
		team "1"
	}
}
EntityBlueprint
{
	name "walker"
	HealthComp
	{
		health "50"
		max_health "50"
	}
}
)";

// Cell i of the strip stands at x = 4i + 2, y = 2; each cell is a region.
Vec3 StripCell(int32_t i)
{
    return Vec3(4.0f * static_cast<float>(i) + 2.0f, 2.0f, 0.0f);
}

// A strip of one-cell regions along x, joined both ways at their borders.
void BuildStrip(Varn::SparseGraph& graph, int32_t cells)
{
    for (int32_t i = 0; i < cells; ++i)
    {
        Varn::GraphNode node(i, StripCell(i), 4, 1.0f);
        node.m_regionId = static_cast<int16_t>(i);
        node.m_assigned = 1;
        graph.AddNode(node);
        Varn::NavMesh* region = graph.CreateRegion(StripCell(i), Vec3(4, 4, 0), static_cast<int16_t>(i), 0, 4, 0,
                                                   0, 1.0f);
        region->m_nodes.push_back(i);
        graph.AddRegion(region);
    }
    for (int32_t i = 0; i + 1 < cells; ++i)
    {
        Varn::GraphEdge edge(i, i + 1, 4.0f);
        edge.m_point = Vec3(4.0f * static_cast<float>(i + 1), 2.0f, 0.0f);
        edge.m_flags = Varn::EDGE_ALONG_X;
        edge.m_border = 4;
        graph.AddRegionEdge(edge);
    }
}

// The 32-bit words of an event channel, read and cleared.
std::vector<uint32_t> TakeWords(Varn::EventManager& events, uint32_t channel)
{
    uint64_t bytes = 0;
    const void* data = events.BeginRead(channel, bytes);
    std::vector<uint32_t> words(static_cast<size_t>(bytes / 4));
    if (bytes != 0)
        std::memcpy(words.data(), data, words.size() * 4);
    events.EndRead(channel);
    events.Clear(channel);
    return words;
}

std::vector<std::string> Names(const PathPlannerHelperLogic::NameList& names)
{
    std::vector<std::string> out;
    for (const Varn::UtfString& name : names)
        out.emplace_back(name.c_str());
    return out;
}

// Records what the planner sends to every node.
class PlannerListener : public Varn::Cms::Node
{
public:
    PlannerListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::UpdateUnitMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& update = static_cast<const Tarvik::UpdateUnitMsg&>(message);
                            units.emplace_back(update.m_pathName.c_str(), update.m_unitId);
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::PathInfoDataMsg>(), [this](Varn::Cms::Message& message)
                        { infos.emplace_back(static_cast<Tarvik::PathInfoDataMsg&>(message).m_pathName.c_str()); });
        RegisterHandler(Varn::GetTypeId<Tarvik::RemovePathMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& remove = static_cast<const Tarvik::RemovePathMsg&>(message);
                            removedPaths.emplace_back(std::string(remove.m_pathName.c_str()) + "/" +
                                                      remove.m_owner.c_str());
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::UpdateAllPathsMsg>(), [this](Varn::Cms::Message&) { ++replans; });
    }

    std::vector<std::pair<std::string, uint32_t>> units;
    std::vector<std::string> infos;
    std::vector<std::string> removedPaths;
    int32_t replans = 0;
};

// Counts the unlocks it is asked for.
class CountingAchievements : public Tarvik::AchievementsContainer
{
public:
    void CreateAchievements() override {}
    void UnlockAchievement(int32_t id, int32_t value) override { unlocks.emplace_back(id, value); }

    std::vector<std::pair<int32_t, int32_t>> unlocks;
};

// A world whose grid holds a strip of eight cells, the planner and a
// listener on one router, and a registry the test hands to the planner.
class PlannerLogicTest : public testing::Test
{
protected:
    static constexpr int32_t CELLS = 8;
    // An entity id no entity of the test world has.
    static constexpr uint32_t NO_NODE = 987654;

    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), PLANNER_BLUEPRINTS));
        m_world = m_maker.Make();
        Varn::SparseGraph strip(false, 4);
        BuildStrip(strip, CELLS);
        Varn::MemoryStream stream;
        ASSERT_TRUE(strip.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
        m_planner = new PathPlannerSystem(m_world.get());
        m_world->SetPathPlannerSystem(m_planner.get());
        m_entities = new Tarvik::EntitySystem(m_world.get());
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
    }
    void TearDown() override
    {
        m_world->SetPathPlannerSystem(nullptr);
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
        m_world->GetGrid()->DestroyGraph();
    }
    std::vector<Varn::Cms::Node*> Nodes()
    {
        return {m_planner.get(), m_entities.get(), m_listener.get()};
    }
    void Register() { SendToNodes(new Tarvik::RegisterPathPlannerMsg(&m_registry)); }
    void SendToNodes(Varn::Cms::Message* message)
    {
        m_listener->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
    }
    Varn::Entity Make(const char* blueprint, const Vec3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), transform, 0);
    }
    // A ground path from cell `from` to cell `to` of the strip.
    PathPlannerSingleData* AddPath(const char* name, int32_t from, int32_t to, uint32_t kind = 2,
                                   uint32_t flags = 0)
    {
        const Varn::Entity start = Make("marker", StripCell(from));
        const Varn::Entity target = Make("marker", StripCell(to));
        return m_registry.AddPath(Varn::UtfString(name), start.id, target.id, {}, {4}, flags, false, kind,
                                  Varn::UtfString("wave"));
    }
    void Frame(float dt = 0.0f)
    {
        m_planner->Update(dt, dt, 0);
        m_router->Update(dt);
    }
    PathPlannerHelperLogic& Logic() { return m_planner->GetHelperLogic(); }
    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<Tarvik::EntitySystem> m_entities;
    Varn::IntrusivePtr<PlannerListener> m_listener{new PlannerListener()};
    PathPlannerData m_registry;
};

TEST_F(PlannerLogicTest, GridNodeKeysUseFixedDivisorsAndRoundHalvesAwayFromZero)
{
    struct Case
    {
        Vec3 at;
        int32_t key;
    };
    const Case cases[] = {
        {Vec3(2, 2, 0), 0},
        {Vec3(4, 2, 0), 1000000},
        // x - 2 = 2.5 rounds to 3, then 3 / 2 = 1; -2.5 to -3, then -1.
        {Vec3(4.5f, 2, 0), 1000000},
        {Vec3(-0.5f, 2, 0), -1000000},
        {Vec3(3.4f, 2, 0), 0},
        {Vec3(2, 8, 0), 3000},
        {Vec3(2, 2, 3.5f), 0},
        {Vec3(2, 2, 7.5f), 1},
        {Vec3(2, 2, -12), -1},
        {Vec3(202, 102, 40), 100050005},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, PathPlannerHelperLogic::GridNodeKey(c.at)) << c.at.x << " " << c.at.y << " " << c.at.z;
}

TEST_F(PlannerLogicTest, RequestsAreQueuedOnceAndAReplanOfAllForgetsEverythingButTheGroundPaths)
{
    PathPlannerHelperLogic& logic = Logic();
    for (const char* name : {"a", "b", "a", "c", "b"})
        logic.AddRequest(Varn::UtfString(name));
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), Names(logic.GetRequests()));

    AddPath("air", 0, 1, PathPlannerHelperLogic::AIR_PATH_KIND);
    AddPath("ground", 0, 1);
    AddPath("boss", 0, 1, 3);
    PathPlannerSingleData* ghost = AddPath("ghost", 0, 1, PathPlannerSingleData::KIND_GHOST);
    const int32_t regions[] = {0, 1};
    logic.AcceptPath(*ghost, regions, 2, Graph());
    logic.GetRebuiltPaths().push_back(Varn::UtfString("old"));
    ASSERT_FALSE(logic.GetCellUse().empty());

    logic.UpdateAllPaths(&m_registry);
    EXPECT_EQ((std::vector<std::string>{"boss", "ghost", "ground"}), Names(logic.GetRequests()));
    EXPECT_TRUE(logic.GetRebuildQueue().empty());
    EXPECT_TRUE(logic.GetRebuiltPaths().empty());
    EXPECT_TRUE(logic.GetCellUse().empty());
    EXPECT_TRUE(logic.IsIdle());
}

TEST_F(PlannerLogicTest, AResultWhileThePathWaitsForItsRebuildIsDropped)
{
    PathPlannerSingleData* path = AddPath("p", 0, 3);
    const int32_t first[] = {0, 1, 2, 3};
    const int32_t second[] = {0, 1};
    Logic().AcceptPath(*path, first, 4, Graph());
    Logic().AcceptPath(*path, second, 2, Graph());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), std::vector<int32_t>(path->m_nodes.begin(), path->m_nodes.end()));
    EXPECT_EQ((std::vector<std::string>{"p"}), Names(Logic().GetRebuildQueue()));
    // A path removed while its search ran: the placeholder takes nothing.
    PathPlannerSingleData* placeholder = m_registry.GetPath(Varn::UtfString("removed"));
    Logic().AcceptPath(*placeholder, first, 4, Graph());
    EXPECT_TRUE(placeholder->m_nodes.empty());
    EXPECT_EQ((std::vector<std::string>{"p"}), Names(Logic().GetRebuildQueue()));
    // Only the first result counted its three crossings.
    const PathPlannerHelperLogic::CellUseMap& use = Logic().GetCellUse();
    ASSERT_EQ(3u, use.size());
    for (const auto& entry : use)
        EXPECT_EQ(1, entry.second);
}

TEST_F(PlannerLogicTest, ParallelEdgesCountEachGridNodeOnceAndPathsAddUp)
{
    // Two more edges 0 -> 1: one crossing the same grid node as the first
    // (same key), one crossing another.
    Varn::GraphEdgeList& edges = Graph().GetRegionEdges(0);
    Varn::GraphEdge same = edges.front();
    same.m_point = Vec3(4.5f, 2.9f, 0.0f);
    Varn::GraphEdge other = edges.front();
    other.m_point = Vec3(4.0f, 6.0f, 0.0f);
    edges.push_back(same);
    edges.push_back(other);
    const int32_t regions[] = {0, 1, 2};
    Logic().AcceptPath(*AddPath("a", 0, 2), regions, 3, Graph());
    Logic().AcceptPath(*AddPath("b", 0, 2), regions, 3, Graph());
    using Use = std::vector<std::pair<int32_t, int32_t>>;
    const PathPlannerHelperLogic::CellUseMap& use = Logic().GetCellUse();
    EXPECT_EQ((Use{{1000000, 2}, {1002000, 2}, {3000000, 2}}), Use(use.begin(), use.end()));
}

TEST_F(PlannerLogicTest, ARequestBecomesASearchBetweenTheRegionsOfItsEnds)
{
    Register();
    AddPath("walk", 1, 6);
    AddPath("jump", 2, 5, 2, PathPlannerHelperLogic::JUMP_SEARCH_FLAG);
    Logic().AddRequest(Varn::UtfString("walk"));
    Logic().AddRequest(Varn::UtfString("jump"));
    struct Case
    {
        const char* name;
        int32_t source;
        int32_t target;
        bool jump;
    };
    for (const Case& c : {Case{"walk", 1, 6, false}, Case{"jump", 2, 5, true}})
    {
        Logic().Update(*m_planner, Graph());
        ASSERT_NE(nullptr, Logic().GetSearch()) << c.name;
        EXPECT_FALSE(Logic().IsIdle());
        EXPECT_EQ(c.name, std::string(Logic().GetCurrentPath().c_str()));
        EXPECT_EQ(c.source, Logic().GetSearch()->GetSource());
        EXPECT_EQ(c.target, Logic().GetSearch()->GetTarget());
        EXPECT_EQ(c.jump, Logic().GetSearch()->IsJumpMode());
    }
    EXPECT_TRUE(Logic().GetRequests().empty());
}

TEST_F(PlannerLogicTest, RequestsThatCannotBecomeASearchEndQuietly)
{
    Register();
    const Vec3 offGraph(200, 200, 0);
    // The destination entity has no node.
    AddPath("lost", 0, 3)->m_target = NO_NODE;
    // The destination lies off the graph.
    PathPlannerSingleData* nowhere = AddPath("nowhere", 0, 3);
    nowhere->m_target = Make("marker", offGraph).id;
    // Starts off the graph: a dynamic path loses its units, another keeps them.
    std::vector<Varn::Entity> dynamicUnits;
    std::vector<Varn::Entity> strayUnits;
    for (auto* list : {&dynamicUnits, &strayUnits})
        for (int32_t i = 0; i < 2; ++i)
            list->push_back(Make("walker", StripCell(2 + i)));
    for (const auto& entry : {std::make_pair("DYNAMIC_PATH#7", &dynamicUnits), std::make_pair("W1#stray", &strayUnits)})
    {
        PathPlannerSingleData* path = AddPath(entry.first, 0, 3);
        path->m_start = Make("marker", offGraph).id;
        for (const Varn::Entity unit : *entry.second)
            path->m_units.push_back(unit.id);
    }
    for (const char* name : {"lost", "nowhere", "DYNAMIC_PATH#7", "W1#stray"})
    {
        Logic().AddRequest(Varn::UtfString(name));
        Logic().Update(*m_planner, Graph());
        EXPECT_EQ(nullptr, Logic().GetSearch()) << name;
        EXPECT_TRUE(Logic().IsIdle()) << name;
    }
    // A missing destination ends the request before it becomes the current path.
    EXPECT_EQ("W1#stray", std::string(Logic().GetCurrentPath().c_str()));
    // The removals are posted, not sent, and carried out by the entity
    // system's next update.
    EXPECT_TRUE(m_world->IsEntityAlive(dynamicUnits[0]));
    m_router->Update(0.0f);
    EXPECT_TRUE(m_world->IsEntityAlive(dynamicUnits[0]));
    m_entities->Update(0.0f, 0.0f, 0);
    for (const Varn::Entity unit : dynamicUnits)
        EXPECT_FALSE(m_world->IsEntityAlive(unit));
    for (const Varn::Entity unit : strayUnits)
        EXPECT_TRUE(m_world->IsEntityAlive(unit));
    EXPECT_TRUE(m_listener->removedPaths.empty());
}

TEST_F(PlannerLogicTest, AVanishedStartIsReplacedByTheFirstUnitOnThePath)
{
    Register();
    PathPlannerSingleData* path = AddPath("p", 0, 6);
    path->m_start = NO_NODE;
    const Varn::Entity unit = Make("walker", StripCell(4));
    path->m_units.push_back(PathPlannerSingleData::CLEARED_UNIT);
    path->m_units.push_back(unit.id);
    Logic().AddRequest(Varn::UtfString("p"));
    Logic().Update(*m_planner, Graph());
    ASSERT_NE(nullptr, Logic().GetSearch());
    EXPECT_EQ(4, Logic().GetSearch()->GetSource());

    // Neither the start nor the unit has a node: the unit's id names the
    // path to remove.
    path->m_units.back() = NO_NODE;
    Logic().DropSearch();
    Logic().SetIdle(true);
    Logic().AddRequest(Varn::UtfString("p"));
    Logic().Update(*m_planner, Graph());
    EXPECT_EQ(nullptr, Logic().GetSearch());
    const std::string id = std::to_string(NO_NODE);
    EXPECT_EQ((std::vector<std::string>{id + "/" + id}), m_listener->removedPaths);
}

// ---- A generated level: a ledge 8 above the floor, joined by jump links ----

class PlannerLogicLedgeTest : public NavLevel::NavLevelFixture
{
protected:
    int32_t RegionAt(float x, float y, float z) const
    {
        const Varn::GraphNode* node = NodeAt(x, y, z);
        return node != nullptr ? node->m_regionId : -1;
    }
};

TEST_F(PlannerLogicLedgeTest, OnlyAJumpSearchReachesTheLedgeAndItsPathCountsTheLinkCrossings)
{
    Ledge(8.0f);
    Generate(true);
    const int32_t floor = RegionAt(34, 34, 0);
    const int32_t ledge = RegionAt(6, 6, 8);
    ASSERT_GE(floor, 0);
    ASSERT_GE(ledge, 0);
    ASSERT_NE(floor, ledge);

    Tarvik::PathPlannerData registry;
    Tarvik::MovementRuleList rules;
    Varn::SharedPtr<Tarvik::MovementJumpOver> jumper = Varn::MakeShared<Tarvik::MovementJumpOver>();
    // The link region stands a cell above the ledge, 12 over the floor.
    jumper->m_maxHeight = 14.0f;
    jumper->m_maxLength = 20.0f;
    rules.push_back(jumper);
    for (const bool jump : {false, true})
    {
        Tarvik::PathSearchCostAStar search(Graph(), floor, ledge, rules, jump);
        EXPECT_EQ(jump ? Tarvik::PathSearchCostAStar::TARGET_FOUND : Tarvik::PathSearchCostAStar::TARGET_NOT_FOUND,
                  search.Search());
        if (!jump)
            continue;
        const Varn::Vector<int32_t> path = search.GetPath();
        ASSERT_GE(path.size(), 3u);
        PathPlannerSingleData* description =
            registry.AddPath(Varn::UtfString("ledge"), 1, 2, rules, {4}, PathPlannerHelperLogic::JUMP_SEARCH_FLAG,
                             false, 2, Varn::UtfString("wave"));
        PathPlannerHelperLogic logic(nullptr);
        logic.AcceptPath(*description, path.data(), static_cast<uint32_t>(path.size()), Graph());
        EXPECT_EQ(std::vector<int32_t>(path.begin(), path.end()),
                  std::vector<int32_t>(description->m_nodes.begin(), description->m_nodes.end()));
        // Every crossing of the path, the jumps into and out of the link
        // region included, is counted at its own grid node.
        std::set<int32_t> expected;
        bool jumped = false;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            for (const Varn::GraphEdge& edge : Graph().GetRegionEdges(path[i]))
                if (edge.GetTo() == path[i + 1])
                {
                    expected.insert(PathPlannerHelperLogic::GridNodeKey(edge.m_point));
                    jumped = jumped || (edge.m_flags & (Varn::EDGE_LINK_TO | Varn::EDGE_LINK_FROM)) != 0;
                }
        EXPECT_TRUE(jumped);
        std::set<int32_t> counted;
        for (const auto& entry : logic.GetCellUse())
        {
            EXPECT_EQ(1, entry.second);
            counted.insert(entry.first);
        }
        EXPECT_EQ(expected, counted);
    }
}

// ---- The planner's frames ----

class PathPlannerFrameTest : public PlannerLogicTest
{
};

TEST_F(PathPlannerFrameTest, FramesRegisterSearchAcceptAndRebuild)
{
    AddPath("p", 1, 5);
    // Requests wait for the registry; nothing is planned before it.
    SendToNodes(new Tarvik::UpdatePathMsg(Varn::UtfString("p")));
    Frame();
    EXPECT_EQ(nullptr, Logic().GetSearch());
    EXPECT_EQ(1u, Logic().GetRequests().size());

    Register();
    // An air path is never planned.
    AddPath("air", 1, 5, PathPlannerHelperLogic::AIR_PATH_KIND);
    SendToNodes(new Tarvik::UpdatePathMsg(Varn::UtfString("air")));
    EXPECT_EQ((std::vector<std::string>{"p"}), Names(Logic().GetRequests()));
    Frame(); // starts the search
    ASSERT_NE(nullptr, Logic().GetSearch());
    Frame(); // runs and accepts it; no rebuild in a frame that searched
    EXPECT_TRUE(m_planner->WasReplannedThisFrame());
    EXPECT_EQ(nullptr, Logic().GetSearch());
    const PathPlannerSingleData& path = *m_registry.GetPath(Varn::UtfString("p"));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), std::vector<int32_t>(path.m_nodes.begin(), path.m_nodes.end()));
    EXPECT_EQ((std::vector<std::string>{"p"}), Names(Logic().GetRebuildQueue()));
    EXPECT_TRUE(path.m_points.empty());

    Frame(); // rebuilds
    EXPECT_FALSE(path.m_points.empty());
    EXPECT_TRUE(Logic().GetRebuildQueue().empty());
    EXPECT_TRUE(Logic().IsQueueDrained());
    EXPECT_EQ((std::vector<std::string>{"p"}), m_listener->infos);
}

TEST_F(PathPlannerFrameTest, RebuildsNewestFirstAndAnnouncesBothOnceDrained)
{
    Register();
    PathPlannerSingleData* first = AddPath("first", 0, 4);
    AddPath("second", 1, 6);
    const Varn::Entity units[] = {Make("walker", StripCell(0)), Make("walker", StripCell(0)),
                                  Make("walker", StripCell(0))};
    for (const Varn::Entity unit : units)
        first->m_units.push_back(unit.id);
    SendToNodes(new Tarvik::UpdatePathMsg(Varn::UtfString("first")));
    SendToNodes(new Tarvik::UpdatePathMsg(Varn::UtfString("second")));
    for (int32_t i = 0; i < 3; ++i)
        Frame(); // start first; run first, start second; run second
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Names(Logic().GetRebuildQueue()));

    // The second unit dies: it is dropped before the rebuild tells the units.
    m_world->DestroyEntity(units[1]);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"second"}), Names(Logic().GetRebuiltPaths()));
    EXPECT_TRUE(m_listener->infos.empty());
    EXPECT_TRUE(m_listener->units.empty());

    Frame();
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), m_listener->infos);
    // Staggered by a tenth of a second per unit, in list order.
    using Units = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ((Units{{"first", units[0].id}}), m_listener->units);
    m_router->Update(0.1f);
    EXPECT_EQ((Units{{"first", units[0].id}, {"first", units[2].id}}), m_listener->units);
}

TEST_F(PathPlannerFrameTest, ShowsAndHidesPathsAsUnitsWalkThem)
{
    const Varn::Entity walker = Make("walker", StripCell(0));
    const Tarvik::PathPlannerPathPointData point(0, StripCell(0), 0, 1, 4);
    struct Case
    {
        const char* what;
        uint32_t kind;
        bool display;
        bool points;
        bool showAll;
        bool unit;
        std::vector<uint32_t> shown;
    };
    const uint32_t id = Hash("p");
    const Case cases[] = {
        {"walked", 2, true, true, false, true, {id, 1}},
        {"no points yet", 2, true, false, false, true, {}},
        {"shown for all", 2, true, true, true, false, {id, 1}},
        {"ghost", PathPlannerSingleData::KIND_GHOST, true, true, false, true, {}},
        {"not displayed", 2, false, true, false, true, {}},
    };
    Register();
    for (const Case& c : cases)
    {
        PathPlannerSingleData* path = AddPath("p", 0, 1, c.kind);
        path->m_display = c.display;
        if (c.points)
            path->SetPathPoints(&point, 1);
        if (c.unit)
            path->m_units.push_back(walker.id);
        SendToNodes(new Tarvik::DisplayPathChangeMsg(c.showAll));
        Frame();
        EXPECT_EQ(c.shown, TakeWords(*m_world->GetEventManager(), 111)) << c.what;
        // Without units the path is hidden again, unless all are shown.
        path->m_units.clear();
        Frame();
        const std::vector<uint32_t> hidden =
            !c.shown.empty() && !c.showAll ? std::vector<uint32_t>{id, 2} : std::vector<uint32_t>{};
        EXPECT_EQ(hidden, TakeWords(*m_world->GetEventManager(), 111)) << c.what;
        m_registry.RemovePath(Varn::UtfString("p"), Varn::UtfString("wave"));
    }
}

TEST_F(PathPlannerFrameTest, LongPathAchievementNeedsMoreThan1200OnItsMap)
{
    struct Case
    {
        float length;
        const char* map;
        bool unlocked;
    };
    const Case cases[] = {
        {1200.0f, "story_canada", false},
        {1200.1f, "story_canada", true},
        {1200.1f, "story_canadas", false},
        {5000.0f, "sample", false},
    };
    for (const Case& c : cases)
    {
        PathPlannerSingleData path;
        // Two legs, so that the length is a sum.
        const Tarvik::PathPlannerPathPointData points[] = {{0, Vec3(0, 0, 0), 0, 1, 4},
                                                           {1, Vec3(200, 0, 0), 0, 1, 4},
                                                           {2, Vec3(200, c.length - 200.0f, 0), 0, 1, 4}};
        path.SetPathPoints(points, 3);
        Varn::IntrusivePtr<CountingAchievements> achievements(new CountingAchievements());
        m_planner->ReportPathLength(path, Varn::UtfString(c.map), achievements.get());
        const std::vector<std::pair<int32_t, int32_t>> expected =
            c.unlocked ? std::vector<std::pair<int32_t, int32_t>>{{14, 1}} : std::vector<std::pair<int32_t, int32_t>>{};
        EXPECT_EQ(expected, achievements->unlocks) << c.length << " " << c.map;
    }
}

TEST_F(PathPlannerFrameTest, ConsoleCommandsSetTheirFlagsAndReplan)
{
    Register();
    AddPath("p", 0, 3);
    EXPECT_TRUE(m_planner->GetSmoothPath());
    EXPECT_TRUE(m_planner->GetMergePath());
    EXPECT_FALSE(m_planner->GetShowDebugPath());
    EXPECT_FALSE(m_planner->GetShowSpots());
    EXPECT_TRUE(m_planner->GetCheckPathMergeFix());
    struct Case
    {
        const char* line;
        bool (PathPlannerSystem::*flag)() const;
        bool value;
        int32_t replans;
    };
    const Case cases[] = {
        {"smooth_path 0", &PathPlannerSystem::GetSmoothPath, false, 1},
        {"smooth_path 1", &PathPlannerSystem::GetSmoothPath, true, 1},
        {"merge_path yes", &PathPlannerSystem::GetMergePath, false, 1},
        {"check_path_merge_fix 0", &PathPlannerSystem::GetCheckPathMergeFix, false, 1},
        {"show_spots 1", &PathPlannerSystem::GetShowSpots, true, 1},
        {"show_debug_path 1", &PathPlannerSystem::GetShowDebugPath, true, 0},
    };
    for (const Case& c : cases)
    {
        m_listener->replans = 0;
        Varn::Console::Instance().Execute(Varn::UtfString(c.line));
        Frame();
        EXPECT_EQ(c.value, (m_planner.get()->*c.flag)()) << c.line;
        EXPECT_EQ(c.replans, m_listener->replans) << c.line;
    }
    // The replan asks for the ground path again, and the same update starts
    // its search.
    Varn::Console::Instance().Execute(Varn::UtfString("merge_path 1"));
    m_planner->Update(0.0f, 0.0f, 0);
    EXPECT_TRUE(Logic().GetRequests().empty());
    ASSERT_NE(nullptr, Logic().GetSearch());
    EXPECT_EQ("p", std::string(Logic().GetCurrentPath().c_str()));
}

TEST_F(PathPlannerFrameTest, DrawsPointsLinesAndLabelsWhenAsked)
{
    Register();
    PathPlannerSingleData* path = AddPath("p", 0, 3);
    const Tarvik::PathPlannerPathPointData points[] = {
        {0, StripCell(0), 0, 1, 4}, {1, StripCell(1), 0, 2, 4}, {2, StripCell(2), 0, 128, 4}};
    path->SetPathPoints(points, 3);
    Varn::DebugPrimitiveRenderer& primitives = Varn::DebugPrimitiveRenderer::GetInstance();
    Tarvik::DebugOverlayInjector& overlay = Tarvik::DebugOverlayInjector::GetInstance();
    const size_t shapes = primitives.GetQueuedCount();
    const size_t labels = overlay.GetQueuedLabelCount();
    m_planner->Update(0.0f, 0.0f, 0);
    EXPECT_EQ(shapes, primitives.GetQueuedCount());
    m_planner->QueueCommand(PathPlannerSystem::CMD_SHOW_DEBUG_PATH, true);
    m_planner->Update(0.0f, 0.0f, 0);
    // Two lines and three boxes, and a label per point.
    EXPECT_EQ(shapes + 5, primitives.GetQueuedCount());
    EXPECT_EQ(labels + 3, overlay.GetQueuedLabelCount());
}
} // namespace

// ---- Blocked paths ----

// What a blocked path announces, as every node hears it.
class BlockedPathListener : public Varn::Cms::Node
{
public:
    BlockedPathListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::PathBlockedTowerMsg>(),
                        [this](Varn::Cms::Message& message) {
                            heard.push_back(
                                "tower " +
                                std::to_string(static_cast<Tarvik::PathBlockedTowerMsg&>(message).m_towerId));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::PathBlockedLaserFenceMsg>(),
                        [this](Varn::Cms::Message& message)
                        { heard.push_back("fence " + Towers(static_cast<Tarvik::PathBlockedFenceMsgData&>(message))); });
        RegisterHandler(Varn::GetTypeId<Tarvik::PathBlockedForcedLaserFenceMsg>(),
                        [this](Varn::Cms::Message& message) {
                            heard.push_back("forced fence " +
                                            Towers(static_cast<Tarvik::PathBlockedFenceMsgData&>(message)));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::PathBlockedChunksMsg>(),
                        [this](Varn::Cms::Message&) { heard.push_back("chunks"); });
        RegisterHandler(Varn::GetTypeId<Tarvik::LuaGlobalMsg>(),
                        [this](Varn::Cms::Message& message)
                        { heard.push_back(static_cast<Tarvik::LuaGlobalMsg&>(message).m_msgName.c_str()); });
    }
    static std::string Towers(const Tarvik::PathBlockedFenceMsgData& message)
    {
        return std::to_string(message.m_firstTowerId) + " " + std::to_string(message.m_secondTowerId);
    }

    std::vector<std::string> heard;
};

class BlockedPathTest : public PlannerLogicTest
{
protected:
    void SetUp() override
    {
        PlannerLogicTest::SetUp();
        // The game's cost types with their fixed ids, as its start-up makes them.
        Tarvik::RegisterNavigationCostTypes();
        m_router->RegisterNode(m_heard.get());
        m_router->RegisterNode(&m_world->GetTowerManager()->GetBuildingsInfoKeeper());
        Register();
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_world->GetTowerManager()->GetBuildingsInfoKeeper());
        m_router->UnregisterNode(m_heard.get());
        PlannerLogicTest::TearDown();
    }
    // Cell 4 of the strip is owned by the entity under the cost type.
    void Block(const char* type, uint32_t owner)
    {
        Graph().GetRegion(4)->m_costTag = Tarvik::NavigationCostTypeBit(type);
        Graph().GetNode(4).m_obstacleEntity = owner;
    }
    uint32_t Standing() { return Make("marker", StripCell(6)).id; }
    // A ground path from cell 0 to cell 7 for units that walk through small
    // props: a relaxed search may then cross what the player built.
    PathPlannerSingleData* AddWalkerPath(const char* name)
    {
        auto rule = Varn::MakeShared<Tarvik::MovementPassThrough>();
        rule->ParseTypesAndCosts(Varn::UtfString("10"), Varn::UtfString("prop_small"));
        const Varn::Entity start = Make("marker", StripCell(0));
        const Varn::Entity target = Make("marker", StripCell(7));
        return m_registry.AddPath(Varn::UtfString(name), start.id, target.id, {rule}, {4}, 0, false, 2,
                                  Varn::UtfString("wave"));
    }
    // Plans the path from cell 0 to cell 7 once: a search, then its result.
    void Plan(const char* name = "p")
    {
        SendToNodes(new Tarvik::UpdatePathMsg(Varn::UtfString(name)));
        Frame();
        Frame();
        m_router->Update(0.0f);
    }
    Varn::IntrusivePtr<BlockedPathListener> m_heard{new BlockedPathListener()};
};

TEST_F(BlockedPathTest, TheTowerThatClosesThePathIsSoldOnceAndTheScriptsHear)
{
    AddWalkerPath("p");
    const uint32_t tower = Standing();
    m_world->GetTowerManager()->AddTower(tower, Varn::UtfString("marker"));
    Block("tower", tower);
    // A connection made a moment ago: too soon for the chunk check.
    SendToNodes(new Tarvik::TowerConnectedMsg(tower, 999, 998));
    m_listener->replans = 0;
    Plan();
    EXPECT_EQ((std::vector<std::string>{"OnPathBlocked", "tower " + std::to_string(tower)}), m_heard->heard);
    EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(tower)}),
              std::vector<int32_t>(m_planner->GetReportedTowers().begin(), m_planner->GetReportedTowers().end()));
    EXPECT_EQ(-1, m_planner->GetConnectedTowerA());
    EXPECT_EQ(0, m_listener->replans) << "no chunk check, so no full re-plan";
    // The path keeps its old (empty) region path.
    EXPECT_TRUE(m_registry.GetPath(Varn::UtfString("p"))->m_nodes.empty());

    // Reported once a mission: the same tower blocking again is passed over.
    m_heard->heard.clear();
    Plan();
    EXPECT_TRUE(m_heard->heard.empty());
}

TEST_F(BlockedPathTest, FencesAreReportedForcedOrAsThePendingConnection)
{
    AddWalkerPath("p");
    const uint32_t a = Standing();
    const uint32_t b = Standing();
    const uint32_t fence = Standing();
    Tarvik::LaserFenceComp record;
    record.m_tower1 = a;
    record.m_tower2 = b;
    m_world->GetTowerManager()->SetLaserFence(fence, record);
    Block("laser_fence", fence);
    const std::string pair = std::to_string(a) + " " + std::to_string(b);

    // No connection pending: a fence between two standing towers is forced.
    Plan();
    EXPECT_EQ((std::vector<std::string>{"OnPathBlocked", "forced fence " + pair}), m_heard->heard);
    const Varn::Vector<Varn::UtfString>& calls = m_world->GetTowerManager()->GetBuildingsInfoKeeper().GetCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("DisconnectTowers " + pair, std::string(calls.back().c_str()));

    // A connection just made is the one to blame, reported unforced.
    m_heard->heard.clear();
    SendToNodes(new Tarvik::TowerConnectedMsg(a, b, fence));
    Plan();
    EXPECT_EQ((std::vector<std::string>{"OnPathBlocked", "fence " + pair}), m_heard->heard);
    EXPECT_EQ(-1, m_planner->GetConnectedTowerA());
    EXPECT_EQ(-1, m_planner->GetConnectionFence());
}

TEST_F(BlockedPathTest, ChunksOnTheRouteGoBeforeTheLastBuiltTowerIsBlamed)
{
    struct Row
    {
        const char* blocker;
        // A tower is built before the path is planned (it tells the planner).
        bool newTower;
        std::vector<std::string> heard;
        bool chunkDestroyed;
    };
    // Rows in turn on one planner; "tower N" stands for the tower of row N.
    const Row rows[] = {
        {"chunk", true, {"chunks"}, true},
        // A block the chunk check cannot clear falls on the tower built last,
        // even one built before a chunk block.
        {"nav_blocker", false, {"OnPathBlocked", "tower 0"}, false},
        // Once sold, it is no longer the one built last.
        {"nav_blocker", false, {}, false},
        {"nav_blocker", true, {"OnPathBlocked", "tower 3"}, false},
    };
    std::vector<uint32_t> towers;
    AddWalkerPath("p");
    // Long past any connection: the chunk check runs.
    Frame(10.0f);
    Tarvik::SetLogicTime(5.0f);
    int32_t row = 0;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(row++);
        towers.push_back(Varn::Entity::INVALID_ID);
        if (r.newTower)
        {
            towers.back() = Standing();
            m_world->GetTowerManager()->AddTower(towers.back(), Varn::UtfString("marker"));
        }
        // The chunk that came to rest on the route's cell 4, with its culler
        // and its health.
        const Varn::Entity chunk = Make("marker", StripCell(4));
        Varn::NodeCullerComp* culled = m_world->GetEntitiesState()->GetOrAdd<Varn::NodeCullerComp>(chunk);
        ASSERT_NE(nullptr, culled);
        culled->m_costTypes = Tarvik::NavigationCostTypeBit("chunk");
        m_world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(chunk).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(1, 1, 1)));
        m_world->GetBoundsManager()->Update();
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
        Tarvik::HealthComp health;
        health.m_health = health.m_maxHealth = 10.0f;
        ASSERT_NE(nullptr, m_world->GetHealthManager()->CreateRecord(chunk, health));
        Block(r.blocker, chunk.id);

        m_heard->heard.clear();
        Plan();
        std::vector<std::string> expected = r.heard;
        for (std::string& line : expected)
            if (line.rfind("tower ", 0) == 0)
                line = "tower " + std::to_string(towers[static_cast<size_t>(std::stoi(line.substr(6)))]);
        EXPECT_EQ(expected, m_heard->heard);
        m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
        m_world->GetHealthManager()->Events(1);
        EXPECT_EQ(r.chunkDestroyed, !m_world->IsEntityAlive(chunk));
        if (m_world->IsEntityAlive(chunk))
            m_world->DestroyEntity(chunk);
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    }
    Tarvik::SetLogicTime(0.0f);
}

TEST_F(BlockedPathTest, ADynamicPathThatCannotBePlannedLosesItsUnits)
{
    PathPlannerSingleData* path = AddPath("DYNAMIC_PATH#1", 0, 7);
    const Varn::Entity unit = Make("walker", StripCell(1));
    path->m_units.push_back(unit.id);
    Block("nav_blocker", Varn::Entity::INVALID_ID);
    Plan("DYNAMIC_PATH#1");
    // Nothing the player built blocks it: no tower or fence is reported.
    EXPECT_TRUE(m_heard->heard.empty());
    m_entities->Update(0.0f, 0.0f, 0);
    EXPECT_FALSE(m_world->GetEntitiesState()->HasEntity(unit));
}
