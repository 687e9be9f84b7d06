// labels: unit
// The laser snap's choice among the units on screen, its heading towards
// the chosen one and the segment projection it measures with.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::SpaceshipCompound;
using Candidate = SpaceshipCompound::LaserSnapCandidate;

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint64_t ENEMY = 1;
constexpr uint64_t BOSS = 2;
constexpr uint64_t GHOSTLY = 4;
constexpr float PI = 3.14159265f;

Candidate Unit(uint32_t entity, float degrees, float distance = 0.5f, uint64_t types = ENEMY, bool typed = true)
{
    // The ship sits at the screen's origin and aims along +x.
    Candidate c;
    c.entity = entity;
    c.types = types;
    c.typed = typed;
    c.screen = Vec2(std::cos(degrees * PI / 180.0f) * distance, std::sin(degrees * PI / 180.0f) * distance);
    return c;
}

class LaserSnapTest : public ::testing::Test
{
protected:
    LaserSnapTest()
    {
        laser.m_snapAngle = 10.0f;
        laser.m_desnapAngle = 30.0f;
        laser.m_snapWidth = 0.0f;
        laser.m_desnapWidth = 0.0f;
        laser.m_snapAngleWeight = 1.0f;
        laser.m_snapDistanceWeight = 1.0f;
    }

    uint32_t Choose(const Varn::Vector<Candidate>& candidates, uint32_t current = NONE)
    {
        return SpaceshipCompound::ChooseLaserTarget(laser, GHOSTLY, BOSS, current, Vec2(0, 0), Vec2(1, 0),
                                                    candidates, chosen);
    }

    Tarvik::PlayerLaserWeaponDef laser;
    Vec2 chosen{-1.0f, -1.0f};
};
} // namespace

TEST_F(LaserSnapTest, TheUnitNearestTheAimDirectionIsChosen)
{
    EXPECT_EQ(2u, Choose({Unit(1, 8.0f), Unit(2, 2.0f), Unit(3, 40.0f)}));
    EXPECT_NEAR(std::cos(2.0f * PI / 180.0f) * 0.5f, chosen.x, 1e-5f);
    EXPECT_EQ(NONE, Choose({Unit(3, 40.0f), Unit(4, -15.0f)})) << "nothing within the snap angle";
}

TEST_F(LaserSnapTest, ABossInViewCancelsTheSnap)
{
    // Even with another unit right on the aim line, and wherever the boss is.
    EXPECT_EQ(NONE, Choose({Unit(1, 0.0f), Unit(2, 170.0f, 3.0f, BOSS | ENEMY)}));
    EXPECT_EQ(NONE, Choose({Unit(2, 170.0f, 3.0f, BOSS), Unit(1, 0.0f)}, 1));
}

TEST_F(LaserSnapTest, UnitsWithAnEmptyTypeSetOrOneTheBeamPassesAreNeverChosen)
{
    EXPECT_EQ(NONE, Choose({Unit(1, 0.0f, 0.5f, 0)})) << "an empty set";
    EXPECT_EQ(NONE, Choose({Unit(1, 0.0f, 0.5f, ENEMY | GHOSTLY)})) << "the beam passes through it";
    EXPECT_EQ(NONE, Choose({Unit(1, 0.0f, 0.5f, 0)}, 1)) << "not even as the current target";
    EXPECT_EQ(1u, Choose({Unit(1, 0.0f, 0.5f, 0, false)})) << "a unit without types is considered";
}

