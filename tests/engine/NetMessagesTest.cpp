// The net packet header and the four join messages as reflected records:
// their field lists, what the registered callbacks build, copy and release,
// round trips through both serializers, and that the start-up registration
// run again leaves every descriptor as it was.
#include <gtest/gtest.h>

#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/entity/WorldParams.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/net/NetMessages.h"
#include "varn/serialization/TypeRegistry.h"

#include "support/CountingCore.h"
#include "support/RecordSerialization.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;
using VarnTest::ExpectRoundTrips;
using VarnTest::ReadBinary;
using VarnTest::ReadText;
using VarnTest::TypeOf;
using VarnTest::WriteBinary;
using VarnTest::WriteText;

// The byte position of a member, measured on a real object (the messages are
// polymorphic, so offsetof does not apply).
template <class C, class M>
uint64_t PositionOf(M C::*member)
{
    C object;
    return static_cast<uint64_t>(reinterpret_cast<const char*>(&(object.*member)) -
                                 reinterpret_cast<const char*>(&object));
}

class NetMessagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

TEST_F(NetMessagesTest, FieldsHaveTheirTypesAndPositions)
{
    struct Expected
    {
        const char* type;
        uint64_t offset;
    };
    struct Record
    {
        const TypeDesc* type;
        uint64_t size;
        std::map<std::string, Expected> fields;
    };
    const Record records[] = {
        {TypeOf<Varn::NetPacketHeader>(),
         20,
         {{"typeHash", {"unsigned int", 0}},
          {"size", {"unsigned int", 4}},
          {"flags", {"unsigned short", 8}},
          {"pckId", {"unsigned short", 10}},
          {"nextPckId", {"unsigned short", 12}},
          {"subConnId", {"unsigned short", 14}},
          {"channelId", {"unsigned short", 16}},
          {"dummy", {"unsigned short", 18}}}},
        {TypeOf<Varn::NetJoinPlayerReq>(),
         sizeof(Varn::NetJoinPlayerReq),
         {{"playerName", {"String", PositionOf(&Varn::NetJoinPlayerReq::m_playerName)}}}},
        {TypeOf<Varn::NetJoinPlayerRes>(),
         sizeof(Varn::NetJoinPlayerRes),
         {{"controllerEnt", {"Entity", PositionOf(&Varn::NetJoinPlayerRes::m_controllerEnt)}}}},
        {TypeOf<Varn::NetPlayerInputs>(),
         sizeof(Varn::NetPlayerInputs),
         {{"inputMask0", {"unsigned int", PositionOf(&Varn::NetPlayerInputs::m_inputMask0)}},
          {"inputMask1", {"unsigned int", PositionOf(&Varn::NetPlayerInputs::m_inputMask0) + 4}},
          {"inputMask2", {"unsigned int", PositionOf(&Varn::NetPlayerInputs::m_inputMask0) + 8}},
          {"inputMask3", {"unsigned int", PositionOf(&Varn::NetPlayerInputs::m_inputMask0) + 12}}}},
        {TypeOf<Varn::NetServerWelcome>(),
         sizeof(Varn::NetServerWelcome),
         {{"worldParams", {"SharedWorldParams", PositionOf(&Varn::NetServerWelcome::m_worldParams)}}}},
    };
    for (const Record& record : records)
    {
        SCOPED_TRACE(record.type->m_name);
        EXPECT_EQ(record.size, record.type->m_size);
        ASSERT_EQ(record.fields.size(), record.type->m_fields.size());
        for (const auto& entry : record.type->m_fields)
        {
            const Varn::FieldDesc& field = entry.second;
            const auto expected = record.fields.find(field.m_name);
            ASSERT_NE(record.fields.end(), expected) << field.m_name;
            EXPECT_STREQ(expected->second.type, field.m_type->m_name) << field.m_name;
            EXPECT_EQ(expected->second.offset, field.m_offset) << field.m_name;
            EXPECT_EQ(0, field.m_flags) << field.m_name;
            EXPECT_EQ(Varn::HoldingKind::VALUE, field.m_holding) << field.m_name;
            EXPECT_EQ(record.type, field.m_owner);
        }
    }

    // The four messages are self-aware and answer their class names; the
    // header is a plain record.
    EXPECT_EQ(0u, TypeOf<Varn::NetPacketHeader>()->m_flags & Varn::TYPE_SELF_AWARE);
    const Varn::NetJoinPlayerReq request;
    const Varn::NetJoinPlayerRes response;
    const Varn::NetPlayerInputs inputs;
    const Varn::NetServerWelcome welcome;
    for (const Varn::SelfAwareType* message :
         std::vector<const Varn::SelfAwareType*>{&request, &response, &inputs, &welcome})
    {
        const TypeDesc* type = TypeRegistry::Get().Find(message->GetTypeId());
        ASSERT_NE(nullptr, type) << message->GetTypeName();
        EXPECT_STREQ(type->m_name, message->GetTypeName());
        EXPECT_EQ(Varn::TYPE_SELF_AWARE, type->m_flags & Varn::TYPE_SELF_AWARE) << type->m_name;
    }
}

