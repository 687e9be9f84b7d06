// The developer's frame count file: the count a script paces its key
// presses by, as fixed-width digits rewritten in place.
#include "support/TestEnv.h"

#include "varn/application/FrameCountFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using VarnTest::ReadFile;

TEST(FrameCountFileTest, TheFileShowsEachUpdateAndAReopenStartsAgain)
{
    const std::string dir = VarnTest::MakeTempDir("frame_count");
    const std::string path = dir + "/frames";
    ASSERT_TRUE(VarnTest::WriteFile(path, "99999999999999999999999999 left by an earlier run\n"));
    ASSERT_TRUE(Varn::FrameCountFile::Open(path.c_str()));
    EXPECT_EQ("00000000000000000000\n", ReadFile(path));
    for (int i = 0; i < 12; ++i)
        Varn::FrameCountFile::Advance();
    EXPECT_EQ(12u, Varn::FrameCountFile::GetCount());
    EXPECT_EQ("00000000000000000012\n", ReadFile(path));

    ASSERT_TRUE(Varn::FrameCountFile::Open(path.c_str()));
    Varn::FrameCountFile::Advance();
    EXPECT_EQ("00000000000000000001\n", ReadFile(path));

    Varn::FrameCountFile::Close();
    EXPECT_FALSE(Varn::FrameCountFile::IsOpen());
    Varn::FrameCountFile::Advance();
    EXPECT_EQ("00000000000000000001\n", ReadFile(path));
}

float g_clock = 0.0f;
float TestClock()
{
    return g_clock;
}

// A game clock adds its milliseconds as a second fixed-width line; a clock
// that shows no usable time writes 0.
TEST(FrameCountFileTest, AClockAddsTheGamesMillisecondsAsASecondLine)
{
    const std::string dir = VarnTest::MakeTempDir("frame_count");
    const std::string path = dir + "/frames";
    Varn::FrameCountFile::SetClock(&TestClock);
    g_clock = 0.0f;
    ASSERT_TRUE(Varn::FrameCountFile::Open(path.c_str()));
    EXPECT_EQ("00000000000000000000\n00000000000000000000\n", ReadFile(path));
    const struct
    {
        float seconds;
        const char* line;
    } cases[] = {{1.5f, "00000000000000001500"}, {612.25f, "00000000000000612250"}, {-2.0f, "00000000000000000000"},
                 {NAN, "00000000000000000000"}};
    int frame = 0;
    for (const auto& c : cases)
    {
        g_clock = c.seconds;
        Varn::FrameCountFile::Advance();
        ++frame;
        EXPECT_EQ("0000000000000000000" + std::to_string(frame) + "\n" + c.line + "\n", ReadFile(path))
            << c.seconds;
    }
    Varn::FrameCountFile::SetClock(nullptr);
    Varn::FrameCountFile::Advance();
    EXPECT_EQ("00000000000000000005\n", ReadFile(path).substr(0, 21));
    Varn::FrameCountFile::Close();
}

TEST(FrameCountFileTest, AFileThatCannotBeWrittenLeavesNothingOpen)
{
    const std::string dir = VarnTest::MakeTempDir("frame_count");
    EXPECT_FALSE(Varn::FrameCountFile::Open((dir + "/missing/frames").c_str()));
    EXPECT_FALSE(Varn::FrameCountFile::IsOpen());
    EXPECT_FALSE(Varn::FrameCountFile::Open(dir.c_str()));
    EXPECT_FALSE(Varn::FrameCountFile::IsOpen());
    Varn::FrameCountFile::Advance();
    EXPECT_EQ(0u, Varn::FrameCountFile::GetCount());
}
} // namespace
