// labels: unit
// Winds and water: the directional and radial forces, their frequency offset
// by position, the trees a wind reaches through the cameras (once each, with
// two cameras), the "show_wind_forces" command and a water body's contacts.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/WorldFxManager.h"

#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "tarvik/gameplay/behaviour/WindWater.h"
#include "varn/app/console/Console.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cmath>

#include <string>

namespace
{
using WindV3 = Varn::Math::Vector3<float>;

const char* const WIND_TEST_BLUEPRINTS = R"(
EntityBlueprint
{
	name "birch"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TreeDef"
			{
				mesh_prefix "trees/birch"
				material_prefix "birch"
				bird_emission_probability "0"
			}
		}
	}
}
EntityBlueprint
{
	name "gust"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "WindDef"
			{
				power_min "5"
				power_max "5"
				power_frequency "1"
			}
		}
	}
}
EntityBlueprint
{
	name "lake"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "WaterDef"
			{
			}
		}
	}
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
						x "10"
						y "10"
						z "1"
					}
				}
			}
		}
	}
}
)";

Varn::IntrusivePtr<Tarvik::WindDef> MakeWindDef(float powerMin, float powerMax, float radius, int32_t type)
{
    Varn::IntrusivePtr<Tarvik::WindDef> definition(new Tarvik::WindDef());
    definition->m_powerMin = powerMin;
    definition->m_powerMax = powerMax;
    definition->m_radius = radius;
    definition->m_type = type;
    return definition;
}

TEST(WindForceTest, AnEvenDirectionalWindPushesAlongItsAxisWithItsPower)
{
    Tarvik::Wind wind;
    wind.SetDefinition(MakeWindDef(5.0f, 5.0f, 0.0f, 0));
    wind.m_direction = WindV3(1, 0, 0);
    for (const WindV3& at : {WindV3(0, 0, 0), WindV3(13, -7, 2), WindV3(-100, 40, 9)})
    {
        const WindV3 force = wind.ComputeDirectionalForce(at);
        EXPECT_NEAR(5.0f, force.x, 1e-5f);
        EXPECT_NEAR(0.0f, force.y, 1e-5f);
        EXPECT_NEAR(0.0f, force.z, 1e-5f);
    }
    // A swing of 90 degrees at its peak turns the force onto the y axis.
    Varn::IntrusivePtr<Tarvik::WindDef> swinging = MakeWindDef(5.0f, 5.0f, 0.0f, 0);
    swinging->m_rotationMax = 90.0f;
    swinging->m_rotationFrequency = 0.25f;
    wind.SetDefinition(swinging);
    wind.m_time = 1.0f; // sin(1 * 0.25 * 2 pi) = 1
    const WindV3 turned = wind.ComputeDirectionalForce(WindV3(0, 0, 0));
    EXPECT_NEAR(0.0f, turned.x, 1e-4f);
    EXPECT_NEAR(5.0f, turned.y, 1e-4f);
}

TEST(WindForceTest, PointsWhoseCoordinateSumsDifferByTensShareTheirFrequencyOffset)
{
    const float f = Tarvik::Wind::PositionFrequencyOffset(WindV3(1, 2, 0.5f), 2.0f);
    EXPECT_NEAR(0.7f, f, 1e-5f);
    EXPECT_NEAR(f, Tarvik::Wind::PositionFrequencyOffset(WindV3(11, 2, 0.5f), 2.0f), 1e-4f);
    EXPECT_NEAR(f, Tarvik::Wind::PositionFrequencyOffset(WindV3(1, -28, 0.5f), 2.0f), 1e-4f);
    EXPECT_GT(std::fabs(f - Tarvik::Wind::PositionFrequencyOffset(WindV3(6, 2, 0.5f), 2.0f)), 0.5f);
}

TEST(WindForceTest, ARadialWindDrawsTowardsItsCentreAndFadesToNothingAtItsRadius)
{
    Tarvik::Wind wind; // no world: the wind stands at the origin
    wind.SetDefinition(MakeWindDef(0.0f, 10.0f, 20.0f, Tarvik::WindDef::TYPE_RADIAL));
    const struct
    {
        WindV3 at;
        WindV3 force;
    } cases[] = {{WindV3(5, 0, 0), WindV3(-7.5f, 0, 0)},
                 {WindV3(0, -5, 0), WindV3(0, 7.5f, 0)},
                 {WindV3(20, 0, 0), WindV3(0, 0, 0)},
                 {WindV3(0, 0, 35), WindV3(0, 0, 0)},
                 {WindV3(0, 0, 0), WindV3(0, 0, 0)}};
    for (const auto& c : cases)
    {
        const WindV3 force = wind.ComputeRadialForce(c.at);
        EXPECT_NEAR(c.force.x, force.x, 1e-5f);
        EXPECT_NEAR(c.force.y, force.y, 1e-5f);
        EXPECT_NEAR(c.force.z, force.z, 1e-5f);
    }
    // A radius of 0 reaches nothing.
    wind.SetDefinition(MakeWindDef(0.0f, 10.0f, 0.0f, Tarvik::WindDef::TYPE_RADIAL));
    EXPECT_EQ(WindV3(0, 0, 0), wind.ComputeRadialForce(WindV3(1, 0, 0)));
}

