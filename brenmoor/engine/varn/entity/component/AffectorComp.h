#pragma once
// The affectors the entity system creates for an entity, one description each.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
// One affector: which property it drives (through an accessor type named in
// the type registry), the function producing its value and that function's
// parameters.
struct AffectorDesc
{
    VARN_TYPE_NAME("AffectorDesc")

    // How the value is applied to the property.
    enum AccessorMode : int32_t
    {
        MODE_SET = 0,
        MODE_MULTIPLY = 1,
        MODE_ADD = 2,
        MODE_SUBTRACT = 3,
    };

    int32_t m_accessorMode = MODE_SET;
    IdString m_function;
    // The registered type name of the property accessor.
    IdString m_accessor;
    Math::Vector4<float> m_endValue;
    Math::Vector4<float> m_startValue;
    Math::Vector4<float> m_constValue;
    Math::Vector4<float> m_scale;
    // The largest finite float: the affector runs until its function ends it.
    float m_duration = 3.40282347e38f;
    float m_frequency = 0.0f;
    float m_persistance = 1.0f;
    uint16_t m_steps = 0;
};

struct AffectorComp
{
    VARN_TYPE_NAME("AffectorComp")

    Vector<AffectorDesc> m_affectorDescVec;
};
} // namespace Varn
