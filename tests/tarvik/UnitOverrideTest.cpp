// labels: unit
// Units taken off their path by their scripts: thrown out of control to one
// side of their next point (or wandering with noise) and then slowed down to
// a stop, destroyed when they should have deployed, destroyed (or their
// formation's followers) when a watched unit stands still.
#include <gtest/gtest.h>

#include "tarvik/PlannerUnitProbes.h"
#include "tarvik/gameplay/RandomInt.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Tarvik::MovementComp;
using Vec3 = Varn::Math::Vector3<float>;

constexpr uint32_t SLOW_DOWN_TYPES = 0x10004800u;

class UnitOverrideTest : public testing::Test, protected VarnTest::PlannerUnitWorld
{
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    // A unit at the origin heading along +x whose next route point is `next`.
    uint32_t Heading(const Vec3& next)
    {
        const uint32_t unit = Unit(Vec3(0, 0, 3));
        Tarvik::PathPoint point;
        point.m_position = next;
        Movement(unit).m_pathPoints.push_back(point);
        Movement(unit).m_speed = 12.0f;
        return unit;
    }
    // The units the planner destroyed (lethal melee damage), in order.
    std::vector<uint32_t> Destroyed(const VarnTest::CallTrace& trace) const
    {
        std::vector<uint32_t> units;
        for (const std::string& call : trace.Matching("DamageService.AddDamage"))
        {
            EXPECT_NE(std::string::npos, call.find(" 3.40282e+38 \"melee\"")) << call;
            units.push_back(static_cast<uint32_t>(std::strtoul(call.c_str() + call.find(") ") + 2, nullptr, 10)));
        }
        return units;
    }
    static std::string Id(const char* what, uint32_t unit) { return std::string(what) + " " + std::to_string(unit); }
};

TEST_F(UnitOverrideTest, OutOfControlVeersToTheSideOfTheNextPointAndSlowsDownAfterTheDelay)
{
    struct Case
    {
        const char* name;
        Vec3 next;
        // 0: the side is drawn (+-0.2).
        float side;
    };
    // Square to the heading the side is kept; otherwise it is drawn.
    const Case cases[] = {
        {"left, square", Vec3(0, 10, 3), -1.0f},
        {"right, square", Vec3(0, -10, 3), 1.0f},
        {"ahead", Vec3(10, 0, 3), 0.0f},
        {"slightly left", Vec3(10, 9, 3), 0.0f},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Heading(c.next);
        MovementComp& movement = Movement(unit);
        movement.m_targetEntity = 77;
        movement.m_targetPosition = Vec3(0, 0, 42);
        movement.m_types = MovementComp::MOVE_PATH_FOLLOW;

        Varn::Random::GetEngine().seed(11);
        const int32_t length = Tarvik::RandomInt(200, 800);
        const int32_t divisor = Tarvik::RandomInt(10, 40);
        const float side = c.side != 0.0f ? c.side : (Tarvik::RandomInt(1, 2) == 1 ? -0.2f : 0.2f);
        Varn::Random::GetEngine().seed(11);
        Send(new Tarvik::OutOfControlMsg(unit, 2.0f));

        // The right of a unit heading along +x is +y.
        const float ahead = static_cast<float>(length / divisor);
        EXPECT_FLOAT_EQ(c.next.x + ahead, movement.m_targetPosition.x) << c.name;
        EXPECT_FLOAT_EQ(c.next.y + static_cast<float>(length) * side, movement.m_targetPosition.y) << c.name;
        EXPECT_EQ(42.0f, movement.m_targetPosition.z) << c.name;
        EXPECT_EQ(0x4004800u, movement.m_types) << c.name;
        EXPECT_EQ(-1, movement.m_targetEntity) << c.name;
        EXPECT_FLOAT_EQ(0.1f, movement.m_angleTurnRate) << c.name;
        EXPECT_FLOAT_EQ(0.03f, movement.m_angleTurnRateToleration) << c.name;

        // The slow-down waits for the delay.
        Deliver(1.9f);
        EXPECT_TRUE(TakeLog().empty()) << c.name;
        Deliver(0.2f);
        EXPECT_EQ((VarnTest::PlannerLog{Id("SlowDown", unit), Id("SafeZone", unit)}), TakeLog()) << c.name;
        EXPECT_EQ(SLOW_DOWN_TYPES, movement.m_types) << c.name;
        EXPECT_FLOAT_EQ(6.0f, movement.m_acceleration) << c.name;
    }
}

