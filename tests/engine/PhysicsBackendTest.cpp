// labels: unit
// The physics backend's set-up from the configuration and the physics materials.
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <gtest/gtest.h>

#include <string>

using namespace Varn;

namespace
{
using Box = Math::Aabb<float>;
using Vec3 = Math::Vector3<float>;

const Box WORLD(Vec3(0, 0, 0), Vec3(250, 120, 50));

struct Backend
{
    explicit Backend(const Config& config, const Box& world = WORLD) : backend(nullptr)
    {
        initialised = backend.Init(config, world);
    }
    PhysicsPhysx backend;
    bool initialised = false;
};

void Fill(MemoryStream& stream, const std::string& text)
{
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(PhysicsBackendTest, WithoutKeysTheSceneTakesTheDefaults)
{
    Config config;
    const std::string before = VarnTest::LogText();
    Backend b(config);
    ASSERT_TRUE(b.initialised);
    const Bullet::SceneDesc& desc = b.backend.GetScene()->GetDesc();
    EXPECT_FLOAT_EQ(-9.81f, desc.gravity.z());
    EXPECT_FLOAT_EQ(0.0f, desc.gravity.x());
    EXPECT_FLOAT_EQ(-9.81f, b.backend.GetScene()->GetWorld()->getGravity().z());
    EXPECT_FLOAT_EQ(1.0f, desc.toleranceLength);
    EXPECT_FLOAT_EQ(1000.0f, desc.toleranceMass);
    EXPECT_FLOAT_EQ(10.0f, desc.toleranceSpeed);
    EXPECT_FLOAT_EQ(2.0f, desc.bounceThresholdVelocity);
    EXPECT_EQ(100u, desc.dynamicTreeRebuildRateHint);
    EXPECT_EQ(Bullet::PruningStructure::STATIC_AABB_TREE, desc.staticStructure);
    EXPECT_EQ(Bullet::PruningStructure::STATIC_AABB_TREE, desc.dynamicStructure);
    EXPECT_EQ(Bullet::BroadPhaseType::SAP, desc.broadPhaseType);
    EXPECT_FALSE(desc.requireRwLock);
    EXPECT_FLOAT_EQ(0.0166f, b.backend.GetStepLength());
    EXPECT_EQ(2u, b.backend.GetWorkerCount());
    EXPECT_TRUE(b.backend.GetScene()->GetBroadPhaseRegions().empty());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Broad Phase set to SAP"));
}

TEST(PhysicsBackendTest, GravityScaleAlsoScalesSceneSpeedAndBounceThreshold)
{
    Config config;
    config.Set("physx_gravity_scale", "2");
    Backend b(config);
    ASSERT_TRUE(b.initialised);
    const Bullet::SceneDesc& desc = b.backend.GetScene()->GetDesc();
    EXPECT_FLOAT_EQ(-19.62f, desc.gravity.z());
    EXPECT_FLOAT_EQ(20.0f, desc.toleranceSpeed);
    EXPECT_FLOAT_EQ(4.0f, desc.bounceThresholdVelocity);
    EXPECT_FLOAT_EQ(4.0f, b.backend.GetScene()->GetWorld()->getSolverInfo().m_restitutionVelocityThreshold);
}

TEST(PhysicsBackendTest, LowerCaseMbpFallsBackToSweepAndPruneWithoutRegions)
{
    Config config;
    config.Set("physx_broad_phase_type", "mbp");
    const std::string before = VarnTest::LogText();
    Backend b(config);
    EXPECT_EQ(Bullet::BroadPhaseType::SAP, b.backend.GetScene()->GetDesc().broadPhaseType);
    EXPECT_TRUE(b.backend.GetScene()->GetBroadPhaseRegions().empty());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Broad Phase set to default : SAP"));
}

// Bounds (250, 120, 50) about the origin, region size 100, offset 100:
// E = 350, three subdivisions of the x-z plane (y is up for the regions).
TEST(PhysicsBackendTest, MultiBoxPruningSplitsTheWorldIntoRegions)
{
    Config config;
    config.Set("physx_broad_phase_type", "MBP");
    Backend b(config);
    ASSERT_EQ(Bullet::BroadPhaseType::MBP, b.backend.GetScene()->GetDesc().broadPhaseType);
    const Vector<Bullet::BroadPhaseRegion>& regions = b.backend.GetScene()->GetBroadPhaseRegions();
    ASSERT_EQ(9u, regions.size());
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(i, regions[i].userData);
        EXPECT_FLOAT_EQ(-350.0f, regions[i].min.y());
        EXPECT_FLOAT_EQ(350.0f, regions[i].max.y());
    }
    const float third = 700.0f / 3.0f;
    // The first row runs along z, the rows follow each other along x.
    EXPECT_FLOAT_EQ(-350.0f, regions[0].min.z());
    EXPECT_FLOAT_EQ(-350.0f + third, regions[0].max.z());
    EXPECT_FLOAT_EQ(-350.0f + third, regions[1].min.z());
    EXPECT_FLOAT_EQ(-350.0f, regions[1].min.x());
    EXPECT_FLOAT_EQ(-350.0f + third, regions[3].min.x());
    EXPECT_FLOAT_EQ(350.0f, regions[8].max.x());
    EXPECT_FLOAT_EQ(350.0f, regions[8].max.z());
}

TEST(PhysicsBackendTest, RegionSizesThatCannotWorkAreRefusedAndLogged)
{
    struct Case
    {
        const char* size;
        size_t regions;
        bool refused;
    };
    const Case cases[] = {
        {"0", 9, true},    // refused: the default 100 gives 3 x 3
        {"-20", 9, true},  // likewise
        {"1", 256, true},  // 350 x 350 regions asked: the broad phase takes 16 x 16
        {"50", 49, false}, // 7 x 7
        {"400", 0, false}, // larger than the world: no region
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        Config config;
        config.Set("physx_broad_phase_type", "MBP");
        config.Set("physx_phase_region_size", c.size);
        const std::string before = VarnTest::LogText();
        Backend b(config);
        ASSERT_TRUE(b.initialised);
        EXPECT_EQ(c.regions, b.backend.GetScene()->GetBroadPhaseRegions().size());
        EXPECT_EQ(c.refused, VarnTest::LogSince(before).find("physx_phase_region_size") != std::string::npos);
    }
}

TEST(PhysicsBackendTest, PruningStructureNames)
{
    struct Case
    {
        const char* name;
        Bullet::PruningStructure structure;
        size_t messages;
    };
    const Case cases[] = {
        {"dynamic_aabb", Bullet::PruningStructure::DYNAMIC_AABB_TREE, 0},
        {"none", Bullet::PruningStructure::NONE, 0},
        {"octree", Bullet::PruningStructure::NONE, 2},
        {"Static_AABB", Bullet::PruningStructure::NONE, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Config config;
        config.Set("physx_static_structure", c.name);
        const std::string before = VarnTest::LogText();
        Backend b(config);
        EXPECT_EQ(c.structure, b.backend.GetScene()->GetDesc().staticStructure);
        EXPECT_EQ(Bullet::PruningStructure::STATIC_AABB_TREE,
                  b.backend.GetScene()->GetDesc().dynamicStructure);
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(c.messages,
                  Count(log, "Octree is not supported") + Count(log, "Unknown physx pruning structure"));
    }
}

TEST(PhysicsBackendTest, UnusableSettingsLeaveTheBackendWithoutSceneAndBodies)
{
    for (const char* key : {"physx_scene_length", "physx_scene_speed", "physx_step_ms"})
    {
        SCOPED_TRACE(key);
        Config config;
        config.Set(key, "0");
        const std::string before = VarnTest::LogText();
        Backend b(config);
        EXPECT_FALSE(b.initialised);
        EXPECT_EQ(nullptr, b.backend.GetScene());
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Scene desc is not valid"));
        SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
        sphere->m_r = 1;
        EXPECT_EQ(nullptr, b.backend.CreateObject(sphere, PhysicsObject::CREATE_DYNAMIC, 0, Vec3(), {},
                                                  Vec3(1, 1, 1), {}, {}));
    }
}

TEST(PhysicsBackendTest, ASecondBackendSharesTheLibraryState)
{
    Config config;
    Backend first(config);
    const uint32_t created = Bullet::Sdk::GetCreationCount();
    Bullet::Sdk* sdk = Bullet::Sdk::Current();
    ASSERT_NE(nullptr, sdk);
    {
        Backend second(config);
        EXPECT_EQ(created, Bullet::Sdk::GetCreationCount());
        EXPECT_EQ(sdk, Bullet::Sdk::Current());
    }
    EXPECT_EQ(sdk, Bullet::Sdk::Current());
}

// ---- Materials ----

class PhysicsMaterialsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PhysicsPhysx::UnloadMaterials();
        MemoryStream stream;
        Fill(stream, VarnTest::ReadFile(VARN_TEST_DATA_DIR "/physics/physics_materials.kvp"));
        ASSERT_TRUE(PhysicsPhysx::LoadMaterials(stream));
        physics = new Physics(nullptr);
        ASSERT_TRUE(physics->Init(Config(), nullptr, nullptr, WORLD));
        Physics::CreateMaterials(physics);
        library = static_cast<PhysicsPhysx*>(physics->GetBackend())->GetMaterialLibrary();
    }
    void TearDown() override
    {
        physics = nullptr;
        PhysicsPhysx::UnloadMaterials();
    }

