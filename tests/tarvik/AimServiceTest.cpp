// labels: unit
// What level scripts do to an entity's turrets and weapons through the aim
// and weapon services: a turret switched between aiming, searching,
// resetting and stopped; weapons started under their fire conditions,
// stopped, asked about and listed. Ids are checked by their generation and
// arguments by their Lua types; unknown names change nothing.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/ServiceScriptSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/entity/component/ArmamentComponents.h"

#include <string>

namespace
{
class AimServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::AimService>("AimService");
        m_unit = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
        SetId("unit", m_unit);
        Varn::SharedPtr<Tarvik::Turret> record = Varn::MakeShared<Tarvik::Turret>();
        record->m_name = "head";
        m_turret = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_unit, record);
        ASSERT_NE(nullptr, m_turret);
    }
    void Reset()
    {
        m_turret->m_mode = 9;
        m_turret->m_target = 5;
        m_turret->m_requestedTarget = 6;
    }

    uint32_t m_unit = 0;
    Tarvik::TurretState* m_turret = nullptr;
};

TEST_F(AimServiceTest, EachCallSetsTheModeAndWhatItSaysOfTheTargets)
{
    const struct
    {
        const char* call;
        uint32_t mode;
        int32_t requested;
        int32_t target;
    } cases[] = {
        {"AimService:StartAiming(unit, 'head')", 3, -1, -1},
        {"AimService:StartAimingTarget(unit, 'head', 77)", 3, 77, -1},
        {"AimService:StopAiming(unit, 'head')", 0, 6, 5},
        {"AimService:StopAiming(unit, 'head', true)", 0, 6, 5},
        {"AimService:StartSearching(unit, 'head')", 1, -1, -1},
        {"AimService:StartResetting(unit, 'head')", 2, -1, -1},
    };
    for (const auto& c : cases)
    {
        Reset();
        Run(c.call);
        EXPECT_EQ(c.mode, m_turret->m_mode) << c.call;
        EXPECT_EQ(c.requested, m_turret->m_requestedTarget) << c.call;
        EXPECT_EQ(c.target, m_turret->m_target) << c.call;
    }
    EXPECT_EQ(0u, Text("tostring(AimService)").find("class Tarvik::AimService:"));
}

TEST_F(AimServiceTest, UnknownTurretsStaleIdsAndWrongArgumentsChangeNothing)
{
    Reset();
    LogCapture logs;
    Run("AimService:StartAiming(unit, 'tail')\n"
        "AimService:StartSearching(unit + 65536, 'head')\n"
        "AimService:StartAimingTarget(INVALID_ID, 'head', 1)\n"
        "AimService:StopAiming(unit, 'tail', false)\n"
        "AimService:StartResetting(unit, 'tail')\n");
    EXPECT_TRUE(Fails("AimService:StartAiming('head', unit)"));
    EXPECT_TRUE(Fails("AimService:StartAimingTarget(unit, 'head', 'someone')"));
    EXPECT_TRUE(Fails("AimService:StopAiming(unit, 'head', 1)"));
    const std::string printed = logs.Take();
    EXPECT_EQ(9u, m_turret->m_mode);
    EXPECT_EQ(6, m_turret->m_requestedTarget);
    // Only the reset reports the missing turret, under the aim service's source.
    EXPECT_NE(std::string::npos,
              printed.find("tarvik/gameplay/service/AimService:59 - Error : There is no such turret 'tail'"))
        << printed;
    EXPECT_EQ(printed.find("There is no such"), printed.rfind("There is no such")) << printed;
}

// A weapon that answers busy and cooling down on demand.
class ProbeWeapon : public Tarvik::WeaponInstance
{
public:
    using WeaponInstance::WeaponInstance;
    bool IsBusy() override { return m_busy; }
    bool IsCooldownActive() override { return m_cooling; }
    void ResetFireTimer() override { ++m_resets; }

    bool m_busy = false;
    bool m_cooling = false;
    int m_resets = 0;
};

class WeaponServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::WeaponService>("WeaponService");
        m_unit = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
        SetId("unit", m_unit);
        m_gun = AddWeapon("gun");
        m_cannon = AddWeapon("cannon");
    }
    ProbeWeapon* AddWeapon(const char* name)
    {
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = name;
        auto* weapon = new ProbeWeapon(m_world->GetWeaponManager(), m_unit, record.get());
        m_world->GetWeaponManager()->GetWeaponMemMgr().AddInstance(
            m_unit, Varn::IntrusivePtr<Tarvik::WeaponInstance>(weapon), Tarvik::WeaponMemMgr::LIST_BURST);
        return weapon;
    }

    uint32_t m_unit = 0;
    ProbeWeapon* m_gun = nullptr;
    ProbeWeapon* m_cannon = nullptr;
};

