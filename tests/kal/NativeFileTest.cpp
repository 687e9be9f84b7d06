#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/compat/win32/Dirent.h"

using Varn::NativeFilePosix;
using Varn::NativeFileUtils;
using Varn::UtfString;

namespace
{
void WriteFile(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Sorted(const Varn::Vector<UtfString>& names)
{
    std::vector<std::string> result;
    for (const UtfString& name : names)
        result.emplace_back(name.c_str());
    std::sort(result.begin(), result.end());
    return result;
}

using Names = std::vector<std::string>;

// ---- paths ----

struct AppendCase
{
    const char* left;
    const char* right;
    const char* joined;
};

TEST(NativeFileUtilsTest, AppendPathJoinsWithExactlyOneSeparator)
{
    const AppendCase cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "/b", "/b"},
        {"a//", "", "a"},
        {"/", "b", "/b"},
        {"/", "", "/"},
        {"a", "//", "a"},
        {"//", "//b/", "//b/"},
        {"", "", ""},
        {"a/b", "c/d", "a/b/c/d"},
        {"\xC3\xA9t\xC3\xA9", "/\xE2\x82\xAC", "\xC3\xA9t\xC3\xA9/\xE2\x82\xAC"},
    };
    for (const AppendCase& c : cases)
    {
        UtfString left(c.left);
        NativeFileUtils::AppendPath(left, UtfString(c.right));
        EXPECT_EQ(c.joined, std::string(left.c_str())) << "'" << c.left << "' + '" << c.right << "'";
    }
}

TEST(NativeFileUtilsTest, ToNativePathTurnsBackslashesIntoSeparators)
{
    const std::pair<const char*, const char*> cases[] = {{"x\\y\\z", "x/y/z"},
                                                         {"x/y", "x/y"},
                                                         {"\\\\", "//"},
                                                         {"", ""},
                                                         {"saves\\slot.dat", "saves/slot.dat"}};
    for (const auto& c : cases)
    {
        UtfString path(c.first);
        NativeFileUtils::ToNativePath(path);
        EXPECT_EQ(c.second, std::string(path.c_str()));
    }
}

struct NameCase
{
    const char* path;
    const char* fileName;
    const char* baseName;
    const char* directory;
};

TEST(NativeFileUtilsTest, NamePartsOfPaths)
{
    const NameCase cases[] = {
        {"saves/slot.1.dat", "slot.1.dat", "slot.1", "saves"},
        {"a/b/c", "c", "c", "a/b"},
        {"plain", "", "", "plain"},
        {"slot.1.dat", "", "", "slot.1.dat"},
        {"dir/", "", "", "dir"},
        {"/top", "top", "top", ""},
        // A dot in a directory name does not start the file's extension.
        {"x/a.b/c", "c", "c", "x/a.b"},
        {"a.b/c.d", "c.d", "c", "a.b"},
        {"dir/.hidden", ".hidden", "", "dir"},
        {"dir/name.", "name.", "name", "dir"},
        // Parts taken after the last separator are made native.
        {"saves/sub\\slot.dat", "sub/slot.dat", "sub/slot", "saves"},
    };
    for (const NameCase& c : cases)
    {
        const UtfString path(c.path);
        EXPECT_EQ(c.fileName, std::string(NativeFileUtils::GetFileName(path).c_str())) << c.path;
        EXPECT_EQ(c.baseName, std::string(NativeFileUtils::GetBaseName(path).c_str())) << c.path;
        EXPECT_EQ(c.directory, std::string(NativeFileUtils::GetDirectory(path).c_str())) << c.path;
    }
}

// ---- native files ----

class NativeFilePosixTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = VarnTest::MakeTempDir("files");
        ASSERT_FALSE(m_dir.empty());
    }
    std::string PathOf(const char* name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

TEST_F(NativeFilePosixTest, WithoutAFileEveryOperationFails)
{
    NativeFilePosix file;
    char buffer[4] = {};
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.Read(buffer, 4));
    EXPECT_EQ(0, file.Write(buffer, 4));
    EXPECT_EQ(-1, file.Seek(0, 0));
    EXPECT_EQ(-1, file.Tell());
    EXPECT_EQ(-1, file.GetSize());
    EXPECT_EQ(-1, file.Flush());
    EXPECT_EQ(-1, file.Close());
}

