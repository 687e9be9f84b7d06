// labels: unit
// The start-up check of the shader microcode cache: the hash file's text
// form, the source hash, and the loader on Ogre resource groups (headless
// root) deciding whether the cache is loaded, thrown away or rewritten.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tarvik/app/MicrocodeCacheLoader.h"
#include "varn/ogre/MicrocodeCache.h"
#include "varn/ogre/MicrocodeHashFile.h"

#include <OgreGpuProgramManager.h>
#include <OgreResourceGroupManager.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<std::string, int32_t>>;

Entries Read(const std::string& text)
{
    Entries entries;
    Varn::MicrocodeHashFile::Read(text.data(), text.size(),
                                  [&entries](const Varn::UtfString& name, int32_t hash)
                                  { entries.emplace_back(name.c_str(), hash); });
    return entries;
}

uint32_t Hash(const std::string& bytes)
{
    return Varn::MicrocodeHashFile::HashSource(bytes.data(), bytes.size());
}

TEST(MicrocodeCacheCheckTest, HashFileLinesAreReadUpToTheFirstThatIsNotTwoWords)
{
    struct Case
    {
        const char* text;
        Entries entries;
    };
    const Case cases[] = {
        {"", {}},
        {"a.program 5\nb.glsl 4294967295\n", {{"a.program", 5}, {"b.glsl", -1}}},
        // Signs, blanks and tabs around the words, carriage returns, no last line feed.
        {"  a 7 \r\nb\t+8\n c  -1", {{"a", 7}, {"b", 8}, {"c", -1}}},
        // A three-word line ends the reading there.
        {"a 1\nb 2 3\nc 4\n", {{"a", 1}}},
        // So do an empty line and a line of one word.
        {"a 1\n\nc 4\n", {{"a", 1}}},
        {"a 1\nonly\nc 4\n", {{"a", 1}}},
        // A stored 0 is read as 0 (the check counts it as missing).
        {"materials\\x.program 0\n", {{"materials\\x.program", 0}}},
        // Digits wrap at 32 bits; the reading stops at another character.
        {"a 4294967296\nb 12x\n", {{"a", 0}, {"b", 12}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entries, Read(c.text)) << c.text;
}

TEST(MicrocodeCacheCheckTest, BackslashNamesAreWrittenTwice)
{
    const std::vector<Varn::MicrocodeHashFile::Entry> entries = {
        {"plain.program", 7},
        {"materials\\a.glsl", -2},
        // Its slash form is a key with a hash: written once.
        {"x\\y.glsl", 3},
        {"x/y.glsl", 9},
        // Its slash form is a key whose hash is 0: written twice.
        {"p\\q.glsl", 4},
        {"p/q.glsl", 0},
    };
    EXPECT_EQ("plain.program 7\n"
              "materials\\a.glsl 4294967294\n"
              "materials/a.glsl 4294967294\n"
              "x\\y.glsl 3\n"
              "x/y.glsl 9\n"
              "p\\q.glsl 4\n"
              "p/q.glsl 4\n"
              "p/q.glsl 0\n",
              Varn::MicrocodeHashFile::Write(entries));
    // What was written reads back.
    const Entries back = Read(Varn::MicrocodeHashFile::Write({{"a\\b", 11}}));
    EXPECT_EQ((Entries{{"a\\b", 11}, {"a/b", 11}}), back);
}

TEST(MicrocodeCacheCheckTest, SourceHashWidensBytesAsSigned)
{
    // FNV-1a's published values for 7-bit text.
    EXPECT_EQ(0x811C9DC5u, Hash(""));
    EXPECT_EQ(0xE40C292Cu, Hash("a"));
    EXPECT_EQ(0xBF9CF968u, Hash("foobar"));
    // A byte of 0x80 and above is widened with its sign: standard FNV-1a
    // would give 0x050C5D1Fu for the single byte 0x80.
    const std::string high("\x80", 1);
    EXPECT_NE(0x050C5D1Fu, Hash(high));
    EXPECT_EQ((0x811C9DC5u ^ 0xFFFFFF80u) * 0x01000193u, Hash(high));
    // Bytes after a zero count.
    EXPECT_NE(Hash(std::string("a\0b", 3)), Hash("a"));
}

// Resource groups of shader sources in temporary folders; the cache file
// (with a companion naming this driver) in the first group.
class MicrocodeCacheCheckGroupsTest : public ::testing::Test
{
protected:
    static constexpr uint32_t CACHED_ID = 0x2a;

    void SetUp() override
    {
        if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
            m_programs = new Ogre::GpuProgramManager();
        m_dir = VarnTest::MakeTempDir("microcode_check");
    }
    void TearDown() override
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (const std::string& group : m_groups)
            groups.destroyResourceGroup(group);
        Varn::MicrocodeCache::Clear();
        delete m_programs;
    }

    void Write(const std::string& path, const std::string& bytes)
    {
        const std::string full = m_dir + "/" + path;
        VarnTest::RunCommand("mkdir -p '" + full.substr(0, full.rfind('/')) + "'", nullptr);
        std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
    }

    // A group of the files given, in its own folder.
    void MakeGroup(const std::string& group, const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& file : files)
            Write(group + "/" + file.first, file.second);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(group);
        groups.addResourceLocation(m_dir + "/" + group, "FileSystem", group, true);
        m_groups.push_back(group);
    }

    // A cache image holding one program.
    static std::string CacheImage()
    {
        std::string image;
        const auto put = [&image](uint32_t value)
        {
            for (int shift = 0; shift < 32; shift += 8)
                image.push_back(static_cast<char>((value >> shift) & 0xff));
        };
        put(1);
        put(8);
        image += "0000002a";
        put(3);
        image += "bin";
        return image;
    }

    std::pair<std::string, std::string> CacheFile()
    {
        return {"materials/programs/microcode_cache.bin", CacheImage()};
    }
    std::pair<std::string, std::string> DriverFile()
    {
        return {std::string("materials/programs/microcode_cache.bin") + Varn::MicrocodeCache::DRIVER_SUFFIX,
                Varn::MicrocodeCache::GetDriverId()};
    }
    static std::pair<std::string, std::string> HashFile(const std::string& text)
    {
        return {"materials/programs/programs_hash.txt", text};
    }
    static std::string Line(const std::string& name, const std::string& bytes)
    {
        return name + " " + std::to_string(Hash(bytes)) + "\n";
    }
    static bool CacheHeld()
    {
        return Ogre::GpuProgramManager::getSingleton().isMicrocodeAvailableInCache(CACHED_ID);
    }

    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    VarnTest::HeadlessOgre m_ogre;
    Ogre::GpuProgramManager* m_programs = nullptr;
    std::string m_dir;
    std::vector<std::string> m_groups;
};

