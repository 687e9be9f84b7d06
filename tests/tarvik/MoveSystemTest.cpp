// labels: unit
// The move system on a game world: the speed ramp and its one arrival, the
// integration step (turning in place, manual moves, short velocities), which
// units it moves; the steering behaviours on hand-made frames with forces
// worked out by hand; separation regions and queueing on a Bullet world.
#include <gtest/gtest.h>

#include "engine/PhysicsTestSupport.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "varn/app/console/Console.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/OgreOrientation.h"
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
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr float PI = 3.14159265358979f;

Quat AboutZ(float degrees)
{
    const float half = degrees * PI / 360.0f;
    return Quat(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

#define EXPECT_VEC3_NEAR(expected, actual, tolerance)                                                        \
    do                                                                                                       \
    {                                                                                                        \
        const Vec3 e_ = (expected);                                                                          \
        const Vec3 a_ = (actual);                                                                            \
        EXPECT_NEAR(e_.x, a_.x, tolerance) << "x";                                                           \
        EXPECT_NEAR(e_.y, a_.y, tolerance) << "y";                                                           \
        EXPECT_NEAR(e_.z, a_.z, tolerance) << "z";                                                           \
    } while (false)

// Stands in for the Lua manager: counts the arrivals per unit.
class ScriptListener : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    ScriptListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ArrivedMsg>(), [this](Varn::Cms::Message& message)
                        { ++arrived[static_cast<Tarvik::ArrivedMsg&>(message).m_entityId]; });
        RegisterHandler(Varn::GetTypeId<Tarvik::JumpLandedMsg>(), [this](Varn::Cms::Message& message)
                        { ++landed[static_cast<Tarvik::JumpLandedMsg&>(message).m_entityId]; });
    }
    std::map<uint32_t, int32_t> arrived;
    std::map<uint32_t, int32_t> landed;
};

class MoveBuildingDef : public Tarvik::BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BuildingDef")
};

// A game world with the move system and a script listener on one router.
class MoveWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::TypeIds::GetId(Varn::UtfString("ground_unit"));
        Tarvik::TypeIds::GetId(Varn::UtfString("air_unit"));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), "EntityBlueprint\n{\n\tname \"plain\"\n}\n"));
        Tarvik::SceneParams scene;
        scene.m_boundingBox = Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(500, 500, 200));
        m_world = m_maker.Make(scene);
        m_moves = new MoveSystem(nullptr, m_world.get());
        m_world->SetMoveSystem(m_moves.get());
        for (Varn::Cms::Node* node : Nodes())
            m_router->RegisterNode(node);
    }
    void TearDown() override
    {
        for (Varn::Cms::Node* node : Nodes())
            m_router->UnregisterNode(node);
        m_world->SetMoveSystem(nullptr);
        m_moves = nullptr;
    }
    std::vector<Varn::Cms::Node*> Nodes() { return {m_moves.get(), m_listener.get(), m_world.get()}; }

    static uint64_t TypeBit(const char* name)
    {
        return uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(name)) & 63u);
    }
    Varn::EntitiesState& State() { return *m_world->GetEntitiesState(); }

    // An entity with a scene node at the transform, the type, the team (0:
    // none) and bounds of the half extent around its node.
    uint32_t Entity(const Vec3& at, const char* type = nullptr, uint32_t team = 4, const Quat& turn = Quat())
    {
        Varn::Math::Transform transform;
        transform.position = at;
        transform.orientation = turn;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        EXPECT_TRUE(entity.IsValid());
        if (type != nullptr)
            State().GetOrAdd<Tarvik::TypeComp>(entity)->m_types = TypeBit(type);
        if (team != 0)
            State().GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
        Varn::BoundsMemMgr* bounds = m_world->GetBoundsManager()->GetBoundsMemMgr(0);
        bounds->GetOrCreateBounds(entity).SetLocalAabb(Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(1, 1, 1)));
        m_world->GetBoundsManager()->Update();
        // A unit the turrets see, as one with health is.
        if (type != nullptr && team != 0)
            m_world->GetTurretManager()->AddTarget(entity);
        return entity.id;
    }
    uint32_t Unit(const Vec3& at, const MovementComp& movement, const char* type = "ground_unit",
                  uint32_t team = 4, const Quat& turn = Quat())
    {
        const uint32_t entity = Entity(at, type, team, turn);
        m_moves->ApplyMovementDesc(entity, movement);
        return entity;
    }
    MovementComp& Movement(uint32_t entity) { return *State().Get<MovementComp>(Varn::Entity(entity)); }
    Varn::Node& NodeOf(uint32_t entity) { return *m_world->GetNode(Varn::Entity(entity)); }
    Vec3 Position(uint32_t entity) { return NodeOf(entity).GetPosition(); }
    // One frame of the system, then the router hands on what it posted.
    void Step(float dt = 0.1f)
    {
        PlaceUnits();
        m_moves->Update(dt, dt, 0);
        m_router->Update(dt);
    }
    static MovementComp Moving(float speed, uint32_t types = 0)
    {
        MovementComp movement;
        movement.m_speed = speed;
        movement.m_currentSpeed = speed;
        movement.m_types = types;
        return movement;
    }
    // The turret manager's unit octrees as the end of the step before left
    // them: where the units find their neighbours.
    void PlaceUnits() { m_world->GetTurretManager()->RebuildTargetOctrees(); }
    MoveSystem::UnitFrame Frame(uint32_t entity, float dt = 0.1f)
    {
        PlaceUnits();
        return MoveSystem::UnitFrame{entity, Movement(entity), NodeOf(entity).GetTransform(), dt, &NodeOf(entity)};
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<MoveSystem> m_moves;
    Varn::IntrusivePtr<ScriptListener> m_listener{new ScriptListener()};
};

