#pragma once
// Something with a place and a facing in the sound world: the listeners
// (the game's ears) and the emitters. In its own frame forward is -Z, right
// +X and up +Y.
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
struct AudioObject3d
{
    Math::Vector3<float> position = Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    Math::Quaternion<float> orientation;
};
} // namespace Varn
