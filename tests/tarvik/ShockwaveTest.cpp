// labels: unit
// Shockwave pushes: the grid cells (rounded half away from zero), one
// instant wave per cell and period, the age limit of travelling waves in a
// cell, waves out of every camera's view, the push of an instant wave and
// a travelling ring that hits what it passes over once, a level's own
// blast that pushes the loose box beside it in the first frame after the
// level was read, and the game's small unit whose destruction explodes
// with a wave that pushes the debris lying beside it.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/GameProcess.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cstring>

namespace
{
using WaveV3 = Varn::Math::Vector3<float>;
using Tarvik::InstantShockwave;
using Tarvik::TravellingShockwave;
using Tarvik::WorldFxManager;

class ShockwaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        Varn::RegisterEntityTypes();
        m_world = m_maker.Make();
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }
    WorldFxManager& fx() { return *m_world->GetWorldFxManager(); }

    void LookDownAt(const WaveV3& at)
    {
        const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::Node* node = m_world->GetNode(camera);
        node->SetPosition(at + WaveV3(0, 0, 60));
        node->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, Varn::UtfString("camera_0"));
        ASSERT_NE(nullptr, proxy);
        proxy->SetFarClip(200.0f);
        proxy->SetActive(true);
    }

    // A dynamic unit sphere with bounds in the entity octree.
    Varn::Entity Body(const WaveV3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity body = m_world->CreateRootNodeEntity(transform);
        Varn::Physics& physics = *m_world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = 0.5f;
        EXPECT_NE(nullptr, physics.CreateObject(body.id, sphere, 1, Varn::PhysicsObject::CREATE_DYNAMIC,
                                                physics.GetDefaultMaterial(), at, Varn::Math::Quaternion<float>(),
                                                WaveV3(1, 1, 1), 0xFFFFFFFFu));
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(body).SetLocalAabb(
            Varn::Math::Aabb<float>(WaveV3(0, 0, 0), WaveV3(0.5f, 0.5f, 0.5f)));
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
        return body;
    }
    WaveV3 Velocity(Varn::Entity body) { return m_world->GetPhysics()->GetObject(body.id)->GetLinearVelocity(); }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(ShockwaveTest, CellsRoundHalfAwayFromZero)
{
    struct Case
    {
        float at;
        float same;
    };
    // With the default 25-unit cells each position shares the cell of the second one.
    const Case cases[] = {{12.5f, 25.0f}, {-12.5f, -25.0f}, {12.4f, 0.0f}, {-12.4f, 0.0f}, {37.5f, 50.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(fx().GetShockwaveCell(WaveV3(c.at, 0, 0)), fx().GetShockwaveCell(WaveV3(c.same, 0, 0))) << c.at;
        EXPECT_EQ(fx().GetShockwaveCell(WaveV3(0, c.at, 0)), fx().GetShockwaveCell(WaveV3(0, c.same, 0))) << c.at;
    }
    EXPECT_NE(fx().GetShockwaveCell(WaveV3(12.5f, 0, 0)), fx().GetShockwaveCell(WaveV3(-12.5f, 0, 0)));
    EXPECT_FLOAT_EQ(-3.0f, WorldFxManager::RoundAt(-2.5f));
    EXPECT_FLOAT_EQ(2.0f, WorldFxManager::RoundAt(2.4f));
}

TEST_F(ShockwaveTest, OneInstantWavePerCellAndPeriod)
{
    LookDownAt(WaveV3(0, 0, 0));
    fx().PreUpdate(0.0f);
    fx().AddInstantShockwave(InstantShockwave{WaveV3(0, 0, 0), 100, 5.0f});
    fx().AddInstantShockwave(InstantShockwave{WaveV3(10, 0, 0), 100, 5.0f});
    EXPECT_EQ(1u, fx().GetInstantQueueSize()) << "10 units apart: the same cell";
    fx().AddInstantShockwave(InstantShockwave{WaveV3(30, 0, 0), 100, 5.0f});
    EXPECT_EQ(2u, fx().GetInstantQueueSize()) << "the next cell";
    fx().PreUpdate(0.05f);
    EXPECT_EQ(0u, fx().GetInstantQueueSize()) << "applied and gone";
    fx().AddInstantShockwave(InstantShockwave{WaveV3(5, 0, 0), 100, 5.0f});
    EXPECT_EQ(0u, fx().GetInstantQueueSize()) << "the period has not ended";
    fx().PreUpdate(0.05f);
    fx().AddInstantShockwave(InstantShockwave{WaveV3(5, 0, 0), 100, 5.0f});
    EXPECT_EQ(1u, fx().GetInstantQueueSize()) << "after 0.1 s the cell takes a wave again";
    // Out of every camera's view a wave is dropped.
    fx().AddInstantShockwave(InstantShockwave{WaveV3(0, 3000, 0), 100, 5.0f});
    EXPECT_EQ(1u, fx().GetInstantQueueSize());
}

TEST_F(ShockwaveTest, ATravellingWaveIsDroppedWhileAYoungOneRunsInItsCell)
{
    LookDownAt(WaveV3(0, 0, 0));
    TravellingShockwave wave;
    wave.power = 10;
    wave.radius = 20.0f;
    wave.speed = 10.0f;
    fx().AddTravellingShockwave(wave);
    for (int32_t i = 0; i < 4; ++i)
        fx().PreUpdate(0.1f);
    fx().AddTravellingShockwave(wave);
    EXPECT_EQ(1u, fx().GetTravellingCount()) << "the first is 0.4 s old";
    wave.unlimited = true;
    fx().AddTravellingShockwave(wave);
    EXPECT_EQ(2u, fx().GetTravellingCount()) << "unlimited waves are kept";
    wave.unlimited = false;
    for (int32_t i = 0; i < 2; ++i)
        fx().PreUpdate(0.1f);
    fx().AddTravellingShockwave(wave);
    EXPECT_EQ(2u, fx().GetTravellingCount()) << "the unlimited one is young";
    for (int32_t i = 0; i < 6; ++i)
        fx().PreUpdate(0.1f);
    fx().AddTravellingShockwave(wave);
    EXPECT_EQ(3u, fx().GetTravellingCount()) << "every wave there is older than 0.5 s";
}

TEST_F(ShockwaveTest, AnInstantWaveAtTheBodysCentrePushesItStraightUp)
{
    LookDownAt(WaveV3(0, 0, 0));
    const Varn::Entity body = Body(WaveV3(2, 2, 0));
    const Varn::Entity aside = Body(WaveV3(5, 2, 0));
    fx().PreUpdate(0.0f);
    fx().AddInstantShockwave(InstantShockwave{WaveV3(2, 2, 0), 100, 6.0f});
    fx().PreUpdate(0.0f);
    const WaveV3 up = Velocity(body);
    EXPECT_NEAR(0.0f, up.x, 1e-4f);
    EXPECT_NEAR(0.0f, up.y, 1e-4f);
    EXPECT_GT(up.z, 0.0f);
    const WaveV3 pushed = Velocity(aside);
    EXPECT_GT(pushed.x, 0.0f) << "away from the centre";
    EXPECT_GT(pushed.z, 0.0f);
    EXPECT_LT(pushed.z, up.z) << "weaker with distance";
}

TEST_F(ShockwaveTest, ATravellingRingHitsWhatItPassesOverOnce)
{
    LookDownAt(WaveV3(0, 0, 0));
    const Varn::Entity body = Body(WaveV3(7, 0, 0));
    TravellingShockwave wave;
    wave.power = 100;
    wave.radius = 20.0f;
    wave.speed = 10.0f;
    fx().AddTravellingShockwave(wave);
    fx().PreUpdate(0.5f);
    fx().PreUpdate(0.5f);
    EXPECT_EQ(WaveV3(0, 0, 0), Velocity(body)) << "the ring has reached 5";
    fx().PreUpdate(0.5f);
    const WaveV3 hit = Velocity(body);
    EXPECT_GT(hit.x, 0.0f) << "passed from 5 to 10";
    for (int32_t i = 0; i < 3; ++i)
        fx().PreUpdate(0.5f);
    EXPECT_EQ(hit, Velocity(body)) << "not hit again";
    EXPECT_EQ(0u, fx().GetTravellingCount()) << "past its radius it ends";
}

TEST_F(ShockwaveTest, TheAmmunitionsChannelsAreReadAndEmptied)
{
    LookDownAt(WaveV3(0, 0, 0));
    Varn::EventManager& events = *m_world->GetEventManager();
    InstantShockwave instant{WaveV3(1, 1, 0), 50, 4.0f};
    std::memcpy(events.BeginWrite(WorldFxManager::SHOCKWAVE_INSTANT_CHANNEL, sizeof(instant)), &instant,
                sizeof(instant));
    events.EndWrite(WorldFxManager::SHOCKWAVE_INSTANT_CHANNEL);
    Tarvik::TravellingShockwaveRecord travelling;
    travelling.position = WaveV3(1, 1, 0);
    travelling.power = 50;
    travelling.radius = 10.0f;
    travelling.speed = 5.0f;
    std::memcpy(events.BeginWrite(WorldFxManager::SHOCKWAVE_TRAVELLING_CHANNEL, sizeof(travelling)), &travelling,
                sizeof(travelling));
    events.EndWrite(WorldFxManager::SHOCKWAVE_TRAVELLING_CHANNEL);
    fx().ProcessEvents(events);
    EXPECT_EQ(1u, fx().GetInstantQueueSize());
    EXPECT_EQ(1u, fx().GetTravellingCount());
    uint64_t bytes = 0;
    events.BeginRead(WorldFxManager::SHOCKWAVE_INSTANT_CHANNEL, bytes);
    events.EndRead(WorldFxManager::SHOCKWAVE_INSTANT_CHANNEL);
    EXPECT_EQ(0u, bytes);
}
TEST_F(ShockwaveTest, ALevelsOwnBlastPushesTheLooseBoxBesideItInTheFirstFrame)
{
    // Away from the origin, where boxes not yet placed would lie.
    LookDownAt(WaveV3(20, 0, 0));
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), R"(
EntityBlueprint
{
	name "test_blast"
	ShockWaveComp
	{
		power "100"
		radius "6"
		speed "0"
		unlimited "0"
	}
}
EntityBlueprint
{
	name "test_loose_box"
	LocalAabbComp
	{
		local_aabb
		{
			min { x "-0.5" y "-0.5" z "-0.5" }
			max { x "0.5" y "0.5" z "0.5" }
		}
	}
	PhysicsDescComp
	{
		objects
		{
			PhysicsObjectDesc
			{
				group_id "world"
				type "dynamic"
				mass "10"
				Shapes
				{
					PhysicsShape "PhysicsBoxShape"
					{
						x "1"
						y "1"
						z "1"
					}
				}
			}
		}
	}
}
)"));
    // The box is read first, the blast after it: both before any frame ran.
    const std::string level = R"(
