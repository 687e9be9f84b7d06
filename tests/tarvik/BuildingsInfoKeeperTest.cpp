// labels: unit
// The buildings keeper on a 4-unit lattice over solid ground: fence
// footprints of several lengths, the connect and disconnect queues (a tower
// built on a fence splits it, a sold tower's fences go with one re-plan, a
// request for a vanished tower takes its preview along), wall nodes and the
// wall pieces, the spot cleared under a build, the reservations around drop
// points and the debug switches.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/GridLattice.h"
#include "tarvik/TowerTestSupport.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/app/console/Console.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace
{
using namespace TowerTest;
using Tarvik::BuildingsInfoKeeper;

constexpr int32_t SIDE = 16;
constexpr uint16_t RESERVED = 0x0080;

const char* const FENCE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "misc/laser_fence"
	NodeCullerComp
	{
		cost_type "laser_fence"
	}
}
EntityBlueprint
{
	name "misc/laser_fence_connector_straight"
	NodeCullerComp
	{
		cost_type "laser_fence"
	}
}
EntityBlueprint
{
	name "misc/laser_fence_connector_diagonal"
	NodeCullerComp
	{
		cost_type "laser_fence"
	}
}
EntityBlueprint
{
	name "misc/rubble"
	NodeCullerComp
	{
		can_build "1"
	}
}
EntityBlueprint
{
	name "misc/rock"
	NodeCullerComp
	{
		can_build "0"
	}
}
)";

class BuildingsInfoKeeperTest : public TowerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), FENCE_BLUEPRINTS));
        TowerFixture::SetUp();
        Lattice([](int32_t, int32_t) { return 0.0f; });
        m_router->RegisterNode(&m_paths);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_paths);
        m_world->GetGrid()->DestroyGraph();
        TowerFixture::TearDown();
    }
    void Lattice(const VarnTest::GridLattice::HeightFunction& height, int32_t side = SIDE)
    {
        m_world->GetGrid()->DestroyGraph();
        VarnTest::GridLattice(side, 4).Load(*m_world, height);
    }
    static float At(int32_t k) { return 4.0f * static_cast<float>(k) + 2.0f; }
    static Vec3 Cell(int32_t i, int32_t j) { return Vec3(At(i), At(j), 0.0f); }
    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    BuildingsInfoKeeper& Keeper() { return m_towers->GetBuildingsInfoKeeper(); }
    uint32_t Entity(const char* blueprint, const Vec3& at = Vec3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(VarnTest::Hash(blueprint), transform, 0).id;
    }
    // A static box of the group between the corners, for the entity.
    void Box(uint32_t entity, const char* group, const Vec3& low, const Vec3& high)
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        const Vec3 size = high - low;
        ASSERT_NE(nullptr, physics.CreateObject(entity, PhysicsTest::MakeBox(size.x, size.y, size.z),
                                                Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                                                Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), (low + high) * 0.5f,
                                                Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
    }
    void Ground() { Box(NextBoxId(), "world", Vec3(-10, -10, -2), Vec3(80, 80, 0)); }
    // Ids for static boxes that stand for no entity of the world.
    uint32_t NextBoxId() { return m_nextBox++; }
    // A ready tower standing on the lattice node, its cell taken.
    uint32_t Tower(int32_t i, int32_t j)
    {
        const uint32_t tower = MakeTower(Cell(i, j));
        Script(tower);
        RunOut(tower);
        Varn::NodeCullerComp* culler =
            m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(tower));
        culler->m_costTypes = Tarvik::NavigationCostTypeBit("tower");
        Graph().SetNodeObstacle(Graph().FindNodeAt(Cell(i, j)).m_index, culler->m_costTypes, tower);
        Forget();
        return tower;
    }
    Varn::IntrusivePtr<Tarvik::ConnectTowersMsg> Connect(uint32_t a, uint32_t b)
    {
        Varn::IntrusivePtr<Tarvik::ConnectTowersMsg> message(new Tarvik::ConnectTowersMsg());
        message->m_firstBuilding = a;
        message->m_secondBuilding = b;
        message->m_previewLaser = Varn::Entity::INVALID_ID;
        Keeper().QueueConnect(message);
        return message;
    }
    uint32_t FenceOf(uint32_t tower, uint32_t partner)
    {
        uint32_t fence = Varn::Entity::INVALID_ID;
        return Record(tower).FindFence(partner, fence) == BuildingsInfoKeeper::CONNECTION_ESTABLISHED
                   ? fence
                   : Varn::Entity::INVALID_ID;
    }
    // The cells of row j from column i0 to i1: '.' not the fence's, 'F' its
    // "laser_fence" cost, 'b' its body's.
    std::string Row(uint32_t fence, int32_t j, int32_t i0, int32_t i1)
    {
        std::string cells;
        for (int32_t i = i0; i <= i1; ++i)
        {
            const Varn::GraphNode& node = Graph().FindNodeAt(Cell(i, j));
            cells += node.m_obstacleEntity != fence                                   ? '.'
                     : node.m_costTag == Tarvik::NavigationCostTypeBit("laser_fence") ? 'F'
                     : node.m_costTag == Tarvik::LASER_FENCE_MASK_BIT                 ? 'b'
                                                                                      : '?';
        }
        return cells;
    }
    int32_t UpdateAllPaths()
    {
        m_router->Update(0.0f);
        const int32_t count = m_paths.count;
        m_paths.count = 0;
        return count;
    }

    struct PathCounter : Varn::Cms::Node
    {
        PathCounter()
        {
            RegisterHandler(Varn::GetTypeId<Tarvik::UpdateAllPathsMsg>(),
                            [this](Varn::Cms::Message&) { ++count; });
        }
        int32_t count = 0;
    } m_paths;
    uint32_t m_nextBox = 60000;
};

