// labels: display
// The shader microcode cache: the image that Save writes and Load reads, the
// log lines of both, the driver identity that travels beside the image, and on
// a real GL render system (run under xvfb-run) the program binaries that Ogre
// puts into the cache when it compiles GLSL programs.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/ogre/MicrocodeCache.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"

#include "support/HeadlessOgre.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"

#include <Ogre.h>
#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>

#include <GL/gl3w.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entry = std::pair<uint32_t, std::string>;

const char* const LOADING = "Loading microcode cache file...";
const char* const UNABLE_TO_OPEN = "Warning: Unable to open microcode cache file";
const char* const UNABLE_TO_SAVE = "Error: Unable to save microcode cache file!";
const char* const OTHER_DRIVER = "Warning: Microcode cache file was made by another graphics driver, ignored";
const char* const CACHE_NAME = "materials/programs/microcode_cache.bin";

using EnableLogs = VarnTest::ScopedEnableLogs;

void AppendUint32(std::string& image, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        image.push_back(static_cast<char>((value >> shift) & 0xff));
}

// A cache image as the format has it.
std::string Image(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string image;
    AppendUint32(image, static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        AppendUint32(image, static_cast<uint32_t>(entry.first.size()));
        image += entry.first;
        AppendUint32(image, static_cast<uint32_t>(entry.second.size()));
        image += entry.second;
    }
    return image;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The log lines (without their time stamps) that a piece of log holds.
std::vector<std::string> Messages(const std::string& log)
{
    std::vector<std::string> messages;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        const size_t dash = line.find(" - ");
        messages.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
        start = end + 1;
    }
    return messages;
}

Ogre::GpuProgramManager& Programs()
{
    return Ogre::GpuProgramManager::getSingleton();
}

void AddEntry(uint32_t id, const std::string& bytes)
{
    Ogre::GpuProgramManager::Microcode microcode = Programs().createMicrocode(bytes.size());
    std::memcpy(microcode->getPtr(), bytes.data(), bytes.size());
    Programs().addMicrocodeToCache(id, microcode);
}

std::string EntryBytes(uint32_t id)
{
    if (!Programs().isMicrocodeAvailableInCache(id))
        return "(none)";
    const Ogre::GpuProgramManager::Microcode& microcode = Programs().getMicrocodeFromCache(id);
    return std::string(reinterpret_cast<const char*>(microcode->getPtr()), microcode->size());
}

// ---------------------------------------------------------------------------
// With an Ogre root that has no render system: the manager holds whatever the
// tests put into it, and the driver identity is empty.

class MicrocodeCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_programs = new Ogre::GpuProgramManager();
        m_dir = VarnTest::MakeTempDir("microcode");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_EQ(0, mkdir((m_dir + "/data").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/data/materials").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/data/materials/programs").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/other").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/other/materials").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/other/materials/programs").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_dir + "/out").c_str(), 0755));
        Ogre::ResourceGroupManager::getSingleton().createResourceGroup("Other");
        Index();
    }

    // Resource groups list the files of a location (with their paths, as
    // the location is recursive) when it is added.
    void Index()
    {
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.removeResourceLocation(m_dir + "/data", "General");
        groups.removeResourceLocation(m_dir + "/other", "Other");
        groups.addResourceLocation(m_dir + "/data", "FileSystem", "General", true);
        groups.addResourceLocation(m_dir + "/other", "FileSystem", "Other", true);
    }

    void TearDown() override { delete m_programs; }

    // Puts the image, and a driver companion naming this driver, where the
    // resource group finds them.
    void Provide(const std::string& image, const std::string& root = "/data/")
    {
        WriteFile(m_dir + root + CACHE_NAME, image);
        WriteFile(m_dir + root + CACHE_NAME + Varn::MicrocodeCache::DRIVER_SUFFIX,
                  Varn::MicrocodeCache::GetDriverId());
        Index();
    }

    static std::vector<uint32_t> Ids(const std::vector<uint32_t>& candidates)
    {
        std::vector<uint32_t> present;
        for (uint32_t id : candidates)
        {
            if (Programs().isMicrocodeAvailableInCache(id))
                present.push_back(id);
        }
        return present;
    }

    VarnTest::HeadlessOgre m_ogre;
    Ogre::GpuProgramManager* m_programs = nullptr;
    std::string m_dir;
};

