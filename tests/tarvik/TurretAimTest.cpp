// labels: unit
// The point a turret aims at: at the target with its offset, ahead of a
// moving target, behind a player's ship along the camera ray, or along a
// 45-degree artillery launch; and the ballistic arc and its debug boxes.
#include <gtest/gtest.h>

#include "support/InstantLoader.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/TurretManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/Ballistics.h"

#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <cmath>
#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::TurretManager;

constexpr float TOLERANCE = 1e-3f;

void ExpectNear(const Vec3& expected, const Vec3& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, TOLERANCE) << what;
    EXPECT_NEAR(expected.y, actual.y, TOLERANCE) << what;
    EXPECT_NEAR(expected.z, actual.z, TOLERANCE) << what;
}

class TurretAimTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_game.Make();
        m_router.RegisterNode(m_world.get());
        m_state = m_world->GetEntitiesState();
        m_turrets = m_world->GetTurretManager();
        // The turret stands at (0, 0, 10), turned a quarter about Z.
        Varn::Math::Transform at;
        at.position = Vec3(0.0f, 0.0f, 10.0f);
        at.orientation = Varn::Math::Quaternion<float>(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));
        m_turret = Unit(at.position, at.orientation);
        m_definition = Varn::MakeShared<Tarvik::Turret>();
        m_definition->m_name = "gun";
        m_definition->m_gravityFactor = 2.0f;
        m_slot = m_turrets->GetTurretMemMgr().AddTurret(m_turret.id, m_definition);
        ASSERT_NE(nullptr, m_slot);
    }

    // A node entity with a team: a target the turrets can aim at.
    Varn::Entity Unit(const Vec3& position,
                      const Varn::Math::Quaternion<float>& orientation = Varn::Math::Quaternion<float>())
    {
        Varn::Math::Transform at;
        at.position = position;
        at.orientation = orientation;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        m_state->Add<Tarvik::TeamComp>(entity);
        return entity;
    }
    void Move(Varn::Entity entity, float speed, const Vec3& velocity, uint32_t moving = 1)
    {
        Tarvik::MovementComp* movement = m_state->Add<Tarvik::MovementComp>(entity);
        ASSERT_NE(nullptr, movement);
        movement->m_moving = moving;
        movement->m_speed = speed;
        movement->m_velocity = velocity;
    }

    VarnTest::GameWorld m_game;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    TurretManager* m_turrets = nullptr;
    Varn::Entity m_turret;
    Varn::SharedPtr<Tarvik::Turret> m_definition;
    Tarvik::TurretState* m_slot = nullptr;
};

TEST_F(TurretAimTest, DirectAndLeadingModes)
{
    const Vec3 target(30.0f, 40.0f, 10.0f);
    // The muzzle is the turret's node (no skeleton): 50 units from the target.
    const float distance = 50.0f;
    struct Case
    {
        const char* what;
        uint32_t mode;
        Vec3 offset;
        bool moves;
        float componentSpeed;
        float speedValue;
        Vec3 expected;
    };
    const Vec3 velocity(2.0f, -1.0f, 0.0f);
    const Case cases[] = {
        {"mode 4, no offset", 4, Vec3::ZERO, false, 0.0f, 0.0f, target},
        // The node's quarter turn takes +x to +y.
        {"mode 4, offset turned with the turret", 4, Vec3(1.0f, 0.0f, 2.0f), false, 0.0f, 0.0f,
         target + Vec3(0.0f, 1.0f, 2.0f)},
        {"mode 1, standing target: no lead, the offset", 1, Vec3(1.0f, 0.0f, 0.0f), false, 5.0f, 5.0f,
         target + Vec3(0.0f, 1.0f, 0.0f)},
        {"mode 1, moving target: led by its velocity", 1, Vec3(1.0f, 0.0f, 0.0f), true, 15.0f, 10.0f,
         target + velocity * (distance / 25.0f)},
        {"mode 1, speeds adding up to 0: no lead", 1, Vec3(1.0f, 0.0f, 0.0f), true, 5.0f, -5.0f,
         target + Vec3(0.0f, 1.0f, 0.0f)},
        {"mode 4, moving target: never led", 4, Vec3::ZERO, true, 15.0f, 10.0f, target},
    };
    for (const Case& c : cases)
    {
        const Varn::Entity unit = Unit(target);
        if (c.moves || c.componentSpeed != 0.0f)
            Move(unit, c.componentSpeed, velocity, c.moves ? 1u : 0u);
        m_definition->m_aimingOffset = c.offset;
        Vec3 point(-1.0f, -1.0f, -1.0f);
        ASSERT_TRUE(
            m_turrets->ComputeAimPoint(point, m_turret.id, *m_definition, unit.id, c.mode, c.speedValue))
            << c.what;
        ExpectNear(c.expected, point, c.what);
    }
}

