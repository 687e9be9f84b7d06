// labels: unit
// How deep a query shape sits in one shape of a body, and point overlaps.
#include "PhysicsTestSupport.h"
#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

#include <string>

using namespace PhysicsTest;

namespace
{
class PhysicsPenetrationTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        m_worker = new ResourceLoadWorker(1);
        PhysxMeshManager::CreateInstance(m_worker);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("PenetrationBodies");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/physics", "FileSystem", "PenetrationBodies");
        groups.initialiseResourceGroup("PenetrationBodies");
        for (const char* name : {"unit_cube.nxs", "ground_quad.nxs", "hills.nxs"})
            ASSERT_TRUE(PhysxMeshManager::CreateMesh(UtfString(name)));
    }
    void TearDown() override
    {
        PhysicsFixture::TearDown();
        PhysxMeshManager::DestroyInstance();
        m_worker = nullptr;
    }

    static SharedPtr<PhysicsShape> Mesh(const char* name)
    {
        SharedPtr<PhysicsMeshShape> mesh = MakeShared<PhysicsMeshShape>();
        mesh->m_mesh = IdString(name).GetValue();
        return mesh;
    }
    static SharedPtr<PhysicsShape> Field(const char* name, const Vec3& scale)
    {
        SharedPtr<PhysicsHeightFieldShape> field = MakeShared<PhysicsHeightFieldShape>();
        field->m_mesh = IdString(name).GetValue();
        field->m_scale = scale;
        return field;
    }

    bool Penetration(PhysicsObject* body, const PhysicsShape& probe, const Vec3& at, Vec3& direction,
                     float& depth)
    {
        return physics->ComputePenetration(direction, depth, probe, at, Quat(), body, ActorOf(body).GetShape(0));
    }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};
} // namespace

TEST_F(PhysicsPenetrationTest, ASphereIsPushedOutOfEachKindOfShape)
{
    // Every target's surface faces +y at y = 0 where the sphere (radius 0.5,
    // centre 0.3 above it) sits 0.2 deep.
    const struct
    {
        const char* name;
        SharedPtr<PhysicsShape> shape;
        Vec3 bodyAt;
        Vec3 bodyScale;
        Vec3 sphereAt;
        float tolerance;
    } cases[] = {
        {"box", MakeBox(4, 2, 4), Vec3(0, -1, 0), Vec3(1, 1, 1), Vec3(0.3f, 0.3f, -0.2f), 0.01f},
        {"convex hull", Mesh("unit_cube.nxs"), Vec3(0, -2, 0), Vec3(4, 4, 4), Vec3(0.3f, 0.3f, -0.2f), 0.01f},
        {"triangle mesh", Mesh("ground_quad.nxs"), Vec3(), Vec3(1, 1, 1), Vec3(0.3f, 0.3f, -0.2f), 0.01f},
        // Heights 0 to 0.08 (scaled by 0.001) over 10 x 10 cells: nearly flat.
        {"height field", Field("hills.nxs", Vec3(10, 10, 0.001f)), Vec3(), Vec3(1, 1, 1), Vec3(2, 0.3f, 2), 0.03f},
    };
    const SharedPtr<PhysicsShape> sphere = MakeSphere(0.5f);
    uint32_t entity = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysicsObject* body = Create(++entity, c.shape, PhysicsObject::CREATE_STATIC, c.bodyAt, c.bodyScale);
        ASSERT_NE(nullptr, body);
        Vec3 direction(7, 7, 7);
        float depth = -1.0f;
        ASSERT_TRUE(Penetration(body, *sphere, c.sphereAt, direction, depth));
        EXPECT_NEAR(1.0f, direction.y, 1e-3f);
        EXPECT_NEAR(1.0f, direction.Length(), 1e-4f);
        EXPECT_NEAR(0.2f, depth, c.tolerance);

        // Moved out by the answer (and a little more) the sphere is free.
        const Vec3 out = c.sphereAt + direction * (depth + 0.01f);
        EXPECT_FALSE(Penetration(body, *sphere, out, direction, depth));
        // Well apart: no answer.
        EXPECT_FALSE(Penetration(body, *sphere, c.sphereAt + Vec3(0, 3, 0), direction, depth));
        physics->DestroyObject(body);
    }
}