TEST_F(BuildingsInfoKeeperTest, FootprintsTakeTheMiddleCellsAsFenceAndTheRestAsBody)
{
    struct Case
    {
        const char* name;
        float cells; // the fence's length in cells, from the centre of column 1
        int32_t offset;
        const char* row; // columns 0 to 8 of the fence's row
    };
    const Case cases[] = {
        {"two cells between towers: only the middle", 2.0f, 1, "..F......"},
        {"five cells between towers", 5.0f, 1, "..bFFb..."},
        {"six cells between towers", 6.0f, 1, "..bFFFb.."},
        {"a wall fence of 0.6 cells takes two cells from each end", 0.6f, 0, "bbb......"},
        {"a wall fence of two cells", 2.0f, 0, ".bbb....."},
    };
    int32_t row = 2;
    for (const Case& c : cases)
    {
        const uint32_t fence = Entity("misc/laser_fence");
        const Vec3 start = Cell(1, row);
        Keeper().BlockFenceNodes(fence, start, start + Vec3(4.0f * c.cells, 0, 0), c.offset, false);
        EXPECT_EQ(c.row, Row(fence, row, 0, 8)) << c.name;
        const Varn::NodeCullerComp* culler =
            m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(fence));
        EXPECT_TRUE(culler->m_manual) << c.name;
        row += 2;
    }
}

TEST_F(BuildingsInfoKeeperTest, AFenceSkipsACellFarAboveItsLineAndKeepsTowersAndOtherFences)
{
    Lattice([](int32_t i, int32_t) { return i == 3 ? 4.5f : 0.0f; });
    const uint32_t other = Entity("misc/laser_fence");
    Graph().SetNodeObstacle(Graph().FindNodeAt(Cell(5, 2)).m_index, Tarvik::LASER_FENCE_MASK_BIT, other);
    const uint32_t fence = Entity("misc/laser_fence");
    Keeper().BlockFenceNodes(fence, Cell(1, 2), Cell(7, 2), 1, false);
    EXPECT_EQ("..b.F.b..", Row(fence, 2, 0, 8));
    EXPECT_EQ(other, Graph().FindNodeAt(Cell(5, 2)).m_obstacleEntity);
}

