// labels: unit
// The node culler on Bullet levels: culling priority and node flags, the
// culling states and timers, releases, forced merges and the pass cap; the
// three footprint shapes; the chunk check pool under set velocities, chunk
// builders and the towers standing on them.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "support/LogCapture.h"
#include "tarvik/GameProcess.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/app/console/Console.h"
#include "varn/base/FileSystemNative.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using Tarvik::NodeCullerSystem;
using Vec3 = Varn::Math::Vector3<float>;
using Varn::NodeCullerComp;

uint32_t CostBit(const char* name)
{
    return 1u << Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name));
}

// Counts what the culler sends: re-plan requests to the planner's type and
// chunk builder clears to the culler's own type.
class PathsListener : public Varn::Cms::Node
{
public:
    PathsListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::UpdateAllPathsMsg>(),
                        [this](Varn::Cms::Message&) { ++replans; });
    }
    int32_t replans = 0;
};

class CullerTypeListener : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("NodeCullerSystem")
    CullerTypeListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ClearChunkBuilderMsg>(),
                        [this](Varn::Cms::Message&) { ++clears; });
    }
    int32_t clears = 0;
};

// A game world with a Bullet level, its generated graph and the culler on a
// router with a listener.
class CullerLevel : public testing::Test
{
protected:
    static constexpr float CELL = 4.0f;

    void SetUp() override
    {
        Tarvik::RegisterNavigationCostTypes();
        Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("chunk_builder"));
        Varn::FileSystemNative files;
        ASSERT_TRUE(Varn::NavMeshCostIds::LoadCullingHierarchy(
            files,
            (VarnTest::GameDataDir() + "/data/scripts/culling_hierarchy/culling_hierarchy.dat").c_str()));
        Tarvik::TypeIds::GetId(Varn::UtfString("tower"));
        Tarvik::TypeIds::GetId(Varn::UtfString("aa_tower"));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BLUEPRINTS));
        m_world = m_maker.Make();
        m_physics = m_world->GetPhysics();
        m_culler = new NodeCullerSystem(nullptr, m_world.get());
        m_world->SetNodeCullerSystem(m_culler.get());
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
    }
    void TearDown() override
    {
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
        m_world->SetNodeCullerSystem(nullptr);
        m_culler = nullptr;
        m_world->GetGrid()->DestroyGraph();
    }
    std::vector<Varn::Cms::Node*> Nodes() { return {m_culler.get(), m_listener.get(), m_world.get()}; }

    uint8_t Group(const char* name) { return Varn::Physics::GroupIdFromName(Varn::UtfString(name)); }
    Varn::PhysicsObject* Box(uint32_t entity, const char* group, const Vec3& low, const Vec3& high,
                             uint8_t flags = Varn::PhysicsObject::CREATE_STATIC)
    {
        const Vec3 size = high - low;
        return m_physics->CreateObject(entity, PhysicsTest::MakeBox(size.x, size.y, size.z), Group(group),
                                       flags, m_physics->GetDefaultMaterial(), (low + high) * 0.5f,
                                       Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu);
    }
    // A world floor over [0, side]^2 with its top at 0, and its graph.
    void Level(float side, const char* ground = "world")
    {
        Box(m_nextStatic++, ground, Vec3(0, 0, -2), Vec3(side, side, 0));
        uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        groups[Varn::Grid::GROUP_WORLD_BLOCKER] = Group("world_blocker");
        groups[Varn::Grid::GROUP_WORLD] = Group("world");
        groups[Varn::Grid::GROUP_ROAD] = Group("road");
        groups[Varn::Grid::GROUP_WATER] = Group("water");
        groups[Varn::Grid::GROUP_CHUNK_BUILDER] = Group("chunk_builder");
        m_world->GetGrid()->GenerateGraph(static_cast<uint16_t>(CELL), m_physics, groups,
                                          m_world->GetEntityManager(), false);
        ASSERT_GT(Graph().GetNodeCount(), 0);
    }
    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    int32_t NodeAt(float x, float y, float z = 0.0f)
    {
        return Graph().FindNearestNodeInColumn(static_cast<int32_t>(x - 2), static_cast<int32_t>(y - 2),
                                               18.0f, Vec3(x, y, z));
    }
    Varn::GraphNode& Node(float x, float y) { return Graph().GetNode(NodeAt(x, y)); }

    // An entity with a scene node at the position and the culler component.
    uint32_t Object(const Vec3& at, const NodeCullerComp& culler,
                    const Varn::Math::Quaternion<float>& orientation = Varn::Math::Quaternion<float>())
    {
        Varn::Math::Transform transform;
        transform.position = at;
        transform.orientation = orientation;
        const Varn::Entity entity =
            m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("plain"), transform, 0);
        EXPECT_NE(Varn::Entity::INVALID_ID, entity.id);
        m_culler->SetCullerComp(entity.id, culler);
        return entity.id;
    }
    static NodeCullerComp Culler(uint32_t costTypes, uint16_t size, int32_t state = 1, float delay = 0.0f)
    {
        NodeCullerComp culler;
        culler.m_costTypes = costTypes;
        culler.m_size = size;
        culler.m_cullType = state;
        culler.m_period = delay;
        return culler;
    }
    NodeCullerComp* Comp(uint32_t entity)
    {
        return m_world->GetEntitiesState()->Get<NodeCullerComp>(Varn::Entity(entity));
    }
    std::set<int32_t> Owned(uint32_t entity)
    {
        std::set<int32_t> owned;
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
            if (Graph().GetNode(i).m_obstacleEntity == entity)
                owned.insert(i);
        return owned;
    }
    std::set<int32_t> Listed(uint32_t entity)
    {
        std::set<int32_t> listed;
        if (NodeCullerComp* culler = Comp(entity))
            for (const int32_t node : culler->m_nodes)
            {
                if (node == NodeCullerComp::NO_NODE)
                    break;
                listed.insert(node);
            }
        return listed;
    }
    void Pass(float dt = 0.0f) { m_culler->UpdateCulling(m_physics, dt); }
    void SetBounds(uint32_t entity, const Vec3& halfExtent)
    {
        Varn::BoundsMemMgr* bounds = m_world->GetBoundsManager()->GetBoundsMemMgr(0);
        bounds->GetOrCreateBounds(Varn::Entity(entity))
            .SetLocalAabb(Varn::Math::Aabb<float>(Vec3(0, 0, 0), halfExtent));
        m_world->GetBoundsManager()->Update();
    }

    static constexpr const char* BLUEPRINTS = R"(
