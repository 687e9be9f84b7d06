// labels: unit
// Towers' influence over the navigation graph of a physics level: the cells a
// stamp reaches (walls, holes, blocking flags), the creation and removal
// delays, the cells' schedulers, and the tiles the cells show (family, edge,
// glow, slope) with what they tell the things standing on them.
#include <gtest/gtest.h>

#include "engine/NavLevelFixtures.h"
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/BehaviourProbes.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/tower/InfluenceCell.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/OgreFileCheck.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/skeleton/SkeletonLoader.h"
#include "varn/math/Transform.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::InfluenceCell;
using Tarvik::InfluenceMap;
using Tarvik::InfluenceTileBlueprint;
using V3 = Varn::Math::Vector3<float>;
using VarnTest::Hash;

// A unit box: puts an entity made from a blueprint into the entity octree.
const char* const UNIT_BOX = R"(
	LocalAabbComp
	{
		local_aabb
		{
			min
			{
				x "-0.5"
				y "-0.5"
				z "-0.5"
			}
			max
			{
				x "0.5"
				y "0.5"
				z "0.5"
			}
		}
	}
)";

// The tile blueprints; with a skeleton name the animated ones carry it.
std::string InfluenceBlueprints(const char* skeleton = nullptr)
{
    std::string text = R"(
EntityBlueprint
{
	name "influence_tower"
	CreepCreatorComp
	{
		radius "3"
	}
}
EntityBlueprint
{
	name "pebble"
	TypeComp
	{
		type "prop_very_small"
	}
)" + std::string(UNIT_BOX) + R"(
}
EntityBlueprint
{
	name "hard_pebble"
	TypeComp
	{
		type "prop_very_small"
	}
	HealthComp
	{
		health "5"
		max_health "5"
	}
)" + std::string(UNIT_BOX) + R"(
}
EntityBlueprint
{
	name "crate"
	TypeComp
	{
		type "prop_big"
	}
)" + std::string(UNIT_BOX) + R"(
}
EntityBlueprint
{
	name "watcher"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
			}
		}
	}
)" + std::string(UNIT_BOX) + R"(
}
)";
    for (const char* family : {"A", "B"})
        for (const char* kind : {"", "_edge1", "_edge2", "_edge3"})
            for (const char* still : {"", "_static"})
            {
                text += std::string("EntityBlueprint\n{\n\tname \"influence/influence_brick_") + family + kind +
                        still + "\"\n\tRenderableDescComp\n\t{\n\t\tmesh \"test_brick.mesh\"\n\t}\n";
                if (skeleton != nullptr && *still == '\0')
                    text += std::string("\tSkeletonDescComp\n\t{\n\t\tname \"") + skeleton + "\"\n\t}\n";
                text += "}\n";
            }
    return text;
}

// The world (physics, grid, router with the entity system) on a level built
// in the world's own physics scene.
class InfluenceTest : public NavLevel::NavLevelFixture
{
protected:
    void SetUp() override
    {
        NavLevel::NavLevelFixture::SetUp();
        VarnTest::RegisterBehaviourProbes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), Blueprints()));
        m_world = m_maker.Make();
        physics = m_world->GetPhysics();
        m_map = std::make_unique<InfluenceMap>(m_world.get());
        m_world->SetInfluenceMap(m_map.get());
        m_entities = new Tarvik::EntitySystem(m_world.get());
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(m_entities.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_entities.get());
        m_router->UnregisterNode(m_world.get());
        m_world->SetInfluenceMap(nullptr);
        m_map.reset();
        m_world->GetGrid()->DestroyGraph();
        m_entities = nullptr;
        m_world = nullptr;
        NavLevel::NavLevelFixture::TearDown();
    }

    virtual std::string Blueprints() { return InfluenceBlueprints(); }

    // The sampled node layer of the level in the world's grid.
    void SampleLevel()
    {
        Varn::SparseGraph empty(false, static_cast<int16_t>(NavLevel::CELL));
        Varn::MemoryStream stream;
        ASSERT_TRUE(empty.Save(stream));
        stream.Seek(0, 0);
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, physics.get(), groups, manager.get()));
        m_world->GetGrid()->SampleSurface();
    }
    Varn::SparseGraph& WorldGraph() const { return *m_world->GetGrid()->GetGraph(); }
    int32_t NodeIndex(float x, float y, float z = 0.0f) const
    {
        return WorldGraph().FindNearestNodeInColumn(static_cast<int32_t>(x - 2), static_cast<int32_t>(y - 2), 1.0f,
                                                    V3(x, y, z));
    }
    uint32_t Tower(float x, float y, uint32_t radius, float createStep = 0.5f, float removeStep = 0.5f,
                   uint32_t emissive = 2, uint32_t energy = 1)
    {
        Varn::Math::Transform at;
        at.position = V3(x, y, 0.0f);
        const Varn::Entity tower = m_world->CreateRootEntityFromBlueprint(Hash("influence_tower"), at, 0);
        Tarvik::CreepCreatorComp* creep = m_world->GetEntitiesState()->Get<Tarvik::CreepCreatorComp>(tower);
        EXPECT_NE(nullptr, creep);
        if (creep != nullptr)
        {
            creep->m_radius = radius;
            creep->m_creationTimeStep = createStep;
            creep->m_removeTimeStep = removeStep;
            creep->m_emissiveRadius = emissive;
            creep->m_energyRadius = energy;
        }
        return tower.id;
    }
    Varn::Entity Spawn(const char* blueprint, const V3& position)
    {
        Varn::Math::Transform at;
        at.position = position;
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), at, 0);
    }
    InfluenceCell* CellAt(float x, float y) const { return m_map->FindCell(NodeIndex(x, y)); }
    // The delays of the cell's queued tasks, in queue order.
    std::vector<float> Delays(float x, float y) const
    {
        std::vector<float> delays;
        if (const InfluenceCell* cell = CellAt(x, y))
            for (const auto& task : cell->m_scheduler->GetTasks())
                delays.push_back(task->m_delay);
        return delays;
    }
    void Frame(float dt)
    {
        m_map->Update(dt);
        m_router->Update(dt);
    }
    void Frames(int count, float dt = 0.25f)
    {
        for (int i = 0; i < count; ++i)
            Frame(dt);
    }
    bool Influenced(float x, float y) const
    {
        return (WorldGraph().GetNode(NodeIndex(x, y)).m_flags & Tarvik::NODE_INFLUENCED) != 0;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<InfluenceMap> m_map;
    Varn::IntrusivePtr<Tarvik::EntitySystem> m_entities;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
};

