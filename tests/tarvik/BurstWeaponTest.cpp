// labels: unit
// Burst, artillery and instant weapons in a game world whose owner carries
// a skeleton with five muzzles and a recoil bone: the rows of a burst
// against the logic clock, the muzzle groups, the recoil of the bone, the
// glow curves, the visibility test, the clutter limit, the refusal of
// records that cannot fire, and the instant weapon's hits and tracers.
#include <gtest/gtest.h>

#include "support/InstantLoader.h"
#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/core/GamePackets.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"
#include "tarvik/gameplay/weapon/ContinuousWeaponInstance.h"

#include "varn/app/config/Config.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include "varn/ogre/OgreDataStream.h"

#include <OgreDataStream.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::WeaponInstance;

const char* const BLUEPRINTS = R"(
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
	name "flash"
}
EntityBlueprint
{
	name "bolt"
}
EntityBlueprint
{
	name "lob"
}
EntityBlueprint
{
	name "tracer"
}
EntityBlueprint
{
	name "dud"
}
)";

constexpr uint32_t MUZZLES = 5;

// Remembers what the world made from each blueprint.
class RecordingWorld : public Tarvik::World
{
public:
    using World::World;

    Varn::Entity CreateRootEntityFromBlueprint(uint32_t blueprintHash, const Varn::Math::Transform& transform,
                                               uint64_t excludeMask) override
    {
        const Varn::Entity made = World::CreateRootEntityFromBlueprint(blueprintHash, transform, excludeMask);
        m_made[blueprintHash].push_back(made);
        return made;
    }
    std::vector<Varn::Entity>& Made(const char* blueprint) { return m_made[Varn::IdString(blueprint).GetValue()]; }

private:
    std::map<uint32_t, std::vector<Varn::Entity>> m_made;
};

// Every shot a row spawns, named by its muzzle's attachment.
template <class Base>
class Recording : public Base
{
public:
    using Base::Base;

    void SpawnAmmo(Varn::Entity& out, Varn::IdString blueprint, Varn::IdString attachment, const Vec3& position,
                   const Tarvik::BurstWeaponInstance::Quat& orientation) override
    {
        Base::SpawnAmmo(out, blueprint, attachment, position, orientation);
        m_shots += m_shots.empty() ? "" : " ";
        m_shots += attachment.GetString();
    }
    std::string Take()
    {
        std::string taken;
        taken.swap(m_shots);
        return taken;
    }

private:
    std::string m_shots;
};

class BurstWeaponTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), BLUEPRINTS));
        m_world = m_game.Make<RecordingWorld>();
        Tarvik::SetLogicTime(0.0f);
        GiveAmmo("shell", new Tarvik::ProjectileAmmoDef());
        GiveAmmo("flash", new Tarvik::InstantAmmoDef());
        GiveAmmo("bolt", new Tarvik::BombAmmoDef());
        GiveAmmo("lob", new Tarvik::ArtilleryAmmoDef());
        m_weapons = m_world->GetWeaponManager();
        m_owner = m_world->CreateRootEntityFromBlueprint(VarnTest::Hash("gunship"), Varn::Math::Transform(), 0);
        ASSERT_TRUE(m_owner.IsValid());

        // Muzzles "m0".."m4" one unit apart along x, the recoil bone above.
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton("gunship.skeleton");
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        for (uint32_t i = 0; i < MUZZLES; ++i)
        {
            Varn::Math::Transform at;
            at.position = Vec3(static_cast<float>(i), 0.0f, 0.0f);
            hierarchy.AddRootBone(("m" + std::to_string(i)).c_str(), at);
        }
        Varn::Math::Transform barrel;
        barrel.position = BARREL;
        hierarchy.AddRootBone("barrel", barrel);
        skeleton->SetHierarchy(hierarchy);
        m_skeleton = m_world->GetSkeletonManager()->CreateSkeleton(m_owner, skeleton->GetHandle());
        ASSERT_NE(nullptr, m_skeleton);
        m_skeleton->UpdatePose();
    }
    void TearDown() override
    {
        m_world = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    void GiveAmmo(const char* blueprint, Tarvik::AmmoDef* definition)
    {
        Tarvik::AmmoComp* ammo = m_game.GetBlueprints()->GetState()->Add<Tarvik::AmmoComp>(
            m_game.GetBlueprints()->Find(blueprint)->GetId());
        ASSERT_NE(nullptr, ammo);
        ammo->m_definition = definition;
    }

    // A record with the first `muzzles` muzzles, firing bursts of `rows`.
    static Varn::IntrusivePtr<Tarvik::Weapon> MakeRecord(Tarvik::WeaponDef* definition, uint32_t muzzles,
                                                         uint32_t perFire, float fireRate, int32_t rows,
                                                         float burstRate, const char* ammo = "shell")
    {
        definition->m_ammoBlueprint = Varn::IdString(ammo);
        definition->m_fireRate = fireRate;
        definition->m_firePattern.m_burstRows = rows;
        definition->m_firePattern.m_burstRate = burstRate;
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = "gun";
        record->m_definition = definition;
        record->m_muzzlesPerFire = perFire;
        for (uint32_t i = 0; i < muzzles; ++i)
        {
            Tarvik::Muzzle muzzle;
            muzzle.m_attachment = Varn::IdString(("m" + std::to_string(i)).c_str());
            record->m_muzzles.push_back(muzzle);
        }
        return record;
    }

    template <class Kind = Tarvik::BurstWeaponInstance>
    Varn::IntrusivePtr<Recording<Kind>> MakeFiring(Tarvik::Weapon* record)
    {
        Varn::IntrusivePtr<Recording<Kind>> weapon(
            new Recording<Kind>(m_weapons, m_owner.id, record, Varn::IdString("shells")));
        weapon->StartFiring();
        weapon->RequestShoot();
        return weapon;
    }

    // Steps the weapon at the logic time k * dt.
    static void StepAt(WeaponInstance& weapon, uint32_t k, float dt)
    {
        Tarvik::SetLogicTime(static_cast<float>(k) * dt);
        weapon.Update(dt);
    }

    static constexpr Vec3 BARREL{0.0f, 0.0f, 2.0f};

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<RecordingWorld> m_world;
    Tarvik::WeaponManager* m_weapons = nullptr;
    Varn::Entity m_owner;
    Varn::SkeletonInstance* m_skeleton = nullptr;
};

TEST_F(BurstWeaponTest, RowsFireOneAStepInTheFirstStepPastTheirTime)
{
    struct Case
    {
        const char* what;
        float burstRate;
        int32_t rows;
        bool stopAim;
        // The steps (of 0.0625 s) in which a row fired.
        std::vector<uint32_t> firing;
    };
    const Case cases[] = {
        {"three rows 0.125 s apart, a burst a second", 0.125f, 3, false, {1, 3, 5, 17, 19, 21}},
        {"rows closer than a step: consecutive steps", 0.01f, 3, true, {1, 2, 3, 17, 18, 19}},
        {"a burst without rows fires nothing and holds nothing", 0.125f, 0, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tarvik::SetLogicTime(0.0f);
        Varn::IntrusivePtr<Tarvik::Weapon> record =
            MakeRecord(new Tarvik::ProjectileWeaponDef(), 2, 0, 1.0f, c.rows, c.burstRate);
        record->m_definition->m_firePattern.m_burstStopAim = c.stopAim;
        auto weapon = MakeFiring(record.get());
        weapon->SetTarget(7);
        std::vector<uint32_t> firing;
        for (uint32_t k = 0; k <= 24; ++k)
        {
            StepAt(*weapon, k, 0.0625f);
            const std::string shots = weapon->Take();
            if (shots.empty())
                continue;
            firing.push_back(k);
            EXPECT_EQ("m0 m1", shots) << "every muzzle fires in each row";
        }
        EXPECT_EQ(c.firing, firing);
        EXPECT_FALSE(weapon->IsBusy());
        EXPECT_TRUE(weapon->IsFireAllowed());
    }
    // The shots are ammunition, launched by the owner and left out of saves; a
    // projectile keeps the target it was built with, not the weapon's.
    const std::vector<Varn::Entity>& shells = m_world->Made("shell");
    ASSERT_EQ(24u, shells.size());
    const Tarvik::AmmoAbstract* shot = m_world->GetAmmoManager()->GetAmmo(shells.back().id);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(m_owner.id, shot->GetParent());
    EXPECT_EQ(Varn::Entity::INVALID_ID, shot->GetTarget());
    EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(shells.back().id));
    const Varn::Node* node = m_world->GetNode(shells.back());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(Vec3(1.0f, 0.0f, 0.0f), node->GetDerivedPosition()) << "the last shot left muzzle m1";
}

