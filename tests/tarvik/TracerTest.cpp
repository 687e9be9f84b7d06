// labels: unit
// The tracer in a game world: its beam and point with nothing in range, on
// a hit, on a tree, cut at the aim level; its collision mask text; a
// definition without its effects; its effects going with the entity.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Tracer.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cmath>
#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

const char* const TRACER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "sight"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TracerDef"
			{
				laser_effect "sight_beam"
				point_effect "sight_dot"
				collision_mask "tracer_test_wall|tracer_test_tree"
			}
		}
	}
}
EntityBlueprint
{
	name "clamped_sight"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TracerDef"
			{
				laser_effect "sight_beam"
				point_effect "sight_dot"
				max_distance "40"
				collision_mask "tracer_test_wall"
				clamp_on_player "1"
			}
		}
	}
}
EntityBlueprint
{
	name "blind_sight"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "TracerDef"
			{
				laser_effect "sight_beam"
			}
		}
	}
}
EntityBlueprint
{
	name "sight_beam"
}
EntityBlueprint
{
	name "sight_dot"
}
)";

// A definition whose class name marks its entity as a tree.
class TracerTestTreeDef : public Tarvik::BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("TreeDef")
};

float TracerUVScale(const Varn::RenderableProxy* proxy)
{
    uint32_t count = 0;
    const float* values = proxy != nullptr ? proxy->GetCustomParams().Find(Varn::CustomParamBlock::WHOLE,
                                                                           Varn::IdString("cUVScale").GetValue(), count)
                                           : nullptr;
    return values != nullptr && count > 0 ? values[0] : -1.0f;
}

class TracerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), TRACER_BLUEPRINTS));
        m_world = m_maker.Make();
        // Known before any sight reads its mask.
        Varn::Physics::GroupIdFromName(Varn::UtfString("tracer_test_wall"));
        Varn::Physics::GroupIdFromName(Varn::UtfString("tracer_test_tree"));
    }

    Tarvik::Tracer* Sight(const char* blueprint, const Vec3& at, const Quat& orientation = Quat())
    {
        Varn::Math::Transform transform;
        transform.position = at;
        transform.orientation = orientation;
        const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
        return dynamic_cast<Tarvik::Tracer*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("TracerDef")));
    }
    // A static unit box in the group.
    Varn::Entity Box(const Vec3& at, const char* group)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        Varn::SharedPtr<Varn::PhysicsBoxShape> cube = Varn::MakeShared<Varn::PhysicsBoxShape>();
        cube->m_x = cube->m_y = cube->m_z = 1.0f;
        Varn::SharedPtr<Varn::PhysicsShape> shape = cube;
        Varn::Physics& physics = *m_world->GetPhysics();
        EXPECT_NE(nullptr, physics.CreateObject(entity.id, shape, Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                                                Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(), at,
                                                Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu));
        return entity;
    }
    // The node's local position and scale; NaN without a node.
    Vec3 Position(Varn::Entity entity) const
    {
        const Varn::Node* node = m_world->GetNode(entity);
        return node != nullptr ? node->GetPosition() : Vec3(NAN, NAN, NAN);
    }
    Vec3 Scale(Varn::Entity entity) const
    {
        const Varn::Node* node = m_world->GetNode(entity);
        return node != nullptr ? node->GetScale() : Vec3(NAN, NAN, NAN);
    }
    static void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-3f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-3f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-3f) << what;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(TracerTest, WithNothingInRangeTheBeamIsMaxDistanceLongAndItsTextureRepeatsPerUnit)
{
    Tarvik::Tracer* sight = Sight("sight", Vec3(1, 2, 3));
    ASSERT_NE(nullptr, sight);
    sight->Update(0.1f);
    ASSERT_TRUE(sight->m_effectsMade);
    const Varn::Entity beam = sight->m_laserEntity;
    const Varn::Entity dot = sight->m_pointEntity;
    ExpectNear(Vec3(1, 2, 3), Position(beam), "beam");
    ExpectNear(Vec3(20, 1, 1), Scale(beam), "beam scale");
    ExpectNear(Vec3(21, 2, 3), Position(dot), "point");

    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    ASSERT_NE(nullptr, proxies.CreateMeshProxy(beam, Varn::IdString("meshes/beam.mesh")));
    sight->Update(0.1f);
    EXPECT_FLOAT_EQ(20.0f, TracerUVScale(proxies.GetRenderableProxy(beam)));
    EXPECT_EQ(beam, sight->m_laserEntity) << "made once";

    // A wall 10 ahead (its face 9.5 away): the beam ends there, the point on
    // the face, and the texture scale stays as the last free step left it.
    Box(Vec3(11, 2, 3), "tracer_test_wall");
    sight->Update(0.1f);
    ExpectNear(Vec3(9.5f, 1, 1), Scale(beam), "beam scale on the wall");
    ExpectNear(Vec3(10.5f, 2, 3), Position(dot), "point on the wall");
    EXPECT_FLOAT_EQ(20.0f, TracerUVScale(proxies.GetRenderableProxy(beam)));
}