EntityBlueprint
{
	name "plain"
}
EntityBlueprint
{
	name "tower"
	TypeComp
	{
		type "tower"
	}
}
EntityBlueprint
{
	name "enemy_walker"
	TeamComp
	{
		team "4"
	}
	TypeComp
	{
		type "ground_unit"
	}
	MovementComp
	{
	}
	HealthComp
	{
		health "10"
		max_health "10"
	}
}
EntityBlueprint
{
	name "friendly_walker"
	BlueprintComp
	{
		blueprint "enemy_walker"
	}
	TeamComp
	{
		team "1"
	}
}
EntityBlueprint
{
	name "enemy_boss"
	BlueprintComp
	{
		blueprint "enemy_walker"
	}
	TypeComp
	{
		type "boss"
	}
}
EntityBlueprint
{
	name "enemy_flyer"
	BlueprintComp
	{
		blueprint "enemy_walker"
	}
	TypeComp
	{
		type "air_unit"
	}
}
)";

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::Physics* m_physics = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<NodeCullerSystem> m_culler;
    Varn::IntrusivePtr<PathsListener> m_listener{new PathsListener()};
    uint32_t m_nextStatic = 50000;
};

using NodeCullerTest = CullerLevel;
using CullFootprintTest = CullerLevel;
using ChunkPoolTest = CullerLevel;

// ---- Culling priority and node flags ----

TEST_F(NodeCullerTest, PriorityAndNodeFlagsDecideWhichNodesAnObjectTakes)
{
    Level(40);
    const uint32_t tower = CostBit("tower");
    const uint32_t chunk = CostBit("chunk");
    const uint32_t fence = NodeCullerSystem::FENCE_COST_BIT;
    struct Case
    {
        const char* what;
        uint32_t ownerMask; // 0: the node is free
        bool sameOwner;
        uint16_t nodeFlags;
        uint32_t objectMask;
        bool canBuild;
        bool taken;
    };
    const Case cases[] = {
        {"free node, buildable object", 0, false, 0, tower, true, true},
        {"free node, object not buildable", 0, false, NodeCullerSystem::NODE_BUILDABLE, tower, false, true},
        {"higher priority takes over", tower, false, 0, chunk, false, true},
        {"lower priority stays out", chunk, false, 0, tower, false, false},
        {"equal priority stays with its owner", tower, false, 0, tower, false, false},
        {"the same entity takes its node again", chunk, true, 0, tower, false, true},
        {"reserved node", 0, false, NodeCullerSystem::NODE_RESERVED, tower, false, false},
        {"chunk never takes a fence node", fence, false, 0, chunk, false, false},
        {"a tower may take a free fence node", fence, false, 0, tower, false, true},
    };
    float x = 6;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vec3 at(x, 6, 0);
        x += 4;
        NodeCullerComp culler = Culler(c.objectMask, 1);
        culler.m_canBuild = c.canBuild;
        const uint32_t object = Object(at, culler);
        const int32_t index = NodeAt(at.x, at.y);
        ASSERT_GE(index, 0);
        Varn::GraphNode& node = Graph().GetNode(index);
        node.m_flags = static_cast<uint16_t>(node.m_flags | c.nodeFlags);
        const uint32_t owner = c.sameOwner ? object : 4242;
        if (c.ownerMask == fence)
            Graph().SetNodeObstacle(index, fence, Varn::Entity::INVALID_ID);
        else if (c.ownerMask != 0)
            Graph().SetNodeObstacle(index, c.ownerMask, owner);
        Pass();
        EXPECT_EQ(c.taken, node.m_obstacleEntity == object);
        EXPECT_EQ(c.taken ? std::set<int32_t>{index} : std::set<int32_t>{}, Listed(object));
        if (c.taken)
        {
            EXPECT_EQ(c.objectMask, node.m_costTag);
            EXPECT_EQ(c.canBuild, (node.m_flags & NodeCullerSystem::NODE_BUILDABLE) != 0);
        }
    }
}

// ---- States and timers ----

TEST_F(NodeCullerTest, ObjectsWaitForTheirDelayAndOnlyPendingOnesAreCulled)
{
    Level(40);
    struct Case
    {
        int32_t state;
        int32_t after;
        bool culls;
    };
    const Case cases[] = {{0, 0, false}, {1, 2, true}, {2, 2, false}, {3, 3, false}};
    std::vector<uint32_t> objects;
    float x = 6;
    for (const Case& c : cases)
    {
        objects.push_back(Object(Vec3(x, 6, 0), Culler(CostBit("tower"), 1, c.state, 0.5f)));
        x += 8;
    }
    const int32_t replans = m_listener->replans;
    Pass(0.3f);
    EXPECT_EQ(cases[0].state == 1 ? 1u : 4u, m_culler->GetPendingCull().size());
    EXPECT_EQ(replans, m_listener->replans);
    Pass(0.3f);
    EXPECT_TRUE(m_culler->GetPendingCull().empty());
    EXPECT_EQ(replans + 1, m_listener->replans);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        SCOPED_TRACE(cases[i].state);
        EXPECT_EQ(cases[i].after, Comp(objects[i])->m_cullType);
        EXPECT_EQ(cases[i].culls ? 1u : 0u, Owned(objects[i]).size());
        // The pass never resets the timer.
        EXPECT_FLOAT_EQ(0.6f, Comp(objects[i])->m_elapsed);
    }
}

