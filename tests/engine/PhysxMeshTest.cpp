// labels: unit
// Physics meshes: the ".nxs" payload (writers and reader), the collision
// shapes built from it (hull, triangle mesh, height field) and their scaled
// instances, and the mesh resources loaded through the global manager from
// the resource groups: files of each kind made by our tool load as their
// kinds; missing, empty, unknown or malformed files end logged and Unloaded,
// and a later request tries again.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/physics/bullet/BulletMeshShapes.h"
#include "varn/physics/bullet/NxsPayload.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <OgreResourceGroupManager.h>

#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace
{
using Varn::IntrusivePtr;
using Varn::PhysxMesh;
using Varn::PhysxMeshManager;
using Varn::ResourceState;
using Varn::Vector;
using Vec3 = Varn::Math::Vector3<float>;
namespace Nxs = Varn::Nxs;

const std::string FIXTURES = VARN_TEST_DATA_DIR "/physics";

Vector<Vec3> UnitCube()
{
    Vector<Vec3> points;
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f})
                points.push_back(Vec3(x, y, z));
    return points;
}

Vector<uint8_t> Bytes(const std::string& text)
{
    return Vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The height where a vertical ray through (x, z) meets the shape placed at
// offset; NaN when it misses.
float HeightAt(btCollisionShape& shape, const Vec3& offset, float x, float z)
{
    btTransform place;
    place.setIdentity();
    place.setOrigin(btVector3(offset.x, offset.y, offset.z));
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(place);
    const btVector3 from(x, 100.0f, z);
    const btVector3 to(x, -100.0f, z);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, &shape, place,
                                    hit);
    if (!hit.hasHit())
        return std::numeric_limits<float>::quiet_NaN();
    return from.lerp(to, hit.m_closestHitFraction).y();
}

TEST(NxsPayloadTest, WrittenFilesReadBackAsTheyWereWritten)
{
    Nxs::MeshData data;
    Varn::UtfString error;
    const Vector<uint8_t> hull = Nxs::WriteConvex(UnitCube());
    ASSERT_TRUE(Nxs::ParseNxs(hull.data(), hull.size(), data, error)) << error.c_str();
    EXPECT_EQ('C', data.tag);
    EXPECT_EQ(1u + 4 + 8 * 12, hull.size());
    ASSERT_EQ(8u, data.points.size());
    EXPECT_EQ(0.5f, data.points[7].z);

    const Vector<uint8_t> quad = Nxs::WriteTriangleMesh(
        {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)}, {0, 2, 1, 0, 3, 2});
    ASSERT_TRUE(Nxs::ParseNxs(quad.data(), quad.size(), data, error)) << error.c_str();
    EXPECT_EQ('T', data.tag);
    EXPECT_EQ((Vector<uint32_t>{0, 2, 1, 0, 3, 2}), data.indices);

    const Vector<uint8_t> field = Nxs::WriteHeightField(2, 3, {-32768, 1, 2, 3, 4, 32767});
    ASSERT_TRUE(Nxs::ParseNxs(field.data(), field.size(), data, error)) << error.c_str();
    EXPECT_EQ('H', data.tag);
    EXPECT_EQ(2u, data.rows);
    EXPECT_EQ(3u, data.columns);
    EXPECT_EQ((Vector<int16_t>{-32768, 1, 2, 3, 4, 32767}), data.samples);
}