TEST_F(BurstWeaponTest, ABurstThatStopsAimHoldsTheModeUntilItsLastRowAndLeavingFireDropsTheRest)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 1, 0, 1.0f, 3, 0.125f);
    record->m_definition->m_firePattern.m_burstStopAim = true;
    auto weapon = MakeFiring(record.get());
    StepAt(*weapon, 0, 0.0625f);
    EXPECT_TRUE(weapon->IsBusy());
    weapon->CancelRequest();
    // Rows at steps 1, 3 and 5.
    for (uint32_t k = 1; k <= 5; ++k)
    {
        StepAt(*weapon, k, 0.0625f);
        EXPECT_EQ(WeaponInstance::MODE_FIRE, weapon->GetMode()) << "step " << k;
    }
    EXPECT_FALSE(weapon->IsBusy());
    StepAt(*weapon, 6, 0.0625f);
    EXPECT_EQ(WeaponInstance::MODE_IDLE, weapon->GetMode()) << "the change waited for the last row";
    EXPECT_EQ("m0 m0 m0", weapon->Take());

    // Without stopping the aim, leaving the fire mode drops the rows left.
    record->m_definition->m_firePattern.m_burstStopAim = false;
    Tarvik::SetLogicTime(0.0f);
    auto loose = MakeFiring(record.get());
    StepAt(*loose, 0, 0.0625f);
    StepAt(*loose, 1, 0.0625f);
    EXPECT_EQ("m0", loose->Take());
    loose->CancelRequest();
    for (uint32_t step = 2; step < 10; ++step)
        StepAt(*loose, step, 0.0625f);
    EXPECT_EQ("", loose->Take());
    EXPECT_TRUE(loose->GetPendingRows().empty());
}

TEST_F(BurstWeaponTest, MuzzleGroupsRotateAndMuzzlesBeyondTheLastWholeGroupNeverFire)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 5, 2, 0.125f, 1, 0.0f);
    auto weapon = MakeFiring(record.get());
    std::vector<std::string> rows;
    for (uint32_t k = 0; k < 12; ++k)
    {
        StepAt(*weapon, k, 0.0625f);
        const std::string shots = weapon->Take();
        if (!shots.empty())
            rows.push_back(shots);
    }
    EXPECT_EQ((std::vector<std::string>{"m0 m1", "m2 m3", "m0 m1", "m2 m3", "m0 m1", "m2 m3"}), rows);
}

TEST_F(BurstWeaponTest, MoreMuzzlesPerFireThanMuzzlesIsRefusedWithoutFiringPastTheList)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 5, 6, 0.1f, 1, 0.0f);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, m_weapons->GetWeaponMemMgr().AddWeapon(m_owner.id, record.get()));
        EXPECT_NE(std::string::npos, log.Take().find("muzzles_per_fire 6 exceeds its 5 muzzles"));
    }
    EXPECT_EQ(nullptr, m_weapons->FindWeaponInstance(m_owner.id, Varn::IdString("gun")));

    // A record changed after its weapon was made fires nothing.
    record->m_muzzlesPerFire = 1;
    auto weapon = MakeFiring(record.get());
    record->m_muzzlesPerFire = 6;
    LogCapture log;
    for (uint32_t k = 0; k < 4; ++k)
        StepAt(*weapon, k, 0.05f);
    EXPECT_EQ("", weapon->Take());
    EXPECT_NE(std::string::npos, log.Take().find("muzzles_per_fire 6 exceeds its 5 muzzles"));
}

