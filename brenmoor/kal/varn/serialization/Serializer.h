#pragma once
// The shared walk over type descriptors that every serializer runs.
//
// A serializer moves values of registered types between memory and one medium
// in one direction, fixed when it is built. The walk (SerializeValue) decides
// what a value is: a basic value, a container, a record with fields, a
// polymorphic record, or a value with a custom function. Concrete serializers
// supply the medium's steps: the type step (SerializeTypeHash), the end of an
// object (EndObject), basic values (SerializeBasic) and container counts
// (SerializeCount).
//
// Nothing here throws. A failure travels outwards as a SerializeResult whose
// text gains one line per enclosing value ("...\nSerialization error, field
// name: N, type name: T"), innermost first; the entry points (Serialize)
// return false and log the whole text while enable_logs is on. Values read
// before a failure stay in the target; a serializer that failed is discarded.
//
// A serializer belongs to the thread that built it; the walk only reads the
// type registry.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/serialization/ContainerAccessor.h"
#include "varn/serialization/HoldingKind.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeDesc.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
// The result of a walk step: success, or a failure with its text.
struct SerializeResult
{
    bool m_ok = true;
    // Empty on success.
    UtfString m_error;

    static SerializeResult Success() { return SerializeResult(); }
    static SerializeResult Failure(const char* error)
    {
        SerializeResult result;
        result.m_ok = false;
        result.m_error = error;
        return result;
    }
};

class Serializer : public SelfAwareType, public RefCounter
{
public:
    // m_mode values.
    static constexpr uint32_t MODE_WRITE = 0;
    static constexpr uint32_t MODE_READ = 1;

    explicit Serializer(uint32_t mode) noexcept : m_mode(mode) {}
    ~Serializer() override = default;
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    bool IsReading() const noexcept { return m_mode == MODE_READ; }
    bool IsWriting() const noexcept { return m_mode == MODE_WRITE; }

    // Serializes one object of the type under the type's name, walking only the
    // given subset of the type's own fields (the base types' fields always in
    // full). The subset is dropped when the object's dynamic type is another.
    virtual bool Serialize(const TypeDesc* type, const TypeDesc::FieldMap& fields, void* object);
    // Serializes one object of the type under the type's name.
    virtual bool Serialize(const TypeDesc* type, void* object);

    // The type step of a value named name whose declared type has the id
    // staticTypeId. Writing, dynamicTypeId is the object's own type; reading,
    // the serializer may replace it with the type the medium names. isElement
    // is set for container elements. Returns whether the value is present
    // (entered): false ends the value with success, leaving it unchanged.
    virtual bool SerializeTypeHash(const char* name, uint32_t staticTypeId, uint32_t& dynamicTypeId,
                                   bool isElement) = 0;
    // Opens a named object without type information: the type step with equal
    // static and dynamic ids (0) and the element flag clear.
    virtual bool BeginObject(const char* name);
    // Closes what the type step (or BeginObject) opened.
    virtual void EndObject(const char* name) = 0;

    // The shared walk: serializes the value of type at storage, held as holding
    // says, under name; fields is the field map to walk for type itself.
    virtual SerializeResult SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields,
                                           const char* name, void* storage, HoldingKind holding,
                                           bool isElement);
    // One basic value (a type with no fields, accessor or custom function).
    virtual SerializeResult SerializeBasic(const TypeDesc* type, const char* name, void* value) = 0;
    // A container: its count, then each element under the element type's name.
    virtual SerializeResult SerializeContainer(const char* name, const TypeDesc* containerType,
                                               const ContainerAccessor* accessor, void* container);
    // The element count of a container. Writing, count is the number of
    // elements to write; reading, it receives the number of elements to read.
    virtual SerializeResult SerializeCount(size_t& count) = 0;
    // One field of a record at fieldAddress (the record's address plus the
    // field's offset).
    virtual SerializeResult SerializeField(const FieldDesc& field, void* fieldAddress);

    // The typed shortcut for custom functions: value under name as a value of
    // T's registered type. Classes that override SerializeValue bring this one
    // into scope with `using Serializer::SerializeValue;`.
    template <class T>
    bool SerializeValue(const char* name, T& value)
    {
        const TypeDesc* type = TypeRegistry::Get().GetOrRegister<T>();
        return SerializeValue(type, type->m_fields, name, &value, HoldingKind::VALUE, false).m_ok;
    }

    // Reading: the object to fill for a value of type held in holder. For
    // HoldingKind::VALUE the holder itself. For a raw pointer always a new default
    // object of the type (16-byte aligned from the default allocator core);
    // the object the pointer held before is destroyed and freed. For a
    // SharedPtr or IntrusivePtr the object it holds when that is of the very
    // type, otherwise a new one given to the holder, which lets go of the old.
    // Null when no memory is left.
    void* ConstructDynamicType(void* holder, const TypeDesc* type, HoldingKind holding);
    // The object a holder of the given kind holds (the holder itself for HoldingKind::VALUE).
    static void* GetHeldObject(void* holder, const TypeDesc* type, HoldingKind holding);
    // The type id an object of the type reports (its dynamic type), or the
    // type's own id when it cannot tell.
    static uint32_t GetDynamicTypeId(const TypeDesc* type, void* object);

    // 0 writing, 1 reading.
    const uint32_t m_mode;

protected:
    // A failed result with the line that names the value it failed in added
    // ("%s\nSerialization error, field name: %s, type name: %s").
    static SerializeResult AddErrorLine(SerializeResult result, const char* name, const TypeDesc* type);
};
} // namespace Varn