TEST_F(TurretAimTest, APlayersShipHighAboveTheMuzzleIsAimedBehindAlongTheCameraRay)
{
    const Varn::Entity camera = Unit(Vec3(0.0f, 0.0f, 100.0f));
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(Varn::User(), true));
    ASSERT_NE(nullptr, player);
    Tarvik::PlayerControllerCompound* controller = player->GetGameController();
    ASSERT_NE(Varn::Entity::INVALID_ID, controller->BindEntity(Varn::Entity(Varn::Entity::INVALID_ID)).id);
    controller->SetCameraEntity(camera);

    struct Case
    {
        const char* what;
        float height;
        float push;
    };
    // h = height above the muzzle (10), clamped to 30: the push is h / 30 x 25.
    const Case cases[] = {
        {"40 above: clamped, the full 25", 50.0f, 25.0f},
        {"15 above: half of it", 25.0f, 12.5f},
        {"below the muzzle: none", 5.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const Vec3 ship(30.0f, 0.0f, c.height);
        const Varn::Entity entity = Unit(ship);
        controller->GetPlayerControllerComp()->m_controlledEnt = entity;
        ASSERT_EQ(player, m_world->FindPlayerByEntity(entity.id));
        Vec3 point;
        ASSERT_TRUE(m_turrets->ComputeAimPoint(point, m_turret.id, *m_definition, entity.id, 1, 0.0f))
            << c.what;
        const Vec3 eye(0.0f, 0.0f, 100.0f);
        Vec3 ray = ship - eye;
        const float length = ray.Normalise();
        ExpectNear(eye + ray * (length + c.push), point, c.what);
    }
}

TEST_F(TurretAimTest, TheBallisticModeStoresItsLaunchAndAimsAlongIt)
{
    const Varn::Entity unit = Unit(Vec3(20.0f, 0.0f, 10.0f));
    Vec3 point;
    ASSERT_TRUE(m_turrets->ComputeAimPoint(point, m_turret.id, *m_definition, unit.id, 6, 0.0f));
    const float gravity = 2.0f * 9.81f;
    // Level with the muzzle, 20 away: horizontal speed sqrt(g 0.5 400 / 20).
    const float across = std::sqrt(gravity * 10.0f);
    EXPECT_FLOAT_EQ(45.0f, m_slot->m_launchAngle);
    EXPECT_NEAR(across * std::sqrt(2.0f), m_slot->m_launchSpeed, TOLERANCE);
    EXPECT_FLOAT_EQ(gravity, m_slot->m_gravity);
    ExpectNear(Vec3(20.0f, 0.0f, 10.0f), m_slot->m_targetPosition, "stored target");
    const float step = 10.0f * std::sqrt(0.5f);
    ExpectNear(Vec3(step, 0.0f, 10.0f + step), point, "muzzle plus 10 along the launch");
    // The offset plays no part in a lob.
    m_definition->m_aimingOffset = Vec3(5.0f, 5.0f, 5.0f);
    Vec3 again;
    ASSERT_TRUE(m_turrets->ComputeAimPoint(again, m_turret.id, *m_definition, unit.id, 6, 0.0f));
    ExpectNear(point, again, "with an offset");
}

TEST_F(TurretAimTest, ATargetWithoutAnAimPositionLeavesPointAndSlotAsTheyWere)
{
    const Varn::Entity gone = Unit(Vec3(20.0f, 0.0f, 10.0f));
    m_world->DestroyEntity(gone);
    Varn::Math::Transform at;
    const Varn::Entity teamless = m_world->CreateRootNodeEntity(at);
    // The same index under an older generation.
    const Varn::Entity stale(gone.id ^ (1u << 16));

    struct Case
    {
        const char* what;
        uint32_t target;
    };
    const Case cases[] = {
        {"the invalid id", Varn::Entity::INVALID_ID},
        {"a destroyed unit", gone.id},
        {"a stale id", stale.id},
        {"a unit without a team", teamless.id},
    };
    for (const uint32_t mode : {1u, 4u, 6u})
    {
        for (const Case& c : cases)
        {
            const std::string what = std::string(c.what) + ", mode " + std::to_string(mode);
            Vec3 point(7.0f, 8.0f, 9.0f);
            EXPECT_FALSE(m_turrets->ComputeAimPoint(point, m_turret.id, *m_definition, c.target, mode, 0.0f))
                << what;
            ExpectNear(Vec3(7.0f, 8.0f, 9.0f), point, what);
            EXPECT_FLOAT_EQ(10.0f, m_slot->m_launchSpeed) << what;
            EXPECT_FLOAT_EQ(147.15f, m_slot->m_gravity) << what;
        }
    }
}