TEST_F(BuildingsInfoKeeperTest, AFenceOverManyMoreNodesThanTheCullerListHoldsTakesThemAll)
{
    Lattice([](int32_t, int32_t) { return 0.0f; }, 140);
    const uint32_t fence = Entity("misc/laser_fence");
    Keeper().BlockFenceNodes(fence, Cell(1, 1), Cell(136, 1), 0, false);
    const Varn::NodeCullerComp* culler =
        m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(fence));
    size_t listed = 0;
    while (listed < culler->m_nodes.size() && culler->m_nodes[listed] != Varn::NodeCullerComp::NO_NODE)
        ++listed;
    EXPECT_EQ(136u, listed);
    for (int32_t i = 1; i <= 136; ++i)
        ASSERT_EQ(fence, Graph().FindNodeAt(Cell(i, 1)).m_obstacleEntity) << i;
}

TEST_F(BuildingsInfoKeeperTest, ConnectingMarksTheFenceOnceAndATowerBuiltOnItSplitsIt)
{
    Ground();
    // Two columns off the lattice's edge: no wall beside either tower.
    const uint32_t a = Tower(2, 4);
    const uint32_t b = Tower(8, 4);
    Connect(a, b);
    Connect(a, b);
    Keeper().Update(0.0f);
    const uint32_t fence = FenceOf(a, b);
    ASSERT_NE(Varn::Entity::INVALID_ID, fence);
    EXPECT_EQ(fence, FenceOf(b, a));
    EXPECT_TRUE(Keeper().GetConnectQueue().empty()) << "the second request finds them joined";
    EXPECT_EQ(1u, Record(a).GetFences().size());
    EXPECT_EQ("...bFFFb..", Row(fence, 4, 0, 9));
    EXPECT_EQ(1, UpdateAllPaths());
    const Tarvik::LaserFenceComp* record = m_towers->GetLaserFence(fence);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->m_offset);
    EXPECT_FALSE(record->m_beacon);

    // A tower on the fence's middle: the fence goes, the tower joins both ends.
    const uint32_t c = MakeTower(Cell(5, 4));
    Script(c);
    RunOut(c);
    Keeper().Update(0.0f);
    EXPECT_EQ(Varn::Entity::INVALID_ID, FenceOf(a, b));
    EXPECT_NE(Varn::Entity::INVALID_ID, FenceOf(c, a));
    EXPECT_NE(Varn::Entity::INVALID_ID, FenceOf(c, b));
    EXPECT_NE(FenceOf(c, a), FenceOf(c, b));
    EXPECT_EQ("..........", Row(fence, 4, 0, 9)) << "the old fence freed its cells";
}

TEST_F(BuildingsInfoKeeperTest, ASoldTowerTakesBothFencesDownWithOneReplan)
{
    Ground();
    const uint32_t west = Tower(2, 4);
    const uint32_t middle = Tower(5, 4);
    const uint32_t east = Tower(8, 4);
    Connect(middle, west);
    Connect(middle, east);
    Keeper().Update(0.0f);
    const uint32_t first = FenceOf(middle, west);
    const uint32_t second = FenceOf(middle, east);
    ASSERT_NE(Varn::Entity::INVALID_ID, first);
    ASSERT_NE(Varn::Entity::INVALID_ID, second);
    UpdateAllPaths();
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    ASSERT_NE(nullptr, proxies);
    for (const uint32_t fence : {first, second})
        if (proxies->GetRenderableProxy(Varn::Entity(fence)) == nullptr)
            proxies->CreateMeshProxy(Varn::Entity(fence), Varn::IdString("meshes/misc/laser_fence.mesh"));
    const auto alpha = [proxies](uint32_t fence)
    {
        uint32_t count = 0;
        const Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(fence));
        const float* value =
            proxy != nullptr ? proxy->GetCustomParams().Find(0xFF, Varn::IdString("cAlpha").GetValue(), count)
                             : nullptr;
        return value != nullptr ? *value : -1.0f;
    };

    Keeper().RemoveTowerFences(middle);
    EXPECT_EQ(1, UpdateAllPaths());
    EXPECT_TRUE(Record(middle).GetFences().empty());
    EXPECT_TRUE(Record(west).GetFences().empty());
    EXPECT_TRUE(Record(east).GetFences().empty());
    EXPECT_EQ("..........", Row(first, 4, 0, 9));
    EXPECT_EQ("..........", Row(second, 4, 0, 9));

    // Both beams fade out over the 0.3 s their entities have left.
    Varn::AffectorManager& affectors = *m_world->GetAffectorManager();
    affectors.Update(0.15f, *m_world);
    for (const uint32_t fence : {first, second})
        EXPECT_NEAR(0.5f, alpha(fence), 0.01f) << "half way";
    affectors.Update(0.2f, *m_world);
    for (const uint32_t fence : {first, second})
    {
        EXPECT_EQ(0.0f, alpha(fence)) << "gone";
        const Varn::AffectorManager::EntityAffectorList* list = affectors.FindEntityAffectors(Varn::Entity(fence));
        EXPECT_TRUE(list == nullptr || list->empty()) << "the fade ends with the fence";
    }
}