// ---- Stamps ----

TEST_F(InfluenceTest, AStampReachesOnlyCellsConnectedToTheTowerAroundWallsAndHoles)
{
    // A floor with a world-blocker wall one cell thick along y = 18 and a
    // hole at (26, 6).
    Slab(Varn::Grid::GROUP_WORLD, 0, 0, 40, 4, 0);
    Slab(Varn::Grid::GROUP_WORLD, 0, 4, 24, 8, 0);
    Slab(Varn::Grid::GROUP_WORLD, 28, 4, 40, 8, 0);
    Slab(Varn::Grid::GROUP_WORLD, 0, 8, 40, 40, 0);
    Slab(Varn::Grid::GROUP_WORLD_BLOCKER, 0, 16, 40, 20, 8.0f, 8.0f);
    SampleLevel();
    ASSERT_GE(NodeIndex(18, 22), 0);
    ASSERT_LT(NodeIndex(26, 6), 0);

    const uint32_t tower = Tower(22, 10, 3);
    m_map->CreateInfluence(tower);
    const Tarvik::InfluenceStamp* stamp = m_map->FindStamp(tower);
    ASSERT_NE(nullptr, stamp);
    ASSERT_EQ(7u, stamp->m_grid.size());
    std::set<std::pair<int32_t, int32_t>> connected;
    for (int32_t i = -3; i <= 3; ++i)
        for (int32_t j = -3; j <= 3; ++j)
            if (stamp->At(i, j).connected)
                connected.insert({i, j});
    // Behind the wall (j = 3, y = 22) the ground is usable but out of reach.
    EXPECT_TRUE(stamp->At(0, 3).usable);
    EXPECT_FALSE(stamp->At(0, 3).connected);
    EXPECT_FALSE(stamp->At(0, 2).usable);
    // The hole and the corners beyond 4r + 2 are not usable.
    EXPECT_FALSE(stamp->At(1, -1).usable);
    EXPECT_FALSE(stamp->At(3, -2).usable);
    EXPECT_FALSE(stamp->At(-3, -3).usable);
    // Rows j = -2 .. 1 of the disc, less the hole: 7 + 7 + 6 + 7 cells, the
    // far corners at distance above 3.5 cut.
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t i = -3; i <= 3; ++i)
        for (int32_t j = -2; j <= 1; ++j)
            if (Tarvik::InfluenceStamp::Distance(i, j) * 4.0f <= 14.0f && !(i == 1 && j == -1))
                expected.insert({i, j});
    EXPECT_EQ(expected, connected);
    EXPECT_EQ(expected.size(), m_map->GetCellCount());
    EXPECT_EQ(nullptr, CellAt(22, 22));
}

TEST_F(InfluenceTest, NodeFlagsThatKeepInfluenceOff)
{
    FlatFloor();
    SampleLevel();
    const struct
    {
        uint16_t flag;
        bool usable;
    } cases[] = {{0x02, false}, {0x20, false}, {0x10, false}, {0x400, false}, {0x2000, false},
                 {0x4000, true}, {0x100, true},  {0x08, true},  {0x200, true}};
    for (const auto& c : cases)
    {
        const int32_t node = NodeIndex(26, 18);
        ASSERT_GE(node, 0);
        const uint16_t saved = WorldGraph().GetNode(node).m_flags;
        WorldGraph().GetNode(node).m_flags |= c.flag;
        Varn::SparseGraph& graph = WorldGraph();
        Tarvik::InfluenceStamp stamp;
        stamp.Build(graph, V3(18, 18, 0), 2);
        EXPECT_EQ(c.usable, stamp.At(2, 0).usable) << std::hex << c.flag;
        EXPECT_EQ(c.usable, stamp.At(2, 0).connected) << std::hex << c.flag;
        graph.GetNode(node).m_flags = saved;
    }
}

// ---- Delays ----

