// The descriptor components: defaults, written orders, the text and binary
// forms of create flags, groups, materials and skeletons, the skeleton state
// record, the renderable comparison and round trips of every record.
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/entity/physics/Physics.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"

#include "support/InstantLoader.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Varn::IdString;
using Varn::MemoryStream;
using Varn::PTree;
using Varn::Serializer;
using Varn::TypeRegistry;
using Varn::UtfString;
using VarnTest::Contents;
using VarnTest::Fill;
using VarnTest::TypeOf;
using Vector3 = Varn::Math::Vector3<float>;
using Quaternion = Varn::Math::Quaternion<float>;

template <class T>
std::string WriteTextOf(T& value)
{
    MemoryStream stream;
    {
        Varn::TextSerializer serializer(stream, Serializer::MODE_WRITE, true);
        EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    }
    return Contents(stream);
}

template <class T>
bool ReadText(const std::string& text, T& value)
{
    MemoryStream stream;
    Fill(stream, text);
    Varn::TextSerializer serializer(stream, Serializer::MODE_READ, true);
    return serializer.Serialize(TypeOf<T>(), &value);
}

template <class T>
std::string WriteBinaryOf(T& value)
{
    MemoryStream stream;
    Varn::BinarySerializer serializer(Serializer::MODE_WRITE, stream);
    EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    return Contents(stream);
}

template <class T>
bool ReadBinary(const std::string& bytes, T& value, int64_t* left = nullptr)
{
    MemoryStream stream;
    Fill(stream, bytes);
    Varn::BinarySerializer serializer(Serializer::MODE_READ, stream);
    const bool ok = serializer.Serialize(TypeOf<T>(), &value);
    if (left != nullptr)
        *left = stream.GetSize() - stream.Tell();
    return ok;
}

// The keys of the record's block, in the order the text serializer writes them.
template <class T>
std::vector<std::string> WrittenKeys(T& value)
{
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    }
    std::vector<std::string> keys;
    const PTree* block = tree.FindChild(Varn::TypeName<T>());
    if (block != nullptr)
    {
        for (const PTree::Child& child : *block)
            keys.emplace_back(child.first.c_str());
    }
    return keys;
}

// A text block of T with the given body.
std::string Block(const char* type, const std::string& body)
{
    return std::string(type) + "\n{\n" + body + "}\n";
}

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// A skeleton resource of the global manager with the bones 0 up to the
// largest of the given handles (bone i named "bone_<i>" at position (i, 0, 0):
// a bone's handle is the order in which it was added), loaded unless load is
// false.
Varn::IntrusivePtr<Varn::Skeleton> MakeSkeleton(const char* name, std::initializer_list<uint16_t> bones,
                                                bool load = true)
{
    Varn::SkeletonResourceManager* skeletons = Varn::SkeletonResourceManager::Instance();
    Varn::IntrusivePtr<Varn::Skeleton> skeleton = skeletons->CreateSkeleton(name);
    if (load)
        skeleton->Load();
    EXPECT_EQ(load, skeleton->IsLoaded()) << name;
    uint16_t last = 0;
    for (uint16_t handle : bones)
        last = std::max(last, handle);
    Varn::BoneHierarchyDef hierarchy;
    for (uint16_t handle = 0; handle <= last && bones.size() != 0; ++handle)
    {
        Varn::Math::Transform at;
        at.position = Vector3(float(handle), 0, 0);
        hierarchy.AddRootBone(UtfString::Format("bone_%u", handle), at);
    }
    skeleton->SetHierarchy(hierarchy);
    return skeleton;
}

Varn::IntrusivePtr<Varn::SkeletonInstance> MakeInstance(const Varn::IntrusivePtr<Varn::Skeleton>& skeleton)
{
    return Varn::IntrusivePtr<Varn::SkeletonInstance>(
        new Varn::SkeletonInstance(Varn::AllocatorCore::Instance(), skeleton));
}

class DescriptorComponentsTest : public testing::Test
{
protected:
    // What the game's initialisation does; the shape and player controller
    // lists run there (again here, which changes nothing).
    static void SetUpTestSuite()
    {
        Varn::RegisterEntityTypes();
        TypeRegistry::RegisterFields<Varn::PhysicsShape>();
        TypeRegistry::RegisterFields<Varn::PhysicsBoxShape>();
        TypeRegistry::RegisterFields<Varn::PhysicsSphereShape>();
        TypeRegistry::RegisterFields<Varn::PhysicsMeshShape>();
        TypeRegistry::RegisterFields<Varn::PhysicsPlaneShape>();
        TypeRegistry::RegisterFields<Varn::PlayerControllerComp>();
        TypeRegistry::RegisterFields<Varn::PlayerControllerUserData>();
    }

    // What the game's start-up makes: the shared worker and the managers.
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        Varn::PhysxMeshManager::CreateInstance(m_worker);
    }
    void TearDown() override
    {
        Varn::PhysxMeshManager::DestroyInstance();
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};

