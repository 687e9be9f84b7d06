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

// The six inward-facing planes of a perspective view cone with its apex at
// `apex`, looking along `forward`, with `up` and `side` its other two axes
// (unit vectors at right angles, forward x up = -side): the near plane, the
// far plane, then the planes through the apex and the left, right, top and
// bottom edges of the near rectangle, whose half sizes are halfUp along up
// and halfSide along side.
template <class T>
Frustum<T> BuildFrustumPlanes(const Vector3<T>& apex, const Vector3<T>& forward, const Vector3<T>& up,
                              const Vector3<T>& side, T nearDistance, T farDistance, T halfUp, T halfSide)
{
    const auto cross = [](const Vector3<T>& a, const Vector3<T>& b)
    { return Vector3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); };
    const auto plane = [](const Vector3<T>& normal, const Vector3<T>& point)
    {
        Plane<T> result;
        result.normal = normal;
        result.d = -normal.Dot(point);
        return result;
    };
    const auto towards = [&apex](const Vector3<T>& point)
    {
        Vector3<T> v = point - apex;
        v.Normalise();
        return v;
    };
    const Vector3<T> nearCentre = apex + forward * nearDistance;
    Frustum<T> frustum;
    frustum.planes[0] = plane(forward, nearCentre);
    frustum.planes[1] = plane(-forward, apex + forward * farDistance);
    const Vector3<T> left = nearCentre - side * halfSide;
    frustum.planes[2] = plane(cross(up, towards(left)), left);
    const Vector3<T> right = nearCentre + side * halfSide;
    frustum.planes[3] = plane(cross(towards(right), up), right);
    const Vector3<T> top = nearCentre + up * halfUp;
    frustum.planes[4] = plane(cross(side, towards(top)), top);
    const Vector3<T> bottom = nearCentre - up * halfUp;
    frustum.planes[5] = plane(cross(towards(bottom), side), bottom);
    return frustum;
}
} // namespace Math
} // namespace Varn
