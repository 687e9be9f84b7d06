// labels: unit
// The enemy units' guns of the game's data, on the sample turret's skeleton
// (the bones and the muzzle its model has): the ground wave's buggy, started
// as its script starts it, turns its gun's head to a tower in its reach
// before the core, and from a spot on the rings round the core fires at the
// core; its shot, flown on, hits the core's shield. The artillery lobs its
// shell at the core, whose armour shoots it down.
#include <gtest/gtest.h>

#include "support/InstantLoader.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/behaviour/ActiveArmor.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

std::string DataFile(const std::string& path)
{
    return VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/" + path);
}

// The core stands at the origin; the buggy's spots lie 20 to 26 from it.
const Vec3 CORE(0.0f, 0.0f, 0.3f);
const Vec3 SPOT(22.0f, 0.0f, 0.0f);

class EnemyFireTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        // The sample turret's model: the head turns on "turret_yaw", the
        // barrel on "turret_pitch" 0.8 up, the muzzle 0.85 along the barrel;
        // the artillery's: the barrel 0.7 up, the muzzle 1.1 along it.
        m_skeleton = TurretSkeleton("sample_turret", 0.8f, 0.85f);
        m_carriage = TurretSkeleton("unit_artillery", 0.7f, 1.1f);

        m_world = m_game.Make();
        for (const char* file : {"entities/units.ent", "entities/sample_map.ent"})
            ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile(file))) << file;
        Tarvik::SetLogicTime(0.0f);
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_skeleton = nullptr;
        m_carriage = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    static Varn::IntrusivePtr<Varn::Skeleton> TurretSkeleton(const char* name, float pitchHeight,
                                                             float muzzle)
    {
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton(name);
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        Varn::BoneHierarchyDef::BoneRef* base = hierarchy.AddRootBone("base", Varn::Math::Transform());
        Varn::BoneHierarchyDef::BoneRef* yaw = base->AddChildBone("turret_yaw", Varn::Math::Transform());
        Varn::Math::Transform pitchAt;
        pitchAt.position = Vec3(0.0f, 0.0f, pitchHeight);
        Varn::BoneHierarchyDef::BoneRef* pitch = yaw->AddChildBone("turret_pitch", pitchAt);
        Varn::Math::Transform muzzleAt;
        muzzleAt.position = Vec3(muzzle, 0.0f, 0.0f);
        pitch->AddChildBone("att_muzzle", muzzleAt);
        skeleton->SetHierarchy(hierarchy);
        return skeleton;
    }
    Varn::Entity Make(const char* blueprint, const Vec3& position)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity made = m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), at, 0);
        EXPECT_TRUE(made.IsValid()) << blueprint;
        return made;
    }
    // The core and the towers on the players' side, as the mission spawns
    // the one and the build mode builds the other.
    Varn::Entity MakeOurs(const char* blueprint, const Vec3& position)
    {
        const Varn::Entity made = Make(blueprint, position);
        Tarvik::NodeCompound(m_world.get(), made.id).SetTeam(2);
        return made;
    }
    // What the buggy's script does at its start.
    void StartGun(Varn::Entity buggy)
    {
        Tarvik::AimService(m_world.get()).StartAiming(buggy.id, "buggy_head");
        Tarvik::WeaponService(m_world.get()).StartShootOnAim(buggy.id, "buggy_gun");
    }
    Tarvik::TurretState* Head(Varn::Entity buggy)
    {
        return m_world->GetTurretManager()->GetTurretMemMgr().FindTurret(buggy.id,
                                                                         Varn::IdString("buggy_head"));
    }
    // Turrets aim, the skeletons take the turn, then the weapons fire, frame by
    // frame on the logic clock.
    void Frames(int count)
    {
        const float dt = 1.0f / 30.0f;
        Tarvik::TurretManager& turrets = *m_world->GetTurretManager();
        for (int i = 0; i < count; ++i)
        {
            m_now += dt;
            Tarvik::SetLogicTime(m_now);
            turrets.RebuildTargetOctrees();
            turrets.UpdateTurrets(dt);
            // The turned bones carry the muzzle, as the world's step poses them.
            m_world->RunEnginePass(Tarvik::World::EnginePass::SKELETON, dt);
            m_world->RunEnginePass(Tarvik::World::EnginePass::SKELETON_FINAL, dt);
            m_world->Update(dt);
        }
    }
    // The shot flown on along its heading, 0.8 a frame, its hits dealt,
    // until it is gone or the health record has fallen.
    void FlyShot(Varn::Entity shot, const Vec3& heading, const Tarvik::HealthInstance& health)
    {
        Varn::Node* node = m_world->GetNode(shot);
        const float before = health.m_health;
        const float dt = 1.0f / 30.0f;
        for (int i = 0; i < 60 && node != nullptr && m_world->IsEntityAlive(shot); ++i)
        {
            node->SetPosition(node->GetDerivedPosition() + heading * 0.8f);
            node->Update();
            m_world->GetAmmoManager()->Update(dt, dt, 0);
            m_world->GetHealthManager()->Update(dt, dt, 0);
            m_world->GetHealthManager()->Events(1);
            if (health.m_health < before)
                break;
        }
    }
    // The live entities made from the blueprint.
    std::vector<Varn::Entity> Named(const char* blueprint) const
    {
        return VarnTest::LiveEntitiesOf(*m_world, blueprint);
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Skeleton> m_skeleton;
    Varn::IntrusivePtr<Varn::Skeleton> m_carriage;
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    float m_now = 0.0f;
};

