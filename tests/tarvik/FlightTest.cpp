// labels: unit
// The move system's behaviours that turn units directly: homing missiles,
// hunting air units that bank, orbiting, turning on the spot towards a
// target, holding a height, the crash manoeuvres and ballistic arcs; each on
// hand-made frames with turns and forces worked out by hand, and through the
// system's frame where the order matters.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using Tarvik::MoveSystem;
using Tarvik::MovementComp;
using FlightVec = Varn::Math::Vector3<float>;
using FlightQuat = Varn::Math::Quaternion<float>;

constexpr float FLIGHT_PI_TEST = 3.14159265358979f;
constexpr uint32_t NO_NODE = 123456u;

FlightQuat RotZ(float degrees)
{
    return Varn::Math::AxisAngleDegrees(FlightVec(0, 0, 1), degrees);
}
FlightQuat RotX(float degrees)
{
    return Varn::Math::AxisAngleDegrees(FlightVec(1, 0, 0), degrees);
}
FlightVec Heading(float degrees)
{
    const float radians = degrees * FLIGHT_PI_TEST / 180.0f;
    return FlightVec(std::cos(radians), std::sin(radians), 0.0f);
}

// Two orientations are one (q and -q included).
::testing::AssertionResult SameTurn(const FlightQuat& expected, const FlightQuat& actual)
{
    const float dot = expected.w * actual.w + expected.x * actual.x + expected.y * actual.y + expected.z * actual.z;
    if (std::fabs(dot) > 1.0f - 2e-6f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.w << ", " << expected.x << ", " << expected.y
                                         << ", " << expected.z << ") got (" << actual.w << ", " << actual.x << ", "
                                         << actual.y << ", " << actual.z << ")";
}

::testing::AssertionResult Near(const FlightVec& expected, const FlightVec& actual, float tolerance = 1e-4f)
{
    if ((expected - actual).Length() <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// Stands in for the Lua manager: counts the ends of turns per unit.
class FlightScripts : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    FlightScripts()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::RotateToTargetEndMsg>(), [this](Varn::Cms::Message& message)
                        { ++turned[static_cast<Tarvik::RotateToTargetEndMsg&>(message).m_entityId]; });
    }
    std::map<uint32_t, int32_t> turned;
};

class FlightTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::TypeIds::GetId(Varn::UtfString("ground_unit"));
        Tarvik::TypeIds::GetId(Varn::UtfString("air_unit"));
        Tarvik::TypeIds::GetId(Varn::UtfString("spaceship"));
        Tarvik::SceneParams scene;
        scene.m_boundingBox = Varn::Math::Aabb<float>(FlightVec(0, 0, 0), FlightVec(500, 500, 200));
        m_world = m_maker.Make(scene);
        m_moves = new MoveSystem(nullptr, m_world.get());
        m_world->SetMoveSystem(m_moves.get());
        m_router->RegisterNode(m_moves.get());
        m_router->RegisterNode(m_scripts.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_moves.get());
        m_router->UnregisterNode(m_scripts.get());
        m_world->SetMoveSystem(nullptr);
        m_moves = nullptr;
    }

    Varn::EntitiesState& State() { return *m_world->GetEntitiesState(); }
    // An entity with a scene node, the type (none: null) and bounds of half
    // extent 1 around its node: a full size of 2 * sqrt(3).
    uint32_t Entity(const FlightVec& at, const char* type = nullptr, const FlightQuat& turn = FlightQuat())
    {
        Varn::Math::Transform transform;
        transform.position = at;
        transform.orientation = turn;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        if (type != nullptr)
            State().GetOrAdd<Tarvik::TypeComp>(entity)->m_types =
                uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(type)) & 63u);
        Varn::BoundsMemMgr* bounds = m_world->GetBoundsManager()->GetBoundsMemMgr(0);
        bounds->GetOrCreateBounds(entity).SetLocalAabb(
            Varn::Math::Aabb<float>(FlightVec(0, 0, 0), FlightVec(1, 1, 1)));
        m_world->GetBoundsManager()->Update();
        return entity.id;
    }
    // A unit at the origin heading along +x at full speed 10.
    uint32_t Unit(uint32_t types, const char* type = "air_unit", const FlightVec& at = FlightVec(0, 0, 0))
    {
        const uint32_t unit = Entity(at, type);
        MovementComp movement;
        movement.m_speed = 10.0f;
        movement.m_currentSpeed = 10.0f;
        movement.m_angleSpeed = 90.0f;
        movement.m_types = types;
        m_moves->ApplyMovementDesc(unit, movement);
        return unit;
    }
    MovementComp& Movement(uint32_t entity) { return *State().Get<MovementComp>(Varn::Entity(entity)); }
    Varn::Node& NodeOf(uint32_t entity) { return *m_world->GetNode(Varn::Entity(entity)); }
    MoveSystem::UnitFrame Frame(uint32_t entity, float dt = 0.1f)
    {
        return MoveSystem::UnitFrame{entity, Movement(entity), NodeOf(entity).GetTransform(), dt, &NodeOf(entity)};
    }
    void Step(float dt = 0.1f)
    {
        m_moves->Update(dt, dt, 0);
        m_router->Update(dt);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<MoveSystem> m_moves;
    Varn::IntrusivePtr<FlightScripts> m_scripts{new FlightScripts()};
};