TEST_F(NodeCullerTest, AnObjectWithoutNodesIsCulledOnlyWhenThePassAlreadyCulledOthers)
{
    Level(40);
    // Off the graph: its footprint holds no node.
    const uint32_t alone = Object(Vec3(500, 500, 0), Culler(CostBit("tower"), 1));
    Pass();
    EXPECT_EQ(1, Comp(alone)->m_cullType);
    EXPECT_TRUE(m_culler->GetPendingCull().empty());

    const uint32_t first = Object(Vec3(6, 6, 0), Culler(CostBit("tower"), 1));
    const uint32_t second = Object(Vec3(500, 500, 0), Culler(CostBit("tower"), 1));
    ASSERT_LT(first, second);
    Pass();
    EXPECT_EQ(2, Comp(first)->m_cullType);
    EXPECT_EQ(2, Comp(second)->m_cullType);

    NodeCullerComp manual = Culler(CostBit("tower"), 1);
    manual.m_manual = true;
    const uint32_t kept = Object(Vec3(14, 6, 0), manual);
    for (int32_t i = 0; i < 3; ++i)
        Pass(1.0f);
    EXPECT_EQ(1u, m_culler->GetPendingCull().count(kept));
    EXPECT_TRUE(Owned(kept).empty());
}

// A square of `side` cells at the lattice point covering exactly side x side
// cells: odd sides centre on a cell.
Vec3 SquareAt(int32_t cellX, int32_t cellY)
{
    return Vec3(4.0f * static_cast<float>(cellX) + 2.0f, 4.0f * static_cast<float>(cellY) + 2.0f, 0.0f);
}

TEST_F(NodeCullerTest, APassAtItsNodeCapLeavesTheObjectsItCouldNotServePending)
{
    // 145 x 145 cells; 25 objects of 29 x 29 cells need 21025 nodes.
    Level(580);
    std::vector<uint32_t> objects;
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j)
            objects.push_back(Object(SquareAt(29 * i + 14, 29 * j + 14), Culler(CostBit("tower"), 29)));
    Pass();
    size_t pending = 0;
    size_t owned = 0;
    for (const uint32_t object : objects)
    {
        owned += Owned(object).size();
        if (m_culler->GetPendingCull().count(object) != 0)
        {
            ++pending;
            EXPECT_EQ(1, Comp(object)->m_cullType);
        }
        else
        {
            EXPECT_EQ(2, Comp(object)->m_cullType);
            EXPECT_EQ(841u, Listed(object).size());
        }
    }
    EXPECT_EQ(20000u, owned);
    EXPECT_EQ(2u, pending);
    Pass();
    EXPECT_TRUE(m_culler->GetPendingCull().empty());
    for (const uint32_t object : objects)
    {
        EXPECT_EQ(2, Comp(object)->m_cullType);
        EXPECT_EQ(841u, Owned(object).size());
        EXPECT_EQ(Owned(object), Listed(object));
    }
}

// ---- Releases and forced merges ----

TEST_F(NodeCullerTest, ARemovedTowerWaitsForTheCombinedRebuildAndABlockerIsReleasedAtOnce)
{
    Level(40);
    const uint32_t tower = Object(SquareAt(2, 2), Culler(CostBit("tower"), 3));
    const uint32_t blocker = Object(SquareAt(7, 7), Culler(CostBit("nav_blocker"), 1));
    Pass();
    const std::set<int32_t> towerNodes = Owned(tower);
    ASSERT_EQ(9u, towerNodes.size());
    const int32_t blockerNode = NodeAt(30, 30);
    ASSERT_EQ(std::set<int32_t>{blockerNode}, Owned(blocker));
    const int32_t region = Graph().GetNode(blockerNode).m_regionId;
    ASSERT_NE(-1, region);
    Graph().GetRegion(region)->m_containsObstacle = 1;
    Graph().GetRegion(region)->m_costTag = CostBit("nav_blocker");

    const int32_t replans = m_listener->replans;
    m_culler->OnEntityRemoved(tower);
    EXPECT_TRUE(Owned(tower).empty());
    EXPECT_EQ(towerNodes, std::set<int32_t>(m_culler->GetRebuildAroundNodes().begin(),
                                            m_culler->GetRebuildAroundNodes().end()));
    m_culler->OnEntityRemoved(blocker);
    EXPECT_TRUE(Owned(blocker).empty());
    EXPECT_EQ(0, Graph().GetRegion(region)->m_containsObstacle);
    EXPECT_EQ(0u, Graph().GetRegion(region)->m_costTag);
    EXPECT_NE(0, Graph().GetNode(blockerNode).m_flags & NodeCullerSystem::NODE_BUILDABLE);
    EXPECT_EQ(std::vector<int32_t>{region}, std::vector<int32_t>(m_culler->GetReleasedRegions().begin(),
                                                                 m_culler->GetReleasedRegions().end()));

    // The re-plan after a manual release comes 0.75 s later; the rebuild of
    // the tower's regions once 1.5 s have passed since the last one.
    m_culler->UpdateChecks(0.7f);
    EXPECT_EQ(replans, m_listener->replans);
    m_culler->UpdateChecks(0.1f);
    EXPECT_EQ(replans + 1, m_listener->replans);
    EXPECT_TRUE(m_culler->GetReleasedRegions().empty());
    EXPECT_FALSE(m_culler->GetRebuildAroundNodes().empty());
    m_culler->UpdateChecks(0.7f);
    EXPECT_EQ(replans + 2, m_listener->replans);
    EXPECT_TRUE(m_culler->GetRebuildAroundNodes().empty());
}

TEST_F(NodeCullerTest, OnlyAnObjectWaitingForAForcedMergeIsReleasedByIt)
{
    Level(40);
    const uint32_t moving = Object(SquareAt(2, 2), Culler(CostBit("tower"), 1, 1, 0.2f));
    const uint32_t standing = Object(SquareAt(6, 6), Culler(CostBit("tower"), 1, 1, 0.2f));
    Pass(0.2f);
    ASSERT_EQ(1u, Owned(moving).size());
    Comp(moving)->m_cullType = 3;
    m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::AddToForceMergeMsg(moving)));
    m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::AddToForceMergeMsg(standing)));
    ASSERT_EQ(2u, m_culler->GetForceMergeSet().size());
    const int32_t replans = m_listener->replans;
    m_culler->UpdateChecks(0.1f);
    EXPECT_TRUE(m_culler->GetForceMergeSet().empty());
    EXPECT_TRUE(Owned(moving).empty());
    EXPECT_EQ(2, Comp(moving)->m_cullType);
    EXPECT_EQ(1u, Owned(standing).size());
    EXPECT_EQ(replans + 1, m_listener->replans);
}