TEST(WindForceTest, TheShowWindForcesCommandTakesOneBoolOrPrintsItsUsage)
{
    Tarvik::Wind::RegisterConsoleCommand();
    Varn::Console& console = Varn::Console::Instance();
    // Anything but exactly one "0" or "1" word leaves the switch as it was.
    const struct
    {
        const char* line;
        bool before;
        bool after;
    } cases[] = {
        {"show_wind_forces 1", false, true},    {"show_wind_forces 0", true, false},
        {"show_wind_forces +001", false, true}, {"show_wind_forces yes", true, true},
        {"show_wind_forces", false, false},     {"show_wind_forces 1 1", false, false},
    };
    for (const auto& c : cases)
    {
        Tarvik::Wind::ShowWindForces() = c.before;
        console.Execute(Varn::UtfString(c.line));
        EXPECT_EQ(c.after, Tarvik::Wind::ShowWindForces()) << c.line;
    }
    Tarvik::Wind::ShowWindForces() = false;
}

class WindWaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blueprints' physics shapes are read by the types this registers.
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), WIND_TEST_BLUEPRINTS));
        m_world = m_maker.Make();
    }

    Varn::Entity Spawn(const char* blueprint, const WindV3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }

    Tarvik::Behaviour* Find(Varn::Entity entity, const char* definition) const
    {
        return m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString(definition));
    }

    // A camera 60 above the point, looking straight down.
    void LookDownAt(const WindV3& at)
    {
        const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::Node* node = m_world->GetNode(camera);
        node->SetPosition(at + WindV3(0, 0, 60));
        node->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, Varn::UtfString("camera_0"));
        ASSERT_NE(nullptr, proxy);
        proxy->SetFarClip(200.0f);
        proxy->SetActive(true);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(WindWaterTest, ADirectionalWindPushesEachVisibleTreeOnceEvenUnderTwoCameras)
{
    const Varn::Entity seen = Spawn("birch", WindV3(0, 0, 0));
    const Varn::Entity hidden = Spawn("birch", WindV3(0, 2000, 0));
    for (const Varn::Entity tree : {seen, hidden})
    {
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(tree).SetLocalAabb(
            Varn::Math::Aabb<float>(WindV3(0, 0, 4), WindV3(0.5f, 0.5f, 4)));
        static_cast<Tarvik::Tree*>(Find(tree, "TreeDef"))->OnRestore();
    }
    LookDownAt(WindV3(0, 0, 0));
    LookDownAt(WindV3(1, 0, 0));
    const Varn::Entity gust = Spawn("gust", WindV3(0, 0, 0));
    Tarvik::Wind* wind = static_cast<Tarvik::Wind*>(Find(gust, "WindDef"));
    ASSERT_NE(nullptr, wind);
    wind->Update(0.0f);
    Tarvik::Tree* pushed = static_cast<Tarvik::Tree*>(Find(seen, "TreeDef"));
    EXPECT_NEAR(5.0f, pushed->m_accumulatedForce.x, 1e-4f) << "once, not once per camera";
    EXPECT_EQ(WindV3(0, 0, 0), static_cast<Tarvik::Tree*>(Find(hidden, "TreeDef"))->m_accumulatedForce);
    EXPECT_EQ(1u,
              m_world->GetBehaviourManager()->GetTreeRecords(Tarvik::BehaviourManager::TREE_ACTIVE).size());

    // A "WindEvent" naming the wind's entity pushes the tree the same way.
    Tarvik::WindEvent* event = m_world->GetBehaviourManager()->NewEvent<Tarvik::WindEvent>();
    event->m_entity = gust.id;
    m_world->GetBehaviourManager()->SendEvent(seen.id, event);
    m_world->GetBehaviourManager()->Update(0.0f);
    EXPECT_GT(pushed->m_smoothedWindForce, 0.0f) << "the spring step took the force";
}

TEST_F(WindWaterTest, ATouchOfTheWaterIsHandedOnAtTheTopOfItsBody)
{
    const Varn::Entity lake = Spawn("lake", WindV3(50, 50, -1));
    Tarvik::Behaviour* water = Find(lake, "WaterDef");
    ASSERT_NE(nullptr, water);
    Varn::Math::Transform at;
    at.position = WindV3(53, 47, -1.5f);
    const Varn::Entity boat = m_world->CreateRootNodeEntity(at);
    Varn::Physics& physics = *m_world->GetPhysics();
    Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
    sphere->m_r = 0.5f;
    ASSERT_NE(nullptr, physics.CreateObject(boat.id, sphere, 1, Varn::PhysicsObject::CREATE_DYNAMIC,
                                            physics.GetDefaultMaterial(), at.position,
                                            Varn::Math::Quaternion<float>(), WindV3(1, 1, 1), 0xFFFFFFFFu));
    water->OnContact(0, boat.id, 0, WindV3(), WindV3(53, 47, -1.5f), WindV3(0, 0, 1));
    const Tarvik::WorldFxManager::FloatingObject* floating =
        m_world->GetWorldFxManager()->FindFloatingObject(boat.id);
    ASSERT_NE(nullptr, floating);
    const Varn::Math::Aabb<float> box = physics.GetObject(lake.id)->GetWorldBounds();
    EXPECT_FLOAT_EQ(box.center.z + box.halfExtent.z, floating->waterHeight) << "the top of the water's box";
    // A point that is no live body is not taken in.
    water->OnContact(0, 77, 0, WindV3(), WindV3(53, 47, -1.5f), WindV3(0, 0, 1));
    EXPECT_FALSE(m_world->GetWorldFxManager()->IsFloating(77));
}
} // namespace
