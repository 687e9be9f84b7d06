#pragma once
// Debug primitives: reference-counted shapes drawn for inspection, read and
// written by their dynamic type.
#include "varn/RefCounter.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
class Primitive : public SelfAwareType, public RefCounter
{
public:
    // The kind each primitive class sets.
    enum Kind : uint32_t
    {
        KIND_NONE = 0,
        KIND_BOX = 1,
        KIND_LINE = 3,
    };

    VARN_SELF_AWARE_TYPE("Primitive")

    Primitive() noexcept = default;
    // A copy takes the kind and the second word; its reference count starts at 0.
    Primitive(const Primitive&) noexcept = default;
    Primitive& operator=(const Primitive&) noexcept = default;

    uint32_t m_kind = KIND_NONE;
    uint32_t m_data = 0;

protected:
    explicit Primitive(uint32_t kind) noexcept : m_kind(kind) {}
};

class BoxPrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("BoxPrimitive")

    BoxPrimitive() noexcept : Primitive(KIND_BOX) {}

    Math::Vector4<float> m_solidColor;
    Math::Vector4<float> m_lineColor;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orient;
    Math::Vector3<float> m_extent;
};

class LinePrimitive : public Primitive
{
public:
    VARN_SELF_AWARE_TYPE("LinePrimitive")

    LinePrimitive() noexcept : Primitive(KIND_LINE) {}

    Math::Vector4<float> m_lineColor;
    Math::Vector3<float> m_p1;
    Math::Vector3<float> m_p2;
};
} // namespace Varn
