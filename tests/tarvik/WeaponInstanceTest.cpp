// labels: unit
// Weapon instances in a game world: the mode machine against the cooldown,
// the charge callbacks into the owner's fixture script, the glow affector on
// the owner's renderables, the target hand-over, and the weapon manager's
// creation by kind, lookup by owner and name, and step of the switched-on
// instances.
#include "support/LogCapture.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/entity/AffectorManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

#include <string>

namespace
{
const char* const WEAPON_BLUEPRINTS = R"(
EntityBlueprint
{
	name "gunship"
}
EntityBlueprint
{
	name "shell"
}
EntityBlueprint
{
	name "dummy_shot"
}
)";

// Logs the steps the base's mode machine calls, in order, and still runs
// the base's charge callbacks.
class RecordingWeapon : public Tarvik::WeaponInstance
{
public:
    using WeaponInstance::WeaponInstance;

    std::string log;

    void UpdateFire(float) override { Add("fire"); }
    void StartNormalFire() override { Add("start"); }
    void StopNormalFire() override { Add("stop"); }
    void OnTargetChanged(uint32_t newTarget) override
    {
        Add("target " + std::to_string(m_target) + ">" + std::to_string(newTarget));
    }
    void EnterCharge() override
    {
        Add("enter");
        WeaponInstance::EnterCharge();
    }
    void ExecuteCharge(float dt) override
    {
        Add("execute");
        WeaponInstance::ExecuteCharge(dt);
    }
    void ExitCharge() override
    {
        Add("exit");
        WeaponInstance::ExitCharge();
    }
    std::string Take()
    {
        std::string taken;
        taken.swap(log);
        return taken;
    }

private:
    void Add(const std::string& step) { log += log.empty() ? step : " " + step; }
};

class WeaponInstanceTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), WEAPON_BLUEPRINTS));
        LuaBridgeFixture::SetUp();
        Tarvik::SetLogicTime(0.0f);
        m_weapons = m_world->GetWeaponManager();
        m_owner = Spawn("gunship");
        ASSERT_TRUE(m_owner.IsValid());
    }

    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), Varn::Math::Transform(),
                                                      0);
    }

    static Varn::IntrusivePtr<Tarvik::Weapon> MakeWeapon(const char* name, Tarvik::WeaponDef* definition)
    {
        Varn::IntrusivePtr<Tarvik::Weapon> weapon(new Tarvik::Weapon());
        weapon->m_name = name;
        weapon->m_definition = definition;
        return weapon;
    }

    Varn::IntrusivePtr<RecordingWeapon> MakeRecording(Tarvik::Weapon* weapon = nullptr)
    {
        if (weapon == nullptr)
        {
            m_record = MakeWeapon("plasma", new Tarvik::ProjectileWeaponDef());
            weapon = m_record.get();
        }
        return Varn::IntrusivePtr<RecordingWeapon>(new RecordingWeapon(m_weapons, m_owner.id, weapon));
    }

    // The owner's fixture script: each callback records itself; the exit
    // answers the global `exitResult`.
    void GiveChargeScript()
    {
        GiveScript(m_owner.id, R"(
function S:OnWeaponChargeStart(name) record("start:" .. name) end
function S:OnWeaponChargeExecute(dt) record("execute:" .. dt) end
function S:OnWeaponChargeExit() record("exit") return exitResult end
)",
                   "tests/weapon/charger.lua");
    }

    // The first float of "cGlowFactor" on the sub-part of the owner's first
    // proxy; -1 when it was never written.
    float Glow(uint8_t subPart) const
    {
        const Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->GetRenderableProxy(m_owner);
        uint32_t count = 0;
        const float* values =
            proxy != nullptr
                ? proxy->GetCustomParams().Find(subPart, Tarvik::GlowFactorName().GetValue(), count)
                : nullptr;
        return values != nullptr && count > 0 ? values[0] : -1.0f;
    }

    size_t OwnerAffectors() const
    {
        const auto* list = m_world->GetAffectorManager()->FindEntityAffectors(m_owner);
        return list != nullptr ? static_cast<size_t>(std::distance(list->begin(), list->end())) : 0u;
    }

    Tarvik::WeaponManager* m_weapons = nullptr;
    Varn::Entity m_owner;
    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
};