TEST_F(MicrocodeCacheCheckGroupsTest, UnchangedSourcesLoadTheCacheOnceThroughTheParsingHook)
{
    const std::string source = "// no programs yet\n";
    MakeGroup("startup", {HashFile(Line("a.program", source) + Line("gui_fp.glsl", "x")),
                          CacheFile(),
                          DriverFile(),
                          {"a.program", source}});
    MakeGroup("materials", {{"gui_fp.glsl", "x"}});
    Tarvik::MicrocodeCacheLoader loader;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceGroupListener(&loader);
    LogCapture logs;
    groups.initialiseResourceGroup("startup");
    groups.initialiseResourceGroup("materials");
    groups.removeResourceGroupListener(&loader);

    EXPECT_TRUE(loader.IsHashFileRead());
    EXPECT_TRUE(loader.IsCacheLoaded());
    EXPECT_FALSE(loader.HaveHashesChanged());
    EXPECT_TRUE(CacheHeld());
    const std::string log = logs.Take();
    EXPECT_EQ(1u, Count(log, "Loading microcode cache file..."));
    EXPECT_EQ(std::string::npos, log.find("Missing hash"));
    EXPECT_EQ(std::string::npos, log.find("modification"));
}

TEST_F(MicrocodeCacheCheckGroupsTest, AChangedSourceEmptiesALoadedCache)
{
    MakeGroup("startup",
              {HashFile(Line("a.program", "old") + Line("b.glsl", "b")), CacheFile(), DriverFile()});
    MakeGroup("shaders", {{"a.program", "new"}, {"b.glsl", "b"}});
    Tarvik::MicrocodeCacheLoader loader;
    LogCapture logs;
    loader.CheckGroup("startup");
    ASSERT_TRUE(CacheHeld());
    loader.CheckGroup("shaders");

    EXPECT_FALSE(CacheHeld());
    EXPECT_TRUE(loader.IsCacheLoaded()) << "the flag stays once set";
    EXPECT_TRUE(loader.HaveHashesChanged());
    const std::string log = logs.Take();
    const size_t detected = log.find("Shaders modification detected, file: a.program");
    const size_t invalid = log.find("Microcode cache is invalid: shader sources were modified");
    ASSERT_NE(std::string::npos, detected);
    ASSERT_NE(std::string::npos, invalid);
    EXPECT_LT(detected, invalid);
    // The new hash replaces the stored one, ready to be written.
    EXPECT_EQ(static_cast<int32_t>(Hash("new")), loader.GetHashes().at("a.program"));
}