TEST_F(NodeCullerTest, MessagesAndTheShowCullingCommand)
{
    Level(40);
    {
        LogCapture logs;
        m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                         Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ResolveTouchMsg(1)));
        EXPECT_NE(std::string::npos, logs.Take().find(": OnResolveTouchMsg"));
    }
    NodeCullerComp manual = Culler(CostBit("nav_blocker"), 1, 2);
    manual.m_manual = true;
    manual.m_nodes[0] = NodeAt(6, 6);
    const uint32_t object = Object(SquareAt(1, 1), manual);
    Graph().SetNodeObstacle(NodeAt(6, 6), CostBit("nav_blocker"), object);
    m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ManualNavMeshReleaseMsg(object)));
    EXPECT_TRUE(Owned(object).empty());
    EXPECT_EQ(NodeAt(6, 6), Comp(object)->m_nodes[0]);

    const std::pair<const char*, bool> lines[] = {{"show_culling 1", true},
                                                  {"show_culling 0", false},
                                                  {"show_culling 1", true},
                                                  {"show_culling yes", false}};
    for (const auto& [line, on] : lines)
    {
        Varn::Console::Instance().Execute(Varn::UtfString(line));
        EXPECT_EQ(on, m_culler->IsShowingCulling()) << line;
    }
}

// ---- Footprints ----

