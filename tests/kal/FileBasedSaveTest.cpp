#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/save/FileBasedSave.h"
#include "varn/save/win32/HomeDir.h"

using Varn::FileBasedSave;
using Varn::IntrusivePtr;
using Varn::NamedMemoryStream;
using Varn::SaveInterface;
using Varn::SaveResult;
using Varn::UtfString;

namespace
{
using Names = std::vector<std::string>;
using Streams = SaveInterface::StreamList;

constexpr int32_t GAME_MODE = 2;
const char* const CHILD_ENV = "VARN_SAVE_TEST_CHILD";

// Bytes that differ from position to position and from version to version,
// so a mix of two versions or a shifted copy never passes for either.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131u + (i >> 9) * 7u + seed * 29u) & 0xFF);
    return bytes;
}

IntrusivePtr<NamedMemoryStream> MakeStream(const char* name, const std::string& bytes)
{
    IntrusivePtr<NamedMemoryStream> stream(new NamedMemoryStream(UtfString(name)));
    stream->Reserve(static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(static_cast<int32_t>(bytes.size()),
              stream->Write(bytes.data(), static_cast<int32_t>(bytes.size())));
    return stream;
}

std::string Contents(NamedMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

std::string PackagePath(const std::string& package)
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/" + package;
}

SaveResult SaveNow(const char* package, const Streams& streams)
{
    return SaveInterface::StorePackage(UtfString(package), streams, GAME_MODE, Varn::UserWithAttributes())
        .get();
}

SaveResult LoadNow(const char* package)
{
    return SaveInterface::LoadPackage(UtfString(package), GAME_MODE, Varn::UserWithAttributes()).get();
}

SaveResult RemoveNow(const char* package)
{
    return SaveInterface::RemovePackage(UtfString(package), Varn::UserWithAttributes()).get();
}

// Every entry of the directory but "." and "..", sorted.
Names ListEntries(const std::string& directory)
{
    Names names;
    if (DIR* dir = opendir(directory.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The loaded package as name -> bytes, checking that every stream is at 0.
std::vector<std::pair<std::string, std::string>> Loaded(const SaveResult& result)
{
    std::vector<std::pair<std::string, std::string>> streams;
    for (const IntrusivePtr<NamedMemoryStream>& stream : result.streams)
    {
        EXPECT_EQ(0, stream->Tell()) << stream->GetName().c_str();
        streams.emplace_back(stream->GetName().c_str(), Contents(*stream));
    }
    return streams;
}

std::string TemporaryPrefixOf(pid_t pid)
{
    return std::string(FileBasedSave::TEMPORARY_FILE_PREFIX) + std::to_string(pid) + ".";
}

// A process id that is certainly not running any more.
pid_t DeadProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Runs the named test of FileBasedSaveChild in a new process of this program
// (with the same home directory); its id.
pid_t StartChild(const char* test)
{
    const std::string filter = std::string("--gtest_filter=FileBasedSaveChild.") + test;
    const pid_t child = fork();
    if (child == 0)
    {
        setenv(CHILD_ENV, "1", 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        char disabled[] = "--gtest_also_run_disabled_tests";
        char self[] = "/proc/self/exe";
        char* arguments[] = {self, const_cast<char*>(filter.c_str()), disabled, nullptr};
        execv(self, arguments);
        _exit(127);
    }
    return child;
}

// Run only as the child of the start-up tests: the saves of a new run,
// which ends once their start-up work is done.
TEST(FileBasedSaveChild, DISABLED_StartUp)
{
    if (std::getenv(CHILD_ENV) == nullptr)
        GTEST_SKIP() << "runs only as a child of the start-up tests";
    SaveInterface::Instance();
    FileBasedSave::Shutdown();
}

// A new run of the saves in another process, over this home directory.
void StartAgain()
{
    const pid_t child = StartChild("DISABLED_StartUp");
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

using Package = std::vector<std::pair<std::string, std::string>>;

// ---- round trip ----

TEST(FileBasedSaveTest, SavedStreamsLoadBackAndALaterSaveLeavesExactlyItsStreams)
{
    const Package first = {{"a", Pattern(1024, 1)}, {"b", Pattern(5000, 2)}, {"empty", ""}};
    Streams streams;
    for (const auto& [name, bytes] : first)
        streams.push_back(MakeStream(name.c_str(), bytes));

    const SaveResult saved = SaveNow("p", streams);
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, saved.status);
    EXPECT_EQ(3, saved.code);
    EXPECT_TRUE(saved.streams.empty());
    // The file holds the stream's bytes and nothing else; the stream is left at its end.
    EXPECT_EQ((Names{"a", "b", "empty"}), ListEntries(PackagePath("p")));
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].second, VarnTest::ReadFile(PackagePath("p") + "/" + first[i].first))
            << first[i].first;
        EXPECT_EQ(streams[i]->GetSize(), streams[i]->Tell());
    }

    SaveResult loaded = LoadNow("p");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ(3, loaded.code);
    EXPECT_EQ(first, Loaded(loaded));

    // Saving only a and c rewrites a, adds c and takes away what the older
    // store had and this one has not.
    const std::string newA = Pattern(70000, 3);
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("p", {MakeStream("c", "C"), MakeStream("a", newA)}).status);
    loaded = LoadNow("p");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ((Package{{"a", newA}, {"c", "C"}}), Loaded(loaded));
    EXPECT_EQ((Names{"a", "c"}), ListEntries(PackagePath("p")));

    const SaveResult removed = RemoveNow("p");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, removed.status);
    EXPECT_EQ(3, removed.code);
    EXPECT_FALSE(Exists(PackagePath("p")));
}

