// The reflected records of the engine's components: their keys and written
// orders, their custom text forms, the shared serialisers of ids, collision
// groups and physics meshes, and round trips through both serializers.
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/entity/physics/Physics.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Varn::MemoryStream;
using Varn::PTree;
using Varn::Serializer;
using Varn::TypeRegistry;
using Varn::UtfString;

using VarnTest::Contents;
using VarnTest::ExpectRoundTrips;
using VarnTest::Fill;
using VarnTest::ReadBinary;
using VarnTest::ReadBlock;
using VarnTest::ReadText;
using VarnTest::TypeOf;
using VarnTest::WriteBinary;
using VarnTest::WriteText;
using VarnTest::WrittenKeys;

class ComponentRecordsTest : public testing::Test
{
protected:
    // What the game's initialisation does: math types, NetRepComp's field.
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

TEST_F(ComponentRecordsTest, DefaultRecordsWriteTheirKeysInHashOrder)
{
    Varn::AffectorDesc affector;
    EXPECT_EQ((std::vector<std::string>{"steps", "duration", "frequency", "start_value", "const_value",
                                        "persistance", "end_value", "scale", "function", "accessor",
                                        "accessor_mode"}),
              WrittenKeys(affector));
    Varn::IdComp id;
    EXPECT_EQ((std::vector<std::string>{"group", "name"}), WrittenKeys(id));
    Varn::NodeAnimationComp nodeAnimation;
    EXPECT_EQ((std::vector<std::string>{"is_looped", "name"}), WrittenKeys(nodeAnimation));
    Varn::ParticleDescComp particle;
    EXPECT_EQ((std::vector<std::string>{"name", "flags"}), WrittenKeys(particle));
    Varn::ParentComp parent;
    EXPECT_EQ((std::vector<std::string>{"transform_type", "bone", "parent"}), WrittenKeys(parent));
    Varn::AnimationComp::Anim anim;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::AnimationComp::Anim>(), &anim));
    }
    std::vector<std::string> animKeys;
    for (const PTree::Child& child : tree.GetChild("Anim"))
        animKeys.emplace_back(child.first.c_str());
    EXPECT_EQ((std::vector<std::string>{"animTime", "animName", "animFactor", "animLoop"}), animKeys);
    Varn::OwnershipComp ownership;
    EXPECT_EQ((std::vector<std::string>{"children", "names"}), WrittenKeys(ownership));
    Varn::NetRepComp netRep;
    EXPECT_EQ((std::vector<std::string>{"rep_always", "rep_once", "rep_visible", "rep_never"}),
              WrittenKeys(netRep));
    Varn::NodeCullerComp culler;
    EXPECT_EQ((std::vector<std::string>{"size", "nav_mesh_cull_type", "manual", "cost_type", "can_build",
                                        "nodes", "multiplayer", "is_big_chunk", "is_create_on"}),
              WrittenKeys(culler));
}

