// labels: unit
// The tower tasks on a world with a navigation graph: a move reserves and
// releases its footprint, lifts the tower off and lands it with its fences
// reconnected within reach; a sale makes the tower undamageable and drops its
// fences; an upgrade swaps the entity in place and keeps what the tower is.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/TowerTestSupport.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/system/path/PathConstants.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/base/MemoryStream.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace TowerTest;

constexpr int32_t COLS = 16;
constexpr int32_t ROWS = 12;
constexpr uint16_t RESERVED = 0x0080;

class TowerTasksTest : public TowerFixture
{
protected:
    void SetUp() override
    {
        TowerFixture::SetUp();
        // A lattice of nodes on the 4-unit cells at 4k + 2.
        Varn::SparseGraph lattice(false, 4);
        for (int32_t j = 0; j < ROWS; ++j)
        {
            for (int32_t i = 0; i < COLS; ++i)
            {
                Varn::GraphNode node(j * COLS + i, Vec3(4.0f * i + 2.0f, 4.0f * j + 2.0f, 0.0f), 1, 1.0f);
                lattice.AddNode(node);
            }
        }
        Varn::MemoryStream stream;
        ASSERT_TRUE(lattice.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
    }
    void TearDown() override
    {
        m_world->GetGrid()->DestroyGraph();
        TowerFixture::TearDown();
    }
    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    // The reserved flag of the nine footprint nodes around the centre, as "1" or "0".
    std::string Footprint(const Vec3& centre)
    {
        std::string flags;
        for (const Vec3& offset : Tarvik::TOWER_FOOTPRINT_OFFSETS)
        {
            const Varn::GraphNode& node = Graph().FindNodeAt(centre + offset);
            flags += !node.IsValid() ? "?" : (node.m_flags & RESERVED) != 0 ? "1" : "0";
        }
        return flags;
    }
    // A static box of the group between the corners, for the entity.
    Varn::PhysicsObject* Box(uint32_t entity, const char* group, const Vec3& low, const Vec3& high)
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        const Vec3 size = high - low;
        return physics.CreateObject(entity, PhysicsTest::MakeBox(size.x, size.y, size.z),
                                    Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                                    Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                                    (low + high) * 0.5f, Varn::Math::Quaternion<float>(), Vec3(1, 1, 1),
                                    0xFFFFFFFFu);
    }
    // The world's ground under the lattice, its top at 0.
    void Ground() { Box(60000, "world", Vec3(-10, -10, -2), Vec3(80, 60, 0)); }
    uint32_t ReadyTower(const Vec3& at)
    {
        const uint32_t tower = MakeTower(at);
        Script(tower);
        RunOut(tower);
        Forget();
        return tower;
    }
};

