// The developer's frame count file: the count a script paces its key
// presses by, as fixed-width digits rewritten in place.
#include "support/TestEnv.h"

#include "varn/application/FrameCountFile.h"

#include <gtest/gtest.h>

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