using MoveSystemTest = MoveWorld;
using SteeringTest = MoveWorld;
using SeparationRegionTest = MoveWorld;

// ---- The frame ----

TEST_F(MoveSystemTest, ASlowingUnitStopsAfterSpeedOverAccelerationWithExactlyOneArrival)
{
    MovementComp movement = Moving(10.0f, MovementComp::MOVE_SLOW_DOWN);
    movement.m_currentSpeed = 5.0f;
    movement.m_acceleration = 2.0f;
    const uint32_t unit = Unit(Vec3(10, 10, 0), movement);

    int32_t frames = 0;
    while ((Movement(unit).m_types & MovementComp::MOVE_SLOW_DOWN) != 0 && frames < 100)
    {
        Step(0.1f);
        ++frames;
    }
    // 5 / 2 = 2.5 s of 0.1 s frames (one more for the rounding of the sums).
    EXPECT_GE(frames, 25);
    EXPECT_LE(frames, 26);
    EXPECT_EQ(0.0f, Movement(unit).m_currentSpeed);
    EXPECT_EQ(1, m_listener->arrived[unit]);

    // The flag is clear: the ramp speeds the unit up again, and it never
    // reports a second arrival.
    Step(0.1f);
    EXPECT_NEAR(0.2f, Movement(unit).m_currentSpeed, 1e-6f);
    for (int32_t i = 0; i < 60; ++i)
        Step(0.1f);
    EXPECT_EQ(10.0f, Movement(unit).m_currentSpeed);
    EXPECT_EQ(1, m_listener->arrived[unit]);
}