TEST_F(WeaponInstanceTest, ARequestMadeInTheCooldownActsAtItsEndAndOnlyTheLastOneCounts)
{
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
    weapon->StartCooldown(2.0f);
    weapon->RequestFire(Tarvik::SHOOT_IN_RANGE);
    weapon->RequestCharge();
    weapon->CancelRequest();
    weapon->RequestShoot();
    EXPECT_EQ(Tarvik::SHOOT_IN_RANGE, weapon->GetShootMode());

    Tarvik::SetLogicTime(1.99f);
    weapon->Update(0.1f);
    EXPECT_EQ("fire", weapon->Take()) << "the fire step runs whatever the mode";
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, weapon->GetMode());

    Tarvik::SetLogicTime(2.0f);
    weapon->Update(0.1f);
    EXPECT_EQ("start fire", weapon->Take());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, weapon->GetMode());
    weapon->Update(0.1f);
    EXPECT_EQ("fire", weapon->Take()) << "a mode is entered once";
}

TEST_F(WeaponInstanceTest, ChargeCallsTheOwnersScriptAroundTheFireStepAndLeavesBeforeTheFireStarts)
{
    GiveChargeScript();
    Run("exitResult = 0");
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();

    weapon->RequestCharge();
    weapon->Update(0.25f);
    EXPECT_EQ("enter fire execute", weapon->Take()) << "the entering step executes the charge after the fire";
    EXPECT_EQ("start:plasma execute:0.25", TakeCalls());
    weapon->Update(0.5f);
    EXPECT_EQ("fire execute", weapon->Take());
    EXPECT_EQ("execute:0.5", TakeCalls());

    weapon->RequestShoot();
    weapon->Update(0.25f);
    EXPECT_EQ("exit start fire", weapon->Take()) << "charge to fire in one step, the exit first";
    EXPECT_EQ("exit", TakeCalls());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, weapon->GetMode());
}

TEST_F(WeaponInstanceTest, TheChargeExitsNumberOpensTheCooldownOnlyWhenPositive)
{
    struct Case
    {
        const char* result;
        float cooldownEnd;
    };
    const Case cases[] = {
        {"2.5", 12.5f}, {"0", 0.0f}, {"-1", 0.0f}, {"'soon'", 0.0f}, // not a number: the bridge reports it
        {"nil", 0.0f},
    };
    GiveChargeScript();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.result);
        Tarvik::SetLogicTime(0.0f);
        Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
        Run(std::string("exitResult = ") + test.result);
        weapon->RequestCharge();
        weapon->Update(0.1f);
        Tarvik::SetLogicTime(10.0f);
        weapon->CancelRequest();
        weapon->Update(0.1f);
        EXPECT_EQ(test.cooldownEnd, weapon->GetCooldownEnd());
        EXPECT_EQ(test.cooldownEnd > 0.0f, weapon->IsCooldownActive());
        Tarvik::SetLogicTime(12.49f);
        EXPECT_EQ(test.cooldownEnd > 0.0f, weapon->IsCooldownActive());
        Tarvik::SetLogicTime(12.5f);
        EXPECT_FALSE(weapon->IsCooldownActive());
        TakeCalls();
    }
}

TEST_F(WeaponInstanceTest, WithoutAScriptOrAFunctionTheChargeDoesNothing)
{
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
    weapon->RequestCharge();
    weapon->Update(0.1f);
    weapon->CancelRequest();
    weapon->Update(0.1f);
    EXPECT_EQ(0.0f, weapon->GetCooldownEnd());

    GiveScript(m_owner.id, "function S:Other() record('other') end", "tests/weapon/other.lua");
    weapon->RequestCharge();
    weapon->Update(0.1f);
    weapon->CancelRequest();
    weapon->Update(0.1f);
    EXPECT_EQ(0.0f, weapon->GetCooldownEnd());
    EXPECT_EQ("", TakeCalls());
}

TEST_F(WeaponInstanceTest, SetTargetTellsTheKindEvenWhenTheTargetStays)
{
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
    EXPECT_EQ(Varn::Entity::INVALID_ID, weapon->GetTarget());
    weapon->SetTarget(7);
    weapon->SetTarget(7);
    EXPECT_EQ("target 4294967295>7 target 7>7", weapon->Take());
    EXPECT_EQ(7u, weapon->GetTarget());
}