TEST_F(BurstWeaponTest, AnAmmoBlueprintWithoutAmmunitionDropsTheShotWithALogLine)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 1, 0, 1.0f, 1, 0.0f, "dud");
    auto weapon = MakeFiring(record.get());
    LogCapture log;
    StepAt(*weapon, 0, 0.05f);
    StepAt(*weapon, 1, 0.05f);
    EXPECT_EQ("m0", weapon->Take());
    EXPECT_NE(std::string::npos, log.Take().find("ammo blueprint \"dud\" makes no ammunition"));
    ASSERT_EQ(1u, m_world->Made("dud").size());
    EXPECT_FALSE(m_world->IsEntityAlive(m_world->Made("dud").front())) << "the entity made is not left behind";
}

TEST_F(BurstWeaponTest, TheRecoilKicksInAQuarterOfItsCycleAndReturnsNoLaterThanTheFireRate)
{
    // recoil_time 0.5 with fire_rate 0.25: a 0.25 s cycle, kicked by 0.0625 s.
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 1, 0, 0.25f, 2, 0.0625f);
    record->m_muzzles[0].m_recoilBone = Varn::IdString("barrel");
    record->m_muzzles[0].m_recoilTime = 0.5f;
    record->m_muzzles[0].m_recoilOffset = 0.9f;
    auto weapon = MakeFiring(record.get());
    Varn::Bone* bone = m_skeleton->FindNode(Varn::IdString("barrel"));
    ASSERT_NE(nullptr, bone);
    // The bone's x after each step: the second row (step 2) falls inside
    // the cycle and does not restart it; the next burst's row (step 5) does.
    const float expected[] = {0.0f, -0.9f, -0.4f, -0.1f, 0.0f, -0.9f};
    for (uint32_t k = 0; k < 6; ++k)
    {
        StepAt(*weapon, k, 0.0625f);
        EXPECT_NEAR(expected[k], bone->GetPosition().x, 1e-5f) << "step " << k;
        EXPECT_EQ(BARREL.z, bone->GetPosition().z);
    }
    EXPECT_EQ("m0 m0 m0", weapon->Take());
    EXPECT_EQ(1u, weapon->GetRecoils().size());
}

TEST_F(BurstWeaponTest, TwoMuzzlesOnOneRecoilBoneKickItOnce)
{
    Varn::IntrusivePtr<Tarvik::Weapon> record =
        MakeRecord(new Tarvik::ProjectileWeaponDef(), 2, 0, 1.0f, 1, 0.0f);
    for (Tarvik::Muzzle& muzzle : record->m_muzzles)
    {
        muzzle.m_recoilBone = Varn::IdString("barrel");
        muzzle.m_recoilTime = 0.5f;
        muzzle.m_recoilOffset = 1.0f;
    }
    auto weapon = MakeFiring(record.get());
    StepAt(*weapon, 0, 0.05f);
    StepAt(*weapon, 1, 0.05f);
    EXPECT_EQ("m0 m1", weapon->Take());
    ASSERT_EQ(1u, weapon->GetRecoils().size());
    EXPECT_EQ(0u, weapon->GetRecoils().begin()->first);
}