TEST_F(InfluenceTest, CreationDelaysGrowByRingFromTheFirstAndRemovalGoesOutsideIn)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 3, 0.5f, 0.5f);
    m_map->CreateInfluence(tower);
    const struct
    {
        int32_t i, j;
        float create, remove;
        int32_t ring;
    } cases[] = {
        {0, 0, 0.0f, 2.0f, 0},
        {1, 0, 0.0f, 1.5f, 1},
        {0, -1, 0.0f, 1.5f, 1},
        {1, 1, (std::sqrt(2.0f) - 1.0f) * 0.5f, (4.0f - std::sqrt(2.0f)) * 0.5f, 1},
        {2, 0, 0.5f, 1.0f, 2},
        {-2, 2, (std::sqrt(8.0f) - 1.0f) * 0.5f, 0.0f + (4.0f - std::sqrt(8.0f)) * 0.5f, 2},
        {3, 0, 1.0f, 0.5f, 3},
        {0, -3, 1.0f, 0.5f, 3},
        {3, 1, (std::sqrt(10.0f) - 1.0f) * 0.5f, std::max(0.0f, (4.0f - std::sqrt(10.0f)) * 0.5f), 3},
    };
    for (const auto& c : cases)
    {
        const float x = 18.0f + 4.0f * static_cast<float>(c.i);
        const float y = 18.0f + 4.0f * static_cast<float>(c.j);
        const InfluenceCell* cell = CellAt(x, y);
        ASSERT_NE(nullptr, cell) << c.i << "," << c.j;
        const std::vector<float> delays = Delays(x, y);
        ASSERT_EQ(1u, delays.size());
        EXPECT_NEAR(c.create, delays[0], 1e-5f) << c.i << "," << c.j;
        ASSERT_EQ(1u, cell->m_influencers.size());
        EXPECT_EQ(c.ring, cell->m_influencers[0].ring);
        EXPECT_EQ(3, cell->m_influencers[0].radius);
        EXPECT_EQ(2, cell->m_influencers[0].emissiveRadius);
        EXPECT_EQ(1, cell->m_influencers[0].energyRadius);
    }
    m_map->RemoveInfluence(tower);
    EXPECT_EQ(nullptr, m_map->FindStamp(tower));
    for (const auto& c : cases)
    {
        const float x = 18.0f + 4.0f * static_cast<float>(c.i);
        const float y = 18.0f + 4.0f * static_cast<float>(c.j);
        const std::vector<float> delays = Delays(x, y);
        ASSERT_EQ(2u, delays.size());
        EXPECT_NEAR(c.remove, delays[1], 1e-5f) << c.i << "," << c.j;
        EXPECT_TRUE(CellAt(x, y)->m_influencers.empty());
    }
    // Removing again, or a tower that never had influence, does nothing.
    m_map->RemoveInfluence(tower);
    m_map->RemoveInfluence(tower + 100);
    EXPECT_EQ(2u, Delays(18, 18).size());
}

TEST_F(InfluenceTest, AnUpgradeGrowsFromTheOldEdgeAndWaitsWhileTheTowerIsBusy)
{
    FlatFloor();
    SampleLevel();
    for (const bool busy : {false, true})
    {
        const uint32_t tower = Tower(18, 18, 1, 0.5f, 0.5f);
        m_map->CreateInfluence(tower);
        // Radius 1: every cell's creation falls due in the first frame,
        // which makes it current; the second creates the tiles.
        Frames(busy ? 1 : 3);
        EXPECT_EQ(busy, CellAt(18, 18)->m_scheduler->GetCurrent() != nullptr);
        Tarvik::MissionService service(m_world.get());
        service.UpgradeInfluence(tower, 3.0f, 2.0f, 1.0f, 0.25f);
        const Tarvik::CreepCreatorComp* creep =
            m_world->GetEntitiesState()->Get<Tarvik::CreepCreatorComp>(Varn::Entity(tower));
        EXPECT_EQ(3u, creep->m_radius);
        EXPECT_FLOAT_EQ(0.25f, creep->m_removeTimeStep);
        ASSERT_NE(nullptr, m_map->FindStamp(tower));
        EXPECT_EQ(3, m_map->FindStamp(tower)->m_radius);
        const float extra = busy ? 0.75f : 0.0f;
        // Inside the old area at once; outside by distance from the old edge.
        EXPECT_NEAR(extra, Delays(18, 18).back(), 1e-5f);
        EXPECT_NEAR(extra, Delays(22, 18).back(), 1e-5f);
        EXPECT_NEAR(0.25f + extra, Delays(26, 18).back(), 1e-5f);
        EXPECT_NEAR(0.5f + extra, Delays(30, 18).back(), 1e-5f);
        EXPECT_EQ(2, CellAt(26, 18)->m_influencers[0].ring);
        EXPECT_EQ(3, CellAt(26, 18)->m_influencers[0].radius);
        m_map->RemoveInfluence(tower);
        Frames(12);
        EXPECT_EQ(0u, m_map->GetCellCount());
    }
}

