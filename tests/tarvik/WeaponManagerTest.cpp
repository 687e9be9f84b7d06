// labels: unit
// The weapon manager's store and step: the list each kind joins and the
// order the lists are stepped in, weapons of one name on one entity, what
// leaves with a destroyed or wrecked entity, the map the scripts collect
// into, and the targets the turret and manual controllers hand over.
#include "support/LogCapture.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/entity/EventManager.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Tarvik::WeaponMemMgr;

const char* const ARMED_BLUEPRINTS = R"(
EntityBlueprint
{
	name "armed"
}
)";

// Writes its tag into a shared list at each fire step.
class StepProbe : public Tarvik::WeaponInstance
{
public:
    StepProbe(Tarvik::WeaponManager* manager, uint32_t owner, Tarvik::Weapon* weapon, std::string tag,
              std::vector<std::string>& steps)
        : WeaponInstance(manager, owner, weapon), m_tag(std::move(tag)), m_steps(steps)
    {
    }
    void UpdateFire(float) override { m_steps.push_back(m_tag); }

private:
    std::string m_tag;
    std::vector<std::string>& m_steps;
};

class WeaponManagerTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), ARMED_BLUEPRINTS));
        LuaBridgeFixture::SetUp();
        Tarvik::SetLogicTime(0.0f);
        m_weapons = m_world->GetWeaponManager();
        m_owner = m_world->CreateRootEntityFromBlueprint(Varn::HashString("armed"), Varn::Math::Transform(), 0);
        ASSERT_TRUE(m_owner.IsValid());
    }

    static Varn::IntrusivePtr<Tarvik::Weapon> MakeWeapon(const char* name, Tarvik::WeaponDef* definition,
                                                        Tarvik::WeaponController* controller = nullptr)
    {
        Varn::IntrusivePtr<Tarvik::Weapon> weapon(new Tarvik::Weapon());
        weapon->m_name = name;
        weapon->m_definition = definition;
        weapon->m_controller = controller;
        return weapon;
    }

    WeaponMemMgr& Store() { return m_weapons->GetWeaponMemMgr(); }

    Tarvik::WeaponManager* m_weapons = nullptr;
    Varn::Entity m_owner;
};

TEST_F(WeaponManagerTest, EachKindJoinsItsListAndTheListsStepArtilleryBurstInstantContinuous)
{
    const std::pair<uint32_t, WeaponMemMgr::List> kinds[] = {
        {1, WeaponMemMgr::LIST_BURST},      {2, WeaponMemMgr::LIST_BURST},
        {3, WeaponMemMgr::LIST_CONTINUOUS}, {4, WeaponMemMgr::LIST_CONTINUOUS},
        {5, WeaponMemMgr::LIST_INSTANT},    {6, WeaponMemMgr::LIST_ARTILLERY},
        {7, WeaponMemMgr::LIST_BURST},      {8, WeaponMemMgr::LIST_BURST},
        {9, WeaponMemMgr::LIST_BURST},      {10, WeaponMemMgr::LIST_CONTINUOUS},
        {0, WeaponMemMgr::LIST_COUNT},      {11, WeaponMemMgr::LIST_COUNT},
    };
    for (const auto& kind : kinds)
        EXPECT_EQ(kind.second, WeaponMemMgr::ListOfKind(kind.first)) << kind.first;

    // Added out of order; the artillery piece "a2" is switched off.
    std::vector<std::string> steps;
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("probe", new Tarvik::WeaponDef());
    const std::pair<const char*, WeaponMemMgr::List> added[] = {
        {"c1", WeaponMemMgr::LIST_CONTINUOUS}, {"b1", WeaponMemMgr::LIST_BURST},
        {"a1", WeaponMemMgr::LIST_ARTILLERY},  {"i1", WeaponMemMgr::LIST_INSTANT},
        {"b2", WeaponMemMgr::LIST_BURST},      {"a2", WeaponMemMgr::LIST_ARTILLERY},
    };
    for (const auto& probe : added)
    {
        Varn::IntrusivePtr<Tarvik::WeaponInstance> instance(
            new StepProbe(m_weapons, m_owner.id, record.get(), probe.first, steps));
        ASSERT_NE(nullptr, Store().AddInstance(m_owner.id, instance, probe.second));
        if (std::string(probe.first) != "a2")
            instance->StartFiring();
    }
    m_weapons->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((std::vector<std::string>{"a1", "b1", "b2", "i1", "c1"}), steps);
}