TEST_F(CullFootprintTest, SquaresFollowTheWorldAxesWhateverTheirOrientation)
{
    Level(40);
    const float quarter = std::sqrt(0.5f);
    struct Case
    {
        uint16_t size;
        Vec3 at;
        Varn::Math::Quaternion<float> orientation;
        size_t nodes;
    };
    const Case cases[] = {
        {1, SquareAt(1, 1), {}, 1},
        {3, SquareAt(4, 4), {}, 9},
        {3, SquareAt(4, 4), Varn::Math::Quaternion<float>(quarter, 0, 0, quarter), 9},
        {2, Vec3(24, 24, 0), {}, 4},
        // No size and no body: one unit around the position.
        {0, SquareAt(7, 2), {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const uint32_t object = Object(c.at, Culler(CostBit("tower"), c.size), c.orientation);
        NodeCullerSystem::NodeSet set = m_culler->NewNodeSet();
        m_culler->CollectFootprintNodes(set, object, *Comp(object));
        ASSERT_EQ(c.nodes, set.size());
        const float reach = static_cast<float>(std::max<int32_t>(c.size, 1)) * 2.0f;
        for (const int32_t index : set)
        {
            const Vec3 p = Graph().GetNode(index).m_position;
            EXPECT_LE(std::fabs(p.x - c.at.x), reach);
            EXPECT_LE(std::fabs(p.y - c.at.y), reach);
        }
    }
}

TEST_F(CullFootprintTest, BoxesCullWhereTheBodyRestsOnTheGround)
{
    Level(60);
    struct Case
    {
        const char* what;
        const char* group;
        bool own;
        float bottom;
        bool culls;
    };
    const Case cases[] = {
        {"a destructor body on the ground", "destructor", false, 0.0f, true},
        {"its own destructible body", "destructible", true, 0.0f, true},
        {"a destructible body of another entity", "destructible", false, 0.0f, false},
        {"a destructor body units pass under", "destructor", false, 3.0f, false},
    };
    float x = 8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t object = Object(Vec3(x + 4, 30, 0), Culler(CostBit("tower"), 0));
        Box(c.own ? object : m_nextStatic++, c.group, Vec3(x, 26, c.bottom), Vec3(x + 8, 34, c.bottom + 6));
        if (!c.own)
            Box(object, "world_blocker", Vec3(x + 3, 29, 20), Vec3(x + 5, 31, 21));
        NodeCullerSystem::NodeSet set = m_culler->NewNodeSet();
        m_culler->CollectFootprintNodes(set, object, *Comp(object));
        EXPECT_EQ(c.culls, set.count(NodeAt(x + 4 + 2, 30 + 2)) == 1);
        // Nothing far from the body.
        for (const int32_t index : set)
            EXPECT_LE(std::fabs(Graph().GetNode(index).m_position.x - (x + 4)), 16.0f);
        x += 12;
    }
}

TEST_F(CullFootprintTest, AnObjectOverNineHundredNodesTakesNineHundredWithALogLine)
{
    Level(160);
    const uint32_t object = Object(Vec3(78, 78, 0), Culler(CostBit("tower"), 0));
    // 118 units a side centred on a cell: under 900 cells, 31 x 31 nodes
    // with the reach of the probes.
    Box(object, "destructor", Vec3(19, 19, 0), Vec3(137, 137, 4));
    NodeCullerSystem::NodeSet footprint = m_culler->NewNodeSet();
    m_culler->CollectFootprintNodes(footprint, object, *Comp(object));
    ASSERT_GT(footprint.size(), 900u);
    const std::string before = VarnTest::LogText();
    Pass();
    const std::string printed = VarnTest::LogSince(before);
    EXPECT_EQ(900u, Owned(object).size());
    EXPECT_EQ(900u, Listed(object).size());
    EXPECT_EQ(Owned(object), Listed(object));
    EXPECT_EQ(2, Comp(object)->m_cullType);
    EXPECT_NE(std::string::npos, printed.find("more than 900 nodes"));
    EXPECT_EQ(std::string::npos, printed.find("nextIndex"));
}

TEST_F(CullFootprintTest, ABigChunkOnPartOfAFootprintLeavesTheRestToItsOwner)
{
    Level(60);
    const uint32_t tower = Object(SquareAt(4, 4), Culler(CostBit("tower"), 5));
    Pass();
    const std::set<int32_t> before = Owned(tower);
    ASSERT_EQ(25u, before.size());

    NodeCullerComp disc = Culler(CostBit("chunk"), 0);
    disc.m_isBigChunk = true;
    const uint32_t chunk = Object(Vec3(26, 26, 1), disc);
    SetBounds(chunk, Vec3(2, 2, 1));
    Pass();
    const std::set<int32_t> chunkNodes = Owned(chunk);
    ASSERT_FALSE(chunkNodes.empty());
    for (const int32_t index : chunkNodes)
        EXPECT_LE(
            std::hypot(Graph().GetNode(index).m_position.x - 26, Graph().GetNode(index).m_position.y - 26),
            8.0f);
    std::set<int32_t> rest;
    for (const int32_t index : before)
        if (chunkNodes.count(index) == 0)
            rest.insert(index);
    ASSERT_FALSE(rest.empty());
    ASSERT_LT(rest.size(), before.size());
    EXPECT_EQ(rest, Owned(tower));
    EXPECT_EQ(rest, Listed(tower));

    m_culler->OnEntityRemoved(tower);
    EXPECT_TRUE(Owned(tower).empty());
    EXPECT_EQ(chunkNodes, Owned(chunk));
}

// ---- The chunk check pool ----

TEST_F(ChunkPoolTest, FastChunkBuildersAndBigChunksAskToBeCleared)
{
    Level(40);
    Varn::IntrusivePtr<CullerTypeListener> counter(new CullerTypeListener());
    m_router->RegisterNode(counter.get());
    struct Case
    {
        bool createOn;
        bool bigChunk;
        float speed;
        int32_t clears;
    };
    const Case cases[] = {
        {true, false, 1.5f, 0}, {true, false, 3.0f, 1}, {true, false, 6.0f, 2},
        {false, true, 3.0f, 0}, {false, true, 6.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        NodeCullerComp culler = Culler(CostBit("chunk_builder"), 1, 2);
        culler.m_isCreateOn = c.createOn;
        culler.m_isBigChunk = c.bigChunk;
        const uint32_t chunk = Object(SquareAt(5, 5) + Vec3(0, 0, 20), culler);
        Varn::PhysicsObject* body =
            Box(chunk, "chunk", Vec3(18, 18, 18), Vec3(24, 24, 22), Varn::PhysicsObject::CREATE_DYNAMIC);
        ASSERT_NE(nullptr, body);
        body->SetLinearVelocity(Vec3(0, 0, -c.speed));
        m_culler->AddChunkToCheckPool(chunk);
        counter->clears = 0;
        m_culler->UpdateChecks(0.01f);
        EXPECT_EQ(c.clears, counter->clears);
        // A big chunk loses its component with the first clear.
        EXPECT_EQ(c.bigChunk && c.clears > 0, Comp(chunk) == nullptr);
        m_physics->DestroyObjects(chunk);
        m_culler->UpdateChecks(0.01f);
    }
    EXPECT_TRUE(m_culler->GetCheckPool().empty());
    m_router->UnregisterNode(counter.get());
}

TEST_F(ChunkPoolTest, AChunkAtRestGetsACullerAndIsCulledAfterItsDelay)
{
    Level(40);
    const uint32_t chunk = Object(SquareAt(5, 5) + Vec3(0, 0, 1), Culler(0, 0));
    m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(chunk),
                                                 Varn::EntitiesState::TypeIndexOf<NodeCullerComp>());
    Box(chunk, "chunk", Vec3(20, 20, 0), Vec3(24, 24, 2), Varn::PhysicsObject::CREATE_DYNAMIC)
        ->SetLinearVelocity(Vec3(0, 0, 0));
    SetBounds(chunk, Vec3(2, 2, 1));
    m_culler->AddChunkToCheckPoolDelayed(chunk);
    ASSERT_EQ(1u, m_culler->GetDelayedChecks().size());
    m_culler->UpdateChecks(0.4f);
    EXPECT_TRUE(m_culler->GetCheckPool().empty());
    m_culler->UpdateChecks(1.7f);
    EXPECT_TRUE(m_culler->GetDelayedChecks().empty());
    // Lying exactly still, it leaves the pool within the same step.
    EXPECT_TRUE(m_culler->GetCheckPool().empty());
    NodeCullerComp* culler = Comp(chunk);
    ASSERT_NE(nullptr, culler);
    EXPECT_EQ(1, culler->m_cullType);
    EXPECT_TRUE(culler->m_isBigChunk);
    EXPECT_EQ(CostBit("chunk"), culler->m_costTypes);
    EXPECT_FLOAT_EQ(0.1f, culler->m_period);
    Pass(0.05f);
    EXPECT_TRUE(Owned(chunk).empty());
    Pass(0.05f);
    EXPECT_EQ(2, culler->m_cullType);
    EXPECT_FALSE(Owned(chunk).empty());
}

TEST_F(ChunkPoolTest, AStepVisitsAtMostSeventyFiveChunksAndTheNextGoesOn)
{
    Level(40);
    std::vector<uint32_t> chunks;
    for (int32_t i = 0; i < 80; ++i)
    {
        const uint32_t chunk = Object(Vec3(2, 2, 30), Culler(0, 0));
        m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(chunk),
                                                     Varn::EntitiesState::TypeIndexOf<NodeCullerComp>());
        const float z = 40.0f + 4.0f * static_cast<float>(i);
        Box(chunk, "chunk", Vec3(2, 2, z), Vec3(3, 3, z + 1), Varn::PhysicsObject::CREATE_DYNAMIC)
            ->SetLinearVelocity(Vec3(0, 0, -1.5f));
        m_culler->AddChunkToCheckPool(chunk);
        chunks.push_back(chunk);
    }
    auto visited = [&]
    {
        size_t count = 0;
        for (const auto& [entity, check] : m_culler->GetCheckPool())
            count += check.life < 20.0f ? 1 : 0;
        return count;
    };
    m_culler->UpdateChecks(0.5f);
    EXPECT_EQ(75u, visited());
    m_culler->UpdateChecks(0.5f);
    EXPECT_EQ(80u, visited());
}