TEST_F(MicrocodeCacheCheckGroupsTest, MissingHashesKeepTheCacheButPreventLoadingIt)
{
    struct Case
    {
        const char* label;
        std::string hashFile;
    };
    const Case cases[] = {
        {"a hash stored as 0", "a.program 0\nb.glsl " + std::to_string(Hash("b")) + "\n"},
        // The three-word line ends the reading: b.glsl is not read.
        {"a three-word line", Line("a.program", "a") + "x y z\n" + Line("b.glsl", "b")},
        {"a new source", Line("a.program", "a")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string group = std::string("g") + std::to_string(m_groups.size());
        MakeGroup(group,
                  {HashFile(c.hashFile), CacheFile(), DriverFile(), {"a.program", "a"}, {"b.glsl", "b"}});
        Tarvik::MicrocodeCacheLoader loader;
        Varn::MicrocodeCache::Clear();
        LogCapture logs;
        loader.CheckGroup(group.c_str());
        const std::string log = logs.Take();
        EXPECT_NE(std::string::npos, log.find("Missing hash, file: ")) << log;
        EXPECT_EQ(std::string::npos, log.find("invalid"));
        EXPECT_TRUE(loader.HaveHashesChanged());
        EXPECT_FALSE(loader.IsCacheLoaded());
        EXPECT_FALSE(CacheHeld());
        EXPECT_EQ(static_cast<int32_t>(Hash("b")), loader.GetHashes().at("b.glsl"));
    }
}

TEST_F(MicrocodeCacheCheckGroupsTest, WithoutAHashFileInTheFirstGroupTheCacheIsNotLoadedThatRun)
{
    MakeGroup("first", {{"a.program", "a"}});
    MakeGroup("second", {HashFile(Line("a.program", "a")), CacheFile(), DriverFile()});
    Tarvik::MicrocodeCacheLoader loader;
    loader.CheckGroup("first");
    EXPECT_FALSE(loader.IsHashFileRead());
    EXPECT_TRUE(loader.HaveHashesChanged());
    loader.CheckGroup("second");
    EXPECT_TRUE(loader.IsHashFileRead());
    EXPECT_FALSE(loader.IsCacheLoaded());
    EXPECT_FALSE(CacheHeld());
}

TEST_F(MicrocodeCacheCheckGroupsTest, SavedHashesReadBackAndAnUnwritableFileIsLogged)
{
    Tarvik::MicrocodeCacheLoader loader;
    loader.SetHash("materials\\a.glsl", 5);
    loader.SetHash("b.program", -7);
    const std::string path = m_dir + "/programs_hash.txt";
    loader.SaveHashes(path.c_str());
    Entries back = Read(VarnTest::ReadFile(path));
    std::sort(back.begin(), back.end());
    EXPECT_EQ((Entries{{"b.program", -7}, {"materials/a.glsl", 5}, {"materials\\a.glsl", 5}}), back);

    LogCapture logs;
    loader.SaveHashes((m_dir + "/missing/programs_hash.txt").c_str());
    EXPECT_NE(std::string::npos, logs.Take().find("Error: Unable to save microcode hash file!"));
}
} // namespace