TEST_F(PhysicsPenetrationTest, OnlyAShapeOfThatBodyIsAnswered)
{
    PhysicsObject* a = Create(1, MakeBox(2, 2, 2), PhysicsObject::CREATE_STATIC);
    PhysicsObject* b = Create(2, MakeBox(2, 2, 2), PhysicsObject::CREATE_STATIC, Vec3(10, 0, 0));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    Vec3 direction;
    float depth = 0.0f;
    const SharedPtr<PhysicsShape> sphere = MakeSphere(0.5f);
    EXPECT_TRUE(physics->ComputePenetration(direction, depth, *sphere, Vec3(0.9f, 0, 0), Quat(), a,
                                            ActorOf(a).GetShape(0)));
    EXPECT_NEAR(1.0f, direction.x, 1e-3f);
    EXPECT_NEAR(0.6f, depth, 0.01f);
    EXPECT_FALSE(physics->ComputePenetration(direction, depth, *sphere, Vec3(0.9f, 0, 0), Quat(), b,
                                             ActorOf(a).GetShape(0)));
    EXPECT_FALSE(
        physics->ComputePenetration(direction, depth, *sphere, Vec3(0.9f, 0, 0), Quat(), a, nullptr));
    EXPECT_FALSE(physics->ComputePenetration(direction, depth, *sphere, Vec3(0.9f, 0, 0), Quat(), nullptr,
                                             ActorOf(a).GetShape(0)));
}

TEST_F(PhysicsPenetrationTest, ARadiusZeroSphereOverlapsAsAPoint)
{
    ASSERT_NE(nullptr, Create(1, MakeBox(2, 2, 2), PhysicsObject::CREATE_STATIC));
    const SharedPtr<PhysicsShape> point = MakeSphere(0.0f);
    PhysicsFilterData filter;
    filter.word0 = 0xFFFFFFFFu;
    filter.word1 = 0xFFFFFFu;
    filter.word2 = 0xFFFFFFFFu;
    LogCapture log;
    EXPECT_TRUE(physics->OverlapAny(*point, Vec3(0.9f, 0.9f, 0.9f), Quat(), filter));
    EXPECT_FALSE(physics->OverlapAny(*point, Vec3(1.05f, 0, 0), Quat(), filter));
    PhysicsRayHit hits[4];
    PhysicsQueryResult result{hits, 0, 4, nullptr};
    physics->GetBackend()->Overlap(*point, Vec3(0, 0, 0.5f), Quat(), filter, result);
    EXPECT_EQ(1, result.m_hitsNum);
    EXPECT_EQ(std::string::npos, log.Take().find("Error")) << "a point is a valid overlap probe";

    // Sweeps still refuse a sphere without size.
    LogCapture sweepLog;
    PhysicsQueryResult swept{hits, 0, 4, nullptr};
    physics->Sweep(*point, Vec3(-5, 0, 0), Quat(), Vec3(1, 0, 0), 10.0f, filter, swept);
    EXPECT_EQ(0, swept.m_hitsNum);
    EXPECT_NE(std::string::npos, sweepLog.Take().find("Error : Scene queries take"));
}

TEST_F(PhysicsPenetrationTest, SweepsAlongALongWallFindItExactlyEvenFromNextToIt)
{
    // A wall one unit thick whose face is at x = 20, two thousand units long.
    ASSERT_NE(nullptr, Create(1, MakeBox(1, 2000, 60), PhysicsObject::CREATE_STATIC, Vec3(20.5f, 0, 0)));
    const SharedPtr<PhysicsShape> sphere = MakeSphere(1.0f);
    PhysicsFilterData filter;
    filter.word0 = 0xFFFFFFFFu;
    filter.word2 = 0xFFFFFFFFu;
    const Vec3 direction(0.894427f, 0.447214f, 0);
    for (float gap : {0.5f, 0.05f, 0.01f, 0.001f})
    {
        for (float y : {0.0f, 80.0f, 300.0f})
        {
            SCOPED_TRACE(std::to_string(gap) + " at y " + std::to_string(y));
            PhysicsRayHit hit;
            PhysicsQueryResult result{&hit, 0, 1, nullptr};
            physics->Sweep(*sphere, Vec3(19.0f - gap, y, 10), Quat(), direction, 10.0f, filter, result);
            ASSERT_EQ(1, result.m_hitsNum);
            EXPECT_NEAR(gap / direction.x, hit.m_distance, 1e-3f);
            EXPECT_NEAR(-1.0f, hit.m_normal.x, 1e-3f);
            EXPECT_NEAR(20.0f, hit.m_position.x, 1e-3f);
        }
    }
}
