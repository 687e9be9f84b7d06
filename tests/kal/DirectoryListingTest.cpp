// The directory reader: every spelling of a directory gives the same entries,
// names pass unchanged, kinds are the entries' own, the end is quiet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/compat/win32/Dirent.h"

namespace
{
using Names = std::vector<std::string>;

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// The sorted entries, directories marked with a trailing "/"; false when the
// directory could not be opened.
bool List(const std::string& path, Names* names)
{
    Varn::Dirent::Handle* handle = Varn::Dirent::Open(path.c_str());
    if (handle == nullptr)
        return false;
    names->clear();
    errno = 0;
    while (const Varn::Dirent::Entry* entry = Varn::Dirent::Read(handle))
        names->push_back(std::string(entry->name) + (entry->isDirectory ? "/" : ""));
    // Reaching the end is no error.
    EXPECT_EQ(0, errno) << path;
    EXPECT_EQ(0, Varn::Dirent::Close(handle));
    std::sort(names->begin(), names->end());
    return true;
}

class DirectoryListingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = VarnTest::MakeTempDir("listing");
        Touch(m_dir + "/plain.txt");
        Touch(m_dir + "/with space.dat");
        Touch(m_dir + "/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.lua");
        mkdir((m_dir + "/sub dir").c_str(), 0755);
        mkdir((m_dir + "/\xe6\x97\xa5\xe6\x9c\xac").c_str(), 0755);
        Touch(m_dir + "/sub dir/inner");
        // A link is listed as itself: following a link to a directory
        // could walk in circles.
        symlink("sub dir", (m_dir + "/link to dir").c_str());
        symlink("missing", (m_dir + "/dangling").c_str());
    }

    std::string m_dir;
};

TEST_F(DirectoryListingTest, EverySpellingOfTheDirectoryGivesTheSameEntries)
{
    const Names expected = {"../",
                            "./",
                            "dangling",
                            "link to dir",
                            "plain.txt",
                            "sub dir/",
                            "with space.dat",
                            "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.lua",
                            "\xe6\x97\xa5\xe6\x9c\xac/"};
    const std::string spellings[] = {
        m_dir,
        m_dir + "/",
        m_dir + "//",
        m_dir + "/.",
        m_dir + "/./",
        m_dir + "/sub dir/..",
        m_dir + "/link to dir/..",
    };
    for (const std::string& path : spellings)
    {
        SCOPED_TRACE(path);
        Names names;
        ASSERT_TRUE(List(path, &names));
        EXPECT_EQ(expected, names);
    }
    // Through the link the directory's own entries are listed.
    Names inner;
    ASSERT_TRUE(List(m_dir + "/link to dir", &inner));
    EXPECT_EQ((Names{"../", "./", "inner"}), inner);
}

TEST_F(DirectoryListingTest, PathsThatAreNoDirectoryOpenNothing)
{
    struct Case
    {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {m_dir + "/missing", ENOENT},    {m_dir + "/missing/", ENOENT},    {"", ENOENT},
        {m_dir + "/plain.txt", ENOTDIR}, {m_dir + "/plain.txt/", ENOTDIR}, {m_dir + "/dangling", ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(nullptr, Varn::Dirent::Open(c.path.c_str()));
        EXPECT_EQ(c.error, errno);
    }
    EXPECT_EQ(nullptr, Varn::Dirent::Open(nullptr));
}

TEST_F(DirectoryListingTest, EmptyAndLargeDirectoriesListEachEntryOnce)
{
    const std::string empty = VarnTest::MakeTempDir("listing_empty");
    Names names;
    ASSERT_TRUE(List(empty, &names));
    EXPECT_EQ((Names{"../", "./"}), names);

    const std::string large = VarnTest::MakeTempDir("listing_large");
    Names expected = {"../", "./"};
    for (int i = 0; i < 600; ++i)
    {
        const std::string name = "entry number " + std::to_string(i);
        Touch(large + "/" + name);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(List(large, &names));
    EXPECT_EQ(expected, names);
}
} // namespace