TEST_F(InfluenceTest, ScriptValuesOutOfRangeAreCutOrRefused)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 1);
    Tarvik::MissionService service(m_world.get());
    service.CreateInfluence(tower);
    ASSERT_NE(nullptr, m_map->FindStamp(tower));
    // A radius no stamp could hold is cut; the floor's 100 cells are covered.
    service.UpgradeInfluence(tower, 1.0e9f, 2.0f, 1.0f, 0.1f);
    EXPECT_EQ(64, m_map->FindStamp(tower)->m_radius);
    EXPECT_EQ(100u, m_map->GetCellCount());
    // Negative and non-number radii count as 0; the old area stays.
    service.UpgradeInfluence(tower, -3.0f, std::nanf(""), -1.0f, 0.1f);
    const Tarvik::CreepCreatorComp* creep =
        m_world->GetEntitiesState()->Get<Tarvik::CreepCreatorComp>(Varn::Entity(tower));
    EXPECT_EQ(0u, creep->m_radius);
    EXPECT_EQ(0u, creep->m_emissiveRadius);
    EXPECT_EQ(64, m_map->FindStamp(tower)->m_radius);
    // An entity without the component gets no influence of its own; an
    // upgrade gives it the component with the script's values, and spreads.
    const Varn::Entity crate = Spawn("crate", V3(30, 30, 0));
    service.CreateInfluence(crate.id);
    EXPECT_EQ(nullptr, m_map->FindStamp(crate.id));
    service.UpgradeInfluence(crate.id, 2.0f, 2.0f, 1.0f, 0.1f);
    const Tarvik::CreepCreatorComp* added = m_world->GetEntitiesState()->Get<Tarvik::CreepCreatorComp>(crate);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(2u, added->m_radius);
    EXPECT_EQ(1u, added->m_energyRadius);
    EXPECT_FLOAT_EQ(0.1f, added->m_creationTimeStep);
    ASSERT_NE(nullptr, m_map->FindStamp(crate.id));
    EXPECT_EQ(2, m_map->FindStamp(crate.id)->m_radius);
}

// ---- Scheduler ----

class ProbeTask : public Tarvik::InfluenceTask
{
public:
    ProbeTask(float delay, const char* name, std::vector<std::string>& log)
        : InfluenceTask(delay, 0, nullptr, nullptr), m_name(name), m_log(log)
    {
    }
    bool Execute(float) override
    {
        m_log.push_back(m_name);
        return ++m_calls == 2;
    }

private:
    const char* m_name;
    std::vector<std::string>& m_log;
    int m_calls = 0;
};

TEST(InfluenceScheduler, RunsOneTaskAtATimeInTheOrderTheirDelaysExpire)
{
    std::vector<std::string> log;
    Varn::IntrusivePtr<Tarvik::InfluenceScheduler> scheduler(new Tarvik::InfluenceScheduler(nullptr));
    scheduler->Add(Varn::IntrusivePtr<Tarvik::InfluenceTask>(new ProbeTask(0.75f, "A", log)));
    scheduler->Add(Varn::IntrusivePtr<Tarvik::InfluenceTask>(new ProbeTask(0.25f, "B", log)));
    scheduler->Add(Varn::IntrusivePtr<Tarvik::InfluenceTask>(new ProbeTask(0.25f, "C", log)));
    // Per frame: the task that ran ("" none). B expires first; when B ends,
    // A and C are both due and A comes first in the queue.
    const char* const frames[] = {"", "B", "B", "A", "A", "C", "C", "", ""};
    for (const char* expected : frames)
    {
        log.clear();
        scheduler->Update(0.25f);
        EXPECT_EQ(expected, log.empty() ? std::string() : log.front());
        EXPECT_LE(log.size(), 1u);
    }
    EXPECT_FALSE(scheduler->HasTasks());
}

TEST_F(InfluenceTest, RadiusZeroMakesTheTileInTheSecondUpdateAndMarksTheNode)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 0);
    m_map->CreateInfluence(tower);
    ASSERT_EQ(1u, m_map->GetCellCount());
    InfluenceCell* cell = CellAt(18, 18);
    ASSERT_NE(nullptr, cell);
    Frame(0.1f);
    EXPECT_NE(nullptr, cell->m_scheduler->GetCurrent());
    EXPECT_EQ(-1, cell->m_tile);
    EXPECT_FALSE(Influenced(18, 18));
    Frame(0.1f);
    EXPECT_NE(-1, cell->m_tile);
    EXPECT_TRUE(Influenced(18, 18));
    // Settled: the static variant of an edge of family B (cell (4, 4)).
    int32_t variant = 0;
    for (int32_t k = 1; k <= 3; ++k)
        if (cell->m_tileBlueprint == InfluenceTileBlueprint(1, k, true))
            variant = k;
    EXPECT_NE(0, variant);
    EXPECT_FALSE(cell->m_scheduler->HasTasks());

    // The tile goes with the tower; the entity system removes it a second
    // after its (empty) hide animation, and the cell is dropped.
    m_map->RemoveInfluence(tower);
    // Due after 0.5 s, current in the second frame, run in the third; the
    // empty cell goes in the fourth.
    Frames(3);
    EXPECT_FALSE(Influenced(18, 18));
    EXPECT_EQ(-1, cell->m_tile);
    Frames(1);
    EXPECT_EQ(nullptr, CellAt(18, 18));
    EXPECT_TRUE(m_entities->GetRemovals().empty());
    Frames(5);
    EXPECT_EQ(1u, m_entities->GetRemovals().size());
}

