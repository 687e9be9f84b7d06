// The game's file system on a temporary application directory: the location
// lists of every load order and variant, which files are packs and in which
// order they override each other, and real Ogre groups mounted from them.
#include <gtest/gtest.h>

#include "tarvik/app/Vfs.h"

#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/gui/GuiManager.h"
#include "varn/ogre/OgreFastZip.h"
#include "varn/physics/Physics.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <OgreArchiveManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptLoader.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Tarvik::Vfs;

void WriteFile(const std::string& path, const std::string& text)
{
    VarnTest::RunCommand("mkdir -p '" + path.substr(0, path.rfind('/')) + "'", nullptr);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A zip of the given files (name, text) at path.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string staging = VarnTest::MakeTempDir("vfs_zip");
    std::string names;
    for (const auto& file : files)
    {
        WriteFile(staging + "/" + file.first, file.second);
        names += " '" + file.first + "'";
    }
    VarnTest::RunCommand("mkdir -p '" + path.substr(0, path.rfind('/')) + "'", nullptr);
    std::string output;
    const int status =
        VarnTest::RunCommand("cd '" + staging + "' && zip -q -X '" + path + "'" + names, &output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

std::string Text(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

class VfsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        m_app = VarnTest::MakeTempDir("vfs_app");
    }
    void TearDown() override
    {
        m_config->Clear();
        m_config = nullptr;
    }

    std::string List(Vfs::LoadOrder order, const char* directory, const char* mount) const
    {
        Varn::UtfString list;
        Vfs::BuildLocationList(list, order, directory, m_app.c_str(), mount);
        return Text(list);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    std::string m_app;
};

TEST_F(VfsTest, LoadOrderTextsAndTheirLists)
{
    WriteZip(m_app + "/packs/a.zip", {{"x.txt", "a"}});
    const std::string dirs = "FileSystem:" + m_app + "/data,FileSystem:" + m_app + "/data_win32,";
    const std::string packs = "FastZip:" + m_app + "/packs/a.zip,";
    struct Case
    {
        const char* text; // null: the key unset
        bool valid;
        Vfs::LoadOrder order;
        std::string list;
    };
    const Case cases[] = {
        {nullptr, true, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"pak,dir", true, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"dir,pak", true, Vfs::LoadOrder::DIR_PAK, dirs + packs},
        {"dir", true, Vfs::LoadOrder::DIR, dirs},
        {"pak", true, Vfs::LoadOrder::PAK, packs},
        // Anything else is logged and the default order is used, so the game
        // never goes without its data.
        {"pak,pak", false, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"Dir", false, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"", false, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"pak,,dir", false, Vfs::LoadOrder::PAK_DIR, packs + dirs},
        {"pak,dir,pak", false, Vfs::LoadOrder::PAK_DIR, packs + dirs},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "<unset>");
        m_config->Clear();
        if (c.text != nullptr)
            m_config->Set("load_order", c.text);
        const std::string before = VarnTest::LogText();
        Vfs::LoadOrder order = Vfs::LoadOrder::PAK;
        EXPECT_EQ(c.valid, Vfs::ReadLoadOrder(order));
        EXPECT_EQ(c.order, order);
        EXPECT_EQ(!c.valid, VarnTest::LogSince(before).find("is not valid") != std::string::npos);

        Vfs vfs(nullptr);
        EXPECT_EQ(c.valid, vfs.MountData(m_app.c_str()));
        EXPECT_EQ(c.list, Text(vfs.GetLocationList("General")));
    }
}

TEST_F(VfsTest, VariantAndPlatformDirectoriesFollowTheGenericOne)
{
    const std::string a = m_app + "/";
    EXPECT_EQ("FileSystem:" + a + "data,FileSystem:" + a + "data_win32,",
              List(Vfs::LoadOrder::DIR, "data", ""));
    m_config->Set("variant", "hd");
    EXPECT_EQ("FileSystem:" + a + "data,FileSystem:" + a + "data_hd,FileSystem:" + a +
                  "data_win32,FileSystem:" + a + "data_win32_hd,",
              List(Vfs::LoadOrder::DIR, "data", ""));
}

TEST_F(VfsTest, PacksAreFilteredAndSortedByBytes)
{
    for (const char* name :
         {"b.zip", "a.zip", "a_patch.zip", "x_ps4.zip", "y_xbone.zip", "z_winRT.zip", "w_win32_ps4.zip"})
        WriteZip(m_app + "/packs/startup/" + name, {{"x.txt", name}});
    for (const char* name : {"notes.zip.txt", "a.zip.off", "readme.txt", "zip"})
        WriteFile(m_app + "/packs/startup/" + name, name);
    WriteZip(m_app + "/packs/startup/sub/c.zip", {{"x.txt", "c"}});
    const std::string p = "FastZip:" + m_app + "/packs/startup/";
    EXPECT_EQ(p + "a.zip," + p + "a_patch.zip," + p + "b.zip," + p + "w_win32_ps4.zip,",
              List(Vfs::LoadOrder::PAK, "data_startup", "startup"));
    // Nothing of the packs directory itself is a pack of the unnamed mount.
    EXPECT_EQ("", List(Vfs::LoadOrder::PAK, "data", ""));
}

TEST_F(VfsTest, PackFilter)
{
    const struct
    {
        const char* name;
        bool pack;
    } cases[] = {
        {"a.zip", true},        {"a_win32.zip", true},     {"a_ps4.zip", false},     {"a_xbone.zip", false},
        {"a_winRT.zip", false}, {"a_win32_ps4.zip", true}, {"notes.zip.txt", false}, {"a.zip.off", false},
        {".zip", false},        {"a.ZIP", false},          {"azip", false},          {"a.xzip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pack, Vfs::IsPackForPlatform(c.name, ".zip")) << c.name;
    Varn::UtfString type;
    Varn::UtfString extension;
    Vfs::GetPackArchiveType(type, extension);
    EXPECT_EQ("FastZip", Text(type));
    EXPECT_EQ(".zip", Text(extension));
}

TEST_F(VfsTest, StartupListIsTheEngineListThenTheStartupList)
{
    WriteZip(m_app + "/packs/engine/e.zip", {{"x.txt", "e"}});
    WriteZip(m_app + "/packs/startup/s.zip", {{"x.txt", "s"}});
    WriteFile(m_app + "/data_startup/version.txt", "7\n");
    m_config->Set("load_order", "dir,pak");
    Vfs vfs(nullptr);
    EXPECT_TRUE(vfs.MountArchives(m_app.c_str()));
    const std::string a = m_app + "/";
    EXPECT_EQ("FileSystem:" + a + "data_engine,FileSystem:" + a + "data_engine_win32,FastZip:" + a +
                  "packs/engine/e.zip,,FileSystem:" + a + "data_startup,FileSystem:" + a +
                  "data_startup_win32,FastZip:" + a + "packs/startup/s.zip,",
              Text(vfs.GetLocationList("startup")));
    EXPECT_TRUE(vfs.HasData());
    Varn::UtfString version;
    EXPECT_TRUE(vfs.ReadLooseFile("startup", "version.txt", version));
    EXPECT_EQ("7\n", Text(version));
    for (const char* outside : {"../data_startup/version.txt", "/etc/passwd", "", "./version.txt"})
        EXPECT_FALSE(vfs.ReadLooseFile("startup", outside, version)) << outside;

    Vfs empty(nullptr);
    empty.MountArchives((m_app + "/nothing").c_str());
    empty.MountData((m_app + "/nothing").c_str());
    EXPECT_FALSE(empty.HasData());
}

TEST_F(VfsTest, TheSampleEnginePackIsMadeFromTheEngineData)
{
    // The tool makes the same bytes from the same files: the committed pack
    // is what it makes of data/data_engine now.
    const std::string root = VARN_TEST_DATA_DIR "/../..";
    const std::string made = m_app + "/engine.zip";
    std::string output;
    const int status = VarnTest::RunCommand(
        "python3 '" + root + "/tools/make_pack.py' '" + root + "/data/data_engine' '" + made + "'", &output);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_TRUE(VarnTest::ReadFile(made) == VarnTest::ReadFile(root + "/data/packs/engine/engine.zip"))
        << "run tools/make_pack.py data/data_engine data/packs/engine/engine.zip";
}

// Real Ogre groups: which file a name opens.
class VfsOgreTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_ogre.reset(new VarnTest::HeadlessOgre());
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_zipFactory);
    }
    void TearDown() override
    {
        m_ogre.reset();
        VfsTest::TearDown();
    }

    static std::string Open(const char* group, const char* name)
    {
        Ogre::DataStreamPtr stream =
            Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
        return stream ? stream->getAsString() : std::string("<none>");
    }

    Varn::OgreFastZipArchiveFactory m_zipFactory;
    std::unique_ptr<VarnTest::HeadlessOgre> m_ogre;
};

