#pragma once
// Spheres: a solid one (radius and centre) and a hollow one, the shell between
// an inner and an outer radius around a centre.
#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
template <class T>
struct Sphere
{
    T r = T(1);
    Vector3<T> center = Vector3<T>::ZERO;
};

template <class T>
struct HollowSphere
{
    T rMin = T(1);
    T rMax = T(1);
    Vector3<T> center = Vector3<T>::ZERO;
};
} // namespace Math
} // namespace Varn