// Turn rate 90 degrees a second, dt 0.1: towards a target 45 degrees off the
// fraction is (pi / 20) / (pi / 4) = 0.2 of the way, 9 degrees; towards one
// 135 degrees off, 1 / 15 of the way: 9 degrees again.
TEST_F(FlightTest, HomingTurnsTowardsItsTargetAtItsRateAndThrustsAlongTheNewHeading)
{
    const uint32_t ahead = Entity(FlightVec(20, 0, 0));
    const uint32_t left = Entity(FlightVec(10, 10, 0));
    const uint32_t behindLeft = Entity(FlightVec(-10, 10, 0));
    const uint32_t behind = Entity(FlightVec(-10, 0, 0));
    const uint32_t ship = Entity(FlightVec(10, 10, 0), "spaceship");
    // Its body stands 45 degrees to the left though its node is straight ahead.
    const uint32_t body = Entity(FlightVec(10, 0, 0));
    Varn::Physics* physics = m_world->GetPhysics();
    ASSERT_NE(nullptr, physics->CreateObject(body, PhysicsTest::MakeBox(2, 2, 2), 0,
                                             Varn::PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(),
                                             FlightVec(10, 10, 0), FlightQuat(), FlightVec(1, 1, 1), 0xFFFFFFFFu));

    struct Case
    {
        const char* name;
        int32_t target;
        bool revert;
        float turn;
        float thrusts;
        bool stops;
    };
    const Case cases[] = {
        {"no target", -1, false, 0.0f, 1.0f, false},
        {"a target without a node", static_cast<int32_t>(NO_NODE), false, 0.0f, 2.0f, false},
        {"straight ahead: c = 1", static_cast<int32_t>(ahead), false, 0.0f, 1.0f, true},
        {"45 degrees left", static_cast<int32_t>(left), false, 9.0f, 1.0f, true},
        {"behind, no revert", static_cast<int32_t>(behindLeft), false, 0.0f, 1.0f, true},
        {"behind, revert", static_cast<int32_t>(behindLeft), true, 9.0f, 1.0f, true},
        {"right behind: c = -1", static_cast<int32_t>(behind), true, 0.0f, 1.0f, true},
        {"a spaceship without a body", static_cast<int32_t>(ship), false, 0.0f, 2.0f, false},
        {"the middle of the body", static_cast<int32_t>(body), false, 9.0f, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_HOMING);
        Movement(unit).m_targetEntity = c.target;
        Movement(unit).m_homingRevert = c.revert;
        Movement(unit).m_velocity = FlightVec(1, 2, 3);
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->Homing(frame);
        EXPECT_TRUE(SameTurn(RotZ(c.turn), frame.transform.orientation)) << c.name;
        EXPECT_TRUE(Near(Heading(c.turn) * (10.0f * c.thrusts), Movement(unit).m_steeringForce)) << c.name;
        EXPECT_TRUE(Near(c.stops ? FlightVec(0, 0, 0) : FlightVec(1, 2, 3), Movement(unit).m_velocity)) << c.name;
    }
}

TEST_F(FlightTest, AHomingMissileMovesExactlyAlongItsNewHeading)
{
    const uint32_t target = Entity(FlightVec(10, 10, 0));
    const uint32_t unit = Unit(MovementComp::MOVE_HOMING);
    Movement(unit).m_targetEntity = static_cast<int32_t>(target);
    Movement(unit).m_velocity = FlightVec(0, -5, 0);
    Step(0.1f);
    EXPECT_TRUE(Near(Heading(9.0f), NodeOf(unit).GetPosition()));
    EXPECT_TRUE(SameTurn(RotZ(9.0f), NodeOf(unit).GetOrientation()));
}

