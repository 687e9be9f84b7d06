// labels: unit
// Beam and flame weapons in a game world: the firing period and its
// recovery, the target rules that end a period or cut the recovery short,
// the beams and effects a period hangs on the muzzles, the glow, and the
// records such a weapon refuses.
#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"

#include "varn/entity/component/ArmamentComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const BLUEPRINTS = R"(
EntityBlueprint
{
	name "beam_tower"
}
EntityBlueprint
{
	name "target"
}
EntityBlueprint
{
	name "beam"
}
EntityBlueprint
{
	name "beam_flash"
}
EntityBlueprint
{
	name "not_ammo"
}
)";

constexpr float STEP = 0.5f;

class ContinuousWeaponTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BLUEPRINTS));
        Tarvik::BeamComp* beam = m_maker.GetBlueprints()->GetState()->Add<Tarvik::BeamComp>(
            m_maker.GetBlueprints()->Find("beam")->GetId());
        ASSERT_NE(nullptr, beam);
        beam->m_definition = new Tarvik::BeamAmmoDef();
        m_world = m_maker.Make();
        Tarvik::SetLogicTime(0.0f);
        m_owner = Spawn("beam_tower");
        m_targetA = Spawn("target").id;
        m_targetB = Spawn("target").id;
        m_targetC = Spawn("target").id;
        ASSERT_TRUE(m_owner.IsValid());
    }

    void TearDown() override
    {
        m_weapon = nullptr;
        m_world = nullptr;
    }

    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), Varn::Math::Transform(), 0);
    }

    // A beam weapon on two muzzles of the tower.
    Tarvik::ContinuousWeaponInstance& MakeBeamWeapon(float duration, float delay, bool rememberTarget = false,
                                                     const char* ammo = "beam")
    {
        Varn::IntrusivePtr<Tarvik::BeamWeaponDef> definition(new Tarvik::BeamWeaponDef());
        definition->m_fireDuration = duration;
        definition->m_fireDelay = delay;
        definition->m_rememberTarget = rememberTarget;
        definition->m_ammoBlueprint = Varn::IdString(ammo);
        definition->m_fireEffect = Varn::IdString("beam_flash");
        m_record = new Tarvik::Weapon();
        m_record->m_name = "beam";
        m_record->m_definition = definition;
        m_record->m_muzzles.resize(2);
        m_weapon = new Tarvik::ContinuousWeaponInstance(m_world->GetWeaponManager(), m_owner.id, m_record.get());
        return *m_weapon;
    }

    // One step the way the weapon manager's targeting drives a controlled
    // weapon: the target first, then the fire request, then the step.
    void Step(uint32_t target, float now)
    {
        Tarvik::SetLogicTime(now);
        m_weapon->SetTarget(target);
        m_weapon->SetRequestedMode(Tarvik::WeaponInstance::MODE_FIRE);
        m_weapon->Update(STEP);
    }

    bool Alive(uint32_t entity) const { return m_world->IsEntityAlive(Varn::Entity(entity)); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::Entity m_owner;
    uint32_t m_targetA = 0;
    uint32_t m_targetB = 0;
    uint32_t m_targetC = 0;
    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
    Varn::IntrusivePtr<Tarvik::ContinuousWeaponInstance> m_weapon;
};