TEST_F(VfsOgreTest, LaterEntriesOverrideEarlierOnes)
{
    WriteFile(m_app + "/data_engine/both.txt", "engine");
    WriteFile(m_app + "/data_engine/engine.txt", "engine only");
    WriteFile(m_app + "/data_startup/both.txt", "startup");
    WriteFile(m_app + "/data_startup_win32/both.txt", "startup win32");
    WriteFile(m_app + "/data/loose.txt", "loose");
    WriteFile(m_app + "/data/sub/deep.txt", "deep");
    WriteZip(m_app + "/packs/a.zip", {{"loose.txt", "pack a"}, {"a.txt", "a"}});
    WriteZip(m_app + "/packs/b.zip", {{"loose.txt", "pack b"}});

    struct Case
    {
        const char* order;
        const char* loose; // what loose.txt reads
    };
    for (const Case& c :
         {Case{"dir,pak", "pack b"}, Case{"pak,dir", "loose"}, Case{"pak", "pack b"}, Case{"dir", "loose"}})
    {
        SCOPED_TRACE(c.order);
        m_ogre.reset();
        m_ogre.reset(new VarnTest::HeadlessOgre());
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_zipFactory);
        m_config->Set("load_order", c.order);
        Varn::IntrusivePtr<Vfs> vfs(new Vfs(&m_ogre->GetRoot()));
        EXPECT_TRUE(vfs->MountArchives(m_app.c_str()));
        bool hooked = false;
        EXPECT_TRUE(vfs->MountData(m_app.c_str(), [&hooked]() { hooked = true; }));
        EXPECT_TRUE(hooked);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        EXPECT_TRUE(groups.isResourceGroupInitialised("startup"));
        EXPECT_TRUE(groups.isResourceGroupInitialised("General"));
        // "startup" has no packs: with packs only, it has nothing.
        const bool packsOnly = std::string(c.order) == "pak";
        EXPECT_EQ(packsOnly ? "<none>" : "startup win32", Open("startup", "both.txt"));
        EXPECT_EQ(packsOnly ? "<none>" : "engine only", Open("startup", "engine.txt"));
        EXPECT_EQ(c.loose, Open("General", "loose.txt"));
        EXPECT_EQ(std::string(c.order) == "dir" ? "<none>" : "a", Open("General", "a.txt"));
        EXPECT_EQ(std::string(c.order) == "pak" ? "<none>" : "deep", Open("General", "sub/deep.txt"));
    }
}