// ---- Chunk builders ----

TEST_F(ChunkPoolTest, ACollapsingBuilderSellsTheTowerOnItAndMarksItsNodes)
{
    // The builder is the ground of the level's middle.
    Box(m_nextStatic++, "world", Vec3(0, 0, -2), Vec3(40, 12, 0));
    const uint32_t builder = Object(Vec3(20, 20, -1), Culler(CostBit("chunk_builder"), 0, 2));
    Box(builder, "chunk_builder", Vec3(0, 12, -2), Vec3(40, 28, 0));
    Box(m_nextStatic++, "world", Vec3(0, 28, -2), Vec3(40, 40, 0));
    uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
    groups[Varn::Grid::GROUP_WORLD_BLOCKER] = Group("world_blocker");
    groups[Varn::Grid::GROUP_WORLD] = Group("world");
    groups[Varn::Grid::GROUP_ROAD] = Group("road");
    groups[Varn::Grid::GROUP_WATER] = Group("water");
    groups[Varn::Grid::GROUP_CHUNK_BUILDER] = Group("chunk_builder");
    m_world->GetGrid()->GenerateGraph(4, m_physics, groups, m_world->GetEntityManager(), false);
    ASSERT_NE(0, Node(22, 22).m_flags & Varn::NODE_CHUNK_BUILDER);
    ASSERT_EQ(0, Node(22, 6).m_flags & Varn::NODE_CHUNK_BUILDER);

    NodeCullerComp* culler = Comp(builder);
    culler->m_isCreateOn = true;
    culler->m_isBigChunk = true;
    // A stale long list: rewritten from its start and ended after its last entry.
    culler->m_nodes.assign(150, NodeAt(6, 6));
    m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::UpdateChunkBuilderMsg(builder)));
    std::vector<int32_t> list;
    for (const int32_t node : culler->m_nodes)
    {
        if (node == NodeCullerComp::NO_NODE)
            break;
        list.push_back(node);
    }
    const std::set<int32_t> distinct(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), list.size());
    EXPECT_EQ(40u, distinct.size()); // 10 x 4 cells over the builder
    for (const int32_t node : list)
        EXPECT_NE(0, Graph().GetNode(node).m_flags & Varn::NODE_CHUNK_BUILDER);
    EXPECT_TRUE(std::all_of(culler->m_nodes.begin() + static_cast<std::ptrdiff_t>(list.size()),
                            culler->m_nodes.end(),
                            [](int32_t node) { return node == NodeCullerComp::NO_NODE; }));

    // A tower stands on the builder.
    Varn::Math::Transform at;
    at.position = Vec3(22, 22, 0);
    const Varn::Entity tower = m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("tower"), at, 0);
    Graph().SetNodeObstacle(NodeAt(22, 22), CostBit("tower"), tower.id);
    for (const int32_t node : list)
        Graph().GetNode(node).m_obstacleEntity =
            node == NodeAt(22, 22) ? tower.id : Graph().GetNode(node).m_obstacleEntity;

    std::vector<std::string> calls;
    Tarvik::GameplayCallTrace::SetListener([&](const Varn::UtfString& call)
                                           { calls.emplace_back(call.c_str()); });
    auto sold = [&]
    {
        size_t count = 0;
        for (const std::string& call : calls)
            count += call.find("SellTower") != std::string::npos ? 1 : 0;
        return count;
    };
    // Without a player nothing is sold.
    m_culler->ClearChunkBuilder(builder, false, false);
    EXPECT_EQ(0u, sold());
    EXPECT_NE(0, Node(22, 22).m_flags & NodeCullerSystem::NODE_CHUNK_FALLEN);
    for (const int32_t node : list)
        Graph().GetNode(node).m_flags =
            static_cast<uint16_t>((Graph().GetNode(node).m_flags | Varn::NODE_CHUNK_BUILDER) &
                                  ~NodeCullerSystem::NODE_CHUNK_FALLEN);

    Varn::User user;
    user.id = "one";
    user.name = "one";
    m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    const int32_t replans = m_listener->replans;
    m_listener->Send(Varn::GetTypeId<NodeCullerSystem>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ClearChunkBuilderMsg(builder)));
    Tarvik::GameplayCallTrace::SetListener(nullptr);
    EXPECT_EQ(1u, sold());
    for (const int32_t node : list)
    {
        EXPECT_EQ(0, Graph().GetNode(node).m_flags & Varn::NODE_CHUNK_BUILDER);
        EXPECT_NE(0, Graph().GetNode(node).m_flags & NodeCullerSystem::NODE_CHUNK_FALLEN);
    }
    EXPECT_EQ(nullptr, Comp(builder));
    EXPECT_EQ(replans + 1, m_listener->replans);
}