TEST(NxsPayloadTest, MalformedFilesAreRefusedWithAReason)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector<uint8_t> hull = Nxs::WriteConvex(UnitCube());
    Vector<uint8_t> cut = hull;
    cut.pop_back();
    Vector<uint8_t> trailing = hull;
    trailing.push_back(0);
    // A count that claims more points than any file holds.
    Vector<uint8_t> huge = hull;
    huge[4] = 0x7F;
    Vector<uint8_t> emptyHeader{'T'};
    const Vector<Vec3> quad{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1)};
    Vector<uint8_t> hugeField = Nxs::WriteHeightField(0xFFFFFFFFu, 0xFFFFFFFFu, {1, 2, 3, 4});
    const struct
    {
        const char* what;
        Vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty file"},
        {"unknown tag", Bytes("X123"), "unknown kind tag 0x58"},
        {"tag alone", emptyHeader, "no point count"},
        {"cut short", cut, "8 points do not fit in the file"},
        {"bytes after the payload", trailing, "bytes after the payload"},
        {"count past the file", huge, "do not fit in the file"},
        {"three hull points", Nxs::WriteConvex({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}),
         "fewer than 4"},
        {"NaN", Nxs::WriteConvex({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, nan)}),
         "not a finite"},
        {"no triangles", Nxs::WriteTriangleMesh(quad, {}), "no triangles"},
        {"index past the vertices", Nxs::WriteTriangleMesh(quad, {0, 1, 3}), "index 3 past the 3 vertices"},
        {"one row", Nxs::WriteHeightField(1, 3, {1, 2, 3}), "fewer than 2 by 2"},
        {"samples missing", Nxs::WriteHeightField(2, 2, {1, 2, 3}), "do not fit in the file"},
        {"rows times columns past 32 bits", hugeField, "do not fit in the file"},
    };
    for (const auto& c : cases)
    {
        Nxs::MeshData data;
        Varn::UtfString error;
        EXPECT_FALSE(Nxs::ParseNxs(c.bytes.data(), c.bytes.size(), data, error)) << c.what;
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find(c.reason))
            << c.what << ": " << error.c_str();
        EXPECT_FALSE(Varn::BulletMeshShape::Create(c.bytes.data(), c.bytes.size(), error)) << c.what;
    }
}

TEST(BulletMeshShapeTest, HullsAreTheirPointsWithoutMarginAtAnyScale)
{
    const Vector<uint8_t> file = Nxs::WriteConvex(UnitCube());
    Varn::UtfString error;
    IntrusivePtr<Varn::BulletMeshShape> mesh = Varn::BulletMeshShape::Create(file.data(), file.size(), error);
    ASSERT_TRUE(mesh) << error.c_str();
    EXPECT_EQ(Varn::BulletMeshShape::KIND_CONVEX, mesh->GetKind());
    EXPECT_EQ(CONVEX_HULL_SHAPE_PROXYTYPE, mesh->GetShape()->getShapeType());
    EXPECT_EQ(Vec3(0, 0, 0), mesh->GetLocalBounds().center);
    EXPECT_EQ(Vec3(0.5f, 0.5f, 0.5f), mesh->GetLocalBounds().halfExtent);

    std::unique_ptr<btCollisionShape> wide = mesh->MakeInstance(Vec3(2, 1, 3));
    ASSERT_TRUE(wide);
    EXPECT_NE(mesh->GetShape(), wide.get()) << "each body has its own scaled shape";
    // Bullet's ray test against a hull converges to within a few millimetres;
    // a margin would put the top 4 cm higher.
    EXPECT_NEAR(0.5f, HeightAt(*wide, Vec3(0, 0, 0), 0.9f, 1.4f), 0.01f);
    EXPECT_TRUE(std::isnan(HeightAt(*wide, Vec3(0, 0, 0), 1.1f, 0.0f)));
    EXPECT_EQ(Vec3(0, 0, 0), mesh->GetInstanceOffset(Vec3(2, 1, 3)));

    const float inf = std::numeric_limits<float>::infinity();
    for (const Vec3& bad : {Vec3(0, 1, 1), Vec3(1, -1, 1), Vec3(1, 1, inf), Vec3(std::nanf(""), 1, 1)})
        EXPECT_FALSE(mesh->MakeInstance(bad)) << bad.x << " " << bad.y << " " << bad.z;
}

