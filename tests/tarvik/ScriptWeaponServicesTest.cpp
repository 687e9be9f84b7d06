// labels: unit
// What scripts reach through the weapon, aim and entity services: an
// entity's named weapons switched on under a fire condition, stopped, reset
// and asked about; its turrets' aiming modes; its health as the health
// manager keeps it. Unknown names change nothing and say so in the log.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using Tarvik::WeaponInstance;

// A weapon that answers busy on demand and counts its resets.
class ProbeWeapon : public WeaponInstance
{
public:
    using WeaponInstance::WeaponInstance;
    bool IsBusy() override { return m_busy; }
    void ResetFireTimer() override { ++m_resets; }

    bool m_busy = false;
    int m_resets = 0;
};

class ScriptServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::SetLogicTime(0.0f);
        m_world = m_game.Make();
        m_router.RegisterNode(m_world.get());
        m_owner = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
        m_gun = AddWeapon("gun");
        m_cannon = AddWeapon("cannon");
        m_weapons = Varn::IntrusivePtr<Tarvik::WeaponService>(new Tarvik::WeaponService(m_world.get()));
        m_entities = Varn::IntrusivePtr<Tarvik::EntityService>(new Tarvik::EntityService(m_world.get()));
    }
    void TearDown() override
    {
        m_weapons = nullptr;
        m_entities = nullptr;
        m_world = nullptr;
    }

    ProbeWeapon* AddWeapon(const char* name)
    {
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = name;
        auto* weapon = new ProbeWeapon(m_world->GetWeaponManager(), m_owner, record.get());
        m_world->GetWeaponManager()->GetWeaponMemMgr().AddInstance(
            m_owner, Varn::IntrusivePtr<WeaponInstance>(weapon), Tarvik::WeaponMemMgr::LIST_BURST);
        return weapon;
    }

    VarnTest::GameWorld m_game;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    uint32_t m_owner = 0;
    ProbeWeapon* m_gun = nullptr;
    ProbeWeapon* m_cannon = nullptr;
    Varn::IntrusivePtr<Tarvik::WeaponService> m_weapons;
    Varn::IntrusivePtr<Tarvik::EntityService> m_entities;
};

TEST_F(ScriptServicesTest, EachStartSwitchesOnlyTheNamedWeaponOnUnderItsFireCondition)
{
    using Start = void (Tarvik::WeaponService::*)(unsigned, const Varn::UtfString&);
    struct Case
    {
        Start start;
        Tarvik::ShootMode mode;
    };
    const Case cases[] = {
        {&Tarvik::WeaponService::StartShoot, Tarvik::SHOOT_ALWAYS},
        {&Tarvik::WeaponService::StartShootInRange, Tarvik::SHOOT_IN_RANGE},
        {&Tarvik::WeaponService::StartShootOnAim, Tarvik::SHOOT_ON_AIM},
        {&Tarvik::WeaponService::StartShootInSight, Tarvik::SHOOT_IN_SIGHT},
    };
    for (const Case& c : cases)
    {
        m_weapons->StopShoot(m_owner);
        // The condition is set also over a different earlier one.
        m_cannon->RequestFire(c.mode == Tarvik::SHOOT_IN_RANGE ? Tarvik::SHOOT_ON_AIM
                                                               : Tarvik::SHOOT_IN_RANGE);
        ((*m_weapons).*c.start)(m_owner, "cannon");
        EXPECT_TRUE(m_cannon->IsFiring()) << c.mode;
        EXPECT_EQ(c.mode, m_cannon->GetShootMode());
        EXPECT_EQ(WeaponInstance::MODE_FIRE, m_cannon->GetRequestedMode()) << c.mode;
        EXPECT_TRUE(m_weapons->IsShooting(m_owner, "cannon")) << c.mode;
        EXPECT_FALSE(m_gun->IsFiring()) << c.mode;
        EXPECT_FALSE(m_weapons->IsShooting(m_owner, "gun")) << c.mode;
    }
}

