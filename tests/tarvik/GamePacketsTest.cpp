// The game packets and the sound and music messages: their type names and
// ids, construction and copies, the process-wide debug packet, the bytes the
// binary serializer gives them, and bytes from outside that must be refused.
#include "support/RecordSerialization.h"

#include "tarvik/core/GamePackets.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/HashString.h"
#include "varn/cms/Node.h"
#include "varn/cms/Router.h"
#include "varn/entity/Primitive.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/serialization/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::SelfAwareType;
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;
using VarnTest::ReadBinary;
using VarnTest::ReadText;
using VarnTest::WriteBinary;
using VarnTest::WriteText;

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string BigEndian(uint32_t value)
{
    return Bytes({static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

// A "String": its 32-bit length, then its bytes.
std::string Text(const std::string& text)
{
    return BigEndian(static_cast<uint32_t>(text.size())) + text;
}

// The engine's records (math values, primitives) are registered with their
// fields the way the game's start-up does it.
class GamePacketsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }
};

TEST_F(GamePacketsTest, EveryClassAnswersItsNameAndTheHashOfIt)
{
    IntrusivePtr<Tarvik::Pck> pck(new Tarvik::Pck());
    IntrusivePtr<Tarvik::Pck> cmd(new Tarvik::CmdPck());
    IntrusivePtr<Tarvik::Pck> debug(new Tarvik::RenderDebugPrimitivesPck());
    Tarvik::SoundMsg sound;
    Tarvik::MusicPlaylistChangeMsg playlist;
    Tarvik::MusicPauseMsg pause;
    Tarvik::MusicResumeMsg resume;
    Tarvik::MusicVolumeMsg volume;
    const struct
    {
        const SelfAwareType* object;
        const char* name;
    } cases[] = {{pck.get(), "Pck"},
                 {cmd.get(), "CmdPck"},
                 {debug.get(), "RenderDebugPrimitivesPck"},
                 {&sound, "SoundMsg"},
                 {&playlist, "MusicPlaylistChangeMsg"},
                 {&pause, "MusicPauseMsg"},
                 {&resume, "MusicResumeMsg"},
                 {&volume, "MusicVolumeMsg"}};
    for (const auto& c : cases)
    {
        // Held through a base pointer, each reports its own class.
        EXPECT_STREQ(c.name, c.object->GetTypeName());
        EXPECT_EQ(Varn::HashString(c.object->GetTypeName()), c.object->GetTypeId()) << c.name;
        const TypeDesc* type = TypeRegistry::Get().Find(c.object->GetTypeId());
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->m_name);
    }
    EXPECT_NE(pck->GetTypeId(), cmd->GetTypeId());
    EXPECT_EQ(Varn::HashString("PckHeader"), Varn::GetTypeId<Tarvik::PckHeader>());
}

TEST_F(GamePacketsTest, ConstructionAndCopies)
{
    // Messages start with the invalid sender until a router sends them.
    Tarvik::MusicVolumeMsg volume;
    EXPECT_EQ(1.0f, volume.m_volume);
    EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, volume.GetSender());
    IntrusivePtr<Tarvik::SoundMsg> sound(
        new Tarvik::SoundMsg(Tarvik::SoundMsg::STOP, 12u, UtfString("boom"), UtfString("hand")));
    sound->SetSender(77);
    const Tarvik::SoundMsg copy(*sound);
    EXPECT_EQ(77, copy.GetSender());
    EXPECT_EQ(0, copy.GetRefCount());
    EXPECT_EQ(Tarvik::SoundMsg::STOP, copy.m_action);
    EXPECT_EQ(12u, copy.m_entity);
    EXPECT_EQ("boom", copy.m_sound);
    EXPECT_EQ("hand", copy.m_bone);

    IntrusivePtr<Tarvik::CmdPck> cmd(new Tarvik::CmdPck(UtfString("sv_pause_music")));
    cmd->m_word = 9;
    Tarvik::CmdPck cmdCopy(*cmd);
    EXPECT_EQ(0, cmdCopy.GetRefCount());
    EXPECT_EQ(9u, cmdCopy.m_word);
    EXPECT_EQ("sv_pause_music", cmdCopy.m_cmd);

    // A copy of the debug packet holds the very same primitives.
    Tarvik::RenderDebugPrimitivesPck debug;
    debug.m_debugPrimitives.push_back(Varn::MakeShared<Varn::BoxPrimitive>());
    debug.m_debugPrimitives.push_back(Varn::MakeShared<Varn::LinePrimitive>());
    const Tarvik::RenderDebugPrimitivesPck debugCopy(debug);
    ASSERT_EQ(2u, debugCopy.m_debugPrimitives.size());
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(debug.m_debugPrimitives[i].get(), debugCopy.m_debugPrimitives[i].get());

    // The registry's callbacks build, copy and adopt a packet from its type id alone.
    const TypeDesc* type = TypeRegistry::Get().Find(Varn::HashString("CmdPck"));
    ASSERT_NE(nullptr, type);
    alignas(16) unsigned char storage[sizeof(Tarvik::CmdPck)];
    type->m_copy(storage, cmd.get());
    auto* built = reinterpret_cast<Tarvik::CmdPck*>(storage);
    EXPECT_EQ("sv_pause_music", built->m_cmd);
    type->m_destroy(storage);
    IntrusivePtr<Tarvik::CmdPck> adopted;
    type->m_assignIntrusive(&adopted, cmd.get());
    EXPECT_EQ(2, cmd->GetRefCount());
}