// The four bytes of a type id as the binary serializer writes them.
std::string IdBytes(uint32_t id)
{
    const char bytes[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    return std::string(bytes, 4);
}

TEST_F(NetMessagesTest, MessagesAreWrittenWithTheirTypeAndTheHeaderWithItsFieldsOnly)
{
    Varn::NetJoinPlayerReq request;
    Varn::NetJoinPlayerRes response;
    Varn::NetPlayerInputs inputs;
    Varn::NetServerWelcome welcome;
    EXPECT_EQ(IdBytes(0x26BCE71Bu), WriteBinary(request).substr(0, 4));
    EXPECT_EQ(IdBytes(0x28BCEA41u), WriteBinary(response).substr(0, 4));
    EXPECT_EQ(IdBytes(0xDA7802E0u), WriteBinary(inputs).substr(0, 4));
    EXPECT_EQ(IdBytes(0x73940751u), WriteBinary(welcome).substr(0, 4));
    // The type hash and the four masks, the last written first (name-hash order).
    inputs.m_inputMask0 = 0x01020304u;
    EXPECT_EQ(IdBytes(0xDA7802E0u) + std::string(12, '\0') + IdBytes(0x01020304u), WriteBinary(inputs));
    // A new input record starts with every mask cleared; text names the block by the type.
    EXPECT_EQ("NetPlayerInputs\n{\n\tinputMask3 \"0\"\n\tinputMask2 \"0\"\n\tinputMask1 \"0\"\n"
              "\tinputMask0 \"16909060\"\n}\n\n",
              WriteText(inputs));

    // The header carries no type: its 20 bytes of fields alone.
    Varn::NetPacketHeader header{};
    EXPECT_EQ(std::string(20, '\0'), WriteBinary(header));
}

TEST_F(NetMessagesTest, RegisteredCallbacksBuildDefaultsCopyAndRelease)
{
    // Default construction in raw storage, over stale bytes.
    alignas(16) unsigned char storage[256];
    std::memset(storage, 0xCD, sizeof(storage));
    TypeOf<Varn::NetJoinPlayerRes>()->m_construct(storage);
    auto& response = *reinterpret_cast<Varn::NetJoinPlayerRes*>(storage);
    EXPECT_EQ(Varn::Entity::INVALID_ID, response.m_controllerEnt.id);
    EXPECT_EQ(0, response.GetRefCount());
    TypeOf<Varn::NetJoinPlayerRes>()->m_destroy(storage);

    std::memset(storage, 0xCD, sizeof(storage));
    TypeOf<Varn::NetPlayerInputs>()->m_construct(storage);
    auto& inputs = *reinterpret_cast<Varn::NetPlayerInputs*>(storage);
    EXPECT_EQ(0u, inputs.m_inputMask0 | inputs.m_inputMask1 | inputs.m_inputMask2 | inputs.m_inputMask3);
    TypeOf<Varn::NetPlayerInputs>()->m_destroy(storage);

    std::memset(storage, 0xCD, sizeof(storage));
    TypeOf<Varn::NetJoinPlayerReq>()->m_construct(storage);
    auto& request = *reinterpret_cast<Varn::NetJoinPlayerReq*>(storage);
    EXPECT_TRUE(request.m_playerName.empty());
    EXPECT_TRUE(request.m_extra.empty());
    EXPECT_EQ(Varn::AllocatorCore::Instance(), request.m_extra.get_allocator().GetCore());
    TypeOf<Varn::NetJoinPlayerReq>()->m_destroy(storage);

    // The welcome: null parameters by default; a copy shares them; destroying
    // the copy gives its reference back.
    Varn::IntrusivePtr<Varn::CustomWorldParams> params(new Varn::CustomWorldParams());
    const TypeDesc* welcomeType = TypeOf<Varn::NetServerWelcome>();
    welcomeType->m_construct(storage);
    EXPECT_EQ(nullptr,
              reinterpret_cast<Varn::NetServerWelcome*>(storage)->m_worldParams.m_customParams.get());
    welcomeType->m_destroy(storage);
    Varn::NetServerWelcome welcome;
    welcome.m_worldParams.m_customParams = params;
    ASSERT_EQ(2, params->GetRefCount());
    welcomeType->m_copy(storage, &welcome);
    auto& welcomeCopy = *reinterpret_cast<Varn::NetServerWelcome*>(storage);
    EXPECT_EQ(params.get(), welcomeCopy.m_worldParams.m_customParams.get());
    EXPECT_EQ(3, params->GetRefCount());
    EXPECT_EQ(0, welcomeCopy.GetRefCount());
    welcomeType->m_destroy(storage);
    EXPECT_EQ(2, params->GetRefCount());

    // Holders made from a descriptor: the intrusive one adds a reference, the
    // shared one owns the record and destroys it with its last release.
    auto* held = new Varn::NetServerWelcome();
    held->m_worldParams.m_customParams = params;
    alignas(Varn::IntrusivePtr<Varn::NetServerWelcome>) unsigned char intrusive[sizeof(void*)];
    welcomeType->m_assignIntrusive(intrusive, held);
    auto& intrusivePointer = *reinterpret_cast<Varn::IntrusivePtr<Varn::NetServerWelcome>*>(intrusive);
    EXPECT_EQ(held, intrusivePointer.get());
    EXPECT_EQ(1, held->GetRefCount());
    intrusivePointer.~IntrusivePtr();
    EXPECT_EQ(2, params->GetRefCount()) << "the last release destroys the welcome";

    void* record = Varn::AllocatorCore::Instance()->Allocate(sizeof(Varn::NetServerWelcome), 16);
    welcomeType->m_copy(record, &welcome);
    EXPECT_EQ(3, params->GetRefCount());
    alignas(Varn::SharedPtr<Varn::NetServerWelcome>) unsigned char
        shared[sizeof(Varn::SharedPtr<Varn::NetServerWelcome>)];
    welcomeType->m_makeShared(shared, record);
    auto& sharedPointer = *reinterpret_cast<Varn::SharedPtr<Varn::NetServerWelcome>*>(shared);
    EXPECT_EQ(record, sharedPointer.get());
    sharedPointer.~SharedPtr();
    EXPECT_EQ(2, params->GetRefCount());

    // The header's copy is member-wise and it owns nothing.
    const Varn::NetPacketHeader header{1, 2, 3, 4, 5, 6, 7, 8};
    Varn::NetPacketHeader headerCopy{};
    TypeOf<Varn::NetPacketHeader>()->m_copy(&headerCopy, &header);
    EXPECT_EQ(0, std::memcmp(&header, &headerCopy, sizeof(header)));
    EXPECT_EQ(
        0, TypeOf<Varn::NetPacketHeader>()->m_differs(&header, &headerCopy, TypeOf<Varn::NetPacketHeader>()));
}

TEST_F(NetMessagesTest, ACopiedJoinRequestOwnsItsNameAndRecordsWithTheSourcesAllocators)
{
    VarnTest::CountingCore core;
    {
        Varn::NetJoinPlayerReq request;
        request.m_playerName = UtfString("a player name longer than the inline buffer", &core);
        request.m_extra = Varn::Vector<Varn::NetJoinPlayerReq::ExtraRecord>(
            Varn::StlAllocatorProxy<Varn::NetJoinPlayerReq::ExtraRecord>(&core));
        request.m_extra.reserve(8);
        for (uint8_t i = 0; i < 3; ++i)
        {
            Varn::NetJoinPlayerReq::ExtraRecord extra{};
            for (uint8_t b = 0; b < 16; ++b)
                extra.m_bytes[b] = static_cast<uint8_t>(i * 16 + b);
            request.m_extra.push_back(extra);
        }
        Varn::IntrusivePtr<Varn::NetJoinPlayerReq> counted(new Varn::NetJoinPlayerReq(request));
        const Varn::NetJoinPlayerReq& copy = *counted;
        EXPECT_EQ(1, copy.GetRefCount());
        EXPECT_EQ(&core, copy.m_playerName.get_allocator().GetCore());
        EXPECT_EQ(&core, copy.m_extra.get_allocator().GetCore());
        ASSERT_EQ(3u, copy.m_extra.size());
        EXPECT_EQ(3u, copy.m_extra.capacity());
        EXPECT_EQ(0, std::memcmp(request.m_extra.data(), copy.m_extra.data(), 3 * 16));
        EXPECT_NE(request.m_extra.data(), copy.m_extra.data());

        request.m_playerName = "changed";
        request.m_extra[1].m_bytes[0] = 0xFF;
        EXPECT_EQ(UtfString("a player name longer than the inline buffer"), copy.m_playerName);
        EXPECT_EQ(16, copy.m_extra[1].m_bytes[0]);
    }
    // Both requests gave back everything they took from the core.
    EXPECT_TRUE(core.live.empty());
    EXPECT_EQ(core.allocations, core.deallocations);
}

TEST_F(NetMessagesTest, RecordsRoundTripInTextAndBinary)
{
    Varn::NetPacketHeader header{0xA10B5615u, 0xFFFFFFFFu, 0x8000, 1, 65535, 3, 4, 5};
    ExpectRoundTrips(header);
    Varn::NetPacketHeader headerFromBinary{};
    ASSERT_TRUE(ReadBinary(WriteBinary(header), headerFromBinary));
    EXPECT_EQ(0, std::memcmp(&header, &headerFromBinary, sizeof(header)));

    Varn::NetJoinPlayerReq request;
    request.m_playerName = "pilot one";
    ExpectRoundTrips(request);
    Varn::NetJoinPlayerReq requestFromText;
    ASSERT_TRUE(ReadText(WriteText(request), requestFromText));
    EXPECT_EQ(request.m_playerName, requestFromText.m_playerName);

    Varn::NetJoinPlayerRes response;
    response.m_controllerEnt = Varn::Entity::Make(12, 3);
    ExpectRoundTrips(response);
    Varn::NetJoinPlayerRes responseFromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinary(response), responseFromBinary));
    EXPECT_EQ(response.m_controllerEnt, responseFromBinary.m_controllerEnt);
    Varn::NetJoinPlayerRes invalid;
    ExpectRoundTrips(invalid);

    Varn::NetPlayerInputs inputs;
    inputs.m_inputMask0 = 1;
    inputs.m_inputMask1 = 0xDEADBEEFu;
    inputs.m_inputMask2 = 0;
    inputs.m_inputMask3 = 0x80000000u;
    ExpectRoundTrips(inputs);
    Varn::NetPlayerInputs inputsFromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinary(inputs), inputsFromBinary));
    EXPECT_EQ(0xDEADBEEFu, inputsFromBinary.m_inputMask1);
    EXPECT_EQ(0x80000000u, inputsFromBinary.m_inputMask3);

    Varn::NetServerWelcome welcome;
    welcome.m_worldParams.m_customParams = new Varn::CustomWorldParams();
    ExpectRoundTrips(welcome);
    Varn::NetServerWelcome welcomeFromBinary;
    ASSERT_TRUE(ReadBinary(WriteBinary(welcome), welcomeFromBinary));
    ASSERT_NE(nullptr, welcomeFromBinary.m_worldParams.m_customParams.get());
    EXPECT_EQ(1, welcomeFromBinary.m_worldParams.m_customParams->GetRefCount());
}