TEST_F(WeaponInstanceTest, TheGlowRunsOncePerSwitchAndIsResetWhenTheWeaponStops)
{
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    ASSERT_NE(nullptr, proxies.CreateMeshProxy(m_owner, Varn::IdString("meshes/gunship.mesh")));
    ASSERT_NE(nullptr, proxies.CreateMeshProxy(m_owner, Varn::IdString("meshes/gunship.mesh")));
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("plasma", new Tarvik::ProjectileWeaponDef());
    record->m_emissiveAffector = new Tarvik::WeaponAffector();
    record->m_emissiveAffector->m_emissiveBaseFactor = 1.5f;
    record->m_emissiveAffector->m_submeshIdx = 2;
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording(record.get());
    Varn::AffectorManager& affectors = *m_world->GetAffectorManager();

    weapon->StartFiring();
    weapon->StartFiring();
    EXPECT_TRUE(weapon->IsFiring());
    EXPECT_EQ(1u, OwnerAffectors());
    affectors.Update(0.1f, *m_world);
    EXPECT_EQ(1.5f, Glow(2)) << "no shot yet: the base factor alone";
    const Varn::RenderableProxy* second = proxies.GetRenderableProxy(m_owner)->GetNext();
    uint32_t count = 0;
    ASSERT_NE(nullptr, second->GetCustomParams().Find(2, Tarvik::GlowFactorName().GetValue(), count));

    weapon->StopFiring();
    EXPECT_FALSE(weapon->IsFiring());
    EXPECT_EQ(0u, OwnerAffectors());
    EXPECT_EQ(1.0f, Glow(Varn::CustomParamBlock::WHOLE));
    EXPECT_EQ(1.0f, Glow(2));

    weapon->StartFiring();
    EXPECT_EQ(1u, OwnerAffectors());
    weapon = nullptr;
    EXPECT_EQ(0u, OwnerAffectors()) << "a destroyed instance takes its glow along";
}

TEST_F(WeaponInstanceTest, AWeaponWithoutGlowNeverTouchesTheGlowFactor)
{
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    ASSERT_NE(nullptr, proxies.CreateMeshProxy(m_owner, Varn::IdString("meshes/gunship.mesh")));
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
    weapon->StartFiring();
    weapon->StopFiring();
    weapon->StopFiring();
    EXPECT_EQ(0u, OwnerAffectors());
    EXPECT_EQ(-1.0f, Glow(Varn::CustomParamBlock::WHOLE));
    EXPECT_EQ(-1.0f, Glow(0));
}

TEST_F(WeaponInstanceTest, APlayerWeaponGlowEndsInThePassInWhichItsWeaponStops)
{
    Varn::IntrusivePtr<RecordingWeapon> weapon = MakeRecording();
    weapon->StartFiring();
    int32_t applied = 0;
    Tarvik::CreateWeaponAffector<RecordingWeapon*>(
        *m_world->GetAffectorManager(), m_owner,
        [&applied](Varn::Entity, RecordingWeapon*, Varn::World&) { ++applied; },
        Tarvik::WhileFiringGenerator<RecordingWeapon>{weapon.get()}, true);
    m_world->GetAffectorManager()->Update(0.1f, *m_world);
    EXPECT_EQ(1u, OwnerAffectors());
    weapon->StopFiring();
    m_world->GetAffectorManager()->Update(0.1f, *m_world);
    EXPECT_EQ(2, applied) << "the setter still runs in the last pass";
    EXPECT_EQ(0u, OwnerAffectors());
}

TEST_F(WeaponInstanceTest, TheManagerMakesAnInstanceForKindsOneToTenAndFindsItByOwnerAndName)
{
    Tarvik::AmmoComp* ammo = m_maker.GetBlueprints()->GetState()->Add<Tarvik::AmmoComp>(
        m_maker.GetBlueprints()->Find("shell")->GetId());
    ASSERT_NE(nullptr, ammo);
    ammo->m_definition = new Tarvik::AmmoDef();
    ammo->m_definition->m_clutterTag = Varn::IdString("shells");

    Tarvik::WeaponMemMgr& store = m_weapons->GetWeaponMemMgr();
    for (uint32_t kind = 0; kind <= 11; ++kind)
    {
        SCOPED_TRACE(kind);
        Varn::IntrusivePtr<Tarvik::WeaponDef> definition(new Tarvik::WeaponDef());
        definition->m_weaponKind = kind;
        definition->m_ammoBlueprint = Varn::IdString("shell");
        const std::string name = "gun" + std::to_string(kind);
        Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon(name.c_str(), definition.get());
        Tarvik::WeaponInstance* made = store.AddWeapon(m_owner.id, record.get());
        Tarvik::WeaponInstance* found =
            m_weapons->FindWeaponInstance(m_owner.id, Varn::IdString(name.c_str()));
        EXPECT_EQ(made, found);
        if (kind == 0 || kind == 11)
        {
            EXPECT_EQ(nullptr, made);
            continue;
        }
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(kind, made->GetWeaponKind());
        EXPECT_EQ(m_owner.id, made->GetOwner());
        const bool spawnsAmmo = kind != 3 && kind != 4 && kind != 10;
        EXPECT_EQ(spawnsAmmo ? "shells" : "no_name_clutter_tag",
                  std::string(made->GetClutterTag().GetString()));
        const bool player = kind >= 7;
        ASSERT_EQ(player, made->GetDamageOwner() != nullptr);
        if (player)
        {
            const char* names[] = {"plasma", "missiles", "bombs", "laser"};
            EXPECT_EQ(Varn::IdString(names[kind - 7]), made->GetDamageOwner()->m_weapon);
            EXPECT_EQ(kind, made->GetDamageOwner()->m_weaponKind);
            EXPECT_EQ(m_owner.id, made->GetDamageOwner()->m_owner);
        }
    }
    Varn::Vector<Tarvik::WeaponInstance*> all;
    store.CollectWeapons(m_owner.id, all);
    EXPECT_EQ(10u, all.size());
    EXPECT_EQ(nullptr, m_weapons->FindWeaponInstance(m_owner.id, Varn::IdString("gun12")));
    EXPECT_EQ(nullptr, m_weapons->FindWeaponInstance(m_owner.id + 1, Varn::IdString("gun1")));
}

