// labels: unit
// Mesh render records in a frame packet's record area: the layout and size
// of a written record, parameter lookup through the shared block, and the
// interpolated record (blended parameters, bone matrices along the shorter
// arc, the binding pose of skinned meshes), on a manual mesh of two
// sub-meshes and a root with no render system.
#include <gtest/gtest.h>

#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/MeshRenderRecord.h"
#include "varn/graphics/Skeleton.h"

#include "support/HeadlessOgre.h"

#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreSubMesh.h>

#include <cstring>
#include <vector>

using namespace Varn;
namespace Record = Varn::MeshRenderRecord;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
class MeshRenderRecordTest : public ::testing::Test
{
protected:
    MeshRenderRecordTest()
    {
        m_mesh = Ogre::MeshManager::getSingleton().createManual("two_parts", "General");
        m_mesh->createSubMesh();
        m_mesh->createSubMesh();
        // Ogre frees a mesh's sub-meshes when it unloads it, and it unloads
        // only a loaded one: a manual mesh that was never loaded keeps them.
        m_mesh->load();
        m_materials[0].material = IdString("stone");
        m_materials[1].material = IdString("moss");
        m_materials[1].flags = 0x21;
        m_writer.mesh = m_mesh.get();
        m_writer.materials = m_materials;
        Math::Transform placed;
        placed.position = Vec3(1, 2, 3);
        placed.scale = Vec3(2, 2, 2);
        Record::SetTransform(m_writer, placed);
        // As the proxy manager does when it starts filling the packet.
        m_packet->GetRecordArea().Reset();
    }
    ~MeshRenderRecordTest() override { m_mesh.reset(); }

    void SetParameters(const std::vector<Record::Parameter>& parameters, const std::vector<float>& data)
    {
        m_parameters = parameters;
        m_data = data;
        m_writer.parameters = m_parameters.data();
        m_writer.parameterCount = static_cast<uint32_t>(m_parameters.size());
        m_writer.parameterData = m_data.data();
        m_writer.parameterDataCount = static_cast<uint32_t>(m_data.size());
    }

    static std::vector<float> Floats(const uint8_t* descriptor)
    {
        std::vector<float> values(Record::GetParameterSize(descriptor) / 4);
        std::memcpy(values.data(), Record::GetParameterData(descriptor), values.size() * 4);
        return values;
    }

    // Writes the blend of two records into a buffer of its own.
    const uint8_t* Interpolate(const uint8_t* older, const uint8_t* newer, float t)
    {
        m_blended.assign(Record::GetInterpolatedSize(newer), 0);
        Record::Cursor cursor{m_blended.data(), 0, static_cast<uint32_t>(m_blended.size())};
        return Record::WriteInterpolated(older, newer, cursor, t);
    }

    VarnTest::HeadlessOgre m_ogre;
    Ogre::MeshPtr m_mesh;
    Record::SubMeshMaterial m_materials[2];
    std::vector<Record::Parameter> m_parameters;
    std::vector<float> m_data;
    Record::Writer m_writer;
    std::vector<uint8_t> m_blended;
    IntrusivePtr<GraphicsFrame> m_packet = new GraphicsFrame(2);
};

TEST_F(MeshRenderRecordTest, PlainMeshRecordHoldsItsTransformOnceAsTheBone)
{
    m_writer.changed = true;
    ASSERT_EQ(163u, Record::GetSize(m_writer));
    const uint8_t* record = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(163u, Record::GetRecordSize(record));
    EXPECT_EQ(2u, Record::GetSubMeshCount(record));
    EXPECT_EQ(1u, Record::GetBoneCount(record));
    EXPECT_EQ(Record::FLAG_WRITTEN | Record::FLAG_SOURCE | Record::FLAG_CHANGED, Record::GetFlags(record));
    EXPECT_EQ(Vec3(1, 2, 3), Record::GetTransform(record).position);
    EXPECT_EQ(Vec3(2, 2, 2), Record::GetBone(record, 0).scale);
    EXPECT_EQ(Vec3(1, 2, 3), Record::GetBone(record, 0).position);

    const uint8_t* second = Record::GetSubMeshEntry(record, 1);
    const Ogre::SubMesh* subMesh = nullptr;
    std::memcpy(&subMesh, second + 8, sizeof(subMesh));
    EXPECT_EQ(m_mesh->getSubMesh(1), subMesh);
    const Record::SubMeshMaterial* material = nullptr;
    std::memcpy(&material, second, sizeof(material));
    EXPECT_EQ(&m_materials[1], material);
    EXPECT_EQ(0x21, second[20]);
    EXPECT_EQ(nullptr, Record::FindParameter(second, 1));
}

