#include "varn/serialization/BinarySerializer.h"

#include "varn/UtfString.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Varn
{
namespace
{
// Strings arrive in pieces of this size, so memory grows only with bytes
// actually read, whatever length the stream claims.
constexpr size_t STRING_CHUNK = 64 * 1024;

constexpr uint8_t POINTER_NULL = 0;
constexpr uint8_t POINTER_PRESENT = 1;

void StoreBigEndian(uint64_t value, size_t size, unsigned char* out)
{
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
}

uint64_t LoadBigEndian(const unsigned char* in, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | in[i];
    return value;
}
} // namespace

BinarySerializer::BinarySerializer(uint32_t mode, IOStream& stream) noexcept
    : Serializer(mode), m_stream(stream), m_typeError(), m_hasTypeError(false), m_depth(0)
{
}

bool BinarySerializer::WriteBytes(const void* data, size_t count)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (count > 0)
    {
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(count, STRING_CHUNK));
        if (m_stream.Write(bytes, piece) != piece)
            return false;
        bytes += piece;
        count -= static_cast<size_t>(piece);
    }
    return true;
}

bool BinarySerializer::ReadBytes(void* data, size_t count)
{
    unsigned char* bytes = static_cast<unsigned char*>(data);
    while (count > 0)
    {
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(count, STRING_CHUNK));
        if (m_stream.Read(bytes, piece) != piece)
            return false;
        bytes += piece;
        count -= static_cast<size_t>(piece);
    }
    return true;
}

size_t BinarySerializer::Remaining()
{
    SeekableStream* seekable = dynamic_cast<SeekableStream*>(&m_stream);
    if (seekable == nullptr)
        return std::numeric_limits<size_t>::max();
    const int32_t size = seekable->GetSize();
    const int32_t position = seekable->Tell();
    if (size < 0 || position < 0 || position > size)
        return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(size - position);
}

bool BinarySerializer::SerializeTypeHash(const char*, uint32_t staticTypeId, uint32_t& dynamicTypeId, bool)
{
    const TypeDesc* staticType = TypeRegistry::Get().Find(staticTypeId);
    if (staticType == nullptr || !staticType->ChainHasFlag(TYPE_SELF_AWARE))
        return true;

    unsigned char bytes[4];
    if (IsWriting())
    {
        StoreBigEndian(dynamicTypeId, 4, bytes);
        if (!WriteBytes(bytes, 4))
            return FailTypeStep("");
        return true;
    }
    if (!ReadBytes(bytes, 4))
        return FailTypeStep("");
    const uint32_t id = static_cast<uint32_t>(LoadBigEndian(bytes, 4));
    const TypeDesc* type = staticType->m_registry->Find(id);
    if (type == nullptr)
        return FailTypeStep(
            UtfString::Format("The type hash 0x%08X names no registered type", static_cast<unsigned int>(id))
                .c_str());
    dynamicTypeId = id;
    return true;
}

bool BinarySerializer::FailTypeStep(const char* error)
{
    m_typeError = error;
    m_hasTypeError = true;
    // Not entered: the walk goes no further into the value.
    return false;
}

void BinarySerializer::EndObject(const char*) {}

SerializeResult BinarySerializer::SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields,
                                                 const char* name, void* storage, HoldingKind holding,
                                                 bool isElement)
{
    if (holding != HoldingKind::VALUE)
    {
        // A presence byte keeps a null pointer null across a round trip.
        uint8_t presence = POINTER_NULL;
        if (IsWriting())
        {
            presence = GetHeldObject(storage, type, holding) != nullptr ? POINTER_PRESENT : POINTER_NULL;
            if (!WriteBytes(&presence, 1))
                return AddErrorLine(SerializeResult::Failure(""), name, type);
            if (presence == POINTER_NULL)
                return SerializeResult::Success();
        }
        else
        {
            if (!ReadBytes(&presence, 1))
                return AddErrorLine(SerializeResult::Failure(""), name, type);
            if (presence == POINTER_NULL)
            {
                type->m_holder(storage, holding, HOLDER_RELEASE);
                return SerializeResult::Success();
            }
            if (presence != POINTER_PRESENT)
                return AddErrorLine(
                    SerializeResult::Failure(UtfString::Format("Invalid pointer presence byte %u",
                                                               static_cast<unsigned int>(presence))
                                                 .c_str()),
                    name, type);
        }
    }

    if (m_depth >= MAX_DEPTH)
        return AddErrorLine(SerializeResult::Failure("Values nest too deeply"), name, type);
    m_hasTypeError = false;
    ++m_depth;
    SerializeResult result = Serializer::SerializeValue(type, fields, name, storage, holding, isElement);
    --m_depth;
    if (m_hasTypeError)
    {
        // The type step of this very value failed (a value is always entered in binary).
        m_hasTypeError = false;
        SerializeResult failure = SerializeResult::Failure(m_typeError.c_str());
        m_typeError.clear();
        return AddErrorLine(std::move(failure), name, type);
    }
    return result;
}