TEST_F(DescriptorComponentsTest, BlocksWithoutKeysGiveTheDefaults)
{
    // Elements are built by the descriptors' construct callbacks, so the
    // defaults of elements read from empty blocks are the records' own.
    Varn::PhysicsDescComp physics;
    ASSERT_TRUE(ReadText(Block("PhysicsDescComp", "objects\n{\nPhysicsObjectDesc\n{\n}\n}\n"), physics));
    ASSERT_EQ(1u, physics.m_objects.size());
    const Varn::PhysicsObjectDesc& body = physics.m_objects[0];
    EXPECT_EQ(255, body.m_groupId);
    EXPECT_EQ(0xFFFFFFFFu, body.m_entGroupId);
    EXPECT_EQ(0, body.m_createFlags);
    EXPECT_EQ(0u, body.m_physicsMaterial.GetValue());
    EXPECT_TRUE(body.m_shapes.empty());
    EXPECT_EQ(Vector3(0, 0, 0), body.m_initialForce);
    EXPECT_TRUE(body.m_associatedBone.empty());
    EXPECT_EQ(-1.0f, body.m_density);
    EXPECT_EQ(100.0f, body.m_mass);
    EXPECT_EQ(0.02f, body.m_contactOffset);
    EXPECT_EQ(0.0f, body.m_restOffset);
    EXPECT_EQ(1u, body.m_minVelocityIterationCount);
    EXPECT_EQ(4u, body.m_minPositionIterationCount);
    EXPECT_EQ(0u, body.m_sleepThreshold);
    EXPECT_EQ(0, body.m_dominance);
    EXPECT_EQ(0.0f, body.m_linearDamping);
    EXPECT_EQ(0.0f, body.m_angularDamping);

    Varn::RenderableDescComp renderable;
    ASSERT_TRUE(ReadText(Block("RenderableDescComp", "SubMeshes\n{\nSubMesh\n{\nmaterial \"glass\"\n}\n}\n"),
                         renderable));
    EXPECT_EQ(14u, renderable.m_flags);
    EXPECT_EQ(0u, renderable.m_mesh.GetValue());
    EXPECT_EQ(0u, renderable.m_material.GetValue());
    ASSERT_EQ(1u, renderable.m_subMeshes.size());
    EXPECT_EQ(0xFFFFFFFFu, renderable.m_subMeshes[0].m_id);
    EXPECT_EQ(IdString("glass"), renderable.m_subMeshes[0].m_material);

    Varn::SoundComp sounds;
    EXPECT_EQ(1u, sounds.m_sounds.capacity());
    Varn::PlayerControllerComp controller;
    EXPECT_EQ(Varn::Entity::INVALID_ID, controller.m_controlledEnt.id);
    EXPECT_EQ(nullptr, controller.m_userData.get());
    Varn::PhysicsMeshShape mesh;
    EXPECT_EQ(4u, mesh.m_type);
    EXPECT_EQ(255, mesh.m_groupId);
    EXPECT_EQ(2u, Varn::PhysicsPlaneShape().m_type);
}

TEST_F(DescriptorComponentsTest, RecordsWriteTheirKeysInHashOrder)
{
    // The create flags are written under "type"; a group without a name is left out.
    Varn::PhysicsObjectDesc body;
    EXPECT_EQ((std::vector<std::string>{"linear_damping", "contact_offset", "rest_offset", "physics_material",
                                        "type", "sleep_threshold", "density", "angular_damping",
                                        "min_position_iteration_count", "ent_group_id",
                                        "min_velocity_iteration_count", "initial_force", "mass", "dominance",
                                        "Shapes", "associated_bone"}),
              WrittenKeys(body));
    Varn::RenderableDescComp renderable;
    EXPECT_EQ((std::vector<std::string>{"flags", "mesh", "material", "SubMeshes"}), WrittenKeys(renderable));
    Varn::RenderableDescComp::SubMesh subMesh;
    EXPECT_EQ((std::vector<std::string>{"id", "material"}), WrittenKeys(subMesh));
    Varn::SoundComp::Sound sound;
    EXPECT_EQ((std::vector<std::string>{"start_name", "end_name", "name"}), WrittenKeys(sound));
    Varn::SoundComp::BoneSound boneSound;
    EXPECT_EQ((std::vector<std::string>{"start_name", "end_name", "bone", "soundName"}),
              WrittenKeys(boneSound));
    Varn::SoundComp sounds;
    EXPECT_EQ((std::vector<std::string>{"sounds", "boneSounds"}), WrittenKeys(sounds));
    Varn::PlayerControllerComp controller;
    controller.m_userData = new Varn::PlayerControllerUserData();
    EXPECT_EQ((std::vector<std::string>{"userData", "controlledEnt"}), WrittenKeys(controller));

    // Shapes: a trigger writes its flag word, a named group its name.
    Varn::PhysicsBoxShape box;
    box.m_flags = Varn::PhysicsShape::FLAG_TRIGGER;
    box.m_groupId = Varn::Physics::GroupIdFromName("desc_test_shapes");
    EXPECT_EQ((std::vector<std::string>{"group_id", "flags", "y", "x", "z"}), WrittenKeys(box));
    Varn::PhysicsSphereShape sphere;
    EXPECT_EQ((std::vector<std::string>{"r"}), WrittenKeys(sphere));
}

TEST_F(DescriptorComponentsTest, CreateFlagsTextForms)
{
    struct WriteCase
    {
        uint8_t flags;
        const char* text;
    };
    const WriteCase writes[] = {{0, "unknown"},   {1, "static"}, {2, "dynamic"}, {3, "dynamic"},
                                {4, "kinematic"}, {5, "static"}, {6, "dynamic"}, {8, "unknown"}};
    for (const WriteCase& c : writes)
    {
        Varn::PhysicsObjectDesc body;
        body.m_createFlags = c.flags;
        PTree tree;
        {
            Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
            ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::PhysicsObjectDesc>(), &body));
        }
        const PTree* block = tree.FindChild("PhysicsObjectDesc");
        ASSERT_NE(nullptr, block);
        EXPECT_FALSE(block->HasChild("create_flags"));
        EXPECT_EQ(c.text, std::string(block->GetValue("type", "").c_str())) << int(c.flags);
    }

    struct ReadCase
    {
        const char* line; // the block's body
        uint8_t flags;    // from flags 7 before reading
    };
    const ReadCase reads[] = {{"type \"dynamic\"\n", 2},
                              {"type \"static\"\n", 1},
                              {"type \"kinematic\"\n", 4},
                              {"type \"unknown\"\n", 7},
                              {"type \"Dynamic\"\n", 7},
                              {"type \"\"\n", 7},
                              {"", 7},
                              {"create_flags \"2\"\n", 7}};
    for (const ReadCase& c : reads)
    {
        Varn::PhysicsObjectDesc body;
        body.m_createFlags = 7;
        ASSERT_TRUE(ReadText(Block("PhysicsObjectDesc", c.line), body)) << c.line;
        EXPECT_EQ(c.flags, body.m_createFlags) << c.line;
    }
}