TEST(BulletMeshShapeTest, TriangleMeshesAreSharedAndScaledPerBody)
{
    const Vector<uint8_t> file = Nxs::WriteTriangleMesh(
        {Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 2, 1), Vec3(-1, 2, 1)}, {0, 2, 1, 0, 3, 2});
    Varn::UtfString error;
    IntrusivePtr<Varn::BulletMeshShape> mesh = Varn::BulletMeshShape::Create(file.data(), file.size(), error);
    ASSERT_TRUE(mesh) << error.c_str();
    EXPECT_EQ(Varn::BulletMeshShape::KIND_TRIANGLE, mesh->GetKind());
    EXPECT_EQ(TRIANGLE_MESH_SHAPE_PROXYTYPE, mesh->GetShape()->getShapeType());
    EXPECT_EQ(Vec3(0, 1, 0), mesh->GetLocalBounds().center);
    EXPECT_EQ(Vec3(1, 1, 1), mesh->GetLocalBounds().halfExtent);

    // A ramp rising from z = -1 to z = 1: at scale 3 in y its middle is at 3.
    std::unique_ptr<btCollisionShape> tall = mesh->MakeInstance(Vec3(1, 3, 1));
    ASSERT_TRUE(tall);
    EXPECT_EQ(SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE, tall->getShapeType());
    EXPECT_NEAR(3.0f, HeightAt(*tall, Vec3(0, 0, 0), 0.2f, 0.0f), 1e-4f);
    EXPECT_NEAR(1.0f, HeightAt(*mesh->GetShape(), Vec3(0, 0, 0), 0.2f, 0.0f), 1e-4f);
}

TEST(BulletMeshShapeTest, HeightFieldsLieWithRowsAlongXFromTheirFirstSample)
{
    // Sample (row, column) at row * columns + column.
    const Vector<uint8_t> file = Nxs::WriteHeightField(3, 3, {0, 10, 20, 30, 40, 50, 60, 70, -80});
    Varn::UtfString error;
    IntrusivePtr<Varn::BulletMeshShape> mesh = Varn::BulletMeshShape::Create(file.data(), file.size(), error);
    ASSERT_TRUE(mesh) << error.c_str();
    EXPECT_EQ(Varn::BulletMeshShape::KIND_HEIGHT_FIELD, mesh->GetKind());
    EXPECT_EQ(TERRAIN_SHAPE_PROXYTYPE, mesh->GetShape()->getShapeType());
    EXPECT_TRUE(mesh->GetLocalBounds().IsEmpty());

    // Column scale 2 (z), row scale 1 (x), height scale 0.5 (y).
    const Vec3 scale(2.0f, 1.0f, 0.5f);
    std::unique_ptr<btCollisionShape> field = mesh->MakeInstance(scale);
    ASSERT_TRUE(field);
    const Vec3 offset = mesh->GetInstanceOffset(scale);
    EXPECT_EQ(Vec3(1.0f, -2.5f, 2.0f), offset);
    const struct
    {
        float x, z, height;
    } probes[] = {{1.0f, 2.0f, 20.0f},   // row 1, column 1: 40
                  {1.999f, 2.0f, 35.0f}, // row 2, column 1: 70
                  {1.0f, 3.999f, 25.0f}, // row 1, column 2: 50
                  {0.001f, 0.001f, 0.0f}};
    for (const auto& p : probes)
        EXPECT_NEAR(p.height, HeightAt(*field, offset, p.x, p.z), 0.05f) << p.x << ", " << p.z;
    EXPECT_TRUE(std::isnan(HeightAt(*field, offset, 2.5f, 1.0f))) << "past the last row";
}

// The global manager over a worker, with the fixtures of tests/data/physics
// and a temporary directory of files written by each test mounted as
// resource groups.
class PhysxMeshManagerTest : public testing::Test
{
protected:
    PhysxMeshManagerTest() : m_worker(new Varn::ResourceLoadWorker(1)), m_dir(VarnTest::MakeTempDir("nxs"))
    {
        PhysxMeshManager::CreateInstance(m_worker);
    }
    ~PhysxMeshManagerTest() override { PhysxMeshManager::DestroyInstance(); }

    void Mount()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("PhysicsFixtures");
        groups.addResourceLocation(FIXTURES, "FileSystem", "PhysicsFixtures");
        groups.addResourceLocation(m_dir, "FileSystem", "PhysicsFixtures");
        groups.initialiseResourceGroup("PhysicsFixtures");
    }

    std::string Written(const char* name) const { return m_dir + "/" + name; }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    std::string m_dir;
};