TEST_F(FlightTest, AHuntingAirUnitTurnsBanksAndPullsTowardsItsTarget)
{
    const uint32_t hunted = Entity(FlightVec(10, 10, 0));
    // One frame towards (10, 10, 0) from the origin, heading +x: 9 degrees of
    // turn, bank -(1 * 0.7071) * 2 * 0.1 = -0.14142, a roll of -12.728
    // degrees, and 10 * 10 along the turned heading.
    const float bank = -0.70710678f * 0.2f;
    struct Case
    {
        const char* name;
        uint32_t types;
        int32_t target;
        FlightVec targetPosition;
        bool inFormation;
        float turn;
        float roll;
    };
    const Case cases[] = {
        {"towards its target position", 0, -1, FlightVec(10, 10, 0), false, 9.0f, bank * 90.0f},
        {"towards its target's node", 0, static_cast<int32_t>(hunted), FlightVec(-50, 0, 0), false, 9.0f,
         bank * 90.0f},
        {"evading: the target position", MovementComp::MOVE_EVADE, static_cast<int32_t>(hunted),
         FlightVec(10, 10, 0), false, 9.0f, bank * 90.0f},
        // 90 / 2.25 = 40 degrees a second.
        {"in formation, slower", 0, -1, FlightVec(10, 10, 0), true, 4.0f, bank * 90.0f},
        {"crashing: the spin angle rolls", MovementComp::MOVE_HELICOPTER_DOWN, -1, FlightVec(10, 10, 0), false, 9.0f,
         30.0f},
        {"following a path with a target", MovementComp::MOVE_PATH_FOLLOW, static_cast<int32_t>(hunted),
         FlightVec(-50, 0, 0), false, 9.0f, bank * 90.0f},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_HOMING_ENEMY | c.types);
        MovementComp& movement = Movement(unit);
        movement.m_targetEntity = c.target;
        movement.m_targetPosition = c.targetPosition;
        movement.m_isInFormation = c.inFormation;
        movement.m_angleTurnRateToleration = 30.0f;
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->HomingEnemy(frame);
        EXPECT_TRUE(SameTurn(RotZ(c.turn) * RotX(c.roll), frame.transform.orientation)) << c.name;
        EXPECT_NEAR(bank, movement.m_bank, 1e-6f) << c.name;
        EXPECT_TRUE(Near(Heading(c.turn) * 100.0f, movement.m_steeringForce)) << c.name;
    }

    // A target without a node is forgotten; the target position counts.
    const uint32_t orphan = Unit(MovementComp::MOVE_HOMING_ENEMY);
    Movement(orphan).m_targetEntity = static_cast<int32_t>(NO_NODE);
    Movement(orphan).m_targetPosition = FlightVec(10, 10, 0);
    MoveSystem::UnitFrame frame = Frame(orphan);
    m_moves->HomingEnemy(frame);
    EXPECT_EQ(-1, Movement(orphan).m_targetEntity);
    EXPECT_TRUE(SameTurn(RotZ(9.0f) * RotX(bank * 90.0f), frame.transform.orientation));
}