TEST_F(UnitOverrideTest, AUnitOnItsSpotOrWithoutMovementOnlySlowsDownAtOnce)
{
    const uint32_t spotted = Heading(Vec3(0, 10, 3));
    MovementComp& movement = Movement(spotted);
    movement.m_types = MovementComp::MOVE_SPOT_MOVE;
    movement.m_targetPosition = Vec3(1, 2, 3);
    Send(new Tarvik::OutOfControlMsg(spotted, 5.0f));
    Send(new Tarvik::OutOfControlWithNoiseMsg(spotted, 5.0f));
    EXPECT_EQ(Vec3(1, 2, 3), movement.m_targetPosition);
    EXPECT_EQ(MovementComp::MOVE_SPOT_MOVE, movement.m_types);
    Deliver(0.0f);
    // Both reach every plain node now, not after the delay.
    EXPECT_EQ((VarnTest::PlannerLog{Id("SlowDown", spotted), Id("SlowDown", spotted), Id("SafeZone", spotted),
                                    Id("SafeZone", spotted)}),
              TakeLog());
    EXPECT_EQ(SLOW_DOWN_TYPES, movement.m_types);

    // Without a movement component the slow-down still goes, and does nothing.
    const uint32_t bare = Unit(Vec3(5, 5, 0));
    m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(bare),
                                                 Varn::EntitiesState::TypeIndexOf<MovementComp>());
    Send(new Tarvik::OutOfControlMsg(bare, 5.0f));
    Deliver(0.0f);
    EXPECT_EQ((VarnTest::PlannerLog{Id("SlowDown", bare)}), TakeLog());
}

TEST_F(UnitOverrideTest, OutOfControlWithNoiseWandersSidewaysAndKeepsTheSideAboveATenth)
{
    struct Case
    {
        Vec3 next;
        // 0: drawn.
        float side;
    };
    // (10, 5): c = -sin(atan(0.5)) = -0.4472; (10, 0.5): c = -0.0499, drawn.
    const Case cases[] = {{Vec3(10, 5, 3), -0.44721359f}, {Vec3(10, -5, 3), 0.44721359f}, {Vec3(10, 0.5f, 3), 0.0f}};
    for (const Case& c : cases)
    {
        const uint32_t unit = Heading(c.next);
        MovementComp& movement = Movement(unit);
        movement.m_targetEntity = 77;
        Varn::Random::GetEngine().seed(5);
        const float side = c.side != 0.0f ? c.side : (Tarvik::RandomInt(1, 2) == 1 ? -0.2f : 0.2f);
        Varn::Random::GetEngine().seed(5);
        Send(new Tarvik::OutOfControlWithNoiseMsg(unit, 1.0f));

        // An offset along the unit's right (+y), not a point.
        EXPECT_NEAR(0.0f, movement.m_targetPosition.x, 1e-5f);
        EXPECT_NEAR(32.0f * side, movement.m_targetPosition.y, 1e-4f);
        EXPECT_NEAR(32.0f * side, movement.m_wanderVector.y, 1e-4f);
        EXPECT_EQ(3.0f, movement.m_wanderVector.z);
        EXPECT_EQ(0x4850u, movement.m_types);
        EXPECT_FLOAT_EQ(1.2f, movement.m_separationWeight);
        EXPECT_EQ(77, movement.m_targetEntity);
        Deliver(0.5f);
        EXPECT_TRUE(TakeLog().empty());
        Deliver(0.5f);
        EXPECT_EQ((VarnTest::PlannerLog{Id("SlowDown", unit), Id("SafeZone", unit)}), TakeLog());
    }
}