TEST_F(InfluenceTest, ATileEntityDestroyedElsewhereIsReplacedOnItsCellWhenTheInfluenceGoes)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 0);
    m_map->CreateInfluence(tower);
    Frames(2);
    InfluenceCell* cell = CellAt(18, 18);
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(-1, cell->m_tile);
    m_world->DestroyEntity(Varn::Entity(static_cast<uint32_t>(cell->m_tile)));
    m_map->RemoveInfluence(tower);
    Frames(10);
    EXPECT_EQ(nullptr, CellAt(18, 18));
    ASSERT_EQ(1u, m_entities->GetRemovals().size());
    // The dissolving tile stands on the cell, not at the world's origin.
    const Varn::Node* node = m_world->GetNode(Varn::Entity(*m_entities->GetRemovals().begin()));
    ASSERT_NE(nullptr, node);
    EXPECT_FLOAT_EQ(18.0f, node->GetDerivedPosition().x);
    EXPECT_FLOAT_EQ(18.0f, node->GetDerivedPosition().y);
}

TEST_F(InfluenceTest, ClearedNodesLoseTheirInfluenceAndLateCreationsMakeNoTile)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 2, 1.0f, 1.0f);
    m_map->CreateInfluence(tower);
    // The ring-2 cell (26, 18) is cleared before its creation is due.
    const int32_t early[] = {NodeIndex(26, 18), -1, NodeIndex(2, 2)};
    m_map->ClearInfluenceAtNodes(early, 3);
    EXPECT_TRUE(CellAt(26, 18)->m_influencers.empty());
    Frames(12);
    EXPECT_EQ(nullptr, CellAt(26, 18));
    EXPECT_FALSE(Influenced(26, 18));
    ASSERT_NE(nullptr, CellAt(22, 18));
    EXPECT_NE(-1, CellAt(22, 18)->m_tile);
    EXPECT_TRUE(Influenced(22, 18));

    // Clearing a shown cell: one removal per influencer, due at once.
    const int32_t shown[] = {NodeIndex(22, 18)};
    m_map->ClearInfluenceAtNodes(shown, 1);
    EXPECT_EQ(std::vector<float>{0.0f}, Delays(22, 18));
    Frames(3);
    EXPECT_FALSE(Influenced(22, 18));
    EXPECT_EQ(nullptr, CellAt(22, 18));
    EXPECT_TRUE(Influenced(18, 18));
}

// ---- Tiles ----

TEST_F(InfluenceTest, CellIndicesAndFamilies)
{
    const struct
    {
        float coordinate;
        int32_t index;
    } indices[] = {{-1.0f, -1}, {-3.9f, -1}, {-4.0f, -2}, {-0.5f, 0}, {0.0f, 0}, {3.9f, 0}, {4.0f, 1}, {9.0f, 2}};
    for (const auto& c : indices)
        EXPECT_EQ(c.index, InfluenceCell::CellIndex(c.coordinate)) << c.coordinate;
    const struct
    {
        float x, y;
        int32_t kind;
    } families[] = {{2, 2, 2}, {6, 6, 2}, {2, 6, 1}, {6, 2, 1}, {-2, 2, 1}, {-6, 2, 2}};
    for (const auto& c : families)
    {
        const InfluenceCell cell(0, V3(c.x, c.y, 0), m_world.get());
        EXPECT_EQ(c.kind, cell.m_kind) << c.x << "," << c.y;
        EXPECT_EQ(static_cast<float>(InfluenceCell::CellIndex(c.y)), cell.m_cellCoords[0]);
        EXPECT_EQ(static_cast<float>(InfluenceCell::CellIndex(c.x)), cell.m_cellCoords[1]);
    }
}