TEST_F(TowerTasksTest, AMoveReservesTheTargetLiftsOffLandsAndReleasesTheTarget)
{
    const Vec3 from(10, 10, 0);
    const Vec3 target(22, 22, 0);
    const uint32_t tower = ReadyTower(from);
    const std::string id = std::to_string(tower);
    Graph().FindNodeAt(from).m_flags |= RESERVED; // the old place is not these tasks' business

    Record(tower).StartMove(target, false);
    struct Row
    {
        const char* calls;
        std::string footprint;
        std::string keeper;
        std::string messages;
    };
    const std::string moveAt = " 22 22 0";
    const std::string all = "111111111";
    const std::vector<Row> rows = {
        {"", all, "SplitFenceAt " + id + moveAt + ", ClearSpot 22 22 0", ""},
        {"", all, "", ""},
        {"OnTowerBoneReset", all, "", ""},
        {"", all, "", ""},
        {"", all, "", ""},
        {"OnTowerMoveStartEnter(22,22,0)", all, "", ""},
        {"", all, "StartTowerMove " + id + ", RemoveTowerFences " + id, "TowerMove " + id},
        {"", all, "FinishTowerMove " + id + moveAt + ", ClearSpot 22 22 0, RestoreAllFences",
         "LastBuildTower " + id + ", UpdateAllPaths, TowerMoved " + id},
        {"OnTowerMoveStartExit(22,22,0)", all, "", ""},
        {"OnTowerMoveEndEnter(22,22,0)", all, "", ""},
        {"OnTowerMoveEndMiddle(22,22,0)", all, "", ""},
        {"OnTowerMoveEndExit(22,22,0)", all, "", ""},
        {"", all, "", ""},
        {"", all, "", ""},
        {"", "000000000", "", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Frame frame = Step(tower);
        EXPECT_EQ(rows[i].calls, frame.calls) << "frame " << i + 1 << ": " << frame;
        EXPECT_EQ(rows[i].footprint, Footprint(target)) << "frame " << i + 1;
        EXPECT_EQ(rows[i].keeper, frame.keeper) << "frame " << i + 1 << ": " << frame;
        EXPECT_EQ(rows[i].messages, frame.messages) << "frame " << i + 1 << ": " << frame;
        if (i == 6)
        {
            const Varn::NodeCullerComp* culler =
                m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(tower));
            ASSERT_NE(nullptr, culler);
            EXPECT_EQ(3, culler->m_cullType) << "waits for the culler's forced merge";
        }
    }
    EXPECT_TRUE(Record(tower).GetScheduler()->IsEmpty());
    EXPECT_EQ(Tarvik::TOWER_STATE_READY, Record(tower).GetState());
    EXPECT_EQ(target, Position(tower));
    EXPECT_NE(0, Graph().FindNodeAt(from).m_flags & RESERVED);
}

TEST_F(TowerTasksTest, ALandedTowerReconnectsItsPartnersWithinReach)
{
    const Vec3 target(22, 22, 0);
    struct Case
    {
        bool connectToAll;
        const char* expected;
    };
    // A: a partner exactly at the reach; B: a partner beyond it; C: a partner
    // where the tower lands; D: within reach, no partner before.
    Ground();
    for (const Case& c : {Case{false, "A"}, Case{true, "A D"}})
    {
        const uint32_t tower = ReadyTower(Vec3(10, 10, 0));
        const uint32_t a = ReadyTower(target + Vec3(40, 0, 0));
        const uint32_t b = ReadyTower(target + Vec3(0, 40.5f, 0));
        const uint32_t cc = ReadyTower(target);
        const uint32_t d = ReadyTower(target + Vec3(8, 0, 0));
        uint32_t fence = 5000;
        for (uint32_t partner : {a, b, cc})
        {
            Record(tower).AddFence(partner, ++fence);
            Record(partner).AddFence(tower, fence);
        }
        Record(tower).StartMove(target, c.connectToAll);
        std::string connected;
        for (int32_t i = 0; i < 40 && !Record(tower).GetScheduler()->IsEmpty(); ++i)
        {
            const Frame frame = Step(tower);
            for (const std::pair<uint32_t, const char*>& named :
                 {std::make_pair(a, "A"), std::make_pair(b, "B"), std::make_pair(cc, "C"), std::make_pair(d, "D")})
            {
                if (frame.keeper.find("ConnectTowers " + std::to_string(tower) + " " +
                                      std::to_string(named.first)) != std::string::npos)
                    connected += (connected.empty() ? "" : " ") + std::string(named.second);
            }
        }
        EXPECT_EQ(c.expected, connected) << "connect to all " << c.connectToAll;
        EXPECT_TRUE(Record(tower).GetReconnect().empty());
        // The fences went on lift-off; the keeper fences the landed tower
        // again to the partners it asked for, and to nothing beyond reach.
        EXPECT_TRUE(Record(a).IsConnectedTo(tower));
        EXPECT_TRUE(Record(tower).IsConnectedTo(a));
        EXPECT_FALSE(Record(b).IsConnectedTo(tower)) << "dropped on lift-off";
        EXPECT_FALSE(Record(tower).IsConnectedTo(cc)) << "dropped on lift-off";
        for (uint32_t entity : {tower, a, b, cc, d})
            m_towers->RemoveEntity(entity);
    }
}