TEST_F(WeaponManagerTest, TwoWeaponsOfOneNameAreBothBuiltAndSteppedAndBothLeaveWithTheirEntity)
{
    Varn::EntitiesState& blueprints = *m_maker.GetBlueprints()->GetState();
    Tarvik::WeaponComp* comp = blueprints.Add<Tarvik::WeaponComp>(m_maker.GetBlueprints()->Find("armed")->GetId());
    ASSERT_NE(nullptr, comp);
    comp->m_weapons.push_back(MakeWeapon("gun", new Tarvik::ProjectileWeaponDef()));
    comp->m_weapons.push_back(MakeWeapon("gun", new Tarvik::ProjectileWeaponDef()));
    comp->m_weapons.push_back(MakeWeapon("zap", new Tarvik::BeamWeaponDef()));

    for (const bool wrecked : {false, true})
    {
        SCOPED_TRACE(wrecked ? "wrecked" : "destroyed");
        const Varn::Entity armed =
            m_world->CreateRootEntityFromBlueprint(Varn::HashString("armed"), Varn::Math::Transform(), 0);
        const WeaponMemMgr::Weapons* all = Store().Find(armed.id);
        ASSERT_NE(nullptr, all);
        ASSERT_EQ(3u, all->size());
        Tarvik::WeaponInstance* first = (*all)[0].get();
        Tarvik::WeaponInstance* second = (*all)[1].get();
        EXPECT_EQ(second, Store().FindWeapon(armed.id, Varn::IdString("gun"))) << "the later one";
        EXPECT_EQ((*all)[2].get(), Store().FindWeapon(armed.id, Varn::IdString("zap")));
        EXPECT_EQ("no_name_clutter_tag",
                  std::string(Store().FindWeapon(armed.id, Varn::IdString("zap"))->GetClutterTag().GetString()));
        Varn::Vector<Tarvik::WeaponInstance*> named;
        Store().CollectWeapons(armed.id, named);
        EXPECT_EQ((Varn::Vector<Tarvik::WeaponInstance*>{second, (*all)[2].get()}), named);

        for (Tarvik::WeaponInstance* gun : {first, second})
        {
            gun->StartFiring();
            gun->RequestShoot();
        }
        m_weapons->Update(0.1f, 0.1f, 0);
        EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, first->GetMode()) << "the hidden one steps too";
        EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, second->GetMode());

        const size_t bursts = Store().GetList(WeaponMemMgr::LIST_BURST).size();
        if (wrecked)
        {
            m_weapons->RemoveEntityWeapons(armed.id);
        }
        else
        {
            // What the entity manager reports of a destroyed entity.
            Varn::EventManager& events = *m_world->GetEventManager();
            std::memcpy(events.BeginWrite(0, sizeof(armed.id)), &armed.id, sizeof(armed.id));
            events.EndWrite(0);
            m_weapons->Events(0);
        }
        EXPECT_EQ(nullptr, Store().Find(armed.id));
        EXPECT_EQ(nullptr, Store().FindWeapon(armed.id, Varn::IdString("gun")));
        EXPECT_EQ(bursts - 2, Store().GetList(WeaponMemMgr::LIST_BURST).size()) << "no instance is left behind";
        m_weapons->Update(0.1f, 0.1f, 0);
        m_world->GetEventManager()->Clear(0);
    }
}

TEST_F(WeaponManagerTest, RemovingOneInstanceLetsTheEarlierOfItsNameBeFoundAgain)
{
    Varn::IntrusivePtr<Tarvik::Weapon> early = MakeWeapon("gun", new Tarvik::ProjectileWeaponDef());
    Varn::IntrusivePtr<Tarvik::Weapon> late = MakeWeapon("gun", new Tarvik::InstantWeaponDef());
    Tarvik::WeaponInstance* first = Store().AddWeapon(m_owner.id, early.get());
    Tarvik::WeaponInstance* second = Store().AddWeapon(m_owner.id, late.get());
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1u, Store().GetList(WeaponMemMgr::LIST_INSTANT).size());

    Store().RemoveInstance(second);
    EXPECT_TRUE(Store().GetList(WeaponMemMgr::LIST_INSTANT).empty());
    EXPECT_EQ(first, Store().FindWeapon(m_owner.id, Varn::IdString("gun")));
    Store().RemoveInstance(first);
    EXPECT_EQ(nullptr, Store().Find(m_owner.id)) << "the last instance takes the entry along";
}

TEST_F(WeaponManagerTest, CollectingIntoAMapKeepsTheCallersInstanceOfANameAndAddsTheRest)
{
    Varn::IntrusivePtr<Tarvik::Weapon> gun = MakeWeapon("gun", new Tarvik::ProjectileWeaponDef());
    Varn::IntrusivePtr<Tarvik::Weapon> zap = MakeWeapon("zap", new Tarvik::BeamWeaponDef());
    Store().AddWeapon(m_owner.id, gun.get());
    Tarvik::WeaponInstance* beam = Store().AddWeapon(m_owner.id, zap.get());

    Varn::IntrusivePtr<Tarvik::WeaponInstance> kept(new Tarvik::WeaponInstance(m_weapons, 0, gun.get()));
    Varn::UnorderedMap<Varn::IdString, Tarvik::WeaponInstance*> found;
    found[Varn::IdString("gun")] = kept.get();
    Store().CollectWeapons(m_owner.id, found);
    Store().CollectWeapons(m_owner.id + 7, found);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(kept.get(), found[Varn::IdString("gun")]);
    EXPECT_EQ(beam, found[Varn::IdString("zap")]);
}