TEST_F(ContinuousWeaponTest, TwoSecondsOfBeamsThenOneSecondOfRecoveryAgainstASteadyTarget)
{
    Tarvik::ContinuousWeaponInstance& weapon = MakeBeamWeapon(2.0f, 1.0f);
    weapon.StartFiring();
    // Steps of 0.5 s from 0 s: the period runs through the steps at 0, 0.5,
    // 1 and 1.5 s and ends in the last one; the recovery lasts to 2.5 s.
    const size_t beams[] = {2, 2, 2, 0, 0, 2, 2, 2, 0, 0, 2};
    const bool cooling[] = {false, false, false, true, true, false, false, false, true, true, false};
    std::vector<uint32_t> firstPeriod;
    for (size_t step = 0; step < std::size(beams); ++step)
    {
        SCOPED_TRACE(step);
        Step(m_targetA, STEP * static_cast<float>(step));
        EXPECT_EQ(beams[step], weapon.GetBeams().size());
        EXPECT_EQ(beams[step], weapon.GetEffects().size());
        EXPECT_EQ(cooling[step], weapon.IsCooldownActive());
        EXPECT_EQ(beams[step] != 0 ? Tarvik::WeaponInstance::MODE_FIRE : Tarvik::WeaponInstance::MODE_RECOVER,
                  weapon.GetMode());
        if (step == 0)
        {
            firstPeriod.assign(weapon.GetBeams().begin(), weapon.GetBeams().end());
            firstPeriod.insert(firstPeriod.end(), weapon.GetEffects().begin(), weapon.GetEffects().end());
        }
    }

    // The first period's beams and effects went with it, their ammunition too.
    ASSERT_EQ(4u, firstPeriod.size());
    for (const uint32_t entity : firstPeriod)
    {
        EXPECT_FALSE(Alive(entity));
        EXPECT_EQ(nullptr, m_world->GetAmmoManager()->GetAmmo(entity));
    }
    // The running period's are out of saves, the beams launched by the tower.
    for (const uint32_t beam : weapon.GetBeams())
    {
        EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(beam));
        const Tarvik::AmmoAbstract* ammo = m_world->GetAmmoManager()->GetAmmo(beam);
        ASSERT_NE(nullptr, ammo);
        EXPECT_EQ(m_owner.id, ammo->GetParent());
        EXPECT_EQ(Varn::Entity::INVALID_ID, ammo->GetTarget());
    }
    const Varn::Vector<Tarvik::EffectManager::Effect>* onTower = m_world->GetEffectManager()->GetEffects(m_owner);
    ASSERT_NE(nullptr, onTower);
    for (const uint32_t effect : weapon.GetEffects())
    {
        EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(effect));
        EXPECT_TRUE(std::any_of(onTower->begin(), onTower->end(),
                                [effect](const Tarvik::EffectManager::Effect& held)
                                { return held.entity.id == effect && held.blueprint == Varn::IdString("beam_flash"); }));
    }

    const std::vector<uint32_t> running(weapon.GetBeams().begin(), weapon.GetBeams().end());
    m_weapon = nullptr;
    for (const uint32_t beam : running)
        EXPECT_FALSE(Alive(beam)) << "a destroyed weapon takes its beams along";
}

TEST_F(ContinuousWeaponTest, ATargetChangeEndsThePeriodAndRememberTargetCutsTheRecoveryAtTheNextChange)
{
    struct Case
    {
        bool rememberTarget;
        // The target of the step at 0.5 s, inside the recovery.
        bool changeAgain;
        // The step at 0.5 s fires again.
        bool firesEarly;
    };
    const Case cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.rememberTarget) + " " + std::to_string(test.changeAgain));
        Tarvik::SetLogicTime(0.0f);
        Tarvik::ContinuousWeaponInstance& weapon = MakeBeamWeapon(0.0f, 1.0f, test.rememberTarget);
        weapon.StartFiring();
        Step(m_targetA, 0.0f);
        ASSERT_EQ(2u, weapon.GetBeams().size());
        Step(m_targetA, 0.0f);
        ASSERT_EQ(2u, weapon.GetBeams().size()) << "no time limit, the same target";

        // A to B ends the period at once, before the step.
        Tarvik::SetLogicTime(0.0f);
        weapon.SetTarget(m_targetB);
        EXPECT_TRUE(weapon.GetBeams().empty());
        EXPECT_EQ(Tarvik::WeaponInstance::MODE_RECOVER, weapon.GetMode());
        EXPECT_EQ(m_targetA, weapon.GetLastTarget());
        weapon.SetRequestedMode(Tarvik::WeaponInstance::MODE_FIRE);
        weapon.Update(STEP);
        EXPECT_TRUE(weapon.IsCooldownActive());

        Step(test.changeAgain ? m_targetC : m_targetB, 0.5f);
        EXPECT_EQ(test.firesEarly, weapon.IsCooldownSkipped());
        EXPECT_EQ(test.firesEarly ? 2u : 0u, weapon.GetBeams().size());
        Step(test.changeAgain ? m_targetC : m_targetB, 1.0f);
        EXPECT_EQ(2u, weapon.GetBeams().size()) << "the recovery is over";
        m_weapon = nullptr;
    }
}

TEST_F(ContinuousWeaponTest, StartingTwiceWhileFiringAddsASecondSetThatOneStopRemoves)
{
    Tarvik::ContinuousWeaponInstance& weapon = MakeBeamWeapon(0.0f, 0.0f);
    weapon.StartFiring();
    Step(m_targetA, 0.0f);
    weapon.StartFiring();
    ASSERT_EQ(4u, weapon.GetBeams().size());
    ASSERT_EQ(4u, weapon.GetEffects().size());
    const std::vector<uint32_t> beams(weapon.GetBeams().begin(), weapon.GetBeams().end());

    weapon.StopFiring();
    EXPECT_TRUE(weapon.GetBeams().empty());
    EXPECT_TRUE(weapon.GetEffects().empty());
    for (const uint32_t beam : beams)
        EXPECT_FALSE(Alive(beam));
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, weapon.GetMode()) << "no delay: no recovery";
    EXPECT_FALSE(weapon.IsCooldownActive());
}