TEST_F(ChunkPoolTest, AChunkDropsTheEnemyGroundUnitsOnItAndCrushesTheEnemiesUnderIt)
{
    Level(40);
    const Vec3 centre(20, 20, 1);
    const uint32_t chunk = Object(centre, Culler(CostBit("chunk"), 0, 0));
    SetBounds(chunk, Vec3(1, 1, 1));
    struct Row
    {
        const char* blueprint;
        Vec3 at;
        bool wreck;
        bool dropped;
        bool crushed;
    };
    const Row rows[] = {
        {"enemy_walker", Vec3(20, 20, 3), false, true, true},
        {"friendly_walker", Vec3(20, 21, 3), false, false, false},
        {"enemy_boss", Vec3(21, 20, 3), false, false, false},
        {"enemy_flyer", Vec3(20, 19, 3), false, false, true},
        {"enemy_walker", Vec3(19, 20, 3), true, false, true},
        {"enemy_walker", Vec3(20, 30, 0), false, false, false},
    };
    std::vector<Varn::Entity> units;
    for (const Row& row : rows)
    {
        Varn::Math::Transform transform;
        transform.position = row.at;
        const Varn::Entity unit =
            m_world->CreateRootEntityFromBlueprint(VarnTest::Hash(row.blueprint), transform, 0);
        Tarvik::MovementComp* movement = m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(unit);
        ASSERT_NE(nullptr, movement);
        movement->m_velocity = Vec3(1, 2, 3);
        if (row.wreck)
            movement->m_types = Tarvik::MovementComp::MOVE_WRECK;
        SetBounds(unit.id, Vec3(0.5f, 0.5f, 0.5f));
        units.push_back(unit);
    }
    for (const auto pass : {Tarvik::World::EnginePass::NODE, Tarvik::World::EnginePass::BOUNDS,
                            Tarvik::World::EnginePass::OCTREE})
        m_world->RunEnginePass(pass, 0.0f);
    Varn::EventManager& events = *m_world->GetEventManager();
    events.Clear(101);

    // Standing on it: each enemy ground unit falls as a wreck with its velocity.
    m_culler->DropUnitsOnChunk(chunk);
    std::set<uint32_t> fallen;
    Varn::ForEachEventRecord<Tarvik::WreckRequestRecord>(
        events, 101,
        [&](const Tarvik::WreckRequestRecord& request)
        {
            fallen.insert(request.entity);
            EXPECT_EQ(Vec3(1, 2, 3), Vec3(request.velocity[0], request.velocity[1], request.velocity[2]));
            EXPECT_EQ(0, request.flags);
            EXPECT_FLOAT_EQ(400.0f, request.mass);
            EXPECT_EQ(VarnTest::Hash("wreck_falling_down"), request.material);
        });
    events.Clear(101);
    for (size_t i = 0; i < units.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].dropped, fallen.count(units[i].id) == 1);
        const Tarvik::MovementComp* movement =
            m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(units[i]);
        if (rows[i].dropped)
        {
            EXPECT_EQ(Tarvik::MovementComp::MOVE_WRECK, movement->m_types);
            EXPECT_EQ(Vec3(0, 0, 0), movement->m_velocity);
        }
    }
    // The fall is lethal.
    m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
    m_world->GetHealthManager()->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(units[0]));

    // Under it: every enemy within reach but the boss, as the turret
    // manager's octree of them has them.
    m_world->GetTurretManager()->RebuildTargetOctrees();
    Tarvik::DamageService damage(m_world.get());
    m_culler->CrushUnitsUnderChunk(chunk, damage);
    m_world->GetHealthManager()->Update(0.1f, 0.1f, 0);
    m_world->GetHealthManager()->Events(1);
    for (size_t i = 1; i < units.size(); ++i)
        EXPECT_EQ(rows[i].crushed, !m_world->IsEntityAlive(units[i])) << i;
}

TEST_F(ChunkPoolTest, BigChunksNearARemovedObjectAreCulledAgainAndRememberedOnce)
{
    Level(40);
    Tarvik::SetLogicTime(50.0f);
    struct Row
    {
        Vec3 at;
        uint16_t size;
        bool createOn;
        bool bigChunk;
        bool reculled;
    };
    const Row rows[] = {
        {Vec3(10, 10, 1), 2, false, true, true},   {Vec3(26, 10, 1), 2, false, true, true},
        {Vec3(10, 26, 1), 1, false, true, false},  {Vec3(26, 26, 1), 2, true, true, false},
        {Vec3(18, 30, 1), 2, false, false, false}, {Vec3(38, 38, 1), 2, false, true, false},
    };
    std::vector<uint32_t> chunks;
    for (const Row& row : rows)
    {
        NodeCullerComp culler = Culler(CostBit("chunk"), row.size);
        culler.m_isBigChunk = row.bigChunk;
        culler.m_isCreateOn = row.createOn;
        const uint32_t chunk = Object(row.at, culler);
        SetBounds(chunk, Vec3(1, 1, 1));
        chunks.push_back(chunk);
    }
    for (const auto pass : {Tarvik::World::EnginePass::NODE, Tarvik::World::EnginePass::BOUNDS,
                            Tarvik::World::EnginePass::OCTREE})
        m_world->RunEnginePass(pass, 0.0f);
    Pass();
    std::vector<std::set<int32_t>> before;
    for (const uint32_t chunk : chunks)
    {
        ASSERT_EQ(2, Comp(chunk)->m_cullType);
        ASSERT_FALSE(Owned(chunk).empty());
        before.push_back(Owned(chunk));
    }

    // The removed object stood around (16, 16): the mean of its points.
    const Vec3 points[] = {Vec3(14, 14, 0), Vec3(18, 18, 0)};
    m_culler->RecullBigChunksAround(points, 2);
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        SCOPED_TRACE(i);
        const NodeCullerComp* culler = Comp(chunks[i]);
        if (!rows[i].reculled)
        {
            EXPECT_EQ(2, culler->m_cullType);
            EXPECT_EQ(before[i], Owned(chunks[i]));
            EXPECT_EQ(0u, m_culler->GetRecentBigChunks().count(chunks[i]));
            continue;
        }
        EXPECT_EQ(1, culler->m_cullType);
        EXPECT_FLOAT_EQ(0.25f, culler->m_period);
        EXPECT_FLOAT_EQ(0.0f, culler->m_elapsed);
        EXPECT_TRUE(Owned(chunks[i]).empty());
        ASSERT_EQ(1u, m_culler->GetRecentBigChunks().count(chunks[i]));
        EXPECT_FLOAT_EQ(20.0f, m_culler->GetRecentBigChunks().at(chunks[i]).life);
        EXPECT_EQ(50, m_culler->GetRecentBigChunks().at(chunks[i]).restTime);
    }
    // Culled again after their delay; a second re-cull keeps the first record.
    Pass(0.3f);
    EXPECT_EQ(before[0], Owned(chunks[0]));
    Tarvik::SetLogicTime(55.0f);
    m_culler->RecullBigChunksAround(points, 2);
    EXPECT_EQ(50, m_culler->GetRecentBigChunks().at(chunks[0]).restTime);
    Tarvik::SetLogicTime(0.0f);
}