TEST_F(NativeFilePosixTest, WriteModeCreatesOrEmptiesAndReadModeUpdates)
{
    const std::string path = PathOf("data.bin");
    NativeFilePosix file;
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_WRITE));
    EXPECT_EQ(10, file.Write("0123456789", 10));
    EXPECT_EQ(1, file.Flush());
    EXPECT_EQ(1, file.Close());
    EXPECT_EQ(-1, file.Close());
    EXPECT_EQ("0123456789", VarnTest::ReadFile(path));

    // Mode 1 reads and may also write in place.
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_READ));
    char buffer[16] = {};
    EXPECT_EQ(4, file.Read(buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    EXPECT_EQ(0, file.Seek(0, 1));
    EXPECT_EQ(2, file.Write("ab", 2));
    EXPECT_EQ(1, file.Close());
    EXPECT_EQ("0123ab6789", VarnTest::ReadFile(path));

    // Any mode other than 1 empties an existing file; a second open closes the first.
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_READ));
    ASSERT_EQ(1, file.Open(path.c_str(), 7));
    EXPECT_EQ(0, file.GetSize());
    EXPECT_EQ(1, file.Close());
    EXPECT_EQ("", VarnTest::ReadFile(path));
}

TEST_F(NativeFilePosixTest, OpenFailures)
{
    NativeFilePosix file;
    // Reading a missing file fails and does not create it.
    EXPECT_EQ(-1, file.Open(PathOf("missing").c_str(), NativeFilePosix::MODE_READ));
    EXPECT_FALSE(Exists(PathOf("missing")));
    // A directory is not a file, in either mode.
    EXPECT_EQ(-1, file.Open(m_dir.c_str(), NativeFilePosix::MODE_READ));
    EXPECT_EQ(-1, file.Open(m_dir.c_str(), NativeFilePosix::MODE_WRITE));
    // A failed open leaves no file open.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(-1, file.Open(PathOf("no/such/dir/file").c_str(), NativeFilePosix::MODE_WRITE));
}

TEST_F(NativeFilePosixTest, ReadOnlyFileOpensForReadingOnly)
{
    std::string path = PathOf("readonly.txt");
    if (geteuid() == 0)
    {
        // Root opens any file of a normal file system for writing, so use a
        // kernel attribute that refuses writing whoever asks.
        path = "/sys/devices/system/cpu/online";
        if (access(path.c_str(), R_OK) != 0)
            GTEST_SKIP() << "running as root and " << path << " is not readable";
    }
    else
    {
        WriteFile(path, "fixed");
        ASSERT_EQ(0, chmod(path.c_str(), 0444));
    }
    const std::string before = VarnTest::ReadFile(path);
    ASSERT_FALSE(before.empty());

    NativeFilePosix file;
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_READ));
    char buffer[64] = {};
    const int32_t read = file.Read(buffer, sizeof(buffer));
    EXPECT_EQ(before, std::string(buffer, static_cast<size_t>(read)));
    EXPECT_EQ(0, file.Seek(0, 0));
    EXPECT_EQ(0, file.Write("xx", 2));
    EXPECT_EQ(-1, file.Flush());
    file.Close();
    EXPECT_EQ(before, VarnTest::ReadFile(path));
}

TEST_F(NativeFilePosixTest, SeekAnswersTheOffsetPassed)
{
    const std::string path = PathOf("seek.bin");
    WriteFile(path, "0123456789");
    NativeFilePosix file;
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_READ));

    struct SeekCase
    {
        int32_t offset;
        int32_t origin;
        int32_t answer;
        int32_t position;
    };
    const SeekCase cases[] = {
        {0, 2, 0, 10},   // from the end: answers 0, stands at the end
        {-3, 2, -3, 7},  // back from the end
        {2, 1, 2, 9},    // from the current position
        {4, 0, 4, 4},    // from the start
        {1, 9, 1, 1},    // an unknown origin counts from the start
        {-5, 0, 1, 1},   // a failed seek answers the position, which stays
        {20, 0, 20, 20}, // past the end is allowed
    };
    for (const SeekCase& c : cases)
    {
        EXPECT_EQ(c.answer, file.Seek(c.offset, c.origin)) << c.offset << "," << c.origin;
        EXPECT_EQ(c.position, file.Tell()) << c.offset << "," << c.origin;
    }
}