TEST_F(BurstWeaponTest, GlowCurvesOfBurstAndArtillery)
{
    struct Case
    {
        const char* what;
        bool artillery;
        // The glow after the shot and after 0.5, 0.25 and 0.25 s more.
        float values[4];
    };
    const Case cases[] = {
        {"burst: falls linearly to 0", false, {2.0f, 1.0f, 0.5f, 0.0f}},
        {"artillery: through 0 to -f/2 and back", true, {2.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tarvik::SetLogicTime(0.0f);
        Varn::IntrusivePtr<Tarvik::Weapon> record = MakeRecord(
            c.artillery ? static_cast<Tarvik::WeaponDef*>(new Tarvik::ArtilleryWeaponDef())
                        : new Tarvik::ProjectileWeaponDef(),
            1, 0, 10.0f, 1, 0.0f);
        record->m_emissiveAffector = new Tarvik::WeaponAffector();
        record->m_emissiveAffector->m_emissiveFactor = 2.0f;
        record->m_emissiveAffector->m_emissiveTime = 1.0f;
        Varn::IntrusivePtr<WeaponInstance> weapon(
            c.artillery ? static_cast<WeaponInstance*>(MakeFiring<Tarvik::ArtilleryWeaponInstance>(record.get()).get())
                        : MakeFiring(record.get()).get());
        weapon->Update(0.0f);
        EXPECT_EQ(0.0f, weapon->GetEmissiveValue()) << "no shot yet: the glow has run out";
        Tarvik::SetLogicTime(0.1f);
        weapon->Update(0.0f);
        const float steps[] = {0.0f, 0.5f, 0.25f, 0.25f};
        for (int i = 0; i < 4; ++i)
        {
            if (i > 0)
                weapon->Update(steps[i]);
            EXPECT_NEAR(c.values[i], weapon->GetEmissiveValue(), 1e-5f) << "sample " << i;
        }
    }
}

TEST_F(BurstWeaponTest, AWeaponNoPlayerSeesFiresOnlyWhenItIsNotToldToHide)
{
    struct Case
    {
        bool clutterLimit;
        bool hideUnseen;
        bool fires;
    };
    const Case cases[] = {{true, false, true}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.clutterLimit) + std::to_string(c.hideUnseen));
        Tarvik::SetLogicTime(0.0f);
        Varn::IntrusivePtr<Tarvik::Weapon> record =
            MakeRecord(new Tarvik::ProjectileWeaponDef(), 1, 0, 1.0f, 1, 0.0f);
        record->m_clutterLimitActive = c.clutterLimit;
        record->m_disableWhenNotVisible = c.hideUnseen;
        auto weapon = MakeFiring(record.get());
        StepAt(*weapon, 0, 0.05f);
        StepAt(*weapon, 1, 0.05f);
        EXPECT_EQ(c.fires ? "m0" : "", weapon->Take());
        EXPECT_EQ(c.fires, weapon->IsFireAllowed());
        EXPECT_EQ(1.0f, weapon->GetFireRateEnd()) << "a skipped burst still restarts the fire rate";
    }
}

TEST_F(BurstWeaponTest, TheClutterLimitOfAPlayersTag)
{
    const std::string text = "ammo_limits\n{\n\tshells 10\n}\n";
    Ogre::DataStreamPtr memory(
        new Ogre::MemoryDataStream(const_cast<char*>(text.data()), text.size(), false, true));
    Varn::IntrusivePtr<Varn::OgreDataStream> stream(new Varn::OgreDataStream(memory));
    ASSERT_TRUE(m_weapons->LoadAmmoLimits(stream.get()));
    const int first = 0;
    const int second = 0;
    const Varn::IdString shells("shells");
    EXPECT_TRUE(m_weapons->CanFire(&first, shells)) << "nothing counted yet";
    m_weapons->SetClutterTotal(&first, shells, 9.5f);
    EXPECT_TRUE(m_weapons->CanFire(&first, shells));
    m_weapons->SetClutterTotal(&first, shells, 10.0f);
    EXPECT_FALSE(m_weapons->CanFire(&first, shells)) << "the total has reached the limit";
    EXPECT_TRUE(m_weapons->CanFire(&second, shells)) << "another player's budget";
    m_weapons->SetClutterTotal(&first, Varn::IdString("rockets"), 1e9f);
    EXPECT_TRUE(m_weapons->CanFire(&first, Varn::IdString("rockets"))) << "a tag without a limit";
    m_weapons->GetClutterLimiter().SetGlobalLimitFactor(2.0f);
    EXPECT_TRUE(m_weapons->CanFire(&first, shells));
    m_weapons->GetClutterLimiter().SetGlobalLimitFactor(1.0f);
    m_weapons->ResetClutterTotals();
    EXPECT_TRUE(m_weapons->CanFire(&first, shells));
}

