#pragma once
// Axis-aligned boxes kept as centre and half extent. A negative half extent
// marks an empty box; a new box is empty.
#include <algorithm>

#include "varn/math/Vector.h"

namespace Varn
{
namespace Math
{
template <class T>
struct Aabb
{
    Vector3<T> center = Vector3<T>::ZERO;
    Vector3<T> halfExtent = -Vector3<T>::ONE;

    Aabb() = default;
    Aabb(const Vector3<T>& center_, const Vector3<T>& halfExtent_) : center(center_), halfExtent(halfExtent_)
    {
    }

    bool IsEmpty() const { return halfExtent.x < T(0) || halfExtent.y < T(0) || halfExtent.z < T(0); }

    Vector3<T> GetMin() const { return center - halfExtent; }
    Vector3<T> GetMax() const { return center + halfExtent; }

    // Grows this box to hold other as well. An empty box takes nothing from
    // the union: merging into an empty box gives the other box.
    void Merge(const Aabb& other)
    {
        if (other.IsEmpty())
            return;
        if (IsEmpty())
        {
            *this = other;
            return;
        }
        const Vector3<T> low = GetMin();
        const Vector3<T> high = GetMax();
        const Vector3<T> otherLow = other.GetMin();
        const Vector3<T> otherHigh = other.GetMax();
        Vector3<T> newLow;
        Vector3<T> newHigh;
        for (int i = 0; i < 3; ++i)
        {
            newLow[i] = std::min(low[i], otherLow[i]);
            newHigh[i] = std::max(high[i], otherHigh[i]);
        }
        center = (newLow + newHigh) * T(0.5);
        halfExtent = (newHigh - newLow) * T(0.5);
    }

    // The box the two share: the larger minimum and the smaller maximum
    // corner per axis. Where they do not overlap the half extent is
    // negative; an empty input gives an empty box.
    static Aabb Intersect(const Aabb& a, const Aabb& b)
    {
        if (a.IsEmpty() || b.IsEmpty())
            return Aabb();
        const Vector3<T> aLow = a.GetMin();
        const Vector3<T> aHigh = a.GetMax();
        const Vector3<T> bLow = b.GetMin();
        const Vector3<T> bHigh = b.GetMax();
        Vector3<T> low;
        Vector3<T> high;
        for (int i = 0; i < 3; ++i)
        {
            low[i] = std::max(aLow[i], bLow[i]);
            high[i] = std::min(aHigh[i], bHigh[i]);
        }
        return Aabb((low + high) * T(0.5), (high - low) * T(0.5));
    }
};
} // namespace Math
} // namespace Varn
