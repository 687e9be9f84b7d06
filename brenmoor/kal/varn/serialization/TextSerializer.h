#pragma once
// Reflected values as a property tree, read from and written to KVP text.
//
// Every value is a node keyed by its name: a record is a node holding one
// child per field, a container a node holding one child per element (keyed
// by the element type's name), a basic value a node whose value is its text.
// A polymorphic value whose object is of a derived type carries that type's
// registered name as its node's value; reading looks the name up, and a
// container element written by hand may instead be keyed by the type's name.
// Types marked TYPE_INLINE have no node of their own: their fields sit in the
// enclosing node.
//
// Reading looks every value up by its key and erases the node it consumed, so
// the next value with the same key, or the next container element, finds the
// following node. A missing node is no error: the value keeps what it held.
//
// Texts of basic values: integers in decimal, "bool" as "0" or "1", "float"
// with up to 9 and "double" with up to 17 significant digits (enough for the
// value to read back bit for bit; trailing zeros are dropped, so 1.0 is "1"
// and 0.1f is "0.100000001"), "inf", "-inf", "nan", "-nan" for the special
// values, strings unchanged. An empty string is a node without a value and
// reads back as the empty string.
//
// A null pointer field is left out when writing, so that it reads back null
// rather than as a new default object; a node that is present, even empty,
// still gives the pointer a new object when reading.
//
// Text that cannot become a value (a number out of range, "true" for a
// "bool", a type name nobody registered on a polymorphic value) fails the
// walk with a message naming the text, the type and the field; the entry
// points log it.
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/serialization/Serializer.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class TypeRegistry;

class TextSerializer final : public Serializer
{
public:
    VARN_SELF_AWARE_TYPE("TextSerializer")

    // Streams below this size are parsed from an in-memory copy.
    static constexpr int32_t IN_MEMORY_PARSE_LIMIT = 0x20000;

    // A serializer over a tree of its own. Reading parses the stream from its
    // current position: only up to the end of the first top-level block when
    // firstBlockOnly is set (the stream is left right behind that block), the
    // whole text otherwise. Writing puts the text into the stream when the
    // serializer is destroyed, so the stream must outlive it.
    TextSerializer(SeekableStream& stream, uint32_t mode, bool firstBlockOnly);
    // A serializer over the caller's tree, which must outlive it. Reading
    // erases what it consumes, so the tree is left holding only the nodes no
    // value asked for; writing appends to the tree and writes no text.
    TextSerializer(PTree& tree, uint32_t mode);
    // Writing: the tree goes to the stream as indented KVP text (tabs, every
    // value quoted, blocks in braces).
    ~TextSerializer() override;

    using Serializer::SerializeValue;

    bool SerializeTypeHash(const char* name, uint32_t staticTypeId, uint32_t& dynamicTypeId,
                           bool isElement) override;
    void EndObject(const char* name) override;
    SerializeResult SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields, const char* name,
                                   void* storage, HoldingKind holding, bool isElement) override;
    SerializeResult SerializeBasic(const TypeDesc* type, const char* name, void* value) override;
    SerializeResult SerializeCount(size_t& count) override;
    SerializeResult SerializeField(const FieldDesc& field, void* fieldAddress) override;

    // The texts of "float" and "double" values, as this serializer writes them.
    static UtfString FloatToText(float value);
    static UtfString DoubleToText(double value);

private:
    // The tree this serializer built; left empty over a caller's tree.
    PTree m_ownTree;
    // The tree worked on: m_ownTree or the caller's.
    PTree* m_tree;
    // Null over a caller's tree: such a serializer writes no text.
    SeekableStream* m_stream;
    // The top is the current node; the root stays at the bottom.
    Vector<PTree*> m_nodes;
    // The registry of the value being walked, where its node's type names are looked up.
    TypeRegistry* m_registry;
    // A type step that found bad data leaves its message here; the value
    // that took the step turns it into its failure.
    UtfString m_typeError;
};
} // namespace Varn
