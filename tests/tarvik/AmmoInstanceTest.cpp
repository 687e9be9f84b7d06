// labels: unit
// Shots in a game world: what their launch does per kind (the projectile's
// spread, the missile's swarm path), and how the ammunition manager flies
// them with its batched physics queries into the units they hit.
#include "support/LogCapture.h"
#include "tarvik/AmmoSceneSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>
#include <set>
#include <utility>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;
using Tarvik::AmmoInstance;
using Tarvik::AmmoManager;

const char* const AMMO_BLUEPRINTS = R"(
EntityBlueprint
{
	name "shot"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			DamagePattern
			{
				Damage
				{
					value "30"
				}
				TimeDamage
				{
					value "1"
					duration "5"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "piercer"
	AmmoComp
	{
		damage "100"
		definition "ProjectileAmmoDef"
		{
			distribution "dissipation"
			DamagePattern
			{
				Damage
				{
					value "100"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "spread"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			angle_dispersion "10"
		}
	}
}
EntityBlueprint
{
	name "swarm"
	MovementComp
	{
	}
	AmmoComp
	{
		definition "MissileAmmoDef"
		{
			SwarmPattern
			{
				initial "300"
				interval "300"
				handle_power "0"
			}
		}
	}
}
EntityBlueprint
{
	name "far_swarm"
	MovementComp
	{
	}
	AmmoComp
	{
		definition "MissileAmmoDef"
		{
			SwarmPattern
			{
				initial "350"
				interval "400"
			}
		}
	}
}
EntityBlueprint
{
	name "homing"
	MovementComp
	{
	}
	AmmoComp
	{
		definition "MissileAmmoDef"
		{
		}
	}
}
EntityBlueprint
{
	name "zap_pass"
	AmmoComp
	{
		definition "InstantAmmoDef"
		{
			friendly_fire "pass"
			DamagePattern
			{
				Damage
				{
					value "10"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "zap_collide"
	AmmoComp
	{
		definition "InstantAmmoDef"
		{
			DamagePattern
			{
				Damage
				{
					value "10"
				}
			}
		}
	}
}
)";

class AmmoInstanceTest : public VarnTest::AmmoScene
{
protected:
    AmmoInstanceTest() : AmmoScene(AMMO_BLUEPRINTS) {}
    void PrepareDefinitions() override
    {
        // Every group the bodies of the test are in.
        for (const char* name : {"shot", "piercer"})
            Definition(name).m_collision3d = 0xFFFFFFFFu;
    }

    Tarvik::MovementComp& Movement(const AmmoInstance& shot)
    {
        return *m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(shot.GetEntity()));
    }
};

TEST_F(AmmoInstanceTest, ASwarmWhoseFirstDistanceReachesTheEndHasAnEmptyPathAndNoSwarmHomes)
{
    const uint32_t before = AmmoInstance::GetSwarmCounter();
    AmmoInstance& far = Spawn("far_swarm");
    Movement(far).m_targetEntity = 7;
    far.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
    EXPECT_TRUE(Movement(far).m_pathPoints.empty());
    EXPECT_EQ(Tarvik::MovementComp::MOVE_PATH_FOLLOW, Movement(far).m_types);
    EXPECT_EQ(-1, Movement(far).m_targetEntity);
    // The path was started, no segment was.
    EXPECT_EQ(before + 1, AmmoInstance::GetSwarmCounter());

    AmmoInstance& homing = Spawn("homing");
    homing.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
    EXPECT_EQ(Tarvik::MovementComp::MOVE_HOMING, Movement(homing).m_types);
    EXPECT_TRUE(Movement(homing).m_pathPoints.empty());
}

TEST_F(AmmoInstanceTest, FiveMissilesOfOneSegmentFanOutToTheFivePointsOfTheStar)
{
    Tarvik::SwarmPattern& swarm = *static_cast<Tarvik::MissileAmmoDef&>(Definition("swarm")).m_swarmPattern;
    swarm.m_dispersion = Varn::Math::Vector2<float>(10.0f, 10.0f);
    std::set<std::pair<int, int>> corners;
    for (int i = 0; i < 5; ++i)
    {
        const uint32_t before = AmmoInstance::GetSwarmCounter();
        AmmoInstance& missile = Spawn("swarm");
        missile.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
        const Varn::Vector<Tarvik::PathPoint>& path = Movement(missile).m_pathPoints;
        // One segment (at 300, then at least 300 more), sampled
        // at 0.05 steps up to 0.95.
        ASSERT_EQ(19u, path.size());
        EXPECT_EQ(before + 2, AmmoInstance::GetSwarmCounter());
        EXPECT_EQ(Tarvik::PathPoint::KIND_SAMPLED, path.back().m_kind);
        const Vec3 last = path.back().m_position;
        EXPECT_GT(last.x, 250.0f);
        // The side and up signs of the offset: (+,+), (-,-), (+,-), (-,+), (0,-).
        const auto sign = [](float v) { return std::fabs(v) < 1e-4f ? 0 : (v > 0.0f ? 1 : -1); };
        corners.insert({sign(last.y), sign(last.z)});
    }
    EXPECT_EQ(5u, corners.size());
}

TEST_F(AmmoInstanceTest, ASwarmIntervalThatIsNotPositiveIsRefusedAtLoadAndNeverLoopsALaunch)
{
    const char* const text =
        "definition \"MissileAmmoDef\"\n{\n\tSwarmPattern\n\t{\n\t\tinterval \"0\"\n\t}\n}\n";
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, text);
    stream.Seek(0, 0);
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Tarvik::AmmoDef>();
    Varn::IntrusivePtr<Tarvik::AmmoDef> read;
    LogCapture logs;
    {
        Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
        EXPECT_FALSE(reader
                         .SerializeValue(type, type->m_fields, "definition", &read,
                                         Varn::HoldingKind::INTRUSIVE_PTR, false)
                         .m_ok);
    }
    EXPECT_NE(std::string::npos, logs.Take().find("\"interval\" must be above 0"));

    // A pattern made in code: no step, or a step too small to move the
    // distance, still ends.
    Tarvik::SwarmPattern& swarm = *static_cast<Tarvik::MissileAmmoDef&>(Definition("swarm")).m_swarmPattern;
    for (const float interval : {0.0f, -5.0f, 1e-30f})
    {
        swarm.m_interval = interval;
        swarm.m_initial = 10.0f;
        AmmoInstance& missile = Spawn("swarm");
        missile.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
        EXPECT_LE(Movement(missile).m_pathPoints.size(), 256u * 19u) << interval;
    }
}

TEST_F(AmmoInstanceTest, AProjectileSpreadStaysWithinItsDispersionAndNoneKeepsItsHeading)
{
    float lowest[2] = {0.0f, 0.0f};
    float highest[2] = {0.0f, 0.0f};
    for (int i = 0; i < 300; ++i)
    {
        AmmoInstance& shot = Spawn("spread");
        shot.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
        const Quat q = m_world->GetNode(Varn::Entity(shot.GetEntity()))->GetOrientation();
        // Identity times (about Y by a1) times (about Z by a2).
        const float angles[2] = {2.0f * std::atan2(q.y, q.w) * 57.29578f,
                                 2.0f * std::atan2(q.z, q.w) * 57.29578f};
        for (int a = 0; a < 2; ++a)
        {
            ASSERT_GE(angles[a], -10.0f - 1e-3f);
            ASSERT_LT(angles[a], 10.0f);
            lowest[a] = std::min(lowest[a], angles[a]);
            highest[a] = std::max(highest[a], angles[a]);
        }
    }
    for (int a = 0; a < 2; ++a)
    {
        EXPECT_LT(lowest[a], -8.0f);
        EXPECT_GT(highest[a], 8.0f);
    }
    AmmoInstance& straight = Spawn("shot");
    straight.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
    EXPECT_EQ(Quat(), m_world->GetNode(Varn::Entity(straight.GetEntity()))->GetOrientation());
}

TEST_F(AmmoInstanceTest, AShotFlownIntoAUnitDealsItsDamageCreditedToItsOwnerAndStops)
{
    const Varn::Entity enemy = Unit(Vec3(15, 0, 0), 4, 100.0f);
    AmmoInstance& shot = Spawn("shot");
    Varn::IntrusivePtr<Tarvik::DamageOwner> owner(
        new Tarvik::DamageOwner(7, Varn::IdString("plasma"), 1, Varn::Entity::INVALID_ID));
    shot.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, owner);
    EXPECT_EQ(owner.get(), shot.GetOwner());

    // The first frame's move ends short of the unit, but the query looks twice as far.
    FlyTo(shot, Vec3(8, 0, 0));
    // The hit, and the first step of its burn.
    EXPECT_NEAR(70.0f, Health(enemy), 0.1f);
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(shot.GetEntity())));
    // The damage over time runs on, credited to the shot's owner.
    bool credited = false;
    for (const Tarvik::DamageInstance* record : m_world->GetHealthMemMgr()->GetPendingDamage())
        credited = credited || (record->m_target == enemy && record->m_owner.get() == owner.get());
    EXPECT_TRUE(credited);
}

TEST_F(AmmoInstanceTest, ADissipatingShotPassesThroughWhatItCanKillAndStopsWhereItCannot)
{
    struct Case
    {
        float health;
        bool flies;
        float left;
    };
    // 100 damage: a unit of 30 takes it all and 70 go on; one of 150 stops it.
    const Case cases[] = {{30.0f, true, 70.0f}, {150.0f, false, -50.0f}};
    float y = 0.0f;
    for (const Case& c : cases)
    {
        y += 20.0f;
        const Varn::Entity unit = Unit(Vec3(10, y, 0), 4, c.health);
        AmmoInstance& shot = Spawn("piercer", Vec3(0, y, 0));
        shot.Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
        ASSERT_FLOAT_EQ(100.0f, shot.GetDamage());
        FlyTo(shot, Vec3(6, y, 0));
        EXPECT_FLOAT_EQ(std::max(0.0f, c.health - 100.0f), Health(unit)) << c.health;
        EXPECT_EQ(c.flies, m_world->IsEntityAlive(Varn::Entity(shot.GetEntity()))) << c.health;
        EXPECT_FLOAT_EQ(c.left, shot.GetDamage()) << c.health;
    }
}

TEST_F(AmmoInstanceTest, AnInstantShotDamagesAlongItsLineUntilAFriendItMayNotPassThrough)
{
    struct Case
    {
        const char* blueprint;
        float behindFriend;
    };
    // A friend stops a shot that passes friends by; one that collides hits
    // the friend without harming it and goes on.
    const Case cases[] = {{"zap_pass", 100.0f}, {"zap_collide", 90.0f}};
    float y = 0.0f;
    for (const Case& c : cases)
    {
        y += 20.0f;
        const Varn::Entity first = Unit(Vec3(5, y, 0), 4, 100.0f);
        const Varn::Entity friendly = Unit(Vec3(10, y, 0), 2, 100.0f);
        const Varn::Entity behind = Unit(Vec3(15, y, 0), 4, 100.0f);
        AmmoInstance& shot = Spawn(c.blueprint, Vec3(0, y, 0));
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(Varn::Entity(shot.GetEntity()))->m_team = 2;
        Varn::PhysicsRayHit rays[3];
        Varn::Vector<AmmoManager::AmmoHit> hits;
        const Varn::Entity targets[3] = {first, friendly, behind};
        for (int i = 0; i < 3; ++i)
        {
            rays[i].m_distance = 5.0f * static_cast<float>(i + 1) - 1.0f;
            rays[i].m_position = Vec3(rays[i].m_distance, y, 0);
            rays[i].m_normal = Vec3(-1, 0, 0);
            AmmoManager::AmmoHit hit;
            hit.m_entity = targets[i].id;
            hit.m_distance = rays[i].m_distance;
            hit.m_instance = &shot;
            hit.m_hit = &rays[i];
            hits.push_back(hit);
        }
        m_ammo->ProcessInstantHits(shot.GetEntity(), hits);
        // The damage step deals the hits.
        m_world->GetHealthManager()->Update(1.0f / 30.0f, 1.0f / 30.0f, 0);
        EXPECT_FLOAT_EQ(90.0f, Health(first)) << c.blueprint;
        EXPECT_FLOAT_EQ(100.0f, Health(friendly)) << c.blueprint;
        EXPECT_FLOAT_EQ(c.behindFriend, Health(behind)) << c.blueprint;
        EXPECT_TRUE(m_world->IsEntityAlive(Varn::Entity(shot.GetEntity()))) << c.blueprint;
    }
}

TEST_F(AmmoInstanceTest, AHitStandsToTheShotByHealthShieldTeamAndType)
{
    const auto typeBit = [](const char* name)
    { return uint64_t(1) << (Tarvik::TypeIds::GetId(Varn::UtfString(name)) & 63u); };
    const auto bare = [this](uint64_t types)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (types != 0)
            m_world->GetEntitiesState()->GetOrAdd<Tarvik::TypeComp>(entity)->m_types = types;
        return entity;
    };
    const auto shielded = [this](Varn::Entity unit)
    {
        m_world->GetHealthManager()->GetHealth(unit.id)->SetFlag(Tarvik::HealthInstance::FLAG_SHIELD);
        return unit;
    };
    AmmoInstance& shot = Spawn("shot");
    m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(Varn::Entity(shot.GetEntity()))->m_team = 2;
    Varn::Entity teamless = Unit(Vec3(0, 40, 0), 2, 10.0f);
    m_world->GetEntitiesState()->RemoveComponent(teamless,
                                                 Varn::EntitiesState::TypeIndexOf<Tarvik::TeamComp>());
    const Varn::Entity gone = bare(0);
    m_world->DestroyEntity(gone);

    const struct
    {
        Varn::Entity hit;
        AmmoManager::HitRelation relation;
    } cases[] = {
        {Varn::Entity(), AmmoManager::HIT_INVALID},
        {gone, AmmoManager::HIT_INVALID},
        {bare(0), AmmoManager::HIT_WORLD},
        {bare(typeBit("wreck")), AmmoManager::HIT_NEUTRAL},
        {bare(typeBit("water")), AmmoManager::HIT_WATER},
        {Unit(Vec3(0, 10, 0), 2 | 4, 10.0f), AmmoManager::HIT_FRIENDLY},
        {Unit(Vec3(0, 20, 0), 4, 10.0f), AmmoManager::HIT_ENEMY},
        {teamless, AmmoManager::HIT_NEUTRAL},
        {shielded(Unit(Vec3(0, 30, 0), 4, 10.0f)), AmmoManager::HIT_ENEMY_SHIELD},
        {shielded(Unit(Vec3(0, 50, 0), 2, 10.0f)), AmmoManager::HIT_FRIENDLY_SHIELD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.relation, AmmoManager::GetHitRelation(shot.GetEntity(), c.hit.id, *m_world)) << c.hit.id;
}

TEST_F(AmmoInstanceTest, TheBatchesHoldTheirCapacitiesAndAShotPastThemIsAnOverflow)
{
    const struct
    {
        uint32_t batch;
        uint32_t capacity;
        bool sweep;
    } batches[] = {{AmmoManager::BATCH_SINGLE_RAYCASTS, 2200, false},
                   {AmmoManager::BATCH_SINGLE_SWEEPS, 500, true},
                   {AmmoManager::BATCH_FLAME_SWEEPS, 500, true},
                   {AmmoManager::BATCH_MULTI_RAYCASTS, 500, false},
                   {AmmoManager::BATCH_MULTI_SWEEPS, 500, true}};
    Varn::PhysicsSphereShape sphere;
    sphere.m_r = 0.5f;
    const Varn::PhysicsFilterData filter;
    for (const auto& b : batches)
    {
        Varn::PhysicsBatchQuery& batch = *m_ammo->GetBatch(b.batch);
        const auto add = [&]()
        {
            return b.sweep
                       ? batch.AddSweep(sphere, Vec3::ZERO, Quat(), Vec3(1, 0, 0), 1.0f, 1, filter, nullptr)
                       : batch.AddRaycast(Vec3::ZERO, Vec3(1, 0, 0), 1.0f, 1, filter, nullptr);
        };
        for (uint32_t i = 0; i < b.capacity; ++i)
            ASSERT_TRUE(add()) << b.batch << " " << i;
        EXPECT_FALSE(add()) << b.batch;
        batch.Execute();
    }

    // One shot more than the ray batch takes, all moving this frame.
    Varn::Vector<AmmoInstance*> shots;
    for (int i = 0; i < 2201; ++i)
    {
        AmmoInstance& shot = Spawn("shot", Vec3(0, 0, 100.0f + static_cast<float>(i)));
        shot.SetLastPosition(Vec3(-1, 0, 100.0f + static_cast<float>(i)));
        shots.push_back(&shot);
    }
    LogCapture logs;
    m_ammo->Update(1.0f / 30.0f, 1.0f / 30.0f, 0);
    EXPECT_EQ(1u, m_ammo->GetOverflowCount());
    EXPECT_NE(std::string::npos, logs.Take().find("the single raycasts batch overflowed, 1 queries dropped"));
}
} // namespace