TEST(FileBasedSaveTest, MissingPackagesLoadEmptyAndRemoveAsSuccess)
{
    const SaveResult loaded = LoadNow("never_saved");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ(3, loaded.code);
    EXPECT_TRUE(loaded.streams.empty());
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("never_saved").status);

    // An empty save succeeds and creates nothing.
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("nothing", Streams()).status);
    EXPECT_FALSE(Exists(PackagePath("nothing")));
}

// Storing no streams is how the game clears a save: the package goes, and
// the store says success only when it is gone.
TEST(FileBasedSaveTest, AnEmptySaveRemovesThePackage)
{
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("cleared", {MakeStream("a", "A")}).status);
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("cleared", Streams()).status);
    EXPECT_FALSE(Exists(PackagePath("cleared")));
    EXPECT_TRUE(LoadNow("cleared").streams.empty());

    // A link in the package's place is not followed, and stays: a failure.
    const std::string outside = VarnTest::MakeTempDir("cleared_outside");
    WriteFile(outside + "/a", "kept");
    ASSERT_EQ(0, symlink(outside.c_str(), PackagePath("cleared_link").c_str()));
    EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveNow("cleared_link", Streams()).status);
    EXPECT_EQ("kept", VarnTest::ReadFile(outside + "/a"));
}

// Package names come from configuration and data: only a plain name is a
// package; anything that would name the home directory itself or a place
// outside it is refused by every operation, with a log line.
TEST(FileBasedSaveTest, PackageNamesThatLeaveTheHomeDirectoryAreRefused)
{
    // A directory beside the home directory, which "../names_outside" names.
    const std::string escape = "../names_outside";
    const std::string outside = PackagePath(escape);
    ASSERT_EQ(0, mkdir(outside.c_str(), 0777));
    ASSERT_EQ(0, mkdir((PackagePath("inside")).c_str(), 0777));
    WriteFile(PackagePath("inside") + "/x", "X");
    const std::string names[] = {"", "..", escape, "inside/..", "a/b", "a\\b", "/tmp", "x..y"};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const UtfString package(name.c_str());
        const Varn::UserWithAttributes user;
        const std::string before = VarnTest::LogText();
        EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveNow(name.c_str(), {MakeStream("s", "S")}).status);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveNow(name.c_str(), Streams()).status);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, LoadNow(name.c_str()).status);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, RemoveNow(name.c_str()).status);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveInterface::SetAsidePackage(package, user).get().status);
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("FileBasedSave - the package name \"" +
                                                                     name + "\" is refused"));
    }
    EXPECT_EQ(Names{}, ListEntries(outside));
    EXPECT_EQ(Names{"x"}, ListEntries(PackagePath("inside")));
    EXPECT_TRUE(Exists(Varn::GetHomeDirectory().c_str()));
    EXPECT_FALSE(FileBasedSave::IsPackageName(""));
    EXPECT_TRUE(FileBasedSave::IsPackageName("main_story.unreadable"));
}