TEST_F(GamePacketsTest, TheDebugPacketIsOneForTheProcess)
{
    IntrusivePtr<Tarvik::RenderDebugPrimitivesPck>& packet = Tarvik::GetDebugPrimitivesPck();
    ASSERT_TRUE(packet);
    EXPECT_EQ(&packet, &Tarvik::GetDebugPrimitivesPck());
    const size_t before = packet->m_debugPrimitives.size();
    packet->m_debugPrimitives.push_back(Varn::MakeShared<Varn::BoxPrimitive>());
    EXPECT_EQ(before + 1, Tarvik::GetDebugPrimitivesPck()->m_debugPrimitives.size());
}

TEST_F(GamePacketsTest, BinaryBytesAreBigEndianInFieldHashOrder)
{
    // The header writes "size" before "typeHash".
    Tarvik::PckHeader header{0x11223344u, 0x55667788u};
    EXPECT_EQ(Bytes({0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44}), WriteBinary(header));

    // A packet starts with the id of its class.
    Tarvik::CmdPck cmd(UtfString("sv_pause_music"));
    EXPECT_EQ(Bytes({0xAC, 0xA6, 0x35, 0x97}) + Text("sv_pause_music"), WriteBinary(cmd));

    // Messages are plain records: no type id.
    Tarvik::SoundMsg sound(Tarvik::SoundMsg::STOP, 0x01020304u, UtfString("boom"), UtfString("hand"));
    EXPECT_EQ(Bytes({1, 2, 3, 4}) + Text("boom") + Text("hand") + Bytes({1}), WriteBinary(sound));
    Tarvik::MusicVolumeMsg volume(1.0f);
    EXPECT_EQ(Bytes({0x3F, 0x80, 0, 0}), WriteBinary(volume));
    Tarvik::MusicPlaylistChangeMsg playlist(UtfString("battle"));
    EXPECT_EQ(Text("battle"), WriteBinary(playlist));
    // A message without arguments is an empty record.
    Tarvik::MusicPauseMsg pause;
    EXPECT_EQ("", WriteBinary(pause));
    EXPECT_TRUE(ReadBinary("", pause));

    // Each reads back from its bytes.
    Tarvik::SoundMsg readSound;
    ASSERT_TRUE(ReadBinary(WriteBinary(sound), readSound));
    EXPECT_EQ(0x01020304u, readSound.m_entity);
    EXPECT_EQ("boom", readSound.m_sound);
    EXPECT_EQ("hand", readSound.m_bone);
    EXPECT_EQ(Tarvik::SoundMsg::STOP, readSound.m_action);
    Tarvik::PckHeader readHeader{};
    ASSERT_TRUE(ReadBinary(WriteBinary(header), readHeader));
    EXPECT_EQ(0x11223344u, readHeader.m_typeHash);
    EXPECT_EQ(0x55667788u, readHeader.m_size);

    // The debug packet: its id and the element count. (The engine registers
    // its primitives without a base link, so a packet holding boxes cannot
    // be written through its list of primitives: nothing writes it.)
    Tarvik::RenderDebugPrimitivesPck debug;
    EXPECT_EQ(BigEndian(Varn::HashString("RenderDebugPrimitivesPck")) + BigEndian(0), WriteBinary(debug));
    Tarvik::RenderDebugPrimitivesPck readDebug;
    readDebug.m_debugPrimitives.push_back(Varn::MakeShared<Varn::LinePrimitive>());
    ASSERT_TRUE(
        ReadBinary(BigEndian(Varn::HashString("RenderDebugPrimitivesPck")) + BigEndian(0), readDebug));
    EXPECT_TRUE(readDebug.m_debugPrimitives.empty());
}