// A tower shot down: the killing hit's destroy request removes it, its
// fence goes at both ends and frees its cells, and the paths are planned
// again once, round the gap.
TEST_F(BuildingsInfoKeeperTest, ATowerShotDownTakesItsFenceDownAndThePathsAreReplanned)
{
    Ground();
    const uint32_t west = Tower(2, 4);
    const uint32_t east = Tower(8, 4);
    Connect(west, east);
    Keeper().Update(0.0f);
    const uint32_t fence = FenceOf(west, east);
    ASSERT_NE(Varn::Entity::INVALID_ID, fence);
    ASSERT_EQ("...bFFFb..", Row(fence, 4, 0, 9));
    UpdateAllPaths();

    Tarvik::HealthManager& health = *m_world->GetHealthManager();
    ASSERT_NE(nullptr, m_world->FindHealth(Varn::Entity(west)));
    health.QueueDamage(west, 1000.0f, Varn::IdString("default"));
    const float dt = 1.0f / 30.0f;
    health.Update(dt, dt, 0);
    health.Events(1);
    // The world publishes the destroyed entity; the tower manager reads it.
    m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    m_towers->Events(0);

    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(west)));
    EXPECT_EQ(nullptr, m_towers->GetTower(west));
    EXPECT_TRUE(Record(east).GetFences().empty());
    EXPECT_EQ("..........", Row(fence, 4, 0, 9));
    EXPECT_EQ(1, UpdateAllPaths());
}

TEST_F(BuildingsInfoKeeperTest, APendingRequestShowsAPreviewThatGoesWithTheRequest)
{
    // No ground under the lattice: a fence over 10 long cannot stand.
    const uint32_t a = Tower(1, 4);
    const uint32_t b = Tower(7, 4);
    Connect(a, b);
    Keeper().Update(0.0f);
    ASSERT_EQ(1u, Keeper().GetConnectQueue().size());
    const uint32_t preview = Keeper().GetConnectQueue()[0]->m_previewLaser;
    ASSERT_NE(Varn::Entity::INVALID_ID, preview);
    uint32_t fence = 0;
    EXPECT_EQ(BuildingsInfoKeeper::CONNECTION_BEING_BUILT, Record(a).FindFence(b, fence));
    EXPECT_EQ(preview, fence);
    // Waiting is not being joined: the request stays until the fence stands.
    Keeper().Update(0.0f);
    ASSERT_EQ(1u, Keeper().GetConnectQueue().size());
    Ground();
    Keeper().Update(0.0f);
    EXPECT_TRUE(Keeper().GetConnectQueue().empty());
    EXPECT_NE(Varn::Entity::INVALID_ID, FenceOf(a, b));
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(preview)));

    // A partner without a tower record can never be joined; its preview goes.
    const uint32_t plain = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    const Varn::IntrusivePtr<Tarvik::ConnectTowersMsg> lost = Connect(a, plain);
    Keeper().Update(0.0f);
    EXPECT_TRUE(Keeper().GetConnectQueue().empty());
    ASSERT_EQ(1u, lost->m_status);
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(lost->m_previewLaser)));
    EXPECT_EQ(BuildingsInfoKeeper::CONNECTION_NONE, Record(a).FindFence(plain, fence));
}

