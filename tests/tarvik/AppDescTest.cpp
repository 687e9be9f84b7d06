// labels: unit
// What the game says of itself to the platform layer: its name, the revision
// text players and crash reports see, and its store ids.
#include <gtest/gtest.h>

#include "tarvik/app/TarvikApp.h"

#include <regex>
#include <string>

namespace
{
TEST(AppDescTest, TheGameNamesItselfWithItsRevisionInTheReleaseForm)
{
    const Varn::ApplicationDesc desc = Tarvik::MakeAppDesc();
    EXPECT_STREQ("Zentaph", desc.m_name.c_str());
    const std::string revision = desc.m_revision.c_str();
    EXPECT_TRUE(std::regex_match(revision, std::regex("SVN_[0-9]+\\.TC_[0-9A-Za-z.+-]+"))) << revision;
    EXPECT_TRUE(desc.HasSteamAppId()) << "the user services stay on";
    EXPECT_EQ(0, desc.m_extraId0);
}
} // namespace