TEST_F(GamePacketsTest, BytesFromOutsideAreCheckedBeforeTheyAreTrusted)
{
    const std::string cmdId = BigEndian(Varn::HashString("CmdPck"));
    const std::string debugId = BigEndian(Varn::HashString("RenderDebugPrimitivesPck"));
    const struct
    {
        const char* what;
        std::string bytes;
    } cmdCases[] = {
        {"a type id nobody registered", BigEndian(0xDEADBEEFu) + Text("x")},
        {"a registered type that is no command packet", BigEndian(Varn::HashString("SoundMsg")) + Text("x")},
        {"the base packet in place of the command packet", BigEndian(Varn::HashString("Pck"))},
        {"a string longer than the bytes left", cmdId + BigEndian(100) + "abc"},
        {"a string length of four gigabytes", cmdId + BigEndian(0xFFFFFFFFu)},
        {"bytes ending inside the type id", Bytes({0xAC, 0xA6})},
    };
    for (const auto& c : cmdCases)
    {
        Tarvik::CmdPck cmd;
        EXPECT_FALSE(ReadBinary(c.bytes, cmd)) << c.what;
    }

    const struct
    {
        const char* what;
        std::string bytes;
    } debugCases[] = {
        {"more elements than bytes", debugId + BigEndian(1000000)},
        {"an element of an unknown class", debugId + BigEndian(1) + Bytes({1}) + BigEndian(0x12345678u)},
        {"an element that is no primitive", debugId + BigEndian(1) + Bytes({1}) + cmdId + Text("x")},
    };
    for (const auto& c : debugCases)
    {
        Tarvik::RenderDebugPrimitivesPck debug;
        EXPECT_FALSE(ReadBinary(c.bytes, debug)) << c.what;
    }

    Tarvik::SoundMsg sound;
    EXPECT_FALSE(ReadBinary(Bytes({0, 0, 0, 1}) + BigEndian(5) + "bo", sound));
    EXPECT_FALSE(ReadBinary(Bytes({0, 0, 0, 1}) + Text("boom") + Text("hand"), sound)) << "no command byte";

    // In text, a class name nobody registered is refused as well.
    Tarvik::CmdPck cmd;
    EXPECT_FALSE(ReadText("CmdPck \"NoSuchPck\"\n{\n\tcmd \"x\"\n}\n", cmd));
    EXPECT_TRUE(ReadText("CmdPck\n{\n\tcmd \"sv_pause_music\"\n}\n", cmd));
    EXPECT_EQ("sv_pause_music", cmd.m_cmd);
}

TEST_F(GamePacketsTest, TheSoundServerAddressesEveryNode)
{
    // Records what reaches a node, in order.
    class Listener : public Varn::Cms::Node
    {
    public:
        Listener()
        {
            RegisterHandler(Varn::GetTypeId<Tarvik::SoundMsg>(),
                            [this](Varn::Cms::Message& message)
                            {
                                const auto& sound = static_cast<const Tarvik::SoundMsg&>(message);
                                m_seen.push_back("sound " + std::to_string(sound.m_action) + " " +
                                                 std::to_string(sound.m_entity) + " " +
                                                 sound.m_sound.c_str() + " [" + sound.m_bone.c_str() + "]");
                            });
            RegisterHandler(
                Varn::GetTypeId<Tarvik::MusicPlaylistChangeMsg>(),
                [this](Varn::Cms::Message& message)
                {
                    m_seen.push_back(
                        std::string("playlist ") +
                        static_cast<const Tarvik::MusicPlaylistChangeMsg&>(message).m_playlist.c_str());
                });
            RegisterHandler(Varn::GetTypeId<Tarvik::MusicPauseMsg>(),
                            [this](Varn::Cms::Message&) { m_seen.push_back("pause"); });
            RegisterHandler(
                Varn::GetTypeId<Tarvik::MusicVolumeMsg>(),
                [this](Varn::Cms::Message& message)
                {
                    m_seen.push_back(
                        "volume " +
                        std::to_string(static_cast<const Tarvik::MusicVolumeMsg&>(message).m_volume));
                });
        }
        std::vector<std::string> m_seen;
    };
    IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    IntrusivePtr<Tarvik::SoundServer> server(new Tarvik::SoundServer(nullptr, nullptr));
    IntrusivePtr<Listener> listener(new Listener());
    router->RegisterNode(server.get());
    router->RegisterNode(listener.get());

    server->Play(UtfString("beep"));
    server->Stop(Varn::Entity::INVALID_ID, UtfString("beep"));
    server->ChangePlaylist(UtfString("battle"));
    server->PauseMusic();
    // The volume goes at once; the others wait for the router's update.
    server->SetMusicVolume(0.5f);
    EXPECT_EQ(std::vector<std::string>{"volume " + std::to_string(0.5f)}, listener->m_seen);
    router->Update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"volume " + std::to_string(0.5f), "sound 0 4294967295 beep []",
                                        "sound 1 4294967295 beep []", "playlist battle", "pause"}),
              listener->m_seen);
    router->UnregisterNode(listener.get());
    router->UnregisterNode(server.get());
}
} // namespace
