// labels: unit
// The offensive drone beside its player's ship: its set-up on the first owned
// step, its orbit and bob, its swing towards the turret's target, its fading
// in build mode, and what it does without its weapon or its ship.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/OffensiveDroneBehaviour.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"

#include "varn/entity/NodeMemMgr.h"

#include <cmath>

namespace
{
const char* const DRONE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "hull"
	HealthComp
	{
		health "100"
		max_health "100"
	}
}
EntityBlueprint
{
	name "drone"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "OffensiveDroneBehaviourDef"
			{
				distance "3"
				turret "drone_head"
				weapon "drone_gun"
			}
		}
	}
	WeaponComp
	{
		Weapons
		{
			Weapon
			{
				name "drone_gun"
				weapon_definition "ProjectileWeaponDef"
				{
					ammo_blueprint "drone_shot"
				}
				weapon_controller "TurretWeaponController"
				{
					turret "drone_head"
				}
			}
		}
	}
	TurretComp
	{
		Turrets
		{
			Turret
			{
				name "drone_head"
				target "unit"
			}
		}
	}
}
EntityBlueprint
{
	name "unarmed_drone"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "OffensiveDroneBehaviourDef"
			{
				turret "drone_head"
				weapon "drone_gun"
			}
		}
	}
}
EntityBlueprint
{
	name "drone_shot"
}
EntityBlueprint
{
	name "target_dummy"
}
)";

using Vec3 = Varn::Math::Vector3<float>;

class DroneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), DRONE_BLUEPRINTS));
        m_world = m_maker.Make();
        Varn::User user;
        user.id = "pilot";
        user.name = "pilot";
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        controller->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(m_world.get(), Spawn("hull", SHIP).id, false)));
        m_ship = controller->GetSpaceshipCompound();
        ASSERT_NE(nullptr, m_ship);
        ASSERT_FALSE(m_ship->IsDead());
    }

    Varn::Entity Spawn(const char* blueprint, const Vec3& at = Vec3::ZERO)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(VarnTest::Hash(blueprint), transform, 0);
    }

    Tarvik::OffensiveDroneBehaviour* Drone(Varn::Entity entity) const
    {
        return dynamic_cast<Tarvik::OffensiveDroneBehaviour*>(m_world->GetBehaviourManager()->FindBehaviour(
            entity.id, Varn::HashString("OffensiveDroneBehaviourDef")));
    }

    // An owned drone after its first step.
    Tarvik::OffensiveDroneBehaviour* OwnedDrone(Varn::Entity& entity)
    {
        entity = Spawn("drone", Vec3(-50, -50, 0));
        Tarvik::OffensiveDroneBehaviour* drone = Drone(entity);
        EXPECT_NE(nullptr, drone);
        if (drone == nullptr)
            return nullptr;
        drone->SetOwner(m_ship->GetEntityId(), m_ship);
        drone->Update(0.1f);
        return drone;
    }

    Vec3 Offset(Varn::Entity drone) const
    {
        return m_world->GetNode(drone)->GetDerivedPosition() - SHIP;
    }

    static float Heading(const Vec3& offset) { return std::atan2(offset.y, offset.x) * 180.0f / 3.1415927f; }

    static float AngleBetween(float a, float b)
    {
        float d = std::fmod(b - a + 720.0f, 360.0f);
        return d > 180.0f ? d - 360.0f : d;
    }

    // Puts the ship into build mode (or back into the fighter) at once.
    void SetShipState(uint32_t state)
    {
        ASSERT_TRUE(m_ship->SetState(state, 0.0f));
        // Entering, idling, leaving and the next entering take a step each.
        for (int step = 0; step < 10 && m_ship->GetCurrentStateId() != state; ++step)
            m_ship->GetStateMachine()->Update(0.0f, nullptr);
        ASSERT_EQ(state, m_ship->GetCurrentStateId());
    }

    const Vec3 SHIP{10.0f, 20.0f, 2.0f};
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::SpaceshipCompound* m_ship = nullptr;
};

TEST_F(DroneTest, AnUnownedDroneWaitsAndTheShipHandsItsDroneItself)
{
    const Varn::Entity waiting = Spawn("drone", Vec3(1, 2, 3));
    Tarvik::OffensiveDroneBehaviour* drone = Drone(waiting);
    ASSERT_NE(nullptr, drone);
    EXPECT_EQ(3.0f, drone->m_distance) << "copied at start";
    drone->Update(1.0f);
    EXPECT_FALSE(drone->IsInitialised());
    EXPECT_EQ(Vec3(1, 2, 3), m_world->GetNode(waiting)->GetDerivedPosition());

    Tarvik::OffensiveDrone reward;
    reward.blueprint = Varn::IdString("drone");
    m_ship->SpawnDrone(reward);
    const auto& lists = m_world->GetBehaviourManager()->GetTypeLists();
    const auto drones = lists.find(Varn::GetTypeId<Tarvik::OffensiveDroneBehaviour>());
    ASSERT_NE(lists.end(), drones);
    ASSERT_EQ(2u, drones->second.size());
    bool owned = false;
    for (const auto& behaviour : drones->second)
        owned |= static_cast<Tarvik::OffensiveDroneBehaviour*>(behaviour.get())->GetOwner() == m_ship->GetEntityId();
    EXPECT_TRUE(owned);
}