TEST_F(DescriptorComponentsTest, BinaryStreamsKeepEveryKindOfBody)
{
    // The byte goes both ways as it stands: a dynamic body stays dynamic.
    const uint8_t cases[] = {0, 1, 2, 3, 4, 6, 10};
    for (uint8_t flags : cases)
    {
        Varn::PhysicsObjectDesc body;
        body.m_createFlags = flags;
        const std::string bytes = WriteBinaryOf(body);
        Varn::PhysicsObjectDesc back;
        ASSERT_TRUE(ReadBinary(bytes, back));
        EXPECT_EQ(flags, back.m_createFlags) << int(flags);
        EXPECT_EQ(flags, body.m_createFlags) << "writing leaves the record alone";
    }

    // A blueprint's dynamic body reads back dynamic through text and binary.
    Varn::PhysicsObjectDesc body;
    ASSERT_TRUE(ReadText(Block("PhysicsObjectDesc", "type \"dynamic\"\n"), body));
    ASSERT_EQ(2, body.m_createFlags);
    Varn::PhysicsObjectDesc viaText;
    ASSERT_TRUE(ReadText(WriteTextOf(body), viaText));
    EXPECT_EQ(2, viaText.m_createFlags);
    Varn::PhysicsObjectDesc viaBinary;
    ASSERT_TRUE(ReadBinary(WriteBinaryOf(body), viaBinary));
    EXPECT_EQ(2, viaBinary.m_createFlags);
}

TEST_F(DescriptorComponentsTest, GroupsAndMaterialsAreNamesInTextAndIdsInBinary)
{
    Varn::Physics::RegisterMaterialName("desc_test_rubber");
    const uint32_t rubber = IdString("desc_test_rubber").GetValue();

    Varn::PhysicsObjectDesc body;
    ASSERT_TRUE(ReadText(
        Block("PhysicsObjectDesc", "group_id \"desc_test_debris\"\nphysics_material \"desc_test_rubber\"\n"),
        body));
    const uint8_t debris = Varn::Physics::GroupIdFromName("desc_test_debris");
    EXPECT_EQ(debris, body.m_groupId);
    EXPECT_EQ(rubber, body.m_physicsMaterial.GetValue());

    const std::string text = WriteTextOf(body);
    EXPECT_NE(std::string::npos, text.find("group_id \"desc_test_debris\""));
    EXPECT_NE(std::string::npos, text.find("physics_material \"desc_test_rubber\""));

    // A material physics has not loaded reads as the empty id; an empty text leaves the id.
    Varn::PhysicsObjectDesc unknown;
    unknown.m_physicsMaterial = IdString(rubber);
    ASSERT_TRUE(ReadText(Block("PhysicsObjectDesc", "physics_material \"desc_test_unloaded\"\n"), unknown));
    EXPECT_EQ(0u, unknown.m_physicsMaterial.GetValue());
    unknown.m_physicsMaterial = IdString(rubber);
    ASSERT_TRUE(ReadText(Block("PhysicsObjectDesc", "physics_material \"\"\n"), unknown));
    EXPECT_EQ(rubber, unknown.m_physicsMaterial.GetValue());

    // Binary: the group byte and the material id, whatever their names.
    Varn::PhysicsObjectDesc raw;
    raw.m_groupId = 31;
    raw.m_physicsMaterial = IdString(0x12345678u);
    Varn::PhysicsObjectDesc back;
    ASSERT_TRUE(ReadBinary(WriteBinaryOf(raw), back));
    EXPECT_EQ(31, back.m_groupId);
    EXPECT_EQ(0x12345678u, back.m_physicsMaterial.GetValue());
}

// One record of each descriptor component, read and written in one stream.
struct DescriptorSet
{
    template <class Serialize>
    void SerializeAll(Serialize serialize)
    {
        serialize(m_physics);
        serialize(m_renderable);
        serialize(m_sounds);
        serialize(m_skeleton);
        serialize(m_controller);
    }

    void Read(Serializer& serializer)
    {
        SerializeAll(
            [&serializer](auto& record)
            { EXPECT_TRUE(serializer.Serialize(TypeOf<std::decay_t<decltype(record)>>(), &record)); });
    }

    std::string WriteText()
    {
        std::string text;
        SerializeAll([&text](auto& record) { text += WriteTextOf(record); });
        return text;
    }

    std::string WriteBinary()
    {
        std::string bytes;
        SerializeAll([&bytes](auto& record) { bytes += WriteBinaryOf(record); });
        return bytes;
    }

    Varn::PhysicsDescComp m_physics;
    Varn::RenderableDescComp m_renderable;
    Varn::SoundComp m_sounds;
    Varn::SkeletonDescComp m_skeleton;
    Varn::PlayerControllerComp m_controller;
};