TEST_F(ScriptServicesTest, StoppingByNameStopsThatWeaponAndWithoutANameEveryWeapon)
{
    m_weapons->StartShoot(m_owner, "gun");
    m_weapons->StartShootInRange(m_owner, "cannon");
    m_weapons->StopShoot(m_owner, "gun");
    EXPECT_FALSE(m_gun->IsFiring());
    EXPECT_EQ(WeaponInstance::MODE_IDLE, m_gun->GetRequestedMode());
    EXPECT_TRUE(m_cannon->IsFiring());

    m_weapons->StartShoot(m_owner, "gun");
    m_weapons->StopShoot(m_owner);
    for (const ProbeWeapon* weapon : {m_gun, m_cannon})
    {
        EXPECT_FALSE(weapon->IsFiring());
        EXPECT_EQ(WeaponInstance::MODE_IDLE, weapon->GetRequestedMode());
    }
    // An entity without weapons, or none at all.
    m_weapons->StopShoot(m_owner + 100);
    m_weapons->StopShoot(Varn::Entity::INVALID_ID);
}

TEST_F(ScriptServicesTest, TheQueriesAndTheResetReachTheNamedWeapon)
{
    m_cannon->StartCooldown(2.0f);
    m_gun->m_busy = true;
    EXPECT_TRUE(m_weapons->IsBusy(m_owner, "gun"));
    EXPECT_FALSE(m_weapons->IsBusy(m_owner, "cannon"));
    EXPECT_TRUE(m_weapons->IsCooldownActive(m_owner, "cannon"));
    EXPECT_FALSE(m_weapons->IsCooldownActive(m_owner, "gun"));
    Tarvik::SetLogicTime(2.5f);
    EXPECT_FALSE(m_weapons->IsCooldownActive(m_owner, "cannon"));

    m_weapons->ResetWeapon(m_owner, "cannon");
    EXPECT_EQ(1, m_cannon->m_resets);
    EXPECT_EQ(0, m_gun->m_resets);

    Varn::Vector<const char*> names = m_weapons->GetWeaponNames(m_owner);
    std::vector<std::string> listed(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::string>{"cannon", "gun"}), listed);
    EXPECT_TRUE(m_weapons->GetWeaponNames(m_owner + 100).empty());
}

TEST_F(ScriptServicesTest, AWeaponTheEntityLacksChangesNothingAndLogsItsLine)
{
    Tarvik::WeaponService& service = *m_weapons;
    const uint32_t owner = m_owner;
    struct Case
    {
        std::function<bool()> call;
        const char* line;
    };
    const Case cases[] = {
        {[&]
         {
             service.StartShoot(owner, "laser");
             return false;
         },
         "StartShoot : There is no such weapon 'laser'"},
        {[&]
         {
             service.StartShootInRange(owner, "laser");
             return false;
         },
         "StartShootInRange : There is no such weapon 'laser'"},
        {[&]
         {
             service.StartShootOnAim(owner, "laser");
             return false;
         },
         "StartShootOnAim : There is no such weapon 'laser'"},
        {[&]
         {
             service.StartShootInSight(owner, "laser");
             return false;
         },
         "StartShootInSight : There is no such weapon 'laser'"},
        {[&]
         {
             service.StopShoot(owner, "laser");
             return false;
         },
         "StopShoot : There is no such weapon 'laser'"},
        {[&] { return service.IsShooting(owner, "laser"); }, "IsShooting : There is no such weapon 'laser'"},
        {[&] { return service.IsBusy(owner, "laser"); },
         "WeaponService::IsBusy: there is no such weapon `laser`"},
        {[&] { return service.IsCooldownActive(owner, "laser"); },
         "WeaponService::IsCooldownActive: there is no such weapon `laser`"},
        {[&]
         {
             service.ResetWeapon(owner, "laser");
             return false;
         },
         "ResetWeapon : There is no such weapon 'laser'"},
        // A weapon name of another entity.
        {[&]
         {
             service.StartShoot(owner + 100, "gun");
             return false;
         },
         "StartShoot : There is no such weapon 'gun'"},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        EXPECT_FALSE(c.call()) << c.line;
        EXPECT_NE(std::string::npos, logs.Take().find(c.line)) << c.line;
    }
    for (const ProbeWeapon* weapon : {m_gun, m_cannon})
    {
        EXPECT_FALSE(weapon->IsFiring());
        EXPECT_EQ(0, weapon->m_resets);
    }
    // Logs off: silence.
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    service.StartShoot(owner, "laser");
    const std::string printed = testing::internal::GetCapturedStdout();
    Varn::enable_logs = logs;
    EXPECT_EQ("", printed);
}

