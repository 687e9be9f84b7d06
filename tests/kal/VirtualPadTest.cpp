// The lines the developer's virtual pad takes from its pipe: a standard
// button with 1 or 0, a stick or trigger with its value; anything else is
// refused (the pipe is another program's, its lines are not trusted).
#include "varn/compat/pad/VirtualPad.h"

#include <gtest/gtest.h>

namespace
{
TEST(VirtualPadTest, OnlyWholeButtonAndAxisLinesAreTaken)
{
    ASSERT_FALSE(Varn::VirtualPadPipe::IsOpen());
    const struct
    {
        const char* line;
        bool taken;
    } cases[] = {
        {"a 1", true},          {"dpdown 0", true},       {"leftx -32768", true}, {"righttrigger 32767", true},
        {"a 2", false},         {"a", false},             {" a 1", false},        {"a 1x", false},
        {"leftx 32768", false}, {"nosuchbutton 1", false}, {"", false},          {"start  1", false},
        {"b -1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Varn::VirtualPadPipe::ApplyLine(c.line), c.taken) << "\"" << c.line << "\"";
}

TEST(VirtualPadTest, APathThatIsNoPipeIsRefused)
{
    EXPECT_FALSE(Varn::VirtualPadPipe::Open("/nonexistent/pad"));
    EXPECT_FALSE(Varn::VirtualPadPipe::Open("/dev/null"));
    EXPECT_FALSE(Varn::VirtualPadPipe::IsOpen());
    // Closed, polling does nothing.
    Varn::VirtualPadPipe::Poll();
}
} // namespace