class DescriptorFixtureTest : public DescriptorComponentsTest
{
protected:
    void SetUp() override
    {
        DescriptorComponentsTest::SetUp();
        Varn::Physics::RegisterMaterialName("desc_fixture_metal");
        Varn::ResourceManager* meshes = Varn::PhysxMeshManager::Instance();
        meshes->CreateResource("meshes/desc_fixture_crate.nxs");
        meshes->CreateResource("meshes/desc_fixture_terrain.nxs");
        MakeSkeleton("skeletons/desc_fixture_walker.skeleton", {0, 1});
        m_text = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/components/descriptors.ent");
        ASSERT_FALSE(m_text.empty());
        MemoryStream stream;
        Fill(stream, m_text);
        Varn::TextSerializer serializer(stream, Serializer::MODE_READ, false);
        m_set.Read(serializer);
    }
    std::string m_text;
    DescriptorSet m_set;
};

TEST_F(DescriptorFixtureTest, FixtureReadsIntoTheRecords)
{
    const Varn::PhysicsDescComp& physics = m_set.m_physics;
    const Varn::RenderableDescComp& renderable = m_set.m_renderable;
    const Varn::SoundComp& sounds = m_set.m_sounds;
    ASSERT_EQ(2u, physics.m_objects.size());
    const Varn::PhysicsObjectDesc& hull = physics.m_objects[0];
    EXPECT_EQ(2, hull.m_createFlags);
    EXPECT_EQ(Varn::Physics::GroupIdFromName("desc_fixture_hull"), hull.m_groupId);
    EXPECT_EQ(IdString("desc_fixture_metal"), hull.m_physicsMaterial);
    EXPECT_EQ(Vector3(1, 2, 3), hull.m_initialForce);
    EXPECT_EQ("turret", hull.m_associatedBone);
    EXPECT_EQ(250.0f, hull.m_mass);
    ASSERT_EQ(4u, hull.m_shapes.size());
    const Varn::PhysicsBoxShape* box = static_cast<const Varn::PhysicsBoxShape*>(hull.m_shapes[0].get());
    EXPECT_EQ(Varn::GetTypeId<Varn::PhysicsBoxShape>(), box->GetTypeId());
    EXPECT_EQ(Varn::PhysicsShape::SHAPE_BOX, box->m_type);
    EXPECT_EQ(Varn::PhysicsShape::FLAG_TRIGGER, box->m_flags);
    EXPECT_EQ(3.0f, box->m_z);
    EXPECT_EQ(Varn::GetTypeId<Varn::PhysicsSphereShape>(), hull.m_shapes[1]->GetTypeId());
    EXPECT_EQ(0.5f, static_cast<const Varn::PhysicsSphereShape*>(hull.m_shapes[1].get())->m_r);
    EXPECT_EQ(IdString("meshes/desc_fixture_crate.nxs").GetValue(),
              static_cast<const Varn::PhysicsMeshShape*>(hull.m_shapes[2].get())->m_mesh);
    EXPECT_EQ(Varn::PhysicsShape::SHAPE_PLANE, hull.m_shapes[3]->m_type);
    EXPECT_EQ(4, physics.m_objects[1].m_createFlags);

    ASSERT_EQ(2u, renderable.m_subMeshes.size());
    EXPECT_EQ(5u, renderable.m_subMeshes[1].m_id);
    EXPECT_EQ(10u, renderable.m_flags);
    ASSERT_EQ(2u, sounds.m_sounds.size());
    EXPECT_EQ(IdString("engine_loop_end"), sounds.m_sounds[0].m_endName);
    ASSERT_EQ(1u, sounds.m_boneSounds.size());
    EXPECT_EQ(IdString("bone_1"), sounds.m_boneSounds[0].m_bone);
    EXPECT_EQ(IdString("skeletons/desc_fixture_walker.skeleton").GetValue(), m_set.m_skeleton.m_handle);
    EXPECT_EQ(42u, m_set.m_controller.m_controlledEnt.id);
    ASSERT_NE(nullptr, m_set.m_controller.m_userData.get());
    EXPECT_EQ(Varn::GetTypeId<Varn::PlayerControllerUserData>(), m_set.m_controller.m_userData->GetTypeId());
}