TEST_F(InfluenceTest, GlowFallsOffWithTheRingAndEnergyReachesTheEnergyRadius)
{
    const uint32_t tower = Tower(18, 18, 6, 0.5f, 0.5f, 4, 1);
    const struct
    {
        int32_t ring;
        float glow, energy;
    } cases[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {2, 1.0f, 0.0f}, {3, 0.5f, 0.0f}, {4, 0.0f, 0.0f}, {5, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        InfluenceCell cell(0, V3(2, 2, 0), m_world.get());
        cell.m_influencers.push_back({tower, c.ring, 6, 4, 1});
        float glow = -1.0f;
        float energy = -1.0f;
        cell.ComputeGlowAndEnergy(glow, energy);
        EXPECT_FLOAT_EQ(c.glow, glow) << c.ring;
        EXPECT_FLOAT_EQ(c.energy, energy) << c.ring;
    }
    // The brightest influencer wins; a tower without the component counts for nothing.
    InfluenceCell cell(0, V3(2, 2, 0), m_world.get());
    cell.m_influencers.push_back({tower, 3, 6, 4, 1});
    cell.m_influencers.push_back({tower + 1000, 0, 6, 4, 1});
    float glow = 0.0f;
    float energy = 0.0f;
    cell.ComputeGlowAndEnergy(glow, energy);
    EXPECT_FLOAT_EQ(0.5f, glow);
    EXPECT_FLOAT_EQ(0.0f, energy);
}

TEST_F(InfluenceTest, EdgeOfEveryTowerShowsAnEdgeAndLosingTheInnerTowerShrinksTheBrick)
{
    FlatFloor();
    SampleLevel();
    // (22, 18) is ring 1 of both: the outer ring of the radius-1 tower and
    // inside the radius-2 one.
    const uint32_t small = Tower(18, 18, 1);
    const uint32_t large = Tower(26, 18, 2);
    m_map->CreateInfluence(small);
    Frames(4);
    InfluenceCell* shared = CellAt(22, 18);
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(-1, shared->m_tile);
    // Family A (cell (5, 4)): an edge while only the small tower covers it.
    const auto edgeVariant = [](uint32_t blueprint, int32_t family, bool isStatic)
    {
        for (int32_t k = 1; k <= 3; ++k)
            if (blueprint == InfluenceTileBlueprint(family, k, isStatic))
                return k;
        return 0;
    };
    EXPECT_NE(0, edgeVariant(shared->m_tileBlueprint, 0, true));
    // Interior cell of the small tower: a brick.
    EXPECT_EQ(InfluenceTileBlueprint(1, 0, true), CellAt(18, 18)->m_tileBlueprint);

    m_map->CreateInfluence(large);
    const int32_t edgeTile = shared->m_tile;
    Frames(8);
    EXPECT_EQ(InfluenceTileBlueprint(0, 0, true), shared->m_tileBlueprint);
    EXPECT_NE(edgeTile, shared->m_tile);
    Frames(8);
    // The old edge goes a second after the brick came up.
    EXPECT_EQ(1u, m_entities->GetRemovals().count(static_cast<uint32_t>(edgeTile)));

    // The inner tower leaves: the cell keeps the small tower, on its outer
    // ring, and turns into a static edge while the brick dissolves.
    const int32_t brick = shared->m_tile;
    const size_t removals = m_entities->GetRemovals().size();
    m_map->RemoveInfluence(large);
    Frames(12);
    ASSERT_EQ(1u, shared->m_influencers.size());
    EXPECT_EQ(small, shared->m_influencers[0].tower);
    EXPECT_NE(0, edgeVariant(shared->m_tileBlueprint, 0, true));
    EXPECT_NE(brick, shared->m_tile);
    EXPECT_TRUE(Influenced(22, 18));
    // The brick (made animated again to dissolve) is removed after its hide.
    EXPECT_LT(removals, m_entities->GetRemovals().size());
    // The cells only the large tower covered are gone.
    EXPECT_EQ(nullptr, CellAt(34, 18));
    EXPECT_FALSE(Influenced(34, 18));
}

TEST_F(InfluenceTest, TilesCarryTheirCellGlowAndEnergyAndEndUpWhole)
{
    FlatFloor();
    SampleLevel();
    m_map->CreateInfluence(Tower(18, 18, 3, 0.25f, 0.25f, 2, 1));
    Frames(12);
    const struct
    {
        float x, y;
        float offsets[4];
    } cases[] = {
        {18, 18, {4, 4, 1.0f, 1.0f}},  // ring 0
        {22, 18, {4, 5, 1.0f, 1.0f}},  // ring 1: up to the energy radius
        {18, 26, {6, 4, 0.0f, 0.0f}},  // ring 2: the emissive radius
        {30, 18, {4, 7, 0.0f, 0.0f}},  // ring 3
    };
    for (const auto& c : cases)
    {
        const InfluenceCell* cell = CellAt(c.x, c.y);
        ASSERT_NE(nullptr, cell);
        ASSERT_NE(-1, cell->m_tile);
        const Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->FindRenderableProxy(
            Varn::Entity(static_cast<uint32_t>(cell->m_tile)), 0);
        ASSERT_NE(nullptr, proxy);
        uint32_t count = 0;
        const float* offsets = proxy->GetCustomParams().Find(Varn::CustomParamBlock::WHOLE,
                                                             Varn::IdString("cTextureOffsets").GetValue(), count);
        ASSERT_NE(nullptr, offsets);
        ASSERT_EQ(4u, count);
        EXPECT_EQ(std::vector<float>(c.offsets, c.offsets + 4), std::vector<float>(offsets, offsets + 4))
            << c.x << "," << c.y;
    }
    // The animated tile was shown: without a "show" animation it is whole at once.
    InfluenceCell shown(NodeIndex(2, 2), V3(2, 2, 0), m_world.get());
    shown.m_influencers.push_back({0, 0, 1, 1, 1});
    shown.CreateTile();
    const Varn::RenderableProxy* proxy =
        m_world->GetGraphicsProxyManager()->GetRenderableProxy(Varn::Entity(static_cast<uint32_t>(shown.m_tile)));
    ASSERT_NE(nullptr, proxy);
    uint32_t count = 0;
    const float* dissolve = proxy->GetCustomParams().Find(Varn::CustomParamBlock::WHOLE,
                                                          Varn::IdString("cDissolveAmount").GetValue(), count);
    ASSERT_NE(nullptr, dissolve);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0.0f, dissolve[0]);
}