TEST_F(PhysxMeshManagerTest, ToolMadeFilesOfEachKindLoadAsTheirKinds)
{
    Mount();
    const struct
    {
        const char* name;
        uint32_t type;
        Varn::Math::Aabb<float> bounds;
    } cases[] = {
        {"unit_cube.nxs", PhysxMesh::MT_CONVEX, {Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f)}},
        {"ground_quad.nxs", PhysxMesh::MT_TRIANGLE, {Vec3(0, 0, 0), Vec3(2, 0, 2)}},
        {"hills.nxs", PhysxMesh::MT_HEIGHTFIELD, {Vec3(0, 0, 0), Vec3(-1, -1, -1)}},
    };
    for (const auto& c : cases)
    {
        IntrusivePtr<PhysxMesh> created = PhysxMeshManager::CreateMesh(c.name);
        ASSERT_TRUE(created);
        EXPECT_TRUE(created->GetLocalBounds().IsEmpty()) << "no mesh before loading";
        IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::LoadMesh(Varn::IdString(c.name).GetValue());
        ASSERT_TRUE(mesh) << c.name;
        EXPECT_EQ(created.get(), mesh.get());
        EXPECT_EQ(ResourceState::Loaded, mesh->GetState());
        EXPECT_EQ(c.type, mesh->GetType()) << c.name;
        ASSERT_TRUE(mesh->GetMesh());
        EXPECT_EQ(c.type, mesh->GetMesh()->GetKind());
        EXPECT_EQ(c.bounds.center, mesh->GetLocalBounds().center) << c.name;
        EXPECT_EQ(c.bounds.halfExtent, mesh->GetLocalBounds().halfExtent) << c.name;
        ASSERT_TRUE(mesh->GetData());
        EXPECT_EQ(VarnTest::ReadFile(FIXTURES + "/" + c.name).size(), size_t(mesh->GetData()->GetSize()));

        // Unloading drops mesh and file; loading again reads and builds them anew.
        IntrusivePtr<Varn::BulletMeshShape> first = mesh->GetMesh();
        PhysxMeshManager::Instance()->Unload(mesh);
        EXPECT_EQ(ResourceState::Unloaded, mesh->GetState());
        EXPECT_FALSE(mesh->GetMesh());
        EXPECT_FALSE(mesh->GetData());
        EXPECT_TRUE(first->GetShape()) << "a body's reference keeps its mesh";
        ASSERT_TRUE(PhysxMeshManager::LoadMesh(mesh->GetHandle()));
        EXPECT_NE(first.get(), mesh->GetMesh().get());
    }

    EXPECT_FALSE(PhysxMeshManager::LoadMesh(Varn::IdString("not_filed.nxs").GetValue()));
}

TEST_F(PhysxMeshManagerTest, PreparedMeshesBuildFromTheFileReadThen)
{
    WriteBytes(Written("prepared.nxs"), Nxs::WriteConvex(UnitCube()));
    Mount();
    IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::CreateMesh("prepared.nxs");
    PhysxMeshManager::Instance()->Prepare(mesh);
    EXPECT_EQ(ResourceState::Prepared, mesh->GetState());
    ASSERT_TRUE(mesh->GetData());
    EXPECT_FALSE(mesh->GetMesh());
    // The file changes on disk: the mesh is built from what was read.
    WriteBytes(Written("prepared.nxs"), Bytes("garbage"));
    ASSERT_TRUE(PhysxMeshManager::LoadMesh(mesh->GetHandle()));
    EXPECT_EQ(PhysxMesh::MT_CONVEX, mesh->GetType());
}

TEST_F(PhysxMeshManagerTest, BadFilesEndUnloadedWithOneLogLine)
{
    WriteBytes(Written("empty.nxs"), {});
    WriteBytes(Written("unknown.nxs"), Bytes("Xpayload"));
    WriteBytes(Written("cut.nxs"), Bytes("C\x08"));
    Mount();
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = true;
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {{"missing.nxs", "no resource group holds the file"},
                 {"empty.nxs", "empty file"},
                 {"unknown.nxs", "unknown kind tag 0x58"},
                 {"cut.nxs", "no point count"}};
    for (const auto& c : cases)
    {
        IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::CreateMesh(c.name);
        const std::string before = VarnTest::LogText();
        EXPECT_FALSE(PhysxMeshManager::LoadMesh(mesh->GetHandle())) << c.name;
        EXPECT_EQ(ResourceState::Unloaded, mesh->GetState()) << c.name;
        EXPECT_FALSE(mesh->GetMesh());
        EXPECT_FALSE(mesh->GetData());
        const std::string log = VarnTest::LogSince(before);
        const std::string line =
            std::string("Error : PhysxMesh ") + c.name + " couldn't be loaded. (" + c.reason + ")";
        const size_t at = log.find(line);
        EXPECT_NE(std::string::npos, at) << log;
        EXPECT_EQ(std::string::npos, log.find("Error : PhysxMesh", at + 1)) << "one line: " << log;

        // A prepare request of a file that is not there fails the same way.
        if (std::string(c.name) == "missing.nxs")
        {
            PhysxMeshManager::Instance()->Prepare(mesh);
            EXPECT_EQ(ResourceState::Unloaded, mesh->GetState());
        }
    }
    Varn::enable_logs = logs;
}

