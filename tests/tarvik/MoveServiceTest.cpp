// labels: unit
// What level scripts do to units through the move service: local splines
// sampled inside each segment, a spline name the library lacks, the escape
// of the enemy's air attackers, helicopter, fighter and rocket crashes, the
// one-field speed calls, the homing target, and the arguments a script may
// not pass (stale ids, NaN and infinities) changing nothing.
#include <gtest/gtest.h>

#include "tarvik/ServiceScriptSupport.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"

#include <cmath>
#include <string>

namespace
{
using Tarvik::AIComp;
using Tarvik::MovementComp;
using V3 = Varn::Math::Vector3<float>;

const Varn::UtfString LOCAL_SPLINE("move_service_test_bend");

class MoveServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::MoveService>("MoveService");
        Tarvik::SplineRecord bend;
        bend.m_points = {V3(0, 0, 0), V3(100, 0, 0), V3(100, 100, 0)};
        bend.m_firstHandles = {V3(30, 0, 0), V3(130, 0, 0), V3(100, 130, 0)};
        bend.m_secondHandles = {V3(0, 0, 0), V3(70, 0, 0), V3(100, 70, 0)};
        Tarvik::SplineLibrary::Instance().Add(LOCAL_SPLINE, bend);
    }
    void TearDown() override
    {
        Tarvik::SplineLibrary::Instance().Remove(LOCAL_SPLINE);
        ServiceScriptFixture::TearDown();
    }

    Varn::EntitiesState& State() { return *m_world->GetEntitiesState(); }
    // A unit bound in Lua under the name, facing +X at the position.
    uint32_t Unit(const char* name, const V3& position = V3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        State().GetOrAdd<MovementComp>(entity);
        SetId(name, entity.id);
        return entity.id;
    }
    MovementComp& Movement(uint32_t entity) { return *State().Get<MovementComp>(Varn::Entity(entity)); }
    AIComp& GiveAI(uint32_t entity, const char* enemies)
    {
        AIComp& ai = *State().GetOrAdd<AIComp>(Varn::Entity(entity));
        ai.m_behaviors.resize(1);
        ai.m_behaviors[0].m_enemyType = Tarvik::TypeIds::GetMask(Varn::UtfString(enemies));
        return ai;
    }
    void Do(const std::string& call) { Run(call); }
};

TEST_F(MoveServiceTest, ALocalSplineOfThreePointsGivesThirtyEightInnerPoints)
{
    const uint32_t unit = Unit("unit");
    Movement(unit).m_targetEntity = 77;
    Movement(unit).m_currentPathPoint = 5;
    Do("MoveService:ChangeLocalSpline(unit, 'move_service_test_bend')");
    const MovementComp& movement = Movement(unit);
    ASSERT_EQ(38u, movement.m_pathPoints.size());
    for (const Tarvik::PathPoint& point : movement.m_pathPoints)
    {
        EXPECT_EQ(1u, point.m_kind);
        for (const V3& corner : {V3(0, 0, 0), V3(100, 0, 0), V3(100, 100, 0)})
            EXPECT_NE(corner, point.m_position);
    }
    EXPECT_NE(0u, movement.m_types & MovementComp::MOVE_PATH_FOLLOW);
    EXPECT_EQ(0u, movement.m_currentPathPoint);
    EXPECT_EQ(77, movement.m_targetEntity) << "the local form keeps the target";

    // An unknown name leaves the path as it was.
    Do("MoveService:ChangeLocalSpline(unit, 'no_such_spline')");
    EXPECT_EQ(38u, Movement(unit).m_pathPoints.size());
}

TEST_F(MoveServiceTest, AnUnknownSplineStillAimsTheUnitAtItsCurrentPathPoint)
{
    const uint32_t unit = Unit("unit");
    MovementComp& movement = Movement(unit);
    Tarvik::PathPoint point;
    point.m_position = V3(5, 6, 7);
    movement.m_pathPoints.push_back(point);
    movement.m_currentTarget = V3(0, 0, 0);
    Do("MoveService:ChangeSpline(unit, 'no_such_spline')");
    EXPECT_EQ(1u, movement.m_pathPoints.size());
    EXPECT_EQ(V3(5, 6, 7), movement.m_currentTarget);

    Do("MoveService:ChangeSpline(unit, 'move_service_test_bend')");
    EXPECT_LT(2u, movement.m_pathPoints.size());
    EXPECT_EQ(-1, movement.m_targetEntity);
}

