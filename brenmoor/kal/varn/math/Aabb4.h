#pragma once
// Four axis-aligned boxes side by side, one per lane, in the centre and
// half-extent form that the entity bounds are tested in four at a time.
#include <cstddef>

namespace Varn
{
namespace Math
{
// Four 32-bit floats, one per lane, 16-byte aligned; arithmetic works on all
// four lanes at once.
typedef float Float4 __attribute__((vector_size(16)));
static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16, "a row is four aligned floats");

struct Aabb4
{
    static constexpr std::size_t ROWS_PER_CORNER = 3;

    // Rows in this order: centre x, y, z, then half extent x, y, z.
    Float4 center[ROWS_PER_CORNER];
    Float4 halfExtent[ROWS_PER_CORNER];

    // out gets, lane by lane, the boxes spanned by the minimum rows (x, y, z)
    // and the maximum rows (x, y, z). Each axis is read before it is written,
    // so a block holding minima in rows 0-2 and maxima in rows 3-5 may be
    // converted in place.
    static void FromMinMax(Aabb4& out, const Float4* minRows, const Float4* maxRows)
    {
        const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
        for (std::size_t axis = 0; axis < ROWS_PER_CORNER; ++axis)
        {
            const Float4 low = minRows[axis];
            const Float4 high = maxRows[axis];
            out.halfExtent[axis] = (high - low) * half;
            out.center[axis] = (low + high) * half;
        }
    }
};
static_assert(sizeof(Aabb4) == 6 * 16, "six rows of four floats");
} // namespace Math
} // namespace Varn
