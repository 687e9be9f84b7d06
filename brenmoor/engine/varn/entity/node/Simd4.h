#pragma once
// Four floats in one SSE register, for the four-lane blocks of the node
// transforms, the bounds and the octree tests. SSE2 is part of every x86-64
// processor, so there is no scalar path.
#include <xmmintrin.h>

namespace Varn
{
namespace Simd
{
struct F4
{
    __m128 v;

    F4() = default;
    F4(__m128 value) : v(value) {}
    static F4 Load(const float* p) { return _mm_load_ps(p); }
    static F4 Splat(float f) { return _mm_set1_ps(f); }
    void Store(float* p) const { _mm_store_ps(p, v); }

    friend F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
    friend F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
    friend F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
    friend F4 operator-(F4 a) { return _mm_sub_ps(_mm_setzero_ps(), a.v); }
};

inline F4 Abs(F4 a)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v);
}
inline F4 Min(F4 a, F4 b)
{
    return _mm_min_ps(a.v, b.v);
}
inline F4 Max(F4 a, F4 b)
{
    return _mm_max_ps(a.v, b.v);
}
// Lane masks of comparisons, as bits 0-3.
inline int LessEqual(F4 a, F4 b)
{
    return _mm_movemask_ps(_mm_cmple_ps(a.v, b.v));
}
inline int Less(F4 a, F4 b)
{
    return _mm_movemask_ps(_mm_cmplt_ps(a.v, b.v));
}

// Four quaternions and four vectors in lane form.
struct Q4
{
    F4 w, x, y, z;
};
struct V4
{
    F4 x, y, z;
};

// The Hamilton product p * q, lane by lane.
inline Q4 Multiply(const Q4& p, const Q4& q)
{
    return Q4{p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
              p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w};
}

// The vector part of q (0, v) conj(q), expanded: (w^2 - u.u) v + 2 (u.v) u
// + 2 w (u x v) with u the vector part of q. A quaternion that is not of
// unit length scales the result, as the product itself does.
inline V4 Rotate(const Q4& q, const V4& v)
{
    const F4 two = F4::Splat(2.0f);
    const F4 s = q.w * q.w - (q.x * q.x + q.y * q.y + q.z * q.z);
    const F4 d = two * (q.x * v.x + q.y * v.y + q.z * v.z);
    const F4 w2 = two * q.w;
    return V4{s * v.x + d * q.x + w2 * (q.y * v.z - q.z * v.y),
              s * v.y + d * q.y + w2 * (q.z * v.x - q.x * v.z),
              s * v.z + d * q.z + w2 * (q.x * v.y - q.y * v.x)};
}
} // namespace Simd
} // namespace Varn