TEST_F(NativeFilePosixTest, GetSizeKeepsThePosition)
{
    const std::string path = PathOf("size.bin");
    WriteFile(path, "abcdefg");
    NativeFilePosix file;
    ASSERT_EQ(1, file.Open(path.c_str(), NativeFilePosix::MODE_READ));
    EXPECT_EQ(3, file.Seek(3, 0));
    EXPECT_EQ(7, file.GetSize());
    EXPECT_EQ(3, file.Tell());
    char buffer[8] = {};
    // Fewer bytes than asked at the end, then none.
    EXPECT_EQ(4, file.Read(buffer, 8));
    EXPECT_EQ("defg", std::string(buffer, 4));
    EXPECT_EQ(0, file.Read(buffer, 8));
    EXPECT_EQ(0, file.Read(buffer, -1));
}

// ---- directories ----

class DirectoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = VarnTest::MakeTempDir("tree");
        ASSERT_FALSE(m_root.empty());
        // root: a.txt b.bin sub/ empty/ ; sub: c.txt deeper/ ; deeper: d.txt
        WriteFile(m_root + "/a.txt", "a");
        WriteFile(m_root + "/b.bin", "b");
        ASSERT_EQ(0, NativeFileUtils::CreateDirectory((m_root + "/sub").c_str()));
        ASSERT_EQ(0, NativeFileUtils::CreateDirectory((m_root + "/empty").c_str()));
        WriteFile(m_root + "/sub/c.txt", "c");
        ASSERT_EQ(0, NativeFileUtils::CreateDirectory((m_root + "/sub/deeper").c_str()));
        WriteFile(m_root + "/sub/deeper/d.txt", "d");
    }
    void TearDown() override { Varn::enable_logs = true; }

    std::string m_root;
};

TEST_F(DirectoryTest, CreateAndTestDirectories)
{
    EXPECT_EQ(0, NativeFileUtils::CreateDirectory((m_root + "/new").c_str()));
    EXPECT_EQ(-1, NativeFileUtils::CreateDirectory((m_root + "/new").c_str()));
    EXPECT_EQ(EEXIST, errno);
    // One level only.
    EXPECT_EQ(-1, NativeFileUtils::CreateDirectory((m_root + "/x/y").c_str()));
    EXPECT_FALSE(Exists(m_root + "/x"));

    ASSERT_EQ(0, symlink((m_root + "/sub").c_str(), (m_root + "/link").c_str()));
    EXPECT_TRUE(NativeFileUtils::IsDirectory(m_root.c_str()));
    EXPECT_TRUE(NativeFileUtils::IsDirectory((m_root + "/link").c_str()));
    EXPECT_FALSE(NativeFileUtils::IsDirectory((m_root + "/a.txt").c_str()));
    EXPECT_FALSE(NativeFileUtils::IsDirectory((m_root + "/missing").c_str()));
}

TEST_F(DirectoryTest, RecursiveListingHasAnEntryPerDirectory)
{
    Varn::DirectoryListing listing;
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, true);

    std::vector<std::string> keys;
    for (const auto& item : listing)
    {
        keys.emplace_back(item.first.c_str());
        EXPECT_EQ(item.first, item.second.path);
    }
    EXPECT_EQ((Names{m_root + "/", m_root + "/empty/", m_root + "/sub/", m_root + "/sub/deeper/"}), keys);

    const Varn::DirectoryEntry& root = listing.at(UtfString((m_root + "/").c_str()));
    EXPECT_EQ((Names{"a.txt", "b.bin"}), Sorted(root.files));
    EXPECT_EQ((Names{"empty", "sub"}), Sorted(root.directories));
    const Varn::DirectoryEntry& sub = listing.at(UtfString((m_root + "/sub/").c_str()));
    EXPECT_EQ((Names{"c.txt"}), Sorted(sub.files));
    EXPECT_EQ((Names{"deeper"}), Sorted(sub.directories));
    const Varn::DirectoryEntry& deeper = listing.at(UtfString((m_root + "/sub/deeper/").c_str()));
    EXPECT_EQ((Names{"d.txt"}), Sorted(deeper.files));
    EXPECT_TRUE(deeper.directories.empty());
    EXPECT_TRUE(listing.at(UtfString((m_root + "/empty/").c_str())).files.empty());
}

TEST_F(DirectoryTest, NonRecursiveListingIgnoresSubDirectories)
{
    Varn::DirectoryListing listing;
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, false);
    ASSERT_EQ(1u, listing.size());
    const Varn::DirectoryEntry& root = listing.begin()->second;
    EXPECT_EQ(m_root + "/", std::string(root.path.c_str()));
    EXPECT_EQ((Names{"a.txt", "b.bin"}), Sorted(root.files));
    EXPECT_TRUE(root.directories.empty());
}