TEST_F(BuildingsInfoKeeperTest, WallNodesAndTheWallNodeChosenBesideATower)
{
    // Column 5 is missing from the lattice: a straight wall.
    Lattice([](int32_t i, int32_t) { return i == 5 ? NAN : 0.0f; });
    const int32_t inner = Graph().FindNodeAt(Cell(2, 6)).m_index;
    EXPECT_FALSE(Keeper().IsWallNode(inner)) << "four edges, free diagonals";
    EXPECT_TRUE(Keeper().IsWallNode(Graph().FindNodeAt(Cell(4, 6)).m_index));
    Graph().RemoveEdge(inner, Graph().FindNodeAt(Cell(2, 7)).m_index);
    EXPECT_TRUE(Keeper().IsWallNode(inner)) << "three edges";
    EXPECT_FALSE(Keeper().IsWallNode(-1));

    bool touches = false;
    EXPECT_EQ(Graph().FindNodeAt(Cell(4, 10)).m_index,
              Keeper().FindWallNode(Cell(3, 10), Vec3(0, 0, 0), touches))
        << "three in a row: the nearest";
    EXPECT_FALSE(touches);
    EXPECT_EQ(-1, Keeper().FindWallNode(Cell(4, 10), Vec3(0, 0, 0), touches));
    EXPECT_TRUE(touches) << "the tower's own cell lies against the wall";

    // One node missing at (5, 7): two candidates beside (3, 6), an L; the farthest.
    Lattice([](int32_t i, int32_t j) { return i == 5 && j == 7 ? NAN : 0.0f; });
    touches = false;
    EXPECT_EQ(Graph().FindNodeAt(Cell(4, 7)).m_index,
              Keeper().FindWallNode(Cell(3, 6), Vec3(0, 0, 0), touches));
    // Aimed along +x the candidate on the line wins.
    EXPECT_EQ(Graph().FindNodeAt(Cell(4, 6)).m_index,
              Keeper().FindWallNode(Cell(3, 6), Vec3(1, 0, 0), touches));
}

TEST_F(BuildingsInfoKeeperTest, ATowerBesideAWallGetsOneConnectorAndOneFenceToIt)
{
    Lattice([](int32_t i, int32_t) { return i == 5 ? NAN : 0.0f; });
    Ground();
    Box(NextBoxId(), "world", Vec3(20, -10, 0), Vec3(24, 80, 6));
    const uint32_t tower = Tower(3, 8);
    EXPECT_FALSE(Keeper().HasWallFence(tower));
    EXPECT_TRUE(Keeper().ConnectToWall(tower, Vec3(0, 0, 0)));
    EXPECT_TRUE(Keeper().HasWallFence(tower));
    ASSERT_EQ(2u, Record(tower).GetFences().size()) << "the connector and the fence";
    const uint32_t connector = Record(tower).GetFences()[0].m_fenceEnt;
    const uint32_t fence = Record(tower).GetFences()[1].m_fenceEnt;
    const Tarvik::LaserFenceComp* wall = m_towers->GetLaserFence(fence);
    ASSERT_NE(nullptr, wall);
    EXPECT_TRUE(wall->m_beacon);
    EXPECT_EQ(Varn::Entity::INVALID_ID, wall->m_tower2);
    EXPECT_NEAR(20.0f, wall->m_endTo.x, 1e-3f) << "the wall's face";
    EXPECT_EQ(connector, Graph().FindNodeAt(Cell(4, 8)).m_obstacleEntity);
    EXPECT_FALSE(Keeper().ConnectToWall(tower, Vec3(0, 0, 0))) << "one wall fence per tower";
    EXPECT_EQ(2u, Record(tower).GetFences().size());
}

