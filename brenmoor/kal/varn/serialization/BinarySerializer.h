#pragma once
// Reflected values as big-endian bytes in a stream.
//
// A value is the concatenation of its parts, with no names and no padding:
// a record is its fields in ascending unsigned order of their name hashes,
// then its base's fields; a polymorphic record (TYPE_SELF_AWARE on its chain)
// starts with its dynamic type id ("typeHash", 4 bytes); a container is its
// element count (4 bytes) followed by its elements; a value held by pointer
// starts with one presence byte (0 null, 1 present, then the value); a
// "String" is a 4-byte length and its bytes, a "NarrowString" an 8-byte
// length and its bytes; other basic values are their 1, 2, 4 or 8 bytes, most
// significant first.
//
// Reading never trusts a length or count further than the stream can back
// it: a length longer than what is left, a stream that ends inside a value,
// or a type id that names no fitting type is a failure.
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/serialization/Serializer.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class BinarySerializer final : public Serializer
{
public:
    VARN_SELF_AWARE_TYPE("BinarySerializer")

    // How deeply values may nest inside one another in a stream.
    static constexpr uint32_t MAX_DEPTH = 512;

    // Reads from or writes to stream, which must outlive the serializer. The
    // serializer owns nothing.
    BinarySerializer(uint32_t mode, IOStream& stream) noexcept;

    using Serializer::SerializeValue;

    bool SerializeTypeHash(const char* name, uint32_t staticTypeId, uint32_t& dynamicTypeId,
                           bool isElement) override;
    void EndObject(const char* name) override;
    SerializeResult SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields, const char* name,
                                   void* storage, HoldingKind holding, bool isElement) override;
    SerializeResult SerializeBasic(const TypeDesc* type, const char* name, void* value) override;
    SerializeResult SerializeCount(size_t& count) override;
    SerializeResult SerializeField(const FieldDesc& field, void* fieldAddress) override;

    IOStream& m_stream;

private:
    // Whole transfers of count bytes; false when the stream took or gave fewer.
    bool WriteBytes(const void* data, size_t count);
    bool ReadBytes(void* data, size_t count);
    // Bytes the stream still holds when it can tell (a seekable stream), else SIZE_MAX.
    size_t Remaining();
    template <class S>
    SerializeResult SerializeString(S& text, size_t lengthBytes);
    // Records why the type step failed and answers "not entered"; the value
    // that took the step turns it into its failure.
    bool FailTypeStep(const char* error);

    UtfString m_typeError;
    bool m_hasTypeError;
    // Values being walked inside one another: a stream cannot nest them
    // deeper than MAX_DEPTH (each level costs stack).
    uint32_t m_depth;
};
} // namespace Varn