TEST_F(FlightTest, AHuntingAirUnitDoesNothingOnItsPathWithoutATargetOrWhenFacingRightOnOrAway)
{
    struct Case
    {
        const char* name;
        uint32_t types;
        FlightVec targetPosition;
    };
    const Case cases[] = {
        {"on its path without a target", MovementComp::MOVE_PATH_FOLLOW, FlightVec(10, 10, 0)},
        {"c = 1", 0, FlightVec(20, 0, 0)},
        {"c = -1", 0, FlightVec(-20, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_HOMING_ENEMY | c.types);
        Movement(unit).m_targetPosition = c.targetPosition;
        Movement(unit).m_bank = 0.5f;
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->HomingEnemy(frame);
        EXPECT_TRUE(SameTurn(FlightQuat(), frame.transform.orientation)) << c.name;
        EXPECT_EQ(FlightVec(0, 0, 0), Movement(unit).m_steeringForce) << c.name;
        EXPECT_EQ(0.5f, Movement(unit).m_bank) << c.name;
    }
}

TEST_F(FlightTest, AHuntingAirUnitPushedByRegionsTurnsOneDegreeASecondAlongThePush)
{
    const uint32_t unit = Unit(MovementComp::MOVE_HOMING_ENEMY);
    Movement(unit).m_targetPosition = FlightVec(-10, -10, 0);
    Movement(unit).m_regionAvoidance = FlightVec(0, 0.5f, 0);
    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->HomingEnemy(frame);
    // A push square to the left: (1 * pi / 180 * 0.1) / (pi / 2) of 90 degrees.
    EXPECT_TRUE(Near(Heading(0.1f) * 100.0f, Movement(unit).m_steeringForce));
    EXPECT_NEAR(-0.2f, Movement(unit).m_bank, 1e-6f);
}

TEST_F(FlightTest, OrbitingEasesItsSpeedInAndOutAndReversesAtEachPeriodEnd)
{
    const float step = 0.157f;
    const float plus[9] = {std::cos(step), -std::sin(step), 0, std::sin(step), std::cos(step), 0, 0, 0, 1};
    const float minus[9] = {std::cos(step), std::sin(step), 0, -std::sin(step), std::cos(step), 0, 0, 0, 1};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float zero[9] = {};
    struct Case
    {
        const char* name;
        float elapsed;
        float period;
        const float* rotation;
        float speed;
        const float* rotationAfter;
        float elapsedAfter;
        float periodAfter;
    };
    const Case cases[] = {
        {"easing in", 0.5f, 4.5f, plus, 5.0f, plus, 0.5f, 4.5f},
        {"cruising", 2.0f, 4.5f, plus, 3.0f, plus, 2.0f, 4.5f},
        {"easing out", 4.0f, 4.5f, minus, 5.0f, minus, 4.0f, 4.5f},
        {"period end: plus becomes minus", 5.0f, 4.5f, plus, 0.0f, minus, 0.0f, 4.5f},
        {"period end: minus becomes plus", 2.0f, 2.0f, minus, 0.0f, plus, 0.0f, 4.5f},
        {"period end: another rotation stays", 3.0f, 1.0f, identity, 0.0f, identity, 0.0f, 4.5f},
        {"period end: nothing stays nothing", 3.0f, 1.0f, zero, 0.0f, zero, 0.0f, 4.5f},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_NOISE, "air_unit", FlightVec(10, 0, 5));
        MovementComp& movement = Movement(unit);
        movement.m_elapsedTime = c.elapsed;
        movement.m_noisePeriod = c.period;
        movement.m_currentSpeed = 3.0f;
        std::copy(c.rotation, c.rotation + 9, movement.m_noiseRotation);
        movement.m_wanderVector = FlightVec(3, 4, 7);
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->Noise(frame);
        EXPECT_FLOAT_EQ(c.speed, movement.m_currentSpeed) << c.name;
        EXPECT_EQ(c.elapsedAfter, movement.m_elapsedTime) << c.name;
        EXPECT_EQ(c.periodAfter, movement.m_noisePeriod) << c.name;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.rotationAfter[i], movement.m_noiseRotation[i], 1e-6f) << c.name << " " << i;
    }
}

TEST_F(FlightTest, OrbitingStepsTheTargetRoundTheCentreAtTheOrbitRadius)
{
    const float step = 0.157f;
    const uint32_t centre = Entity(FlightVec(10, 10, 0));
    // Orbit radius |wander - centre|; behaviours: the sizes of the target
    // (1.2 * 2 * sqrt(3)) and the unit (0.4 * 2 * sqrt(3)), or their minimum
    // orbit distance.
    const float sizes = 3.2f * 1.7320508f;
    struct Case
    {
        const char* name;
        int32_t target;
        FlightVec centre;
        // < 0: no behaviour; else its minimum distance.
        float minimum;
        float radius;
    };
    const Case cases[] = {
        {"round its target position", -1, FlightVec(0, 0, 0), -1.0f, std::sqrt(74.0f)},
        {"round its target", static_cast<int32_t>(centre), FlightVec(10, 10, 0), -1.0f,
         std::sqrt(49.0f + 36.0f + 49.0f)},
        {"with behaviours: the sizes", static_cast<int32_t>(centre), FlightVec(10, 10, 0), 1.0f, sizes},
        {"with behaviours: the minimum", static_cast<int32_t>(centre), FlightVec(10, 10, 0), 25.0f, 25.0f},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_NOISE, "air_unit", FlightVec(10, 0, 5));
        MovementComp& movement = Movement(unit);
        movement.m_targetEntity = c.target;
        movement.m_elapsedTime = 2.0f;
        movement.m_noisePeriod = 4.5f;
        const float plus[9] = {std::cos(step), -std::sin(step), 0, std::sin(step), std::cos(step), 0, 0, 0, 1};
        std::copy(plus, plus + 9, movement.m_noiseRotation);
        movement.m_wanderVector = FlightVec(3, 4, 7);
        if (c.minimum >= 0.0f)
        {
            Tarvik::Behavior behavior;
            behavior.m_minDistanceToStop = c.minimum;
            State().GetOrAdd<Tarvik::AIComp>(Varn::Entity(unit))->m_behaviors.push_back(behavior);
        }
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->Noise(frame);
        // Outward from the centre in the ground plane, turned by the step.
        FlightVec outward = FlightVec(10, 0, 0) - c.centre;
        outward.z = 0.0f;
        const float angle = std::atan2(outward.y, outward.x) + step;
        FlightVec expected = c.centre + FlightVec(std::cos(angle), std::sin(angle), 0) * c.radius;
        expected.z = 7.0f;
        EXPECT_TRUE(Near(expected, movement.m_targetPosition)) << c.name;
    }
}

