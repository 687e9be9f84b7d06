#pragma once
// The registered names of the engine's math value types (float versions).
#include "varn/serialization/TypeId.h"

namespace Varn
{
namespace Math
{
template <class T>
struct Vector2;
template <class T>
struct Vector3;
template <class T>
struct Vector4;
template <class T>
struct Quaternion;
template <class T>
struct Aabb;
template <class T>
struct Sphere;
template <class T>
struct HollowSphere;
} // namespace Math
} // namespace Varn

VARN_DECLARE_TYPE_NAME(Varn::Math::Vector2<float>, "Vector2");
VARN_DECLARE_TYPE_NAME(Varn::Math::Vector3<float>, "Vector3");
VARN_DECLARE_TYPE_NAME(Varn::Math::Vector4<float>, "Vector4");
VARN_DECLARE_TYPE_NAME(Varn::Math::Quaternion<float>, "Quaternion");
VARN_DECLARE_TYPE_NAME(Varn::Math::Aabb<float>, "Aabb");
VARN_DECLARE_TYPE_NAME(Varn::Math::Sphere<float>, "Sphere");
VARN_DECLARE_TYPE_NAME(Varn::Math::HollowSphere<float>, "HollowSphere");