TEST_F(DescriptorFixtureTest, TextRoundTripWritesTheSameTextAgain)
{
    const std::string written = m_set.WriteText();
    EXPECT_EQ(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/components/descriptors_written.ent"), written);
    MemoryStream stream;
    Fill(stream, written);
    Varn::TextSerializer serializer(stream, Serializer::MODE_READ, false);
    DescriptorSet again;
    again.Read(serializer);
    EXPECT_EQ(written, again.WriteText());
}

TEST_F(DescriptorFixtureTest, BinaryRoundTripKeepsEveryValue)
{
    // The hull stays dynamic through the binary form.
    ASSERT_EQ(Varn::PHYSICS_CREATE_DYNAMIC, m_set.m_physics.m_objects[0].m_createFlags);
    const std::string text = m_set.WriteText();
    const std::string bytes = m_set.WriteBinary();

    MemoryStream stream;
    Fill(stream, bytes);
    DescriptorSet copy;
    {
        Varn::BinarySerializer serializer(Serializer::MODE_READ, stream);
        copy.Read(serializer);
    }
    EXPECT_EQ(stream.GetSize(), stream.Tell());
    EXPECT_EQ(bytes, copy.WriteBinary());
    EXPECT_EQ(text, copy.WriteText());
    // The shapes came back as their own kinds, as new objects.
    const auto& shapes = copy.m_physics.m_objects[0].m_shapes;
    ASSERT_EQ(4u, shapes.size());
    EXPECT_EQ(Varn::PhysicsShape::SHAPE_PLANE, shapes[3]->m_type);
    EXPECT_NE(m_set.m_physics.m_objects[0].m_shapes[0].get(), shapes[0].get());
}

TEST_F(DescriptorComponentsTest, ShapesCarryTheirDynamicTypeHash)
{
    Varn::PhysicsObjectDesc body;
    body.m_shapes.push_back(Varn::MakeShared<Varn::PhysicsSphereShape>());
    body.m_shapes.push_back(Varn::SharedPtr<Varn::PhysicsShape>()); // a null shape stays null
    ASSERT_TRUE(body.AddMeshShape(0x0A0B0C0Du));
    const Varn::PhysicsMeshShape& added = static_cast<const Varn::PhysicsMeshShape&>(*body.m_shapes[2]);
    EXPECT_EQ(Varn::PhysicsShape::SHAPE_MESH, added.m_type);
    EXPECT_EQ(0, added.m_flags);
    EXPECT_EQ(255, added.m_groupId);
    EXPECT_EQ(0, added.GetRefCount()) << "shared, not intrusively counted";
    EXPECT_EQ(1, body.m_shapes[2].UseCount());

    Varn::PhysicsDescComp comp;
    comp.m_objects.push_back(body);
    const std::string bytes = WriteBinaryOf(comp);
    // Each present shape starts with its presence byte and its dynamic type id.
    const std::string sphereId = {0x01, char(0xE3), 0x24, 0x3C, char(0x98)};
    const std::string meshId = {0x01, 0x11, char(0x88), char(0x94), 0x74};
    EXPECT_NE(std::string::npos, bytes.find(sphereId));
    EXPECT_NE(std::string::npos, bytes.find(meshId));

    Varn::PhysicsDescComp back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    ASSERT_EQ(1u, back.m_objects.size());
    const auto& shapes = back.m_objects[0].m_shapes;
    ASSERT_EQ(3u, shapes.size());
    EXPECT_EQ(Varn::GetTypeId<Varn::PhysicsSphereShape>(), shapes[0]->GetTypeId());
    EXPECT_EQ(nullptr, shapes[1].get());
    EXPECT_EQ(Varn::GetTypeId<Varn::PhysicsMeshShape>(), shapes[2]->GetTypeId());
    EXPECT_EQ(0x0A0B0C0Du, static_cast<const Varn::PhysicsMeshShape&>(*shapes[2]).m_mesh);
    // Copies of a record share its shapes.
    Varn::PhysicsDescComp copy = back;
    EXPECT_EQ(shapes[0].get(), copy.m_objects[0].m_shapes[0].get());
    EXPECT_EQ(2, shapes[0].UseCount());
}

TEST_F(DescriptorComponentsTest, CapsulesKeepTheirSizeFlagsAndGroupThroughTextAndBinary)
{
    Varn::PhysicsObjectDesc body;
    Varn::SharedPtr<Varn::PhysicsCapsuleShape> capsule = Varn::MakeShared<Varn::PhysicsCapsuleShape>();
    EXPECT_EQ(Varn::PhysicsShape::SHAPE_CAPSULE, capsule->m_type);
    capsule->m_r = 0.25f;
    capsule->m_halfHeight = 1.5f;
    capsule->m_flags = Varn::PhysicsShape::FLAG_TRIGGER;
    capsule->m_groupId = 3;
    body.m_shapes.push_back(capsule);

    Varn::PhysicsObjectDesc viaBinary;
    ASSERT_TRUE(ReadBinary(WriteBinaryOf(body), viaBinary));
    Varn::PhysicsObjectDesc viaText;
    const std::string text = WriteTextOf(body);
    EXPECT_NE(std::string::npos, text.find("PhysicsCapsuleShape")) << text;
    ASSERT_TRUE(ReadText(text, viaText)) << text;
    for (const Varn::PhysicsObjectDesc* back : {&viaBinary, &viaText})
    {
        ASSERT_EQ(1u, back->m_shapes.size());
        ASSERT_EQ(Varn::GetTypeId<Varn::PhysicsCapsuleShape>(), back->m_shapes[0]->GetTypeId());
        const auto& read = static_cast<const Varn::PhysicsCapsuleShape&>(*back->m_shapes[0]);
        EXPECT_EQ(Varn::PhysicsShape::SHAPE_CAPSULE, read.m_type);
        EXPECT_EQ(0.25f, read.m_r);
        EXPECT_EQ(1.5f, read.m_halfHeight);
        EXPECT_EQ(Varn::PhysicsShape::FLAG_TRIGGER, read.m_flags);
    }
    // Text names groups, and group 3 has no name here: only binary carries it.
    EXPECT_EQ(3, viaBinary.m_shapes[0]->m_groupId);
}

TEST_F(DescriptorComponentsTest, ShapeFlagsAreTheWordTrigger)
{
    struct Case
    {
        const char* body;
        uint8_t flags; // from 1 before reading
    };
    const Case cases[] = {
        {"flags \"trigger\"\n", 1}, {"flags \"solid\"\n", 0}, {"flags \"1\"\n", 0}, {"", 1}};
    for (const Case& c : cases)
    {
        Varn::PhysicsSphereShape sphere;
        sphere.m_flags = 1;
        ASSERT_TRUE(ReadText(Block("PhysicsSphereShape", c.body), sphere)) << c.body;
        EXPECT_EQ(c.flags, sphere.m_flags) << c.body;
    }
}

TEST_F(DescriptorComponentsTest, SkeletonDescriptorNamesFiledSkeletons)
{
    MakeSkeleton("skeletons/desc_loaded.skeleton", {});
    Varn::IntrusivePtr<Varn::Skeleton> declared = MakeSkeleton("skeletons/desc_declared.skeleton", {}, false);
    const uint32_t loaded = IdString("skeletons/desc_loaded.skeleton").GetValue();

    struct Case
    {
        const char* body;
        uint32_t handle;    // from the loaded skeleton's handle before reading
        const char* logged; // null: nothing logged
    };
    const Case cases[] = {
        {"name \"skeletons/desc_loaded.skeleton\"\n", loaded, nullptr},
        {"name \"skeletons/desc_missing.skeleton\"\n", 0,
         "engine/varn/entity/component/SkeletonDescComp:57 - Error : There is no such skeleton : "
         "skeletons/desc_missing.skeleton"},
        // A filed skeleton is found whatever its state (and is not loaded).
        {"name \"skeletons/desc_declared.skeleton\"\n", declared->GetHandle(), nullptr},
        {"name \"\"\n", 0, nullptr},
        // Reading starts from the empty handle.
        {"", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        Varn::SkeletonDescComp desc;
        desc.m_handle = loaded;
        const std::string before = VarnTest::LogText();
        ASSERT_TRUE(ReadText(Block("SkeletonDescComp", c.body), desc)) << c.body;
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(c.handle, desc.m_handle) << c.body;
        if (c.logged != nullptr)
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("skeleton")) << log;
    }
    EXPECT_FALSE(declared->IsLoaded());

    // Writing: the loaded skeleton's name; an unknown handle writes the empty name and says so.
    Varn::SkeletonDescComp desc;
    desc.m_handle = loaded;
    EXPECT_NE(std::string::npos, WriteTextOf(desc).find("name \"skeletons/desc_loaded.skeleton\""));
    desc.m_handle = declared->GetHandle();
    EXPECT_NE(std::string::npos, WriteTextOf(desc).find("name \"skeletons/desc_declared.skeleton\""));
    desc.m_handle = IdString("skeletons/desc_unknown.skeleton").GetValue();
    const std::string before = VarnTest::LogText();
    const std::string text = WriteTextOf(desc);
    EXPECT_NE(std::string::npos, text.find("\tname\n")) << text;
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "engine/varn/entity/component/SkeletonDescComp:30 - Error : Invalid "
                                     "skeleton handle: skeletons/desc_unknown.skeleton"));

    // Without a skeleton manager no skeleton is known: both directions say so.
    Varn::SkeletonResourceManager::DestroyInstance();
    {
        const std::string mark = VarnTest::LogText();
        Varn::SkeletonDescComp orphan;
        ASSERT_TRUE(ReadText(Block("SkeletonDescComp", "name \"skeletons/desc_loaded.skeleton\"\n"), orphan));
        EXPECT_EQ(0u, orphan.m_handle);
        orphan.m_handle = loaded;
        EXPECT_NE(std::string::npos, WriteTextOf(orphan).find("\tname\n"));
        const std::string log = VarnTest::LogSince(mark);
        EXPECT_NE(std::string::npos, log.find("There is no such skeleton : skeletons/desc_loaded.skeleton"))
            << log;
        EXPECT_NE(std::string::npos, log.find("Invalid skeleton handle: skeletons/desc_loaded.skeleton"))
            << log;
    }

    // Binary: the handle itself, loaded or not.
    const std::string bytes = WriteBinaryOf(desc);
    ASSERT_EQ(4u, bytes.size());
    EXPECT_EQ(desc.m_handle, BigEndian32(bytes, 0));
    Varn::SkeletonDescComp back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(desc.m_handle, back.m_handle);
}

