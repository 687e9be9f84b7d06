// Four boxes side by side: minimum and maximum rows become centre and half
// extent rows, lane by lane.
#include <gtest/gtest.h>

#include "varn/math/Aabb4.h"

namespace
{
using Varn::Math::Aabb4;
using Varn::Math::Float4;

TEST(Aabb4Test, MinMaxRowsBecomeCentreAndHalfExtentPerLane)
{
    struct Lane
    {
        float min[3];
        float max[3];
        float center[3];
        float halfExtent[3];
    };
    const Lane lanes[4] = {
        {{-1, 0, 2}, {3, 4, 2}, {1, 2, 2}, {2, 2, 0}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{-10, -20, -30}, {-2, -4, -6}, {-6, -12, -18}, {4, 8, 12}},
        {{0.5f, 1e6f, -1e-3f}, {1.5f, 3e6f, 1e-3f}, {1, 2e6f, 0}, {0.5f, 1e6f, 1e-3f}},
    };
    alignas(16) Float4 minRows[3];
    alignas(16) Float4 maxRows[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            minRows[axis][lane] = lanes[lane].min[axis];
            maxRows[axis][lane] = lanes[lane].max[axis];
        }
    }
    Aabb4 box;
    Aabb4::FromMinMax(box, minRows, maxRows);
    for (int lane = 0; lane < 4; ++lane)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(lanes[lane].center[axis], box.center[axis][lane]) << lane << "/" << axis;
            EXPECT_FLOAT_EQ(lanes[lane].halfExtent[axis], box.halfExtent[axis][lane]) << lane << "/" << axis;
        }
    }
}

TEST(Aabb4Test, OneBoxRepeatedInEveryLaneConvertsInPlace)
{
    // The rows of one box in all four lanes, minima in rows 0-2 and maxima in
    // rows 3-5 of the same block.
    Aabb4 box;
    const float min[3] = {-1, 0, 2};
    const float max[3] = {3, 4, 2};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            box.center[axis][lane] = min[axis];
            box.halfExtent[axis][lane] = max[axis];
        }
    }
    Aabb4::FromMinMax(box, box.center, box.halfExtent);
    const float center[3] = {1, 2, 2};
    const float halfExtent[3] = {2, 2, 0};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(center[axis], box.center[axis][lane]);
            EXPECT_EQ(halfExtent[axis], box.halfExtent[axis][lane]);
        }
    }
}
} // namespace