// What the enemies shoot at has a body where it stands: the towers, and the
// outpost's turrets, which it makes as its children.
TEST_F(EnemyFireTest, TowersAndTheOutpostsTurretsHaveABodyWhereTheyStand)
{
    const Varn::Entity tower = Make("towers/ground_basic", Vec3(30.0f, 8.0f, 0.0f));
    const Varn::Entity outpost = Make("sample_outpost", Vec3(-4.0f, 3.0f, 0.0f));
    Varn::Vector<Varn::Entity> owned;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(outpost, owned, true);
    ASSERT_EQ(2u, owned.size());
    std::vector<Varn::Entity> targets = {tower, owned[0], owned[1]};
    for (const Varn::Entity target : targets)
    {
        Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(target.id);
        ASSERT_NE(nullptr, body) << target.id;
        const Vec3 offset = body->GetPosition() - m_world->GetNode(target)->GetDerivedPosition();
        EXPECT_LT(offset.Length(), 0.01f) << target.id;
    }
}

TEST_F(EnemyFireTest, TheBuggysGunTakesATowerInItsReachBeforeTheCore)
{
    const Varn::Entity core = MakeOurs("units/alien/core", CORE);
    const Varn::Entity buggy = Make("units/ground/small_buggy", SPOT);
    StartGun(buggy);
    ASSERT_NE(nullptr, Head(buggy));
    Frames(10);
    EXPECT_EQ(static_cast<int32_t>(core.id), Head(buggy)->m_target);

    // The gun keeps a target for two seconds before its search may take
    // another (from its second frame on): the tower comes after that.
    const Varn::Entity tower = MakeOurs("towers/ground_basic", Vec3(30.0f, 8.0f, 0.0f));
    Frames(40);
    EXPECT_EQ(static_cast<int32_t>(core.id), Head(buggy)->m_target) << "kept for the target time";
    Frames(30);
    EXPECT_EQ(static_cast<int32_t>(tower.id), Head(buggy)->m_target);
}