TEST_F(VfsOgreTest, ApplicationDirectoryWithCommaAndColonMounts)
{
    const std::string app = m_app + "/odd,name:here";
    WriteFile(app + "/data/odd.txt", "found");
    WriteZip(app + "/packs/p,q.zip", {{"packed.txt", "packed"}});
    Varn::IntrusivePtr<Vfs> vfs(new Vfs(&m_ogre->GetRoot()));
    EXPECT_TRUE(vfs->MountData(app.c_str()));
    EXPECT_EQ("found", Open("General", "odd.txt"));
    EXPECT_EQ("packed", Open("General", "packed.txt"));
    EXPECT_NE(std::string::npos, Text(vfs->GetLocationList("General")).find("odd\\,name:here/data,"));
}

// A script kind of its own: each line of a "*.idprobe" file names a collision
// group and a navigation cost type, which it asks the ids of while its group
// is initialised, as the data's scripts do.
class IdProbeLoader : public Ogre::ScriptLoader
{
public:
    IdProbeLoader() : m_patterns{"*.idprobe"}
    {
        Ogre::ResourceGroupManager::getSingleton()._registerScriptLoader(this);
    }
    ~IdProbeLoader() override { Ogre::ResourceGroupManager::getSingleton()._unregisterScriptLoader(this); }