TEST_F(NetMessagesTest, RegistrationRunTwiceLeavesOneDescriptorPerRecord)
{
    struct Snapshot
    {
        const TypeDesc* type;
        std::vector<const Varn::FieldDesc*> fields;
        uint32_t flags;
    };
    const uint32_t ids[] = {
        Varn::GetTypeId<Varn::NetPacketHeader>(),  Varn::GetTypeId<Varn::NetJoinPlayerReq>(),
        Varn::GetTypeId<Varn::NetJoinPlayerRes>(), Varn::GetTypeId<Varn::NetPlayerInputs>(),
        Varn::GetTypeId<Varn::NetServerWelcome>(),
    };
    const size_t fieldCounts[] = {8, 1, 1, 4, 1};
    const auto take = [&ids]()
    {
        std::vector<Snapshot> snapshots;
        for (uint32_t id : ids)
        {
            const TypeDesc* type = TypeRegistry::Get().Find(id);
            Snapshot snapshot{type, {}, type != nullptr ? type->m_flags : 0u};
            if (type != nullptr)
            {
                for (const auto& field : type->m_fields)
                    snapshot.fields.push_back(&field.second);
            }
            snapshots.push_back(snapshot);
        }
        return snapshots;
    };
    const size_t typeCount = TypeRegistry::Get().GetTypes().size();
    const std::vector<Snapshot> before = take();
    Varn::RegisterEntityTypes();
    Varn::RegisterEntityTypes();
    const std::vector<Snapshot> after = take();
    EXPECT_EQ(typeCount, TypeRegistry::Get().GetTypes().size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        ASSERT_NE(nullptr, before[i].type);
        SCOPED_TRACE(before[i].type->m_name);
        EXPECT_EQ(before[i].type, after[i].type);
        EXPECT_EQ(fieldCounts[i], after[i].fields.size());
        EXPECT_EQ(before[i].fields, after[i].fields);
        EXPECT_EQ(before[i].flags, after[i].flags);
    }
}
} // namespace
