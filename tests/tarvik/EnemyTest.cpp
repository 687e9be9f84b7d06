// labels: unit
// One enemy entry of a wave: the values the flow file leaves out, its
// preparation in a level (end point, blueprint check), and its spawn clocks.
#include <gtest/gtest.h>

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "tarvik/GameWorldSupport.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/mission/flow/Enemy.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/IdComp.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::Enemy;

const char* const ENEMY_BLUEPRINTS = R"(EntityBlueprint
{
	name "units/enemy_slow"
	MovementComp
	{
		speed "3"
		unit_size "2"
	}
}
EntityBlueprint
{
	name "units/enemy_slow_child"
	BlueprintComp
	{
		blueprint "units/enemy_slow"
	}
}
EntityBlueprint
{
	name "units/enemy_still"
}
)";

class EnemyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::RegisterEntityTypes();
        Varn::MemoryStream blueprints;
        blueprints.Write(ENEMY_BLUEPRINTS, static_cast<int32_t>(std::string(ENEMY_BLUEPRINTS).size()));
        blueprints.Seek(0, 0);
        ASSERT_TRUE(m_game.GetBlueprints()->LoadStream(blueprints));
        m_world = m_game.Make();
        m_logBefore = VarnTest::LogText();
    }

    // A level entity named so, with a scene node unless told otherwise.
    Varn::Entity Named(const char* name, bool withNode = true)
    {
        const Varn::Entity entity =
            withNode ? m_world->CreateRootNodeEntity(Varn::Math::Transform()) : m_world->CreateEntity();
        m_world->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = name;
        return entity;
    }

    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::string m_logBefore;
};

TEST_F(EnemyTest, AbsentKeysAndAnEmptyEndPointTakeTheirDefaults)
{
    Varn::RegisterEntityTypes();
    const Enemy read =
        VarnTest::ReadBlock<Enemy>("Enemy\n{\n\tcount \"4\"\n\tblueprint \"units/enemy_slow\"\n}\n");
    EXPECT_EQ(4, read.m_count);
    EXPECT_EQ(Varn::IdString("units/enemy_slow"), read.m_blueprint);
    EXPECT_EQ("formation_error", std::string(read.m_formation.c_str()));
    EXPECT_FALSE(read.HasFormation());
    EXPECT_EQ("error", std::string(read.m_endPoint.c_str()));
    EXPECT_TRUE(read.m_initialState.empty());
    EXPECT_FLOAT_EQ(1.0f, read.m_delay);
    EXPECT_FLOAT_EQ(0.0f, read.m_delayGroup);

    const Enemy made(2.0f, "units/enemy_slow", "", "walk", 3, 0.5f, "wedge");
    EXPECT_EQ("error", std::string(made.m_endPoint.c_str()));
    EXPECT_EQ("wedge", std::string(made.m_formation.c_str()));
    EXPECT_EQ(1, made.GetSpawnsLeft());
    EXPECT_FLOAT_EQ(5.0f, made.GetUnitSpeed());
    EXPECT_EQ(5, made.GetUnitSize());
}

TEST_F(EnemyTest, PrepareFindsTheLastNamedEndPointAndKeepsItWhenTheNameNoLongerMatches)
{
    Named("end_a", false);
    Named("end_a");
    const Varn::Entity last = Named("end_a");
    Named("other");

    Enemy enemy;
    enemy.m_blueprint = Varn::IdString("units/enemy_slow");
    enemy.m_endPoint = "end_a";
    enemy.m_count = 3;
    enemy.Prepare(m_world.get());
    EXPECT_EQ(last, enemy.GetEndPointEntity());
    EXPECT_NE(std::string::npos, NewLog().find("tarvik/gameplay/mission/flow/Enemy:")) << NewLog();
    EXPECT_NE(std::string::npos, NewLog().find("End point with no node!!!"));

    enemy.Advance(0.5f);
    enemy.Spawned();
    enemy.m_endPoint = "gone";
    enemy.Prepare(m_world.get());
    EXPECT_EQ(last, enemy.GetEndPointEntity()) << "nothing matches: the first run's entity stays";
    EXPECT_EQ(3, enemy.GetSpawnsLeft());
    EXPECT_EQ(0, enemy.GetSpawnsDone());
    EXPECT_FLOAT_EQ(0.0f, enemy.GetElapsed());
    EXPECT_FLOAT_EQ(0.0f, enemy.GetGroupTimer());

    Enemy fresh;
    fresh.m_blueprint = Varn::IdString("units/enemy_still");
    fresh.m_endPoint = "nowhere";
    fresh.Prepare(m_world.get());
    EXPECT_FALSE(fresh.GetEndPointEntity().IsValid());
}

TEST_F(EnemyTest, TheBlueprintCheckTakesSizeAndSpeedOfTheMovementItOrItsParentHas)
{
    struct Case
    {
        const char* blueprint;
        float speed;
        int32_t size;
        bool reported;
    } cases[] = {
        {"units/enemy_slow", 3.0f, 2, false},
        {"units/enemy_slow_child", 3.0f, 2, false},
        {"units/enemy_still", 5.0f, 5, false},
        {"units/enemy_missing", 5.0f, 5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blueprint);
        const std::string before = VarnTest::LogText();
        Enemy enemy;
        enemy.CheckBlueprint(Varn::IdString(c.blueprint), m_world.get());
        EXPECT_FLOAT_EQ(c.speed, enemy.GetUnitSpeed());
        EXPECT_EQ(c.size, enemy.GetUnitSize());
        const std::string line = std::string("This bp ") + c.blueprint + " doeas not exist!!!";
        EXPECT_EQ(c.reported, VarnTest::LogSince(before).find(line) != std::string::npos);
    }
}

// With ticks of 0.5 s and the wave's delay passed: the ticks in which the
// entry may spawn, for an entry of "delay" 2, "delay_group" 1, "count" 3.
TEST_F(EnemyTest, TheEntryTimelineSpawnsInTickFiveThenEveryFour)
{
    struct Case
    {
        const char* name;
        float delayGroup;
        bool waveSpawnedBefore;
        std::vector<int> spawnTicks;
    } cases[] = {
        {"after other groups", 1.0f, true, {5, 9, 13}},
        {"first of its wave", 1.0f, false, {2, 6, 10}},
        {"no start delay", 0.0f, true, {4, 8, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enemy enemy;
        enemy.m_blueprint = Varn::IdString("units/enemy_slow");
        enemy.m_delay = 2.0f;
        enemy.m_delayGroup = c.delayGroup;
        enemy.m_count = 3;
        enemy.Prepare(m_world.get());
        bool spawnedAny = c.waveSpawnedBefore;
        std::vector<int> ticks;
        for (int tick = 1; tick <= 20 && enemy.GetSpawnsLeft() > 0; ++tick)
        {
            enemy.Advance(0.5f);
            if (enemy.IsStarted() && (enemy.IsIntervalElapsed() || !spawnedAny))
            {
                enemy.Spawned();
                spawnedAny = true;
                ticks.push_back(tick);
            }
        }
        EXPECT_EQ(c.spawnTicks, ticks);
        EXPECT_EQ(0, enemy.GetSpawnsLeft());
        EXPECT_EQ(3, enemy.GetSpawnsDone());
    }
}
} // namespace