TEST_F(MoveSystemTest, WithoutAccelerationTheSpeedIsOnlyClamped)
{
    struct Case
    {
        float current;
        float expected;
    } const cases[] = {{3.0f, 3.0f}, {12.0f, 10.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        MovementComp movement = Moving(10.0f, MovementComp::MOVE_SLOW_DOWN);
        movement.m_currentSpeed = c.current;
        const uint32_t unit = Unit(Vec3(10, 10, 0), movement);
        Step();
        EXPECT_EQ(c.expected, Movement(unit).m_currentSpeed) << c.current;
        EXPECT_NE(0u, Movement(unit).m_types & MovementComp::MOVE_SLOW_DOWN) << "nothing ends without a ramp";
    }
    EXPECT_TRUE(m_listener->arrived.empty());
}

TEST_F(MoveSystemTest, AForwardUnitMovesItsCurrentSpeedAlongItsHeading)
{
    const uint32_t unit = Unit(Vec3(10, 10, 0), Moving(4.0f, MovementComp::MOVE_FORWARD), "air_unit", 4, AboutZ(90));
    Step(0.5f);
    EXPECT_VEC3_NEAR(Vec3(10, 12, 0), Position(unit), 1e-4f);
    EXPECT_VEC3_NEAR(Vec3(0, 4, 0), Movement(unit).m_velocity, 1e-4f);
    EXPECT_TRUE(Movement(unit).m_facingReached);
    EXPECT_NEAR(0.5f, Movement(unit).m_elapsedTime, 1e-6f);
}

TEST_F(MoveSystemTest, AUnitTurnsInPlaceUntilItFacesItsVelocityWithinTheToleration)
{
    // Facing +X with a velocity along +Y: one slerp by 0.5 turns it 45
    // degrees, an orientation 0.3927 rad (the arc-cosine rule) from the goal.
    struct Case
    {
        float toleration;
        bool moves;
    } const cases[] = {{0.25f, false}, {0.5f, true}, {1.0f, true}};
    for (const Case& c : cases)
    {
        MovementComp movement = Moving(5.0f);
        movement.m_velocity = Vec3(0, 5, 0);
        movement.m_angleTurnRateToleration = c.toleration;
        const uint32_t unit = Unit(Vec3(10, 10, 0), movement, "air_unit");
        Step(0.2f);
        const Quat turned = NodeOf(unit).GetOrientation();
        EXPECT_NEAR(AboutZ(45).w, turned.w, 1e-5f) << c.toleration;
        EXPECT_NEAR(AboutZ(45).z, turned.z, 1e-5f) << c.toleration;
        SCOPED_TRACE(c.toleration);
        EXPECT_VEC3_NEAR(c.moves ? Vec3(10, 11, 0) : Vec3(10, 10, 0), Position(unit), 1e-4f);
        EXPECT_EQ(c.moves, Movement(unit).m_facingReached) << c.toleration;
    }
}

TEST_F(MoveSystemTest, ManualMovesShortVelocitiesAndStandingUnitsKeepTheirTransform)
{
    // Manual: the behaviour runs (it writes the velocity and the force) but
    // the node stays.
    MovementComp manual = Moving(4.0f, MovementComp::MOVE_FORWARD);
    manual.m_manualMove = true;
    manual.m_velocity = Vec3(3, 0, 0);
    const uint32_t a = Unit(Vec3(10, 10, 0), manual, "air_unit");
    // A velocity under 0.001 neither moves nor turns the unit.
    MovementComp slow = Moving(4.0f);
    slow.m_velocity = Vec3(0, 0.0009f, 0);
    const uint32_t b = Unit(Vec3(20, 10, 0), slow, "air_unit", 4, AboutZ(30));
    Step(0.5f);
    EXPECT_VEC3_NEAR(Vec3(10, 10, 0), Position(a), 0.0f);
    EXPECT_VEC3_NEAR(Vec3(0, 0, 0), Movement(a).m_velocity, 0.0f);
    EXPECT_VEC3_NEAR(Vec3(4, 0, 0), Movement(a).m_steeringForce, 1e-6f);
    EXPECT_VEC3_NEAR(Vec3(20, 10, 0), Position(b), 0.0f);
    EXPECT_NEAR(AboutZ(30).z, NodeOf(b).GetOrientation().z, 1e-6f);
}

TEST_F(MoveSystemTest, DownwardUnitsLookAlongTheirVelocityAtOnce)
{
    const uint32_t unit =
        Unit(Vec3(10, 10, 50), Moving(2.0f, MovementComp::MOVE_FORWARD | MovementComp::MOVE_DOWNWARD), "air_unit");
    Step(1.0f);
    const Vec3 down = Varn::Math::Normalised(Vec3(1, 0, -1));
    EXPECT_VEC3_NEAR(down * 2.0f, Movement(unit).m_velocity, 1e-5f);
    EXPECT_VEC3_NEAR(Vec3(10, 10, 50) + down * 2.0f, Position(unit), 1e-4f);
    EXPECT_VEC3_NEAR(down, NodeOf(unit).GetOrientation() * Vec3(1, 0, 0), 1e-5f);
}

TEST_F(MoveSystemTest, SpotMovesTurnFlatTowardsTheHeading)
{
    MovementComp movement = Moving(5.0f, MovementComp::MOVE_SPOT_MOVE);
    movement.m_velocity = Vec3(0, 3, 4);
    movement.m_angleTurnRateToleration = 1.0f;
    const uint32_t unit = Unit(Vec3(10, 10, 0), movement);
    Step(0.2f);
    EXPECT_EQ(0.0f, Movement(unit).m_velocity.z);
    const Quat expected = Varn::Math::Slerp(Quat(), Varn::Math::HeadingRotation(Vec3(0, 3, 0)), 0.5f);
    EXPECT_NEAR(expected.z, NodeOf(unit).GetOrientation().z, 1e-5f);
    EXPECT_NEAR(expected.w, NodeOf(unit).GetOrientation().w, 1e-5f);
    EXPECT_VEC3_NEAR(Vec3(10, 10.6f, 0), Position(unit), 1e-4f);
}

TEST_F(MoveSystemTest, GroundFollowersWaitForTheirFormationAirFollowersFly)
{
    MovementComp follower = Moving(4.0f, MovementComp::MOVE_FORWARD);
    follower.m_formationLeader = 77;
    const uint32_t ground = Unit(Vec3(10, 10, 0), follower, "ground_unit");
    const uint32_t air = Unit(Vec3(10, 20, 0), follower, "air_unit");
    Step(0.5f);
    EXPECT_VEC3_NEAR(Vec3(10, 10, 0), Position(ground), 0.0f);
    EXPECT_EQ(0.0f, Movement(ground).m_elapsedTime);
    EXPECT_VEC3_NEAR(Vec3(12, 20, 0), Position(air), 1e-4f);
}

TEST_F(MoveSystemTest, TheUnitSetKeepsIdsOnceRetriesNodelessUnitsAndDropsUnitsWithoutMovement)
{
    const uint32_t unit = Unit(Vec3(10, 10, 0), Moving(4.0f, MovementComp::MOVE_FORWARD), "air_unit");
    m_moves->AddUnit(unit);
    m_moves->AddUnit(unit);
    EXPECT_EQ(1u, m_moves->GetUnits().size());
    Step(0.5f);
    EXPECT_VEC3_NEAR(Vec3(12, 10, 0), Position(unit), 1e-4f); // moved once

    // Without a node the ramp still runs; the unit waits in the set.
    MovementComp ramp = Moving(10.0f);
    ramp.m_currentSpeed = 0.0f;
    ramp.m_acceleration = 1.0f;
    const uint32_t nodeless = Unit(Vec3(30, 10, 0), ramp, "air_unit");
    Varn::Node* node = &NodeOf(nodeless);
    ASSERT_TRUE(node->DetachEntity(Varn::Entity(nodeless)));
    Step(0.5f);
    EXPECT_TRUE(m_moves->HasUnit(nodeless));
    EXPECT_NEAR(0.5f, Movement(nodeless).m_currentSpeed, 1e-6f);

    State().RemoveComponent(Varn::Entity(unit), Varn::EntitiesState::TypeIndexOf<MovementComp>());
    Step();
    EXPECT_FALSE(m_moves->HasUnit(unit));
    EXPECT_TRUE(m_moves->HasUnit(nodeless));
}

TEST_F(MoveSystemTest, TheConsoleCommandAndTheHandlersSetTheSystemsState)
{
    Varn::Console::Instance().Execute(Varn::UtfString("show_separation_regions 1"));
    EXPECT_TRUE(m_moves->GetShowSeparationRegions());
    Varn::Console::Instance().Execute(Varn::UtfString("show_separation_regions 0"));
    EXPECT_FALSE(m_moves->GetShowSeparationRegions());

    Tarvik::FormationData formations;
    m_moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::RegisterFormationsMsg>(
        new Tarvik::RegisterFormationsMsg(&formations)));
    EXPECT_EQ(&formations, m_moves->GetFormations());
    m_moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::CoreIdMsg>(new Tarvik::CoreIdMsg(Varn::Entity(42))));
    EXPECT_EQ(42u, m_moves->GetCoreId());
    EXPECT_STREQ("MoveSystem", m_moves->GetTypeName());
    EXPECT_EQ(Varn::GetTypeId<Varn::Cms::Node>(), m_moves->GetTypeId()) << "routed as a plain node";
}

// ---- Steering ----

