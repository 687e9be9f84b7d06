// labels: unit
// The ship's flight step over a small Bullet scene: a wall across its way at
// x = 20 (one unit thick) and a far-away box.
#include "tarvik/GameWorldSupport.h"

#include "support/LogCapture.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;
using Tarvik::SpaceshipCompound;
using Tarvik::SpaceshipParams;

constexpr float STEP = 1.0f / 60.0f;
constexpr float HEIGHT = 10.0f;
constexpr float RADIUS = 1.0f;
constexpr uint8_t OBSTACLE_GROUP = 1;
constexpr uint8_t SHIP_GROUP = 2;

class SpaceshipFlightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::SetLogicTime(0.0f);
        world = maker.Make();
        Varn::Math::Transform at;
        at.position = Vec3(0, 0, HEIGHT);
        const Varn::Entity entity = world->CreateRootNodeEntity(at);
        ship = new SpaceshipCompound(world.get(), entity.id, false);
        if (ship->m_stateMachine == nullptr)
            ship->m_stateMachine = new Tarvik::SpaceshipStateMachine();
        Varn::EntitiesState& state = *world->GetEntitiesState();
        Tarvik::SpaceshipDescComp& desc = *state.GetOrAdd<Tarvik::SpaceshipDescComp>(entity);
        desc.m_initialPosition = Vec3(0, 0, HEIGHT);
        desc.m_movementCollisionMask = 1u << OBSTACLE_GROUP;
        state.GetOrAdd<Tarvik::MovementComp>(entity);
        Varn::Physics& physics = *world->GetPhysics();
        physics.DestroyObjects(entity.id);
        shipBody = Body(entity.id, Sphere(RADIUS), SHIP_GROUP, Varn::PhysicsObject::CREATE_KINEMATIC, at.position);
        wall = Body(900, Box(1, 2000, 60), OBSTACLE_GROUP, Varn::PhysicsObject::CREATE_STATIC, Vec3(20.5f, 0, 0));
        farBox = Body(901, Box(2, 2, 2), OBSTACLE_GROUP, Varn::PhysicsObject::CREATE_STATIC, Vec3(100, 0, HEIGHT));

        params.m_acceleration = 1e6f;
        params.m_deacceleration = 1e6f;
        params.m_maxSpeed = 10.0f;
        params.m_maxAccSpeed = 10.0f;
        params.m_accDelay = 100.0f;
        params.m_accTime = 1.0f;
        params.m_angularSpeed = 10.0f;
        params.m_angularShootSpeed = 10.0f;
        params.m_speedDistanceModifier = 1.0f;
    }
    void TearDown() override
    {
        ship = nullptr;
        world = nullptr;
    }

    static Varn::SharedPtr<Varn::PhysicsShape> Sphere(float r)
    {
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = r;
        return sphere;
    }
    static Varn::SharedPtr<Varn::PhysicsShape> Box(float x, float y, float z)
    {
        Varn::SharedPtr<Varn::PhysicsBoxShape> box = Varn::MakeShared<Varn::PhysicsBoxShape>();
        box->m_x = x;
        box->m_y = y;
        box->m_z = z;
        return box;
    }
    Varn::PhysicsObject* Body(uint32_t entity, const Varn::SharedPtr<Varn::PhysicsShape>& shape, uint8_t group,
                              uint8_t flags, const Vec3& position)
    {
        Varn::Physics& physics = *world->GetPhysics();
        Varn::PhysicsObject* body = physics.CreateObject(entity, shape, group, flags, physics.GetDefaultMaterial(),
                                                         position, Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        EXPECT_NE(nullptr, body);
        return body;
    }

    Varn::Node& ShipNode() const { return *world->GetNode(Varn::Entity(ship->GetEntityId())); }
    const Tarvik::MovementComp& Movement() const
    {
        return *world->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(ship->GetEntityId()));
    }
    void Fly(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            ship->Fly(STEP, params);
    }
    void SetStates(uint32_t current, uint32_t pending)
    {
        Tarvik::SpaceshipStateMachine& machine = *ship->m_stateMachine;
        machine.m_current = current != 0 ? new Tarvik::SpaceshipStateMachine::MachineState(current) : nullptr;
        machine.m_pending = pending != 0 ? new Tarvik::SpaceshipStateMachine::MachineState(pending) : nullptr;
    }
    Varn::PhysicsRayHit TouchOf(Varn::PhysicsObject* body) const
    {
        Varn::PhysicsRayHit hit;
        hit.m_object = body;
        hit.m_shape = static_cast<Varn::PhysxObject*>(body)->GetActor()->GetShape(0);
        return hit;
    }

    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<SpaceshipCompound> ship;
    Varn::PhysicsObject* shipBody = nullptr;
    Varn::PhysicsObject* wall = nullptr;
    Varn::PhysicsObject* farBox = nullptr;
    SpaceshipParams params;
};
} // namespace