    const Ogre::StringVector& getScriptPatterns() const override { return m_patterns; }
    Ogre::Real getLoadingOrder() const override { return 100.0f; }
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& group) override
    {
        std::istringstream lines(stream->getAsString());
        std::string name;
        while (lines >> name)
            m_seen.push_back({group, name, Varn::Physics::GroupIdFromName(name.c_str()),
                              Varn::NavMeshCostIds::GetTypeId(name.c_str())});
    }

    struct Seen
    {
        std::string group;
        std::string name;
        uint32_t collisionGroup;
        uint32_t costType;
    };
    std::vector<Seen> m_seen;

private:
    Ogre::StringVector m_patterns;
};

TEST_F(VfsOgreTest, GameDataScriptsSeeTheFixedGroupAndCostTypeIds)
{
    // Names from the ends of both lists: asked for first, they would take
    // the first free ids.
    WriteFile(m_app + "/data/scripts/probe.idprobe", "trigger_projectile\nchunk\n");
    IdProbeLoader probe;
    Varn::IntrusivePtr<Vfs> vfs(new Vfs(&m_ogre->GetRoot()));
    EXPECT_TRUE(vfs->MountArchives(m_app.c_str()));
    EXPECT_TRUE(vfs->MountData(m_app.c_str()));
    ASSERT_EQ(2u, probe.m_seen.size());
    EXPECT_EQ("General", probe.m_seen[0].group);
    EXPECT_EQ(31u, probe.m_seen[0].collisionGroup);
    EXPECT_EQ(7u, probe.m_seen[1].collisionGroup);
    EXPECT_EQ(11u, probe.m_seen[1].costType);

    // Each list by id.
    std::istringstream groups(
        "nav_blocker road trigger_unit trigger_all ground_unit air_unit wreck chunk "
        "chunk_builder world world_blocker ghost core debris laser_fence rocket shield "
        "destructor water destructible water_unit bullet shield_all boss shield_plasma "
        "hitbox shield_laser fence wreck_unit_ground collectable_debris destructor_idle "
        "trigger_projectile");
    uint32_t id = 0;
    for (std::string name; groups >> name; ++id)
        EXPECT_EQ(name, Text(Varn::Physics::GroupNameFromId(static_cast<uint8_t>(id)))) << id;
    EXPECT_EQ(32u, id);
    std::istringstream costTypes(
        "nav_blocker 0 laser_fence prop_small tree_small prop_medium tree_medium prop_large tree_large tower "
        "destructor chunk");
    id = 0;
    for (std::string name; costTypes >> name; ++id)
        EXPECT_EQ(name, Text(Varn::NavMeshCostIds::GetTypeName(id))) << id;
    EXPECT_EQ(12u, id);
    // The probe's "trigger_projectile" cost type came after the list.
    EXPECT_EQ(12u, probe.m_seen[0].costType);

    // Mounting again (and the names' other users) keeps every id.
    EXPECT_TRUE(vfs->MountData(m_app.c_str()));
    EXPECT_EQ(31u, Varn::Physics::GroupIdFromName("trigger_projectile"));
    EXPECT_EQ(11u, Varn::NavMeshCostIds::GetTypeId("chunk"));
}