TEST_F(MicrocodeCacheTest, AnEmptyCacheSavesAsFourZeroBytes)
{
    const std::string path = m_dir + "/out/empty.bin";
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(std::string(4, '\0'), VarnTest::ReadFile(path));
    EXPECT_EQ("\n\n\n", VarnTest::ReadFile(path + ".driver")) << "no GL driver: empty identity texts";
}

TEST_F(MicrocodeCacheTest, ATwoEntryImageLoadsAndSavesByteForByte)
{
    const std::string image =
        Image({{"0000002a", std::string("\x01\x00\xff", 3)}, {"c0ffee00", "program two"}});
    Provide(image);
    EnableLogs logs(true);
    const std::string before = VarnTest::LogText();
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ(std::vector<std::string>{LOADING}, Messages(VarnTest::LogSince(before)));

    EXPECT_EQ((std::vector<uint32_t>{0x2a, 0xc0ffee00}), Ids({0x2a, 0xc0ffee00}));
    EXPECT_EQ(std::string("\x01\x00\xff", 3), EntryBytes(0x2a));
    EXPECT_EQ("program two", EntryBytes(0xc0ffee00));
    EXPECT_FALSE(Programs().isCacheDirty()) << "a cache just read has nothing new";

    const std::string path = m_dir + "/out/again.bin";
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(image, VarnTest::ReadFile(path));
}

TEST_F(MicrocodeCacheTest, SavedEntriesFollowInTheOrderOfTheirNames)
{
    AddEntry(0xffffffff, "last");
    AddEntry(7, "first");
    AddEntry(0x10, "second");
    const std::string path = m_dir + "/out/ordered.bin";
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(Image({{"00000007", "first"}, {"00000010", "second"}, {"ffffffff", "last"}}),
              VarnTest::ReadFile(path));
}

TEST_F(MicrocodeCacheTest, LoadingReplacesTheEntriesThatWereThere)
{
    AddEntry(1, "old one");
    AddEntry(2, "old two");
    Provide(Image({{"00000002", "new two"}, {"00000003", "new three"}}));
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), Ids({1, 2, 3}));
    EXPECT_EQ("new two", EntryBytes(2));

    // An empty image empties the cache.
    Provide(Image({}));
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_TRUE(Ids({1, 2, 3}).empty());
}

TEST_F(MicrocodeCacheTest, AMissingResourceWritesOnlyTheWarning)
{
    AddEntry(5, "kept");
    {
        EnableLogs logs(true);
        const std::string before = VarnTest::LogText();
        Varn::MicrocodeCache::Load(CACHE_NAME);
        EXPECT_EQ(std::vector<std::string>{UNABLE_TO_OPEN}, Messages(VarnTest::LogSince(before)));
    }
    EXPECT_EQ(std::vector<uint32_t>{5}, Ids({5})) << "the cache is left alone";

    EnableLogs quiet(false);
    const std::string before = VarnTest::LogText();
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ("", VarnTest::LogSince(before));
}

TEST_F(MicrocodeCacheTest, TheResourceIsFoundInAnotherGroup)
{
    Provide(Image({{"00000009", "elsewhere"}}), "/other/");
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ(std::vector<uint32_t>{9}, Ids({9}));

    // "General" comes first.
    Provide(Image({{"0000000a", "general"}}));
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ(std::vector<uint32_t>{10}, Ids({9, 10}));
}

TEST_F(MicrocodeCacheTest, AMalformedImageWarnsAndKeepsTheEntriesReadBeforeTheFault)
{
    AddEntry(99, "before the load");
    const std::string whole = Image({{"00000001", "one"}, {"00000002", "two two two"}});
    struct Case
    {
        const char* what;
        std::string image;
        std::vector<uint32_t> kept;
    };
    const Case cases[] = {
        {"cut in the second microcode", whole.substr(0, whole.size() - 4), {1}},
        {"cut in the count", whole.substr(0, 2), {}},
        {"empty file", "", {}},
        {"name that is no program id", Image({{"00000001", "one"}, {"program2", "two"}}), {1}},
        {"name of another length", Image({{"00000001", "one"}, {"2", "two"}}), {1}},
        {"count beyond the entries", whole.substr(0, 4 + 15) + std::string("\x00\x00\x00\x01", 4), {1}},
    };
    EnableLogs logs(true);
    for (const Case& c : cases)
    {
        Provide(c.image);
        const std::string before = VarnTest::LogText();
        Varn::MicrocodeCache::Load(CACHE_NAME);
        EXPECT_EQ((std::vector<std::string>{LOADING, UNABLE_TO_OPEN}), Messages(VarnTest::LogSince(before)))
            << c.what;
        EXPECT_EQ(c.kept, Ids({1, 2, 99})) << c.what;
    }
}

