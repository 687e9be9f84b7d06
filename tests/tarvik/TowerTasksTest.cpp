// labels: unit
// The tower tasks on a world with a navigation graph: a move reserves and
// releases its footprint, lifts the tower off and lands it with its fences
// reconnected within reach; a sale makes the tower undamageable and drops its
// fences; an upgrade swaps the entity in place and keeps what the tower is.
#include <gtest/gtest.h>

#include "tarvik/TowerTestSupport.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/component/HealthRecord.h"
#include "tarvik/gameplay/system/path/PathConstants.h"

#include "varn/base/MemoryStream.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"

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
        {"", all, "BreakFenceAt " + id + moveAt + ", ClearDestructiblesAt 22 22 0", ""},
        {"", all, "", ""},
        {"OnTowerBoneReset", all, "", ""},
        {"", all, "", ""},
        {"", all, "", ""},
        {"OnTowerMoveStartEnter(22,22,0)", all, "", ""},
        {"", all, "ReleaseTowerForMove " + id + ", RemoveTowerFences " + id, "TowerMove " + id},
        {"", all, "MoveTower " + id + moveAt, "TowerMoved " + id + ", LastBuildTower " + id + ", UpdateAllPaths"},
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
        EXPECT_TRUE(Record(tower).GetFences().empty()) << "dropped on lift-off";
        EXPECT_FALSE(Record(a).IsConnectedTo(tower));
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
    Tarvik::HealthRecord* health = m_world->FindHealth(Varn::Entity(tower));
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
    Tarvik::HealthRecord* upgraded = m_world->FindHealth(entity);
    ASSERT_NE(nullptr, upgraded) << "a new health record";
    EXPECT_TRUE(upgraded->HasFlag(2));
    EXPECT_STREQ("tower_b", Record(tower).GetDef()->m_name.c_str());
    EXPECT_EQ(Tarvik::TOWER_STATE_READY, Record(tower).GetState());
    EXPECT_EQ(1u, m_towers->GetTowerMemMgr().GetSize()) << "the record is kept through the new registration";
}
} // namespace
