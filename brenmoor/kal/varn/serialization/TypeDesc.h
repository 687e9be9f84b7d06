#pragma once
// The run-time descriptions of reflected types and of their fields.
//
// A TypeDesc lives in the type registry from its registration until the
// process exits and never moves, so pointers to it (and to its FieldDescs)
// stay valid. Registration code fills it after the registry has built it:
// fields, base, flags, compare and custom serialization function.
//
// Callbacks are never null: a callback with nothing to do is the shared empty
// callback (TypeRegistry::EmptyCallback), so callers call them unconditionally.
#include "varn/Containers.h"
#include "varn/UniquePtr.h"
#include "varn/serialization/HoldingKind.h"

#include <cstdint>

namespace Varn
{
class TypeRegistry;
class TypeDesc;
class ContainerAccessor;
class Serializer;

// Non-zero when the values at a and b differ.
using CompareFunction = int (*)(const void* a, const void* b, const TypeDesc* type);
// Serializes a whole value in place of its fields or basic value; true on success.
using TypeSerializeFunction = bool (*)(Serializer* serializer, void* value, const char* name,
                                       const TypeDesc* type);
// Serializes one member in place of its type's path; true on success.
using FieldSerializeFunction = bool (*)(Serializer* serializer, void* member, const char* name);
// Lifecycle callbacks. construct and copy build into raw storage (nothing at a
// null destination); destroy runs the destructor and frees nothing.
using ConstructFunction = void (*)(void* storage);
using CopyFunction = void (*)(void* destination, const void* source);
using DestroyFunction = void (*)(void* object);
// Build a SharedPtr or an IntrusivePtr to object in the raw storage destination.
using MakeSharedFunction = void (*)(void* destination, void* object);
using MakeIntrusiveFunction = void (*)(void* destination, void* object);

// A reflected field, filed in its owner's field map under the hash of its name.
class FieldDesc
{
public:
    // When writing, a null pointer (holding kinds 1 to 3) is passed over and counts as written.
    static constexpr uint8_t FLAG_SKIP_NULL_POINTER = 2;
    // The serializers pass over the field.
    static constexpr uint8_t FLAG_SKIP = 4;

    // Keeps the name pointer itself: the text must outlive the registry.
    FieldDesc(TypeDesc* owner, const char* name, TypeDesc* type, uint64_t offset, HoldingKind holdingKind);

    TypeDesc* owner;
    uint32_t nameHash;
    const char* name;
    // The field type's descriptor; for holding kinds 1 to 3 the pointee's.
    TypeDesc* type;
    // Byte offset of the member in the record that declares it.
    uint64_t offset;
    uint8_t flags;
    FieldSerializeFunction customSerialize;
    HoldingKind holdingKind;
};

// A type's id and registered name.
struct TypeIdentity
{
    uint32_t id;
    const char* name;
};

class TypeDesc
{
public:
    // Field name hash -> field, visited in ascending unsigned order of the hashes.
    using FieldMap = Map<uint32_t, FieldDesc>;

    // Values are serialized without the type-hash step and its closing end-of-object step.
    static constexpr uint32_t FLAG_NO_TYPE_HASH = 1;
    // Values carry their dynamic type (a class derived from SelfAwareType).
    static constexpr uint32_t FLAG_DYNAMIC_TYPE = 2;
    // The type is registered as the base of another.
    static constexpr uint32_t FLAG_BASE_TYPE = 4;

    // Fields empty (over the default allocator core), no base, byte-wise
    // compare, no custom serialization function, copy and make-intrusive the
    // empty callback, no accessor, flags 0.
    TypeDesc(TypeRegistry* registry, TypeIdentity identity, uint64_t size, ConstructFunction construct,
             MakeSharedFunction makeShared, DestroyFunction destroy);
    // Takes over the other's fields and accessor; the other keeps no accessor.
    TypeDesc(TypeDesc&& other) noexcept;
    ~TypeDesc();
    TypeDesc(const TypeDesc&) = delete;
    TypeDesc& operator=(const TypeDesc&) = delete;
    TypeDesc& operator=(TypeDesc&&) = delete;

    // Files a field for a member of type M of record C under the hash of name,
    // registering the field's type first when the registry lacks it. The first
    // registration of a name wins: a later one returns the field already filed
    // and changes nothing. Defined in TypeRegistry.h.
    template <class C, class M>
    FieldDesc& AddField(const char* name, M C::*member);

    // memcmp over size bytes.
    static int CompareBytes(const void* a, const void* b, const TypeDesc* type);
    // Compares the texts of two engine strings (S is UtfString or NarrowString)
    // byte by byte as unsigned values; a text that is a prefix of the other is
    // the smaller (-1 / 1). Storage, capacity and allocator do not matter.
    template <class S>
    static int CompareStrings(const void* a, const void* b, const TypeDesc* type);
    // The same for WideStrings, by 16-bit code units; -1, 0 or 1.
    static int CompareWideStrings(const void* a, const void* b, const TypeDesc* type);

    TypeRegistry* registry;
    uint32_t id;
    // Not owned: a literal or a composed container name, both kept until exit.
    const char* name;
    uint64_t size;
    FieldMap fields;
    TypeDesc* base;
    CompareFunction compare;
    TypeSerializeFunction customSerialize;
    ConstructFunction construct;
    CopyFunction copy;
    DestroyFunction destroy;
    MakeSharedFunction makeShared;
    MakeIntrusiveFunction makeIntrusive;
    // Containers only; freed through the allocator core kept beside it.
    UniquePtr<ContainerAccessor> accessor;
    uint32_t flags;
};
} // namespace Varn