TEST_F(LaserSnapTest, TheCurrentTargetIsKeptWithinTheLooserLimits)
{
    // Unit 1 at 20 degrees: beyond the snap angle, within the desnap angle.
    EXPECT_EQ(2u, Choose({Unit(1, 20.0f), Unit(2, 1.0f)}));
    EXPECT_EQ(1u, Choose({Unit(1, 20.0f), Unit(2, 1.0f)}, 1)) << "the current target scores 0";
    EXPECT_EQ(1u, Choose({Unit(2, 1.0f), Unit(1, 20.0f)}, 1));
    EXPECT_EQ(2u, Choose({Unit(1, 35.0f), Unit(2, 1.0f)}, 1)) << "past the desnap angle it is dropped";

    // The width test: within the desnap width of the aim segment.
    laser.m_snapWidth = 0.05f;
    laser.m_desnapWidth = 0.3f;
    laser.m_snapAngle = 1.0f;
    laser.m_desnapAngle = 1.0f;
    const Candidate wide{5, ENEMY, true, Vec2(0.5f, 0.2f)};
    const Candidate close{6, ENEMY, true, Vec2(0.6f, 0.03f)};
    EXPECT_EQ(6u, Choose({wide, close}));
    EXPECT_EQ(5u, Choose({wide, close}, 5));
    // Beyond the segment's end the width test fails, however near the line.
    EXPECT_EQ(NONE, Choose({Candidate{7, ENEMY, true, Vec2(1.5f, 0.1f)}}));
}

TEST_F(LaserSnapTest, AUnitBehindTheShipCountsAsNinetyDegreesOff)
{
    laser.m_snapAngle = 95.0f;
    laser.m_desnapAngle = 95.0f;
    EXPECT_EQ(1u, Choose({Unit(1, 180.0f)})) << "180 degrees would be beyond the snap angle";
    laser.m_snapAngle = 89.0f;
    EXPECT_EQ(NONE, Choose({Unit(1, 180.0f)}));
}

TEST_F(LaserSnapTest, TheHeadingMeetsTheShipsLevelAndAParallelRayKeepsIt)
{
    const Vec3 up(0, 1, 0);
    const Vec3 right(1, 0, 0);
    const Vec3 ship(0, 0, 10);
    Vec2 heading(0.25f, 0.75f);
    // Straight down onto (0, 5) on the ship's level: screen up, yaw 0.
    ASSERT_TRUE(SpaceshipCompound::LaserSnapHeading(Vec3(0, 5, 30), Vec3(0, 0, -1), ship, up, right, heading));
    EXPECT_NEAR(0.0f, heading.x, 1e-5f);
    EXPECT_NEAR(1.0f, heading.y, 1e-5f);
    // Slanting onto (5, 0): screen right.
    const Vec3 slant(0.5f, 0.0f, -0.5f * std::sqrt(2.0f) * std::sqrt(2.0f));
    ASSERT_TRUE(SpaceshipCompound::LaserSnapHeading(Vec3(0, 0, 15), slant, ship, up, right, heading));
    EXPECT_NEAR(1.0f, heading.x, 1e-5f);
    EXPECT_NEAR(0.0f, heading.y, 1e-5f);
    // A ray along the level meets it nowhere: the heading stays, never NaN.
    heading = Vec2(0.25f, 0.75f);
    EXPECT_FALSE(SpaceshipCompound::LaserSnapHeading(Vec3(0, 5, 10), Vec3(0, 1, 0), ship, up, right, heading));
    EXPECT_EQ(Vec2(0.25f, 0.75f), heading);
    EXPECT_FALSE(SpaceshipCompound::LaserSnapHeading(Vec3(0, 5, 10), Vec3(0, 1, 1e-9f), ship, up, right, heading));
    EXPECT_EQ(Vec2(0.25f, 0.75f), heading);
}

