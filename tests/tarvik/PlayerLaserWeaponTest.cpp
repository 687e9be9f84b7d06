// labels: unit
// The player's laser in a game world: its charge waits for the cooldown all
// lasers share, places the gravity hole, the beam down to the ground and
// the marker on the ground at the player's aim the first frame after it,
// and its release hands the hole to its behaviour.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GravityHole.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/PlayerLaserWeaponInstance.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const char* const LASER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "laser_hole"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GravityHoleDef"
			{
				tornado_lifetime "2"
			}
		}
	}
}
EntityBlueprint
{
	name "laser_plain_hole"
}
EntityBlueprint
{
	name "laser_beam"
}
EntityBlueprint
{
	name "laser_marker"
}
EntityBlueprint
{
	name "laser_ship"
}
EntityBlueprint
{
	name "laser_floor"
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "world"
				type "static"
				Shapes
				{
					PhysicsShape "PhysicsBoxShape"
					{
						x "100"
						y "100"
						z "1"
					}
				}
			}
		}
	}
}
)";

// A world with a floor, one pilot whose ship flies 10 units above it and
// whose camera looks straight down from 60 units, and the ship's laser.
struct LaserRig
{
    explicit LaserRig(const char* holeBlueprint)
    {
        // The floor's shape type must be known before its blueprint is read.
        Varn::RegisterEntityTypes();
        EXPECT_TRUE(VarnTest::LoadBlueprintText(*maker.GetBlueprints(), LASER_BLUEPRINTS));
        world = maker.Make();
        Tarvik::SetLogicTime(0.0f);
        // Queries never report the shapes of entity 0.
        world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::Math::Transform floorAt;
        floorAt.position = Varn::Math::Vector3<float>(0.0f, 0.0f, -1.0f);
        world->CreateRootEntityFromBlueprint(Varn::HashString("laser_floor"), floorAt, 0);

        camera = world->CreateRootNodeEntity(Varn::Math::Transform());
        world->GetNode(camera)->SetPosition(Varn::Math::Vector3<float>(0.0f, 0.0f, 60.0f));
        world->GetNode(camera)->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy = world->GetGraphicsProxyManager()->CreateCameraProxy(camera, "camera_0");
        if (proxy != nullptr)
            proxy->Update();

        Varn::Math::Transform shipAt;
        shipAt.position = Varn::Math::Vector3<float>(0.0f, 0.0f, 10.0f);
        ship = world->CreateRootEntityFromBlueprint(Varn::HashString("laser_ship"), shipAt, 0);
        Varn::User user;
        user.id = "laser_pilot";
        user.name = "laser_pilot";
        player = world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        controller->SetCameraEntity(camera);
        controller->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(world.get(), ship.id, false)));
        controller->GetSpaceshipCompound()->SetPosition(shipAt.position);

        Varn::IntrusivePtr<Tarvik::PlayerLaserWeaponDef> definition(new Tarvik::PlayerLaserWeaponDef());
        definition->m_gravityHoleBlueprint = Varn::IdString(holeBlueprint);
        definition->m_laserEffect = Varn::IdString("laser_beam");
        definition->m_markerEffect = Varn::IdString("laser_marker");
        record = new Tarvik::Weapon();
        record->m_name = "laser";
        record->m_definition = definition;
        laser = new Tarvik::PlayerLaserWeaponInstance(world->GetWeaponManager(), ship.id, record.get(), controller);
        laser->StartFiring();
    }
    ~LaserRig()
    {
        laser = nullptr;
        world = nullptr;
    }

    void Step(float now, Tarvik::WeaponInstance::Mode mode)
    {
        Tarvik::SetLogicTime(now);
        laser->SetRequestedMode(mode);
        laser->Update(0.1f);
    }

    Varn::Math::Vector3<float> At(uint32_t entity) const
    {
        return world->GetNode(Varn::Entity(entity))->UpdateAndGetDerivedPosition();
    }

    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::Entity camera;
    Varn::Entity ship;
    Tarvik::Player* player = nullptr;
    Varn::IntrusivePtr<Tarvik::Weapon> record;
    Varn::IntrusivePtr<Tarvik::PlayerLaserWeaponInstance> laser;
};