TEST_F(SteeringTest, TheSeekForceScalesBySpeedAndSteersFastUnitsAgainstTheirVelocity)
{
    struct Case
    {
        float speed;
        float current;
        bool jumping;
        Vec3 velocity;
        Vec3 point;
        Vec3 expected;
    } const cases[] = {
        // n = (0.6, 0.8); 4 * 4 * 1.2 = 19.2.
        {10.0f, 4.0f, false, Vec3(1, 0, 0), Vec3(13, 14, 0), Vec3(11.52f, 15.36f, 0)},
        // Jumping: k = 1; fast: 4 * ((9.6, 12.8) - (1, 0)).
        {60.0f, 4.0f, true, Vec3(1, 0, 0), Vec3(13, 14, 0), Vec3(34.4f, 51.2f, 0)},
        // On the point: nothing to seek, a fast unit brakes.
        {10.0f, 4.0f, false, Vec3(1, 0, 0), Vec3(10, 10, 0), Vec3(0, 0, 0)},
        {50.0f, 2.0f, false, Vec3(1, 2, 0), Vec3(10, 10, 0), Vec3(-2, -4, 0)},
    };
    for (const Case& c : cases)
    {
        MovementComp movement = Moving(c.speed);
        movement.m_currentSpeed = c.current;
        movement.m_jumping = c.jumping;
        movement.m_velocity = c.velocity;
        const uint32_t unit = Unit(Vec3(10, 10, 0), movement);
        EXPECT_VEC3_NEAR(c.expected, m_moves->SeekForce(Frame(unit), c.point), 1e-4f);
    }
}

TEST_F(SteeringTest, ForcedSeekForwardAndEvadeWorkFromThePositionAndHeading)
{
    MovementComp movement = Moving(5.0f);
    movement.m_velocity = Vec3(1, 1, 0);
    movement.m_targetPosition = Vec3(20, 10, 0);
    const uint32_t unit = Unit(Vec3(10, 10, 0), movement, "air_unit", 4, AboutZ(90));
    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->ForcedSeek(frame);
    EXPECT_VEC3_NEAR(Vec3(0, -1, 0), Movement(unit).m_steeringForce, 1e-5f);
    // On the target: only the brake.
    Movement(unit).m_steeringForce = Vec3();
    Movement(unit).m_targetPosition = Vec3(10, 10, 0);
    m_moves->ForcedSeek(frame);
    EXPECT_VEC3_NEAR(Vec3(-1, -1, 0), Movement(unit).m_steeringForce, 1e-6f);

    Movement(unit).m_steeringForce = Vec3(0, 0, 1);
    m_moves->Forward(frame);
    EXPECT_VEC3_NEAR(Vec3(0, 0, 0), Movement(unit).m_velocity, 0.0f);
    EXPECT_VEC3_NEAR(Vec3(0, 5, 1), Movement(unit).m_steeringForce, 1e-5f);

    // Flee 100 away from the threat on the unit's side; from the origin
    // when there is no threat.
    const uint32_t threat = Entity(Vec3(10, 40, 0));
    Movement(unit).m_targetEntity = static_cast<int32_t>(threat);
    m_moves->Evade(frame);
    EXPECT_VEC3_NEAR(Vec3(10, -60, 0), Movement(unit).m_targetPosition, 1e-4f);
    Movement(unit).m_targetEntity = -1;
    m_moves->Evade(frame);
    EXPECT_VEC3_NEAR(Vec3(70.7107f, 70.7107f, 0), Movement(unit).m_targetPosition, 1e-3f);
}

TEST_F(SteeringTest, ArriveSteersFlatAndReportsOnceOnlyForSpotMoves)
{
    struct Case
    {
        Vec3 regionAvoidance;
        Vec3 expected;
    } const cases[] = {
        // n = (1, 0): (4 n - (1, 0)) * 4.
        {Vec3(0, 0, 0), Vec3(12, 0, 7)},
        // Pushed: the target moves to pos + 10 (0, 1); g = 0.02.
        {Vec3(0, 1, 0), Vec3(-0.08f, 0.0064f, 7)},
    };
    for (const Case& c : cases)
    {
        MovementComp movement = Moving(10.0f);
        movement.m_currentSpeed = 4.0f;
        movement.m_velocity = Vec3(1, 0, 0);
        movement.m_targetPosition = Vec3(20, 10, 0);
        const uint32_t unit = Unit(Vec3(10, 10, 0), movement);
        MoveSystem::UnitFrame frame = Frame(unit);
        Movement(unit).m_regionAvoidance = c.regionAvoidance;
        Movement(unit).m_steeringForce = Vec3(0, 0, 7);
        m_moves->Arrive(frame);
        EXPECT_VEC3_NEAR(c.expected, Movement(unit).m_steeringForce, 1e-5f);
    }

    // Within 1 of the target: stopped every frame; only a spot move clears
    // its flags and reports.
    MovementComp near = Moving(4.0f, MovementComp::MOVE_ARRIVE);
    near.m_velocity = Vec3(1, 0, 0);
    near.m_targetPosition = Vec3(10.5f, 10, 0);
    const uint32_t plain = Unit(Vec3(10, 10, 0), near);
    near.m_types |= MovementComp::MOVE_SPOT_MOVE;
    const uint32_t spot = Unit(Vec3(10, 10, 0), near);
    for (int32_t i = 0; i < 3; ++i)
    {
        Movement(plain).m_velocity = Vec3(1, 0, 0);
        Step(0.1f);
    }
    EXPECT_VEC3_NEAR(Vec3(0, 0, 0), Movement(plain).m_velocity, 0.0f);
    EXPECT_EQ(MovementComp::MOVE_ARRIVE, Movement(plain).m_types);
    EXPECT_EQ(0u, Movement(spot).m_types);
    EXPECT_EQ(0, m_listener->arrived[plain]);
    EXPECT_EQ(1, m_listener->arrived[spot]);
}