TEST_F(WeaponServiceTest, ScriptsStartWeaponsUnderTheirConditionsAndStopThemByNameOrAll)
{
    const struct
    {
        const char* call;
        Tarvik::ShootMode mode;
    } cases[] = {
        {"WeaponService:StartShoot(unit, 'cannon')", Tarvik::SHOOT_ALWAYS},
        {"WeaponService:StartShootInRange(unit, 'cannon')", Tarvik::SHOOT_IN_RANGE},
        {"WeaponService:StartShootOnAim(unit, 'cannon')", Tarvik::SHOOT_ON_AIM},
        {"WeaponService:StartShootInSight(unit, 'cannon')", Tarvik::SHOOT_IN_SIGHT},
    };
    for (const auto& c : cases)
    {
        Run("WeaponService:StopShoot(unit)");
        m_cannon->SetShootMode(c.mode == Tarvik::SHOOT_ON_AIM ? Tarvik::SHOOT_IN_SIGHT
                                                              : Tarvik::SHOOT_ON_AIM);
        Run(c.call);
        EXPECT_EQ(c.mode, m_cannon->GetShootMode()) << c.call;
        EXPECT_EQ("true", Truth("WeaponService:IsShooting(unit, 'cannon')")) << c.call;
        EXPECT_EQ("false", Truth("WeaponService:IsShooting(unit, 'gun')")) << c.call;
    }

    Run("WeaponService:StartShoot(unit, 'gun')\nWeaponService:StopShoot(unit, 'gun')");
    EXPECT_FALSE(m_gun->IsFiring());
    EXPECT_TRUE(m_cannon->IsFiring()) << "stopping by name leaves the others";
    Run("WeaponService:StartShoot(unit, 'gun')\nWeaponService:StopShoot(unit)");
    EXPECT_EQ("false",
              Truth("WeaponService:IsShooting(unit, 'gun') or WeaponService:IsShooting(unit, 'cannon')"));
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, m_cannon->GetRequestedMode());
}

TEST_F(WeaponServiceTest, QueriesResetAndNamesReachTheNamedWeapon)
{
    m_gun->m_busy = true;
    m_cannon->m_cooling = true;
    EXPECT_EQ("true", Truth("WeaponService:IsBusy(unit, 'gun')"));
    EXPECT_EQ("false", Truth("WeaponService:IsBusy(unit, 'cannon')"));
    EXPECT_EQ("true", Truth("WeaponService:IsCooldownActive(unit, 'cannon')"));
    EXPECT_EQ("false", Truth("WeaponService:IsCooldownActive(unit, 'gun')"));
    Run("WeaponService:ResetWeapon(unit, 'cannon')");
    EXPECT_EQ(1, m_cannon->m_resets);
    EXPECT_EQ(0, m_gun->m_resets);

    Run("names = {}\nfor _, name in ipairs(WeaponService:GetWeaponNames(unit)) do names[name] = true end");
    EXPECT_EQ("true", Truth("names.gun == true and names.cannon == true"));
    EXPECT_EQ(2.0, Number("#WeaponService:GetWeaponNames(unit)"));
    EXPECT_EQ(0.0, Number("#WeaponService:GetWeaponNames(unit + 65536)")) << "another generation has none";
}

TEST_F(WeaponServiceTest, AWeaponTheEntityLacksAnswersFalseAndLogsItsLine)
{
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        {"WeaponService:IsBusy(unit, 'laser')", "WeaponService::IsBusy: there is no such weapon `laser`"},
        {"WeaponService:IsCooldownActive(unit, 'laser')",
         "WeaponService::IsCooldownActive: there is no such weapon `laser`"},
        {"WeaponService:IsShooting(unit, 'laser')", "IsShooting : There is no such weapon 'laser'"},
        {"WeaponService:StartShootOnAim(unit + 65536, 'gun') or false",
         "StartShootOnAim : There is no such weapon 'gun'"},
    };
    for (const auto& c : cases)
    {
        LogCapture logs;
        EXPECT_EQ("false", Truth(c.call)) << c.call;
        EXPECT_NE(std::string::npos, logs.Take().find(c.line)) << c.call;
    }
    EXPECT_FALSE(m_gun->IsFiring());
    // A name where the id belongs, or a number for the name: a script error.
    EXPECT_TRUE(Fails("WeaponService:StartShoot('gun', unit)"));
    EXPECT_TRUE(Fails("WeaponService:IsBusy(unit, 7)"));
    EXPECT_TRUE(Fails("WeaponService:StopShoot()"));
}
} // namespace