TEST(PlayerSpecialWeaponTest, TheLaserPlacesItsHoleTheFirstFrameAfterTheCooldownAndReleasesItToItsBehaviour)
{
    LaserRig rig("laser_hole");
    Tarvik::PlayerLaserWeaponInstance::SetSharedCooldown(0.0f, 1.0f);
    EXPECT_FALSE(rig.laser->CanCharge());

    rig.Step(0.5f, Tarvik::WeaponInstance::MODE_CHARGE);
    EXPECT_TRUE(rig.laser->IsCharging());
    EXPECT_EQ(Varn::Entity::INVALID_ID, rig.laser->GetGravityHole()) << "the cooldown still runs";

    rig.Step(1.0f, Tarvik::WeaponInstance::MODE_CHARGE);
    ASSERT_NE(Varn::Entity::INVALID_ID, rig.laser->GetGravityHole());
    ASSERT_NE(Varn::Entity::INVALID_ID, rig.laser->GetBeam());
    ASSERT_NE(Varn::Entity::INVALID_ID, rig.laser->GetMarker());
    EXPECT_TRUE(rig.laser->IsChargeReady());
    EXPECT_TRUE(rig.laser->CanCharge()) << "held while the hole is held";

    // Placed in that same frame: the marker on the floor, the hole half way
    // up to the ship's height, the beam reaching down from the hole.
    const Varn::Math::Vector3<float> hole = rig.At(rig.laser->GetGravityHole());
    const Varn::Math::Vector3<float> marker = rig.At(rig.laser->GetMarker());
    const float floor = marker.z - 0.3f;
    EXPECT_NEAR(0.0f, floor, 0.51f);
    EXPECT_NEAR((10.0f + floor) / 2.0f, hole.z, 1e-4f);
    EXPECT_NEAR(hole.x, marker.x, 1e-4f);
    EXPECT_NEAR(hole.y, marker.y, 1e-4f);
    EXPECT_GT(hole.x, 0.0f) << "ahead of a ship facing along X";
    const Varn::Node* beam = rig.world->GetNode(Varn::Entity(rig.laser->GetBeam()));
    EXPECT_NEAR(hole.z - floor, beam->GetScale().x, 1e-4f);

    // The release: the hole stays with its behaviour, which hears who fired.
    const Varn::Entity held(rig.laser->GetGravityHole());
    const Varn::Entity beamEntity(rig.laser->GetBeam());
    rig.Step(1.1f, Tarvik::WeaponInstance::MODE_IDLE);
    EXPECT_EQ(Varn::Entity::INVALID_ID, rig.laser->GetGravityHole());
    EXPECT_FALSE(rig.laser->IsChargeReady());
    EXPECT_TRUE(rig.world->IsEntityAlive(held));
    EXPECT_FALSE(rig.world->IsEntityAlive(beamEntity));
    rig.world->GetBehaviourManager()->Update(0.0f);
    const auto* behaviour = static_cast<const Tarvik::GravityHole*>(
        rig.world->GetBehaviourManager()->FindBehaviour(held.id, Varn::HashString("GravityHoleDef")));
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(rig.player->GetInfo().id, behaviour->m_owner);
    // Without "GetLaserParams" no new cooldown starts.
    EXPECT_EQ(1.0f, Tarvik::PlayerLaserWeaponInstance::GetSharedCooldownEnd());
}

TEST(PlayerSpecialWeaponTest, ALaserChargeReleasedEarlyOrAHoleWithoutItsBehaviourLeavesNothing)
{
    {
        LaserRig rig("laser_hole");
        Tarvik::PlayerLaserWeaponInstance::SetSharedCooldown(0.0f, 1.0f);
        rig.Step(0.2f, Tarvik::WeaponInstance::MODE_CHARGE);
        rig.Step(0.4f, Tarvik::WeaponInstance::MODE_IDLE);
        EXPECT_FALSE(rig.laser->IsChargeReady());
        rig.Step(1.5f, Tarvik::WeaponInstance::MODE_IDLE);
        EXPECT_EQ(Varn::Entity::INVALID_ID, rig.laser->GetGravityHole()) << "a released charge places nothing";
        EXPECT_EQ(1.0f, Tarvik::PlayerLaserWeaponInstance::GetSharedCooldownEnd()) << "and starts no cooldown";
    }
    {
        LaserRig rig("laser_plain_hole");
        Tarvik::PlayerLaserWeaponInstance::SetSharedCooldown(0.0f, 0.0f);
        rig.Step(0.1f, Tarvik::WeaponInstance::MODE_CHARGE);
        const Varn::Entity hole(rig.laser->GetGravityHole());
        ASSERT_TRUE(hole.IsValid());
        rig.Step(0.2f, Tarvik::WeaponInstance::MODE_IDLE);
        EXPECT_FALSE(rig.world->IsEntityAlive(hole)) << "no gravity-hole behaviour: destroyed on release";
    }
}

TEST(PlayerSpecialWeaponTest, TheLaserGlowSpinsDownLinearlyInHalfASecondAndFlashesAsTheCooldownEnds)
{
    struct Case
    {
        float remaining;
        float glow;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.26f, 0.0f}, {0.0f, std::sin(0.5f * 3.14f) * 12.0f + 0.5f}, {-0.3f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.glow, Tarvik::PlayerLaserWeaponInstance::CooldownGlow(c.remaining)) << c.remaining;

    LaserRig rig("laser_hole");
    rig.record->m_emissiveAffector = new Tarvik::WeaponAffector();
    rig.record->m_emissiveAffector->m_emissiveFactor = 4.0f;
    rig.laser->SetRequestedMode(Tarvik::WeaponInstance::MODE_FIRE);
    Tarvik::SetLogicTime(2.0f);
    for (int i = 0; i < 4; ++i)
        rig.laser->Update(1.0f);
    EXPECT_FLOAT_EQ(4.0f, rig.laser->GetEmissiveValue()) << "up to the factor, no further";
    rig.laser->StopNormalFire();
    rig.laser->SetRequestedMode(Tarvik::WeaponInstance::MODE_IDLE);
    rig.laser->Update(0.0f);
    Tarvik::SetLogicTime(2.25f);
    rig.laser->Update(0.1f);
    EXPECT_FLOAT_EQ(2.0f, rig.laser->GetEmissiveValue());
    Tarvik::SetLogicTime(2.5f);
    rig.laser->Update(0.1f);
    EXPECT_FLOAT_EQ(0.0f, rig.laser->GetEmissiveValue());
}
} // namespace