TEST_F(SteeringTest, ASpotMoveInAFormationReportsForTheFollowersWithMovement)
{
    Tarvik::FormationData formations;
    m_moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::RegisterFormationsMsg>(
        new Tarvik::RegisterFormationsMsg(&formations)));
    MovementComp movement = Moving(4.0f, MovementComp::MOVE_ARRIVE | MovementComp::MOVE_SPOT_MOVE);
    movement.m_targetPosition = Vec3(10, 10, 0);
    const uint32_t leader = Unit(Vec3(10, 10, 0), movement);
    const uint32_t first = Unit(Vec3(30, 10, 0), Moving(4.0f));
    const uint32_t still = Entity(Vec3(40, 10, 0));
    const bool ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
    Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
        Varn::UtfString("move_test_three"),
        Varn::Vector<Varn::Math::Vector2<float>>{{0, 0}, {2, 0}, {0, 2}}));
    formations.CreateFormation(Varn::UtfString("f"), Varn::UtfString("move_test_three"), leader,
                               Varn::Entity::INVALID_ID, Tarvik::Formation::KIND_GROUND);
    if (ownsDb)
        Tarvik::FormationDb::DestroyInstance();
    formations.AddToFormation(Varn::UtfString("f"), first, 1);
    formations.AddToFormation(Varn::UtfString("f"), still, 2);
    ASSERT_EQ(2u, m_moves->CountFormationOthers(leader));
    Step();
    EXPECT_EQ(0, m_listener->arrived[leader]);
    EXPECT_EQ(1, m_listener->arrived[first]);
    EXPECT_EQ(0, m_listener->arrived[still]) << "no movement component";
}

TEST_F(SteeringTest, WanderingKeepsATenLongDriftAndAddsItToTheHeading)
{
    for (const bool flat : {true, false})
    {
        MovementComp movement = Moving(4.0f);
        movement.m_wanderVector = Vec3(0, 0, 5);
        const uint32_t unit = Unit(Vec3(10, 10, 0), movement, "air_unit", 4, AboutZ(90));
        MoveSystem::UnitFrame frame = Frame(unit);
        for (int32_t i = 0; i < 5; ++i)
        {
            const Vec3 before = Movement(unit).m_wanderVector;
            Movement(unit).m_steeringForce = Vec3();
            if (flat)
                m_moves->Wander2D(frame);
            else
                m_moves->Wander3D(frame);
            const Vec3 drift = Movement(unit).m_wanderVector;
            EXPECT_NEAR(10.0f, drift.Length(), 1e-4f);
            EXPECT_VEC3_NEAR(Vec3(0, flat ? 10.0f : 20.0f, 0) + drift, Movement(unit).m_steeringForce, 1e-4f);
            if (flat)
            {
                // Only x and y get noise: z is the old drift's, a fifth of it
                // before the drift is brought back to length 10.
                const Vec3 raw = before * 0.2f;
                EXPECT_GT(drift.z * raw.z, -1e-6f);
            }
        }
    }
}

TEST_F(SteeringTest, FlockingReadsTheNeighboursAroundTheUnit)
{
    MovementComp movement = Moving(10.0f);
    movement.m_currentSpeed = 4.0f;
    movement.m_velocity = Vec3(0, 3, 0);
    const uint32_t unit = Unit(Vec3(100, 100, 0), movement, "ground_unit", 4);
    MovementComp other = Moving(2.0f);
    other.m_velocity = Vec3(2, 0, 0);
    const uint32_t friendly = Unit(Vec3(104, 100, 0), other, "ground_unit", 4);
    other.m_velocity = Vec3(0, 0.0005f, 0);
    Unit(Vec3(100, 96, 0), other, "ground_unit", 4);
    Unit(Vec3(100, 104, 0), other, "ground_unit", 2);  // not team 4: never a neighbour
    Unit(Vec3(100, 100, 40), other, "ground_unit", 4); // more than 30 above
    Unit(Vec3(130, 100, 0), other, "ground_unit", 4);  // out of reach
    // Of team 4 but no unit the turrets see: never a neighbour.
    const uint32_t prop = Entity(Vec3(101, 101, 0), nullptr, 4);
    m_moves->HandleMessage(*Varn::IntrusivePtr<Tarvik::CoreIdMsg>(new Tarvik::CoreIdMsg(Varn::Entity(9999))));

    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->CollectNeighbours(frame);
    std::vector<uint32_t> found(m_moves->GetNeighbours().begin(), m_moves->GetNeighbours().end());
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(9999u, found.back()) << "the core comes last";
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), friendly));
    EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), prop));

    // Cohesion: both friends count; the average
    // (102, 98) lies along (1, -1).
    m_moves->Cohesion(frame);
    EXPECT_VEC3_NEAR(Vec3(70.7107f, -70.7107f, 0), Movement(unit).m_steeringForce, 1e-3f);

    // Alignment: ((1, 0) + (0, 0.0005)) / 2 - (0, 1), times 30.
    Movement(unit).m_steeringForce = Vec3();
    m_moves->Alignment(frame);
    EXPECT_VEC3_NEAR(Vec3(15, -29.9925f, 0), Movement(unit).m_steeringForce, 1e-3f);
}