TEST_F(ScriptServicesTest, HealthIsReadFromTheHealthRecordAndMinusOneWithoutIt)
{
    struct Case
    {
        const char* what;
        bool record;
        float health;
        float maximum;
        float expected[3]; // health, share, maximum
    };
    const Case cases[] = {
        {"damaged", true, 80.0f, 100.0f, {80.0f, 0.8f, 100.0f}},
        {"dead", true, 0.0f, 50.0f, {0.0f, 0.0f, 50.0f}},
        {"no maximum: no share rather than a division by zero", true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"no health record", false, 0.0f, 0.0f, {-1.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        const Varn::Entity unit = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (c.record)
        {
            Tarvik::HealthComp health;
            health.m_health = c.health;
            health.m_maxHealth = c.maximum;
            ASSERT_NE(nullptr, m_world->GetHealthMemMgr()->Create(unit, health)) << c.what;
        }
        EXPECT_FLOAT_EQ(c.expected[0], m_entities->GetHealth(unit.id)) << c.what;
        EXPECT_FLOAT_EQ(c.expected[1], m_entities->GetHealthInPercentage(unit.id)) << c.what;
        EXPECT_FLOAT_EQ(c.expected[2], m_entities->GetMaxHealth(unit.id)) << c.what;
    }
}

TEST_F(ScriptServicesTest, TheAimServiceSetsTheNamedTurretsModeAndTargets)
{
    Varn::SharedPtr<Tarvik::Turret> record = Varn::MakeShared<Tarvik::Turret>();
    record->m_name = "head";
    Tarvik::TurretState* turret = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_owner, record);
    ASSERT_NE(nullptr, turret);
    const Varn::IntrusivePtr<Tarvik::AimService> service(new Tarvik::AimService(m_world.get()));
    Tarvik::AimService& aim = *service;

    struct Case
    {
        const char* what;
        std::function<void()> call;
        uint32_t mode;
        int32_t requested;
        int32_t target;
    };
    const uint32_t owner = m_owner;
    const Case cases[] = {
        {"aiming", [&] { aim.StartAiming(owner, "head"); }, 3, -1, -1},
        {"aiming at a target", [&] { aim.StartAimingTarget(owner, "head", 77); }, 3, 77, -1},
        {"stopped keeps the targets", [&] { aim.StopAiming(owner, "head"); }, 0, 6, 5},
        {"stopped with a flag", [&] { aim.StopAiming(owner, "head", true); }, 0, 6, 5},
        {"searching", [&] { aim.StartSearching(owner, "head"); }, 1, -1, -1},
        {"resetting", [&] { aim.StartResetting(owner, "head"); }, 2, -1, -1},
    };
    for (const Case& c : cases)
    {
        turret->m_mode = 9;
        turret->m_target = 5;
        turret->m_requestedTarget = 6;
        c.call();
        EXPECT_EQ(c.mode, turret->m_mode) << c.what;
        EXPECT_EQ(c.requested, turret->m_requestedTarget) << c.what;
        EXPECT_EQ(c.target, turret->m_target) << c.what;
    }

    // A turret the entity lacks: nothing changes; only the reset says so.
    turret->m_mode = 9;
    LogCapture logs;
    aim.StartAiming(owner, "tail");
    aim.StopAiming(owner, "tail");
    aim.StartSearching(owner + 100, "head");
    aim.StartResetting(owner, "tail");
    const std::string printed = logs.Take();
    EXPECT_EQ(9u, turret->m_mode);
    EXPECT_NE(std::string::npos, printed.find("Error : There is no such turret 'tail'")) << printed;
    EXPECT_EQ(printed.find("There is no such"), printed.rfind("There is no such")) << printed;
}
} // namespace
