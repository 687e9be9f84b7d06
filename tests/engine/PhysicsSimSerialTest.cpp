// labels: unit
// The physics scene written to a stream and read back into a fresh world.
#include "support/TestEnv.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxFixedJoint.h"
#include "varn/physics/physx/PhysxObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace Varn;

namespace
{
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

SharedPtr<PhysicsShape> Box(float x, float y, float z)
{
    SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
    box->m_x = x;
    box->m_y = y;
    box->m_z = z;
    return box;
}

SharedPtr<PhysicsShape> Ball(float radius)
{
    SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
    sphere->m_r = radius;
    return sphere;
}

std::string Text(MemoryStream& stream)
{
    std::string text(static_cast<size_t>(stream.GetSize()), '\0');
    stream.Seek(0, 0);
    stream.Read(&text[0], static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return text;
}

void Fill(MemoryStream& stream, const std::string& text)
{
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

class PhysicsSimSerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        enable_logs = true;
        PhysicsPhysx::RegisterMaterial(UtfString("default"));
        source = MakeWorld();
        // Entity 42: a chain of three; entity 7: one body tied to the second of 42's.
        const uint8_t flags[3] = {PhysicsObject::CREATE_STATIC, PhysicsObject::CREATE_DYNAMIC,
                                  PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_KINEMATIC};
        const SharedPtr<PhysicsShape> shapes[3] = {Box(4, 4, 1), Ball(0.5f), Box(1, 2, 3)};
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_NE(nullptr, source->CreateObject(42, shapes[i], static_cast<uint8_t>(2 + i), flags[i],
                                                    source->GetDefaultMaterial(), Vec3(float(i), 0, 5),
                                                    Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu));
        }
        ASSERT_NE(nullptr, source->CreateObject(7, Box(1, 1, 1), 6, PhysicsObject::CREATE_DYNAMIC,
                                                source->GetDefaultMaterial(), Vec3(0, 3, 5), Quat(),
                                                Vec3(1, 1, 1), 0xFFFFFFFFu));
        Math::Transform frame;
        PhysicsFixedJoint* joint =
            source->CreateJoint(source->GetObjectAt(42, 1), frame, source->GetObject(7), frame);
        ASSERT_NE(nullptr, joint);
        joint->SetBreakForce(250.0f, 40.0f);
    }
    void TearDown() override { PhysicsPhysx::UnloadMaterials(); }

    static IntrusivePtr<Physics> MakeWorld()
    {
        IntrusivePtr<Physics> world(new Physics(nullptr));
        EXPECT_TRUE(world->Init(Config(), nullptr, nullptr, Math::Aabb<float>(Vec3(), Vec3(500, 500, 500))));
        Physics::CreateMaterials(world);
        return world;
    }

    static PhysicsPhysx& BackendOf(const IntrusivePtr<Physics>& world)
    {
        return *static_cast<PhysicsPhysx*>(world->GetBackend());
    }

    // The same bodies in the same chains, in the same places.
    static void ExpectSameChains(Physics& expected, Physics& actual, uint32_t entity)
    {
        SCOPED_TRACE(entity);
        PhysicsObject* a = expected.GetObject(entity);
        PhysicsObject* b = actual.GetObject(entity);
        for (; a != nullptr; a = a->next, b = b->next)
        {
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(entity, b->GetEntity());
            EXPECT_EQ(a->GetTypeFlags(), b->GetTypeFlags());
            EXPECT_EQ(a->GetGroupId(), b->GetGroupId());
            EXPECT_EQ(a->GetShape(0)->m_type, b->GetShape(0)->m_type);
            EXPECT_FLOAT_EQ(a->GetPosition().x, b->GetPosition().x);
            EXPECT_FLOAT_EQ(a->GetPosition().z, b->GetPosition().z);
            EXPECT_FLOAT_EQ(a->GetMass(), b->GetMass());
            EXPECT_TRUE(a->GetQueryFilterData() == b->GetQueryFilterData());
        }
        EXPECT_EQ(nullptr, b);
    }

    IntrusivePtr<Physics> source;
};

TEST_F(PhysicsSimSerialTest, AFreshWorldGetsTheSameEntitiesChainsAndJoints)
{
    for (const bool binary : {true, false})
    {
        SCOPED_TRACE(binary);
        MemoryStream stream;
        ASSERT_TRUE(source->Serialize(stream, binary, Vector<uint32_t>()));
        stream.Seek(0, 0);
        IntrusivePtr<Physics> copy = MakeWorld();
        ASSERT_TRUE(copy->Deserialize(stream, binary));
        ExpectSameChains(*source, *copy, 42);
        ExpectSameChains(*source, *copy, 7);
        Vector<PhysicsObject*> all;
        copy->GetBackend()->GetObjects(all);
        EXPECT_EQ(4u, all.size());
        ASSERT_EQ(1u, BackendOf(copy).GetJointList().size());
        PhysicsJoint* joint = BackendOf(copy).GetJointList()[0].get();
        float force = 0;
        float torque = 0;
        joint->GetBreakForce(force, torque);
        EXPECT_FLOAT_EQ(250.0f, force);
        EXPECT_FLOAT_EQ(40.0f, torque);
        ASSERT_NE(nullptr, BackendOf(copy).GetJoints(copy->GetObject(7)));
        ASSERT_NE(nullptr, BackendOf(copy).GetJoints(copy->GetObjectAt(42, 1)));
        // A tied dynamic body starts awake.
        EXPECT_FALSE(copy->GetObject(7)->IsSleeping());
    }
}