TEST_F(SteeringTest, SeparationPushesThreeTimesHarderFromStandingUnitsAndNeverFromItsFollowers)
{
    struct Case
    {
        const char* name;
        Vec3 at;
        float speed;
        uint32_t leader;
        Vec3 expected;
    };
    const uint32_t self = 1; // replaced by the unit's id below
    const Case cases[] = {
        // A moving neighbour 3 away (gap 5 + 5 - 2 = 8): 15 * 3 * (-1/3, 0).
        {"moving", Vec3(103, 100, 0), 2.0f, 0xFFFFFFFFu, Vec3(-15, 0, 0)},
        // A standing one 4 away: B = (8 - 4) (0, -1) / 4; 3 * 15 * 3 * B.
        {"standing", Vec3(100, 104, 0), 0.0f, 0xFFFFFFFFu, Vec3(0, -135, 0)},
        {"follower", Vec3(103, 100, 0), 2.0f, self, Vec3(0, 0, 0)},
        {"too close", Vec3(100.3f, 100, 0), 2.0f, 0xFFFFFFFFu, Vec3(0, 0, 0)},
        {"beyond the gap", Vec3(109, 100, 0), 2.0f, 0xFFFFFFFFu, Vec3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        MoveWorld::TearDown();
        MoveWorld::SetUp();
        MovementComp movement = Moving(3.0f);
        movement.m_velocity = Vec3(2, 0, 0);
        movement.m_targetPosition = Vec3(110, 100, 0);
        const uint32_t unit = Unit(Vec3(100, 100, 0), movement);
        MovementComp other = Moving(c.speed);
        other.m_formationLeader = c.leader == self ? unit : c.leader;
        Unit(c.at, other);
        MoveSystem::UnitFrame frame = Frame(unit);
        Movement(unit).m_steeringForce = Vec3(0, 0, 5);
        m_moves->CollectNeighbours(frame);
        m_moves->Separation(frame);
        SCOPED_TRACE(c.name);
        EXPECT_VEC3_NEAR(c.expected, Movement(unit).m_steeringForce, 1e-4f);
    }

    // A slow unit (or one at its target) does not separate at all.
    MovementComp slow = Moving(3.0f);
    slow.m_velocity = Vec3(0.5f, 0, 0);
    slow.m_targetPosition = Vec3(300, 300, 0);
    const uint32_t unit = Unit(Vec3(200, 200, 0), slow);
    Unit(Vec3(203, 200, 0), Moving(2.0f));
    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->CollectNeighbours(frame);
    m_moves->Separation(frame);
    EXPECT_VEC3_NEAR(Vec3(0, 0, 0), Movement(unit).m_steeringForce, 0.0f);
}

// A unit standing on a jump's landing pushes the jumping unit off it harder
// than the flight pulls it in: the flight hangs a few units off the landing
// until it has taken too long, then the unit is set down on the landing.
TEST_F(SteeringTest, AJumpHeldOffItsLandingIsSetDownOnItInTheEnd)
{
    MovementComp jumper = Moving(10.0f, MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_SEPARATION);
    jumper.m_jumping = true;
    jumper.m_updateOrientation = false;
    const Vec3 landing(100, 100, 0);
    for (const auto& point : {std::make_pair(Vec3(100, 92, 12), 4u), std::make_pair(landing, 8u),
                              std::make_pair(Vec3(100, 120, 0), 1u)})
    {
        Tarvik::PathPoint p;
        p.m_position = point.first;
        p.m_kind = point.second;
        jumper.m_pathPoints.push_back(p);
    }
    jumper.m_currentPathPoint = 1;
    jumper.m_currentTarget = landing;
    jumper.m_targetPosition = Vec3(100, 120, 0);
    jumper.m_velocity = Vec3(0, 5, -8);
    const uint32_t unit = Unit(Vec3(100, 92, 12), jumper);
    Unit(Vec3(100.3f, 100, 0), Moving(0.0f));

    int frames = 0;
    for (; frames < 300 && m_listener->landed[unit] == 0; ++frames)
        Step(1.0f / 30.0f);
    EXPECT_EQ(1, m_listener->landed[unit]);
    // Not before its time is up: the push is real, not a landing missed.
    EXPECT_GT(frames, 90);
    EXPECT_LT(frames, 200);
    EXPECT_VEC3_NEAR(landing, Position(unit), 1e-4f);
}

// ---- Separation regions ----

TEST_F(SeparationRegionTest, AddingARegionTwiceKeepsTheFirstRecord)
{
    const uint32_t building = Entity(Vec3(50, 50, 0));
    m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(building, Vec3(1, 2, 3), false, 25.0f));
    m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(building, Vec3(4, 5, 6), true, 70.0f));
    ASSERT_EQ(1u, m_moves->GetRegions().size());
    const MoveSystem::SeparationRegion& region = m_moves->GetRegions().begin()->second;
    EXPECT_EQ(Vec3(1, 2, 3), region.position);
    EXPECT_FALSE(region.dynamic);
    EXPECT_EQ(25.0f, region.radius);
}

TEST_F(SeparationRegionTest, TheEntityServiceAddsADynamicRegionWhereTheEntityStands)
{
    Varn::IntrusivePtr<Tarvik::EntityService> service(new Tarvik::EntityService(m_world.get()));
    m_router->RegisterNode(service.get());
    const uint32_t building = Entity(Vec3(50, 60, 0));
    const uint32_t tower = Entity(Vec3(80, 60, 0));
    service->AddSeparationRegion(building, 25.0f);
    service->AddSeparationRegion(tower);
    m_router->Update(0.1f);
    m_router->UnregisterNode(service.get());
    ASSERT_EQ(2u, m_moves->GetRegions().size());
    const MoveSystem::SeparationRegion& region = m_moves->GetRegions().at(building);
    EXPECT_EQ(Vec3(50, 60, 0), region.position);
    EXPECT_TRUE(region.dynamic);
    EXPECT_EQ(25.0f, region.radius);
    EXPECT_EQ(-1.0f, m_moves->GetRegions().at(tower).radius) << "the pushed unit's default";
}

