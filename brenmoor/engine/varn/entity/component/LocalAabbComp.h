#pragma once
// An entity's bounding box in its own space.
#include "varn/math/Aabb.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct LocalAabbComp
{
    VARN_TYPE_NAME("LocalAabbComp")

    Math::Aabb<float> m_localAabb;
};
} // namespace Varn