TEST_F(PhysicsSimSerialTest, ExcludedEntitiesAndTheirJointsStayOut)
{
    MemoryStream stream;
    Vector<uint32_t> excluded;
    excluded.push_back(42);
    ASSERT_TRUE(source->Serialize(stream, true, excluded));
    stream.Seek(0, 0);
    IntrusivePtr<Physics> copy = MakeWorld();
    ASSERT_TRUE(copy->Deserialize(stream, true));
    EXPECT_EQ(nullptr, copy->GetObject(42));
    ExpectSameChains(*source, *copy, 7);
    EXPECT_TRUE(BackendOf(copy).GetJointList().empty());
}

// A body whose simulation ran away would make the whole scene unreadable:
// it stays out, with its joint, and the rest reads back.
TEST_F(PhysicsSimSerialTest, ABodyWhoseStateIsNotFiniteStaysOut)
{
    source->GetObject(7)->SetPosition(Vec3(std::numeric_limits<float>::infinity(), 0, 5));
    for (const bool binary : {true, false})
    {
        SCOPED_TRACE(binary);
        MemoryStream stream;
        const std::string before = VarnTest::LogText();
        ASSERT_TRUE(source->Serialize(stream, binary, Vector<uint32_t>()));
        EXPECT_NE(std::string::npos,
                  VarnTest::LogSince(before).find("Physics serialization: the body of entity 7 is left out"));
        stream.Seek(0, 0);
        IntrusivePtr<Physics> copy = MakeWorld();
        ASSERT_TRUE(copy->Deserialize(stream, binary));
        EXPECT_EQ(nullptr, copy->GetObject(7));
        ExpectSameChains(*source, *copy, 42);
        EXPECT_TRUE(BackendOf(copy).GetJointList().empty());
    }
}

// Joints met before the bodies they tie are made after them.
TEST_F(PhysicsSimSerialTest, AJointBeforeItsBodiesIsRestoredAfterThem)
{
    MemoryStream stream;
    ASSERT_TRUE(source->Serialize(stream, false, Vector<uint32_t>()));
    std::string text = Text(stream);
    const size_t joint = text.find("\nJ ");
    const size_t end = text.find('\n', joint + 1);
    const size_t first = text.find("\nA ");
    ASSERT_NE(std::string::npos, joint);
    ASSERT_LT(first, joint);
    const std::string line = text.substr(joint, end - joint);
    text.erase(joint, end - joint);
    text.insert(first, line);
    MemoryStream reordered;
    Fill(reordered, text);
    IntrusivePtr<Physics> copy = MakeWorld();
    ASSERT_TRUE(copy->Deserialize(reordered, false));
    ASSERT_EQ(1u, BackendOf(copy).GetJointList().size());
    ExpectSameChains(*source, *copy, 42);
}

// Only one scene in binary form; a malformed stream adds nothing.
TEST_F(PhysicsSimSerialTest, RefusedStreamsAddNothing)
{
    MemoryStream stream;
    ASSERT_TRUE(source->Serialize(stream, true, Vector<uint32_t>()));
    const std::string bytes = Text(stream);
    IntrusivePtr<Physics> copy = MakeWorld();
    ASSERT_TRUE(copy->Deserialize(stream, true));
    stream.Seek(0, 0);
    std::string before = VarnTest::LogText();
    EXPECT_FALSE(copy->Deserialize(stream, true));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Physics deserialization is may be called only once"));

    const std::string cases[] = {
        "",
        bytes.substr(0, bytes.size() / 2),
        bytes.substr(0, bytes.size() - 1),
        "VPHX" + bytes.substr(4),
    };
    for (const std::string& data : cases)
    {
        SCOPED_TRACE(data.size());
        IntrusivePtr<Physics> fresh = MakeWorld();
        MemoryStream broken;
        Fill(broken, data);
        before = VarnTest::LogText();
        EXPECT_FALSE(fresh->Deserialize(broken, true));
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("malformed physics scene"));
        Vector<PhysicsObject*> all;
        fresh->GetBackend()->GetObjects(all);
        EXPECT_TRUE(all.empty());
    }
}
} // namespace