TEST_F(WeaponManagerTest, ATurretControlledWeaponTakesTheTurretsTargetOnceItsStatusIsFarEnoughForTheMode)
{
    Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
    turret->m_name = "head";
    Tarvik::TurretState* state = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_owner.id, turret);
    ASSERT_NE(nullptr, state);
    state->m_target = 77;

    Varn::IntrusivePtr<Tarvik::TurretWeaponController> follows(new Tarvik::TurretWeaponController());
    follows->m_turret = Varn::IdString("head");
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("gun", new Tarvik::ProjectileWeaponDef(), follows.get());
    Tarvik::WeaponInstance* weapon = Store().AddWeapon(m_owner.id, record.get());
    ASSERT_NE(nullptr, weapon);

    constexpr uint32_t NONE = Varn::Entity::INVALID_ID;
    constexpr uint32_t BEFORE = 55;
    struct Case
    {
        Tarvik::ShootMode mode;
        int32_t status;
        uint32_t target;
    };
    const Case cases[] = {
        // Shoot always: the controller leaves the target alone.
        {Tarvik::SHOOT_ALWAYS, 4, BEFORE},
        {Tarvik::SHOOT_IN_RANGE, 0, NONE},
        {Tarvik::SHOOT_IN_RANGE, 1, NONE},
        {Tarvik::SHOOT_IN_RANGE, 2, 77},
        {Tarvik::SHOOT_IN_RANGE, 4, 77},
        {Tarvik::SHOOT_ON_AIM, 2, NONE},
        {Tarvik::SHOOT_ON_AIM, 4, 77},
        {Tarvik::SHOOT_IN_SIGHT, 0, 77},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " status " << c.status);
        weapon->SetTarget(BEFORE);
        weapon->SetShootMode(c.mode);
        state->m_lastStatus = c.status;
        m_weapons->UpdateTargeting(*weapon);
        EXPECT_EQ(c.target, weapon->GetTarget());
    }

    // A controller naming no turret of the entity has nothing to follow.
    follows->m_turret = Varn::IdString("tail");
    weapon->SetShootMode(Tarvik::SHOOT_IN_RANGE);
    state->m_lastStatus = 4;
    m_weapons->UpdateTargeting(*weapon);
    EXPECT_EQ(NONE, weapon->GetTarget());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, weapon->GetRequestedMode());
}

TEST_F(WeaponManagerTest, AManualControllerWithoutItsMuzzleBoneFindsNothingAndStillWaitsHalfASecondAtATime)
{
    Varn::IntrusivePtr<Tarvik::ManualWeaponController> manual(new Tarvik::ManualWeaponController());
    manual->m_rangeMax = 100.0f;
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("gun", new Tarvik::ProjectileWeaponDef(), manual.get());
    Tarvik::Muzzle muzzle;
    muzzle.m_attachment = Varn::IdString("no_such_bone");
    record->m_muzzles.push_back(muzzle);
    m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(m_owner)->m_team = 2;
    Tarvik::WeaponInstance* weapon = Store().AddWeapon(m_owner.id, record.get());
    ASSERT_NE(nullptr, weapon);
    weapon->SetShootMode(Tarvik::SHOOT_IN_RANGE);
    weapon->SetTarget(Varn::Entity::INVALID_ID);

    // (time of the step, the window after it)
    const float steps[][3] = {{0.2f, 0.0f, 0.5f}, {0.7f, 0.7f, 1.2f}, {1.0f, 0.7f, 1.2f}, {1.3f, 1.3f, 1.8f}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step[0]);
        Tarvik::SetLogicTime(step[0]);
        m_weapons->UpdateTargeting(*weapon);
        EXPECT_EQ(Varn::Entity::INVALID_ID, weapon->GetTarget());
        EXPECT_FLOAT_EQ(step[1], weapon->GetTargetSearchStart());
        EXPECT_FLOAT_EQ(step[2], weapon->GetTargetSearchEnd());
    }
}

TEST_F(WeaponManagerTest, AWeaponNamingAMissingAmmunitionBlueprintIsBuiltWithNoClutterTagAndALogLine)
{
    Varn::IntrusivePtr<Tarvik::WeaponDef> definition(new Tarvik::ProjectileWeaponDef());
    definition->m_ammoBlueprint = Varn::IdString("ammo/never_loaded");
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("gun", definition.get());
    LogCapture log;
    Tarvik::WeaponInstance* weapon = Store().AddWeapon(m_owner.id, record.get());
    ASSERT_NE(nullptr, weapon);
    EXPECT_EQ(Varn::IdString(), weapon->GetClutterTag());
    EXPECT_NE(std::string::npos,
              log.Take().find("WeaponManager: weapon is using non-existing ammo blueprint: ammo/never_loaded"));
}
} // namespace