TEST_F(BurstWeaponTest, TheManagerMakesTheClassOfEachKind)
{
    struct Case
    {
        Tarvik::WeaponDef* definition;
        const char* expected;
    };
    const Case cases[] = {
        {new Tarvik::ProjectileWeaponDef(), "burst"},   {new Tarvik::MissileWeaponDef(), "burst"},
        {new Tarvik::BeamWeaponDef(), "continuous"},    {new Tarvik::FlameWeaponDef(), "continuous"},
        {new Tarvik::InstantWeaponDef(), "instant"},    {new Tarvik::ArtilleryWeaponDef(), "artillery"},
        {new Tarvik::PlayerPlasmaWeaponDef(), "burst"},
    };
    for (const Case& c : cases)
    {
        Varn::IntrusivePtr<Tarvik::Weapon> record = MakeRecord(c.definition, 1, 0, 1.0f, 1, 0.0f);
        WeaponInstance* made = m_weapons->GetWeaponMemMgr().AddWeapon(m_owner.id, record.get());
        ASSERT_NE(nullptr, made) << c.expected;
        const char* kind = dynamic_cast<Tarvik::ArtilleryWeaponInstance*>(made)    ? "artillery"
                           : dynamic_cast<Tarvik::InstantWeaponInstance*>(made)    ? "instant"
                           : dynamic_cast<Tarvik::BurstWeaponInstance*>(made)      ? "burst"
                           : dynamic_cast<Tarvik::ContinuousWeaponInstance*>(made) ? "continuous"
                                                                                   : "base";
        EXPECT_STREQ(c.expected, kind) << c.definition->m_weaponKind;
    }
}

TEST_F(BurstWeaponTest, AnArtilleryShellTakesTheLaunchItsTurretComputed)
{
    Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
    turret->m_name = "mortar";
    Tarvik::TurretState* state = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_owner.id, turret);
    ASSERT_NE(nullptr, state);
    state->m_name = Varn::IdString("mortar");
    state->m_targetPosition = Vec3(30.0f, 40.0f, 0.0f);
    state->m_launchAngle = 45.0f;
    state->m_launchSpeed = 21.0f;
    state->m_gravity = 19.62f;
    Varn::IntrusivePtr<Tarvik::Weapon> record = MakeRecord(new Tarvik::ArtilleryWeaponDef(), 1, 0, 1.0f, 1, 0.0f);
    Varn::IntrusivePtr<Tarvik::TurretWeaponController> controller(new Tarvik::TurretWeaponController());
    controller->m_turret = Varn::IdString("mortar");
    record->m_controller = controller;
    record->m_definition->m_ammoBlueprint = Varn::IdString("lob");
    auto weapon = MakeFiring<Tarvik::ArtilleryWeaponInstance>(record.get());
    EXPECT_EQ(10.0f, weapon->GetLaunchSpeed());
    StepAt(*weapon, 0, 0.05f);
    StepAt(*weapon, 1, 0.05f);
    EXPECT_EQ("m0", weapon->Take());
    EXPECT_EQ(Vec3(30.0f, 40.0f, 0.0f), weapon->GetTargetPosition());
    EXPECT_EQ(21.0f, weapon->GetLaunchSpeed());
    EXPECT_EQ(19.62f, weapon->GetGravity());

    // The launch speed comes from the ballistic solution.
    float speed = -1.0f;
    ASSERT_TRUE(Tarvik::ArtilleryWeaponInstance::SolveLaunchSpeed(Vec3::ZERO, Vec3(40.0f, 0.0f, 0.0f), 0.7853982f,
                                                                  10.0f, speed));
    EXPECT_NEAR(20.0f, speed, 1e-3f) << "45 degrees over 40 units under g 10";
    EXPECT_FALSE(Tarvik::ArtilleryWeaponInstance::SolveLaunchSpeed(Vec3::ZERO, Vec3(0.0f, 0.0f, 5.0f),
                                                                   0.7853982f, 10.0f, speed))
        << "straight above";
    EXPECT_NEAR(20.0f, speed, 1e-3f) << "an unsolved launch leaves the speed";

    // The arc is drawn into the shared debug packet only while asked for.
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    auto& primitives = Tarvik::GetDebugPrimitivesPck()->m_debugPrimitives;
    primitives.clear();
    config->Set(Tarvik::Ballistics::DEBUG_KEY, "0");
    Tarvik::ArtilleryWeaponInstance::DrawDebugArc(20.0f, 0.7853982f, 10.0f, Vec3::ZERO, Vec3(40.0f, 0.0f, 0.0f));
    EXPECT_TRUE(primitives.empty());
    config->Set(Tarvik::Ballistics::DEBUG_KEY, "1");
    Tarvik::ArtilleryWeaponInstance::DrawDebugArc(20.0f, 0.7853982f, 10.0f, Vec3::ZERO, Vec3(40.0f, 0.0f, 0.0f));
    config->Set(Tarvik::Ballistics::DEBUG_KEY, "0");
    // The target's box, then one each 0.1 s of the 2.83 s flight until the
    // first point below the target.
    EXPECT_EQ(1u + 30u, primitives.size());
    primitives.clear();
}

