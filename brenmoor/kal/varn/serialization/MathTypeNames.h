#pragma once
// The registered names of the engine's math value types (float versions).
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Sphere.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

VARN_DECLARE_TYPE_NAME(Varn::Math::Vector2<float>, "Vector2");
VARN_DECLARE_TYPE_NAME(Varn::Math::Vector3<float>, "Vector3");
VARN_DECLARE_TYPE_NAME(Varn::Math::Vector4<float>, "Vector4");
VARN_DECLARE_TYPE_NAME(Varn::Math::Quaternion<float>, "Quaternion");
VARN_DECLARE_TYPE_NAME(Varn::Math::Aabb<float>, "Aabb");
VARN_DECLARE_TYPE_NAME(Varn::Math::Sphere<float>, "Sphere");
VARN_DECLARE_TYPE_NAME(Varn::Math::HollowSphere<float>, "HollowSphere");