TEST_F(ComponentRecordsTest, DefaultsWrittenMatchTheGoldenFile)
{
    Varn::AffectorDesc affector;
    Varn::IdComp id;
    Varn::NodeAnimationComp nodeAnimation;
    Varn::ParticleDescComp particle;
    Varn::NodeCullerComp culler;
    Varn::NetRepComp netRep;
    Varn::NoSaveComp noSave;
    const std::string written = WriteText(affector) + WriteText(id) + WriteText(nodeAnimation) +
                                WriteText(particle) + WriteText(culler) + WriteText(netRep) +
                                WriteText(noSave);
    EXPECT_EQ(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/components/defaults_written.ent"), written);
}

TEST_F(ComponentRecordsTest, BlueprintBlocksReadIntoTheirRecords)
{
    const std::string text = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/components/blueprint.ent");
    ASSERT_FALSE(text.empty());
    MemoryStream stream;
    Fill(stream, text);
    Varn::TextSerializer serializer(stream, Serializer::MODE_READ, false);

    Varn::AffectorComp affectors;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::AffectorComp>(), &affectors));
    ASSERT_EQ(2u, affectors.m_affectorDescVec.size());
    const Varn::AffectorDesc& fade = affectors.m_affectorDescVec[0];
    EXPECT_EQ(Varn::IdString("LightDiffuseColorAccessor"), fade.m_accessor);
    EXPECT_EQ(Varn::AffectorDesc::MODE_MULTIPLY, fade.m_accessorMode);
    EXPECT_EQ(Varn::IdString("fade_out"), fade.m_function);
    EXPECT_EQ(Varn::Math::Vector4<float>(1, 2, 3, 0), fade.m_startValue);
    EXPECT_EQ(Varn::Math::Vector4<float>(2, 0, 0, 0), fade.m_endValue);
    // Two blanks in a row: an empty part, read as 0.
    EXPECT_EQ(Varn::Math::Vector4<float>(1, 0, 2, 0), fade.m_constValue);
    // Five numbers are no vector.
    EXPECT_EQ(Varn::Math::Vector4<float>(0, 0, 0, 0), fade.m_scale);
    EXPECT_FLOAT_EQ(2.5f, fade.m_duration);
    EXPECT_EQ(4, fade.m_steps);
    // A block without "duration" or "persistance" keeps the defaults; "ADD" is no mode.
    const Varn::AffectorDesc& second = affectors.m_affectorDescVec[1];
    uint32_t durationBits = 0;
    std::memcpy(&durationBits, &second.m_duration, sizeof(durationBits));
    EXPECT_EQ(0x7F7FFFFFu, durationBits);
    EXPECT_FLOAT_EQ(1.0f, second.m_persistance);
    EXPECT_FLOAT_EQ(0.5f, second.m_frequency);
    EXPECT_EQ(Varn::AffectorDesc::MODE_SET, second.m_accessorMode);

    Varn::IdComp id;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::IdComp>(), &id));
    EXPECT_EQ("gate_left", id.m_name);
    EXPECT_EQ("gates", id.m_group);

    Varn::NetRepComp netRep;
    netRep.m_flags = 0xF0;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NetRepComp>(), &netRep));
    EXPECT_EQ(0x0A, netRep.m_flags);

    Varn::NodeCullerComp culler;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NodeCullerComp>(), &culler));
    EXPECT_EQ(65535, culler.m_size);
    EXPECT_EQ(1, culler.m_cullType);
    EXPECT_FALSE(culler.m_manual);
    EXPECT_TRUE(culler.m_canBuild);
    EXPECT_FLOAT_EQ(0.5f, culler.m_multiplayer);
    const uint32_t expectedCost = (1u << Varn::NavMeshCostIds::FindTypeId("nav_blocker")) |
                                  (1u << Varn::NavMeshCostIds::FindTypeId("tower"));
    EXPECT_EQ(expectedCost, culler.m_costTypes);
    ASSERT_EQ(100u, culler.m_nodes.size());
    EXPECT_EQ(3, culler.m_nodes[0]);
    EXPECT_EQ(7, culler.m_nodes[1]);
    EXPECT_EQ(12, culler.m_nodes[2]);
    EXPECT_EQ(-1, culler.m_nodes[3]);
    EXPECT_EQ(-1, culler.m_nodes[99]);

    Varn::ParticleDescComp particle;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::ParticleDescComp>(), &particle));
    EXPECT_EQ(Varn::IdString("sparks"), particle.m_name);
    EXPECT_EQ(6u, particle.m_flags);

    Varn::NodeAnimationComp nodeAnimation;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NodeAnimationComp>(), &nodeAnimation));
    EXPECT_EQ(Varn::IdString("door_open"), nodeAnimation.m_name);
    EXPECT_TRUE(nodeAnimation.m_isLooped);

    Varn::ParentComp parent;
    ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::ParentComp>(), &parent));
    EXPECT_EQ(4u, parent.m_parent);
    EXPECT_EQ(0u, parent.m_transformType);
    EXPECT_EQ(Varn::IdString("hand_r"), parent.m_bone);

    Varn::NoSaveComp noSave;
    EXPECT_TRUE(serializer.Serialize(TypeOf<Varn::NoSaveComp>(), &noSave));
}

