// The statistic entries of the profiling files.
#include <gtest/gtest.h>

#include "tarvik/core/StatisticValue.h"
#include "varn/data/PTree.h"

#include <cfloat>
#include <iterator>
#include <string>
#include <vector>

namespace
{
TEST(StatisticValueTest, EntriesAreAppendedInOrderWithKeyAndSixDecimalValue)
{
    Varn::PTree node;
    node.AddChild("other", "kept");
    struct Case
    {
        const char* name;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"level_LoadingTime", 2.5f, "2.500000"},
        {"bench_menu_ft_sum", 0.0f, "0.000000"},
        // Entries of the same name stand side by side.
        {"bench_menu_ft_sum", -1.25f, "-1.250000"},
        {"bench_menu_samples_caught", 1234567.0f, "1234567.000000"},
        {"tiny", 1e-7f, "0.000000"},
        {"third", 1.0f / 3.0f, "0.333333"},
        {"largest", FLT_MAX, "340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases)
    {
        const float value = c.value;
        Tarvik::AddStatisticValue(node, c.name, &value);
    }

    ASSERT_EQ(1u + std::size(cases), node.ChildCount());
    auto child = node.begin();
    EXPECT_EQ(Varn::UtfString("other"), child->first);
    ++child;
    for (const Case& c : cases)
    {
        ASSERT_NE(node.end(), child);
        const Varn::PTree& entry = child->second;
        EXPECT_EQ(Varn::UtfString("statisticValue"), child->first);
        EXPECT_TRUE(entry.Value().empty());
        EXPECT_TRUE(entry.Empty()) << "key and value are attributes, not children";
        EXPECT_EQ(2u, entry.GetAttributes().size());
        EXPECT_EQ(Varn::UtfString(c.name), entry.GetAttribute("key"));
        EXPECT_EQ(Varn::UtfString(c.text), entry.GetAttribute("value")) << c.name;
        ++child;
    }
}
} // namespace
