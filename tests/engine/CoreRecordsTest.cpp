// The entity core's reflected records and their registration: ids and
// container names, written key orders and defaults, the box's corner form,
// round trips through both serializers, the records of routed and net
// messages, and RegisterEntityTypes (what start-up leaves to it, and that a
// second call changes nothing).
#include <gtest/gtest.h>

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/SharedPtr.h"
#include "varn/cms/Message.h"
#include "varn/entity/Primitive.h"
#include "varn/entity/WorldParams.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/math/Sphere.h"
#include "varn/net/NetMessages.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/serialization/TypeRegistry.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;
using Varn::Math::Quaternion;
using Varn::Math::Vector3;
using Varn::Math::Vector4;
using VarnTest::ExpectRoundTrips;
using VarnTest::ReadBlock;
using VarnTest::ReadText;
using VarnTest::TypeOf;
using VarnTest::WriteText;
using VarnTest::WrittenKeys;

using Keys = std::vector<std::string>;

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class CoreRecordsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

TEST_F(CoreRecordsTest, TypeIdsAreTheHashesOfTheRegisteredNames)
{
    using Varn::GetTypeId;
    using Anim = Varn::AnimationComp::Anim;
    struct Case
    {
        uint32_t id;
        const char* name;
    };
    const Case cases[] = {
        {GetTypeId<Anim>(), "Anim"},
        {GetTypeId<Varn::Vector<Anim>>(), "Vector_Anim0"},
        {GetTypeId<Varn::Comp>(), "Comp"},
        {GetTypeId<Varn::PositionComp>(), "PositionComp"},
        {GetTypeId<Varn::ScaleComp>(), "ScaleComp"},
        {GetTypeId<Varn::CameraComp>(), "CameraComp"},
        {GetTypeId<Varn::LightComp>(), "LightComp"},
        {GetTypeId<Varn::WorldAabbComp>(), "WorldAabbComp"},
        {GetTypeId<Varn::Math::Sphere<float>>(), "Sphere"},
        {GetTypeId<Varn::Math::HollowSphere<float>>(), "HollowSphere"},
        {GetTypeId<Varn::Primitive>(), "Primitive"},
        {GetTypeId<Varn::BoxPrimitive>(), "BoxPrimitive"},
        {GetTypeId<Varn::LinePrimitive>(), "LinePrimitive"},
        {GetTypeId<Varn::SharedWorldParams>(), "SharedWorldParams"},
        {GetTypeId<Varn::CustomWorldParams>(), "CustomWorldParams"},
        {GetTypeId<Varn::Cms::Message>(), "Message"},
        {GetTypeId<Varn::Cms::RoutableMessage>(), "RoutableMessage"},
        {GetTypeId<Varn::NetPacketHeader>(), "NetPacketHeader"},
        {GetTypeId<Varn::NetServerWelcome>(), "NetServerWelcome"},
        {GetTypeId<Varn::NetJoinPlayerReq>(), "NetJoinPlayerReq"},
        {GetTypeId<Varn::NetJoinPlayerRes>(), "NetJoinPlayerRes"},
        {GetTypeId<Varn::NetPlayerInputs>(), "NetPlayerInputs"},
        {GetTypeId<Varn::LuaDatabase::IntData>(), "IntData"},
        {GetTypeId<Varn::Vector<Varn::LuaDatabase::StringData>>(), "Vector_StringData0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Varn::HashString(c.name), c.id) << c.name;
        const TypeDesc* type = TypeRegistry::Get().Find(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->m_name);
    }
    EXPECT_EQ(0x4884DA70u, GetTypeId<Anim>());
    EXPECT_EQ(0x575EB66Au, GetTypeId<Varn::Vector<Anim>>());
    // The holding kind is part of a container's name: the same element held
    // another way is another type.
    EXPECT_STREQ("Vector_Anim2", Varn::TypeName<Varn::Vector<Varn::SharedPtr<Anim>>>());
    EXPECT_NE(GetTypeId<Varn::Vector<Anim>>(), GetTypeId<Varn::Vector<Varn::SharedPtr<Anim>>>());
    // The registrar keys guard registrations but are never types.
    EXPECT_EQ(nullptr, TypeRegistry::Get().Find(GetTypeId<Varn::MathTypesRegistrar>()));
    EXPECT_EQ(nullptr, TypeRegistry::Get().Find(GetTypeId<Varn::StringTypesRegistrar>()));
}

TEST_F(CoreRecordsTest, FieldsAreWrittenInTheOrderOfTheirNameHashes)
{
    Varn::Math::Vector2<float> vector2;
    Vector3<float> vector3;
    Vector4<float> vector4;
    Quaternion<float> quaternion;
    Varn::Math::Aabb<float> box;
    Varn::Math::Sphere<float> sphere;
    Varn::Math::HollowSphere<float> hollowSphere;
    Varn::PositionComp position;
    Varn::OrientComp orient;
    Varn::ScaleComp scale;
    Varn::ParentComp parent;
    Varn::BlueprintComp blueprint;
    Varn::AnimationComp::Anim anim;
    Varn::LocalAabbComp localAabb;
    Varn::WorldAabbComp worldAabb;
    Varn::CameraComp camera;
    Varn::LightComp light;
    Varn::BoxPrimitive boxPrimitive;
    Varn::LinePrimitive linePrimitive;
    Varn::NetPacketHeader header{};
    Varn::Entity entity;

    const std::map<std::string, std::pair<Keys, Keys>> cases = {
        {"Vector2", {WrittenKeys(vector2), {"y", "x"}}},
        {"Vector3", {WrittenKeys(vector3), {"y", "x", "z"}}},
        {"Vector4", {WrittenKeys(vector4), {"w", "y", "x", "z"}}},
        {"Quaternion", {WrittenKeys(quaternion), {"w", "y", "x", "z"}}},
        {"Aabb", {WrittenKeys(box), {"min", "max"}}},
        {"Sphere", {WrittenKeys(sphere), {"center", "r"}}},
        {"HollowSphere", {WrittenKeys(hollowSphere), {"center", "r_min", "r_max"}}},
        {"PositionComp", {WrittenKeys(position), {"position"}}},
        {"OrientComp", {WrittenKeys(orient), {"q"}}},
        {"ScaleComp", {WrittenKeys(scale), {"scale"}}},
        {"ParentComp", {WrittenKeys(parent), {"transform_type", "bone", "parent"}}},
        {"BlueprintComp", {WrittenKeys(blueprint), {"blueprint"}}},
        {"Anim", {WrittenKeys(anim), {"animTime", "animName", "animFactor", "animLoop"}}},
        {"LocalAabbComp", {WrittenKeys(localAabb), {"local_aabb"}}},
        {"WorldAabbComp", {WrittenKeys(worldAabb), {"world_aabb"}}},
        {"CameraComp",
         {WrittenKeys(camera),
          {"aspectRatio", "farClip", "orthoHeight", "nearClip", "name", "fov", "orthographic"}}},
        {"LightComp",
         {WrittenKeys(light),
          {"ambient", "is_active", "attenuationConst", "attenuationLinear", "type", "attenuationQuadratic",
           "diffuse", "specular", "lightRange", "direction", "spotParams"}}},
        {"BoxPrimitive",
         {WrittenKeys(boxPrimitive), {"solidColor", "position", "lineColor", "extent", "orient"}}},
        {"LinePrimitive", {WrittenKeys(linePrimitive), {"lineColor", "p2", "p1"}}},
        {"NetPacketHeader",
         {WrittenKeys(header),
          {"pckId", "nextPckId", "size", "subConnId", "flags", "channelId", "dummy", "typeHash"}}},
        {"Entity", {WrittenKeys(entity), {"id"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second.second, c.second.first) << c.first;
}

TEST_F(CoreRecordsTest, DefaultRecordsMatchTheGoldenText)
{
    Varn::PositionComp position;
    Varn::OrientComp orient;
    Varn::ScaleComp scale;
    Varn::ParentComp parent;
    Varn::LocalAabbComp localAabb;
    Varn::WorldAabbComp worldAabb;
    Varn::CameraComp camera;
    Varn::LightComp light;
    Varn::AnimationComp animations;
    animations.m_animations.emplace_back();
    Varn::Math::Sphere<float> sphere;
    Varn::Math::HollowSphere<float> hollowSphere;
    Varn::BoxPrimitive box;
    Varn::LinePrimitive line;
    Varn::SharedWorldParams worldParams;
    Varn::Cms::RoutableMessage routable;
    Varn::NetJoinPlayerRes joinRes;
    const std::string written =
        WriteText(position) + WriteText(orient) + WriteText(scale) + WriteText(parent) +
        WriteText(localAabb) + WriteText(worldAabb) + WriteText(camera) + WriteText(light) +
        WriteText(animations) + WriteText(sphere) + WriteText(hollowSphere) + WriteText(box) +
        WriteText(line) + WriteText(worldParams) + WriteText(routable) + WriteText(joinRes);
    EXPECT_EQ(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/components/core_defaults.ent"), written);
}

TEST_F(CoreRecordsTest, DefaultValuesOfTheRecords)
{
    EXPECT_EQ(Vector3<float>(1.0f, 1.0f, 1.0f), Varn::ScaleComp().m_scale);
    EXPECT_EQ(Vector3<float>(), Varn::PositionComp().m_position);
    EXPECT_EQ(Quaternion<float>(), Varn::OrientComp().m_q);
    EXPECT_EQ(1.0f, Varn::OrientComp().m_q.w);
    EXPECT_EQ(0xFFFFFFFFu, Varn::ParentComp().m_parent);

    Varn::CameraComp camera;
    EXPECT_EQ(UtfString("camera"), camera.m_name);
    EXPECT_EQ(0x3FE38E39u, FloatBits(camera.m_aspectRatio));
    EXPECT_EQ(0.1f, camera.m_nearClip);
    EXPECT_EQ(100.0f, camera.m_farClip);
    EXPECT_EQ(100.0f, camera.m_orthoHeight);
    EXPECT_EQ(0, camera.m_orthographic);

    const Varn::LightComp light;
    EXPECT_TRUE(light.m_isActive);
    EXPECT_EQ(1u, light.m_type);
    EXPECT_EQ(0x3DCCCCCDu, FloatBits(light.m_ambient.x));
    EXPECT_EQ(Vector3<float>(0.0f, 0.0f, 1.0f), light.m_direction);
    EXPECT_EQ(1.0f, light.m_attenuationConst);

    EXPECT_EQ(1u, Varn::BoxPrimitive().m_kind);
    EXPECT_EQ(3u, Varn::LinePrimitive().m_kind);
    EXPECT_EQ(0u, Varn::LinePrimitive().m_data);
    EXPECT_EQ(0xB000000000000000ull, Varn::Cms::Message().GetSender());
    EXPECT_EQ(Varn::Entity::INVALID_ID, Varn::NetJoinPlayerRes().m_controllerEnt.id);

    // The descriptors build the same defaults in raw storage.
    alignas(Varn::CameraComp) unsigned char storage[sizeof(Varn::CameraComp)];
    const TypeDesc* cameraType = TypeOf<Varn::CameraComp>();
    cameraType->m_construct(storage);
    Varn::CameraComp& built = *reinterpret_cast<Varn::CameraComp*>(storage);
    EXPECT_EQ(WriteText(camera), WriteText(built));
    cameraType->m_destroy(storage);
}

TEST_F(CoreRecordsTest, BoxesAreWrittenAsCornersAndReadCornerByCorner)
{
    Varn::LocalAabbComp box;
    ASSERT_TRUE(ReadText("LocalAabbComp\n{\n\tlocal_aabb\n\t{\n\t\tmin\n\t\t{\n\t\t\tx \"0\"\n\t\t\ty \"0\"\n"
                         "\t\t\tz \"0\"\n\t\t}\n\t\tmax\n\t\t{\n\t\t\tx \"2\"\n\t\t\ty \"4\"\n\t\t\tz \"6\"\n"
                         "\t\t}\n\t}\n}\n",
                         box));
    EXPECT_EQ(Vector3<float>(1.0f, 2.0f, 3.0f), box.m_localAabb.center);
    EXPECT_EQ(Vector3<float>(1.0f, 2.0f, 3.0f), box.m_localAabb.halfExtent);

    // Only "max": the minimum corner (0, 0, 0) stays.
    ASSERT_TRUE(ReadText("LocalAabbComp\n{\n\tlocal_aabb\n\t{\n\t\tmax\n\t\t{\n\t\t\tx \"4\"\n\t\t\ty \"4\"\n"
                         "\t\t\tz \"4\"\n\t\t}\n\t}\n}\n",
                         box));
    EXPECT_EQ(Vector3<float>(2.0f, 2.0f, 2.0f), box.m_localAabb.center);
    EXPECT_EQ(Vector3<float>(2.0f, 2.0f, 2.0f), box.m_localAabb.halfExtent);

    // Only one component of "min": the others keep the corner's values.
    ASSERT_TRUE(
        ReadText("LocalAabbComp\n{\n\tlocal_aabb\n\t{\n\t\tmin\n\t\t{\n\t\t\ty \"2\"\n\t\t}\n\t}\n}\n", box));
    EXPECT_EQ(Vector3<float>(2.0f, 3.0f, 2.0f), box.m_localAabb.center);
    EXPECT_EQ(Vector3<float>(2.0f, 1.0f, 2.0f), box.m_localAabb.halfExtent);

    // A block without the box leaves it as it was.
    ASSERT_TRUE(ReadText("LocalAabbComp\n{\n}\n", box));
    EXPECT_EQ(Vector3<float>(2.0f, 1.0f, 2.0f), box.m_localAabb.halfExtent);
}

TEST_F(CoreRecordsTest, CoreRecordsRoundTripInTextAndBinary)
{
    Varn::PositionComp position;
    position.m_position = Vector3<float>(1.5f, -2.0f, 1e-7f);
    ExpectRoundTrips(position);

    Varn::ScaleComp scale;
    scale.m_scale = Vector3<float>(0.5f, 2.0f, 3.0f);
    ExpectRoundTrips(scale);

    Varn::WorldAabbComp worldAabb;
    worldAabb.m_worldAabb = Varn::Math::Aabb<float>(Vector3<float>(1, 2, 3), Vector3<float>(4, 0.5f, 0));
    ExpectRoundTrips(worldAabb);

    Varn::CameraComp camera;
    camera.m_name = "overhead";
    camera.m_fov = 0.785398f;
    camera.m_orthographic = 1;
    camera.m_orthoHeight = 42.0f;
    ExpectRoundTrips(camera);

    Varn::LightComp light;
    light.m_diffuse = Vector4<float>(0.25f, 0.5f, 0.75f, 1.0f);
    light.m_spotParams = Vector4<float>(1, 2, 3, 4);
    light.m_type = 2;
    light.m_lightRange = 30.0f;
    light.m_isActive = false;
    ExpectRoundTrips(light);

    Varn::BoxPrimitive box;
    box.m_solidColor = Vector4<float>(1, 0, 0, 0.5f);
    box.m_orient = Quaternion<float>(0.5f, 0.5f, 0.5f, 0.5f);
    box.m_extent = Vector3<float>(1, 2, 3);
    ExpectRoundTrips(box);

    Varn::LinePrimitive line;
    line.m_p1 = Vector3<float>(-1, -1, -1);
    line.m_p2 = Vector3<float>(1, 1, 1);
    ExpectRoundTrips(line);

    Varn::Math::Sphere<float> sphere;
    sphere.r = 2.5f;
    sphere.center = Vector3<float>(1, 2, 3);
    ExpectRoundTrips(sphere);

    Varn::Math::HollowSphere<float> hollowSphere;
    hollowSphere.rMin = 2.0f;
    hollowSphere.rMax = 5.0f;
    ExpectRoundTrips(hollowSphere);

    Varn::NetPacketHeader header{0xA10B5615u, 20, 1, 2, 3, 4, 5, 0xFFFF};
    ExpectRoundTrips(header);

    Varn::NetPlayerInputs inputs;
    inputs.m_inputMask0 = 1;
    inputs.m_inputMask3 = 0x80000000u;
    ExpectRoundTrips(inputs);

    Varn::NetJoinPlayerReq request;
    request.m_playerName = "pilot";
    ExpectRoundTrips(request);

    Varn::LuaDatabase database;
    database.m_integers.push_back({"lives", 3});
    database.m_floats.push_back({"speed", 1.25f});
    database.m_strings.push_back({"name", "gate"});
    database.m_randomStrings.push_back({"taunt", "a"});
    database.m_randomStrings.push_back({"taunt", "b"});
    ExpectRoundTrips(database);
}

TEST_F(CoreRecordsTest, ReferencedMessagesAndWorldParamsReadBackAsObjects)
{
    Varn::Cms::RoutableMessage routable;
    routable.m_senderId = 0x0123456789ABCDEFull;
    routable.m_receiverId = 7;
    routable.m_eta = 0.5f;
    routable.m_msg = new Varn::Cms::Message();
    ExpectRoundTrips(routable);
    Varn::Cms::RoutableMessage fromText;
    ASSERT_TRUE(ReadText(WriteText(routable), fromText));
    ASSERT_NE(nullptr, fromText.m_msg.get());
    EXPECT_EQ(1, fromText.m_msg->GetRefCount());
    EXPECT_EQ(0x0123456789ABCDEFull, fromText.m_senderId);

    Varn::NetServerWelcome welcome;
    welcome.m_worldParams.m_customParams = new Varn::CustomWorldParams();
    ExpectRoundTrips(welcome);
    Varn::NetServerWelcome welcomeFromText;
    ASSERT_TRUE(ReadText(WriteText(welcome), welcomeFromText));
    EXPECT_NE(nullptr, welcomeFromText.m_worldParams.m_customParams.get());

    // Without parameters nothing is referenced after reading either.
    Varn::NetServerWelcome empty;
    Varn::NetServerWelcome emptyFromText;
    ASSERT_TRUE(ReadText(WriteText(empty), emptyFromText));
    EXPECT_EQ(nullptr, emptyFromText.m_worldParams.m_customParams.get());
}

TEST_F(CoreRecordsTest, CopiesShareWhatTheyReferAndStartUnreferenced)
{
    Varn::IntrusivePtr<Varn::CustomWorldParams> params(new Varn::CustomWorldParams());
    Varn::SharedWorldParams first;
    first.m_customParams = params;
    ASSERT_EQ(2, params->GetRefCount());
    alignas(Varn::SharedWorldParams) unsigned char storage[sizeof(Varn::SharedWorldParams)];
    const TypeDesc* type = TypeOf<Varn::SharedWorldParams>();
    type->m_copy(storage, &first);
    Varn::SharedWorldParams& copy = *reinterpret_cast<Varn::SharedWorldParams*>(storage);
    EXPECT_EQ(params.get(), copy.m_customParams.get());
    EXPECT_EQ(3, params->GetRefCount());
    type->m_destroy(storage);
    EXPECT_EQ(2, params->GetRefCount());

    Varn::IntrusivePtr<Varn::Cms::Message> message(new Varn::Cms::Message());
    message->SetSender(42);
    alignas(Varn::Cms::Message) unsigned char messageStorage[sizeof(Varn::Cms::Message)];
    const TypeDesc* messageType = TypeOf<Varn::Cms::Message>();
    messageType->m_copy(messageStorage, message.get());
    Varn::Cms::Message& messageCopy = *reinterpret_cast<Varn::Cms::Message*>(messageStorage);
    EXPECT_EQ(42u, messageCopy.GetSender());
    EXPECT_EQ(0, messageCopy.GetRefCount());
    messageType->m_destroy(messageStorage);

    Varn::NetJoinPlayerReq request;
    request.m_playerName = "pilot";
    request.m_extra.push_back(Varn::NetJoinPlayerReq::ExtraRecord{{1, 2, 3}});
    Varn::NetJoinPlayerReq requestCopy(request);
    request.m_playerName = "other";
    request.m_extra[0].m_bytes[0] = 9;
    EXPECT_EQ(UtfString("pilot"), requestCopy.m_playerName);
    ASSERT_EQ(1u, requestCopy.m_extra.size());
    EXPECT_EQ(1, requestCopy.m_extra[0].m_bytes[0]);
}

TEST_F(CoreRecordsTest, AdoptionFillsPointerHoldersOfReferenceCountedTypesOnly)
{
    // Types that are not reference counted leave an intrusive holder as it was.
    for (const TypeDesc* type :
         {TypeOf<Varn::Comp>(), TypeOf<Varn::AnimationComp::Anim>(), TypeOf<Varn::LightComp>()})
    {
        void* holder = reinterpret_cast<void*>(uintptr_t(0x1234));
        Varn::LightComp object;
        type->m_assignIntrusive(&holder, &object);
        EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x1234)), holder) << type->m_name;
    }
    // A message gains the holder's reference.
    auto* message = new Varn::Cms::Message();
    alignas(Varn::IntrusivePtr<Varn::Cms::Message>) unsigned char holder[sizeof(void*)];
    TypeOf<Varn::Cms::Message>()->m_assignIntrusive(holder, message);
    auto& pointer = *reinterpret_cast<Varn::IntrusivePtr<Varn::Cms::Message>*>(holder);
    EXPECT_EQ(message, pointer.get());
    EXPECT_EQ(1, message->GetRefCount());
    pointer.~IntrusivePtr();

    // A shared holder adopting null holds null and frees nothing.
    alignas(
        Varn::SharedPtr<Varn::CameraComp>) unsigned char shared[sizeof(Varn::SharedPtr<Varn::CameraComp>)];
    TypeOf<Varn::CameraComp>()->m_makeShared(shared, nullptr);
    auto& sharedPointer = *reinterpret_cast<Varn::SharedPtr<Varn::CameraComp>*>(shared);
    EXPECT_EQ(nullptr, sharedPointer.get());
    sharedPointer.~SharedPtr();
}

TEST_F(CoreRecordsTest, OnlyRecordsThatOwnNothingSkipTheirDestructor)
{
    const Varn::DestroyFunction nothing = &TypeRegistry::EmptyCallback;
    const TypeDesc* ownsNothing[] = {
        TypeOf<Varn::Comp>(),
        TypeOf<Varn::LightComp>(),
        TypeOf<Varn::LocalAabbComp>(),
        TypeOf<Varn::OrientComp>(),
        TypeOf<Varn::ParentComp>(),
        TypeOf<Varn::PositionComp>(),
        TypeOf<Varn::ScaleComp>(),
        TypeOf<Varn::WorldAabbComp>(),
        TypeOf<Varn::NetPacketHeader>(),
        TypeOf<Varn::Math::Sphere<float>>(),
        TypeOf<Varn::Math::HollowSphere<float>>(),
    };
    for (const TypeDesc* type : ownsNothing)
        EXPECT_EQ(nothing, type->m_destroy) << type->m_name;
    const TypeDesc* ownsSomething[] = {
        TypeOf<Varn::AnimationComp::Anim>(), TypeOf<Varn::Vector<Varn::AnimationComp::Anim>>(),
        TypeOf<Varn::AnimationComp>(),       TypeOf<Varn::BlueprintComp>(),
        TypeOf<Varn::CameraComp>(),          TypeOf<Varn::Cms::RoutableMessage>(),
        TypeOf<Varn::SharedWorldParams>(),   TypeOf<Varn::BoxPrimitive>(),
        TypeOf<Varn::NarrowString>(),
    };
    for (const TypeDesc* type : ownsSomething)
        EXPECT_NE(nothing, type->m_destroy) << type->m_name;

    // A new packet header holds no stale bytes.
    unsigned char storage[sizeof(Varn::NetPacketHeader)];
    std::memset(storage, 0xAB, sizeof(storage));
    TypeOf<Varn::NetPacketHeader>()->m_construct(storage);
    EXPECT_EQ(std::string(sizeof(storage), '\0'),
              std::string(reinterpret_cast<char*>(storage), sizeof(storage)));
}

TEST_F(CoreRecordsTest, FieldsAreAddedOnceAndContainersRegisterTheirElementsFirst)
{
    TypeRegistry registry;
    TypeDesc* position = registry.GetOrRegister<Varn::PositionComp>();
    EXPECT_EQ(position, registry.GetOrRegister<Varn::PositionComp>());
    Varn::FieldDesc& first = position->AddField("position", &Varn::PositionComp::m_position);
    // A second field of the same name, even of another type, is dropped.
    Varn::FieldDesc& second = position->AddField("position", &Varn::CameraComp::m_fov);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(1u, position->m_fields.size());
    EXPECT_STREQ("Vector3", first.m_type->m_name);

    TypeDesc* animations = registry.GetOrRegister<Varn::AnimationComp>();
    animations->AddField("animations", &Varn::AnimationComp::m_animations);
    const TypeDesc* anim = registry.Find(Varn::GetTypeId<Varn::AnimationComp::Anim>());
    const TypeDesc* vector = registry.Find(0x575EB66Au);
    ASSERT_NE(nullptr, anim);
    ASSERT_NE(nullptr, vector);
    EXPECT_TRUE(anim->m_fields.empty());
    ASSERT_NE(nullptr, vector->m_accessor.get());
    EXPECT_EQ(anim, vector->m_accessor->m_elementType);
    EXPECT_EQ(Varn::HoldingKind::VALUE, vector->m_accessor->m_elementHolding);
}

// Everything RegisterEntityTypes may touch, per descriptor.
struct DescriptorState
{
    const TypeDesc* address;
    std::vector<const Varn::FieldDesc*> fields;
    uint32_t flags;
    const TypeDesc* base;
    Varn::TypeSerializeFunction customFunction;
    Varn::CompareFunction differs;

    bool operator==(const DescriptorState& other) const
    {
        return address == other.address && fields == other.fields && flags == other.flags &&
               base == other.base && customFunction == other.customFunction && differs == other.differs;
    }
};

std::map<uint32_t, DescriptorState> SnapshotRegistry()
{
    std::map<uint32_t, DescriptorState> state;
    for (const auto& entry : TypeRegistry::Get().GetTypes())
    {
        const TypeDesc& type = entry.second;
        DescriptorState& s = state[entry.first];
        s.address = &type;
        for (const auto& field : type.m_fields)
            s.fields.push_back(&field.second);
        s.flags = type.m_flags;
        s.base = type.m_base;
        s.customFunction = type.m_customFunction;
        s.differs = type.m_differs;
    }
    return state;
}

TEST_F(CoreRecordsTest, ASecondRegistrationChangesNoDescriptor)
{
    const std::map<uint32_t, DescriptorState> before = SnapshotRegistry();
    Varn::RegisterEntityTypes();
    const std::map<uint32_t, DescriptorState> after = SnapshotRegistry();
    EXPECT_EQ(before.size(), after.size());
    for (const auto& entry : before)
    {
        const auto it = after.find(entry.first);
        ASSERT_NE(after.end(), it) << entry.second.address->m_name;
        EXPECT_TRUE(entry.second == it->second) << entry.second.address->m_name;
    }

    // What the registration leaves on the records that carry flags or functions.
    struct Case
    {
        const TypeDesc* type;
        uint32_t flags;
        size_t fieldCount;
    };
    const uint32_t compound = Varn::TYPE_COMPOUND;
    const Case cases[] = {
        {TypeOf<Varn::Comp>(), Varn::TYPE_INLINE | Varn::TYPE_POLYMORPHIC_BASE, 0},
        {TypeOf<Varn::Primitive>(), Varn::TYPE_SELF_AWARE, 0},
        {TypeOf<Varn::BoxPrimitive>(), Varn::TYPE_SELF_AWARE | compound, 5},
        {TypeOf<Varn::LinePrimitive>(), Varn::TYPE_SELF_AWARE | compound, 3},
        // The game's behaviour events and tower messages are registered as
        // derived from it (every test program links the game's layer).
        {TypeOf<Varn::Cms::Message>(), Varn::TYPE_SELF_AWARE | Varn::TYPE_POLYMORPHIC_BASE, 0},
        // The game's scene parameters are registered as derived from it.
        {TypeOf<Varn::CustomWorldParams>(), Varn::TYPE_SELF_AWARE | Varn::TYPE_POLYMORPHIC_BASE, 0},
        {TypeOf<Varn::SharedWorldParams>(), compound, 1},
        {TypeOf<Varn::Cms::RoutableMessage>(), compound, 4},
        {TypeOf<Varn::NetPacketHeader>(), compound, 8},
        {TypeOf<Varn::NetServerWelcome>(), Varn::TYPE_SELF_AWARE | compound, 1},
        {TypeOf<Varn::NetPlayerInputs>(), Varn::TYPE_SELF_AWARE | compound, 4},
        {TypeOf<Varn::IdString>(), Varn::TYPE_INLINE, 0},
        {TypeOf<Varn::LightComp>(), compound, 11},
        {TypeOf<Varn::CameraComp>(), compound, 7},
        {TypeOf<Varn::Math::HollowSphere<float>>(), compound, 3},
        {TypeOf<Varn::LuaDatabase>(), compound, 4},
        {TypeOf<Varn::LuaDatabase::FloatData>(), compound, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.flags, c.type->m_flags) << c.type->m_name;
        EXPECT_EQ(c.fieldCount, c.type->m_fields.size()) << c.type->m_name;
    }
    EXPECT_NE(nullptr, TypeOf<Varn::Math::Aabb<float>>()->m_customFunction);
    EXPECT_NE(&TypeDesc::CompareBytes, TypeOf<UtfString>()->m_differs);
    EXPECT_EQ(&TypeDesc::CompareWideStrings, TypeOf<Varn::WideString>()->m_differs);
}

// Checks, in a freshly started process, what static initialisation alone
// registered, then what RegisterEntityTypes adds. Exits 0 when all hold.
int CheckStartupThenRegistration()
{
    TypeRegistry& registry = TypeRegistry::Get();
    const auto fieldCount = [&registry](uint32_t id) -> int
    {
        const TypeDesc* type = registry.Find(id);
        return type == nullptr ? -1 : static_cast<int>(type->m_fields.size());
    };
    using Varn::GetTypeId;
    int failures = 0;
    const auto expect = [&failures](bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    expect(fieldCount(GetTypeId<Varn::AnimationComp::Anim>()) == 4, "Anim has its four fields");
    expect(fieldCount(GetTypeId<Varn::AnimationComp>()) == 1, "AnimationComp has its field");
    expect(fieldCount(GetTypeId<Varn::PositionComp>()) == 1, "PositionComp has its field");
    expect(fieldCount(GetTypeId<Varn::BoxPrimitive>()) == 5, "BoxPrimitive has its fields");
    expect(fieldCount(GetTypeId<Varn::NetRepComp>()) <= 0, "NetRepComp waits for its field");
    expect(fieldCount(GetTypeId<Varn::Math::Vector3<float>>()) <= 0, "Vector3 waits for its fields");
    expect(fieldCount(GetTypeId<Varn::CameraComp>()) <= 0, "CameraComp waits for its fields");
    expect(fieldCount(GetTypeId<Varn::NetPacketHeader>()) == -1, "the packet header is not registered");
    expect(fieldCount(GetTypeId<Varn::PlayerControllerComp>()) <= 0,
           "the player controller waits for its fields");
    const Varn::FieldDesc* animTime =
        &registry.Find(GetTypeId<Varn::AnimationComp::Anim>())->m_fields.at(Varn::HashString("animTime"));

    Varn::RegisterEntityTypes();
    expect(fieldCount(GetTypeId<Varn::NetRepComp>()) == 1, "NetRepComp has its field");
    expect(fieldCount(GetTypeId<Varn::Math::Vector3<float>>()) == 3, "Vector3 has its fields");
    expect(fieldCount(GetTypeId<Varn::CameraComp>()) == 7, "CameraComp has its fields");
    expect(fieldCount(GetTypeId<Varn::NetPacketHeader>()) == 8, "the packet header has its fields");
    expect(fieldCount(GetTypeId<Varn::LuaDatabase::IntData>()) == 2, "IntData has its fields");
    expect(fieldCount(GetTypeId<Varn::PlayerControllerComp>()) > 0, "the player controller has its fields");
    expect(
        &registry.Find(GetTypeId<Varn::AnimationComp::Anim>())->m_fields.at(Varn::HashString("animTime")) ==
            animTime,
        "Anim's fields stay as static initialisation made them");
    return failures;
}

TEST(CoreRecordsStartupTest, StartupRegistersTheRecordsItListsAndLeavesTheRestToRegisterEntityTypes)
{
    // A re-executed process runs only this test: nothing has called
    // RegisterEntityTypes there before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckStartupThenRegistration()), testing::ExitedWithCode(0), "");
}
} // namespace