// The entries of a binary SkeletonComp: marks, handle, count, then per bone
// its handle (2 bytes), position (3 floats) and orientation (4 floats).
struct SkeletonStream
{
    uint64_t marks[4];
    uint32_t handle;
    uint32_t count;
    std::vector<int> bones;
};

SkeletonStream ParseSkeletonStream(const std::string& bytes)
{
    SkeletonStream parsed{};
    size_t at = 0;
    for (uint64_t& word : parsed.marks)
    {
        word = (uint64_t(BigEndian32(bytes, at)) << 32) | BigEndian32(bytes, at + 4);
        at += 8;
    }
    parsed.handle = BigEndian32(bytes, at);
    parsed.count = BigEndian32(bytes, at + 4);
    at += 8;
    for (uint32_t i = 0; i < parsed.count && at + 2 <= bytes.size(); ++i)
    {
        parsed.bones.push_back(int(int16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]))));
        at += 2 + 7 * 4;
    }
    EXPECT_EQ(bytes.size(), at);
    return parsed;
}

TEST_F(DescriptorComponentsTest, SkeletonStateWritesTheMarkedBonesOnEverySave)
{
    Varn::IntrusivePtr<Varn::Skeleton> skeleton = MakeSkeleton("skeletons/desc_marks.skeleton", {3, 70, 200});
    Varn::SkeletonComp record;
    record.m_skeleton = MakeInstance(skeleton);
    record.m_skeleton->GetBoneByCreationIndex(70)->SetPosition(Vector3(7, 8, 9));
    for (uint32_t handle : {200u, 3u, 70u})
        record.MarkBone(handle);
    ASSERT_EQ(3u, record.CountMarkedBones());

    const std::string bytes = WriteBinaryOf(record);
    const SkeletonStream first = ParseSkeletonStream(bytes);
    EXPECT_EQ(uint64_t(1) << 3, first.marks[0]);
    EXPECT_EQ(uint64_t(1) << 6, first.marks[1]);
    EXPECT_EQ(0u, first.marks[2]);
    EXPECT_EQ(uint64_t(1) << 8, first.marks[3]);
    EXPECT_EQ(skeleton->GetHandle(), first.handle);
    EXPECT_EQ(3u, first.count);
    EXPECT_EQ((std::vector<int>{3, 70, 200}), first.bones);
    // A second save carries the same poses: writing keeps the marks.
    EXPECT_EQ(3u, record.CountMarkedBones());
    EXPECT_EQ(bytes, WriteBinaryOf(record));

    // Reading into another instance of the skeleton sets the carried bones' poses.
    Varn::SkeletonComp target;
    target.m_skeleton = MakeInstance(skeleton);
    ASSERT_TRUE(ReadBinary(bytes, target));
    EXPECT_EQ(3u, target.CountMarkedBones());
    const Varn::Bone* bone = target.m_skeleton->GetBoneByCreationIndex(70);
    EXPECT_EQ(Vector3(7, 8, 9), bone->GetPosition());
    EXPECT_EQ(Varn::Bone::CHANGED_BY_HAND, bone->GetFlags());
    EXPECT_EQ(Vector3(3, 0, 0), target.m_skeleton->GetBoneByCreationIndex(3)->GetPosition());

    // Text streams carry nothing of it.
    EXPECT_EQ(std::string::npos, WriteTextOf(target).find("mark"));
}