TEST_F(DirectoryTest, ListingAgainKeepsTheFirstEntry)
{
    Varn::DirectoryListing listing;
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, false);
    WriteFile(m_root + "/later.txt", "l");
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, true);
    EXPECT_EQ(4u, listing.size());
    EXPECT_EQ((Names{"a.txt", "b.bin"}), Sorted(listing.at(UtfString((m_root + "/").c_str())).files));
}

// A link is listed as what it is, so a link back up the tree cannot make the
// listing endless.
TEST_F(DirectoryTest, LinksAreNotEntered)
{
    ASSERT_EQ(0, symlink(m_root.c_str(), (m_root + "/sub/loop").c_str()));
    Varn::DirectoryListing listing;
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, true);
    EXPECT_EQ(4u, listing.size());
    EXPECT_EQ((Names{"c.txt", "loop"}), Sorted(listing.at(UtfString((m_root + "/sub/").c_str())).files));
}

TEST_F(DirectoryTest, MissingDirectoryLogsAndAddsNothing)
{
    Varn::DirectoryListing listing;
    NativeFileUtils::ListDirectory(m_root.c_str(), listing, false);
    const std::string missing = m_root + "/missing";

    testing::internal::CaptureStdout();
    NativeFileUtils::ListDirectory(missing.c_str(), listing, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, listing.size());
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ("kal/varn/base/posix/NativeFileUtils:293 - Cannot open directory '" + missing +
                  "/': No such file or directory\n\n",
              out.substr(10));

    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    NativeFileUtils::ListDirectory(missing.c_str(), listing, true);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, listing.size());
}

TEST_F(DirectoryTest, RemoveDeletesTheTreeButNothingBehindLinks)
{
    const std::string outside = VarnTest::MakeTempDir("outside");
    WriteFile(outside + "/keep.txt", "keep");
    ASSERT_EQ(0, symlink(outside.c_str(), (m_root + "/sub/dirlink").c_str()));
    ASSERT_EQ(0, symlink((outside + "/keep.txt").c_str(), (m_root + "/filelink").c_str()));
    ASSERT_EQ(0, symlink((m_root + "/gone").c_str(), (m_root + "/dangling").c_str()));

    NativeFileUtils::RemoveDirectoryRecursive(m_root.c_str());
    EXPECT_FALSE(Exists(m_root));
    EXPECT_EQ("keep", VarnTest::ReadFile(outside + "/keep.txt"));

    // A link given as the directory is not entered either.
    const std::string link = VarnTest::TempHome() + "/outside_link";
    ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
    NativeFileUtils::RemoveDirectoryRecursive(link.c_str());
    EXPECT_EQ("keep", VarnTest::ReadFile(outside + "/keep.txt"));

    // A missing directory is no error.
    NativeFileUtils::RemoveDirectoryRecursive((m_root + "/never").c_str());
}

// ---- directory enumeration ----

TEST(DirentTest, EnumeratesNamesWithTheirKind)
{
    const std::string dir = VarnTest::MakeTempDir("dirent");
    WriteFile(dir + "/file", "x");
    ASSERT_EQ(0, mkdir((dir + "/child").c_str(), 0777));

    Varn::Dirent::Handle* handle = Varn::Dirent::Open(dir.c_str());
    ASSERT_NE(nullptr, handle);
    std::vector<std::string> seen;
    while (const Varn::Dirent::Entry* entry = Varn::Dirent::Read(handle))
        seen.push_back(std::string(entry->name) + (entry->isDirectory ? "/" : ""));
    // The end stays the end.
    EXPECT_EQ(nullptr, Varn::Dirent::Read(handle));
    EXPECT_EQ(0, Varn::Dirent::Close(handle));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((Names{"../", "./", "child/", "file"}), seen);
}

TEST(DirentTest, BadHandlesAndPaths)
{
    errno = 0;
    EXPECT_EQ(nullptr, Varn::Dirent::Read(nullptr));
    EXPECT_EQ(EBADF, errno);
    errno = 0;
    EXPECT_EQ(-1, Varn::Dirent::Close(nullptr));
    EXPECT_EQ(EBADF, errno);

    const std::string dir = VarnTest::MakeTempDir("dirent_bad");
    WriteFile(dir + "/file", "x");
    EXPECT_EQ(nullptr, Varn::Dirent::Open((dir + "/missing").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, Varn::Dirent::Open((dir + "/file").c_str()));
    EXPECT_EQ(ENOTDIR, errno);
}
} // namespace