TEST_F(MoveServiceTest, AirAttackersEscapeAheadOrTowardsTheNearestExitAtTwiceTheirSpeed)
{
    const uint32_t fast = Unit("fast", V3(10, 20, 30));
    const uint32_t slow = Unit("slow", V3(-50, 0, 0));
    const uint32_t ground = Unit("ground", V3(0, 0, 0));
    GiveAI(fast, "air_unit");
    GiveAI(slow, "ground_unit").m_behaviors[0].m_enemyType |= Tarvik::TypeIds::GetMask(Varn::UtfString("air_unit"));
    GiveAI(ground, "ground_unit");
    Movement(fast).m_speed = 50.0f;
    Movement(fast).m_velocity = V3(0, 3, 0);
    Movement(slow).m_speed = 30.0f;
    Movement(slow).m_velocity = V3(-2, 0, 0);
    Movement(ground).m_speed = 30.0f;

    Do("MoveService:EscapePlayerAttackers()");
    const uint32_t escaping = MovementComp::MOVE_SEPARATION | MovementComp::MOVE_HOMING_ENEMY |
                              MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_SEPARATION_REGION;
    EXPECT_EQ(V3(10, 4020, 30), Movement(fast).m_targetPosition);
    EXPECT_EQ(80.0f, Movement(fast).m_speed);
    EXPECT_EQ(50.0f, Movement(fast).m_acceleration);
    EXPECT_EQ(escaping, Movement(fast).m_types);
    EXPECT_EQ(V3(-4050, 0, 0), Movement(slow).m_targetPosition);
    EXPECT_EQ(60.0f, Movement(slow).m_speed);
    EXPECT_EQ(30.0f, Movement(slow).m_acceleration);
    EXPECT_FALSE(State().Get<AIComp>(Varn::Entity(fast))->m_enabled);
    EXPECT_EQ(30.0f, Movement(ground).m_speed) << "ground hunters stay";

    // With exits on the map the nearest one gives the way out.
    Varn::Math::Transform at;
    at.position = V3(-1000, 500, 0);
    const Varn::Entity left = m_world->CreateRootNodeEntity(at);
    State().GetOrAdd<Varn::IdComp>(left)->m_name = Varn::UtfString("remove_entity_trigger_left");
    at.position = V3(0, 9000, 0);
    const Varn::Entity top = m_world->CreateRootNodeEntity(at);
    State().GetOrAdd<Varn::IdComp>(top)->m_name = Varn::UtfString("remove_entity_trigger_top");
    Movement(slow).m_speed = 30.0f;
    Do("MoveService:EscapePlayerAttackers()");
    EXPECT_EQ(V3(-1000, 0, 0), Movement(slow).m_targetPosition) << "left: the unit's own y";
}

TEST_F(MoveServiceTest, AHelicopterDownFallsSidewaysOrUnderEmpOnlySpins)
{
    const uint32_t heli = Unit("heli");
    GiveAI(heli, "air_unit");
    Movement(heli).m_targetEntity = 12;
    Do("MoveService:HelicopterDown(heli)");
    const MovementComp& movement = Movement(heli);
    EXPECT_EQ(nullptr, State().Get<AIComp>(Varn::Entity(heli)));
    EXPECT_EQ(MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_KEEP_HEIGHT, movement.m_types);
    EXPECT_EQ(-1, movement.m_targetEntity);
    EXPECT_FALSE(movement.m_updateOrientation);
    EXPECT_GE(movement.m_angleSpeed, 15.0f);
    EXPECT_LE(movement.m_angleSpeed, 35.0f);
    EXPECT_FLOAT_EQ(0.1f, movement.m_angleTurnRate);
    // Thrown forward and well to one side: |side| >= 1500 against at most 3000 ahead.
    EXPECT_NEAR(1.0f, movement.m_wanderVector.Length(), 1e-5f);
    EXPECT_GT(movement.m_wanderVector.x, 0.0f);
    EXPECT_GT(std::fabs(movement.m_wanderVector.y), 0.44f);
    EXPECT_GE(movement.m_jumpSpeed, 0.1f);
    EXPECT_LE(movement.m_jumpSpeed, 1.0f);

    const uint32_t stunned = Unit("stunned");
    const uint32_t marker = Unit("marker", V3(50, 0, 0));
    Movement(stunned).m_targetEntity = static_cast<int32_t>(marker);
    Movement(stunned).m_velocity = V3(4, 0, 0);
    Movement(stunned).m_wanderVector = V3(9, 9, 9);
    Do("MoveService:HelicopterDown(stunned, 'emp')");
    EXPECT_EQ(V3(0, 0, 0), Movement(stunned).m_velocity);
    EXPECT_EQ(V3(9, 9, 9), Movement(stunned).m_wanderVector);
    EXPECT_GE(std::fabs(Movement(stunned).m_spinFactor), 0.5f);
    EXPECT_LE(std::fabs(Movement(stunned).m_spinFactor), 1.0f);
}