TEST_F(MicrocodeCacheTest, AnUnwritablePathLogsTheErrorAndWritesNothing)
{
    AddEntry(1, "entry");
    EnableLogs logs(true);
    const std::string missingDir = m_dir + "/out/no/such/dir/cache.bin";
    const std::string isDir = m_dir + "/out";
    for (const std::string& path : {missingDir, isDir})
    {
        const std::string before = VarnTest::LogText();
        Varn::MicrocodeCache::Save(path.c_str());
        EXPECT_EQ(std::vector<std::string>{UNABLE_TO_SAVE}, Messages(VarnTest::LogSince(before))) << path;
        EXPECT_FALSE(FileExists(path + ".driver")) << path;
    }
    EXPECT_FALSE(FileExists(missingDir));
}

TEST_F(MicrocodeCacheTest, ADriverCompanionThatCannotBeWrittenLeavesNoCache)
{
    AddEntry(1, "entry");
    const std::string path = m_dir + "/out/cache.bin";
    ASSERT_EQ(0, mkdir((path + ".driver").c_str(), 0755));
    EnableLogs logs(true);
    const std::string before = VarnTest::LogText();
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(std::vector<std::string>{UNABLE_TO_SAVE}, Messages(VarnTest::LogSince(before)));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(MicrocodeCacheTest, BackslashesInThePathAreSeparators)
{
    AddEntry(3, "three");
    ASSERT_EQ(0, mkdir((m_dir + "/out/sub").c_str(), 0755));
    std::string path = m_dir + "/out/sub/cache.bin";
    std::string windowsPath = m_dir + "\\out\\sub\\cache.bin";
    Varn::MicrocodeCache::Save(windowsPath.c_str());
    EXPECT_EQ(Image({{"00000003", "three"}}), VarnTest::ReadFile(path));
}

TEST_F(MicrocodeCacheTest, SavingReplacesTheFileWhole)
{
    const std::string path = m_dir + "/out/cache.bin";
    WriteFile(path, std::string(1000, 'x'));
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(std::string(4, '\0'), VarnTest::ReadFile(path));
}

TEST_F(MicrocodeCacheTest, SavingWritesANewFileAndRenamesItOverTheOld)
{
    // A reader that has the old cache open (here: a second name of it)
    // keeps reading the old bytes; nothing of the writing stays behind.
    const std::string path = m_dir + "/out/cache.bin";
    WriteFile(path, "old image");
    WriteFile(path + ".driver", "old driver");
    ASSERT_EQ(0, link(path.c_str(), (m_dir + "/out/reader").c_str()));
    ASSERT_EQ(0, link((path + ".driver").c_str(), (m_dir + "/out/reader.driver").c_str()));
    AddEntry(5, "new");
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(Image({{"00000005", "new"}}), VarnTest::ReadFile(path));
    EXPECT_EQ(Varn::MicrocodeCache::GetDriverId(), VarnTest::ReadFile(path + ".driver"));
    EXPECT_EQ("old image", VarnTest::ReadFile(m_dir + "/out/reader"));
    EXPECT_EQ("old driver", VarnTest::ReadFile(m_dir + "/out/reader.driver"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/out"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"cache.bin", "cache.bin.driver", "reader", "reader.driver"}), names);
}

TEST_F(MicrocodeCacheTest, AnImageBeyondSixteenMebibytesIsSavedWhole)
{
    std::string big(17u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 12));
    AddEntry(0x11, big);
    AddEntry(0x22, "small");
    const std::string path = m_dir + "/data/" + CACHE_NAME;
    Varn::MicrocodeCache::Save(path.c_str());
    Index();
    const std::string saved = VarnTest::ReadFile(path);
    EXPECT_EQ(Image({{"00000011", big}, {"00000022", "small"}}).size(), saved.size());

    Varn::MicrocodeCache::Clear();
    EXPECT_TRUE(Ids({0x11, 0x22}).empty());
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ((std::vector<uint32_t>{0x11, 0x22}), Ids({0x11, 0x22}));
    EXPECT_TRUE(EntryBytes(0x11) == big);
    EXPECT_EQ("small", EntryBytes(0x22));
}

TEST_F(MicrocodeCacheTest, ACacheOfAnotherDriverIsIgnored)
{
    AddEntry(4, "mine");
    const std::string path = m_dir + "/data/" + CACHE_NAME;
    Varn::MicrocodeCache::Save(path.c_str());
    Index();
    ASSERT_EQ(Varn::MicrocodeCache::GetDriverId(), VarnTest::ReadFile(path + ".driver"));
    EnableLogs logs(true);

    // The same driver reads it back.
    Varn::MicrocodeCache::Clear();
    Varn::MicrocodeCache::Load(CACHE_NAME);
    EXPECT_EQ(std::vector<uint32_t>{4}, Ids({4}));

    // Another driver string beside the image, or none: the image is not read.
    AddEntry(8, "current");
    struct Case
    {
        const char* what;
        const char* companion; // null: no companion file
    };
    const Case cases[] = {
        {"another vendor", "Other Vendor\n\n\n"},
        {"another version", "\n\n4.6 Mesa 99.0\n"},
        {"no companion", nullptr},
    };
    for (const Case& c : cases)
    {
        if (c.companion != nullptr)
            WriteFile(path + ".driver", c.companion);
        else
            std::remove((path + ".driver").c_str());
        Index();
        const std::string before = VarnTest::LogText();
        Varn::MicrocodeCache::Load(CACHE_NAME);
        EXPECT_EQ((std::vector<std::string>{LOADING, OTHER_DRIVER}), Messages(VarnTest::LogSince(before)))
            << c.what;
        EXPECT_EQ((std::vector<uint32_t>{4, 8}), Ids({4, 8})) << c.what << ": the cache is left alone";
    }
}

TEST_F(MicrocodeCacheTest, ClearEmptiesTheCache)
{
    AddEntry(1, "a");
    AddEntry(2, "b");
    Varn::MicrocodeCache::Clear();
    EXPECT_TRUE(Ids({1, 2}).empty());
    const std::string path = m_dir + "/out/cleared.bin";
    Varn::MicrocodeCache::Save(path.c_str());
    EXPECT_EQ(std::string(4, '\0'), VarnTest::ReadFile(path));
}

// ---------------------------------------------------------------------------
// On a GL render system: Ogre fills the cache with program binaries.

class MicrocodeCacheGlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "needs an X display: run under xvfb-run";
        VarnTest::KeepXServerUp();
        m_dir = VarnTest::MakeTempDir("microcode-gl");
        if (Ogre::LogManager::getSingletonPtr() == nullptr)
        {
            m_log = new Ogre::LogManager();
            m_log->createLog("microcode-cache-test.log", true, false, true);
        }
        StartOgre();
    }

    void TearDown() override
    {
        StopOgre();
        delete m_log;
    }

    void StartOgre()
    {
        m_root = new Ogre::Root("", "", "");
        m_root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/RenderSystem_GL3Plus");
        m_root->setRenderSystem(m_root->getRenderSystemByName("OpenGL 3+ Rendering Subsystem"));
        m_root->initialise(false);
        Ogre::NameValuePairList params{{"vsync", "false"}};
        m_window =
            Varn::RenderTargetRegistry::Get().CreateWindow(*m_root, "microcode", 64, 64, false, &params);
        m_scene = m_root->createSceneManager();
        Ogre::Camera* camera = m_scene->createCamera("camera");
        camera->setNearClipDistance(0.1f);
        m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        m_window->addViewport(camera)->setBackgroundColour(Ogre::ColourValue(0, 0, 1));
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(m_dir, "FileSystem", "General");
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();

        m_quad = m_scene->createManualObject();
        m_quad->begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST, "General");
        m_quad->position(-1, -1, 0);
        m_quad->position(1, -1, 0);
        m_quad->position(1, 1, 0);
        m_quad->position(-1, 1, 0);
        m_quad->quad(0, 1, 2, 3);
        m_quad->end();
        m_quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        m_scene->getRootSceneNode()->attachObject(m_quad);
    }

    void StopOgre()
    {
        Varn::RenderTargetRegistry::Get().DestroyRoot(m_root);
        m_root = nullptr;
    }

    // Draws the window full in one flat colour with a GLSL program pair of
    // the name; the centre pixel's red.
    uint8_t DrawFlat(const std::string& name, const char* colour)
    {
        auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
        Ogre::HighLevelGpuProgramPtr vertex =
            programs.createProgram(name + "/VS", "General", "glsl", Ogre::GPT_VERTEX_PROGRAM);
        vertex->setSource("#version 330 core\nin vec4 vertex;\n"
                          "void main() { gl_Position = vec4(vertex.xy, 0.0, 1.0); }\n");
        Ogre::HighLevelGpuProgramPtr fragment =
            programs.createProgram(name + "/FS", "General", "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
        fragment->setSource(std::string("#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(") +
                            colour + "); }\n");
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setDepthCheckEnabled(false);
        pass->setVertexProgram(name + "/VS");
        pass->setFragmentProgram(name + "/FS");
        m_quad->setMaterialName(0, name, "General");
        if (!m_root->renderOneFrame())
            ADD_FAILURE() << "no frame";

        uint8_t rgba[4] = {};
        Ogre::PixelBox target(1, 1, 1, Ogre::PF_BYTE_RGBA, rgba);
        m_window->copyContentsToMemory(Ogre::Box(32, 32, 33, 33), target);
        return rgba[0];
    }

    // The names of a saved image, read back as ids.
    static std::vector<Ogre::uint32> SavedIds(const std::string& image)
    {
        std::vector<Ogre::uint32> ids;
        size_t at = 4;
        while (at + 4 <= image.size())
        {
            const uint32_t nameLength = static_cast<uint8_t>(image[at]);
            ids.push_back(
                static_cast<Ogre::uint32>(std::stoul(image.substr(at + 4, nameLength), nullptr, 16)));
            at += 4 + nameLength;
            uint32_t size = 0;
            for (int i = 3; i >= 0; --i)
                size = (size << 8) | static_cast<uint8_t>(image[at + static_cast<size_t>(i)]);
            at += 4 + size;
        }
        return ids;
    }

    Ogre::LogManager* m_log = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    Ogre::ManualObject* m_quad = nullptr;
    std::string m_dir;
};

