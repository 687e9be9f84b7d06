#pragma once
// Property accessors: the write end of an affector.
//
// An accessor knows one property of one kind of entity part and writes a value
// into it for a given entity, combined with the current value as its mode
// says. Affectors hold theirs through a SharedPtr; the affector manager makes
// them by their registered type name (every concrete accessor is registered
// with "Accessor" as its base) and picks the affector's value type from the
// accessor's.
#include "varn/entity/AffectorFunction.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/MathTypeNames.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
class World;

// How a written value v meets the property's current value c. Numbers outside
// the four combine as SET.
enum class AccessorMode : int32_t
{
    SET = 0,
    MULTIPLY = 1,
    ADD = 2,
    // c - v: the value is taken away from the property.
    SUBTRACT = 3,
};

// The value to write for mode, value and current value, component by component.
template <class T>
T CombineAccessorValue(AccessorMode mode, const T& value, const T& current)
{
    switch (mode)
    {
    case AccessorMode::MULTIPLY:
        return AffectorValue::Multiply(value, current);
    case AccessorMode::ADD:
        return AffectorValue::Add(value, current);
    case AccessorMode::SUBTRACT:
        return AffectorValue::Subtract(current, value);
    default:
        return value;
    }
}

class Accessor
{
public:
    VARN_TYPE_NAME("Accessor")

    Accessor() = default;
    Accessor(const Accessor&) = default;
    Accessor& operator=(const Accessor&) = default;
    virtual ~Accessor() = default;

    // The type id of the value type written; 0 here.
    virtual uint32_t GetValueType() const { return 0; }

    // Set by whoever creates the accessor, right after construction.
    AccessorMode m_mode = AccessorMode::SET;
};

template <class T>
class TemplatedAccessor : public Accessor
{
public:
    uint32_t GetValueType() const override { return GetTypeId<T>(); }

    // Writes the value, combined with the current one, into the entity's
    // property; an entity without the part that holds it is left alone.
    virtual void Set(Entity entity, const T& value, World& world) = 0;
};

// The registered "Accessor" type, and whether type is it or derives from it.
TypeDesc* GetAccessorBaseType(TypeRegistry& registry);
bool IsAccessorType(const TypeDesc* type);

// Registers the accessor class T (idempotent) with "Accessor" as its base,
// which is marked as a base type.
template <class T>
void RegisterAccessorType(TypeRegistry& registry)
{
    TypeDesc* type = registry.GetOrRegister<T>();
    TypeDesc* base = GetAccessorBaseType(registry);
    base->m_flags |= TYPE_POLYMORPHIC_BASE;
    type->m_base = base;
}
} // namespace Varn