TEST(FileBasedSaveTest, SubDirectoriesAreNotStreamsButGoWithThePackage)
{
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("nested", {MakeStream("top", "T")}).status);
    // Only the package directory is created: "d/x" needs d to exist.
    EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveNow("nested", {MakeStream("d/x", "X")}).status);
    EXPECT_EQ((Names{"top"}), ListEntries(PackagePath("nested")));

    ASSERT_EQ(0, mkdir((PackagePath("nested") + "/d").c_str(), 0777));
    EXPECT_EQ(SaveResult::STATUS_SUCCESS,
              SaveNow("nested", {MakeStream("top", "T"), MakeStream("d/x", "X")}).status);
    EXPECT_EQ("X", VarnTest::ReadFile(PackagePath("nested") + "/d/x"));
    EXPECT_EQ((Names{"x"}), ListEntries(PackagePath("nested") + "/d"));

    const SaveResult loaded = LoadNow("nested");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ((Package{{"top", "T"}}), Loaded(loaded));
    // A later store without "top" takes it away; the sub-directory is no
    // stream and stays.
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("nested", {MakeStream("d/x", "Y")}).status);
    EXPECT_EQ((Names{"d"}), ListEntries(PackagePath("nested")));
    EXPECT_EQ("Y", VarnTest::ReadFile(PackagePath("nested") + "/d/x"));

    EXPECT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("nested").status);
    EXPECT_FALSE(Exists(PackagePath("nested")));
}

// A file name holding a backslash (never written by the engine, which takes
// it for a separator) costs that file, not the package: it is passed over
// with a log line and the other files load.
TEST(FileBasedSaveTest, AFileNamedWithABackslashIsPassedOver)
{
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("slashes", {MakeStream("plain", "P")}).status);
    WriteFile(PackagePath("slashes") + "/a\\cfg", "A");
    const std::string before = VarnTest::LogText();
    const SaveResult loaded = LoadNow("slashes");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ((Package{{"plain", "P"}}), Loaded(loaded));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("the file \"a/cfg\" has a name that cannot be opened"));
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("slashes").status);
}

// ---- failures ----

TEST(FileBasedSaveTest, AFailedSaveLeavesThePackageAsItWas)
{
    const Package old = {{"a", Pattern(3000, 10)}, {"b", Pattern(10, 11)}};
    Streams streams;
    for (const auto& [name, bytes] : old)
        streams.push_back(MakeStream(name.c_str(), bytes));
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("keep", streams).status);
    ASSERT_EQ(0, mkdir((PackagePath("keep") + "/sub").c_str(), 0777));

    // The first stream could be written, the second cannot: neither reaches the package.
    const char* unwritable[] = {"missing/x", "sub", ""};
    for (const char* name : unwritable)
    {
        const SaveResult result =
            SaveNow("keep", {MakeStream("a", Pattern(3000, 12)), MakeStream(name, "new")});
        EXPECT_EQ(SaveResult::STATUS_FAILURE, result.status) << "'" << name << "'";
        EXPECT_EQ((Names{"a", "b", "sub"}), ListEntries(PackagePath("keep"))) << "'" << name << "'";
        EXPECT_EQ(old[0].second, VarnTest::ReadFile(PackagePath("keep") + "/a")) << "'" << name << "'";
    }
    EXPECT_EQ(old, Loaded(LoadNow("keep")));
}