TEST_F(TowerTasksTest, ASaleMakesTheTowerUndamageableAndDropsItsFencesAtBothEnds)
{
    const uint32_t tower = ReadyTower(Vec3(10, 10, 0));
    const uint32_t partner = ReadyTower(Vec3(30, 10, 0));
    Record(tower).AddFence(partner, 900);
    Record(partner).AddFence(tower, 900);
    ASSERT_NE(nullptr, m_world->FindHealth(Varn::Entity(tower)));
    Record(tower).StartSell();
    Step(tower);
    EXPECT_EQ(nullptr, m_world->FindHealth(Varn::Entity(tower)));
    EXPECT_TRUE(Record(tower).GetFences().empty());
    EXPECT_FALSE(Record(partner).IsConnectedTo(tower));
    EXPECT_NE(nullptr, m_world->FindHealth(Varn::Entity(partner)));
}

TEST_F(TowerTasksTest, AnUpgradeSwapsTheEntityInPlaceAndKeepsWhatTheTowerIs)
{
    const Vec3 at(14, 18, 0);
    const uint32_t tower = ReadyTower(at);
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    state->Get<Varn::NodeCullerComp>(Varn::Entity(tower))->m_nodes[0] = 42;
    Tarvik::HealthInstance* health = m_world->FindHealth(Varn::Entity(tower));
    ASSERT_NE(nullptr, health);
    health->SetFlag(2);
    const Tarvik::LuaInstance* script = m_manager->FindInstance(tower);

    ASSERT_TRUE(Record(tower).StartUpgrade(m_db->GetTowerDef(Varn::UtfString("tower_b"))));
    const std::string calls = RunOut(tower);
    EXPECT_EQ("OnTowerBoneReset OnTowerUpgradeStartEnter OnTowerUpgradeStartExit OnTowerUpgradeEndEnter "
              "OnTowerUpgradeEndExit",
              calls)
        << "the tower's own script all along";

    const Varn::Entity entity(tower);
    EXPECT_EQ(script, m_manager->FindInstance(tower));
    const Varn::BlueprintComp* blueprint = state->Get<Varn::BlueprintComp>(entity);
    ASSERT_NE(nullptr, blueprint);
    EXPECT_STREQ("towers/tower_b", blueprint->m_blueprint.c_str());
    ASSERT_NE(nullptr, state->Get<Tarvik::TeamComp>(entity));
    EXPECT_EQ(1u, static_cast<uint32_t>(state->Get<Tarvik::TeamComp>(entity)->m_team)) << "its team kept";
    const Varn::NodeCullerComp* culler = state->Get<Varn::NodeCullerComp>(entity);
    ASSERT_NE(nullptr, culler);
    EXPECT_EQ(3, culler->m_size) << "its node-culler data kept";
    EXPECT_EQ(42, culler->m_nodes[0]);
    EXPECT_EQ(at, Position(tower));
    Tarvik::HealthInstance* upgraded = m_world->FindHealth(entity);
    ASSERT_NE(nullptr, upgraded) << "a new health record";
    EXPECT_TRUE(upgraded->HasFlag(2));
    EXPECT_STREQ("tower_b", Record(tower).GetDef()->m_name.c_str());
    EXPECT_EQ(Tarvik::TOWER_STATE_READY, Record(tower).GetState());
    EXPECT_EQ(1u, m_towers->GetTowerMemMgr().GetSize()) << "the record is kept through the new registration";
}
TEST_F(TowerTasksTest, AFenceNeedsALevelLineFreeOfObstaclesAndGroundUnderALongOne)
{
    Ground();
    // Water under x 40 to 44 of the row y = 40; a gap (no ground) past x 80.
    Box(60001, "water", Vec3(40, 38, -1), Vec3(44, 42, 0.5f));
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const uint32_t tower = MakeTower(Vec3(2, 2, 0));
    const uint32_t partner = MakeTower(Vec3(30, 2, 0));
    // Obstacles on the row y = 20: a wall, a culler built over, a culler that
    // blocks, enemy and friendly ground units in the middle, one beside the end.
    const auto object = [&](const char* group, float x, int32_t canBuild, int32_t team)
    {
        const Varn::Entity made = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Box(made.id, group, Vec3(x - 0.5f, 19.5f, 0), Vec3(x + 0.5f, 20.5f, 2));
        if (canBuild >= 0)
            state->GetOrAdd<Varn::NodeCullerComp>(made)->m_canBuild = canBuild != 0;
        if (team >= 0)
            state->GetOrAdd<Tarvik::TeamComp>(made)->m_team = static_cast<uint32_t>(team);
        return made.id;
    };
    struct Case
    {
        Vec3 from;
        Vec3 to;
        int32_t flags;
        bool ok;
        const char* why;
    };
    const std::vector<Case> cases = {
        {Vec3(2, 2, 0), Vec3(30, 2, 0), 0, true, "open ground"},
        {Vec3(2, 2, 0), Vec3(9, 2, 3), 0, true, "a height difference of 3"},
        {Vec3(2, 2, 0), Vec3(9, 2, 3.01f), 0, false, "a height difference over 3"},
        {Vec3(2, 2, 0), Vec3(2.005f, 2, 0), 0, false, "ends that coincide"},
        {Vec3(30, 40, 0), Vec3(60, 40, 0), 0, false, "water under the line"},
        {Vec3(70, 2, 0), Vec3(100, 2, 0), 0, false, "no ground under the line"},
        {Vec3(82, 2, 0), Vec3(90, 2, 0), 0, true, "a short fence needs no ground"},
    };
    const struct
    {
        const char* group;
        int32_t canBuild;
        int32_t team;
        float x;
        int32_t flags;
        bool ok;
        const char* why;
    } obstacles[] = {
        {"world", -1, -1, 20, 0, false, "a wall"},
        {"destructible", 1, -1, 20, 0, true, "an object built over"},
        {"destructible", 0, -1, 20, 0, false, "an object that blocks"},
        {"ground_unit", -1, 4, 20, 0, false, "an enemy in the middle"},
        {"ground_unit", -1, 4, 20, Tarvik::FENCE_PASS_OTHER_TEAMS, true, "an enemy, passed on request"},
        {"ground_unit", -1, 2, 20, Tarvik::FENCE_PASS_OTHER_TEAMS, false, "a team-2 unit, never passed"},
        {"ground_unit", -1, 2, 33, 0, true, "a unit beside the end"},
    };
    for (const auto& obstacle : obstacles)
    {
        // Each obstacle stands alone on the row.
        const uint32_t entity = object(obstacle.group, obstacle.x, obstacle.canBuild, obstacle.team);
        EXPECT_EQ(obstacle.ok, Tarvik::CanPlaceLaserFence(*m_world, Vec3(2, 20, 0), Vec3(36, 20, 0), 34.0f,
                                                          tower, partner, obstacle.flags))
            << obstacle.why;
        m_world->GetPhysics()->DestroyObjects(entity);
    }
    for (const Case& c : cases)
    {
        const Vec3 d = c.to - c.from;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_EQ(c.ok, Tarvik::CanPlaceLaserFence(*m_world, c.from, c.to, length, tower, partner, c.flags))
            << c.why;
    }
    // The two towers' own bodies never block.
    Box(tower, "world", Vec3(1, 1, 0), Vec3(3, 3, 3));
    Box(partner, "world", Vec3(29, 1, 0), Vec3(31, 3, 3));
    EXPECT_TRUE(
        Tarvik::CanPlaceLaserFence(*m_world, Vec3(2, 2, 0), Vec3(30, 2, 0), 28.0f, tower, partner, 0));
    EXPECT_FALSE(Tarvik::CanPlaceLaserFence(*m_world, Vec3(2, 2, 0), Vec3(30, 2, 0), 28.0f, tower, 0, 0));
}