TEST_F(DescriptorComponentsTest, SkeletonStateWithoutInstanceOrBone)
{
    Varn::IntrusivePtr<Varn::Skeleton> skeleton = MakeSkeleton("skeletons/desc_lazy.skeleton", {1, 2}, false);
    Varn::IntrusivePtr<Varn::Skeleton> other = MakeSkeleton("skeletons/desc_other.skeleton", {1});

    // A stream of the lazy skeleton with bones 1 and 2, then one more value behind it.
    Varn::SkeletonComp source;
    Varn::IntrusivePtr<Varn::Skeleton> built = MakeSkeleton("skeletons/desc_lazy_built.skeleton", {1, 2});
    source.m_skeleton = MakeInstance(built);
    source.MarkBone(1);
    source.MarkBone(2);
    std::string bytes = WriteBinaryOf(source);
    // The stream names the lazy skeleton instead.
    const uint32_t lazy = skeleton->GetHandle();
    for (int i = 0; i < 4; ++i)
        bytes[32 + i] = char(lazy >> (24 - 8 * i));
    uint32_t trailer = 0xCAFEF00Du;
    bytes += WriteBinaryOf(trailer);

    // Without an instance: the skeleton is loaded, the entries are consumed and dropped.
    ASSERT_FALSE(skeleton->IsLoaded());
    {
        MemoryStream stream;
        Fill(stream, bytes);
        Varn::BinarySerializer serializer(Serializer::MODE_READ, stream);
        Varn::SkeletonComp record;
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::SkeletonComp>(), &record));
        EXPECT_EQ(nullptr, record.m_skeleton.get());
        EXPECT_EQ(2u, record.CountMarkedBones());
        uint32_t value = 0;
        ASSERT_TRUE(serializer.Serialize(TypeOf<uint32_t>(), &value));
        EXPECT_EQ(0xCAFEF00Du, value);
    }
    EXPECT_TRUE(skeleton->IsLoaded());

    // An instance without bone 2: bone 1 is set, the entry of bone 2 is dropped.
    Varn::SkeletonComp partial;
    partial.m_skeleton = MakeInstance(other);
    int64_t left = -1;
    ASSERT_TRUE(ReadBinary(bytes, partial, &left));
    EXPECT_EQ(4, left) << "only the trailer is left";
    EXPECT_EQ(Varn::Bone::CHANGED_BY_HAND, partial.m_skeleton->GetBoneByCreationIndex(1)->GetFlags());

    // Writing without an instance: no marks, no skeleton, no entries; the record keeps its marks.
    Varn::SkeletonComp empty;
    empty.MarkBone(5);
    const SkeletonStream written = ParseSkeletonStream(WriteBinaryOf(empty));
    EXPECT_EQ(0u, written.marks[0]);
    EXPECT_EQ(0u, written.handle);
    EXPECT_EQ(0u, written.count);
    EXPECT_EQ(1u, empty.CountMarkedBones());

    // A marked bone the instance lacks still gets an entry, so the count holds.
    Varn::SkeletonComp lacking;
    lacking.m_skeleton = MakeInstance(other);
    lacking.MarkBone(1);
    lacking.MarkBone(9);
    const SkeletonStream withGap = ParseSkeletonStream(WriteBinaryOf(lacking));
    EXPECT_EQ((std::vector<int>{1, 9}), withGap.bones);
}

TEST_F(DescriptorComponentsTest, SkeletonStatesCompareEqualOnlyWithoutMarks)
{
    Varn::IntrusivePtr<Varn::Skeleton> walker = MakeSkeleton("skeletons/desc_cmp_walker.skeleton", {0});
    Varn::IntrusivePtr<Varn::Skeleton> runner = MakeSkeleton("skeletons/desc_cmp_runner.skeleton", {0});
    const Varn::TypeDesc* type = TypeOf<Varn::SkeletonComp>();
    auto differs = [type](const Varn::SkeletonComp& a, const Varn::SkeletonComp& b)
    { return type->m_differs(&a, &b, type); };

    Varn::SkeletonComp none;
    Varn::SkeletonComp alsoNone;
    Varn::SkeletonComp a;
    a.m_skeleton = MakeInstance(walker);
    Varn::SkeletonComp b;
    b.m_skeleton = MakeInstance(walker);
    Varn::SkeletonComp c;
    c.m_skeleton = MakeInstance(runner);
    EXPECT_EQ(0, differs(none, alsoNone));
    EXPECT_EQ(0, differs(a, b));
    EXPECT_NE(0, differs(a, c));
    EXPECT_NE(0, differs(a, none));
    EXPECT_NE(0, differs(none, a));
    b.MarkBone(0);
    EXPECT_NE(0, differs(a, b));
    EXPECT_NE(0, differs(b, b)) << "a record with marks equals nothing";
}