TEST_F(TracerTest, ATreeInTheWayLeavesTheBeamAsItWas)
{
    Tarvik::Tracer* sight = Sight("sight", Vec3(0, 0, 0));
    ASSERT_NE(nullptr, sight);
    sight->Update(0.1f);
    const Varn::Entity tree = Box(Vec3(6, 0, 0), "tracer_test_tree");
    Varn::IntrusivePtr<Tarvik::BehaviourDef> treeDef(new TracerTestTreeDef());
    Tarvik::TarvikBehaviour* treeBehaviour = new Tarvik::TarvikBehaviour();
    treeBehaviour->m_definition = treeDef;
    m_world->GetBehaviourManager()->AddBehaviour(tree.id, treeBehaviour);

    sight->Update(0.1f);
    ExpectNear(Vec3(20, 1, 1), Scale(sight->m_laserEntity), "beam");
    ExpectNear(Vec3(20, 0, 0), Position(sight->m_pointEntity), "point");

    // The same box without its tree behaviour stops the beam.
    m_world->GetBehaviourManager()->RemoveBehaviours(tree.id);
    sight->Update(0.1f);
    ExpectNear(Vec3(5.5f, 1, 1), Scale(sight->m_laserEntity), "beam on the box");
}

TEST_F(TracerTest, AClampedBeamEndsAtTheAimLevel)
{
    // Without players the aim point is the origin: the level is z = 0.
    struct Case
    {
        const char* what;
        float pitchDegrees; // downwards
        bool wall;
        float length;
        Vec3 point;
    };
    const float diagonal = 10.0f * std::sqrt(2.0f);
    const Case cases[] = {
        {"down at 45 degrees, nothing hit", 45.0f, false, diagonal, Vec3(10, 0, 0)},
        {"level, never cut", 0.0f, false, 40.0f, Vec3(40, 0, 10)},
        {"hit beyond the level: cut, the point on the hit", 45.0f, true, diagonal, Vec3(14.5f, 0, -4.5f)},
    };
    float x = -130.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        x += 50.0f;
        const Quat down = Varn::Math::AxisAngleDegrees(Vec3(0, 1, 0), c.pitchDegrees);
        Tarvik::Tracer* sight = Sight("clamped_sight", Vec3(x, 0, 10), down);
        ASSERT_NE(nullptr, sight);
        if (c.wall)
            Box(Vec3(x + 14.5f, 0, -5), "tracer_test_wall");
        sight->Update(0.1f);
        EXPECT_NEAR(c.length, Scale(sight->m_laserEntity).x, 1e-3f);
        ExpectNear(Vec3(x, 0, 0) + c.point, Position(sight->m_pointEntity), "point");
    }
}

TEST_F(TracerTest, CollisionMaskTextGivesGroupBits)
{
    const uint32_t wall = 1u << Varn::Physics::GroupIdFromName(Varn::UtfString("tracer_test_wall"));
    const uint32_t tree = 1u << Varn::Physics::GroupIdFromName(Varn::UtfString("tracer_test_tree"));
    const uint32_t zero = 1u;
    struct Case
    {
        const char* text;
        uint32_t mask;
    };
    const Case cases[] = {
        {"", 0u},
        {"tracer_test_wall", wall},
        {"tracer_test_wall|tracer_test_tree", wall | tree},
        {"tracer_test_wall|", wall},
        {"|tracer_test_wall", zero | wall},
        {"tracer_test_unknown", zero},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask, Tarvik::Tracer::ParseCollisionMask(Varn::UtfString(c.text))) << '"' << c.text << '"';
}

TEST_F(TracerTest, ATracerWithoutItsEffectsLogsAndStops)
{
    Tarvik::Tracer* blind = Sight("blind_sight", Vec3(0, 0, 0));
    ASSERT_NE(nullptr, blind);
    LogCapture logs;
    blind->Update(0.1f);
    blind->Update(0.1f);
    const std::string text = logs.Take();
    const std::string report = "Tracer needs both laser_effect and point_effect";
    EXPECT_NE(std::string::npos, text.find(report)) << text;
    EXPECT_EQ(text.find(report), text.rfind(report)) << "reported once";
    EXPECT_FALSE(blind->IsRunning());
    EXPECT_FALSE(blind->m_effectsMade);
}

TEST_F(TracerTest, TheEffectsGoWithTheEntity)
{
    Tarvik::Tracer* sight = Sight("sight", Vec3(0, 0, 0));
    ASSERT_NE(nullptr, sight);
    sight->Update(0.1f);
    const Varn::Entity beam = sight->m_laserEntity;
    const Varn::Entity dot = sight->m_pointEntity;
    ASSERT_TRUE(m_world->IsEntityAlive(beam));
    ASSERT_TRUE(m_world->IsEntityAlive(dot));
    sight->OnEntityDestroyed();
    EXPECT_FALSE(m_world->IsEntityAlive(beam));
    EXPECT_FALSE(m_world->IsEntityAlive(dot));
}
} // namespace