TEST_F(UnitOverrideTest, DeployCheckDestroysAUnitStillGoingToDeployOrStandingUnlessHeld)
{
    struct Case
    {
        const char* name;
        bool goingToDeploy;
        uint32_t types;
        Vec3 velocity;
        bool destroyed;
    };
    const Case cases[] = {
        {"still going to deploy, moving", true, MovementComp::MOVE_PATH_FOLLOW, Vec3(10, 0, 0), true},
        {"going to deploy and held", true, MovementComp::MOVE_SLOW_DOWN, Vec3(0, 0, 0), true},
        {"standing", false, MovementComp::MOVE_PATH_FOLLOW, Vec3(1, 1, 0), true},
        {"moving at 2", false, MovementComp::MOVE_PATH_FOLLOW, Vec3(0, 2, 0), false},
        {"standing, wandering", false, MovementComp::MOVE_WANDER_2D, Vec3(0, 0, 0), false},
        {"standing, on its spot", false, MovementComp::MOVE_SPOT_MOVE, Vec3(0, 0, 0), false},
        {"standing, a wreck", false, MovementComp::MOVE_WRECK, Vec3(0, 0, 0), false},
        {"standing, slowing down", false, MovementComp::MOVE_SLOW_DOWN, Vec3(0, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(Vec3(0, 0, 0));
        MovementComp& movement = Movement(unit);
        movement.m_goingToDeploy = c.goingToDeploy;
        movement.m_types = c.types;
        movement.m_velocity = c.velocity;
        VarnTest::CallTrace trace;
        Send(new Tarvik::DeployCheckMsg(unit));
        EXPECT_EQ(c.destroyed ? std::vector<uint32_t>{unit} : std::vector<uint32_t>{}, Destroyed(trace)) << c.name;
    }
    const uint32_t bare = Unit(Vec3(5, 5, 0));
    m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(bare),
                                                 Varn::EntitiesState::TypeIndexOf<MovementComp>());
    VarnTest::CallTrace trace;
    Send(new Tarvik::DeployCheckMsg(bare));
    Send(new Tarvik::WatchUnitMovementMsg(bare));
    EXPECT_TRUE(Destroyed(trace).empty());
}

TEST_F(UnitOverrideTest, AWatchedUnitThatStandsIsDestroyedOrItsFormationLosesItsFollowers)
{
    const uint32_t moving = Unit(Vec3(0, 0, 0));
    Movement(moving).m_velocity = Vec3(2, 0, 0);
    const uint32_t held = Unit(Vec3(0, 0, 0));
    Movement(held).m_types = MovementComp::MOVE_WANDER_2D;
    const uint32_t alone = Unit(Vec3(0, 0, 0));
    Movement(alone).m_velocity = Vec3(0, 1.9f, 0);
    // A formation whose last member has no movement of its own.
    const uint32_t first = Unit(Vec3(0, 0, 0));
    const uint32_t second = Unit(Vec3(0, 0, 0));
    const uint32_t third = Unit(Vec3(0, 0, 0));
    const uint32_t fourth = Unit(Vec3(0, 0, 0));
    m_world->GetEntitiesState()->RemoveComponent(Varn::Entity(fourth),
                                                 Varn::EntitiesState::TypeIndexOf<MovementComp>());
    Formation("watched_four", {first, second, third, fourth});

    struct Case
    {
        const char* name;
        uint32_t unit;
        std::vector<uint32_t> destroyed;
    };
    const Case cases[] = {
        {"moving", moving, {}},
        {"held", held, {}},
        {"alone", alone, {alone}},
        {"the first of a formation", first, {second, third}},
        {"a follower", third, {second, third}},
    };
    for (const Case& c : cases)
    {
        VarnTest::CallTrace trace;
        Send(new Tarvik::WatchUnitMovementMsg(c.unit));
        // The check is made once: nothing comes back for it.
        Deliver(5.0f);
        EXPECT_EQ(c.destroyed, Destroyed(trace)) << c.name;
        EXPECT_TRUE(TakeLog().empty()) << c.name;
    }
}
} // namespace
