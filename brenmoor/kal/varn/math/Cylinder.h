#pragma once
// Cylinders (a unit axis, the centre of the base, a radius and a height) and
// their overlap test against axis-aligned boxes: plane-side rejections and
// acceptances first, then the distance between the axis segment and the box.
// The test is exact for cylinders standing along a coordinate axis and errs
// on the side of overlap (towards a capsule) for slanted ones, so a spatial
// index may prune its nodes with it.
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace Math
{
// Helpers shared by the cylinder and the cone tests.
namespace SolidTest
{
// Below this (2^-23) a vector has no usable direction.
constexpr float DIRECTION_EPSILON = 1.1920929e-7f;

template <class T>
Vector3<T> Cross(const Vector3<T>& a, const Vector3<T>& b)
{
    return Vector3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The unit direction in the plane across axis along which a plane of the
// given normal changes fastest; any direction across the axis when the plane
// lies across it.
template <class T>
Vector3<T> RimDirection(const Vector3<T>& axis, const Vector3<T>& normal)
{
    Vector3<T> r = Cross(axis, normal);
    if (r.Dot(r) < T(DIRECTION_EPSILON))
    {
        r = Cross(axis, Vector3<T>(T(1), T(0), T(0)));
        if (r.Dot(r) < T(DIRECTION_EPSILON) * T(DIRECTION_EPSILON))
            r = Cross(axis, Vector3<T>(T(0), T(1), T(0)));
    }
    r.Normalise();
    return Cross(r, axis);
}

// +1 when normal . p + d is positive at every point, -1 when negative at
// every point, 0 otherwise (a zero value counts as crossing).
template <class T>
int Side(const Vector3<T>& normal, T d, const Vector3<T>* points, int count)
{
    int positive = 0;
    int negative = 0;
    for (int i = 0; i < count; ++i)
    {
        const T value = normal.Dot(points[i]) + d;
        positive += value > T(0) ? 1 : 0;
        negative += value < T(0) ? 1 : 0;
    }
    if (positive == count)
        return 1;
    return negative == count ? -1 : 0;
}

// True when the whole box lies on the positive side of the plane
// normal . p + d = 0.
template <class T>
bool BoxInFront(const Aabb<T>& box, const Vector3<T>& normal, T d)
{
    const T radius = std::abs(normal.x * box.halfExtent.x) + std::abs(normal.y * box.halfExtent.y) +
                     std::abs(normal.z * box.halfExtent.z);
    return normal.Dot(box.center) + d > radius;
}

template <class T>
bool BoxContains(const Aabb<T>& box, const Vector3<T>& point)
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs(point[i] - box.center[i]) > box.halfExtent[i])
            return false;
    }
    return true;
}

// The box's six face planes with inward normals: +x, +y, +z through the
// minimum corner, then -x, -y, -z through the maximum corner.
template <class T>
void InwardFaces(const Aabb<T>& box, Vector3<T> normals[6], T offsets[6])
{
    const Vector3<T> low = box.GetMin();
    const Vector3<T> high = box.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        normals[i] = Vector3<T>::ZERO;
        normals[i][i] = T(1);
        offsets[i] = -low[i];
        normals[i + 3] = Vector3<T>::ZERO;
        normals[i + 3][i] = T(-1);
        offsets[i + 3] = high[i];
    }
}

// The squared distance from the point to the box (0 inside it).
template <class T>
T BoxDistance2(const Aabb<T>& box, const Vector3<T>& point)
{
    T distance2 = T(0);
    for (int i = 0; i < 3; ++i)
    {
        const T outside = std::abs(point[i] - box.center[i]) - box.halfExtent[i];
        if (outside > T(0))
            distance2 += outside * outside;
    }
    return distance2;
}

// The smallest squared distance from the segment a..b to the box. Along a
// line the distance to a convex set is convex, so a golden-section search
// finds its minimum.
template <class T>
T SegmentBoxDistance2(const Aabb<T>& box, const Vector3<T>& a, const Vector3<T>& b)
{
    const T ratio = T(0.6180339887);
    T low = T(0);
    T high = T(1);
    T left = high - ratio * (high - low);
    T right = low + ratio * (high - low);
    T leftValue = BoxDistance2(box, a + (b - a) * left);
    T rightValue = BoxDistance2(box, a + (b - a) * right);
    for (int i = 0; i < 48; ++i)
    {
        if (leftValue <= rightValue)
        {
            high = right;
            right = left;
            rightValue = leftValue;
            left = high - ratio * (high - low);
            leftValue = BoxDistance2(box, a + (b - a) * left);
        }
        else
        {
            low = left;
            left = right;
            leftValue = rightValue;
            right = low + ratio * (high - low);
            rightValue = BoxDistance2(box, a + (b - a) * right);
        }
    }
    T best = std::min(leftValue, rightValue);
    best = std::min(best, BoxDistance2(box, a));
    return std::min(best, BoxDistance2(box, b));
}

template <class T>
void Corners(const Aabb<T>& box, Vector3<T> corners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        corners[k] = Vector3<T>(box.center.x + ((k & 1) ? box.halfExtent.x : -box.halfExtent.x),
                                box.center.y + ((k & 2) ? box.halfExtent.y : -box.halfExtent.y),
                                box.center.z + ((k & 4) ? box.halfExtent.z : -box.halfExtent.z));
    }
}
} // namespace SolidTest

template <class T>
struct Cylinder
{
    Vector3<T> axis = Vector3<T>(T(0), T(0), T(1));
    Vector3<T> base = Vector3<T>::ZERO;
    T radius = T(0);
    T height = T(0);

    Vector3<T> GetTop() const { return base + axis * height; }

    // +1, -1 or 0 (crossing) for the cylinder against the plane
    // normal . p + d = 0, judged by the ends of the rim diameters along the
    // direction in which the plane changes fastest.
    int GetSide(const Vector3<T>& normal, T d) const
    {
        const Vector3<T> w = SolidTest::RimDirection(axis, normal) * radius;
        const Vector3<T> top = GetTop();
        const Vector3<T> points[4] = {base + w, base - w, top + w, top - w};
        return SolidTest::Side(normal, d, points, 4);
    }

    bool Intersects(const Aabb<T>& box) const
    {
        const Vector3<T> top = GetTop();
        // Wholly below the base or above the top.
        if (SolidTest::BoxInFront(box, -axis, axis.Dot(base)) || SolidTest::BoxInFront(box, axis, -axis.Dot(top)))
            return false;
        if (SolidTest::BoxContains(box, base) || SolidTest::BoxContains(box, top) ||
            SolidTest::BoxContains(box, base + axis * (height * T(0.5))))
            return true;
        Vector3<T> normals[6];
        T offsets[6];
        SolidTest::InwardFaces(box, normals, offsets);
        bool inside = true;
        for (int i = 0; i < 6; ++i)
        {
            const int side = GetSide(normals[i], offsets[i]);
            if (side < 0)
                return false;
            inside = inside && side > 0;
        }
        if (inside)
            return true;
        // Neither end plane cuts the box away, so the box meets the
        // cylinder where it comes closer than the radius to the axis.
        return SolidTest::SegmentBoxDistance2(box, base, top) < radius * radius;
    }
};
} // namespace Math
} // namespace Varn