TEST_F(SeparationRegionTest, RegionsPushUnitsAwayWithinTheirRadius)
{
    struct Case
    {
        const char* name;
        Vec3 region;
        float radius;
        bool team;
        bool frontOnly;
        float angleSpeed;
        Vec3 avoidance;
    } const cases[] = {
        // Behind, 30 away, default radius 80: (80 - 30) / 30 along +x.
        {"behind", Vec3(70, 100, 0), -1.0f, false, false, 90.0f, Vec3(5.0f / 3.0f, 0, 0)},
        {"behind, front only", Vec3(70, 100, 0), -1.0f, false, true, 90.0f, Vec3(0, 0, 0)},
        // A team entity's radius is 60; its own radius wins over both.
        {"team", Vec3(70, 100, 0), -1.0f, true, false, 90.0f, Vec3(1, 0, 0)},
        {"own radius", Vec3(70, 100, 0), 40.0f, true, false, 90.0f, Vec3(1.0f / 3.0f, 0, 0)},
        {"out of reach", Vec3(10, 100, 0), -1.0f, false, false, 90.0f, Vec3(0, 0, 0)},
        // Ahead and a little to the right: the push points back over 165
        // degrees, more than twice the turn speed of 45: f turned by +90.
        {"turn limited", Vec3(120, 95, 0), 40.0f, false, true, 45.0f, Vec3(0, 1, 0)},
        {"turn limited, left", Vec3(120, 105, 0), 40.0f, false, true, 45.0f, Vec3(0, -1, 0)},
        // On the centre: a finite push straight back.
        {"centre", Vec3(100, 100, 0), 40.0f, false, false, 90.0f, Vec3(-40, 0, 0)},
    };
    for (const Case& c : cases)
    {
        MoveWorld::TearDown();
        MoveWorld::SetUp();
        const uint32_t region = Entity(c.region, nullptr, c.team ? 2 : 0);
        m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(region, c.region, false, c.radius));
        MovementComp movement = Moving(10.0f, MovementComp::MOVE_SEPARATION_REGION);
        movement.m_frontRegionsOnly = c.frontOnly;
        movement.m_angleSpeed = c.angleSpeed;
        const uint32_t unit = Unit(Vec3(100, 100, 0), movement, "air_unit");
        MoveSystem::UnitFrame frame = Frame(unit);
        Movement(unit).m_steeringForce = Vec3(0, 0, 3);
        m_moves->SeparationRegionAvoidance(frame);
        const Vec3 avoidance = Movement(unit).m_regionAvoidance;
        SCOPED_TRACE(c.name);
        EXPECT_VEC3_NEAR(c.avoidance, avoidance, 1e-4f);
        EXPECT_VEC3_NEAR(Vec3(150 * avoidance.x, 150 * avoidance.y, 0), Movement(unit).m_steeringForce, 1e-3f);
    }
}

TEST_F(SeparationRegionTest, ArriveInTheSameFrameAimsBesideTheRegionThatPushedTheUnit)
{
    const uint32_t region = Entity(Vec3(70, 100, 0), nullptr, 0);
    m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(region, Vec3(70, 100, 0), false, -1.0f));
    MovementComp movement =
        Moving(10.0f, MovementComp::MOVE_SEPARATION_REGION | MovementComp::MOVE_ARRIVE);
    movement.m_angleSpeed = 90.0f;
    movement.m_targetPosition = Vec3(200, 130, 0);
    const uint32_t unit = Unit(Vec3(100, 100, 0), movement, "air_unit");
    m_moves->Update(0.1f, 0.1f, 0);
    // Pushed by (80 - 30) / 30 along +x before arriving: the target moves to
    // pos + 10 * (5/3, 0).
    EXPECT_VEC3_NEAR(Vec3(100 + 50.0f / 3.0f, 100, 0), Movement(unit).m_targetPosition, 1e-3f);
}

TEST_F(SeparationRegionTest, ACollapsedBuildingsRegionGoesWithinOnePassOfTheCursor)
{
    Varn::IntrusivePtr<Tarvik::BehaviourDef> definition(new MoveBuildingDef());
    std::vector<uint32_t> buildings;
    for (int32_t i = 0; i < 3; ++i)
    {
        const uint32_t building = Entity(Vec3(50.0f + 20 * i, 50, 0));
        m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(building, Vec3(), false, -1.0f));
        buildings.push_back(building);
    }
    // The middle one has a building behaviour; its top is 1 (bounds of
    // half extent 1 on the ground), below 30.
    auto* behaviour = new Tarvik::TarvikBehaviour();
    behaviour->SetDefinition(definition);
    m_world->GetBehaviourManager()->AddBehaviour(buildings[1], behaviour);
    // The last one stands tall: bounds up to 41.
    m_world->GetBoundsManager()
        ->GetBoundsMemMgr(0)
        ->GetOrCreateBounds(Varn::Entity(buildings[2]))
        .SetLocalAabb(Varn::Math::Aabb<float>(Vec3(0, 0, 20), Vec3(1, 1, 21)));
    m_world->GetBoundsManager()->Update();
    auto* tall = new Tarvik::TarvikBehaviour();
    tall->SetDefinition(definition);
    m_world->GetBehaviourManager()->AddBehaviour(buildings[2], tall);

    for (int32_t frame = 0; frame < 3; ++frame)
        m_moves->UpdateSeparationRegions();
    EXPECT_EQ(2u, m_moves->GetRegions().size());
    EXPECT_EQ(0u, m_moves->GetRegions().count(buildings[1]));
    // The octree lost it as well: a unit beside it is not pushed.
    MovementComp movement = Moving(10.0f, MovementComp::MOVE_SEPARATION_REGION);
    const uint32_t unit = Unit(Vec3(70, 60, 0), movement, "air_unit");
    MoveSystem::UnitFrame frame = Frame(unit);
    m_moves->SeparationRegionAvoidance(frame);
    for (const uint32_t id : m_moves->GetNeighbours())
        EXPECT_NE(buildings[1], id);
}