TEST_F(DescriptorComponentsTest, RenderablesCompareWhatTheyShow)
{
    using SubMesh = Varn::RenderableDescComp::SubMesh;
    const Varn::TypeDesc* type = TypeOf<Varn::RenderableDescComp>();
    auto make = [](const char* mesh, std::initializer_list<SubMesh> subMeshes, uint32_t flags = 14)
    {
        Varn::RenderableDescComp renderable;
        renderable.m_mesh = IdString(mesh);
        for (const SubMesh& subMesh : subMeshes)
            renderable.m_subMeshes.push_back(subMesh);
        renderable.m_flags = flags;
        return renderable;
    };
    const SubMesh red0{0, IdString("red")};
    const SubMesh red2{2, IdString("red")};
    const SubMesh blue2{2, IdString("blue")};
    const SubMesh red5{5, IdString("red")};
    const SubMesh blue5{5, IdString("blue")};

    struct Case
    {
        Varn::RenderableDescComp a;
        Varn::RenderableDescComp b;
        bool equal;
    };
    const Case cases[] = {
        {make("tank", {}), make("tank", {}), true},
        {make("tank", {}), make("ship", {}), false},
        {make("ship", {}), make("tank", {}), false},
        {make("tank", {red0, red2, red0}), make("tank", {red0, blue2, red0}), false},
        {make("tank", {red0, red2}), make("tank", {red2, red0}), true},
        {make("tank", {red0}), make("tank", {red0, red2}), false},
        {make("tank", {}, 14), make("tank", {}, 10), false},
        // A sub-mesh index beyond the element count still counts.
        {make("tank", {red5}), make("tank", {blue5}), false},
        // The element a renderable applies last for an index is the one that shows.
        {make("tank", {red2, blue2}), make("tank", {blue2, blue2}), true},
        {make("tank", {blue2, red2}), make("tank", {blue2, blue2}), false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        EXPECT_EQ(cases[i].equal, type->m_differs(&cases[i].a, &cases[i].b, type) == 0) << "case " << i;
        EXPECT_EQ(cases[i].equal, type->m_differs(&cases[i].b, &cases[i].a, type) == 0) << "case " << i;
    }
    Varn::RenderableDescComp material = make("tank", {});
    material.m_material = IdString("gold");
    EXPECT_NE(0, type->m_differs(&material, &cases[0].a, type));
}

TEST_F(DescriptorComponentsTest, PlayerControllerKeepsItsUserDataType)
{
    Varn::PlayerControllerComp controller;
    controller.m_controlledEnt = Varn::Entity(7);
    controller.m_userData = new Varn::PlayerControllerUserData();
    Varn::PlayerControllerComp copy = controller;
    EXPECT_EQ(2, controller.m_userData->GetRefCount());

    Varn::PlayerControllerComp fromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinaryOf(controller), fromBinary));
    EXPECT_EQ(7u, fromBinary.m_controlledEnt.id);
    ASSERT_NE(nullptr, fromBinary.m_userData.get());
    EXPECT_NE(controller.m_userData.get(), fromBinary.m_userData.get());

    // Without user data both forms read back none.
    Varn::PlayerControllerComp bare;
    Varn::PlayerControllerComp fromText;
    ASSERT_TRUE(ReadText(WriteTextOf(bare), fromText));
    EXPECT_EQ(nullptr, fromText.m_userData.get());
    Varn::PlayerControllerComp bareBinary;
    bareBinary.m_userData = new Varn::PlayerControllerUserData();
    ASSERT_TRUE(ReadBinary(WriteBinaryOf(bare), bareBinary));
    EXPECT_EQ(nullptr, bareBinary.m_userData.get());
}

TEST_F(DescriptorComponentsTest, ContainerTypesAreNamedByHoldingKind)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        Varn::HoldingKind holding;
        const char* element;
    };
    const Case cases[] = {
        {"Vector_PhysicsObjectDesc0", 0x39B655BAu, Varn::HoldingKind::VALUE, "PhysicsObjectDesc"},
        {"Vector_PhysicsShape2", 0x3B1F74D1u, Varn::HoldingKind::SHARED_PTR, "PhysicsShape"},
        {"Vector_SubMesh0", 0xA86E871Au, Varn::HoldingKind::VALUE, "SubMesh"},
        {"SmallVector_Sound0", 0xA983EF39u, Varn::HoldingKind::VALUE, "Sound"},
        {"Vector_BoneSound0", 0xC0CDE8D4u, Varn::HoldingKind::VALUE, "BoneSound"}};
    for (const Case& c : cases)
    {
        const Varn::TypeDesc* type = TypeRegistry::Get().Find(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->m_name);
        ASSERT_NE(nullptr, type->m_accessor.get());
        EXPECT_EQ(c.holding, type->m_accessor->m_elementHolding);
        EXPECT_STREQ(c.element, type->m_accessor->m_elementType->m_name);
    }
}
} // namespace