TEST_F(MoveServiceTest, AFighterDownFallsByItsForce)
{
    for (int round = 0; round < 20; ++round)
    {
        const uint32_t light = Unit("light");
        Do("MoveService:FighterDown(light, 3)");
        EXPECT_GE(Movement(light).m_gravity, 1.0f);
        EXPECT_LE(Movement(light).m_gravity, 3.0f);
        EXPECT_EQ(MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_FIGHTER_DOWN, Movement(light).m_types);

        const uint32_t hard = Unit("hard");
        Do("MoveService:FighterDown(hard)");
        const float g = Movement(hard).m_gravity;
        const bool homing = (Movement(hard).m_types & MovementComp::MOVE_HOMING_ENEMY) != 0;
        EXPECT_TRUE(homing ? (g >= 55.0f && g <= 180.0f) : (g >= 2.0f && g <= 10.0f)) << g;
        EXPECT_EQ(std::floor(g), g);
    }
}

// Each one-field call writes or reads its own fields of the movement and
// leaves the others as they were.
TEST_F(MoveServiceTest, EachSpeedCallWritesAndReadsItsOwnFields)
{
    struct Setter
    {
        const char* call;
        float MovementComp::*written[2];
    };
    const Setter setters[] = {
        {"SetSpeed", {&MovementComp::m_speed, &MovementComp::m_currentSpeed}},
        {"SetMaxSpeed", {&MovementComp::m_speed, nullptr}},
        {"SetCurrentSpeed", {&MovementComp::m_currentSpeed, nullptr}},
        {"SetGravity", {&MovementComp::m_gravity, nullptr}},
        {"SetAngleSpeed", {&MovementComp::m_angleSpeed, nullptr}},
        {"SetAcceleration", {&MovementComp::m_acceleration, nullptr}},
    };
    float MovementComp::*const fields[] = {&MovementComp::m_speed, &MovementComp::m_currentSpeed,
                                           &MovementComp::m_gravity, &MovementComp::m_angleSpeed,
                                           &MovementComp::m_acceleration};
    const uint32_t unit = Unit("unit");
    for (const Setter& setter : setters)
    {
        SCOPED_TRACE(setter.call);
        for (float MovementComp::*field : fields)
            Movement(unit).*field = 1.0f;
        Do(std::string("MoveService:") + setter.call + "(unit, 6.5)");
        for (float MovementComp::*field : fields)
        {
            const bool written = field == setter.written[0] || field == setter.written[1];
            EXPECT_EQ(written ? 6.5f : 1.0f, Movement(unit).*field);
        }
    }

    MovementComp& movement = Movement(unit);
    movement.m_speed = 3.0f;
    movement.m_currentSpeed = 4.0f;
    movement.m_angleSpeed = 5.0f;
    movement.m_jumping = true;
    movement.m_crawling = false;
    EXPECT_EQ(4.0, Number("MoveService:GetSpeed(unit)"));
    EXPECT_EQ(3.0, Number("MoveService:GetMaxSpeed(unit)"));
    EXPECT_EQ(5.0, Number("MoveService:GetAngleSpeed(unit)"));
    EXPECT_EQ("true", Truth("MoveService:IsJumping(unit)"));
    EXPECT_EQ("false", Truth("MoveService:IsCrawling(unit)"));
}