TEST_F(ContinuousWeaponTest, AWeaponNoPlayerSeesEndsItsPeriodInItsFirstStep)
{
    Tarvik::ContinuousWeaponInstance& weapon = MakeBeamWeapon(0.0f, 1.0f);
    m_record->m_disableWhenNotVisible = true;
    weapon.StartFiring();
    Step(m_targetA, 0.0f);
    EXPECT_TRUE(weapon.GetBeams().empty());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_RECOVER, weapon.GetMode());
}

TEST_F(ContinuousWeaponTest, TheGlowRisesInAQuarterOfTheDelayAndFadesThroughMinusHalfOverTheRecovery)
{
    Tarvik::ContinuousWeaponInstance& weapon = MakeBeamWeapon(0.5f, 2.0f);
    m_record->m_emissiveAffector = new Tarvik::WeaponAffector();
    m_record->m_emissiveAffector->m_emissiveFactor = 1.0f;
    weapon.RequestFire(Tarvik::SHOOT_ALWAYS);
    Tarvik::SetLogicTime(0.0f);
    weapon.Update(0.25f);
    EXPECT_FLOAT_EQ(0.5f, weapon.GetEmissiveValue());
    weapon.Update(0.25f);
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_RECOVER, weapon.GetMode()) << "the 0.5 s period is over";

    struct Sample
    {
        float now;
        float glow;
    };
    const Sample samples[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {1.5f, -0.5f}, {1.9f, -0.1f}, {2.0f, 0.0f}};
    for (const Sample& sample : samples)
    {
        SCOPED_TRACE(sample.now);
        Tarvik::SetLogicTime(sample.now);
        weapon.UpdateEmissive(0.1f);
        EXPECT_NEAR(sample.glow, weapon.GetEmissiveValue(), 1e-5f);
    }

    // Without a delay the glow is full at once, and never NaN.
    Tarvik::ContinuousWeaponInstance& quick = MakeBeamWeapon(0.0f, 0.0f);
    m_record->m_emissiveAffector = new Tarvik::WeaponAffector();
    m_record->m_emissiveAffector->m_emissiveFactor = 0.8f;
    quick.RequestShoot();
    quick.Update(0.0f);
    EXPECT_FLOAT_EQ(0.8f, quick.GetEmissiveValue());
}

TEST_F(ContinuousWeaponTest, ARecordThatCannotFireIsRefusedOnceWithALogLine)
{
    struct Case
    {
        const char* name;
        const char* ammo;
        uint32_t muzzlesPerFire;
        const char* logged;
    };
    const Case cases[] = {
        {"too many muzzles", "beam", 3, "weapon beam asks for 3 muzzles per fire and has 2: it will not fire"},
        {"ammunition without instance", "not_ammo", 0,
         "weapon beam has the ammunition blueprint not_ammo, which makes no ammunition instance"},
        {"no such blueprint", "no_such_beam", 0, "ammunition blueprint no_such_beam"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        LogCapture log;
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = "beam";
        Varn::IntrusivePtr<Tarvik::BeamWeaponDef> definition(new Tarvik::BeamWeaponDef());
        definition->m_ammoBlueprint = Varn::IdString(test.ammo);
        definition->m_fireEffect = Varn::IdString("beam_flash");
        record->m_definition = definition;
        record->m_muzzles.resize(2);
        record->m_muzzlesPerFire = test.muzzlesPerFire;
        const size_t ammoBefore = m_world->GetAmmoManager()->GetSize();
        Tarvik::SetLogicTime(0.0f);
        m_record = record;
        m_weapon = new Tarvik::ContinuousWeaponInstance(m_world->GetWeaponManager(), m_owner.id, record.get());
        m_weapon->StartFiring();
        Step(m_targetA, 0.0f);
        m_weapon->StopFiring();
        m_weapon->StartFiring();
        Step(m_targetA, 0.5f);

        EXPECT_TRUE(m_weapon->IsRefused());
        EXPECT_TRUE(m_weapon->GetBeams().empty());
        EXPECT_TRUE(m_weapon->GetEffects().empty());
        EXPECT_EQ(ammoBefore, m_world->GetAmmoManager()->GetSize());
        EXPECT_FALSE(m_world->GetEffectManager()->HasEffect(m_owner, Varn::IdString("beam_flash")));
        const std::string text = log.Take();
        const size_t first = text.find(test.logged);
        EXPECT_NE(std::string::npos, first) << text;
        EXPECT_EQ(std::string::npos, text.find("ContinuousWeaponInstance", text.find('\n', first)))
            << "one line, not one a period";
        m_weapon = nullptr;
    }
}
} // namespace