TEST(FileBasedSaveTest, AFileThatCannotBeReadFailsTheLoadAndChangesNothing)
{
    struct Case
    {
        const char* what;
        const char* (*make)(const std::string& path); // "" when the file was made
    };
    const Case cases[] = {
        // Opens, but every read fails.
        {"read error", [](const std::string& path)
         { return symlink("/proc/self/mem", path.c_str()) == 0 ? "" : "symlink"; }},
        {"dangling link",
         [](const std::string& path) { return symlink("nowhere", path.c_str()) == 0 ? "" : "symlink"; }},
        // Not a file a save writes; must neither hang nor pass for a stream.
        {"pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0666) == 0 ? "" : "mkfifo"; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RemoveNow("unreadable");
        ASSERT_EQ(
            SaveResult::STATUS_SUCCESS,
            SaveNow("unreadable", {MakeStream("a", Pattern(9000, 20)), MakeStream("z", "last")}).status);
        ASSERT_EQ("", std::string(c.make(PackagePath("unreadable") + "/m")));

        const SaveResult loaded = LoadNow("unreadable");
        EXPECT_EQ(SaveResult::STATUS_FAILURE, loaded.status);
        EXPECT_EQ(3, loaded.code);
        // The streams before it, then its own stream empty; nothing after it.
        EXPECT_EQ((Package{{"a", Pattern(9000, 20)}, {"m", ""}}), Loaded(loaded));
        EXPECT_EQ((Names{"a", "m", "z"}), ListEntries(PackagePath("unreadable")));
        EXPECT_EQ(Pattern(9000, 20), VarnTest::ReadFile(PackagePath("unreadable") + "/a"));
        EXPECT_EQ("last", VarnTest::ReadFile(PackagePath("unreadable") + "/z"));
    }
}

TEST(FileBasedSaveTest, RemoveReportsAPackageItCouldNotDelete)
{
    // A link in place of the package directory is not followed: the directory
    // it points to keeps its file, the link stays, and the removal says so.
    const std::string outside = VarnTest::MakeTempDir("outside");
    WriteFile(outside + "/precious", "keep me");
    ASSERT_EQ(0, symlink(outside.c_str(), PackagePath("linked").c_str()));

    EXPECT_EQ(SaveResult::STATUS_FAILURE, RemoveNow("linked").status);
    EXPECT_EQ("keep me", VarnTest::ReadFile(outside + "/precious"));
    EXPECT_TRUE(Exists(PackagePath("linked")));

    if (geteuid() != 0)
    {
        // Without the right to empty a sub-directory (root has it anyway).
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("locked", {MakeStream("a", "A")}).status);
        const std::string sub = PackagePath("locked") + "/sub";
        ASSERT_EQ(0, mkdir(sub.c_str(), 0777));
        WriteFile(sub + "/f", "f");
        ASSERT_EQ(0, chmod(sub.c_str(), 0555));
        EXPECT_EQ(SaveResult::STATUS_FAILURE, RemoveNow("locked").status);
        chmod(sub.c_str(), 0777);
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("locked").status);
    }
}

TEST(FileBasedSaveTest, SetAsideKeepsEachUnreadablePackageUnderAFreeName)
{
    const Varn::UserWithAttributes user;
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveInterface::SetAsidePackage("never_saved", user).get().status);
    EXPECT_FALSE(Exists(PackagePath("never_saved.unreadable")));

    for (const char* content : {"first", "second"})
    {
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("damaged", {MakeStream("a", content)}).status);
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveInterface::SetAsidePackage("damaged", user).get().status);
        EXPECT_FALSE(Exists(PackagePath("damaged")));
    }
    EXPECT_EQ("first", VarnTest::ReadFile(PackagePath("damaged.unreadable") + "/a"));
    EXPECT_EQ("second", VarnTest::ReadFile(PackagePath("damaged.unreadable.2") + "/a"));
}

// ---- temporary files ----

TEST(FileBasedSaveTest, StaleTemporaryFilesAreNeverLoadedAndSweptAtStartUp)
{
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("swept", {MakeStream("a", "A")}).status);
    const std::string directory = PackagePath("swept");
    const std::string stale = TemporaryPrefixOf(DeadProcessId()) + "1";
    const std::string unnamed = std::string(FileBasedSave::TEMPORARY_FILE_PREFIX) + "garbage";
    // One of this process: an operation of ours may be writing it right now.
    const std::string live = TemporaryPrefixOf(getpid()) + "999999";
    for (const std::string& name : {stale, unnamed, live})
        WriteFile(directory + "/" + name, "half a stream");
    // A package this run never uses is swept as well.
    ASSERT_EQ(0, mkdir(PackagePath("unused").c_str(), 0777));
    WriteFile(PackagePath("unused") + "/kept", "K");
    WriteFile(PackagePath("unused") + "/" + stale, "half a stream");

    const SaveResult loaded = LoadNow("swept");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_EQ((Package{{"a", "A"}}), Loaded(loaded));

    // The next start sweeps them.
    Names expected = {"a", live};
    std::sort(expected.begin(), expected.end());
    StartAgain();
    EXPECT_EQ(expected, ListEntries(directory));
    EXPECT_EQ((Names{"kept"}), ListEntries(PackagePath("unused")));
}

// ---- replacing a package ----

std::atomic<int> g_renames{0};
std::atomic<int> g_failingRename{0};