TEST_F(ComponentRecordsTest, AccessorModeNamesAndUnknownTexts)
{
    struct Case
    {
        const char* text;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {{"add", 0, 2}, {"subtract", 0, 3}, {"multiply", 0, 1}, {"set", 2, 0},
                          {"ADD", 3, 3}, {"", 3, 3},         {"adds", 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Varn::AffectorDesc desc;
        desc.m_accessorMode = c.before;
        ASSERT_TRUE(ReadText(std::string("AffectorDesc\n{\n\taccessor_mode \"") + c.text + "\"\n}\n", desc));
        EXPECT_EQ(c.after, desc.m_accessorMode);
    }
    const std::pair<int32_t, const char*> written[] = {{0, "set"},      {1, "multiply"}, {2, "add"},
                                                       {3, "subtract"}, {7, "set"},      {-1, "set"}};
    for (const auto& w : written)
    {
        Varn::AffectorDesc desc;
        desc.m_accessorMode = w.first;
        PTree tree;
        {
            Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
            ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::AffectorDesc>(), &desc));
        }
        EXPECT_EQ(w.second, std::string(tree.GetValue("AffectorDesc.accessor_mode", "?").c_str()));
    }
}

TEST_F(ComponentRecordsTest, Vector4TextWritesThreeDecimalsUnlessThatLosesTheValue)
{
    Varn::AffectorDesc desc;
    desc.m_startValue = Varn::Math::Vector4<float>(1.0f, 2.5f, -0.0004f, 3.0f);
    desc.m_endValue = Varn::Math::Vector4<float>(1.0f, 0.0f, -2.5f, 0.0f);
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::AffectorDesc>(), &desc));
    }
    EXPECT_EQ("1.000 2.500 -0.00039999999 3.000",
              std::string(tree.GetValue("AffectorDesc.start_value", "").c_str()));
    EXPECT_EQ("1.000 0.000 -2.500 0.000", std::string(tree.GetValue("AffectorDesc.end_value", "").c_str()));

    // Every value reads back to the same float.
    Varn::AffectorDesc back;
    ASSERT_TRUE(ReadText(WriteText(desc), back));
    EXPECT_EQ(desc.m_startValue, back.m_startValue);
    EXPECT_EQ(desc.m_endValue, back.m_endValue);
    const float awkward[] = {0.1f, 1.0f / 3.0f, 123456.789f, -1e-7f, 3.4e38f};
    for (float f : awkward)
    {
        Varn::AffectorDesc one;
        one.m_scale = Varn::Math::Vector4<float>(f, -f, f * 0.5f, 0.0f);
        Varn::AffectorDesc read;
        ASSERT_TRUE(ReadText(WriteText(one), read));
        EXPECT_EQ(one.m_scale, read.m_scale) << f;
    }

    // A block without the key gives the zero vector, whatever was held before.
    Varn::AffectorDesc held;
    held.m_startValue = Varn::Math::Vector4<float>(5, 5, 5, 5);
    ASSERT_TRUE(ReadText("AffectorDesc\n{\n\tsteps \"1\"\n}\n", held));
    EXPECT_EQ(Varn::Math::Vector4<float>(0, 0, 0, 0), held.m_startValue);
    EXPECT_EQ(1, held.m_steps);
}

TEST_F(ComponentRecordsTest, NetRepFlagsAreFourBoolsInTextAndOneByteInBinary)
{
    Varn::NetRepComp netRep;
    netRep.m_flags = 0x05;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NetRepComp>(), &netRep));
    }
    EXPECT_EQ("0", std::string(tree.GetValue("NetRepComp.rep_always", "").c_str()));
    EXPECT_EQ("1", std::string(tree.GetValue("NetRepComp.rep_once", "").c_str()));
    EXPECT_EQ("1", std::string(tree.GetValue("NetRepComp.rep_visible", "").c_str()));
    EXPECT_EQ("0", std::string(tree.GetValue("NetRepComp.rep_never", "").c_str()));
    EXPECT_FALSE(tree.HasChild("NetRepComp.flags"));

    // Bits 4 to 7 carry nothing in text.
    Varn::NetRepComp high;
    high.m_flags = 0xF3;
    Varn::NetRepComp back;
    ASSERT_TRUE(ReadText(WriteText(high), back));
    EXPECT_EQ(0x03, back.m_flags);
    // A block without a key keeps that bit.
    Varn::NetRepComp partial;
    partial.m_flags = Varn::NetRepComp::REP_NEVER;
    ASSERT_TRUE(ReadText("NetRepComp\n{\n\trep_once \"1\"\n}\n", partial));
    EXPECT_EQ(0x09, partial.m_flags);
    // The binary serializer keeps the whole byte.
    EXPECT_EQ(std::string("\xF3", 1), WriteBinary(high));
}