// ---- Instant weapons ----

class InstantWeaponTest : public BurstWeaponTest
{
protected:
    void SetUp() override
    {
        BurstWeaponTest::SetUp();
        Varn::Math::Transform at;
        at.position = TARGET;
        m_target = m_world->CreateRootNodeEntity(at);
    }

    Varn::IntrusivePtr<Recording<Tarvik::InstantWeaponInstance>> FireOnce(const char* ammo, bool tracer)
    {
        auto* definition = new Tarvik::InstantWeaponDef();
        if (tracer)
            definition->m_tracerEffect = Varn::IdString("tracer");
        m_record = MakeRecord(definition, 1, 0, 10.0f, 1, 0.0f, ammo);
        auto weapon = MakeFiring<Tarvik::InstantWeaponInstance>(m_record.get());
        weapon->SetTarget(m_target.id);
        StepAt(*weapon, 0, 0.05f);
        StepAt(*weapon, 1, 0.05f);
        EXPECT_EQ("m0", weapon->Take());
        return weapon;
    }

    float UvScale(Varn::Entity entity) const
    {
        const Varn::RenderableProxy* proxy = m_world->GetGraphicsProxyManager()->GetRenderableProxy(entity);
        uint32_t count = 0;
        const float* values =
            proxy != nullptr ? proxy->GetCustomParams().Find(Varn::CustomParamBlock::WHOLE,
                                                             Varn::IdString("cUVScale").GetValue(), count)
                             : nullptr;
        return values != nullptr && count > 0 ? values[0] : -1.0f;
    }

    static constexpr Vec3 TARGET{0.0f, 6.0f, 8.0f};
    Varn::Entity m_target;
    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
};

TEST_F(InstantWeaponTest, AnInstantHitIsHiddenAtTheMuzzle)
{
    auto weapon = FireOnce("flash", true);
    ASSERT_EQ(1u, m_world->Made("flash").size());
    const Varn::Node* hit = m_world->GetNode(m_world->Made("flash").front());
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(Vec3::ZERO, hit->GetScale());
    EXPECT_EQ(Vec3::ZERO, hit->GetDerivedPosition());
    EXPECT_TRUE(m_world->Made("tracer").empty()) << "only bomb shots draw tracers";
    EXPECT_EQ(m_target.id, m_world->GetAmmoManager()->GetAmmo(m_world->Made("flash").front().id)->GetTarget());
}