TEST_F(BuildingsInfoKeeperTest, TheFenceConnectorSiteIsTheWallConnectionTheFenceWouldBring)
{
    // Column 5 is missing, its wall's face at x = 20.
    Lattice([](int32_t i, int32_t) { return i == 5 ? NAN : 0.0f; });
    Ground();
    Box(NextBoxId(), "world", Vec3(20, -10, 0), Vec3(24, 80, 6));
    const uint32_t beside = Tower(3, 8);
    const uint32_t against = Tower(4, 2);
    const uint32_t open = Tower(2, 12);
    const Vec3 west(-1, 0, 0);

    // A fence leaving westwards: the connector on the wall node east of the
    // tower, the stub from there to the wall's face.
    Tarvik::FenceConnectorSite site = Keeper().FindFenceConnector(beside, west);
    EXPECT_TRUE(site.found);
    EXPECT_TRUE(site.connectorNeeded);
    EXPECT_NEAR(At(4), site.point.x, 1e-4f);
    EXPECT_NEAR(At(8), site.point.y, 1e-4f);
    EXPECT_NEAR(4.0f, site.distance, 1e-4f);
    EXPECT_TRUE(site.stubNeeded);
    EXPECT_NEAR(20.0f, site.stubEnd.x, 1e-3f);

    // A tower on the wall node itself: no connector, the stub alone.
    site = Keeper().FindFenceConnector(against, west);
    EXPECT_FALSE(site.found);
    EXPECT_FALSE(site.connectorNeeded);
    EXPECT_EQ(FLT_MAX, site.distance);
    EXPECT_TRUE(site.stubNeeded);
    EXPECT_NEAR(20.0f, site.stubEnd.x, 1e-3f);
    // Its fence leaving eastwards looks west, where no wall stands.
    EXPECT_FALSE(Keeper().FindFenceConnector(against, Vec3(1, 0, 0)).stubNeeded);

    site = Keeper().FindFenceConnector(open, west);
    EXPECT_FALSE(site.found || site.stubNeeded) << "no wall in reach";

    // What the keeper then builds stands on the answered node; a tower with
    // its wall fence gets no second one, and no preview of one.
    ASSERT_TRUE(Keeper().ConnectToWall(beside, west * -1.0f));
    EXPECT_EQ(Record(beside).GetFences()[0].m_fenceEnt, Graph().FindNodeAt(Cell(4, 8)).m_obstacleEntity);
    site = Keeper().FindFenceConnector(beside, west);
    EXPECT_FALSE(site.found || site.stubNeeded);
    EXPECT_EQ(Tarvik::FenceConnectorSite().distance, Keeper().FindFenceConnector(9999, west).distance)
        << "an entity without a node";
}

TEST_F(BuildingsInfoKeeperTest, TheWallSearchReachesTwoAndAHalfCells)
{
    Vec3 point;
    EXPECT_FALSE(Keeper().FindWallAnchor(Cell(3, 3), Vec3(0, 0, 0), point));
    Box(NextBoxId(), "world", Vec3(At(3) + 9.9f, 0, 0), Vec3(At(3) + 12.0f, 30, 6));
    ASSERT_TRUE(Keeper().FindWallAnchor(Cell(3, 3), Vec3(0, 0, 0), point));
    EXPECT_NEAR(At(3) + 9.9f, point.x, 1e-3f);
    EXPECT_EQ(0.0f, point.z) << "at the tower's height";
    EXPECT_FALSE(Keeper().FindWallAnchor(Cell(3, 3), Vec3(-1, 0, 0), point)) << "only along the direction";
    Box(NextBoxId(), "world", Vec3(0, At(5) + 10.5f, 0), Vec3(30, At(5) + 12, 6));
    EXPECT_FALSE(Keeper().FindWallAnchor(Cell(5, 5), Vec3(0, 1, 0), point)) << "beyond the reach";
}