int CountedRename(const char* from, const char* to)
{
    if (++g_renames == g_failingRename)
    {
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}

// Fails the given rename (counted from 1) of what runs until it goes out of
// scope; 0 fails none.
struct FailRename
{
    explicit FailRename(int which)
    {
        g_renames = 0;
        g_failingRename = which;
        FileBasedSave::SetRename(&CountedRename);
    }
    ~FailRename() { FileBasedSave::SetRename(nullptr); }
};

Streams MakeStreams(const Package& package)
{
    Streams streams;
    for (const auto& [name, bytes] : package)
        streams.push_back(MakeStream(name.c_str(), bytes));
    return streams;
}

// However far a store gets before a rename fails, the package loads whole:
// the old one when the store says it failed, the new one when it says it
// was stored, and the new one again once the next operation has finished
// what the failure left.
TEST(FileBasedSaveTest, AStoreReplacesThePackageWholeWhicheverRenameFails)
{
    const Package old = {{"a", Pattern(2000, 30)}, {"b", Pattern(700, 31)}, {"gone", "G"}};
    const Package next = {{"a", Pattern(1500, 32)}, {"b", Pattern(900, 33)}};
    for (int failing = 1; failing <= 4; ++failing)
    {
        SCOPED_TRACE(failing);
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("whole").status);
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("whole", MakeStreams(old)).status);
        SaveResult stored;
        SaveResult loaded;
        {
            const FailRename fail(failing);
            stored = SaveNow("whole", MakeStreams(next));
            // The same rename fails again for the load, should it make that many.
            g_renames = 0;
            loaded = LoadNow("whole");
        }
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
        EXPECT_EQ(stored.status == SaveResult::STATUS_SUCCESS ? next : old, Loaded(loaded));
        const SaveResult again = LoadNow("whole");
        EXPECT_EQ(Loaded(loaded), Loaded(again));
        if (stored.status == SaveResult::STATUS_SUCCESS)
        {
            EXPECT_EQ((Names{"a", "b"}), ListEntries(PackagePath("whole")));
        }
    }
}

// A store cut off after it was made (by a crash, or by renames that kept
// failing) is finished at the next start, in a package nothing uses yet.
TEST(FileBasedSaveTest, AStoreLeftHalfDoneIsFinishedAtStartUp)
{
    const Package old = {{"a", Pattern(300, 40)}, {"b", Pattern(400, 41)}};
    const Package next = {{"a", Pattern(350, 42)}, {"c", Pattern(450, 43)}};
    ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("halfway", MakeStreams(old)).status);
    {
        const FailRename fail(0);
        // Every rename after the one that makes the store fails.
        FileBasedSave::SetRename(
            [](const char* from, const char* to)
            {
                if (++g_renames >= 2)
                {
                    errno = EIO;
                    return -1;
                }
                return std::rename(from, to);
            });
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("halfway", MakeStreams(next)).status);
        const SaveResult loaded = LoadNow("halfway");
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
        EXPECT_EQ(next, Loaded(loaded));
    }
    ASSERT_TRUE(Exists(PackagePath("halfway") + "/" + FileBasedSave::MANIFEST_FILE_NAME));

    StartAgain();
    EXPECT_EQ((Names{"a", "c"}), ListEntries(PackagePath("halfway")));
    EXPECT_EQ(next, Loaded(LoadNow("halfway")));
}

// The manifest is a file of the package like any other: one that is damaged
// fails the load and the store, and is left for the game to set aside.
TEST(FileBasedSaveTest, ADamagedManifestFailsTheLoadAndTheStore)
{
    const std::string manifest = PackagePath("damaged_manifest") + "/" + FileBasedSave::MANIFEST_FILE_NAME;
    const std::string temporary = TemporaryPrefixOf(getpid()) + "77";
    const std::string header = std::string("varn save manifest 1") + '\0';
    const std::string contents[] = {
        "garbage",
        header + temporary + '\0',                       // an entry without its file
        header + temporary + '\0' + "../outside" + '\0', // a file outside the package
        header + "a" + '\0' + "b" + '\0',                // not a temporary file
        header + temporary + '\0' + "a" + '\0',          // neither the temporary nor the file is there
    };
    for (const std::string& content : contents)
    {
        SCOPED_TRACE(content);
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("damaged_manifest").status);
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("damaged_manifest", {MakeStream("s", "S")}).status);
        WriteFile(manifest, content);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, LoadNow("damaged_manifest").status);
        EXPECT_EQ(SaveResult::STATUS_FAILURE, SaveNow("damaged_manifest", {MakeStream("s", "T")}).status);
        EXPECT_EQ("S", VarnTest::ReadFile(PackagePath("damaged_manifest") + "/s"));
        EXPECT_TRUE(Exists(manifest));
    }
    EXPECT_FALSE(Exists(PackagePath("outside")));
}

