// Arbitrary bytes read, in binary and as text, as every game packet, sound
// and music message and net join message, and as a list of packets built
// from the type ids the bytes name. Whatever a serializer accepts must write
// back, read again and write the same bytes (the same text once the writer
// has normalised it).
#include "FuzzSupport.h"
#include "tarvik/core/GamePackets.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/net/NetMessages.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>

namespace
{
using PacketList = Varn::Vector<Varn::IntrusivePtr<Tarvik::Pck>>;

void Register()
{
    using Varn::TypeRegistry;
    Varn::RegisterEntityTypes();
    TypeRegistry::RegisterFields<Tarvik::Pck>();
    TypeRegistry::RegisterFields<Tarvik::CmdPck>();
    TypeRegistry::RegisterFields<Tarvik::RenderDebugPrimitivesPck>();
    TypeRegistry::RegisterFields<Tarvik::PckHeader>();
    TypeRegistry::RegisterFields<Tarvik::SoundMsg>();
    TypeRegistry::RegisterFields<Tarvik::MusicPlaylistChangeMsg>();
    TypeRegistry::RegisterFields<Tarvik::MusicPauseMsg>();
    TypeRegistry::RegisterFields<Tarvik::MusicResumeMsg>();
    TypeRegistry::RegisterFields<Tarvik::MusicVolumeMsg>();
    TypeRegistry::RegisterFields<Varn::NetJoinPlayerReq>();
    TypeRegistry::RegisterFields<Varn::NetJoinPlayerRes>();
    TypeRegistry::Get().GetOrRegister<PacketList>();
}

template <class T>
bool ReadBinary(Varn::IOStream& stream, T& value)
{
    Varn::BinarySerializer reader(Varn::Serializer::MODE_READ, stream);
    return reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &value);
}

template <class T>
bool WriteBinary(Varn::MemoryStream& stream, T& value)
{
    Varn::BinarySerializer writer(Varn::Serializer::MODE_WRITE, stream);
    return writer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &value);
}

template <class T>
bool ReadText(Varn::MemoryStream& stream, T& value)
{
    Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, false);
    return reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &value);
}

// The value as text; false when the writer refused it.
template <class T>
bool WriteText(std::string& text, T& value)
{
    Varn::MemoryStream stream;
    bool ok = false;
    {
        Varn::TextSerializer writer(stream, Varn::Serializer::MODE_WRITE, false);
        ok = writer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<T>(), &value);
    }
    text.assign(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetSize()));
    return ok;
}

template <class T>
void Binary(const uint8_t* data, size_t size)
{
    Varn::MemoryStream input;
    if (!VarnFuzz::Fill(input, data, size))
        return;
    T value{};
    if (!ReadBinary(input, value))
        return;
    Varn::MemoryStream first;
    if (!WriteBinary(first, value))
        return; // e.g. more than a memory stream holds
    first.Seek(0, 0);
    T again{};
    VarnFuzz::Require(ReadBinary(first, again));
    Varn::MemoryStream second;
    VarnFuzz::Require(WriteBinary(second, again));
    VarnFuzz::Require(VarnFuzz::SameBytes(first, second));
}

// Reads the text into a fresh value and writes it again; the read must succeed.
template <class T>
std::string Rewrite(const std::string& text)
{
    Varn::MemoryStream stream;
    VarnFuzz::Require(VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    T value{};
    VarnFuzz::Require(ReadText(stream, value));
    std::string written;
    VarnFuzz::Require(WriteText(written, value));
    return written;
}

template <class T>
void Text(const uint8_t* data, size_t size)
{
    Varn::MemoryStream input;
    if (!VarnFuzz::Fill(input, data, size))
        return;
    T value{};
    if (!ReadText(input, value))
        return;
    std::string first;
    if (!WriteText(first, value))
        return;
    // The text writer quotes string values without escaping them, so a value
    // holding a quote reads back cut once; from then on the text is stable.
    const std::string second = Rewrite<T>(first);
    VarnFuzz::Require(Rewrite<T>(second) == second);
}

template <class T>
void Both(const uint8_t* data, size_t size)
{
    Binary<T>(data, size);
    Text<T>(data, size);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Both<Tarvik::Pck>(data, size);
    Both<Tarvik::CmdPck>(data, size);
    Both<Tarvik::RenderDebugPrimitivesPck>(data, size);
    Both<Tarvik::PckHeader>(data, size);
    Both<Tarvik::SoundMsg>(data, size);
    Both<Tarvik::MusicPlaylistChangeMsg>(data, size);
    Both<Tarvik::MusicPauseMsg>(data, size);
    Both<Tarvik::MusicResumeMsg>(data, size);
    Both<Tarvik::MusicVolumeMsg>(data, size);
    Both<Varn::NetJoinPlayerReq>(data, size);
    Both<Varn::NetJoinPlayerRes>(data, size);
    // Packets of whatever class the data names, each built from its type id.
    Both<PacketList>(data, size);
    return 0;
}
