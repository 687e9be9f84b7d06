// labels: unit
// Objects on the level's water: one splash per touch, the splash classes by
// material and group, the float step's share of the way per frame, leaving
// the water; and the level's ".water" file: its smallest form, a round trip
// through the serialiser, a file short of data and a level without one.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
using WaterV3 = Varn::Math::Vector3<float>;
using Tarvik::SimulationParams;
using Tarvik::WorldFxManager;

const char* const WATER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "splash"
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

class WaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        for (const char* key : {"water_splash_small_effect", "water_splash_medium_effect", "water_splash_big_effect"})
            Varn::Config::Instance()->Set(key, "splash");
        Varn::RegisterEntityTypes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), WATER_BLUEPRINTS));
        m_world = m_maker.Make();
        LookDownAt(WaterV3(1, 1, 0));
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }
    WorldFxManager& fx() { return *m_world->GetWorldFxManager(); }

    Varn::Entity Lake(const WaterV3& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString("lake"), transform, 0);
    }

    // A dynamic sphere of radius 0.5 in the group.
    Varn::Entity Body(const WaterV3& at, const char* group)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity body = m_world->CreateRootNodeEntity(transform);
        Varn::Physics& physics = *m_world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = 0.5f;
        EXPECT_NE(nullptr, physics.CreateObject(body.id, sphere, Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
                                                Varn::PhysicsObject::CREATE_DYNAMIC, physics.GetDefaultMaterial(),
                                                at, Varn::Math::Quaternion<float>(), WaterV3(1, 1, 1), 0xFFFFFFFFu));
        return body;
    }

    size_t Entities() const { return m_world->GetEntitiesState()->GetEntityCount(); }

    // A camera 60 above the point, looking down: splashes there are seen.
    void LookDownAt(const WaterV3& at)
    {
        const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::Node* node = m_world->GetNode(camera);
        node->SetPosition(at + WaterV3(0, 0, 60));
        node->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, Varn::UtfString("camera_0"));
        ASSERT_NE(nullptr, proxy);
        proxy->SetFarClip(200.0f);
        proxy->SetActive(true);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(WaterTest, AnObjectTouchingTheWaterTwiceWithoutLeavingSplashesOnce)
{
    fx().AddWaterVolume(1, Varn::Math::Aabb<float>(WaterV3(0, 0, -1), WaterV3(10, 10, 1)));
    const Varn::Entity body = Body(WaterV3(1, 1, -0.2f), "default");
    const size_t before = Entities();
    fx().EnterWater(body.id, WaterV3(1, 1, 0));
    ASSERT_TRUE(fx().IsFloating(body.id));
    EXPECT_EQ(before + 1, Entities()) << "the small splash";
    const WorldFxManager::FloatingObject* record = fx().FindFloatingObject(body.id);
    ASSERT_NE(nullptr, record);
    EXPECT_FLOAT_EQ(0.0f, record->waterHeight);
    EXPECT_FLOAT_EQ(-1.0f, record->buoyancy) << "the default material has no \"bouyancy\"";
    EXPECT_FALSE(record->floating) << "not kinematic";
    // A second touch changes nothing: the record stays and nothing splashes.
    fx().EnterWater(body.id, WaterV3(1, 1, 0.7f));
    EXPECT_FLOAT_EQ(0.0f, fx().FindFloatingObject(body.id)->waterHeight);
    EXPECT_EQ(before + 1, Entities());
    EXPECT_EQ(1u, fx().GetFloatingCount());
    // Ids of no live body do not float.
    fx().EnterWater(77, WaterV3(1, 1, 0));
    EXPECT_FALSE(fx().IsFloating(77));
    // Far from every water volume nothing splashes.
    const Varn::Entity far = Body(WaterV3(80, 80, -0.2f), "default");
    const size_t farBefore = Entities();
    fx().EnterWater(far.id, WaterV3(80, 80, 0));
    EXPECT_TRUE(fx().IsFloating(far.id));
    EXPECT_EQ(farBefore, Entities());
}