Entity
{
	BlueprintComp { blueprint "test_loose_box" }
	PositionComp { position { x "22" y "0" z "0.5" } }
}
Entity
{
	BlueprintComp { blueprint "test_blast" }
	PositionComp { position { x "20" y "0" z "0.5" } }
}
)";
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, level);
    ASSERT_TRUE(Tarvik::Mission::ReadLevelEntities(*m_world, stream, "test.entities"));
    ASSERT_EQ(1u, fx().GetInstantQueueSize());
    Varn::Vector<Varn::Entity> boxes;
    m_world->GetEntitiesState()->GetAllEntities(boxes);
    Varn::PhysicsObject* box = nullptr;
    for (const Varn::Entity entity : boxes)
        if (Varn::PhysicsObject* object = m_world->GetPhysics()->GetObject(entity.id))
            box = object;
    ASSERT_NE(nullptr, box);
    // The first frame's early step, before its own bounds pass.
    fx().PreUpdate(0.0f);
    const WaveV3 pushed = box->GetLinearVelocity();
    EXPECT_GT(pushed.x, 0.0f) << "away from the blast";
    EXPECT_GT(pushed.z, 0.0f);
}

// The game's data: a small unit's destruction (the practice range's blast
// dummy) plays the explosion of a small unit, whose wave pushes a loose part
// lying a metre and a half away from it, up and away, in the next early
// step; a part beyond the wave's reach stays at rest.
TEST_F(ShockwaveTest, ASmallUnitsExplosionPushesTheDebrisLyingBesideIt)
{
    LookDownAt(WaveV3(20, 0, 0));
    ASSERT_TRUE(VarnTest::LoadBlueprintText(
        *m_maker.GetBlueprints(), VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/entities/units.ent")));
    Varn::Math::Transform at;
    at.position = WaveV3(20, 0, 0.4f);
    const Varn::Entity dummy =
        m_world->CreateRootEntityFromBlueprint(Varn::IdString("units/sample/blast_dummy").GetValue(), at, 0);
    ASSERT_TRUE(m_world->IsEntityAlive(dummy));
    const Varn::Entity near = Body(WaveV3(21.5f, 0, 0.5f));
    const Varn::Entity far = Body(WaveV3(28.0f, 0, 0.5f));
    fx().PreUpdate(0.0f);
    ASSERT_EQ(0u, fx().GetInstantQueueSize());

    const Tarvik::DestroyRequestRecord request{dummy.id, Varn::IdString("default").GetValue(),
                                               Tarvik::DestroyRequestRecord::REMOVE |
                                                   Tarvik::DestroyRequestRecord::EFFECTS};
    Varn::EventManager& events = *m_world->GetEventManager();
    std::memcpy(events.BeginWrite(Tarvik::DestroyRequestRecord::CHANNEL, sizeof(request)), &request,
                sizeof(request));
    events.EndWrite(Tarvik::DestroyRequestRecord::CHANNEL);
    m_world->GetHealthManager()->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(dummy));
    ASSERT_EQ(1u, fx().GetInstantQueueSize()) << "the explosion's wave";

    fx().PreUpdate(0.0f);
    const WaveV3 pushed = Velocity(near);
    EXPECT_GT(pushed.x, 0.5f) << "away from the explosion";
    EXPECT_GT(pushed.z, 0.0f) << "and up";
    EXPECT_FLOAT_EQ(0.0f, Velocity(far).Length()) << "beyond the wave's reach";
}
} // namespace