// ---- concurrency ----

TEST(FileBasedSaveTest, OperationsOnDifferentPackagesRunAtOnce)
{
    constexpr int PACKAGES = 8;
    std::vector<boost::future<SaveResult>> saves;
    for (int i = 0; i < PACKAGES; ++i)
    {
        const std::string name = "many" + std::to_string(i);
        Streams streams = {MakeStream("x", Pattern(20000 + i, i)), MakeStream("y", Pattern(100, 50 + i))};
        saves.push_back(SaveInterface::StorePackage(UtfString(name.c_str()), streams, GAME_MODE,
                                                    Varn::UserWithAttributes()));
    }
    for (boost::future<SaveResult>& save : saves)
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, save.get().status);

    std::vector<boost::future<SaveResult>> loads;
    for (int i = 0; i < PACKAGES; ++i)
    {
        const std::string name = "many" + std::to_string(i);
        loads.push_back(
            SaveInterface::LoadPackage(UtfString(name.c_str()), GAME_MODE, Varn::UserWithAttributes()));
    }
    for (int i = 0; i < PACKAGES; ++i)
    {
        const SaveResult loaded = loads[i].get();
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status) << i;
        EXPECT_EQ((Package{{"x", Pattern(20000 + i, i)}, {"y", Pattern(100, 50 + i)}}), Loaded(loaded)) << i;
    }
}

// Operations on one package run in the order they were asked for, whoever
// asks: a large old snapshot asked for first never wins over a small newer
// one, a load sees every store before it, and a removal in between counts.
TEST(FileBasedSaveTest, OperationsOnOnePackageRunInTheOrderAskedFor)
{
    const Varn::UserWithAttributes user;
    const std::string big = Pattern(24 << 20, 70);
    std::vector<boost::future<SaveResult>> results;
    results.push_back(SaveInterface::StorePackage("order", {MakeStream("s", big), MakeStream("old", "O")},
                                                  GAME_MODE, user));
    // From another thread, as the game's states store from theirs.
    std::thread(
        [&results, &user] {
            results.push_back(
                SaveInterface::StorePackage("order", {MakeStream("s", "new")}, GAME_MODE, user));
        })
        .join();
    boost::future<SaveResult> afterStore = SaveInterface::LoadPackage("order", GAME_MODE, user);
    results.push_back(SaveInterface::RemovePackage("order", user));
    boost::future<SaveResult> afterRemoval = SaveInterface::LoadPackage("order", GAME_MODE, user);
    results.push_back(SaveInterface::StorePackage("order", {MakeStream("s", "last")}, GAME_MODE, user));
    for (boost::future<SaveResult>& result : results)
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, result.get().status);
    EXPECT_EQ((Package{{"s", "new"}}), Loaded(afterStore.get()));
    EXPECT_TRUE(afterRemoval.get().streams.empty());
    EXPECT_EQ((Package{{"s", "last"}}), Loaded(LoadNow("order")));

    // Many stores at once: the last one asked for is what stays.
    constexpr int SAVES = 6;
    std::vector<boost::future<SaveResult>> saves;
    for (int i = 0; i < SAVES; ++i)
    {
        saves.push_back(SaveInterface::StorePackage(UtfString("race"),
                                                    {MakeStream("s", Pattern(300000 - i * 40000, 70 + i))},
                                                    GAME_MODE, Varn::UserWithAttributes()));
    }
    for (boost::future<SaveResult>& save : saves)
        EXPECT_EQ(SaveResult::STATUS_SUCCESS, save.get().status);
    EXPECT_TRUE(VarnTest::ReadFile(PackagePath("race") + "/s") ==
                Pattern(300000 - (SAVES - 1) * 40000, 69 + SAVES));
    EXPECT_EQ((Names{"s"}), ListEntries(PackagePath("race")));
}

// ---- process end ----