TEST_F(PhysxMeshManagerTest, AFailedMeshLoadsOnceItsFileIsMended)
{
    WriteBytes(Written("mended.nxs"), Bytes("Q"));
    Mount();
    IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::CreateMesh("mended.nxs");
    EXPECT_FALSE(PhysxMeshManager::LoadMesh(mesh->GetHandle()));
    EXPECT_FALSE(PhysxMeshManager::LoadMesh(mesh->GetHandle())) << "tried again, refused again";
    WriteBytes(Written("mended.nxs"), Nxs::WriteHeightField(2, 2, {1, 2, 3, 4}));
    ASSERT_TRUE(PhysxMeshManager::LoadMesh(mesh->GetHandle()));
    EXPECT_EQ(PhysxMesh::MT_HEIGHTFIELD, mesh->GetType());
}

TEST_F(PhysxMeshManagerTest, NamesFiledAsPlainResourcesAreNoMeshes)
{
    Mount();
    IntrusivePtr<Varn::Resource> plain = PhysxMeshManager::Instance()->CreateResource("unit_cube.nxs");
    EXPECT_FALSE(PhysxMeshManager::LoadMesh(plain->GetHandle()));
    EXPECT_EQ(ResourceState::Unloaded, plain->GetState());
}

TEST(NxsToolTest, TheFixturesAreWhatTheToolMakesOfTheirSources)
{
    const std::string out = VarnTest::MakeTempDir("nxs_tool");
    const struct
    {
        const char* kind;
        const char* source;
        const char* made;
    } cases[] = {{"convex", "unit_cube.mesh.xml", "unit_cube.nxs"},
                 {"triangle", "ground_quad.mesh.xml", "ground_quad.nxs"},
                 {"heightfield", "hills.txt", "hills.nxs"}};
    for (const auto& c : cases)
    {
        const std::string target = out + "/" + c.made;
        const int status = VarnTest::RunCommand(std::string(VARN_TEST_BINARY_DIR "/nxs_tool ") + c.kind +
                                                    " " + FIXTURES + "/" + c.source + " " + target + " 2>&1",
                                                nullptr);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.kind;
        EXPECT_EQ(VarnTest::ReadFile(FIXTURES + "/" + c.made), VarnTest::ReadFile(target)) << c.made;
    }

    // Sources the engine would refuse write nothing.
    std::ofstream(out + "/ragged.txt") << "1 2 3\n4 5\n";
    std::ofstream(out + "/flat.txt") << "1 2 3\n";
    std::ofstream(out + "/two.mesh.xml") << "<mesh><submeshes><submesh><geometry><vertexbuffer>"
                                            "<vertex><position x='0' y='0' z='0'/></vertex>"
                                            "<vertex><position x='1' y='0' z='0'/></vertex>"
                                            "</vertexbuffer></geometry></submesh></submeshes></mesh>";
    for (const char* args : {"heightfield ragged.txt", "heightfield flat.txt", "convex two.mesh.xml",
                             "triangle two.mesh.xml", "sphere flat.txt", "convex absent.mesh.xml"})
    {
        std::string output;
        const int status = VarnTest::RunCommand(
            "cd " + out + " && " VARN_TEST_BINARY_DIR "/nxs_tool " + args + " refused.nxs 2>&1", &output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
        EXPECT_NE(std::string::npos, output.find("nxs_tool: ")) << args << ": " << output;
        EXPECT_FALSE(std::ifstream(out + "/refused.nxs").good()) << args;
    }
}
} // namespace