TEST_F(EnemyFireTest, FromItsSpotTheBuggyFiresAtTheCoreAndItsShotHitsTheShield)
{
    const Varn::Entity core = MakeOurs("units/alien/core", CORE);
    const Varn::Entity buggy = Make("units/ground/small_buggy", SPOT);
    StartGun(buggy);
    // Time to turn its head onto the core, and for a shot.
    std::vector<Varn::Entity> shots;
    for (int i = 0; i < 120 && shots.empty(); ++i)
    {
        Frames(1);
        shots = Named("units/ammo/enemy_bolt");
    }
    ASSERT_EQ(1u, shots.size()) << "the gun fired no shot";
    EXPECT_EQ(static_cast<int32_t>(core.id), Head(buggy)->m_target);

    // The shot leaves the muzzle towards the core.
    Varn::Node* node = m_world->GetNode(shots[0]);
    ASSERT_NE(nullptr, node);
    Vec3 heading = node->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
    heading.Normalise();
    Vec3 towards = CORE - node->GetDerivedPosition();
    towards.Normalise();
    EXPECT_GT(heading.Dot(towards), 0.98f);

    // Flown on, it meets the shield round the core, which takes the hit.
    std::vector<Varn::Entity> shields = Named("units/alien/core_shield");
    ASSERT_EQ(1u, shields.size());
    const Tarvik::HealthInstance* shield = m_world->FindHealth(shields[0]);
    ASSERT_NE(nullptr, shield);
    const float before = shield->m_health;
    Tarvik::AmmoInstance* shot =
        static_cast<Tarvik::AmmoInstance*>(m_world->GetAmmoManager()->GetAmmo(shots[0].id));
    ASSERT_NE(nullptr, shot);
    FlyShot(shots[0], heading, *shield);
    EXPECT_FLOAT_EQ(before - 20.0f, shield->m_health);
}

// A tower the level places (its team its blueprint's), started as its script
// starts it, fires at a buggy standing in its reach, its body's centre a
// little below the ground, and its bolt hurts the buggy.
TEST_F(EnemyFireTest, ALevelsBasicTowerShootsABuggyStandingInItsReach)
{
    const Varn::Entity tower = Make("towers/ground_basic", Vec3(0.0f, 0.0f, 0.0f));
    const Vec3 at(14.0f, 6.0f, -0.2f);
    const Varn::Entity buggy = Make("units/ground/small_buggy", at);
    Tarvik::AimService(m_world.get()).StartAiming(tower.id, "basic_head");
    Tarvik::WeaponService(m_world.get()).StartShootInRange(tower.id, "basic_gun");
    // A shot fired once the turret has had a second and a half to turn
    // onto the buggy (it fires as soon as the buggy is in reach).
    Frames(45);
    const std::vector<Varn::Entity> early = Named("towers/ammo/basic_shot");
    std::vector<Varn::Entity> shots;
    for (int i = 0; i < 60 && shots.empty(); ++i)
    {
        Frames(1);
        for (const Varn::Entity shot : Named("towers/ammo/basic_shot"))
            if (std::find(early.begin(), early.end(), shot) == early.end())
                shots.push_back(shot);
    }
    ASSERT_FALSE(shots.empty()) << "the tower fired no shot";

    Varn::Node* node = m_world->GetNode(shots[0]);
    ASSERT_NE(nullptr, node);
    Vec3 heading = node->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
    heading.Normalise();
    const Tarvik::HealthInstance* health = m_world->FindHealth(buggy);
    ASSERT_NE(nullptr, health);
    const float before = health->m_health;
    FlyShot(shots[0], heading, *health);
    EXPECT_FLOAT_EQ(before - 20.0f, health->m_health);
}

