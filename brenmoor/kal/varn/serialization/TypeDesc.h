#pragma once
// The run-time descriptions of reflected types and of their fields.
//
// A TypeDesc lives in the type registry from its registration until the
// process exits and never moves, so pointers to it (and to its FieldDescs)
// stay valid. Registration code fills it after the registry has built it:
// fields, base, flags, differs and custom serialization function.
//
// Callbacks are never null: a callback with nothing to do is the shared empty
// callback (TypeRegistry::EmptyCallback), so callers call them unconditionally.
#include "varn/UniquePtr.h"
#include "varn/container/Map.h"
#include "varn/serialization/HoldingKind.h"

#include <cstdint>

namespace Varn
{
class TypeRegistry;
class TypeDesc;
class ContainerAccessor;
class Serializer;
class SelfAwareType;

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

// What a holder function does with a pointer holder (a T*, SharedPtr<T> or IntrusivePtr<T>).
enum HolderOperation : uint32_t
{
    // Returns the object held, or null.
    HOLDER_GET = 0,
    // Empties the holder and returns null: a raw pointer's object is destroyed
    // and its memory given back to the default allocator core (objects held by
    // raw pointer in reflected records are owned and come from that core), a
    // SharedPtr is reset, an IntrusivePtr releases its reference.
    HOLDER_RELEASE = 1,
};
using HolderFunction = void* (*)(void* holder, HoldingKind holding, HolderOperation operation);
// The SelfAwareType base of an object of the type, or null when the type has none.
using SelfAwareFunction = SelfAwareType* (*)(void* object);

// Field flags.
// When writing, a null pointer (holding kinds 1 to 3) is passed over and counts as written.
inline constexpr uint8_t FIELD_OPTIONAL = 0x2;
// The serializers pass over the field.
inline constexpr uint8_t FIELD_SKIP = 0x4;

// Type flags.
// Values have no node of their own: the serializers take neither the type step
// nor the end-of-object step, so the fields sit in the enclosing node.
inline constexpr uint32_t TYPE_INLINE = 0x1;
// Values carry their dynamic type (classes derived from SelfAwareType); a flag
// anywhere on the base chain counts.
inline constexpr uint32_t TYPE_SELF_AWARE = 0x2;
// The type is registered as the base of another.
inline constexpr uint32_t TYPE_POLYMORPHIC_BASE = 0x4;
// The type has at least one field of its own (kept by TypeRegistry::Add and
// TypeDesc::UpdateCompoundFlag).
inline constexpr uint32_t TYPE_COMPOUND = 0x20;

// A reflected field, filed in its owner's field map under the hash of its name.
class FieldDesc
{
public:
    // Keeps the name pointer itself: the text must outlive the registry.
    FieldDesc(TypeDesc* owner, const char* name, TypeDesc* type, uint64_t offset, HoldingKind holding);

    TypeDesc* m_owner;
    uint32_t m_nameHash;
    const char* m_name;
    // The field type's descriptor; for holding kinds 1 to 3 the pointee's.
    TypeDesc* m_type;
    // Byte offset of the member in the record that declares it.
    uint64_t m_offset;
    uint8_t m_flags;
    // Serializes the member in place of the serializers' own path; null when none.
    FieldSerializeFunction m_function;
    HoldingKind m_holding;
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
    // Sets TYPE_COMPOUND when the type has fields of its own.
    void UpdateCompoundFlag() noexcept;
    // True when this type or a type up its base chain has every bit of flag.
    bool ChainHasFlag(uint32_t flag) const noexcept;

    // memcmp over size bytes.
    static int CompareBytes(const void* a, const void* b, const TypeDesc* type);
    // Compares the texts of two engine strings (S is UtfString or NarrowString)
    // byte by byte as unsigned values; a text that is a prefix of the other is
    // the smaller (-1 / 1). Storage, capacity and allocator do not matter.
    template <class S>
    static int CompareStrings(const void* a, const void* b, const TypeDesc* type);
    // The same for WideStrings, by 16-bit code units; -1, 0 or 1.
    static int CompareWideStrings(const void* a, const void* b, const TypeDesc* type);

    TypeRegistry* m_registry;
    uint32_t m_id;
    // Not owned: a literal or a composed container name, both kept until exit.
    const char* m_name;
    uint64_t m_size;
    FieldMap m_fields;
    TypeDesc* m_base;
    // Non-zero when two values differ.
    CompareFunction m_differs;
    // Serializes the whole value in place of its fields or basic value; null when none.
    TypeSerializeFunction m_customFunction;
    ConstructFunction m_construct;
    CopyFunction m_copy;
    DestroyFunction m_destroy;
    MakeSharedFunction m_makeShared;
    MakeIntrusiveFunction m_assignIntrusive;
    // Pointer holders of this type, read or emptied without knowing the type.
    HolderFunction m_holder;
    // How an object of this type answers its dynamic type.
    SelfAwareFunction m_asSelfAware;
    // Containers only; freed through the allocator core kept beside it.
    UniquePtr<ContainerAccessor> m_accessor;
    uint32_t m_flags;
};
} // namespace Varn
