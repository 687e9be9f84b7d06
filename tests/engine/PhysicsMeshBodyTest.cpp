// labels: unit
// Bodies made of physics meshes and height fields (the ".nxs" fixtures made
// by our tool).
#include "PhysicsTestSupport.h"
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

#include <string>

using namespace PhysicsTest;

namespace
{
class PhysicsMeshBodyTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        m_worker = new ResourceLoadWorker(1);
        PhysxMeshManager::CreateInstance(m_worker);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("PhysicsBodies");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/physics", "FileSystem", "PhysicsBodies");
        groups.initialiseResourceGroup("PhysicsBodies");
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

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};
} // namespace

TEST_F(PhysicsMeshBodyTest, AConvexMeshBesideABoxGivesBoundsAndNamesItsMesh)
{
    SharedPtr<PhysicsCompoundShape> both = MakeShared<PhysicsCompoundShape>();
    both->m_shapes.push_back(Mesh("unit_cube.nxs"));
    both->m_shapes.push_back(MakeBox(4, 4, 4));
    PhysicsObject* body = Create(50, both, PhysicsObject::CREATE_DYNAMIC, Vec3(0, 0, 5), Vec3(2, 2, 2));
    ASSERT_NE(nullptr, body);
    ASSERT_EQ(2u, body->GetShapeCount());
    // Only the mesh counts for the local bounds.
    EXPECT_EQ(Vec3(0, 0, 0), body->GetLocalBounds().center);
    EXPECT_EQ(Vec3(1, 1, 1), body->GetLocalBounds().halfExtent);
    SharedPtr<PhysicsShape> shape = body->GetShape(0);
    ASSERT_TRUE(shape != nullptr);
    ASSERT_EQ(PhysicsShape::SHAPE_MESH, shape->m_type);
    EXPECT_EQ(IdString("unit_cube.nxs").GetValue(), static_cast<const PhysicsMeshShape&>(*shape).m_mesh);

    // The body keeps its mesh after the resource lets it go.
    PhysxMeshManager::Instance()->Unload(PhysxMeshManager::LoadMesh(IdString("unit_cube.nxs").GetValue()));
    for (int i = 0; i < 30; ++i)
        Backend().GetScene()->Step(1.0f / 60);
    EXPECT_LT(body->GetPosition().z, 5.0f);
}

TEST_F(PhysicsMeshBodyTest, HeightFieldsTakeTheirOwnScale)
{
    PhysicsObject* ground =
        Create(51, Field("hills.nxs", Vec3(2, 3, 0.5f)), PhysicsObject::CREATE_STATIC, Vec3(), Vec3(5, 5, 5));
    ASSERT_NE(nullptr, ground);
    SharedPtr<PhysicsShape> shape = ground->GetShape(0);
    ASSERT_TRUE(shape != nullptr);
    ASSERT_EQ(PhysicsShape::SHAPE_HEIGHT_FIELD, shape->m_type);
    const auto& field = static_cast<const PhysicsHeightFieldShape&>(*shape);
    EXPECT_EQ(Vec3(2, 3, 0.5f), field.m_scale);
    EXPECT_EQ(IdString("hills.nxs").GetValue(), field.m_mesh);
    EXPECT_TRUE(ground->GetLocalBounds().IsEmpty());
}

TEST_F(PhysicsMeshBodyTest, MeshesThatCannotServeTheBodyAreLeftOut)
{
    struct Case
    {
        const char* name;
        SharedPtr<PhysicsShape> shape;
        uint8_t flags;
        const char* message;
    };
    const Case cases[] = {
        {"unknown mesh", Mesh("no_such.nxs"), PhysicsObject::CREATE_STATIC,
         "Error : Cannot create mesh shape for physics object, some collision model wasn't spawned"},
        {"unknown height field", Field("no_such.nxs", Vec3(1, 1, 1)), PhysicsObject::CREATE_STATIC,
         "Error : Cannot create heightfield shape for physics object, some collision model wasn't spawned"},
        {"a hull as height field", Field("unit_cube.nxs", Vec3(1, 1, 1)), PhysicsObject::CREATE_STATIC,
         "unit_cube.nxs is not a height field"},
        {"a triangle mesh on a moving body", Mesh("ground_quad.nxs"), PhysicsObject::CREATE_DYNAMIC,
         "Error : Physics shape not created"},
        {"a height field as mesh", Mesh("hills.nxs"), PhysicsObject::CREATE_STATIC,
         "Error : Physics shape not created"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = VarnTest::LogText();
        EXPECT_EQ(nullptr, Create(52, c.shape, c.flags));
        const std::string log = VarnTest::LogSince(before);
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        EXPECT_NE(std::string::npos, log.find("Error : Physics shape creation failed"));
    }
    EXPECT_NE(nullptr, Create(53, Mesh("ground_quad.nxs"), PhysicsObject::CREATE_STATIC));
}