TEST_F(MoveServiceTest, ARocketDownFallsTowardsWhereItsTargetStood)
{
    const uint32_t rocket = Unit("rocket");
    const uint32_t target = Unit("target", V3(0, 50, 0));
    GiveAI(rocket, "air_unit");
    Movement(rocket).m_targetEntity = static_cast<int32_t>(target);
    Movement(rocket).m_updateOrientation = true;
    Do("MoveService:RocketDown(rocket)");
    const MovementComp& movement = Movement(rocket);
    EXPECT_EQ(nullptr, State().Get<AIComp>(Varn::Entity(rocket)));
    EXPECT_EQ(MovementComp::MOVE_FIGHTER_DOWN | MovementComp::MOVE_KEEP_HEIGHT, movement.m_types);
    EXPECT_GE(movement.m_gravity, 5.0f);
    EXPECT_LE(movement.m_gravity, 10.0f);
    EXPECT_EQ(-1, movement.m_targetEntity);
    EXPECT_FALSE(movement.m_updateOrientation);
    // Facing +X with the target to its left: the aim lies 100 ahead and
    // 4000 out on the target's side, without the unit's position.
    EXPECT_FLOAT_EQ(100.0f, movement.m_targetPosition.x);
    EXPECT_FLOAT_EQ(4000.0f, movement.m_targetPosition.y);
}

TEST_F(MoveServiceTest, TheHomingTargetNeedsTheHomingMoveType)
{
    const uint32_t unit = Unit("unit");
    Movement(unit).m_targetEntity = 987654;
    EXPECT_EQ(4294967295.0, Number("MoveService:GetHomingTarget(unit)"));
    Movement(unit).m_types = MovementComp::MOVE_HOMING;
    EXPECT_EQ(987654.0, Number("MoveService:GetHomingTarget(unit)"));
    EXPECT_EQ(3.4028234663852886e38, Number("MoveService:DistanceToTarget(unit)")) << "987654 names no entity";
    const uint32_t other = Unit("other", V3(3, 4, 0));
    Do("MoveService:SetHomingTarget(unit, other)");
    EXPECT_FLOAT_EQ(5.0f, static_cast<float>(Number("MoveService:DistanceToTarget(unit)")));
    (void)other;
}

TEST_F(MoveServiceTest, RefusedArgumentsChangeNothing)
{
    const uint32_t unit = Unit("unit");
    const uint32_t dead = Unit("dead");
    m_world->DestroyEntity(Varn::Entity(dead));
    MovementComp& movement = Movement(unit);
    movement.m_speed = 7.0f;
    movement.m_currentSpeed = 7.0f;
    movement.m_gravity = 2.0f;
    const char* const calls[] = {
        "MoveService:SetSpeed(unit, 0/0)",
        "MoveService:SetMaxSpeed(unit, 1/0)",
        "MoveService:SetCurrentSpeed(unit, -1/0)",
        "MoveService:SetGravity(unit, 0/0)",
        "MoveService:SetAngleSpeed(unit, 0/0)",
        "MoveService:FighterDown(unit, 0/0)",
        "MoveService:SetRandomTargetPoint(unit, {x = 0/0, y = 0, z = 0}, 1)",
        "MoveService:MoveTo(unit, unit, 0/0)",
        "MoveService:SetSpeed(dead, 3)",
        "MoveService:SetSpeed(4294967295, 3)",
        "MoveService:SetHomingTarget(unit, dead)",
        "MoveService:EscapePlayerAttackers()",
    };
    for (const char* call : calls)
        Do(std::string("pcall(function() ") + call + " end)");
    EXPECT_EQ(7.0f, movement.m_speed);
    EXPECT_EQ(7.0f, movement.m_currentSpeed);
    EXPECT_EQ(2.0f, movement.m_gravity);
    EXPECT_TRUE(std::isfinite(movement.m_angleSpeed));
    EXPECT_EQ(V3(0, 0, 0), movement.m_targetPosition);
    EXPECT_EQ(0u, movement.m_types);
    EXPECT_EQ(0.0, Number("MoveService:GetMaxSpeed(dead)"));
    EXPECT_EQ("true", Truth("MoveService:HasPathEnd(dead)"));
}
} // namespace
