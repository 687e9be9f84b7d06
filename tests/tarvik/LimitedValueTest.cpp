// labels: unit
// The clamped current/maximum pair behind health: a new maximum keeps the
// current value's share, a new current value stays within [0, maximum].
#include <gtest/gtest.h>

#include "tarvik/gameplay/LimitedValue.h"

#include <limits>

namespace
{
using Tarvik::LimitedValue;

TEST(LimitedValueTest, ANewMaximumKeepsTheShareAndANewValueIsClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float current;
        float maximum;
        bool setsMaximum;
        float argument;
        float currentAfter;
        float maximumAfter;
    } cases[] = {
        {50, 100, true, 200, 100, 200},
        {50, 100, true, 40, 20, 40},
        // No share of a maximum of 0: the value starts empty.
        {0, 0, true, 100, 0, 100},
        {30, 0, true, 100, 0, 100},
        // A value that came in above its maximum is full, whatever the new maximum.
        {150, 100, true, 50, 50, 50},
        {80, 100, true, -10, 0, -10},
        {80, 100, false, -5, 0, 100},
        {80, 100, false, 500, 100, 100},
        {80, 100, false, 30, 30, 100},
        {80, 100, false, nan, 0, 100},
        {80, -10, false, 5, 0, -10},
    };
    for (const auto& c : cases)
    {
        LimitedValue value(c.current, c.maximum);
        if (c.setsMaximum)
            value.SetMaximum(c.argument);
        else
            value.SetCurrent(c.argument);
        EXPECT_EQ(c.currentAfter, value.GetCurrent())
            << c.current << "/" << c.maximum << (c.setsMaximum ? " max " : " current ") << c.argument;
        EXPECT_EQ(c.maximumAfter, value.GetMaximum());
    }
}
} // namespace