TEST_F(TurretAimTest, AnEntityMadeFromABlueprintGetsAStatePerTurret)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), R"(
EntityBlueprint
{
	name "tower"
	TeamComp
	{
	}
	TurretComp
	{
		Turrets
		{
			Turret
			{
				name "gun"
				find_type "Farthest"
				gravity_factor "3"
				pitch "scene_node"
				yaw "hinge"
			}
			Turret
			{
				name "mortar"
				find_type "farthest"
				pitch "barrel"
			}
			Turret
			{
				name "gun"
			}
		}
	}
}
)"));
    const Varn::Entity tower = m_world->CreateRootEntityFromBlueprint(Varn::IdString("tower").GetValue(),
                                                                      Varn::Math::Transform(), 0);
    Tarvik::TurretMemMgr& store = m_turrets->GetTurretMemMgr();
    Varn::Vector<Tarvik::TurretState*> states;
    store.GetTurretStates(tower.id, states);
    ASSERT_EQ(3u, states.size());
    // Two of one name: the first is found.
    EXPECT_EQ(states[0], store.FindTurret(tower.id, "gun"));
    const Tarvik::Turret& gun = *states[0]->m_turret;
    EXPECT_EQ(Tarvik::Turret::FIND_NEAREST, gun.m_findType);
    EXPECT_FLOAT_EQ(3.0f, gun.m_gravityFactor);
    EXPECT_EQ(0u, gun.m_pitch.GetValue());
    EXPECT_EQ(Varn::IdString("hinge"), gun.m_yaw);
    const Tarvik::Turret& mortar = *states[1]->m_turret;
    EXPECT_EQ(Tarvik::Turret::FIND_FARTHEST, mortar.m_findType);
    EXPECT_FLOAT_EQ(15.0f, mortar.m_gravityFactor);
    EXPECT_FLOAT_EQ(35.0f, mortar.m_angleMin);
    EXPECT_TRUE(mortar.m_checkTargetVisibility);

    // Aiming writes the launch into the state of that turret only.
    const Varn::Entity unit = Unit(Vec3(20.0f, 0.0f, 0.0f));
    Vec3 point;
    ASSERT_TRUE(m_turrets->ComputeAimPoint(point, tower.id, mortar, unit.id, 6, 0.0f));
    EXPECT_FLOAT_EQ(15.0f * 9.81f, states[1]->m_gravity);
    EXPECT_FLOAT_EQ(10.0f, states[0]->m_launchSpeed);
    EXPECT_FLOAT_EQ(10.0f, states[2]->m_launchSpeed);

    m_turrets->RemoveTurrets(tower.id);
    EXPECT_EQ(nullptr, store.FindTurret(tower.id, "gun"));
    EXPECT_FALSE(store.Contains(tower.id));
    EXPECT_FALSE(store.Remove(tower.id));
}

// The turret's bones: "yaw" at its node, "barrel" 1 along x and turned a
// quarter about Z.
class BoneAimTest : public TurretAimTest
{
protected:
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        TurretAimTest::SetUp();
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton("turret.skeleton");
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        hierarchy.AddRootBone("yaw", Varn::Math::Transform());
        Varn::Math::Transform barrel;
        barrel.position = Vec3(1.0f, 0.0f, 0.0f);
        barrel.orientation = Varn::Math::Quaternion<float>(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));
        hierarchy.AddRootBone("barrel", barrel);
        skeleton->SetHierarchy(hierarchy);
        Varn::SkeletonInstance* instance =
            m_world->GetSkeletonManager()->CreateSkeleton(m_turret, skeleton->GetHandle());
        ASSERT_NE(nullptr, instance);
        instance->UpdatePose();
    }
    void TearDown() override
    {
        m_world = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};