    const Bullet::Material* Find(const char* name) const { return library->Find(IdString(name).GetValue()); }

    IntrusivePtr<Physics> physics;
    PhysxMaterialLibrary* library = nullptr;
};

TEST_F(PhysicsMaterialsTest, FixtureGivesFrictionRestitutionAndCombineModes)
{
    EXPECT_EQ(4u, library->Size());

    const Bullet::Material* bare = Find("fixture_bare");
    ASSERT_NE(nullptr, bare);
    EXPECT_FLOAT_EQ(1.0f, bare->staticFriction);
    EXPECT_FLOAT_EQ(1.0f, bare->dynamicFriction);
    EXPECT_FLOAT_EQ(1.0f, bare->restitution);
    EXPECT_EQ(Bullet::CombineMode::AVERAGE, bare->frictionCombine);
    EXPECT_EQ(Bullet::CombineMode::AVERAGE, bare->restitutionCombine);
    const PTree* bareRecord = PhysicsPhysx::GetMaterialTree(IdString("fixture_bare").GetValue());
    ASSERT_NE(nullptr, bareRecord);
    EXPECT_FLOAT_EQ(-1.0f, PhysicsPhysx::GetMaterialBouyancy(*bareRecord));

    const Bullet::Material* rubber = Find("fixture_rubber");
    ASSERT_NE(nullptr, rubber);
    EXPECT_FLOAT_EQ(0.9f, rubber->staticFriction);
    EXPECT_FLOAT_EQ(0.7f, rubber->dynamicFriction);
    EXPECT_FLOAT_EQ(0.6f, rubber->restitution);
    EXPECT_EQ(Bullet::CombineMode::MAX, rubber->frictionCombine);
    EXPECT_EQ(Bullet::CombineMode::MULTIPLY, rubber->restitutionCombine);
    EXPECT_FLOAT_EQ(2.5f, PhysicsPhysx::GetMaterialBouyancy(
                              *PhysicsPhysx::GetMaterialTree(IdString("fixture_rubber").GetValue())));

    // Mode words compare exactly: anything else keeps the default.
    const Bullet::Material* shouting = Find("fixture_shouting");
    ASSERT_NE(nullptr, shouting);
    EXPECT_EQ(Bullet::CombineMode::AVERAGE, shouting->frictionCombine);
    EXPECT_EQ(Bullet::CombineMode::AVERAGE, shouting->restitutionCombine);

    // The later block of a name wins.
    const Bullet::Material* twice = Find("fixture_twice");
    ASSERT_NE(nullptr, twice);
    EXPECT_FLOAT_EQ(0.3f, twice->dynamicFriction);
    EXPECT_EQ(Bullet::CombineMode::MIN, twice->restitutionCombine);
}