TEST_F(FlightTest, AGroundUnitTurnsTowardsItsTargetUntilItFacesItAndSaysSoOnce)
{
    const uint32_t marker = Entity(FlightVec(10, 0, 0));
    struct Case
    {
        const char* name;
        int32_t target;
        FlightVec targetPosition;
        float turn;
        bool ends;
    };
    const Case cases[] = {
        // Both ends at once (facing, and within 0.02): one message.
        {"facing its target", -1, FlightVec(10, 0, 0), 0.0f, true},
        {"nearly facing: c >= 0.95", -1, FlightVec(10, 3, 0), 0.15f * std::atan2(3.0f, 10.0f) * 180.0f / 3.14159265f,
         true},
        // Ogre's slerp, 0.15 of 90 degrees.
        {"square to it", -1, FlightVec(0, 10, 0), 13.5f, false},
        {"its target's node", static_cast<int32_t>(marker), FlightVec(0, 10, 0), 0.0f, true},
    };
    for (const Case& c : cases)
    {
        const uint32_t unit = Unit(MovementComp::MOVE_ROTATE_TO_TARGET, "ground_unit");
        Movement(unit).m_targetEntity = c.target;
        Movement(unit).m_targetPosition = c.targetPosition;
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->RotateToTarget(frame);
        m_router->Update(0.0f);
        EXPECT_TRUE(SameTurn(RotZ(c.turn), frame.transform.orientation)) << c.name;
        EXPECT_EQ(c.ends ? 0u : MovementComp::MOVE_ROTATE_TO_TARGET,
                  Movement(unit).m_types & MovementComp::MOVE_ROTATE_TO_TARGET)
            << c.name;
        EXPECT_EQ(c.ends ? 1 : 0, m_scripts->turned[unit]) << c.name;
    }
}

TEST_F(FlightTest, AGroundUnitFacingItsTargetEndsTheTurnInItsFirstFrame)
{
    const uint32_t unit = Unit(MovementComp::MOVE_ROTATE_TO_TARGET, "ground_unit");
    Movement(unit).m_currentSpeed = 0.0f;
    Movement(unit).m_targetPosition = FlightVec(30, 0, 0);
    Step();
    Step();
    EXPECT_EQ(0u, Movement(unit).m_types);
    EXPECT_EQ(1, m_scripts->turned[unit]);
}

TEST_F(FlightTest, AnAirUnitTurnsTowardsItsTargetAndBanksButNeverEndsTheTurn)
{
    // 0.1 of the heading turn to 90 degrees, then a roll of
    // -(1 * 1) * 10 * 30 / 10 = -30 degrees.
    const uint32_t unit = Unit(MovementComp::MOVE_ROTATE_TO_TARGET);
    Movement(unit).m_targetPosition = FlightVec(0, 10, 0);
    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->RotateToTarget(frame);
    m_router->Update(0.0f);
    EXPECT_TRUE(SameTurn(RotZ(9.0f) * RotX(-30.0f), frame.transform.orientation));

    // Facing it, it still turns (not at all) and does not end.
    const uint32_t facing = Unit(MovementComp::MOVE_ROTATE_TO_TARGET);
    Movement(facing).m_targetPosition = FlightVec(20, 0, 0);
    MoveSystem::UnitFrame facingFrame = Frame(facing);
    m_moves->RotateToTarget(facingFrame);
    m_router->Update(0.0f);
    EXPECT_TRUE(SameTurn(FlightQuat(), facingFrame.transform.orientation));
    EXPECT_EQ(MovementComp::MOVE_ROTATE_TO_TARGET, Movement(facing).m_types);
    EXPECT_TRUE(m_scripts->turned.empty());
}

