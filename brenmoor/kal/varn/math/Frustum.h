#pragma once
// Planes and frustums for culling. A plane's inside is its positive side.
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"

#include <cmath>

namespace Varn
{
namespace Math
{
template <class T>
struct Plane
{
    Vector3<T> normal = Vector3<T>(T(0), T(0), T(1));
    T d = T(0);

    // -1 when the box lies behind the plane, +1 in front of it, 0 when it
    // crosses it.
    int GetSide(const Aabb<T>& box) const
    {
        const T distance = normal.x * box.center.x + normal.y * box.center.y + normal.z * box.center.z + d;
        const T radius = std::abs(normal.x * box.halfExtent.x) + std::abs(normal.y * box.halfExtent.y) +
                         std::abs(normal.z * box.halfExtent.z);
        if (distance < -radius)
            return -1;
        return distance > radius ? 1 : 0;
    }
};

template <class T>
struct Frustum
{
    static constexpr int PLANE_COUNT = 6;

    Plane<T> planes[PLANE_COUNT];

    // False when the box lies behind one of the planes.
    bool Intersects(const Aabb<T>& box) const
    {
        for (const Plane<T>& plane : planes)
        {
            if (plane.GetSide(box) < 0)
                return false;
        }
        return true;
    }
    // False when the sphere lies wholly behind one of the planes.
    bool IntersectsSphere(const Vector3<T>& center, T radius) const
    {
        for (const Plane<T>& plane : planes)
        {
            const T distance =
                plane.normal.x * center.x + plane.normal.y * center.y + plane.normal.z * center.z + plane.d;
            if (distance < -radius)
                return false;
        }
        return true;
    }
};
} // namespace Math
} // namespace Varn