// The GUI metadata file of the start-up data fills the GUI manager's cache as
// "startup" mounts; a copy in the game data is never read.
class VfsGuiMetadataTest : public VfsOgreTest
{
protected:
    void SetUp() override
    {
        VfsOgreTest::SetUp();
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        Varn::GuiManager::CreateInstance();
        WriteFile(m_app + "/data_startup/materials/scripts/gui_metadata.ini", "gui/a=256x64\ngui/b=16\n");
        WriteFile(m_app + "/data/materials/scripts/gui_metadata.ini", "gui/a=1x1\ngui/c=8x8\n");
    }
    void TearDown() override
    {
        Varn::GuiManager::DestroyInstance();
        Varn::enable_logs = m_logs;
        VfsOgreTest::TearDown();
    }

    static bool Cached(const char* material, float width, float height)
    {
        Varn::Math::Vector2<float> size;
        return Varn::GuiManager::Instance()->GetMetaCache().Find(Varn::IdString(Varn::HashString(material)),
                                                                 size) &&
               size.x == width && size.y == height;
    }
    static bool Cached(const char* material)
    {
        Varn::Math::Vector2<float> size;
        return Varn::GuiManager::Instance()->GetMetaCache().Find(Varn::IdString(Varn::HashString(material)),
                                                                 size);
    }

    bool m_logs = false;
};

TEST_F(VfsGuiMetadataTest, StartupMountReadsTheStartupFileOnly)
{
    Varn::IntrusivePtr<Vfs> vfs(new Vfs(&m_ogre->GetRoot()));
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(vfs->MountArchives(m_app.c_str()));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("Using GUI metadata cache...")) << log;
    EXPECT_TRUE(Cached("gui/a", 256, 64));
    EXPECT_FALSE(Cached("gui/b")) << "one number is no size";

    EXPECT_TRUE(vfs->MountData(m_app.c_str()));
    EXPECT_TRUE(Cached("gui/a", 256, 64)) << "the game data's copy replaced the start-up sizes";
    EXPECT_FALSE(Cached("gui/c"));
}

TEST_F(VfsGuiMetadataTest, SwitchedOffOrMissingReadsNothing)
{
    struct Case
    {
        const char* setting; // null: the key unset (on)
        bool startupFile;
        bool read;
    };
    for (const Case& c : {Case{"0", true, false}, Case{"2", true, true}, Case{nullptr, false, false}})
    {
        SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "<unset>") +
                     (c.startupFile ? "" : ", no start-up file"));
        m_ogre.reset();
        m_ogre.reset(new VarnTest::HeadlessOgre());
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_zipFactory);
        Varn::GuiManager::DestroyInstance();
        Varn::GuiManager::CreateInstance();
        m_config->Clear();
        if (c.setting != nullptr)
            m_config->Set("gui_metadata", c.setting);
        if (!c.startupFile)
            std::remove((m_app + "/data_startup/materials/scripts/gui_metadata.ini").c_str());
        // A group mounted earlier that holds a copy is no source either.
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("Elsewhere");
        groups.addResourceLocation(m_app + "/data", "FileSystem", "Elsewhere", true);
        groups.initialiseResourceGroup("Elsewhere");

        Varn::IntrusivePtr<Vfs> vfs(new Vfs(&m_ogre->GetRoot()));
        const std::string before = VarnTest::LogText();
        EXPECT_TRUE(vfs->MountArchives(m_app.c_str()));
        EXPECT_TRUE(vfs->MountData(m_app.c_str()));
        EXPECT_EQ(c.read,
                  VarnTest::LogSince(before).find("Using GUI metadata cache...") != std::string::npos);
        EXPECT_EQ(c.read, Cached("gui/a", 256, 64));
        EXPECT_FALSE(Cached("gui/c"));
    }
}
} // namespace