TEST_F(BoneAimTest, MuzzleAndOffsetFollowTheTurretsBone)
{
    const Vec3 target(30.0f, 40.0f, 10.0f);
    const Varn::Entity unit = Unit(target);
    m_definition->m_aimingOffset = Vec3(1.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* what;
        const char* pitch;
        const char* yaw;
        Vec3 muzzle;
        Vec3 offset;
    };
    // The node's quarter turn takes the barrel's x to +y; the barrel's own
    // quarter turn on top takes the offset to -x.
    const Case cases[] = {
        {"pitch bone", "barrel", "yaw", Vec3(0.0f, 1.0f, 10.0f), Vec3(-1.0f, 0.0f, 0.0f)},
        {"no pitch: the yaw bone", "", "yaw", Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 1.0f, 0.0f)},
        {"no such bone: the node", "missing", "", Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        m_definition->m_pitch = *c.pitch != '\0' ? Varn::IdString(c.pitch) : Varn::IdString();
        m_definition->m_yaw = *c.yaw != '\0' ? Varn::IdString(c.yaw) : Varn::IdString();
        ExpectNear(c.muzzle, m_turrets->GetMuzzlePosition(m_turret.id, *m_definition), c.what);
        Vec3 point;
        ASSERT_TRUE(m_turrets->ComputeAimPoint(point, m_turret.id, *m_definition, unit.id, 4, 0.0f))
            << c.what;
        ExpectNear(target + c.offset, point, c.what);
    }
}

TEST_F(BoneAimTest, AnAimingTurretTurnsItsSpeedTimesTheStepAndThenReportsOnAim)
{
    // The node's quarter turn points the "yaw" bone at +y; the unit at +x
    // lies a right angle away: 90 degrees a second, half a second a step.
    m_definition->m_yaw = Varn::IdString("yaw");
    m_definition->m_speed = 90.0f;
    // Searched through a spherical volume (the turret's neutral team finds
    // nothing itself).
    Varn::SharedPtr<Tarvik::SphericalAimVolume> volume = Varn::MakeShared<Tarvik::SphericalAimVolume>();
    volume->m_rangeMax = 100.0f;
    m_definition->m_aimVolume = volume;
    m_turrets->RemoveTurrets(m_turret.id);
    m_slot = m_turrets->GetTurretMemMgr().AddTurret(m_turret.id, m_definition);
    const Varn::Entity unit = Unit(Vec3(50.0f, 0.0f, 10.0f));
    m_slot->m_requestedTarget = static_cast<int32_t>(unit.id);
    Varn::Bone* yaw = m_world->GetSkeletonManager()->GetSkeleton(m_turret)->FindBone(Varn::IdString("yaw"));
    const auto heading = [yaw]()
    { return 2.0f * std::atan2(yaw->GetOrientation().z, yaw->GetOrientation().w); };

    // Only an aiming turret turns; a searching one reports its target.
    m_slot->m_mode = Tarvik::TurretState::MODE_SEARCHING;
    m_turrets->Update(0.5f, 0.5f, 0);
    EXPECT_NEAR(0.0f, heading(), TOLERANCE);
    EXPECT_EQ(static_cast<int32_t>(unit.id), m_slot->m_target);

    m_slot->m_mode = Tarvik::TurretState::MODE_AIMING;
    m_turrets->Update(0.5f, 0.5f, 0);
    EXPECT_NEAR(-0.25f * 3.14159265f, heading(), TOLERANCE);
    EXPECT_EQ(static_cast<int32_t>(unit.id), m_slot->m_target);
    EXPECT_EQ(Tarvik::TurretState::STATUS_IN_RANGE, m_slot->m_lastStatus);
    // The other passes of the step leave the bones alone.
    m_turrets->Update(0.5f, 0.5f, 1);
    m_turrets->Update(0.5f, 0.5f, 2);
    EXPECT_NEAR(-0.25f * 3.14159265f, heading(), TOLERANCE);

    m_turrets->Update(0.5f, 0.5f, 0);
    EXPECT_NEAR(-0.5f * 3.14159265f, heading(), TOLERANCE);
    EXPECT_EQ(Tarvik::TurretState::STATUS_ON_AIM, m_slot->m_lastStatus);

    // The unit moves off: no longer on aim, back to in range.
    m_world->GetNode(unit)->SetPosition(Vec3(0.0f, -50.0f, 10.0f));
    m_world->GetNode(unit)->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    m_turrets->Update(0.5f, 0.5f, 0);
    EXPECT_EQ(Tarvik::TurretState::STATUS_IN_RANGE, m_slot->m_lastStatus);
}