TEST_F(SeparationRegionTest, DynamicRegionsFollowTheirNodes)
{
    const uint32_t moving = Entity(Vec3(50, 50, 0));
    m_moves->OnAddSeparationRegionMsg(Tarvik::AddSeparationRegionMsg(moving, Vec3(50, 50, 0), true, 10.0f));
    NodeOf(moving).SetPosition(Vec3(300, 300, 0));
    NodeOf(moving).Update();
    Step();
    MovementComp movement = Moving(10.0f, MovementComp::MOVE_SEPARATION_REGION);
    const uint32_t there = Unit(Vec3(305, 300, 0), movement, "air_unit");
    const uint32_t before = Unit(Vec3(55, 50, 0), movement, "air_unit");
    MoveSystem::UnitFrame frame = Frame(before);
    m_moves->SeparationRegionAvoidance(frame);
    EXPECT_TRUE(m_moves->GetNeighbours().empty()) << "gone from where it was";
    MoveSystem::UnitFrame thereFrame = Frame(there);
    m_moves->SeparationRegionAvoidance(thereFrame);
    EXPECT_EQ(1u, m_moves->GetNeighbours().size());
    EXPECT_VEC3_NEAR(Vec3(1, 0, 0), Movement(there).m_regionAvoidance, 1e-4f);
}

// Units queue behind friends that stand in their way on a Bullet world.
class QueueWorld : public MoveWorld
{
protected:
    void Body(uint32_t entity, const Vec3& centre)
    {
        m_world->GetPhysics()->CreateObject(
            entity, PhysicsTest::MakeBox(2, 2, 2), Varn::Physics::GroupIdFromName(Varn::UtfString("ground_unit")),
            Varn::PhysicsObject::CREATE_STATIC, m_world->GetPhysics()->GetDefaultMaterial(), centre, Quat(),
            Vec3(1, 1, 1), 0xFFFFFFFFu);
    }
};
using UnitSlowDownSeparationRegionTest = QueueWorld;

TEST_F(UnitSlowDownSeparationRegionTest, AUnitQueuesBehindSlowerFriendsOnly)
{
    struct Case
    {
        const char* name;
        uint32_t team;
        float speed;
        float expected;
        float acceleration;
    } const cases[] = {
        // The friend's box starts 2 beyond the ray origin (5, 0, 1).
        {"standing friend", 4, 0.0f, 1.0f, 1.0f},
        {"moving friend", 4, 6.0f, 2.0f, 1.0f},
        {"enemy", 2, 0.0f, 6.0f, 0.0f},
        {"no team", 0, 0.0f, 6.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        MoveWorld::TearDown();
        MoveWorld::SetUp();
        m_moves->SetUnitsSlowDown(true);
        MovementComp movement = Moving(6.0f, MovementComp::MOVE_UNIT_SLOW_DOWN);
        movement.m_velocity = Vec3(6, 0, 0);
        const uint32_t unit = Unit(Vec3(100, 100, 0), movement);
        Body(unit, Vec3(100, 100, 1));
        const uint32_t other = Unit(Vec3(108, 100, 0), Moving(c.speed), "ground_unit", c.team);
        Body(other, Vec3(108, 100, 1));
        MoveSystem::UnitFrame frame = Frame(unit);
        m_moves->UnitSlowDown(frame, nullptr);
        EXPECT_NEAR(c.expected, Movement(unit).m_currentSpeed, 1e-3f) << c.name;
        EXPECT_EQ(c.acceleration, Movement(unit).m_acceleration) << c.name;
    }
}

TEST(MoveSystemSlerpTest, TheRenderLibrarysSlerpMatchesOursOnNearAndOppositeOrientations)
{
    struct Case
    {
        const char* name;
        Quat from;
        Quat to;
        float t;
    } const cases[] = {
        {"quarter turn", Quat(), AboutZ(90), 0.5f},
        {"near-equal", AboutZ(10), AboutZ(10.00001f), 0.5f},
        {"opposite signs (the same orientation)", AboutZ(30), Quat(-AboutZ(60).w, 0, 0, -AboutZ(60).z), 0.25f},
        {"half turn apart", Quat(), AboutZ(180), 0.5f},
        {"start", AboutZ(20), AboutZ(120), 0.0f},
        {"end", AboutZ(20), AboutZ(120), 1.0f},
    };
    for (const Case& c : cases)
    {
        const Quat ogre = Varn::OgreSlerp(c.t, c.from, c.to, true);
        const Quat ours = Varn::Math::Slerp(c.from, c.to, c.t, true);
        EXPECT_TRUE(Varn::Math::WithinAngle(ogre, ours, 1e-3f)) << c.name;
        EXPECT_NEAR(1.0f, std::sqrt(ogre.w * ogre.w + ogre.x * ogre.x + ogre.y * ogre.y + ogre.z * ogre.z),
                    1e-5f)
            << c.name;
    }
    const Quat quarter = Varn::OgreSlerp(0.5f, Quat(), AboutZ(90), true);
    EXPECT_NEAR(AboutZ(45).z, quarter.z, 1e-6f);
}
} // namespace
