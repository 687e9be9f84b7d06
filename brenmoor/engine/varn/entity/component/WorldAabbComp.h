#pragma once
// An entity's bounding box in world space (the empty box until bounds are known).
#include "varn/entity/component/Comp.h"
#include "varn/math/Aabb.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct WorldAabbComp : Comp
{
    VARN_TYPE_NAME("WorldAabbComp")

    Math::Aabb<float> m_worldAabb;
};
} // namespace Varn