TEST_F(TowerTasksTest, AFenceMarksItsCellsATowerOnItSplitsItAndTheSplitFenceFreesThem)
{
    Tarvik::RegisterNavigationCostTypes();
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Tarvik::BuildingsInfoKeeper& keeper = m_towers->GetBuildingsInfoKeeper();
    const uint32_t a = ReadyTower(Vec3(2, 2, 0));
    const uint32_t b = ReadyTower(Vec3(26, 2, 0));
    const uint32_t fence = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    Varn::NodeCullerComp* culler = state->GetOrAdd<Varn::NodeCullerComp>(Varn::Entity(fence));
    ASSERT_NE(nullptr, culler);
    culler->m_costTypes = Tarvik::NavigationCostTypeBit("laser_fence");
    Tarvik::LaserFenceComp record;
    record.m_tower1 = a;
    record.m_tower2 = b;
    record.m_startFrom = Vec3(2, 2, 0);
    record.m_endTo = Vec3(26, 2, 0);
    record.m_offset = 1;
    m_towers->SetLaserFence(fence, record);
    Record(a).AddFence(b, fence);
    Record(b).AddFence(a, fence);

    // Six cells apart: the cells 1 to 5 from either end, the middle three
    // carrying the fence's cost, the rest its body's.
    keeper.RestoreAllFences();
    std::string costs;
    const uint32_t fenceCost = Tarvik::NavigationCostTypeBit("laser_fence");
    for (int32_t i = 0; i <= 6; ++i)
    {
        const Varn::GraphNode& node = Graph().FindNodeAt(Vec3(2.0f + 4.0f * i, 2, 0));
        costs += node.m_obstacleEntity != fence                   ? "."
                 : node.m_costTag == fenceCost                    ? "F"
                 : node.m_costTag == Tarvik::LASER_FENCE_MASK_BIT ? "b"
                                                                  : "?";
    }
    EXPECT_EQ(".bFFFb.", costs);
    EXPECT_TRUE(culler->m_manual);
    EXPECT_EQ(5, std::count_if(culler->m_nodes.begin(), culler->m_nodes.end(),
                               [](int32_t node) { return node != Varn::NodeCullerComp::NO_NODE; }));

    // A tower built on the fence's middle is joined to both ends at once and
    // the fence comes down at the next update, freeing its cells.
    const uint32_t c = ReadyTower(Vec3(14, 30, 0));
    keeper.ClearCalls();
    keeper.SplitFenceAt(c, Vec3(14, 2, 0));
    std::string calls;
    for (const Varn::UtfString& call : keeper.GetCalls())
        calls += std::string(call.c_str()) + ";";
    EXPECT_EQ("SplitFenceAt " + std::to_string(c) + " 14 2 0;ConnectTowers " + std::to_string(c) + " " +
                  std::to_string(a) + ";ConnectTowers " + std::to_string(c) + " " + std::to_string(b) + ";",
              calls);
    EXPECT_TRUE(Record(a).IsConnectedTo(b));
    keeper.Update(0.0f);
    EXPECT_FALSE(Record(a).IsConnectedTo(b));
    EXPECT_FALSE(Record(b).IsConnectedTo(a));
    for (int32_t i = 0; i <= 6; ++i)
        EXPECT_NE(fence, Graph().FindNodeAt(Vec3(2.0f + 4.0f * i, 2, 0)).m_obstacleEntity) << i;
    // A position off any fence splits nothing.
    keeper.ClearCalls();
    keeper.SplitFenceAt(c, Vec3(14, 2, 0));
    keeper.Update(0.0f);
    EXPECT_EQ(1u, keeper.GetCalls().size());
}

TEST_F(TowerTasksTest, TheKeepersRecordOfCallsStaysBoundedAndKeepsTheNewest)
{
    Tarvik::BuildingsInfoKeeper& keeper = m_towers->GetBuildingsInfoKeeper();
    keeper.ClearCalls();
    const uint32_t calls = 3 * Tarvik::BuildingsInfoKeeper::CALL_RECORD_LIMIT + 7;
    for (uint32_t i = 0; i < calls; ++i)
        keeper.RemoveTowerFences(90000 + i);
    EXPECT_LE(keeper.GetCalls().size(), Tarvik::BuildingsInfoKeeper::CALL_RECORD_LIMIT);
    EXPECT_GE(keeper.GetCalls().size(), Tarvik::BuildingsInfoKeeper::CALL_RECORD_LIMIT / 2);
    EXPECT_EQ("RemoveTowerFences " + std::to_string(90000 + calls - 1), std::string(keeper.GetCalls().back().c_str()));
}
} // namespace
