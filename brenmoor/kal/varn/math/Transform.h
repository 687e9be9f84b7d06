#pragma once
// Placement of an object: orientation, position and scale, copied member by
// member. A new transform changes nothing: identity, origin, scale one.
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
struct Transform
{
    Quaternion<float> orientation;
    Vector3<float> position;
    Vector3<float> scale = Vector3<float>(1.0f, 1.0f, 1.0f);
};
} // namespace Math
} // namespace Varn