TEST_F(ComponentRecordsTest, ParticleDescsDifferByNameOrFlags)
{
    const Varn::TypeDesc* type = TypeOf<Varn::ParticleDescComp>();
    Varn::ParticleDescComp a;
    a.m_name = Varn::IdString("sparks");
    Varn::ParticleDescComp b = a;
    EXPECT_EQ(0, type->m_differs(&a, &b, type));
    b.m_name = Varn::IdString("smoke");
    EXPECT_NE(0, type->m_differs(&a, &b, type));
    EXPECT_NE(0, type->m_differs(&b, &a, type));
    b = a;
    b.m_flags = 2;
    EXPECT_NE(0, type->m_differs(&a, &b, type));
}

TEST_F(ComponentRecordsTest, NodeCullerWritesItsNineTexts)
{
    Varn::NodeCullerComp culler;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NodeCullerComp>(), &culler));
    }
    const PTree& block = tree.GetChild("NodeCullerComp");
    const std::pair<const char*, const char*> defaults[] = {
        {"size", "0"},        {"nav_mesh_cull_type", "0"}, {"manual", "0"},
        {"cost_type", ""},    {"can_build", "0"},          {"nodes", ""},
        {"multiplayer", "1"}, {"is_big_chunk", "0"},       {"is_create_on", "0"}};
    for (const auto& d : defaults)
        EXPECT_EQ(d.second, std::string(block.GetValue(d.first, "?").c_str())) << d.first;

    culler.m_nodes[0] = 5;
    culler.m_nodes[1] = 9;
    culler.m_nodes[3] = 7;
    culler.m_multiplayer = 0.1f;
    const uint32_t first = Varn::NavMeshCostIds::GetTypeId("culler_first");
    const uint32_t second = Varn::NavMeshCostIds::GetTypeId("culler_second");
    culler.m_costTypes = (1u << second) | (1u << first);
    PTree written;
    {
        Varn::TextSerializer serializer(written, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NodeCullerComp>(), &culler));
    }
    EXPECT_EQ("5|9", std::string(written.GetValue("NodeCullerComp.nodes", "").c_str()));
    EXPECT_EQ("0.100000001", std::string(written.GetValue("NodeCullerComp.multiplayer", "").c_str()));
    // Names in ascending id order.
    EXPECT_EQ("culler_first|culler_second",
              std::string(written.GetValue("NodeCullerComp.cost_type", "").c_str()));
}

