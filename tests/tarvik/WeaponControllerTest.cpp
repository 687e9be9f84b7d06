// labels: unit
// Weapon controllers: the records as files give them, and the weapon
// manager's targeting of a firing weapon by its controller: a turret's
// target by the turret's status and the weapon's shoot mode, or a search of
// its own once per search window.
#include <gtest/gtest.h>

#include "support/InstantLoader.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <string>

namespace
{
using Tarvik::WeaponInstance;

constexpr uint32_t NONE = Varn::Entity::INVALID_ID;

TEST(WeaponControllerRecordTest, AManualControllerReadsRangesTimesFourAndWritesThemBack)
{
    Varn::RegisterEntityTypes();
    Tarvik::Weapon weapon;
    ASSERT_TRUE(VarnTest::ReadText(R"(Weapon
{
	weapon_controller "ManualWeaponController"
	{
		range_max "10"
		range_min "1.5"
	}
}
)",
                                   weapon));
    const auto* manual = dynamic_cast<const Tarvik::ManualWeaponController*>(weapon.m_controller.get());
    ASSERT_NE(nullptr, manual);
    EXPECT_EQ(Tarvik::WeaponController::KIND_MANUAL, manual->m_kind);
    EXPECT_FLOAT_EQ(40.0f, manual->m_rangeMax);
    EXPECT_FLOAT_EQ(6.0f, manual->m_rangeMin);
    EXPECT_TRUE(manual->m_checkTargetVisibility);
    EXPECT_TRUE(manual->m_target.IsEmpty());
    const std::string written = VarnTest::WriteText(weapon);
    EXPECT_NE(std::string::npos, written.find("ManualWeaponController")) << written;
    EXPECT_NE(std::string::npos, written.find("range_max \"10\"")) << written;
    EXPECT_NE(std::string::npos, written.find("range_min \"1.5\"")) << written;
}

class WeaponControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::SetLogicTime(0.0f);
        m_world = m_game.Make();
        m_router.RegisterNode(m_world.get());
        m_weapons = m_world->GetWeaponManager();
        m_owner = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_world->GetEntitiesState()->Add<Tarvik::TeamComp>(m_owner)->m_team = 4;
        Varn::SharedPtr<Tarvik::Turret> head = Varn::MakeShared<Tarvik::Turret>();
        head->m_name = "head";
        m_turret = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_owner.id, head);
        ASSERT_NE(nullptr, m_turret);
    }

    Varn::IntrusivePtr<WeaponInstance> MakeInstance(Tarvik::WeaponController* controller)
    {
        m_record = Varn::IntrusivePtr<Tarvik::Weapon>(new Tarvik::Weapon());
        m_record->m_name = "gun";
        m_record->m_controller = controller;
        return Varn::IntrusivePtr<WeaponInstance>(new WeaponInstance(m_weapons, m_owner.id, m_record.get()));
    }

    static Tarvik::TurretWeaponController* Following(const char* turret)
    {
        auto* controller = new Tarvik::TurretWeaponController();
        controller->m_turret = turret;
        return controller;
    }

    VarnTest::GameWorld m_game;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::WeaponManager* m_weapons = nullptr;
    Varn::Entity m_owner;
    Tarvik::TurretState* m_turret = nullptr;
    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
};

TEST_F(WeaponControllerTest, ATurretControlledWeaponTakesTheTurretsTargetOnceItsStatusIsFarEnough)
{
    struct Case
    {
        const char* what;
        const char* turret;
        Tarvik::ShootMode mode;
        int32_t status;
        uint32_t expected;
    };
    const Case cases[] = {
        {"in range: aiming is not enough", "head", Tarvik::SHOOT_IN_RANGE, 1, NONE},
        {"in range: in range", "head", Tarvik::SHOOT_IN_RANGE, 2, 42},
        {"in range: on aim", "head", Tarvik::SHOOT_IN_RANGE, 4, 42},
        {"on aim: in range is not enough", "head", Tarvik::SHOOT_ON_AIM, 2, NONE},
        {"on aim: on aim", "head", Tarvik::SHOOT_ON_AIM, 4, 42},
        {"in sight: any status", "head", Tarvik::SHOOT_IN_SIGHT, 0, 42},
        {"a turret the owner does not have", "tail", Tarvik::SHOOT_IN_SIGHT, 4, NONE},
    };
    for (const Case& c : cases)
    {
        m_turret->m_target = 42;
        m_turret->m_lastStatus = c.status;
        Varn::IntrusivePtr<WeaponInstance> gun = MakeInstance(Following(c.turret));
        gun->StartFiring();
        gun->RequestFire(c.mode);
        gun->SetTarget(7);
        m_weapons->UpdateTargeting(*gun);
        EXPECT_EQ(c.expected, gun->GetTarget()) << c.what;
        EXPECT_EQ(c.expected != NONE ? WeaponInstance::MODE_FIRE : WeaponInstance::MODE_IDLE,
                  gun->GetRequestedMode())
            << c.what;
    }
}