// The artillery, started as its script starts it, lobs a shell at the core
// (the players' side, as the mission spawns it) of the type the core's
// armour looks for; within the armour's reach the armour shoots it: a ray
// from the core to the shell, which goes after a second.
TEST_F(EnemyFireTest, TheArtillerysShellIsDownedByTheCoresArmourWhoseRayThenGoes)
{
    const Varn::Entity core = MakeOurs("units/alien/core", CORE);
    const Varn::Entity artillery = Make("units/ground/artillery", Vec3(14.0f, 0.0f, 0.0f));
    Tarvik::AimService(m_world.get()).StartAiming(artillery.id, "artillery_head");
    Tarvik::WeaponService(m_world.get()).StartShootOnAim(artillery.id, "artillery_gun");
    std::vector<Varn::Entity> shells;
    for (int i = 0; i < 150 && shells.empty(); ++i)
    {
        Frames(1);
        shells = Named("units/ammo/enemy_shell");
    }
    ASSERT_EQ(1u, shells.size()) << "the artillery fired no shell";
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Tarvik::TypeComp* type = state->Get<Tarvik::TypeComp>(shells[0]);
    ASSERT_NE(nullptr, type);
    EXPECT_NE(0u, type->m_types & (uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString("shell"))));
    ASSERT_NE(nullptr, state->Get<Tarvik::TeamComp>(shells[0]));
    EXPECT_EQ(4u, state->Get<Tarvik::TeamComp>(shells[0])->m_team);

    // Come down within the armour's reach, the shell is shot at.
    Varn::Node* node = m_world->GetNode(shells[0]);
    ASSERT_NE(nullptr, node);
    node->SetPosition(CORE + Vec3(4.0f, 0.0f, 2.0f));
    node->Update();
    Tarvik::ActiveArmor* armour = dynamic_cast<Tarvik::ActiveArmor*>(
        m_world->GetBehaviourManager()->FindBehaviour(core.id, Varn::HashString("ActiveArmorDef")));
    ASSERT_NE(nullptr, armour);
    armour->Update(0.1f);
    armour->Update(0.1f);
    const std::vector<Varn::Entity> rays = Named("units/alien/core_armour_beam");
    ASSERT_EQ(1u, rays.size()) << "the armour did not shoot";
    ASSERT_NE(nullptr, m_world->GetNode(rays[0]));
    EXPECT_NEAR(std::sqrt(20.0f) * 0.25f, m_world->GetNode(rays[0])->GetScale().x, 0.01f);

    // A second on, the ray is gone.
    for (int i = 0; i < 12; ++i)
        m_world->GetLifeTimeManager()->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(Named("units/alien/core_armour_beam").empty()) << "the armour's ray stays";
}

// The siege artillery reaches 16 units (the data's ranges are quarters of
// what they read): a tower 21.5 away, as the story's laser tower stands
// from the artillery's spawn, is out of its reach and never shelled; one 12
// away is taken in range. Each case stands 100 units from the others.
TEST_F(EnemyFireTest, TheSiegeArtilleryTakesNoTowerBeyondSixteenUnits)
{
    struct Case
    {
        const char* what;
        Vec3 tower;
        bool inRange;
    };
    const Case cases[] = {
        {"a tower 21.5 away", Vec3(-20.0f, -7.8f, 0.0f), false},
        {"a tower 17 away", Vec3(0.0f, 17.0f, 0.0f), false},
        {"a tower 12 away", Vec3(12.0f, 0.0f, 0.0f), true},
    };
    struct Placed
    {
        Varn::Entity tower;
        const Tarvik::TurretState* head;
    };
    std::vector<Placed> placed;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Vec3 at(100.0f * static_cast<float>(i), 0.0f, 0.0f);
        const Varn::Entity tower = MakeOurs("towers/ground_basic", at + cases[i].tower);
        const Varn::Entity artillery = Make("units/ground/siege_artillery", at);
        Tarvik::AimService(m_world.get()).StartAiming(artillery.id, "artillery_head");
        placed.push_back({tower, m_world->GetTurretManager()->GetTurretMemMgr().FindTurret(
                                     artillery.id, Varn::IdString("artillery_head"))});
        ASSERT_NE(nullptr, placed.back().head) << cases[i].what;
    }
    std::vector<bool> inRange(std::size(cases), false);
    for (int frame = 0; frame < 60; ++frame)
    {
        Frames(1);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const Tarvik::TurretState& head = *placed[i].head;
            if (head.m_target == static_cast<int32_t>(placed[i].tower.id) &&
                (head.m_lastStatus == static_cast<int32_t>(Tarvik::TurretState::STATUS_IN_RANGE) ||
                 head.m_lastStatus == static_cast<int32_t>(Tarvik::TurretState::STATUS_ON_AIM)))
                inRange[i] = true;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].inRange, inRange[i]) << cases[i].what;
}
} // namespace