TEST_F(SpaceshipFlightTest, TheMoveStickIsClippedToLengthOne)
{
    // With the scene's camera unturned, stick right is +x and stick up is +y.
    const struct
    {
        float x;
        float y;
        float speed;
    } cases[] = {{0.8f, 0.8f, 10.0f}, {0.3f, 0.4f, 5.0f}, {0.0f, 1.0f, 10.0f}, {-1.0f, 0.0f, 10.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ship->m_velocity = Vec3(0, 0, 0);
        ship->m_moveInput = Varn::Math::Vector2<float>(c.x, c.y);
        Fly();
        EXPECT_NEAR(c.speed, Movement().m_currentSpeed, 1e-3f);
        const float length = std::sqrt(c.x * c.x + c.y * c.y);
        EXPECT_NEAR(c.x / length, Movement().m_velocity.x, 1e-4f) << "the movement direction is a unit vector";
        EXPECT_NEAR(c.y / length, Movement().m_velocity.y, 1e-4f);
    }
}

TEST_F(SpaceshipFlightTest, AccelerationIsLimitedAndASmallErrorGoesInOneStep)
{
    params.m_acceleration = 60.0f;
    params.m_deacceleration = 30.0f;
    ship->m_moveInput = Varn::Math::Vector2<float>(0.0f, 1.0f);
    Fly();
    EXPECT_FLOAT_EQ(1.0f, ship->m_velocity.y) << "a_max * dt with the stick held";
    // An error below a_max * dt is removed exactly.
    ship->m_velocity = Vec3(0, 9.4f, 0);
    Fly();
    EXPECT_EQ(10.0f, ship->m_velocity.y);
    // Released: the ship slows at the deceleration.
    ship->m_moveInput = Varn::Math::Vector2<float>(0.0f, 0.0f);
    Fly();
    EXPECT_FLOAT_EQ(9.5f, ship->m_velocity.y);
    EXPECT_FLOAT_EQ(9.5f, ship->m_lastSpeed);
}

TEST_F(SpaceshipFlightTest, AnExemptingTimeWarpKeepsTheShipAtFullSpeed)
{
    params.m_acceleration = 60.0f;
    ship->m_moveInput = Varn::Math::Vector2<float>(0.0f, 1.0f);
    const struct
    {
        float worldFactor;
        uint32_t warps;
        float warpFactor;
        float speed;
    } cases[] = {
        {0.25f, 0, 0.5f, 1.0f}, // no warp: the step is taken as given
        {0.25f, 1, 0.5f, 2.0f}, // the larger of the two factors: 0.5
        {0.5f, 2, 0.25f, 2.0f},
        {1.0f, 1, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        world->SetTimeFactor(c.worldFactor);
        ship->m_timeWarpCount = c.warps;
        ship->m_timeWarpFactor = c.warpFactor;
        ship->m_velocity = Vec3(0, 0, 0);
        Fly();
        EXPECT_FLOAT_EQ(c.speed, ship->m_velocity.y) << c.worldFactor << " " << c.warps << " " << c.warpFactor;
    }
}

TEST_F(SpaceshipFlightTest, HoldingTheStickRampsUpToTheBoostSpeedUntilFiring)
{
    params.m_accDelay = 0.5f;
    params.m_accTime = 1.0f;
    params.m_maxAccSpeed = 20.0f;
    ship->m_moveInput = Varn::Math::Vector2<float>(1.0f, 0.0f);
    Fly(30);
    EXPECT_NEAR(10.0f, Movement().m_currentSpeed, 1e-3f) << "no boost within the delay";
    Fly(30);
    EXPECT_NEAR(15.0f, Movement().m_currentSpeed, 0.2f) << "half-way up the ramp";
    Fly(60);
    EXPECT_NEAR(20.0f, Movement().m_currentSpeed, 1e-3f);
    EXPECT_FLOAT_EQ(1.5f + STEP, ship->m_boostTime) << "held at delay + ramp time, then this step's";
    ship->m_firing = true;
    Fly();
    EXPECT_EQ(0.0f, ship->m_boostTime);
    ship->m_firing = false;
    Fly();
    EXPECT_NEAR(10.0f, Movement().m_currentSpeed, 1e-3f) << "firing reset the ramp at once";
}

TEST_F(SpaceshipFlightTest, TheShipReturnsToItsFlightHeight)
{
    const struct
    {
        float from;
        float to;
    } cases[] = {
        // Far above: sinks by a fraction dt of the way per step.
        {HEIGHT + 10.0f, HEIGHT * STEP + (1.0f - STEP) * (HEIGHT + 10.0f)},
        // Near: pulled by 2 % of the difference.
        {HEIGHT + 2.0f, HEIGHT + 2.0f - 0.02f * 2.0f},
        {HEIGHT - 3.0f, HEIGHT - 3.0f + 0.02f * 3.0f},
    };
    for (const auto& c : cases)
    {
        ShipNode().SetPosition(Vec3(0, 0, c.from));
        ship->m_hoverOffset = Vec3(0, 0, 0);
        Fly();
        EXPECT_NEAR(c.to, ShipNode().GetPosition().z, 1e-4f) << c.from;
        EXPECT_NEAR(c.to, ship->m_position.z, 1e-4f);
    }
}

TEST_F(SpaceshipFlightTest, ASolidShipSlidesAlongTheWallAtTopSpeedWithoutPassingIt)
{
    // Ten units a step against a wall one unit thick.
    params.m_maxSpeed = 600.0f;
    ship->m_moveInput = Varn::Math::Vector2<float>(1.0f, 0.5f);
    for (int i = 0; i < 60; ++i)
    {
        Fly();
        ASSERT_LT(ShipNode().GetPosition().x, 20.0f - RADIUS + 0.05f) << "step " << i;
    }
    EXPECT_GT(ShipNode().GetPosition().x, 20.0f - RADIUS - 0.5f) << "it stays at the wall";
    EXPECT_GT(ShipNode().GetPosition().y, 60.0f) << "it slides along the wall";
    EXPECT_NEAR(HEIGHT, ShipNode().GetPosition().z, 0.1f);
}

TEST_F(SpaceshipFlightTest, AGhostPassesUnlessAFighterStateIsPending)
{
    const struct
    {
        const char* name;
        uint32_t current;
        uint32_t pending;
        bool passes;
    } cases[] = {
        {"ghost", Tarvik::SHIP_STATE_GHOST1, 0, true},
        {"ghost to ghost", Tarvik::SHIP_STATE_GHOST1, Tarvik::SHIP_STATE_GHOST2, true},
        {"ghost to fighter", Tarvik::SHIP_STATE_GHOST1, Tarvik::SHIP_STATE_FIGHT1, false},
        {"fighter", Tarvik::SHIP_STATE_FIGHT1, 0, false},
    };
    params.m_maxSpeed = 600.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetStates(c.current, c.pending);
        ShipNode().SetPosition(Vec3(0, 0, HEIGHT));
        ship->m_velocity = Vec3(0, 0, 0);
        ship->m_moveInput = Varn::Math::Vector2<float>(1.0f, 0.0f);
        Fly(10);
        EXPECT_EQ(c.passes, ShipNode().GetPosition().x > 21.0f) << ShipNode().GetPosition().x;
    }
}

TEST_F(SpaceshipFlightTest, DepenetratePushesOutOfATouchedShapeOrGivesUpInPlace)
{
    Varn::PhysicsSphereShape sphere;
    sphere.m_r = RADIUS;
    // Half a unit into the wall: out along -x with a centimetre to spare.
    const Vec3 out = ship->Depenetrate(TouchOf(wall), sphere, Vec3(19.5f, 3, HEIGHT));
    EXPECT_NEAR(20.0f - RADIUS - 0.01f, out.x, 2e-3f);
    EXPECT_NEAR(3.0f, out.y, 1e-3f);

    // A shape out of reach of any bounded inflation: the call ends, logs
    // once and leaves the position as it was.
    LogCapture log;
    const Vec3 start(0, 0, HEIGHT);
    EXPECT_EQ(start, ship->Depenetrate(TouchOf(farBox), sphere, start));
    const std::string text = log.Take();
    const size_t first = text.find("no way out");
    EXPECT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find("no way out", first + 1)) << "one line";
}