TEST_F(MeshRenderRecordTest, SubMeshParametersShadowTheSharedOnes)
{
    SetParameters({{1, Record::SHARED_SUB_MESH, 0, 2}, {2, 0, 2, 4}, {1, 1, 6, 1}, {3, 7, 0, 2}},
                  {0.5f, 1.5f, 1, 2, 3, 4, 9});
    // Sub-mesh 7 does not exist: neither counted nor written.
    ASSERT_EQ(73u + 50 + 12 * 3 + 4 * 7 + 40, Record::GetSize(m_writer));
    const uint8_t* record = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(Record::GetSize(m_writer), Record::GetRecordSize(record));

    const uint8_t* first = Record::GetSubMeshEntry(record, 0);
    const uint8_t* second = Record::GetSubMeshEntry(record, 1);
    ASSERT_NE(nullptr, Record::FindParameter(first, 1));
    EXPECT_EQ((std::vector<float>{0.5f, 1.5f}), Floats(Record::FindParameter(first, 1))) << "shared";
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), Floats(Record::FindParameter(first, 2)));
    EXPECT_EQ((std::vector<float>{9}), Floats(Record::FindParameter(second, 1))) << "its own";
    EXPECT_EQ(nullptr, Record::FindParameter(second, 2));
    EXPECT_EQ(nullptr, Record::FindParameter(first, 3));
    EXPECT_EQ(16u, Record::GetParameterSize(Record::FindParameter(first, 2)));
}

TEST_F(MeshRenderRecordTest, InterpolationBlendsMatchingParametersOnly)
{
    SetParameters({{1, Record::SHARED_SUB_MESH, 0, 2}, {5, 0, 2, 1}}, {0, 10, 100});
    const uint8_t* older = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    SetParameters({{1, Record::SHARED_SUB_MESH, 0, 2}, {6, 0, 2, 1}}, {4, 20, 200});
    m_writer.changed = true;
    const uint8_t* newer = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    ASSERT_NE(nullptr, older);
    ASSERT_NE(nullptr, newer);

    struct Case
    {
        float t;
        std::vector<float> shared;
    };
    for (const Case& c : {Case{0.0f, {0, 10}}, Case{1.0f, {4, 20}}, Case{0.25f, {1, 12.5f}}})
    {
        const uint8_t* blended = Interpolate(older, newer, c.t);
        ASSERT_NE(nullptr, blended);
        const uint8_t* entry = Record::GetSubMeshEntry(blended, 0);
        EXPECT_EQ(c.shared, Floats(Record::FindParameter(entry, 1))) << c.t;
        // Key 6 sits where the older record had key 5: not blended.
        EXPECT_EQ((std::vector<float>{200}), Floats(Record::FindParameter(entry, 6))) << c.t;
    }
    const uint8_t* blended = Interpolate(older, newer, 0.5f);
    EXPECT_EQ(Record::GetRecordSize(newer) + 24u, Record::GetRecordSize(blended)) << "its own size";
    EXPECT_EQ(Record::FLAG_WRITTEN | Record::FLAG_INTERPOLATED | Record::FLAG_CHANGED,
              Record::GetFlags(blended));
    // Without a skeleton the bone is the record's transform as a matrix.
    float matrix[16];
    Record::GetBoneMatrix(blended, 0, matrix);
    EXPECT_FLOAT_EQ(2.0f, matrix[0]);
    EXPECT_FLOAT_EQ(1.0f, matrix[3]);
    EXPECT_FLOAT_EQ(3.0f, matrix[11]);
    EXPECT_FLOAT_EQ(1.0f, matrix[15]);
}