TEST_F(InstantWeaponTest, ATracerStretchesFromTheMuzzleToTheHitAndFollowsBothEnds)
{
    auto weapon = FireOnce("bolt", true);
    ASSERT_EQ(1u, m_world->Made("bolt").size());
    ASSERT_EQ(1u, m_world->Made("tracer").size());
    const Varn::Entity hit = m_world->Made("bolt").front();
    const Varn::Entity tracer = m_world->Made("tracer").front();
    ASSERT_NE(nullptr, m_world->GetGraphicsProxyManager()->CreateMeshProxy(tracer, Varn::IdString("meshes/t.mesh")));
    Varn::AffectorManager& affectors = *m_world->GetAffectorManager();

    // The hit where its flight put it, and then the ship moved on.
    struct Case
    {
        Vec3 hit;
        Vec3 owner;
    };
    const Case cases[] = {
        {Vec3(3.0f, 4.0f, 0.0f), Vec3::ZERO},
        {Vec3(3.0f, 4.0f, 12.0f), Vec3(0.0f, 0.0f, 0.0f)},
        {Vec3(3.0f, 4.0f, 12.0f), Vec3(3.0f, 4.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        m_world->GetNode(hit)->SetPosition(c.hit);
        m_world->GetNode(hit)->Update();
        m_world->GetNode(m_owner)->SetPosition(c.owner);
        m_world->GetNode(m_owner)->Update();
        m_skeleton->UpdatePose();
        affectors.Update(0.05f, *m_world);
        const float distance = (c.hit - c.owner).Length();
        SCOPED_TRACE(distance);
        const Varn::Node* node = m_world->GetNode(tracer);
        ASSERT_NE(nullptr, node);
        EXPECT_NEAR(distance, node->GetScale().x, 1e-4f);
        EXPECT_EQ(1.0f, node->GetScale().y);
        EXPECT_NEAR(distance, UvScale(tracer), 1e-4f);
        const Vec3 along = node->GetDerivedOrientation() * Vec3(distance, 0.0f, 0.0f);
        const Vec3 end = node->GetDerivedPosition() + along;
        EXPECT_NEAR(c.hit.x, end.x, 1e-3f);
        EXPECT_NEAR(c.hit.y, end.y, 1e-3f);
        EXPECT_NEAR(c.hit.z, end.z, 1e-3f);
    }
    // A muzzle on the hit: no direction, no length.
    m_world->GetNode(hit)->SetPosition(Vec3(3.0f, 4.0f, 0.0f));
    m_world->GetNode(hit)->Update();
    affectors.Update(0.05f, *m_world);
    EXPECT_EQ(0.0f, m_world->GetNode(tracer)->GetScale().x);
    EXPECT_EQ(0.0f, UvScale(tracer));
}

TEST_F(InstantWeaponTest, ATracerEndsWithItsHitOrItsOwner)
{
    struct Case
    {
        const char* what;
        bool ownerDies;
    };
    const Case cases[] = {{"the hit ends", false}, {"the owner dies first", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
        Tarvik::TurretState* state = m_world->GetTurretManager()->GetTurretMemMgr().AddTurret(m_owner.id, turret);
        ASSERT_NE(nullptr, state);
        state->m_name = Varn::IdString("head");
        state->m_target = static_cast<int32_t>(m_target.id);
        auto* definition = new Tarvik::InstantWeaponDef();
        definition->m_tracerEffect = Varn::IdString("tracer");
        m_record = MakeRecord(definition, 1, 0, 10.0f, 1, 0.0f, "bolt");
        Varn::IntrusivePtr<Tarvik::TurretWeaponController> controller(new Tarvik::TurretWeaponController());
        controller->m_turret = Varn::IdString("head");
        m_record->m_controller = controller;
        Tarvik::SetLogicTime(0.0f);
        auto weapon = MakeFiring<Tarvik::InstantWeaponInstance>(m_record.get());
        weapon->SetTarget(m_target.id);
        StepAt(*weapon, 0, 0.05f);
        StepAt(*weapon, 1, 0.05f);
        const Varn::Entity hit = m_world->Made("bolt").back();
        const Varn::Entity tracer = m_world->Made("tracer").back();
        EXPECT_EQ(static_cast<int32_t>(hit.id), state->m_shotHandle) << "the turret follows the shot";
        EXPECT_EQ(-1, state->m_target);

        Varn::AffectorManager& affectors = *m_world->GetAffectorManager();
        affectors.Update(0.05f, *m_world);
        EXPECT_TRUE(m_world->IsEntityAlive(tracer)) << "both ends live";
        if (c.ownerDies)
        {
            m_world->DestroyEntity(m_owner);
            affectors.Update(0.05f, *m_world);
            EXPECT_FALSE(m_world->IsEntityAlive(hit)) << "the hit goes with its owner";
        }
        else
        {
            m_world->DestroyEntity(hit);
            affectors.Update(0.05f, *m_world);
            EXPECT_EQ(-1, state->m_shotHandle);
        }
        EXPECT_FALSE(m_world->IsEntityAlive(tracer));
        const auto* left = affectors.FindEntityAffectors(tracer);
        EXPECT_TRUE(left == nullptr || left->begin() == left->end()) << "the tracer's affector is gone";
        if (c.ownerDies)
            break;
        m_world->GetTurretManager()->RemoveTurrets(m_owner.id);
    }
}
} // namespace