TEST_F(LaserSnapTest, ClosestPointOnSegment)
{
    const struct
    {
        Vec2 a, b, p;
        bool inside;
        Vec2 point;
    } cases[] = {
        {Vec2(0, 0), Vec2(2, 0), Vec2(1, 1), true, Vec2(1, 0)},
        {Vec2(0, 0), Vec2(2, 0), Vec2(3, 1), false, Vec2(3, 0)},
        {Vec2(0, 0), Vec2(2, 0), Vec2(-1, 1), false, Vec2(-1, 0)},
        {Vec2(0, 0), Vec2(2, 0), Vec2(2, 0), true, Vec2(2, 0)},
        {Vec2(0, 0), Vec2(2, 0), Vec2(0, 0), true, Vec2(0, 0)},
        // A segment without length: only its own point projects.
        {Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), true, Vec2(1, 1)},
        {Vec2(1, 1), Vec2(1, 1), Vec2(2, 1), false, Vec2(1, 1)},
    };
    for (const auto& c : cases)
    {
        Vec2 out(9, 9);
        EXPECT_EQ(c.inside, SpaceshipCompound::ClosestPointOnSegment(c.a, c.b, c.p, out)) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(c.point.x, out.x, 1e-6f);
        EXPECT_NEAR(c.point.y, out.y, 1e-6f);
    }
}

// The snap in a game world: a camera 50 above the level looking straight
// down (screen right +x, screen up +y), the ship at the origin on level 10
// aiming screen right, units with bodies and health around it.
namespace
{
class SnapLaser : public Tarvik::WeaponInstance
{
public:
    using WeaponInstance::WeaponInstance;
    void Set(bool firing, Mode mode)
    {
        m_isFiring = firing;
        m_mode = mode;
    }
};

class LaserSnapTestInWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = maker.Make();
        Varn::Math::Transform at;
        at.position = Vec3(0, 0, 10);
        ship = world->CreateRootNodeEntity(at);
        compound = new SpaceshipCompound(world.get(), ship.id, false);
        compound->m_weaponManager = world->GetWeaponManager();
        compound->m_aimInput = Vec2(1.0f, 0.0f);

        at.position = Vec3(0, 0, 50);
        camera = world->CreateRootNodeEntity(at);
        world->GetGraphicsProxyManager()->CreateCameraProxy(camera, "camera_0")->SetAspectRatio(1.0f);
        world->GetNode(camera)->UpdateFromParent(1);

        Tarvik::PlayerInfo info;
        info.laser_autoaim = true;
        player = world->CreatePlayer(info);
        Tarvik::PlayerControllerCompound& controller = *player->GetGameController();
        controller.BindEntity(Varn::Entity(Varn::Entity::INVALID_ID));
        controller.GetPlayerControllerComp()->m_controlledEnt = ship;
        controller.SetCameraEntity(camera);

        laserDef = new Tarvik::PlayerLaserWeaponDef();
        laserDef->m_snapAngle = 20.0f;
        laserDef->m_desnapAngle = 40.0f;
        laserDef->m_snapAngleWeight = 1.0f;
        laserDef->m_snapDistanceWeight = 1.0f;
        laserDef->m_snapAngleSpeed = 7.0f;
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = Varn::UtfString("laser");
        record->m_definition = laserDef;
        laser = new SnapLaser(world->GetWeaponManager(), ship.id, record.get());
        world->GetWeaponManager()->GetWeaponMemMgr().AddInstance(ship.id, laser,
                                                                 Tarvik::WeaponMemMgr::LIST_CONTINUOUS);
        laser->Set(true, Tarvik::WeaponInstance::MODE_FIRE);
    }
    void TearDown() override
    {
        compound = nullptr;
        world = nullptr;
    }

    // A unit with a body, a health record and bounds the octree holds.
    uint32_t Unit(const Vec3& position, const char* type)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity unit = world->CreateRootNodeEntity(at);
        if (type != nullptr)
            world->GetEntitiesState()->GetOrAdd<Tarvik::TypeComp>(unit)->m_types =
                uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(type)) & 63u);
        Varn::Physics& physics = *world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = 0.5f;
        EXPECT_NE(nullptr, physics.CreateObject(unit.id, sphere, 1, Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), position, Varn::Math::Quaternion<float>(),
                                                Vec3(1, 1, 1), 0xFFFFFFFFu));
        Tarvik::HealthComp health;
        health.m_health = 100.0f;
        health.m_maxHealth = 100.0f;
        world->GetHealthMemMgr()->Create(unit, health);
        world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(unit).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f)));
        world->GetBoundsManager()->Update();
        world->GetEntityOctree()->Update();
        return unit.id;
    }
    bool Snap(Vec2& heading, float& limit)
    {
        heading = compound->m_aimInput;
        limit = 1.0f;
        return compound->UpdateLaserSnap(Vec3(0, 1, 0), Vec3(1, 0, 0), heading, limit);
    }

    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::Entity ship;
    Varn::Entity camera;
    Varn::IntrusivePtr<SpaceshipCompound> compound;
    Tarvik::Player* player = nullptr;
    Varn::IntrusivePtr<Tarvik::PlayerLaserWeaponDef> laserDef;
    Varn::IntrusivePtr<SnapLaser> laser;
};
} // namespace