TEST_F(BuildingsInfoKeeperTest, ClearingASpotDestroysOnlyWhatMayBeBuiltOver)
{
    Tarvik::HealthManager& health = *m_world->GetHealthManager();
    const auto damaged = [&health](uint32_t entity)
    {
        for (const Tarvik::DamageInstance* record : health.GetHealthMemMgr().GetPendingDamage())
            if (record->m_target.id == entity)
                return true;
        return false;
    };
    const uint32_t rubble = Entity("misc/rubble", Cell(2, 2));
    const uint32_t rock = Entity("misc/rock", Cell(4, 2));
    Graph().SetNodeObstacle(Graph().FindNodeAt(Cell(2, 2)).m_index, 0, rubble);
    Graph().SetNodeObstacle(Graph().FindNodeAt(Cell(4, 2)).m_index, 0, rock);
    // A destructible found by the sweep from above, not standing on a node.
    const uint32_t crate = Entity("misc/rubble", Cell(6, 2));
    Box(crate, "destructible", Cell(6, 2) + Vec3(-1, -1, 0), Cell(6, 2) + Vec3(1, 1, 2));
    for (const int32_t i : {2, 4, 6})
        Keeper().ClearSpot(Cell(i, 2));
    EXPECT_TRUE(damaged(rubble));
    EXPECT_FALSE(damaged(rock));
    EXPECT_TRUE(damaged(crate));
    // Never a tower.
    const uint32_t tower = Tower(8, 2);
    Keeper().ClearSpot(Cell(8, 2));
    EXPECT_FALSE(damaged(tower));
}

TEST_F(BuildingsInfoKeeperTest, ReservationsReleaseOnlyWhatTheyMarked)
{
    const uint32_t drop = Entity("misc/rock", Cell(7, 7));
    // A footprint already reserved inside the disc stays reserved.
    Graph().FindNodeAt(Cell(8, 7)).m_flags |= RESERVED;
    m_router->SendNow(Varn::Cms::INVALID_NODE_ID, Varn::GetTypeId<BuildingsInfoKeeper>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ReserveGridAroundEntityMsg(drop)));
    int32_t inside = 0;
    for (int32_t i = 0; i < SIDE; ++i)
        for (int32_t j = 0; j < SIDE; ++j)
        {
            const float d = std::hypot(At(i) - At(7), At(j) - At(7));
            const bool reserved = (Graph().FindNodeAt(Cell(i, j)).m_flags & RESERVED) != 0;
            EXPECT_EQ(d <= 13.0f || (i == 8 && j == 7), reserved) << i << "," << j;
            inside += d <= 13.0f ? 1 : 0;
        }
    ASSERT_EQ(1u, Keeper().GetReservedAroundEntity().size());
    EXPECT_EQ(static_cast<size_t>(inside - 1), Keeper().GetReservedAroundEntity().begin()->second.size());

    // A second request for the entity changes nothing, even after it moved.
    m_world->GetNode(Varn::Entity(drop))->SetPosition(Cell(2, 2));
    m_world->GetNode(Varn::Entity(drop))->Update();
    m_router->SendNow(Varn::Cms::INVALID_NODE_ID, Varn::GetTypeId<BuildingsInfoKeeper>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ReserveGridAroundEntityMsg(drop)));
    EXPECT_EQ(0, Graph().FindNodeAt(Cell(2, 2)).m_flags & RESERVED);

    for (int32_t twice = 0; twice < 2; ++twice)
        m_router->SendNow(
            Varn::Cms::INVALID_NODE_ID, Varn::GetTypeId<BuildingsInfoKeeper>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::UnReserveAllGridAroundEntitiesMsg()));
    EXPECT_TRUE(Keeper().GetReservedAroundEntity().empty());
    EXPECT_EQ(0, Graph().FindNodeAt(Cell(7, 7)).m_flags & RESERVED);
    EXPECT_EQ(RESERVED, Graph().FindNodeAt(Cell(8, 7)).m_flags & RESERVED);
}

TEST_F(BuildingsInfoKeeperTest, TheDebugSwitchesAreOnOnlyForOne)
{
    Varn::Console& console = Varn::Console::Instance();
    const struct
    {
        const char* line;
        bool wall;
        bool fence;
    } cases[] = {
        {"show_debug_wall_connection 1", true, false},
        {"show_debug_laser_fence_connection 1", true, true},
        {"show_debug_wall_connection 01", false, true},
        {"show_debug_laser_fence_connection 10", false, false},
    };
    for (const auto& c : cases)
    {
        console.Execute(Varn::UtfString(c.line));
        EXPECT_EQ(c.wall, Keeper().IsShowingWallConnection()) << c.line;
        EXPECT_EQ(c.fence, Keeper().IsShowingLaserFenceConnection()) << c.line;
    }
}
} // namespace
