// labels: unit
// Weapon controllers: the records as files give them, and the weapon
// manager's targeting of a firing weapon by its controller: a turret's
// target by the turret's status and the weapon's shoot mode, or a search of
// its own once per search window.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"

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
} // namespace