TEST_F(WaterTest, TheSplashClassFollowsTheBodysGroup)
{
    // Only one class at a time has an effect that exists: the splash that
    // appears tells the class.
    struct Case
    {
        const char* group;
        const char* key;
        bool splashes;
    };
    const Case cases[] = {
        {"default", "water_splash_small_effect", true}, {"tree", "water_splash_small_effect", false},
        {"tree", "water_splash_medium_effect", true},   {"wreck", "water_splash_medium_effect", false},
        {"wreck", "water_splash_big_effect", true},     {"ground_unit", "water_splash_big_effect", true},
    };
    for (const Case& c : cases)
    {
        for (const char* key : {"water_splash_small_effect", "water_splash_medium_effect", "water_splash_big_effect"})
            Varn::Config::Instance()->Set(key, std::strcmp(key, c.key) == 0 ? "splash" : "no_splash");
        m_world = nullptr;
        m_world = m_maker.Make();
        LookDownAt(WaterV3(1, 1, 0));
        fx().AddWaterVolume(1, Varn::Math::Aabb<float>(WaterV3(0, 0, -1), WaterV3(10, 10, 1)));
        const Varn::Entity body = Body(WaterV3(1, 1, -0.2f), c.group);
        const size_t before = Entities();
        fx().EnterWater(body.id, WaterV3(1, 1, 0));
        EXPECT_EQ(before + (c.splashes ? 1u : 0u), Entities()) << c.group << " " << c.key;
    }
    for (const char* key : {"water_splash_small_effect", "water_splash_medium_effect", "water_splash_big_effect"})
        Varn::Config::Instance()->Set(key, "splash");
}

TEST_F(WaterTest, AFloatingObjectMovesFourPointEightPercentOfTheWayPerFrame)
{
    // Default inertia 0.3: k = 0.3 x 0.16 = 0.048 of the way each frame.
    Varn::Math::Transform transform;
    transform.position = WaterV3(3, 4, 0);
    const float flat[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float expected = 0.0f;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        WorldFxManager::FloatTransform(WaterV3(1, 1, 1), 0.3f, 0.0f, flat, transform);
        expected += (1.0f - expected) * 0.048f;
        EXPECT_NEAR(expected, transform.position.z, 1e-5f) << frame;
    }
    EXPECT_FLOAT_EQ(3.0f, transform.position.x);
    EXPECT_FLOAT_EQ(4.0f, transform.position.y);

    // A tilted surface tilts the object by the same share of the turn.
    Varn::Math::Transform tilted;
    const float slope[4] = {0.0f, 2.0f, 1.0f, 1.0f};
    WorldFxManager::FloatTransform(WaterV3(1, 1, 1), 0.3f, 0.0f, slope, tilted);
    const WaterV3 forward = tilted.orientation * WaterV3(1, 0, 0);
    // The full turn is 45 degrees about -y; 4.8 % of it is 2.16 degrees.
    EXPECT_NEAR(std::sin(0.048f * 3.14159265f / 4.0f), forward.z, 1e-3f);
}

TEST_F(WaterTest, AnObjectThatRisesOutOfTheWaterLeavesIt)
{
    fx().AddWaterVolume(1, Varn::Math::Aabb<float>(WaterV3(0, 0, -1), WaterV3(10, 10, 1)));
    const Varn::Entity body = Body(WaterV3(1, 1, -0.2f), "default");
    fx().EnterWater(body.id, WaterV3(1, 1, 0));
    fx().UpdateFloatingObjects(1.0f / 30.0f);
    EXPECT_TRUE(fx().IsFloating(body.id)) << "still in the water";
    m_world->GetPhysics()->GetObject(body.id)->SetPosition(WaterV3(1, 1, 3));
    fx().UpdateFloatingObjects(1.0f / 30.0f);
    EXPECT_FALSE(fx().IsFloating(body.id));
}

// ---- the ".water" file ----

std::string WaterBytes(const SimulationParams& params)
{
    Varn::MemoryStream stream;
    Varn::BinarySerializer writer(Varn::Serializer::MODE_WRITE, stream);
    SimulationParams copy = params;
    EXPECT_TRUE(writer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<SimulationParams>(), &copy));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetSize()));
}