TEST_F(MicrocodeCacheGlTest, CompiledProgramsRoundTripThroughTheCacheFile)
{
    if (!Ogre::GpuProgramManager::canGetCompiledShaderBuffer())
        GTEST_SKIP() << "the GL driver hands out no program binaries (Mesa's shader cache is off)";

    // The driver names itself.
    const std::string driver = Varn::MicrocodeCache::GetDriverId();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(nullptr, renderer);
    EXPECT_NE(std::string::npos, driver.find(std::string("\n") + renderer + "\n")) << driver;
    EXPECT_EQ(3, std::count(driver.begin(), driver.end(), '\n'));
    EXPECT_LT(3u, driver.size());

    Programs().setSaveMicrocodesToCache(true);
    EXPECT_EQ(255, DrawFlat("Cache/Red", "1.0, 0.0, 0.0, 1.0"));
    EXPECT_EQ(0, DrawFlat("Cache/Black", "0.0, 0.0, 0.0, 1.0"));

    const std::string path = m_dir + "/microcode_cache.bin";
    Varn::MicrocodeCache::Save(path.c_str());
    const std::string saved = VarnTest::ReadFile(path);
    const std::vector<Ogre::uint32> ids = SavedIds(saved);
    ASSERT_EQ(2u, ids.size()) << "one linked program per material";
    EXPECT_EQ(driver, VarnTest::ReadFile(path + ".driver"));

    Varn::MicrocodeCache::Clear();
    for (Ogre::uint32 id : ids)
        EXPECT_FALSE(Programs().isMicrocodeAvailableInCache(id));
    // The group lists the new files once their location is added again.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(m_dir, "General");
    groups.addResourceLocation(m_dir, "FileSystem", "General");
    Varn::MicrocodeCache::Load("microcode_cache.bin");
    for (Ogre::uint32 id : ids)
        EXPECT_TRUE(Programs().isMicrocodeAvailableInCache(id));
    const std::string again = m_dir + "/again.bin";
    Varn::MicrocodeCache::Save(again.c_str());
    EXPECT_TRUE(VarnTest::ReadFile(again) == saved) << "byte for byte";

    // A new start under the same driver links the programs from the loaded
    // binaries and draws as before.
    StopOgre();
    StartOgre();
    Varn::MicrocodeCache::Load("microcode_cache.bin");
    Programs().setSaveMicrocodesToCache(true);
    EXPECT_EQ(255, DrawFlat("Cache/Red", "1.0, 0.0, 0.0, 1.0"));
    EXPECT_EQ(0, DrawFlat("Cache/Black", "0.0, 0.0, 0.0, 1.0"));
    EXPECT_FALSE(Programs().isCacheDirty()) << "nothing had to be compiled anew";
}
} // namespace