TEST_F(InfluenceTest, ATileOnASlopeLeansWithTheGroundAndIsScaled)
{
    Ramp(10, 10, 0, 8, 20);
    FlatFloor();
    const struct
    {
        V3 at;
        bool slope;
    } cases[] = {{V3(10, 10, 0.5f), true}, {V3(30, 30, 0.0f), false}};
    for (const auto& c : cases)
    {
        InfluenceCell cell(0, c.at, m_world.get());
        cell.m_influencers.push_back({0, 1, 2, 2, 1});
        cell.CreateTile();
        ASSERT_NE(-1, cell.m_tile);
        const Varn::Node* node = m_world->GetNode(Varn::Entity(static_cast<uint32_t>(cell.m_tile)));
        ASSERT_NE(nullptr, node);
        const Varn::Math::Transform transform = node->GetDerivedTransform();
        const float scale = c.slope ? 1.0125f : 1.0f;
        EXPECT_FLOAT_EQ(scale, transform.scale.x);
        EXPECT_FLOAT_EQ(scale, transform.scale.y);
        EXPECT_FLOAT_EQ(1.0f, transform.scale.z);
        // The tile's up axis is the ground's normal.
        const V3 up = transform.orientation * V3(0, 0, 1);
        if (c.slope)
        {
            EXPECT_NEAR(std::cos(20.0f * 3.1415927f / 180.0f), up.z, 1e-3f);
            EXPECT_NEAR(0.0f, up.x, 1e-4f);
        }
        else
        {
            EXPECT_FLOAT_EQ(1.0f, up.z);
            EXPECT_NEAR(0.0f, transform.position.z, 1e-4f);
        }
    }
}

TEST_F(InfluenceTest, TheGainedCellTellsDecalsBehavioursAndDestroysVerySmallProps)
{
    FlatFloor();
    SampleLevel();
    VarnTest::CallTrace trace;
    const Varn::Entity pebble = Spawn("pebble", V3(18, 18, 0));
    const Varn::Entity crate = Spawn("crate", V3(19, 17, 0));
    const Varn::Entity farPebble = Spawn("pebble", V3(26, 18, 0));
    const Varn::Entity hardPebble = Spawn("hard_pebble", V3(18, 19, 0));
    m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    Varn::EventManager& events = *m_world->GetEventManager();
    events.Clear(102);

    InfluenceCell cell(NodeIndex(18, 18), V3(18, 18, 0), m_world.get());
    cell.OnCellInfluenced();
    cell.OnCellUninfluenced();
    EXPECT_EQ((std::vector<std::string>{"DecalManager.SetVisibilityInBox 0", "DecalManager.SetVisibilityInBox 1"}),
              trace.Matching("DecalManager.SetVisibilityInBox"));
    // Only the very small prop inside the box is destroyed, once (on gain).
    uint64_t bytes = 0;
    const void* data = events.BeginRead(102, bytes);
    ASSERT_EQ(24u, bytes);
    uint32_t records[6] = {};
    std::memcpy(records, data, sizeof(records));
    events.EndRead(102);
    EXPECT_EQ((std::set<uint32_t>{pebble.id, hardPebble.id}), (std::set<uint32_t>{records[0], records[3]}));
    for (const uint32_t* record : {records, records + 3})
    {
        EXPECT_EQ(Hash("influence"), record[1]);
        EXPECT_EQ(3u, record[2]);
    }

    // The health manager carries the request out and empties the channel.
    m_world->GetHealthManager()->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(pebble));
    EXPECT_FALSE(m_world->IsEntityAlive(hardPebble));
    EXPECT_TRUE(m_world->IsEntityAlive(crate));
    EXPECT_TRUE(m_world->IsEntityAlive(farPebble));
    events.BeginRead(102, bytes);
    events.EndRead(102);
    EXPECT_EQ(0u, bytes);
}

TEST_F(InfluenceTest, BehavioursOnTheCellHearOfTheChangeUnlessTheEventPoolIsFull)
{
    FlatFloor();
    SampleLevel();
    const Varn::Entity watcher = Spawn("watcher", V3(17, 19, 0));
    const Varn::Entity outside = Spawn("watcher", V3(22, 18, 0));
    m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
    m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    Tarvik::BehaviourManager& behaviours = *m_world->GetBehaviourManager();
    std::vector<std::string> heard;
    for (const Varn::Entity entity : {watcher, outside})
    {
        ASSERT_NE(nullptr, behaviours.GetBehaviours(entity.id));
        behaviours.GetBehaviours(entity.id)->RegisterHandler(
            Varn::GetTypeId<Tarvik::InfluenceEvent>(),
            [&heard, entity](Varn::Cms::Message& message)
            {
                const auto& event = static_cast<const Tarvik::InfluenceEvent&>(message);
                heard.push_back(std::to_string(entity.id) + (event.m_added ? " gained " : " lost ") +
                                std::to_string(static_cast<int>(event.m_position.x)) + "," +
                                std::to_string(static_cast<int>(event.m_position.y)));
            });
    }
    InfluenceCell cell(NodeIndex(18, 18), V3(18, 18, 0), m_world.get());
    cell.OnCellInfluenced();
    behaviours.Update(0.1f);
    cell.OnCellUninfluenced();
    behaviours.Update(0.1f);
    const std::string id = std::to_string(watcher.id);
    EXPECT_EQ((std::vector<std::string>{id + " gained 18,18", id + " lost 18,18"}), heard);

    // A full arena: the event comes from the heap and still arrives.
    heard.clear();
    while (behaviours.GetHeapEventCount() == 0)
        behaviours.AllocateEvent(4096);
    cell.OnCellInfluenced();
    behaviours.Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{id + " gained 18,18"}), heard);
}
} // namespace