TEST_F(ComponentRecordsTest, NodeCullerReadsNodesSizesAndFlags)
{
    struct Case
    {
        const char* block;
        std::function<void(const Varn::NodeCullerComp&)> check;
    };
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += (i == 0 ? "" : "|") + std::to_string(i);
    const Case cases[] = {
        {"nodes \"1||2\"",
         [](const Varn::NodeCullerComp& c)
         {
             ASSERT_EQ(100u, c.m_nodes.size());
             EXPECT_EQ(1, c.m_nodes[0]);
             EXPECT_EQ(0, c.m_nodes[1]);
             EXPECT_EQ(2, c.m_nodes[2]);
             EXPECT_EQ(-1, c.m_nodes[3]);
         }},
        {"size \"\"\n\tmanual \"01\"",
         [](const Varn::NodeCullerComp& c)
         {
             EXPECT_EQ(0, c.m_size);
             EXPECT_TRUE(c.m_manual);
         }},
        {"nav_mesh_cull_type \"2x\"\n\tmultiplayer \"abc\"",
         [](const Varn::NodeCullerComp& c)
         {
             EXPECT_EQ(2, c.m_cullType);
             EXPECT_FLOAT_EQ(0.0f, c.m_multiplayer);
         }},
        {"is_big_chunk \"1\"\n\tis_create_on \"0\"",
         [](const Varn::NodeCullerComp& c)
         {
             EXPECT_TRUE(c.m_isBigChunk);
             EXPECT_FALSE(c.m_isCreateOn);
             // Keys absent from the block read their defaults.
             EXPECT_EQ(0, c.m_size);
             EXPECT_FLOAT_EQ(1.0f, c.m_multiplayer);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        Varn::NodeCullerComp culler;
        culler.m_size = 9;
        culler.m_multiplayer = 3.0f;
        ASSERT_TRUE(ReadText(std::string("NodeCullerComp\n{\n\t") + c.block + "\n}\n", culler));
        c.check(culler);
    }
    Varn::NodeCullerComp longList;
    ASSERT_TRUE(ReadText("NodeCullerComp\n{\n\tnodes \"" + many + "\"\n}\n", longList));
    ASSERT_EQ(120u, longList.m_nodes.size());
    EXPECT_EQ(119, longList.m_nodes[119]);
}

TEST_F(ComponentRecordsTest, AbsentOrEmptyCostTypeIsTheEmptySet)
{
    const uint32_t before = Varn::NavMeshCostIds::GetTypeCount();
    for (const char* block :
         {"NodeCullerComp\n{\n\tsize \"1\"\n}\n", "NodeCullerComp\n{\n\tcost_type \"\"\n}\n",
          "NodeCullerComp\n{\n\tcost_type \"|\"\n}\n"})
    {
        SCOPED_TRACE(block);
        Varn::NodeCullerComp culler;
        culler.m_costTypes = 0x10;
        ASSERT_TRUE(ReadText(block, culler));
        EXPECT_EQ(0u, culler.m_costTypes);
    }
    // No cost type named "0" (or named nothing) came into being.
    EXPECT_EQ(before, Varn::NavMeshCostIds::GetTypeCount());
    EXPECT_FALSE(Varn::NavMeshCostIds::IsRegistered("0"));

    // The empty set written reads back as the empty set.
    Varn::NodeCullerComp empty;
    Varn::NodeCullerComp back;
    back.m_costTypes = 0x3;
    ASSERT_TRUE(ReadText(WriteText(empty), back));
    EXPECT_EQ(0u, back.m_costTypes);
}

TEST_F(ComponentRecordsTest, IdStringsAndBlueprintIdsAreTheirTexts)
{
    Varn::NodeAnimationComp animation;
    animation.m_name = Varn::IdString("tower_laser");
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Varn::NodeAnimationComp>(), &animation));
    }
    EXPECT_EQ("tower_laser", std::string(tree.GetValue("NodeAnimationComp.name", "").c_str()));
    Varn::NodeAnimationComp back;
    ASSERT_TRUE(ReadText(WriteText(animation), back));
    EXPECT_EQ(HashString("tower_laser"), back.m_name.GetValue());
    // A block without the key keeps the id.
    ASSERT_TRUE(ReadText("NodeAnimationComp\n{\n\tis_looped \"1\"\n}\n", back));
    EXPECT_EQ(HashString("tower_laser"), back.m_name.GetValue());

    // A blueprint id of 0 is the empty text.
    uint32_t blueprint = 0;
    PTree ids;
    {
        Varn::TextSerializer serializer(ids, Serializer::MODE_WRITE);
        ASSERT_TRUE(Varn::CompSerialization::SerializeBlueprintId(&serializer, &blueprint, "blueprint"));
        blueprint = Varn::IdString("units/scout").GetValue();
        ASSERT_TRUE(Varn::CompSerialization::SerializeBlueprintId(&serializer, &blueprint, "other"));
    }
    ASSERT_TRUE(ids.HasChild("blueprint"));
    EXPECT_EQ("", std::string(ids.GetValue("blueprint", "?").c_str()));
    EXPECT_EQ("units/scout", std::string(ids.GetValue("other", "?").c_str()));
    uint32_t readBack = 0;
    {
        Varn::TextSerializer serializer(ids, Serializer::MODE_READ);
        ASSERT_TRUE(Varn::CompSerialization::SerializeBlueprintId(&serializer, &readBack, "other"));
    }
    EXPECT_EQ(HashString("units/scout"), readBack);
}