TEST_F(DroneTest, TheFirstOwnedStepArmsTheDroneAndItCirclesAtRadiusEightOnceInFourSeconds)
{
    Varn::Entity entity;
    Tarvik::OffensiveDroneBehaviour* drone = OwnedDrone(entity);
    ASSERT_NE(nullptr, drone);
    ASSERT_TRUE(drone->IsInitialised());
    ASSERT_NE(nullptr, drone->GetTurret());
    ASSERT_NE(nullptr, drone->GetWeapon());
    EXPECT_EQ(Tarvik::TurretState::MODE_AIMING, drone->GetTurret()->m_mode);
    EXPECT_EQ(-1, drone->GetTurret()->m_target);
    EXPECT_TRUE(drone->GetWeapon()->IsFiring());
    EXPECT_EQ(Tarvik::SHOOT_IN_RANGE, drone->GetWeapon()->GetShootMode());
    // Asked to fire, not only switched on: the weapon's next step fires.
    EXPECT_EQ(Tarvik::WeaponInstance::MODE_FIRE, drone->GetWeapon()->GetRequestedMode());
    EXPECT_EQ(Vec3(0.25f, 0.25f, 0.25f), m_world->GetNode(entity)->GetScale());

    // Radius 8 whatever the distance, bobbing by sin(phase).
    const Vec3 first = Offset(entity);
    EXPECT_NEAR(8.0f, std::hypot(first.x, first.y), 1e-3f);
    EXPECT_NEAR(std::sin(drone->m_phase), first.z, 1e-4f);

    for (int step = 0; step < 10; ++step)
        drone->Update(0.1f);
    EXPECT_NEAR(90.0f, AngleBetween(Heading(first), Heading(Offset(entity))), 0.05f) << "a quarter turn a second";
    for (int step = 0; step < 30; ++step)
        drone->Update(0.1f);
    const Vec3 turned = Offset(entity);
    EXPECT_NEAR(0.0f, AngleBetween(Heading(first), Heading(turned)), 0.05f) << "round in four seconds";
    EXPECT_NEAR(8.0f, std::hypot(turned.x, turned.y), 1e-3f);
    EXPECT_NEAR(std::sin(drone->m_phase), turned.z, 1e-4f);
    EXPECT_LE(std::fabs(turned.z), 1.0f);
}

TEST_F(DroneTest, TheOrbitSwingsTowardsTheTurretsTarget)
{
    Varn::Entity entity;
    Tarvik::OffensiveDroneBehaviour* drone = OwnedDrone(entity);
    ASSERT_NE(nullptr, drone);
    const Varn::Entity target = Spawn("target_dummy", SHIP + Vec3(0, 50, 0));
    drone->GetTurret()->m_target = static_cast<int32_t>(target.id);
    for (int step = 0; step < 40; ++step)
        drone->Update(0.1f);
    EXPECT_NEAR(90.0f, Heading(Offset(entity)), 1.0f) << "the drone waits on the target's side";

    // A target that is gone leaves the drone circling again.
    m_world->DestroyEntity(target);
    const float before = Heading(Offset(entity));
    drone->Update(0.5f);
    EXPECT_NEAR(45.0f, AngleBetween(before, Heading(Offset(entity))), 0.5f);
}

TEST_F(DroneTest, BuildModeStopsTheWeaponAndDissolvesTheDroneInASecond)
{
    Varn::Entity entity;
    Tarvik::OffensiveDroneBehaviour* drone = OwnedDrone(entity);
    ASSERT_NE(nullptr, drone);
    Tarvik::WeaponInstance* weapon = drone->GetWeapon();
    ASSERT_NE(nullptr, weapon);

    SetShipState(Tarvik::SHIP_STATE_GHOST1);
    drone->Update(0.5f);
    EXPECT_FALSE(weapon->IsFiring());
    EXPECT_FLOAT_EQ(0.5f, drone->GetDissolve());
    drone->Update(0.5f);
    EXPECT_FLOAT_EQ(1.0f, drone->GetDissolve()) << "gone after one second of build mode";
    drone->Update(0.5f);
    EXPECT_FLOAT_EQ(1.0f, drone->GetDissolve());

    // Fighting again: firing restarts first, then the drone fades back in.
    SetShipState(Tarvik::SHIP_STATE_FIGHT1);
    drone->Update(0.25f);
    EXPECT_TRUE(weapon->IsFiring());
    EXPECT_FLOAT_EQ(1.0f, drone->GetDissolve());
    drone->Update(0.25f);
    EXPECT_FLOAT_EQ(0.75f, drone->GetDissolve());
    for (int step = 0; step < 5; ++step)
        drone->Update(0.25f);
    EXPECT_FLOAT_EQ(0.0f, drone->GetDissolve());
}

TEST_F(DroneTest, ADroneWithoutWeaponOrWithoutItsShipStaysIdle)
{
    const Varn::Entity unarmed = Spawn("unarmed_drone", Vec3(1, 2, 3));
    Tarvik::OffensiveDroneBehaviour* idle = Drone(unarmed);
    ASSERT_NE(nullptr, idle);
    idle->SetOwner(m_ship->GetEntityId(), m_ship);
    for (int step = 0; step < 5; ++step)
        idle->Update(0.1f);
    EXPECT_EQ(nullptr, idle->GetWeapon());
    EXPECT_EQ(Vec3(1, 2, 3), m_world->GetNode(unarmed)->GetDerivedPosition()) << "stopped, not moved";

    // Once the ship's entity is gone the drone does not ask the ship again:
    // it stops firing and fades out.
    Varn::Entity entity;
    Tarvik::OffensiveDroneBehaviour* drone = OwnedDrone(entity);
    ASSERT_NE(nullptr, drone);
    m_world->DestroyEntity(Varn::Entity(m_ship->GetEntityId()));
    drone->Update(0.4f);
    EXPECT_FALSE(drone->GetWeapon()->IsFiring());
    EXPECT_FLOAT_EQ(0.4f, drone->GetDissolve());
}
} // namespace