TEST_F(PhysicsMaterialsTest, NamesAndIds)
{
    const uint32_t rubber = IdString("fixture_rubber").GetValue();
    EXPECT_EQ(rubber, PhysicsPhysx::MaterialIdFromName("fixture_rubber"));
    EXPECT_EQ(rubber, Physics::MaterialIdFromName(UtfString("fixture_rubber")));
    EXPECT_EQ(UtfString("fixture_rubber"), PhysicsPhysx::MaterialNameFromId(rubber));
    EXPECT_EQ(0u, PhysicsPhysx::MaterialIdFromName("fixture_unknown"));
    // Asking for the name of an unknown id does not make that id a material.
    const uint32_t unknown = IdString("fixture_unknown").GetValue();
    EXPECT_EQ(UtfString(), PhysicsPhysx::MaterialNameFromId(unknown));
    EXPECT_EQ(0u, PhysicsPhysx::MaterialIdFromName("fixture_unknown"));
    EXPECT_EQ(0u, PhysicsPhysx::MaterialIdOrNull(unknown));
    EXPECT_EQ(0u, physics->GetDefaultMaterial());
}

TEST_F(PhysicsMaterialsTest, FilesWithoutMaterialsRegisterNothing)
{
    PhysicsPhysx::UnloadMaterials();
    MemoryStream other;
    Fill(other, "Something\n{\n a\n {\n name \"fixture_bare\"\n }\n}\n");
    EXPECT_TRUE(PhysicsPhysx::LoadMaterials(other));
    EXPECT_EQ(nullptr, PhysicsPhysx::GetMaterialTree(IdString("fixture_bare").GetValue()));

    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(PhysicsPhysx::LoadMaterials(UtfString("scripts/physics/no_such_file.kvp")));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("no_such_file.kvp"));
}