TEST_F(ComponentRecordsTest, CollisionGroupsAreNamesAndUnnamedGroupsWriteNothing)
{
    uint8_t group = 200;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(Varn::CompSerialization::SerializeCollisionGroup(&serializer, &group, "group_id"));
    }
    EXPECT_FALSE(tree.HasChild("group_id"));

    tree.AddChild("group_id", "records_test_debris");
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        ASSERT_TRUE(Varn::CompSerialization::SerializeCollisionGroup(&serializer, &group, "group_id"));
    }
    EXPECT_EQ(Varn::Physics::GroupIdFromName("records_test_debris"), group);
    EXPECT_EQ("records_test_debris", Varn::Physics::GroupNameFromId(group));

    // An empty text keeps the group.
    const uint8_t held = group;
    tree.AddChild("group_id", "");
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        ASSERT_TRUE(Varn::CompSerialization::SerializeCollisionGroup(&serializer, &group, "group_id"));
    }
    EXPECT_EQ(held, group);
}

// Counts the lines of standard output (where the log goes too) holding text.
int CountLines(const std::string& output, const std::string& text)
{
    int count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

class PhysicsMeshTest : public ComponentRecordsTest
{
protected:
    void SetUp() override
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::ResourceManager* meshes = Varn::PhysxMeshManager::CreateInstance(m_worker);
        m_mesh = meshes->CreateResource("meshes/crate.nxs")->GetHandle();
    }
    void TearDown() override
    {
        Varn::PhysxMeshManager::DestroyInstance();
        m_worker = nullptr;
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    uint32_t m_mesh = 0;
};

TEST_F(PhysicsMeshTest, FiledMeshesAreTheirNames)
{
    uint32_t handle = m_mesh;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh"));
    }
    EXPECT_EQ("meshes/crate.nxs", std::string(tree.GetValue("mesh", "").c_str()));
    handle = 0;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        ASSERT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh"));
    }
    EXPECT_EQ(m_mesh, handle);
}

TEST_F(PhysicsMeshTest, WritingAMeshThatIsNotFiledFailsAndWritesNoName)
{
    uint32_t handle = Varn::IdString("meshes/missing.nxs").GetValue();
    PTree tree;
    testing::internal::CaptureStdout();
    bool ok = true;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ok = Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh");
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(tree.HasChild("mesh"));
    EXPECT_EQ(1, CountLines(output, "Error : There is no such physics mesh for handle: meshes/missing.nxs"));
    EXPECT_EQ(0, CountLines(output, "meshes/error.nxs"));
}

TEST_F(PhysicsMeshTest, ReadingAMeshThatIsNotFiledStoresNothingAndLogsOnce)
{
    struct Case
    {
        const char* value; // null: no key
        const char* logged;
    };
    const Case cases[] = {{"meshes/gone.nxs", "Error : There is no such physics mesh : meshes/gone.nxs\n"},
                          {nullptr, "Error : There is no such physics mesh : \n"}};
    for (const Case& c : cases)
    {
        PTree tree;
        if (c.value != nullptr)
            tree.AddChild("mesh", c.value);
        uint32_t handle = m_mesh;
        testing::internal::CaptureStdout();
        {
            Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
            EXPECT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh"));
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, handle);
        EXPECT_EQ(1, CountLines(output, c.logged)) << output;
        EXPECT_EQ(1, CountLines(output, "engine/varn/entity/component/CompSerialization:139")) << output;
    }
}

TEST_F(PhysicsMeshTest, WithoutAMeshManagerNoMeshIsKnown)
{
    Varn::PhysxMeshManager::DestroyInstance();
    ASSERT_EQ(nullptr, Varn::PhysxMeshManager::Instance());
    uint32_t handle = m_mesh;
    PTree tree;
    testing::internal::CaptureStdout();
    bool wrote = true;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        wrote = Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh");
    }
    tree.AddChild("mesh", "meshes/crate.nxs");
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        EXPECT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&serializer, &handle, "mesh"));
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(wrote);
    EXPECT_EQ(0u, handle);
    EXPECT_EQ(1, CountLines(output, "Error : There is no such physics mesh for handle: meshes/crate.nxs"));
    EXPECT_EQ(1, CountLines(output, "Error : There is no such physics mesh : meshes/crate.nxs"));
}