TEST(BallisticsTest, SolutionsAndTheirFlight)
{
    namespace B = Tarvik::Ballistics;
    const float g = 9.81f;
    struct Case
    {
        const char* what;
        Vec3 start;
        Vec3 target;
    };
    const Case cases[] = {
        {"level", Vec3(0, 0, 0), Vec3(30, 40, 0)},
        {"downhill", Vec3(5, 5, 20), Vec3(-15, 5, 0)},
        {"uphill", Vec3(0, 0, 0), Vec3(0, 60, 10)},
    };
    for (const Case& c : cases)
    {
        const B::Solution launch = B::Solve45(c.start, c.target, g);
        EXPECT_FLOAT_EQ(B::LAUNCH_ANGLE, launch.angle) << c.what;
        EXPECT_NEAR(1.0f, launch.direction.Length(), TOLERANCE) << c.what;
        // The arc passes through the target: at the time it has crossed the
        // horizontal distance it is at the target's height.
        const Vec3 d = c.target - c.start;
        const float across = std::sqrt(d.x * d.x + d.y * d.y);
        const float t = across / (launch.speed * std::cos(launch.angle));
        const Vec3 reached =
            c.start + B::Displacement(t, B::HorizontalDirection(d), launch.speed, launch.angle, g);
        ExpectNear(c.target, reached, c.what);
    }
    // The flight time ends one unit below the start height.
    const float time = B::FlightTime(20.0f, B::LAUNCH_ANGLE, g);
    EXPECT_NEAR(-1.0f, B::Displacement(time, Vec3(1, 0, 0), 20.0f, B::LAUNCH_ANGLE, g).z, TOLERANCE);
    // Straight above, or on the launch line: no arc, no speed (never NaN).
    EXPECT_EQ(0.0f, B::Solve45(Vec3(0, 0, 0), Vec3(0, 0, 10), g).speed);
    EXPECT_EQ(0.0f, B::Solve45(Vec3(0, 0, 0), Vec3(10, 0, 10), g).speed);
}

TEST(BallisticsTest, TheDebugArcEndsBelowTheTargetAndTheListStaysBounded)
{
    namespace B = Tarvik::Ballistics;
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set(B::DEBUG_KEY, "0");
    EXPECT_FALSE(B::IsDebugDrawingOn());
    config->Set(B::DEBUG_KEY, "1");
    EXPECT_TRUE(B::IsDebugDrawingOn());
    config->Set(B::DEBUG_KEY, "0");

    const float g = 9.81f;
    const Vec3 start(0, 0, 0);
    const Vec3 target(20, 0, 0);
    const B::Solution launch = B::Solve45(start, target, g);
    B::PrimitiveList list;
    B::AppendDebugArc(list, start, target, launch, g);
    ASSERT_GE(list.size(), 3u);
    const auto* first = static_cast<const Varn::BoxPrimitive*>(list.front().get());
    ExpectNear(target, first->m_position, "the target's box comes first");
    EXPECT_FLOAT_EQ(1.0f, first->m_solidColor.x);
    // One box per 0.1 s until the first one below the target's height.
    const float level = 2.0f * launch.speed * std::sin(launch.angle) / g;
    const size_t steps = static_cast<size_t>(std::floor(level / 0.1f)) + 2;
    EXPECT_EQ(1 + steps, list.size());
    const Vec3 last = static_cast<const Varn::BoxPrimitive*>(list.back().get())->m_position;
    EXPECT_LT(last.z, target.z);
    const auto* before = static_cast<const Varn::BoxPrimitive*>(list[list.size() - 2].get());
    EXPECT_GE(before->m_position.z, target.z);

    // A launch that never comes down to the target's height stops at 6 s.
    B::PrimitiveList high;
    B::AppendDebugArc(high, start, Vec3(20, 0, -1000), B::Solve45(start, Vec3(20, 0, 0), g), g);
    EXPECT_EQ(1u + 60u, high.size());

    // Many launches: the oldest boxes go, the newest stay.
    for (int i = 0; i < 200; ++i)
        B::AppendDebugArc(list, start, target, launch, g);
    EXPECT_EQ(B::DEBUG_PRIMITIVE_LIMIT, list.size());
    const auto* newest = static_cast<const Varn::BoxPrimitive*>(list.back().get());
    ExpectNear(last, newest->m_position, "the newest arc ends the list");
}
} // namespace
