#pragma once
// An entity's scale relative to its parent node; unit scale by default.
#include "varn/entity/component/Comp.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct ScaleComp : Comp
{
    VARN_TYPE_NAME("ScaleComp")

    Math::Vector3<float> m_scale = Math::Vector3<float>::ONE;
};
} // namespace Varn