TEST_F(ComponentRecordsTest, BinaryFormsAreTheBigEndianNumbers)
{
    uint32_t id = 0x01020304;
    uint8_t group = 0xAB;
    MemoryStream stream;
    {
        Varn::BinarySerializer serializer(Serializer::MODE_WRITE, stream);
        ASSERT_TRUE(Varn::CompSerialization::SerializeBlueprintId(&serializer, &id, "blueprint"));
        ASSERT_TRUE(Varn::CompSerialization::SerializeCollisionGroup(&serializer, &group, "group_id"));
        // No mesh manager is needed: binary streams hold the handle itself.
        ASSERT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&serializer, &id, "mesh"));
        Varn::IdString name(0x0A0B0C0Du);
        ASSERT_TRUE(serializer.SerializeValue("name", name));
    }
    EXPECT_EQ(std::string("\x01\x02\x03\x04\xAB\x01\x02\x03\x04\x0A\x0B\x0C\x0D", 13), Contents(stream));

    stream.Seek(0, 0);
    uint32_t readId = 0;
    uint8_t readGroup = 0;
    uint32_t readMesh = 0;
    Varn::BinarySerializer reader(Serializer::MODE_READ, stream);
    ASSERT_TRUE(Varn::CompSerialization::SerializeBlueprintId(&reader, &readId, "blueprint"));
    ASSERT_TRUE(Varn::CompSerialization::SerializeCollisionGroup(&reader, &readGroup, "group_id"));
    ASSERT_TRUE(Varn::CompSerialization::SerializePhysicsMesh(&reader, &readMesh, "mesh"));
    EXPECT_EQ(0x01020304u, readId);
    EXPECT_EQ(0xAB, readGroup);
    EXPECT_EQ(0x01020304u, readMesh);
}

TEST_F(ComponentRecordsTest, EveryEngineComponentRecordRoundTrips)
{
    Varn::AffectorComp affectors;
    Varn::AffectorDesc desc;
    desc.m_accessor = Varn::IdString("LightDiffuseColorAccessor");
    desc.m_accessorMode = Varn::AffectorDesc::MODE_SUBTRACT;
    desc.m_function = Varn::IdString("pulse");
    desc.m_startValue = Varn::Math::Vector4<float>(0.25f, -1.5f, 2.0f, 1.0f);
    desc.m_scale = Varn::Math::Vector4<float>(1.0f, 1.0f, 1.0f, 0.0f);
    desc.m_duration = 0.1f;
    desc.m_steps = 3;
    affectors.m_affectorDescVec.push_back(desc);
    affectors.m_affectorDescVec.push_back(Varn::AffectorDesc());
    ExpectRoundTrips(affectors);

    Varn::AnimationComp animations;
    animations.AddAnimation("idle", true, 0.0f, 1.0f);
    animations.AddAnimation("fire", false, 0.75f, 2.0f);
    ExpectRoundTrips(animations);

    Varn::BlueprintComp blueprint;
    blueprint.m_blueprint = "units/scout";
    ExpectRoundTrips(blueprint);

    Varn::IdComp id;
    id.m_name = "gate";
    id.m_group = "gates";
    ExpectRoundTrips(id);

    Varn::LocalAabbComp box;
    box.m_localAabb.center = Varn::Math::Vector3<float>(1.0f, 2.0f, 3.0f);
    box.m_localAabb.halfExtent = Varn::Math::Vector3<float>(0.5f, 0.5f, 2.0f);
    ExpectRoundTrips(box);
    Varn::LocalAabbComp emptyBox;
    ExpectRoundTrips(emptyBox);

    Varn::NetRepComp netRep;
    netRep.m_flags = Varn::NetRepComp::REP_ALWAYS | Varn::NetRepComp::REP_VISIBLE;
    ExpectRoundTrips(netRep);

    Varn::NoSaveComp noSave;
    ExpectRoundTrips(noSave);

    Varn::NodeAnimationComp nodeAnimation;
    nodeAnimation.m_name = Varn::IdString("door_open");
    nodeAnimation.m_isLooped = true;
    ExpectRoundTrips(nodeAnimation);

    Varn::NodeCullerComp culler;
    culler.m_nodes[0] = 42;
    culler.m_nodes[1] = 7;
    culler.m_costTypes = 1u << Varn::NavMeshCostIds::GetTypeId("tower");
    culler.m_size = 3;
    culler.m_cullType = 2;
    culler.m_manual = true;
    culler.m_canBuild = true;
    culler.m_multiplayer = 0.1f;
    ExpectRoundTrips(culler);

    Varn::OrientComp orient;
    orient.m_q.w = 0.5f;
    orient.m_q.x = -0.5f;
    orient.m_q.y = 0.5f;
    orient.m_q.z = -0.5f;
    ExpectRoundTrips(orient);

    Varn::OwnershipComp ownership;
    ownership.m_children.push_back(Varn::Entity(3));
    ownership.m_children.push_back(Varn::Entity(0x10005));
    ownership.m_names.push_back("turret");
    ownership.m_names.push_back("shield");
    ExpectRoundTrips(ownership);

    Varn::ParentComp parent;
    parent.m_parent = 12;
    parent.m_transformType = 1;
    parent.m_bone = Varn::IdString("hand_r");
    ExpectRoundTrips(parent);

    Varn::ParticleDescComp particle;
    particle.m_name = Varn::IdString("sparks");
    particle.m_flags = 2;
    ExpectRoundTrips(particle);
}

