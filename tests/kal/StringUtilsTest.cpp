// labels: unit
// Name helpers: the whole-text wildcard match and the name splits.
#include <gtest/gtest.h>

#include "varn/base/StringUtils.h"

#include <string>

namespace
{
using Varn::UtfString;
namespace StringUtils = Varn::StringUtils;

TEST(StringUtilsTest, MatchTakesTheWholeTextAndStarsAnyRun)
{
    const struct
    {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"p_particles_atlas.pu", "*particles_atlas*", true},
        {"p.pu", "*particles_atlas*", false},
        {"decals_atlas_a.material", "*decals*", true},
        {"decals_a.material", "*decals_atlas*", false},
        {"particles_atlas", "*particles_atlas*", true}, // a star takes nothing too
        {"Decals_a.material", "*decals*", false},       // case counts
        {"abcbcd", "a*bcd", true},                      // the star gives back what it took
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"a*c", "a*c", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, StringUtils::Match(c.text, c.pattern)) << c.text << " ~ " << c.pattern;
}

TEST(StringUtilsTest, ReplaceAllReplacesEveryOccurrence)
{
    EXPECT_EQ(UtfString("a/b/c"), StringUtils::ReplaceAll("a\\b\\c", "\\", "/"));
    EXPECT_EQ(UtfString("xyxy"), StringUtils::ReplaceAll("aa", "a", "xy"));
    EXPECT_EQ(UtfString("abc"), StringUtils::ReplaceAll("abc", "", "x"));
    EXPECT_EQ(UtfString(""), StringUtils::ReplaceAll("", "a", "b"));
}

TEST(StringUtilsTest, SplitsAtTheLastDotAndTheLastFolder)
{
    const struct
    {
        const char* name;
        const char* path;
        const char* base;
        const char* extension;
    } cases[] = {
        {"fonts/main.fontdef", "fonts/", "main", "fontdef"},
        {"main.fontdef", "", "main", "fontdef"},
        {"a/b.c/d", "a/b.c/", "d", ""},
        {"a\\b.tar.gz", "a\\", "b.tar", "gz"},
        {"noext", "", "noext", ""},
        {"dir/", "dir/", "", ""},
    };
    for (const auto& c : cases)
    {
        UtfString path, base, extension;
        StringUtils::SplitFullFilename(c.name, path, base, extension);
        EXPECT_EQ(UtfString(c.path), path) << c.name;
        EXPECT_EQ(UtfString(c.base), base) << c.name;
        EXPECT_EQ(UtfString(c.extension), extension) << c.name;
    }
    UtfString base, extension;
    StringUtils::SplitExtension("models/x.skeleton", base, extension);
    EXPECT_EQ(UtfString("models/x"), base);
    EXPECT_EQ(UtfString("skeleton"), extension);
    StringUtils::SplitExtension("y", base, extension);
    EXPECT_EQ(UtfString("y"), base);
    EXPECT_EQ(UtfString(""), extension);
}
} // namespace
