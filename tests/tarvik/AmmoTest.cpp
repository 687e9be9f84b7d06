// labels: unit
// The ammunition manager's frame on a physics scene: a shot that kills
// through the damage step, friendly fire that passes or collides, the height
// limit and the per-camera visual copies of projectiles, and an instant shot
// cut short by a blocker.
#include "support/LogCapture.h"
#include "tarvik/AmmoSceneSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"

#include "varn/entity/EventManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Tarvik::AmmoInstance;
using Vec3 = Varn::Math::Vector3<float>;

const char* const FLIGHT_BLUEPRINTS = R"(
EntityBlueprint
{
	name "bullet"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			on_decal_hit_effect "scorch"
			DamagePattern
			{
				Damage
				{
					value "30"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "bullet_pass"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			friendly_fire "pass"
			ShockWavePattern
			{
				power "5"
				radius "3"
			}
			DamagePattern
			{
				Damage
				{
					value "30"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "bullet_collide"
	AmmoComp
	{
		definition "ProjectileAmmoDef"
		{
			friendly_fire "collide"
			on_decal_hit_effect "scorch"
			DamagePattern
			{
				Damage
				{
					value "30"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "tracer"
}
EntityBlueprint
{
	name "ray_beam"
	BeamComp
	{
		definition "BeamAmmoDef"
		{
			range "10"
			diameter "0"
		}
	}
}
EntityBlueprint
{
	name "blocked_zap"
	AmmoComp
	{
		definition "InstantAmmoDef"
		{
			range "10"
			width "2"
			height "2"
			max_hits "8"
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

// Physics groups of the scene: units and the blocker of the instant shot.
constexpr uint8_t UNIT_GROUP = 1;
constexpr uint8_t BLOCKER_GROUP = 2;

class AmmoTest : public VarnTest::AmmoScene
{
protected:
    AmmoTest() : AmmoScene(FLIGHT_BLUEPRINTS) {}
    void PrepareDefinitions() override
    {
        for (const char* name : {"bullet", "bullet_pass", "bullet_collide"})
            Definition(name).m_collision3d = 1u << UNIT_GROUP;
        Tarvik::AmmoDef& zap = Definition("blocked_zap");
        zap.m_collision3d = 1u << UNIT_GROUP;
        static_cast<Tarvik::InstantAmmoDef&>(zap).m_collisionBlock = 1u << BLOCKER_GROUP;
    }

    uint64_t ChannelBytes(uint32_t channel) { return m_world->GetEventManager()->GetSize(channel); }
};

TEST_F(AmmoTest, AShotKillsItsTargetThroughTheDamageStep)
{
    const Varn::Entity enemy = Unit(Vec3(15, 0, 0), 4, 20.0f);
    AmmoInstance& shot = Spawn("bullet");
    SetTeam(shot.GetEntity(), 2);
    const uint32_t entity = shot.GetEntity();
    // The first move ends short of the unit; the query looks twice as far.
    FlyTo(shot, Vec3(8, 0, 0));
    EXPECT_FALSE(Alive(entity));
    EXPECT_EQ(nullptr, m_world->GetHealthManager()->GetHealth(enemy.id));
    EXPECT_FALSE(Alive(enemy.id));
}

TEST_F(AmmoTest, FriendlyFireEitherPassesAFriendUntouchedOrStopsThereWithoutHarmingIt)
{
    ListenToDecals();
    struct Case
    {
        const char* blueprint;
        bool passes;
    };
    const Case cases[] = {{"bullet_pass", true}, {"bullet_collide", false}};
    float y = 0.0f;
    for (const Case& c : cases)
    {
        y += 20.0f;
        m_decalCalls.clear();
        m_world->GetEventManager()->Clear(105);
        const Varn::Entity friendly = Unit(Vec3(10, y, 0), 2, 100.0f);
        const Varn::Entity enemy = Unit(Vec3(24, y, 0), 4, 100.0f);
        AmmoInstance& shot = Spawn(c.blueprint, Vec3(0, y, 0));
        SetTeam(shot.GetEntity(), 2);
        const uint32_t entity = shot.GetEntity();
        // Each frame's ray reaches the friend until the shot is past it.
        FlyTo(shot, Vec3(6, y, 0));
        EXPECT_FLOAT_EQ(100.0f, Health(friendly)) << c.blueprint;
        EXPECT_EQ(c.passes, Alive(entity)) << c.blueprint;
        if (!c.passes)
        {
            EXPECT_EQ(1u, DecalCalls("DecalManager.AddHitDecal")) << c.blueprint;
            continue;
        }
        FlyTo(shot, Vec3(14, y, 0));
        EXPECT_EQ(0u, ChannelBytes(105)) << "no shock wave at a friend passed through";
        EXPECT_TRUE(m_decalCalls.empty()) << m_decalCalls.front();
        FlyTo(shot, Vec3(22, y, 0));
        EXPECT_FLOAT_EQ(70.0f, Health(enemy));
        EXPECT_FALSE(Alive(entity));
        EXPECT_EQ(20u, ChannelBytes(105)) << "one instant shock wave at the enemy";
    }
    // The world effects empty the shock-wave channels in their event step.
    m_world->GetShockwaveManager()->Events(0);
    EXPECT_EQ(0u, ChannelBytes(105));
}

TEST_F(AmmoTest, AnInstantShotStopsAtItsBlockerAndScalesItsVisualThere)
{
    const Varn::Entity before = Unit(Vec3(5, 0, 0), 4, 100.0f);
    const Varn::Entity blocker = Body(Vec3(11, 0, 0), BLOCKER_GROUP);
    const Varn::Entity behind = Unit(Vec3(20, 0, 0), 4, 100.0f);
    AmmoInstance& shot = Spawn("blocked_zap");
    SetTeam(shot.GetEntity(), 2);
    const uint32_t entity = shot.GetEntity();
    // Its visual lives on for a while: the shot stays, no longer tracked.
    m_world->GetLifeTimeManager()->Add(entity, Tarvik::LifeTimeComp(Tarvik::LifeTimeComp::TYPE_NORMAL, 1.0f));
    Frame();
    ASSERT_TRUE(Alive(entity));
    EXPECT_EQ(nullptr, m_ammo->GetAmmo(entity));
    // The block ray meets the blocker's surface at 10 of the range of 40
    // (ranges are written in quarters).
    EXPECT_NEAR(10.1f / 40.0f, m_world->GetNode(Varn::Entity(entity))->GetScale().x, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, m_world->GetNode(Varn::Entity(entity))->GetScale().y);
    EXPECT_FLOAT_EQ(90.0f, Health(before));
    EXPECT_FLOAT_EQ(100.0f, Health(behind));
    EXPECT_TRUE(Alive(blocker.id));

    // Without a life time of its own a shot ends with its frame.
    AmmoInstance& plain = Spawn("blocked_zap", Vec3(0, 0, 10));
    const uint32_t other = plain.GetEntity();
    Frame();
    EXPECT_FALSE(Alive(other));
}

// One camera above the play, watched by a player whose ship aims at the
// given height; the shot has one visual copy to begin with.
class AmmoCameraTest : public AmmoTest
{
protected:
    void SetUp() override
    {
        AmmoTest::SetUp();
        Varn::Math::Transform eye;
        eye.position = Vec3(10, 0, 60);
        m_camera = m_world->CreateRootNodeEntity(eye);
        m_world->GetNode(m_camera)->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(m_camera, "camera_0");
        ASSERT_NE(nullptr, proxy);
        proxy->SetActive(true);
        proxy->Update();
    }

    void AddPlayer(float aimHeight, Varn::Entity camera = Varn::Entity(), const char* name = "gunner")
    {
        if (!camera.IsValid())
            camera = m_camera;
        Varn::Math::Transform shipAt;
        shipAt.position = Vec3(10, 0, aimHeight);
        const Varn::Entity ship = m_world->CreateRootNodeEntity(shipAt);
        Varn::User user;
        user.id = name;
        user.name = name;
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        controller->SetCameraEntity(camera);
        controller->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
        controller->GetSpaceshipCompound()->SetPosition(shipAt.position);
        // Only the test's cameras render.
        m_cameras.push_back(camera);
        Varn::Vector<const Varn::CameraProxy*> proxies;
        m_world->GetGraphicsProxyManager()->GetCameraProxies(proxies);
        for (const Varn::CameraProxy* listed : proxies)
            if (std::find(m_cameras.begin(), m_cameras.end(), listed->GetEntity()) == m_cameras.end())
                m_world->GetGraphicsProxyManager()->GetCameraProxy(listed->GetEntity())->SetActive(false);
    }

    Varn::Entity AddCopy(AmmoInstance& shot)
    {
        const Varn::Entity copy =
            m_world->CreateRootEntityFromBlueprint(Varn::HashString("tracer"), Varn::Math::Transform(), 0);
        m_world->SetParentEntity(Varn::Entity(shot.GetEntity()), copy);
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(Varn::Entity(shot.GetEntity()), copy);
        m_world->GetNode(copy)->SetPosition(Vec3(3, 3, 3));
        return copy;
    }

    size_t Copies(const AmmoInstance& shot)
    {
        Varn::Vector<Varn::Entity> owned;
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(shot.GetEntity()),
                                                                              owned, false);
        return owned.size();
    }

    Varn::Entity m_camera;
    std::vector<Varn::Entity> m_cameras;
};

class AmmoHeightLimitTest : public AmmoCameraTest
{
protected:
    VarnTest::ScopedAmmoSetting m_limit{"ammo_height_limit", "20", "0"};
};

TEST_F(AmmoHeightLimitTest, AProjectileAboveTheLimitOverTheHighestAimIsTakenOutOfPlay)
{
    AddPlayer(5.0f);
    ASSERT_FLOAT_EQ(20.0f, m_ammo->GetHeightLimit());
    struct Case
    {
        float height;
        const char* fixedSize;
        bool inPlay;
    };
    // 20 over the aim point at 5; without fixed-size visuals no limit applies.
    const Case cases[] = {{24.9f, "1", true}, {25.1f, "1", false}, {25.1f, "0", true}};
    float y = 0.0f;
    for (const Case& c : cases)
    {
        VarnTest::ScopedAmmoSetting fixed("ammo_fixed_size", c.fixedSize, "1");
        y += 10.0f;
        const Varn::Entity enemy = Unit(Vec3(8, y, c.height), 4, 100.0f);
        AmmoInstance& shot = Spawn("bullet", Vec3(0, y, c.height));
        SetTeam(shot.GetEntity(), 2);
        shot.SetLastPosition(Vec3(0, y, c.height));
        AddCopy(shot);
        FlyTo(shot, Vec3(4, y, c.height));
        EXPECT_EQ(c.inPlay, Health(enemy) < 100.0f) << c.height << " " << c.fixedSize;
        // A shot out of play keeps its last position: it no longer flies.
        EXPECT_EQ(c.inPlay ? 4.0f : 0.0f, shot.GetLastPosition().x) << c.height << " " << c.fixedSize;
        if (Alive(shot.GetEntity()))
            m_world->DestroyEntity(Varn::Entity(shot.GetEntity()));
    }
}

TEST_F(AmmoCameraTest, EachCameraGetsAVisualCopyOnItsLineOfSightAtTheAimDistance)
{
    AddPlayer(5.0f);
    AmmoInstance& shot = Spawn("bullet", Vec3(10, 0, 20));
    shot.SetLastPosition(Vec3(10, 0, 20));
    const Varn::Entity first = AddCopy(shot);
    const Varn::Entity second = AddCopy(shot);
    Frame();
    // One camera keeps both copies; the first sits straight below the
    // camera, as far from it as the aim point (55), the second stays.
    EXPECT_EQ(2u, Copies(shot));
    const Vec3 placed = m_world->GetNode(first)->GetPosition();
    EXPECT_NEAR(0.0f, placed.x, 1e-4f);
    EXPECT_NEAR(-15.0f, placed.z, 1e-4f);
    EXPECT_EQ(Vec3(3, 3, 3), m_world->GetNode(second)->GetPosition());
}

TEST_F(AmmoCameraTest, ACameraOfNobodyPutsTheFirstCopyOnTheShotAndAddsNone)
{
    AmmoInstance& shot = Spawn("bullet", Vec3(10, 0, 20));
    const Varn::Entity first = AddCopy(shot);
    Frame();
    EXPECT_EQ(Vec3::ZERO, m_world->GetNode(first)->GetPosition());
    EXPECT_EQ(1u, Copies(shot));
}

TEST_F(AmmoCameraTest, AShotWithFewerCopiesThanCamerasGainsOneAFrameUntilEachHasOne)
{
    AddPlayer(5.0f);
    Varn::Math::Transform eye;
    eye.position = Vec3(-10, 0, 60);
    const Varn::Entity other = m_world->CreateRootNodeEntity(eye);
    Varn::CameraProxy* proxy = m_world->GetGraphicsProxyManager()->CreateCameraProxy(other, "camera_1");
    ASSERT_NE(nullptr, proxy);
    proxy->SetActive(true);
    proxy->Update();
    AddPlayer(5.0f, other, "second_gunner");
    AmmoInstance& shot = Spawn("bullet", Vec3(10, 0, 20));
    AddCopy(shot);
    Frame();
    ASSERT_EQ(2u, Copies(shot));
    Frame();
    EXPECT_EQ(2u, Copies(shot));
    // The new copy is the shot's child, made from the first copy's
    // blueprint, and is left out of saves.
    Varn::Vector<Varn::Entity> owned;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(shot.GetEntity()),
                                                                          owned, false);
    EXPECT_EQ(std::string("tracer"),
              m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(owned[1])->m_blueprint.c_str());
    EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(owned[1].id));
}
TEST_F(AmmoTest, BeamRaysPastTheirFullBatchAreDroppedAndCounted)
{
    // Each beam asks one world ray of the multi-ray batch, which holds 500.
    for (int i = 0; i < 501; ++i)
    {
        Varn::Math::Transform at;
        at.position = Vec3(0, 0, 100.0f + static_cast<float>(i));
        ASSERT_NE(
            nullptr,
            m_ammo->GetAmmo(m_world->CreateRootEntityFromBlueprint(Varn::HashString("ray_beam"), at, 0).id));
    }
    LogCapture logs;
    Frame();
    EXPECT_EQ(1u, m_ammo->GetOverflowCount());
    EXPECT_NE(std::string::npos, logs.Take().find("the multi raycasts batch overflowed, 1 queries dropped"));
}
} // namespace