SerializeResult BinarySerializer::SerializeField(const FieldDesc& field, void* fieldAddress)
{
    // An optional null pointer is written too, as its presence byte: leaving it
    // out would shift every value after it.
    return SerializeValue(field.m_type, field.m_type->m_fields, field.m_name, fieldAddress, field.m_holding,
                          false);
}

template <class S>
SerializeResult BinarySerializer::SerializeString(S& text, size_t lengthBytes)
{
    unsigned char bytes[8];
    if (IsWriting())
    {
        const uint64_t length = text.size();
        if (lengthBytes < 8 && length > (uint64_t(1) << (8 * lengthBytes)) - 1)
            return SerializeResult::Failure("The string is too long for its length field");
        StoreBigEndian(length, lengthBytes, bytes);
        if (!WriteBytes(bytes, lengthBytes) || !WriteBytes(text.data(), static_cast<size_t>(length)))
            return SerializeResult::Failure("");
        return SerializeResult::Success();
    }

    if (!ReadBytes(bytes, lengthBytes))
        return SerializeResult::Failure("");
    const uint64_t length = LoadBigEndian(bytes, lengthBytes);
    const size_t remaining = Remaining();
    if (length > remaining)
        return SerializeResult::Failure(
            UtfString::Format("The string length %llu exceeds the %llu bytes left in the stream",
                              static_cast<unsigned long long>(length),
                              static_cast<unsigned long long>(remaining))
                .c_str());
    text.clear();
    size_t left = static_cast<size_t>(length);
    while (left > 0)
    {
        const size_t piece = std::min(left, STRING_CHUNK);
        const size_t start = text.size();
        text.resize(start + piece);
        if (!ReadBytes(&text[start], piece))
        {
            text.resize(start);
            return SerializeResult::Failure("The stream ends inside a string");
        }
        left -= piece;
    }
    return SerializeResult::Success();
}

SerializeResult BinarySerializer::SerializeBasic(const TypeDesc* type, const char*, void* value)
{
    if (type->m_id == ::Varn::GetTypeId<NarrowString>())
        return SerializeString(*static_cast<NarrowString*>(value), 8);
    if (type->m_id == ::Varn::GetTypeId<UtfString>())
        return SerializeString(*static_cast<UtfString*>(value), 4);

    // Every other basic value, 64-bit integers included, by its own size.
    const size_t size = static_cast<size_t>(type->m_size);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return SerializeResult::Failure("Undefined basic type");

    unsigned char bytes[8];
    if (IsWriting())
    {
        uint64_t number = 0;
        std::memcpy(&number, value, size); // little-endian host: the low bytes
        StoreBigEndian(number, size, bytes);
        return WriteBytes(bytes, size) ? SerializeResult::Success() : SerializeResult::Failure("");
    }
    if (!ReadBytes(bytes, size))
        return SerializeResult::Failure("");
    uint64_t number = LoadBigEndian(bytes, size);
    // A bool holds 0 or 1 and nothing else.
    if (type->m_id == ::Varn::GetTypeId<bool>())
        number = number != 0 ? 1 : 0;
    std::memcpy(value, &number, size);
    return SerializeResult::Success();
}

SerializeResult BinarySerializer::SerializeCount(size_t& count)
{
    unsigned char bytes[4];
    if (IsWriting())
    {
        if (count > std::numeric_limits<uint32_t>::max())
            return SerializeResult::Failure("Too many elements for a 32-bit count");
        StoreBigEndian(count, 4, bytes);
        return WriteBytes(bytes, 4) ? SerializeResult::Success() : SerializeResult::Failure("");
    }
    if (!ReadBytes(bytes, 4))
        return SerializeResult::Failure("");
    const uint64_t read = LoadBigEndian(bytes, 4);
    // Every element takes at least one byte: a larger count cannot be real.
    const size_t remaining = Remaining();
    if (read > remaining)
        return SerializeResult::Failure(
            UtfString::Format("The element count %llu exceeds the %llu bytes left in the stream",
                              static_cast<unsigned long long>(read),
                              static_cast<unsigned long long>(remaining))
                .c_str());
    count = static_cast<size_t>(read);
    return SerializeResult::Success();
}
} // namespace Varn