TEST(PhysicsMaterialCombineTest, TheHigherModeOfThePairWins)
{
    using Mode = Bullet::CombineMode;
    struct Case
    {
        Mode a;
        Mode b;
        float expected;
    };
    const Case cases[] = {
        {Mode::AVERAGE, Mode::AVERAGE, 0.5f}, {Mode::AVERAGE, Mode::MIN, 0.2f},
        {Mode::MULTIPLY, Mode::MIN, 0.16f},   {Mode::MAX, Mode::MULTIPLY, 0.8f},
        {Mode::MIN, Mode::MIN, 0.2f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.expected, Bullet::Material::Combine(0.2f, c.a, 0.8f, c.b));
        EXPECT_FLOAT_EQ(c.expected, Bullet::Material::Combine(0.8f, c.b, 0.2f, c.a));
    }
}

// Bullet itself asks the layer for the pair's values.
TEST(PhysicsMaterialCombineTest, ContactsUseTheCombinedValuesOfTheTwoBodies)
{
    Config config;
    PhysicsPhysx backend(nullptr);
    ASSERT_TRUE(backend.Init(config, WORLD));
    Bullet::Material rubber;
    rubber.dynamicFriction = 0.9f;
    rubber.restitution = 0.8f;
    rubber.restitutionCombine = Bullet::CombineMode::MAX;
    Bullet::Material ice;
    ice.dynamicFriction = 0.1f;
    ice.restitution = 0.1f;
    ice.frictionCombine = Bullet::CombineMode::MIN;
    Bullet::Actor a(Bullet::ActorType::DYNAMIC, btTransform::getIdentity());
    Bullet::Actor b(Bullet::ActorType::STATIC, btTransform::getIdentity());
    a.SetMaterial(rubber);
    b.SetMaterial(ice);
    EXPECT_FLOAT_EQ(0.1f, gCalculateCombinedFrictionCallback(a.GetBody(), b.GetBody()));
    EXPECT_FLOAT_EQ(0.8f, gCalculateCombinedRestitutionCallback(a.GetBody(), b.GetBody()));
    // Objects of other owners keep Bullet's own product.
    btCollisionObject plain;
    plain.setFriction(0.5f);
    EXPECT_FLOAT_EQ(0.45f, gCalculateCombinedFrictionCallback(a.GetBody(), &plain));
}