TEST_F(MeshRenderRecordTest, BonesBlendAlongTheShorterArcAndBindToTheSkeleton)
{
    // Two bones; the newer record's first bone turned 90 degrees about z,
    // stored as the opposite quaternion.
    IntrusivePtr<Skeleton> skeleton(new Skeleton(nullptr, UtfString("two.skeleton"), 1, nullptr));
    BoneHierarchyDef hierarchy;
    Math::Transform at;
    at.position = Vec3(0, 1, 0);
    BoneHierarchyDef::BoneRef* root = hierarchy.AddRootBone("root", at);
    at.position = Vec3(0, 0, 2);
    root->AddChildBone("tip", at);
    skeleton->SetHierarchy(hierarchy);
    Math::Transform bones[2];
    bones[1].position = Vec3(0, 1, 2);
    m_writer.skeleton = skeleton.get();
    m_writer.bones = bones;
    m_writer.boneCount = 2;
    EXPECT_EQ(73u + 50 + 80, Record::GetSize(m_writer));
    const uint8_t* older = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    bones[0].orientation = Quat(-0.70710677f, 0, 0, -0.70710677f);
    const uint8_t* newer = Record::WriteToArea(m_writer, m_packet->GetRecordArea());
    ASSERT_NE(nullptr, newer);
    EXPECT_EQ(2u, Record::GetBoneCount(newer));

    const uint8_t* blended = Interpolate(older, newer, 0.5f);
    ASSERT_NE(nullptr, blended);
    EXPECT_EQ(Record::GetRecordSize(newer) + 48u, Record::GetRecordSize(blended));
    float matrix[16];
    Record::GetBoneMatrix(blended, 0, matrix);
    // 45 degrees about +z, then the root's binding pose (0, 1, 0) undone,
    // all under the record's placement (scale 2 at (1, 2, 3)): the bones are
    // world matrices, so a skinned mesh draws where its entity stands.
    const float c = 0.70710677f;
    EXPECT_NEAR(2 * c, matrix[0], 1e-5f);
    EXPECT_NEAR(-2 * c, matrix[1], 1e-5f);
    EXPECT_NEAR(2 * c, matrix[4], 1e-5f);
    EXPECT_NEAR(1 + 2 * c, matrix[3], 1e-5f) << "x of the placed, rotated (0, -1, 0)";
    EXPECT_NEAR(2 - 2 * c, matrix[7], 1e-5f);
    EXPECT_NEAR(3, matrix[11], 1e-5f);
    // The tip sits where its binding pose put it: the placement alone.
    Record::GetBoneMatrix(blended, 1, matrix);
    const float placed[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(placed[i], matrix[i], 1e-5f) << i;

    // A sub-mesh's bone map picks matrices in map order; it may not name a
    // missing bone nor pass the 256 matrices of the scratch.
    const uint16_t map[] = {1, 0};
    const float(*gathered)[16] = Record::GatherBoneMatrices(blended, map, 2);
    ASSERT_NE(nullptr, gathered);
    EXPECT_NEAR(2.0f, gathered[0][0], 1e-5f);
    EXPECT_NEAR(2 * c, gathered[1][0], 1e-5f);
    const uint16_t missing[] = {0, 2};
    EXPECT_EQ(nullptr, Record::GatherBoneMatrices(blended, missing, 2));
    std::vector<uint16_t> full(Record::MAX_BONE_MAP_ENTRIES + 1, 1);
    EXPECT_EQ(nullptr, Record::GatherBoneMatrices(blended, full.data(), Record::MAX_BONE_MAP_ENTRIES + 1));
    gathered = Record::GatherBoneMatrices(blended, full.data(), Record::MAX_BONE_MAP_ENTRIES);
    ASSERT_NE(nullptr, gathered);
    EXPECT_NEAR(1.0f, gathered[Record::MAX_BONE_MAP_ENTRIES - 1][15], 1e-5f);
}

TEST_F(MeshRenderRecordTest, FullAreasAndOversizedRecordsWriteNothing)
{
    // More parameters than one block's count byte holds.
    std::vector<Record::Parameter> many(256, Record::Parameter{1, 0, 0, 1});
    SetParameters(many, {1});
    EXPECT_EQ(0u, Record::GetSize(m_writer));
    EXPECT_EQ(nullptr, Record::WriteToArea(m_writer, m_packet->GetRecordArea()));

    SetParameters({}, {});
    m_blended.assign(200, 0);
    Record::Cursor tight{m_blended.data(), 0, 162};
    EXPECT_EQ(nullptr, Record::Write(m_writer, tight));
    EXPECT_EQ(0u, tight.length);

    RecordArea& area = m_packet->GetRecordArea();
    while (area.Reserve(4096) != nullptr)
    {
    }
    EXPECT_EQ(nullptr, Record::WriteToArea(m_writer, area));
}
} // namespace