TEST_F(LaserSnapTestInWorld, TheShipTurnsTowardsAUnitNearTheAimWhileTheLaserFires)
{
    // 10 degrees above the aim direction (screen right).
    const uint32_t unit = Unit(Vec3(10.0f * std::cos(0.1745f), 10.0f * std::sin(0.1745f), 10), "ground_unit");
    Unit(Vec3(-10, 0, 10), "ground_unit"); // behind: 90 degrees at best
    Vec2 heading;
    float limit = 0.0f;
    ASSERT_TRUE(Snap(heading, limit));
    EXPECT_EQ(unit, compound->m_laserTarget);
    EXPECT_FLOAT_EQ(7.0f, limit);
    // The heading input (stick right, stick up) points at the unit.
    EXPECT_NEAR(std::cos(0.1745f), heading.x, 2e-3f);
    EXPECT_NEAR(std::sin(0.1745f), heading.y, 2e-3f);
}

TEST_F(LaserSnapTestInWorld, TheTargetIsDroppedUnlessTheLaserFiresWithAutoAim)
{
    Unit(Vec3(10, 0.5f, 10), "ground_unit");
    Vec2 heading;
    float limit = 0.0f;
    ASSERT_TRUE(Snap(heading, limit));
    const struct
    {
        const char* name;
        bool firing;
        Tarvik::WeaponInstance::Mode mode;
        bool autoAim;
    } cases[] = {
        {"charging", true, Tarvik::WeaponInstance::MODE_CHARGE, true},
        {"idle", true, Tarvik::WeaponInstance::MODE_IDLE, true},
        {"switched off", false, Tarvik::WeaponInstance::MODE_FIRE, true},
        {"auto-aim off", true, Tarvik::WeaponInstance::MODE_FIRE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        laser->Set(true, Tarvik::WeaponInstance::MODE_FIRE);
        player->GetInfo().laser_autoaim = true;
        ASSERT_TRUE(Snap(heading, limit));
        laser->Set(c.firing, c.mode);
        player->GetInfo().laser_autoaim = c.autoAim;
        EXPECT_FALSE(Snap(heading, limit));
        EXPECT_EQ(NONE, compound->m_laserTarget);
        EXPECT_EQ(1.0f, limit) << "the limit is left to the flight step";
    }
}

TEST_F(LaserSnapTestInWorld, ABossOnScreenOrADeadUnitIsNoTarget)
{
    const uint32_t unit = Unit(Vec3(10, 0.5f, 10), "ground_unit");
    Vec2 heading;
    float limit = 0.0f;
    world->GetHealthMemMgr()->Find(unit)->SetFlag(Tarvik::HealthInstance::FLAG_DEAD);
    EXPECT_FALSE(Snap(heading, limit));
    world->GetHealthMemMgr()->Find(unit)->ClearFlag(Tarvik::HealthInstance::FLAG_DEAD);
    EXPECT_TRUE(Snap(heading, limit));
    Unit(Vec3(-5, -15, 10), "boss");
    EXPECT_FALSE(Snap(heading, limit));
    EXPECT_EQ(NONE, compound->m_laserTarget);
}
