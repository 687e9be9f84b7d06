#pragma once
// An entity's position relative to its parent node.
#include "varn/entity/component/Comp.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct PositionComp : Comp
{
    VARN_TYPE_NAME("PositionComp")

    Math::Vector3<float> m_position;
};
} // namespace Varn