TEST_F(SpaceshipFlightTest, TheShipLogsWhereItStopsOnceEachTimeItComesToRest)
{
    // The sample ship's pace: it slows down over several steps.
    params.m_acceleration = 24.0f;
    params.m_deacceleration = 20.0f;
    params.m_maxSpeed = 8.0f;
    params.m_maxAccSpeed = 8.0f;
    const std::string stop = "Spaceship " + std::to_string(ship->GetEntityId()) + ": at rest at (";
    LogCapture log;
    Fly(30);
    EXPECT_EQ(std::string::npos, log.Take().find("at rest")) << "a ship that never moved has not stopped";

    for (const float x : {1.0f, -1.0f})
    {
        SCOPED_TRACE(x);
        LogCapture moving;
        ship->m_moveInput = Varn::Math::Vector2<float>(x, 0.0f);
        Fly(30);
        ship->m_moveInput = Varn::Math::Vector2<float>(0.0f, 0.0f);
        Fly(60);
        const std::string text = moving.Take();
        const size_t line = text.find(stop);
        ASSERT_NE(std::string::npos, line) << text;
        EXPECT_EQ(std::string::npos, text.find(stop, line + 1)) << "one line for one stop:\n" << text;
        const Vec3 at = ShipNode().GetPosition();
        char where[64];
        std::snprintf(where, sizeof(where), "(%.1f, %.1f, %.1f)", static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
        EXPECT_EQ(line + stop.size() - 1, text.find(where, line)) << "where it stands:\n" << text;
    }
}