TEST_F(FlightTest, HeightIsHeldAndTheCrashesSpinAndSink)
{
    const uint32_t unit = Unit(0, "air_unit", FlightVec(0, 0, 10));
    MovementComp& movement = Movement(unit);
    movement.m_velocity = FlightVec(1, 2, 3);
    MoveSystem::UnitFrame frame = Frame(unit, 0.5f);
    m_moves->KeepHeight(frame);
    EXPECT_EQ(20.0f, frame.transform.position.z);
    EXPECT_EQ(FlightVec(1, 2, 0), movement.m_velocity);

    // A helicopter: height 30 - 0.5 * 4, spin 0.25 + 5 * 0.5 = 2.75 (at most
    // 10), yaw 2.75 * 0.5 * 50 degrees, drift * 1.5 and 0.75 * 10 of it.
    movement.m_angleSpeed = 4.0f;
    movement.m_wanderVector = FlightVec(1, 0, 0);
    movement.m_velocity = FlightVec(0, 0, 0);
    MoveSystem::UnitFrame helicopter = Frame(unit, 0.5f);
    m_moves->HelicopterDown(helicopter);
    EXPECT_FLOAT_EQ(28.0f, movement.m_keepHeight);
    EXPECT_FLOAT_EQ(2.75f, movement.m_angleTurnRateToleration);
    EXPECT_TRUE(SameTurn(RotZ(68.75f), helicopter.transform.orientation));
    EXPECT_TRUE(Near(FlightVec(1.5f, 0, 0), movement.m_wanderVector));
    EXPECT_TRUE(Near(FlightVec(11.25f, 0, 0), movement.m_velocity));
    movement.m_angleTurnRateToleration = 9.0f;
    m_moves->HelicopterDown(helicopter);
    EXPECT_EQ(10.0f, movement.m_angleTurnRateToleration);

    // A fighter rolls by the whole accumulated angle every frame.
    movement.m_keepHeight = 30.0f;
    movement.m_angleTurnRateToleration = 0.25f;
    movement.m_gravity = 10.0f;
    MoveSystem::UnitFrame fighter = Frame(unit, 0.5f);
    m_moves->FighterDown(fighter);
    EXPECT_FLOAT_EQ(12.5f, movement.m_keepHeight);
    EXPECT_TRUE(SameTurn(RotX(5.25f), fighter.transform.orientation));
    m_moves->FighterDown(fighter);
    EXPECT_TRUE(SameTurn(RotX(15.5f), fighter.transform.orientation));
}

TEST_F(FlightTest, AnArtilleryShellFollowsItsArcFromTheLaunchPoint)
{
    // 45 degrees at 10 * sqrt(2): 10 along and 10 up a second, gravity 10.
    // After 1 s: (10, 0, 10 - 5); half a second before, (5, 0, 3.75).
    for (const bool level : {false, true})
    {
        const uint32_t unit = Unit(MovementComp::MOVE_ARTILLERY, "air_unit", FlightVec(50, 50, 50));
        MovementComp& movement = Movement(unit);
        movement.m_angleTurnRate = FLIGHT_PI_TEST / 4.0f;
        movement.m_currentSpeed = 10.0f * std::sqrt(2.0f);
        movement.m_gravity = 10.0f;
        movement.m_elapsedTime = 1.0f;
        movement.m_wanderVector = FlightVec(0, 100, 0);
        movement.m_targetPosition = FlightVec(0, 300, 40);
        movement.m_updateOrientation = !level;
        MoveSystem::UnitFrame frame = Frame(unit, 0.5f);
        m_moves->Artillery(frame);
        EXPECT_TRUE(Near(FlightVec(0, 110, 5), frame.transform.position)) << level;
        const FlightVec along = level ? FlightVec(0, 1, 0) : Varn::Math::Normalised(FlightVec(0, 5, 1.25f));
        EXPECT_TRUE(Near(along, frame.transform.orientation * FlightVec(1, 0, 0))) << level;
    }
}
} // namespace