TEST_F(WeaponControllerTest, WeaponsWithoutAControllerOrShootingAlwaysKeepTheTargetTheyAreGiven)
{
    m_turret->m_target = 42;
    m_turret->m_lastStatus = 4;
    struct Case
    {
        const char* what;
        Tarvik::WeaponController* controller;
        Tarvik::ShootMode mode;
    };
    const Case cases[] = {
        {"no controller", nullptr, Tarvik::SHOOT_ON_AIM},
        {"shoot always", Following("head"), Tarvik::SHOOT_ALWAYS},
    };
    for (const Case& c : cases)
    {
        Varn::IntrusivePtr<WeaponInstance> gun = MakeInstance(c.controller);
        gun->RequestFire(c.mode);
        gun->SetTarget(7);
        m_weapons->UpdateTargeting(*gun);
        EXPECT_EQ(7u, gun->GetTarget()) << c.what;
        EXPECT_EQ(WeaponInstance::MODE_FIRE, gun->GetRequestedMode()) << c.what;
    }
}

TEST_F(WeaponControllerTest, AManualControllerWithoutItsMuzzleNeverGetsATargetAndKeepsItsWindowLength)
{
    auto* manual = new Tarvik::ManualWeaponController();
    manual->m_rangeMax = 100.0f;
    Varn::IntrusivePtr<WeaponInstance> gun = MakeInstance(manual);
    Tarvik::Muzzle muzzle;
    muzzle.m_attachment = "no_such_bone";
    m_record->m_muzzles.push_back(muzzle);
    gun->RequestFire(Tarvik::SHOOT_IN_RANGE);

    // Before the window's end nothing is searched; at its end the search
    // finds no muzzle, so no target, and the window restarts with its length.
    const float ends[] = {0.5f, 0.5f, 1.25f};
    const float times[] = {0.1f, 0.4f, 0.75f};
    for (int step = 0; step < 3; ++step)
    {
        Tarvik::SetLogicTime(times[step]);
        m_weapons->UpdateTargeting(*gun);
        EXPECT_EQ(NONE, gun->GetTarget()) << "at " << times[step];
        EXPECT_EQ(WeaponInstance::MODE_IDLE, gun->GetRequestedMode()) << "at " << times[step];
        EXPECT_FLOAT_EQ(ends[step], gun->GetTargetSearchEnd()) << "at " << times[step];
    }
}

const char* const SEARCH_BLUEPRINTS = R"(
EntityBlueprint
{
	name "walker"
	TeamComp
	{
		team "2"
	}
	HealthComp
	{
		health "10"
		max_health "10"
	}
	TypeComp
	{
		type "ground_unit"
	}
}
EntityBlueprint
{
	name "ally"
	TeamComp
	{
		team "4"
	}
	HealthComp
	{
		health "10"
		max_health "10"
	}
	TypeComp
	{
		type "ground_unit"
	}
}
EntityBlueprint
{
	name "seeker"
	TeamComp
	{
		team "4"
	}
	MovementComp
	{
	}
	AmmoComp
	{
		definition "MissileAmmoDef"
		{
			AimPattern
			{
				range_max "12.5"
			}
		}
	}
}
)";