namespace
{
// The sample data's bricks: every tile blueprint the game asks for exists,
// the animated ones with the brick's skeleton, whose "show" and "hide"
// animations pace the tiles.
class InfluenceBrickData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(MODELS, "FileSystem", "InfluenceModels");
        groups.initialiseResourceGroup("InfluenceModels");
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        Varn::SkeletonResourceManager::CreateInstance(m_worker);
    }
    void TearDown() override
    {
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    static constexpr const char* MODELS = VARN_TEST_DATA_DIR "/../../data/data/models";
    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};

TEST_F(InfluenceBrickData, TheSixteenBricksShareOneMeshAndTheAnimatedOnesItsSkeleton)
{
    Varn::RegisterEntityTypes();
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *blueprints, VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/entities/influence.ent")));
    for (int32_t family = 0; family < 2; ++family)
        for (int32_t kind = 0; kind < 4; ++kind)
            for (const bool still : {false, true})
            {
                const Varn::EntityBlueprint* blueprint =
                    blueprints->FindByHash(InfluenceTileBlueprint(family, kind, still));
                ASSERT_NE(nullptr, blueprint) << family << " " << kind << " " << still;
                const Varn::RenderableDescComp* renderable = blueprint->FindComponent<Varn::RenderableDescComp>();
                ASSERT_NE(nullptr, renderable);
                EXPECT_EQ(Varn::IdString("influence_brick.mesh"), renderable->m_mesh);
                EXPECT_EQ(!still, blueprint->FindComponent<Varn::SkeletonDescComp>() != nullptr);
            }

    std::string reason;
    std::string skeletonName;
    const std::string mesh = VarnTest::ReadFile(std::string(MODELS) + "/influence_brick.mesh");
    EXPECT_TRUE(Varn::OgreFileCheck::CheckMesh(reinterpret_cast<const uint8_t*>(mesh.data()), mesh.size(), reason, skeletonName))
        << reason;
    EXPECT_EQ("influence_brick.skeleton", skeletonName);

    Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::Instance();
    Varn::IntrusivePtr<Varn::Skeleton> skeleton =
        manager->LoadSkeleton(manager->CreateSkeleton("influence_brick")->GetHandle());
    ASSERT_NE(nullptr, skeleton.get());
    ASSERT_TRUE(skeleton->IsLoaded());
    for (const char* animation : {"show", "hide"})
    {
        const Varn::SkeletalAnim* found = skeleton->FindAnimation(Varn::IdString(animation).GetValue());
        ASSERT_NE(nullptr, found) << animation;
        EXPECT_FLOAT_EQ(0.6f, found->GetLength()) << animation;
    }
}
} // namespace

namespace
{
// Tiles made with the sample data's brick skeleton, whose "show" animation
// lasts 0.6 s.
class InfluenceAnimatedTest : public InfluenceTest
{
protected:
    void SetUp() override
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/models", "FileSystem", "InfluenceBricks");
        groups.initialiseResourceGroup("InfluenceBricks");
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        Varn::SkeletonResourceManager::CreateInstance(m_worker);
        Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::Instance();
        m_skeleton = manager->LoadSkeleton(manager->CreateSkeleton("influence_brick")->GetHandle());
        ASSERT_TRUE(m_skeleton && m_skeleton->IsLoaded());
        InfluenceTest::SetUp();
    }
    void TearDown() override
    {
        InfluenceTest::TearDown();
        m_skeleton = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }
    std::string Blueprints() override { return InfluenceBlueprints("influence_brick"); }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Skeleton> m_skeleton;
};

TEST_F(InfluenceAnimatedTest, TheCellWaitsForItsTileToComeUpBeforeItCountsAsInfluenced)
{
    FlatFloor();
    SampleLevel();
    const uint32_t tower = Tower(18, 18, 0);
    m_map->CreateInfluence(tower);
    InfluenceCell* cell = CellAt(18, 18);
    ASSERT_NE(nullptr, cell);
    Frame(0.25f);
    // Frame by frame: the tile appears when the task runs, the node is
    // marked once the 0.6 s of "show" have passed, then the brick settles.
    const struct
    {
        bool tile, influenced, settled;
    } frames[] = {{true, false, false}, {true, false, false}, {true, true, true}};
    for (const auto& f : frames)
    {
        Frame(0.25f);
        EXPECT_EQ(f.tile, cell->m_tile != -1);
        EXPECT_EQ(f.influenced, Influenced(18, 18));
        EXPECT_EQ(f.settled, !cell->m_scheduler->HasTasks());
    }
    // The settled brick keeps its entity but has lost its skeleton.
    ASSERT_NE(-1, cell->m_tile);
    EXPECT_EQ(nullptr, m_world->GetSkeletonManager()->GetSkeleton(Varn::Entity(static_cast<uint32_t>(cell->m_tile))));
}
} // namespace