TEST(FileBasedSaveTest, ASaveRunningWhenTheProcessExitsIsFinished)
{
    const std::string big = Pattern(32 << 20, 90);
    EXPECT_EXIT(
        {
            // The future is dropped and the process leaves at once.
            SaveInterface::StorePackage(UtfString("at_exit"),
                                        {MakeStream("big", big), MakeStream("small", "S")}, GAME_MODE,
                                        Varn::UserWithAttributes());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    const SaveResult loaded = LoadNow("at_exit");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_TRUE(Loaded(loaded) == (Package{{"big", big}, {"small", "S"}}));
}

TEST(FileBasedSaveTest, ShutdownWaitsForRunningOperationsAndRefusesNewOnes)
{
    const std::string big = Pattern(16 << 20, 91);
    EXPECT_EXIT(
        {
            boost::future<SaveResult> running = SaveInterface::StorePackage(
                UtfString("shut"), {MakeStream("big", big)}, GAME_MODE, Varn::UserWithAttributes());
            FileBasedSave::Shutdown();
            bool sound = running.is_ready() && running.get().status == SaveResult::STATUS_SUCCESS &&
                         VarnTest::ReadFile(PackagePath("shut") + "/big") == big;
            // Refused at once, and nothing is touched.
            boost::future<SaveResult> late = SaveInterface::StorePackage(
                UtfString("shut_late"), {MakeStream("a", "A")}, GAME_MODE, Varn::UserWithAttributes());
            sound = sound && late.is_ready() && late.get().status == SaveResult::STATUS_FAILURE &&
                    !Exists(PackagePath("shut_late"));
            boost::future<SaveResult> removal =
                SaveInterface::RemovePackage(UtfString("shut"), Varn::UserWithAttributes());
            sound = sound && removal.is_ready() && removal.get().status == SaveResult::STATUS_FAILURE &&
                    Exists(PackagePath("shut") + "/big");
            std::exit(sound ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Run only as the child of the test below: saves a large new version of the
// package "killed" and waits for it.
TEST(FileBasedSaveChild, DISABLED_SaveLargePackage)
{
    if (std::getenv(CHILD_ENV) == nullptr)
        GTEST_SKIP() << "runs only as a child of KilledWhileSaving";
    const SaveResult saved =
        SaveNow("killed", {MakeStream("a", Pattern(1000, 101)), MakeStream("data", Pattern(48 << 20, 102))});
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, saved.status);
}

// Waits until the child is part-way through writing the stream "data" (a
// temporary file of its, or "data" itself once neither empty nor the old
// size), at least minimum bytes into it, then kills it. False when the child
// ended first.
bool KillMidWrite(pid_t child, const std::string& directory, off_t minimum, off_t oldSize)
{
    const std::string prefix = TemporaryPrefixOf(child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return false;
        for (const std::string& name : ListEntries(directory))
        {
            struct stat info;
            const bool temporary = name.compare(0, prefix.size(), prefix) == 0;
            if ((temporary || name == "data") && stat((directory + "/" + name).c_str(), &info) == 0 &&
                info.st_size >= minimum && (temporary || info.st_size != oldSize))
            {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child never started writing";
    return false;
}

TEST(FileBasedSaveTest, KilledWhileSavingLeavesThePreviousPackageWhole)
{
    const Package old = {{"a", Pattern(777, 100)}, {"data", Pattern(3 << 20, 103)}};
    const std::string directory = PackagePath("killed");
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt)
    {
        Streams streams;
        for (const auto& [name, bytes] : old)
            streams.push_back(MakeStream(name.c_str(), bytes));
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, RemoveNow("killed").status);
        ASSERT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("killed", streams).status);
        const pid_t child = StartChild("DISABLED_SaveLargePackage");
        ASSERT_GT(child, 0);
        killed = KillMidWrite(child, directory, 1 << 20, static_cast<off_t>(old[1].second.size()));
    }
    ASSERT_TRUE(killed) << "the child was never caught part-way through its save";

    // The killed save left its temporary files behind.
    Names entries = ListEntries(directory);
    EXPECT_GT(entries.size(), 2u);

    const SaveResult loaded = LoadNow("killed");
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, loaded.status);
    EXPECT_TRUE(Loaded(loaded) == old) << "the previous package did not come back byte for byte";
    // The next start sweeps them.
    StartAgain();
    EXPECT_EQ((Names{"a", "data"}), ListEntries(directory));

    const Package next = {{"a", Pattern(500, 104)}, {"data", Pattern(1 << 20, 105)}};
    Streams streams;
    for (const auto& [name, bytes] : next)
        streams.push_back(MakeStream(name.c_str(), bytes));
    EXPECT_EQ(SaveResult::STATUS_SUCCESS, SaveNow("killed", streams).status);
    EXPECT_TRUE(Loaded(LoadNow("killed")) == next);
}
} // namespace