// The owner (team 4) shoots from a "muzzle" bone at its node, facing +x.
// Units of the other side stand 5 to the left, 10 and 20 ahead and 60 ahead;
// one of its own side 3 ahead.
class ManualSearchTest : public WeaponControllerTest
{
protected:
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        WeaponControllerTest::SetUp();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), SEARCH_BLUEPRINTS));
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton("gunner");
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        hierarchy.AddRootBone("muzzle", Varn::Math::Transform());
        skeleton->SetHierarchy(hierarchy);
        Varn::SkeletonInstance* instance =
            m_world->GetSkeletonManager()->CreateSkeleton(m_owner, skeleton->GetHandle());
        ASSERT_NE(nullptr, instance);
        instance->UpdatePose();

        m_left = Spawn("walker", 0.0f, 5.0f);
        m_near = Spawn("walker", 10.0f, 0.0f);
        m_far = Spawn("walker", 20.0f, 0.0f);
        Spawn("walker", 60.0f, 0.0f);
        ASSERT_TRUE(m_left.IsValid() && m_near.IsValid() && m_far.IsValid());
        Spawn("ally", 3.0f, 0.0f);
        // The searches look in the turret manager's target octrees, which
        // take the new targets at the frame's rebuild.
        Tarvik::TurretManager* turrets = m_world->GetTurretManager();
        ASSERT_NE(nullptr, turrets);
        turrets->Update(0.0f, 0.0f, 1);
        turrets->Update(0.0f, 0.0f, 2);
        const Tarvik::TypeComp* type = m_world->GetEntitiesState()->Get<Tarvik::TypeComp>(m_near);
        ASSERT_NE(nullptr, type);
        for (uint32_t bit = 0; bit < 64; ++bit)
        {
            if ((type->m_types >> bit) & 1u)
                m_groundUnit = bit;
        }
    }
    void TearDown() override
    {
        m_world = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    Varn::Entity Spawn(const char* blueprint, float x, float y)
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(x, y, 0.0f);
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), at, 0);
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::Entity m_left, m_near, m_far;
    uint32_t m_groundUnit = 0;
};

TEST_F(ManualSearchTest, TheSearchTakesTheNearestOfTheOtherSideBetweenTheRangesAndInView)
{
    struct Case
    {
        const char* what;
        Tarvik::ShootMode mode;
        bool listed;
        bool startOnFar;
        // Of left, near, far; -1 for none.
        int expected;
    };
    const Case cases[] = {
        {"in range: the nearest", Tarvik::SHOOT_IN_RANGE, true, false, 0},
        {"in range: a valid target stays", Tarvik::SHOOT_IN_RANGE, true, true, 2},
        {"in sight: the nearest ahead", Tarvik::SHOOT_IN_SIGHT, true, false, 1},
        {"no listed type: nothing", Tarvik::SHOOT_IN_RANGE, false, false, -1},
    };
    for (const Case& c : cases)
    {
        auto* manual = new Tarvik::ManualWeaponController();
        manual->m_rangeMin = 2.0f;
        manual->m_rangeMax = 50.0f;
        manual->m_horizonFov = 30.0f;
        manual->m_verticalFov = 30.0f;
        if (c.listed)
            manual->m_target.m_ids.push_back(m_groundUnit);
        Tarvik::SetLogicTime(0.0f);
        Varn::IntrusivePtr<WeaponInstance> gun = MakeInstance(manual);
        Tarvik::Muzzle muzzle;
        muzzle.m_attachment = "muzzle";
        m_record->m_muzzles.push_back(muzzle);
        gun->RequestFire(c.mode);
        if (c.startOnFar)
            gun->SetTarget(m_far.id);
        Tarvik::SetLogicTime(0.5f);
        m_weapons->UpdateTargeting(*gun);
        const uint32_t units[] = {m_left.id, m_near.id, m_far.id};
        const uint32_t expected = c.expected >= 0 ? units[c.expected] : NONE;
        EXPECT_EQ(expected, gun->GetTarget()) << c.what;
        EXPECT_EQ(expected != NONE ? WeaponInstance::MODE_FIRE : WeaponInstance::MODE_IDLE,
                  gun->GetRequestedMode())
            << c.what;
    }
}

