#pragma once
// An entity's orientation.
#include "varn/math/Quaternion.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct OrientComp
{
    VARN_TYPE_NAME("OrientComp")

    Math::Quaternion<float> m_q;
};
} // namespace Varn