TEST_F(ChunkPoolTest, BlockingChunksAreDestroyedNearThePathOrAllWithoutOne)
{
    Level(40);
    Tarvik::SetLogicTime(100.0f);
    std::vector<uint32_t> chunks;
    for (const Vec3& at : {Vec3(6, 6, 1), Vec3(34, 34, 1)})
    {
        const uint32_t chunk = Object(at, Culler(0, 0));
        m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(chunk),
                                                     Varn::EntitiesState::TypeIndexOf<NodeCullerComp>());
        // Slow enough to have come to rest, not so still that it leaves the pool.
        Box(chunk, "chunk", at - Vec3(1, 1, 1), at + Vec3(1, 1, 1), Varn::PhysicsObject::CREATE_DYNAMIC)
            ->SetLinearVelocity(Vec3(0.5f, 0, 0));
        SetBounds(chunk, Vec3(1, 1, 1));
        m_culler->AddChunkToCheckPool(chunk);
        chunks.push_back(chunk);
    }
    m_culler->UpdateChecks(0.1f);
    ASSERT_EQ(2u, m_culler->GetCheckPool().size());
    std::vector<std::string> calls;
    Tarvik::GameplayCallTrace::SetListener([&](const Varn::UtfString& call)
                                           { calls.emplace_back(call.c_str()); });
    auto blocked = [&]
    {
        size_t count = 0;
        for (const std::string& call : calls)
            count += call.find("AddDamage") != std::string::npos ? 1 : 0;
        return count;
    };
    // A path far from the second chunk destroys only the first.
    m_culler->DestroyBlockingChunks({Vec3(0, 0, 0), Vec3(10, 0, 0)});
    EXPECT_EQ(1u, blocked());
    EXPECT_EQ(0, m_culler->GetCheckPool().at(chunks[0]).restTime);
    // No path: every chunk that came to rest lately (once each).
    m_culler->DestroyBlockingChunks({});
    EXPECT_EQ(2u, blocked());
    m_culler->DestroyBlockingChunks({});
    Tarvik::GameplayCallTrace::SetListener(nullptr);
    EXPECT_EQ(2u, blocked());
    for (auto chunk : chunks)
        EXPECT_EQ(0, m_culler->GetCheckPool().at(chunk).restTime);
    Tarvik::SetLogicTime(0.0f);
}
} // namespace

namespace
{
// ---- Sample data ----

TEST_F(NodeCullerTest, TheSampleCullerBlueprintBlocksTwoByTwoCells)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *m_maker.GetBlueprints(), VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/misc.ent")));
    Level(40);
    Varn::Math::Transform at;
    at.position = Vec3(20, 20, 0);
    const Varn::Entity culler =
        m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("misc/nav_mesh_culler"), at, 0);
    ASSERT_NE(nullptr, Comp(culler.id));
    EXPECT_EQ(1u, m_culler->GetPendingCull().count(culler.id));
    Pass();
    EXPECT_EQ(2, Comp(culler.id)->m_cullType);
    const std::set<int32_t> expected{NodeAt(18, 18), NodeAt(18, 22), NodeAt(22, 18), NodeAt(22, 22)};
    EXPECT_EQ(expected, Owned(culler.id));
    for (const int32_t node : expected)
        EXPECT_EQ(CostBit("nav_blocker"), Graph().GetNode(node).m_costTag);

    const Varn::Entity chunk = m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("misc/chunk"), at, 0);
    Varn::PhysicsObject* body = m_physics->GetObject(chunk.id);
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(Varn::Physics::GroupIdFromName(Varn::UtfString("chunk")), body->GetGroupId());
}

// The effects a collapsing builder leaves where it sells a ground or an air
// tower are blueprints of the sample's data.
TEST_F(NodeCullerTest, TheTowerDestroyedEffectsAreSampleBlueprints)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *m_maker.GetBlueprints(), VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/effects.ent")));
    for (const char* effect : {"effects/misc/tower_ground_destroyed", "effects/misc/tower_air_destroyed"})
    {
        const Varn::EntityBlueprint* blueprint = m_maker.GetBlueprints()->Find(effect);
        ASSERT_NE(nullptr, blueprint) << effect;
        EXPECT_NE(nullptr, blueprint->FindComponent<Tarvik::LifeTimeComp>()) << effect << " ends by itself";
    }
}

TEST_F(NodeCullerTest, ScriptsPutACullerUnderAnEntityThatWaitsASecond)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *m_maker.GetBlueprints(), VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/misc.ent")));
    Level(40);
    Varn::IntrusivePtr<Tarvik::EntityService> service(new Tarvik::EntityService(m_world.get()));
    m_router->RegisterNode(service.get());
    const uint32_t entity = Object(Vec3(12, 28, 0), Culler(0, 0, 0));
    const uint32_t culler = service->CullNavMeshUnderEntity(entity, 10.0f);
    ASSERT_NE(Varn::Entity::INVALID_ID, culler);
    const Varn::Node* node = m_world->GetNode(Varn::Entity(culler));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(Vec3(12, 28, 0), node->GetPosition());
    EXPECT_EQ(Vec3(10, 10, 4), node->GetDerivedScale());
    ASSERT_NE(nullptr, Comp(culler));
    EXPECT_FLOAT_EQ(1.0f, Comp(culler)->m_period);
    EXPECT_EQ(1u, m_culler->GetPendingCull().count(culler));
    // Not before its second has passed.
    Pass(0.5f);
    EXPECT_TRUE(Owned(culler).empty());
    Pass(0.6f);
    EXPECT_EQ((std::set<int32_t>{NodeAt(10, 26), NodeAt(10, 30), NodeAt(14, 26), NodeAt(14, 30)}),
              Owned(culler));
    // A size that is no number makes nothing.
    EXPECT_EQ(Varn::Entity::INVALID_ID, service->CullNavMeshUnderEntity(entity, std::nanf("")));
    m_router->UnregisterNode(service.get());
}
} // namespace