// A missile of team 4 at the owner's place, facing +x, with its own search.
class MissileSearchTest : public ManualSearchTest
{
protected:
    Tarvik::AmmoInstance& Seeker(uint32_t tracking, float fov, bool listed)
    {
        const Varn::Entity entity = Spawn("seeker", 0.0f, 0.0f);
        auto* shot = static_cast<Tarvik::AmmoInstance*>(m_world->GetAmmoManager()->GetAmmo(entity.id));
        EXPECT_NE(nullptr, shot);
        Tarvik::AimPattern& pattern = *Definition(*shot).m_aimPattern;
        pattern.m_rangeMin = 2.0f;
        pattern.m_rangeMax = 50.0f;
        pattern.m_horizonFov = fov;
        pattern.m_verticalFov = fov;
        pattern.m_checkTargetVisibility = false;
        pattern.m_trackingType = tracking;
        pattern.m_target.m_ids.clear();
        if (listed)
            pattern.m_target.m_ids.push_back(m_groundUnit);
        Movement(*shot).m_types = 0;
        return *shot;
    }

    static const Tarvik::MissileAmmoDef& Definition(const Tarvik::AmmoInstance& shot)
    {
        return static_cast<const Tarvik::MissileAmmoDef&>(*shot.GetDefinition());
    }

    Tarvik::MovementComp& Movement(const Tarvik::AmmoInstance& shot)
    {
        return *m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(shot.GetEntity()));
    }

    // One step of the missile's search; the target it homes on, -1 none.
    int32_t Retarget(Tarvik::AmmoInstance& shot, float dt)
    {
        Movement(shot).m_targetEntity = -1;
        m_world->GetAmmoManager()->RetargetMissile(dt, shot.GetEntity(), Definition(shot), shot);
        return Movement(shot).m_targetEntity;
    }
};

TEST_F(MissileSearchTest, AMissileHomesOnTheBestTargetOfItsViewOrOfTheSphereAroundIt)
{
    struct Case
    {
        const char* what;
        uint32_t tracking;
        float fov;
        bool listed;
        // Of left, near; -1 for none.
        int expected;
    };
    const Case cases[] = {
        {"in its view: the nearest ahead", Tarvik::AimPattern::TRACKING_CONTINUOUSLY, 30.0f, true, 1},
        {"a view past 179 degrees: the nearest around", Tarvik::AimPattern::TRACKING_NORMAL, 180.0f, true, 0},
        {"manual: no search", Tarvik::AimPattern::TRACKING_MANUAL, 180.0f, true, -1},
        {"no listed type: nothing", Tarvik::AimPattern::TRACKING_CONTINUOUSLY, 180.0f, false, -1},
    };
    for (const Case& c : cases)
    {
        Tarvik::AmmoInstance& shot = Seeker(c.tracking, c.fov, c.listed);
        const int32_t units[] = {static_cast<int32_t>(m_left.id), static_cast<int32_t>(m_near.id)};
        const int32_t expected = c.expected >= 0 ? units[c.expected] : -1;
        EXPECT_EQ(expected, Retarget(shot, 0.0f)) << c.what;
        EXPECT_EQ(expected >= 0 ? Tarvik::MovementComp::MOVE_HOMING : 0u, Movement(shot).m_types) << c.what;
    }
}

TEST_F(MissileSearchTest, AContinuousMissileLooksAgainEveryTenthOfASecondANormalOneNever)
{
    Tarvik::AmmoInstance& continuous = Seeker(Tarvik::AimPattern::TRACKING_CONTINUOUSLY, 30.0f, true);
    EXPECT_EQ(static_cast<int32_t>(m_near.id), Retarget(continuous, 0.0f));
    EXPECT_EQ(-1, Retarget(continuous, 0.06f));
    EXPECT_EQ(static_cast<int32_t>(m_near.id), Retarget(continuous, 0.06f));

    Tarvik::AmmoInstance& normal = Seeker(Tarvik::AimPattern::TRACKING_NORMAL, 30.0f, true);
    EXPECT_EQ(static_cast<int32_t>(m_near.id), Retarget(normal, 0.0f));
    EXPECT_EQ(-1, Retarget(normal, 10.0f));
}
} // namespace