bool ReadWater(const std::string& bytes, SimulationParams& params)
{
    Varn::MemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    return WorldFxManager::ReadWaterFile(stream, params, Varn::UtfString("test.water"));
}

float BigEndianFloat(const std::string& bytes, size_t at)
{
    const uint32_t bits = (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                          (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(WaterFileTest, TheSmallestFileIsTwentyEightBytesInKeyHashOrder)
{
    Varn::RegisterEntityTypes();
    SimulationParams params;
    params.m_size = Varn::Math::Vector2<float>(0.0f, 0.0f);
    params.m_origin = WaterV3(1.0f, 2.0f, 3.0f);
    params.m_size.x = 0.5f;
    params.m_size.y = 0.25f;
    const std::string bytes = WaterBytes(params);
    ASSERT_EQ(28u, bytes.size());
    EXPECT_FLOAT_EQ(0.25f, BigEndianFloat(bytes, 0)) << "size.y";
    EXPECT_FLOAT_EQ(0.5f, BigEndianFloat(bytes, 4)) << "size.x";
    EXPECT_EQ(std::string(8, '\0'), bytes.substr(8, 8)) << "no texture, no data";
    EXPECT_FLOAT_EQ(2.0f, BigEndianFloat(bytes, 16)) << "origin.y";
    EXPECT_FLOAT_EQ(1.0f, BigEndianFloat(bytes, 20)) << "origin.x";
    EXPECT_FLOAT_EQ(3.0f, BigEndianFloat(bytes, 24)) << "origin.z";
    SimulationParams read;
    EXPECT_TRUE(ReadWater(bytes, read));
}

TEST(WaterFileTest, AFileReadsBackAsWrittenAndOneShortOfDataDoesNot)
{
    Varn::RegisterEntityTypes();
    SimulationParams params;
    params.m_size = Varn::Math::Vector2<float>(4.0f, 3.0f);
    params.m_origin = WaterV3(10.0f, 20.0f, 1.5f);
    params.m_texture = Varn::UtfString("water_small");
    for (int32_t i = 0; i < 12; ++i)
        params.m_data.push_back(Varn::Math::Vector4<float>(float(i), 0.5f, -1.0f, 2.0f));
    const std::string bytes = WaterBytes(params);
    EXPECT_EQ(28u + 11u + 16u * 12u, bytes.size());
    SimulationParams read;
    ASSERT_TRUE(ReadWater(bytes, read));
    EXPECT_EQ(params.m_size.x, read.m_size.x);
    EXPECT_EQ(params.m_size.y, read.m_size.y);
    EXPECT_EQ(params.m_origin, read.m_origin);
    EXPECT_EQ(std::string("water_small"), std::string(read.m_texture.c_str()));
    ASSERT_EQ(12u, read.m_data.size());
    EXPECT_EQ(params.m_data[7], read.m_data[7]);

    // "size" asks for 4 x 3 records: 11 are a failed read.
    params.m_data.pop_back();
    SimulationParams shortRead;
    EXPECT_FALSE(ReadWater(WaterBytes(params), shortRead));
}

TEST_F(WaterTest, ALevelWithoutAWaterFileShowsTheUnlitVolumesAndStaysIdle)
{
    const Varn::Entity lake = Lake(WaterV3(0, 0, -1));
    EXPECT_FALSE(fx().LoadWater(Varn::UtfString("nowhere"), Varn::UtfString("1")));
    EXPECT_FALSE(fx().IsSimulationEnabled());
    EXPECT_FALSE(fx().IsWaterOn());
    Varn::MeshRenderableProxy* mesh = m_world->GetGraphicsProxyManager()->GetMeshProxy(lake);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(Varn::IdString(WorldFxManager::UNLIT_WATER_MATERIAL), mesh->GetMaterialParam(0));
    // Switched on by the console, the simulation has nothing to run.
    Varn::Config::Instance()->Set("g_water_simulation", "1");
    EXPECT_TRUE(fx().IsSimulationEnabled());
    fx().UpdateWater(1.0f / 30.0f);
    EXPECT_FALSE(fx().IsWaterOn());
    EXPECT_EQ(nullptr, fx().GetWaterSolver());
}
} // namespace