TEST_F(ComponentRecordsTest, SecondRegistrationLeavesFieldsAsTheyWere)
{
    const Varn::TypeDesc* type = TypeOf<Varn::AffectorDesc>();
    std::vector<const Varn::FieldDesc*> before;
    for (const auto& field : type->m_fields)
        before.push_back(&field.second);
    TypeRegistry::RegisterFields<Varn::AffectorDesc>();
    Varn::RegisterEntityTypes();
    std::vector<const Varn::FieldDesc*> after;
    for (const auto& field : type->m_fields)
        after.push_back(&field.second);
    EXPECT_EQ(before, after);
    EXPECT_EQ(11u, after.size());
    EXPECT_EQ(&Varn::CompSerialization::SerializeAccessorMode,
              type->m_fields.at(HashString("accessor_mode")).m_function);
    // NetRepComp's one field comes from RegisterEntityTypes.
    EXPECT_EQ(1u, TypeOf<Varn::NetRepComp>()->m_fields.size());
}
} // namespace

namespace
{
// Fills the cost-type table to its 32 names (in a child process only).
void FillCostTypes()
{
    for (uint32_t i = Varn::NavMeshCostIds::GetTypeCount(); i < Varn::NavMeshCostIds::MAX_TYPES; ++i)
        Varn::NavMeshCostIds::GetTypeId(UtfString::Format("filler_%u", i));
}

using ComponentRecordsDeathTest = ComponentRecordsTest;

TEST_F(ComponentRecordsDeathTest, CostTypesBeyondTheTableAreAnErrorOfTheBlockNotACrash)
{
    EXPECT_EXIT(
        {
            FillCostTypes();
            Varn::NodeCullerComp culler;
            const bool ok = ReadText("NodeCullerComp\n{\n\tcost_type \"filler_0|one_too_many\"\n}\n", culler);
            const bool kept = culler.m_costTypes == (1u << Varn::NavMeshCostIds::FindTypeId("filler_0"));
            std::exit(!ok && kept && !Varn::NavMeshCostIds::IsRegistered("one_too_many") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Too many navigation cost types, cost type ignored: one_too_many");
    // Code that registers a 33rd name itself is broken.
    EXPECT_DEATH(
        {
            FillCostTypes();
            Varn::NavMeshCostIds::GetTypeId("one_too_many");
        },
        "ms_typeCount < 32");
}
} // namespace

namespace
{
TEST_F(ComponentRecordsDeathTest, CollisionGroupIdsFollowFirstUseAndStopAtThirtyTwo)
{
    // In a child process: the group table starts empty there.
    EXPECT_EXIT(
        {
            using Varn::Physics;
            bool ok = Physics::GroupIdFromName("A") == 0 && Physics::GroupIdFromName("B") == 1 &&
                      Physics::GroupIdFromName("A") == 0 && Physics::GroupNameFromId(1) == "B" &&
                      Physics::GroupNameFromId(7).empty();
            for (uint32_t i = 2; i < Physics::MAX_COLLISION_GROUPS; ++i)
                ok = ok && Physics::GroupIdFromName(UtfString::Format("group_%u", i)) == i;
            ok = ok && Physics::GroupIdFromName("one_too_many") == 0 &&
                 Physics::GroupNameFromId(31) == "group_31";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Too many collision groups, group not registered: one_too_many");
}
} // namespace