TEST_F(WeaponInstanceTest, TheClutterTagOfAnAmmunitionBlueprint)
{
    Tarvik::AmmoComp* ammo = m_maker.GetBlueprints()->GetState()->Add<Tarvik::AmmoComp>(
        m_maker.GetBlueprints()->Find("shell")->GetId());
    ammo->m_definition = new Tarvik::AmmoDef();
    ammo->m_definition->m_clutterTag = Varn::IdString("shells");
    EXPECT_EQ(Varn::IdString("shells"), m_weapons->GetAmmoClutterTag(Varn::IdString("shell")));
    EXPECT_EQ(Varn::IdString("default_clutter_tag"),
              m_weapons->GetAmmoClutterTag(Varn::IdString("dummy_shot")));
    LogCapture log;
    EXPECT_EQ(Varn::IdString(), m_weapons->GetAmmoClutterTag(Varn::IdString("no_such_shot")))
        << "a missing blueprint gives its shots no tag";
    EXPECT_NE(std::string::npos,
              log.Take().find("WeaponManager: weapon is using non-existing ammo blueprint: no_such_shot"));
}

TEST_F(WeaponInstanceTest, AnEntitysWeaponsAreMadeAtRegistrationAndOnlyTheSwitchedOnOnesStep)
{
    Tarvik::WeaponComp* weapons = m_maker.GetBlueprints()->GetState()->Add<Tarvik::WeaponComp>(
        m_maker.GetBlueprints()->Find("gunship")->GetId());
    ASSERT_NE(nullptr, weapons);
    weapons->m_weapons.push_back(MakeWeapon("plasma", new Tarvik::PlayerPlasmaWeaponDef()));
    weapons->m_weapons.push_back(MakeWeapon("laser", new Tarvik::PlayerLaserWeaponDef()));
    const Varn::Entity ship = Spawn("gunship");

    Tarvik::WeaponInstance* plasma = m_weapons->FindWeaponInstance(ship.id, Varn::IdString("plasma"));
    Tarvik::WeaponInstance* laser = m_weapons->FindWeaponInstance(ship.id, Varn::IdString("laser"));
    ASSERT_NE(nullptr, plasma);
    ASSERT_NE(nullptr, laser);
    plasma->StartFiring();
    plasma->RequestShoot();
    laser->RequestShoot();
    m_weapons->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, plasma->GetMode());
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_IDLE, laser->GetMode()) << "switched off: not stepped";
}

TEST_F(WeaponInstanceTest, APlayerWeaponMadeBeforeItsPlayerTookTheShipCreditsThePlayerOnceSwitchedOn)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeWeapon("missiles", new Tarvik::PlayerMissileWeaponDef());
    Tarvik::WeaponInstance* weapon =
        m_weapons->GetWeaponMemMgr().AddWeapon(m_owner.id, record.get());
    ASSERT_NE(nullptr, weapon);
    ASSERT_NE(nullptr, weapon->GetDamageOwner());
    EXPECT_EQ(0u, weapon->GetDamageOwner()->m_playerId) << "no player controls the ship yet";

    Varn::User user;
    user.id = "pilot";
    user.name = "pilot";
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    ASSERT_NE(nullptr, player);
    player->GetController()->BindEntity(Varn::Entity());
    Varn::PlayerControllerComp* control = player->GetController()->GetPlayerControllerComp();
    ASSERT_NE(nullptr, control);
    control->m_controlledEnt = m_owner;
    weapon->StartFiring();
    EXPECT_NE(0u, player->GetInfo().id);
    EXPECT_EQ(player->GetInfo().id, weapon->GetDamageOwner()->m_playerId);
}
} // namespace
