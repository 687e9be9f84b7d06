// Downloadable content and workshop items mounted as groups of their own:
// their names and lists, queues filled from other threads, and what another
// player's directory may not do (reach outside through a link or "..", hand
// over an oversized file, replace a file of the game, add a framework script).
#include <gtest/gtest.h>

#include "tarvik/app/Vfs.h"

#include "varn/app/config/Config.h"
#include "varn/ogre/ContentArchive.h"
#include "varn/ogre/OgreFastZip.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include <OgreArchiveManager.h>
#include <OgreResourceGroupManager.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Tarvik::Vfs;

using VarnTest::WriteFile;

std::string Text(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

// The number of a group name such as "dlc_12".
int Number(const std::string& group)
{
    return std::stoi(group.substr(group.rfind('_') + 1));
}

class LateContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        m_dir = VarnTest::MakeTempDir("late_content");
        m_ogre.reset(new VarnTest::HeadlessOgre());
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_zipFactory);
        m_vfs = Varn::IntrusivePtr<Vfs>(new Vfs(&m_ogre->GetRoot()));
        // The game's own data.
        WriteFile(m_dir + "/app/data/scripts/game/shared.lua", "-- the game's");
        WriteFile(m_dir + "/app/data_startup/gui/intro.gui", "intro");
        m_vfs->MountArchives((m_dir + "/app").c_str());
        m_vfs->MountData((m_dir + "/app").c_str());
    }
    void TearDown() override
    {
        m_vfs = nullptr;
        m_ogre.reset();
        m_config->Clear();
        m_config = nullptr;
    }

    // The groups mounted after the game's own two.
    std::vector<std::string> LateGroups() const
    {
        std::vector<std::string> names;
        for (const Varn::UtfString& name : m_vfs->GetMountedGroups())
            if (name != "startup" && name != "General")
                names.push_back(Text(name));
        return names;
    }

    static std::string Open(const std::string& group, const char* name)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceExists(group, name))
            return "<none>";
        Ogre::DataStreamPtr stream = groups.openResource(name, group, nullptr, false);
        return stream ? stream->getAsString() : std::string("<none>");
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    std::string m_dir;
    Varn::OgreFastZipArchiveFactory m_zipFactory;
    std::unique_ptr<VarnTest::HeadlessOgre> m_ogre;
    Varn::IntrusivePtr<Vfs> m_vfs;
};

TEST_F(LateContentTest, EachContentItemIsAGroupAndItsPacksOverrideItsFiles)
{
    const std::string first = m_dir + "/dlc/one";
    WriteFile(first + "/level.txt", "loose");
    WriteFile(first + "/only.txt", "one");
    ASSERT_TRUE(VarnTest::WriteZip(first + "/packs/x.zip", {{"level.txt", "from x"}}));
    ASSERT_TRUE(VarnTest::WriteZip(first + "/packs/a.zip", {{"level.txt", "from a"}}));
    ASSERT_TRUE(VarnTest::WriteZip(first + "/packs/sub/z.zip", {{"level.txt", "from a subdirectory"}}));
    WriteFile(m_dir + "/dlc/two/only.txt", "two");
    WriteFile(m_dir + "/dlc/three/only.txt", "three");
    for (const char* name : {"one", "two", "three"})
        m_vfs->QueueDlcDirectory((m_dir + "/dlc/" + name).c_str());
    m_vfs->MountPendingDlc();

    const std::vector<std::string> groups = LateGroups();
    ASSERT_EQ(3u, groups.size());
    const int n = Number(groups[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("dlc_" + std::to_string(n + i), groups[i]);
    EXPECT_EQ("ContentFileSystem:" + first + ",FastZip:" + first + "/packs/a.zip,FastZip:" + first +
                  "/packs/x.zip,",
              Text(m_vfs->GetLocationList(groups[0].c_str())));
    EXPECT_EQ("from x", Open(groups[0], "level.txt"));
    EXPECT_EQ("one", Open(groups[0], "only.txt"));
    EXPECT_EQ("two", Open(groups[1], "only.txt"));
    EXPECT_EQ("three", Open(groups[2], "only.txt"));

    // Nothing pending: no group, no number used.
    m_vfs->MountPendingDlc();
    m_vfs->MountPendingWorkshopItems();
    EXPECT_EQ(3u, LateGroups().size());
    m_vfs->QueueDlcDirectory((m_dir + "/dlc/two").c_str());
    m_vfs->MountPendingDlc();
    EXPECT_EQ("dlc_" + std::to_string(n + 3), LateGroups().back());
}

TEST_F(LateContentTest, WorkshopItemsQueuedTogetherAreOneGroupWithoutPacks)
{
    for (const char* name : {"a", "b", "c"})
    {
        WriteFile(m_dir + "/workshop/" + name + "/maps/custom/scenario.txt", name);
        WriteFile(m_dir + "/workshop/" + name + "/" + name + ".txt", name);
        m_vfs->QueueWorkshopDirectory((m_dir + "/workshop/" + name).c_str());
    }
    ASSERT_TRUE(VarnTest::WriteZip(m_dir + "/workshop/a/packs/p.zip", {{"packed.txt", "packed"}}));
    m_vfs->MountPendingWorkshopItems();
    const std::vector<std::string> groups = LateGroups();
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(0u, groups[0].rfind("workshop_", 0));
    const std::string w = m_dir + "/workshop/";
    EXPECT_EQ("ContentFileSystem:" + w + "a,ContentFileSystem:" + w + "b,ContentFileSystem:" + w + "c,",
              Text(m_vfs->GetLocationList(groups[0].c_str())));
    EXPECT_EQ("c", Open(groups[0], "maps/custom/scenario.txt"));
    EXPECT_EQ("a", Open(groups[0], "a.txt"));
    EXPECT_EQ("<none>", Open(groups[0], "packed.txt"));

    const int n = Number(groups[0]);
    m_vfs->MountPendingWorkshopItems();
    m_vfs->QueueWorkshopDirectory((m_dir + "/workshop/a").c_str());
    m_vfs->MountPendingWorkshopItems();
    EXPECT_EQ("workshop_" + std::to_string(n + 1), LateGroups().back());
}

TEST_F(LateContentTest, DirectoriesQueuedFromAnotherThreadDuringMountsAreEachMountedOnce)
{
    constexpr int COUNT = 40;
    for (int i = 0; i < COUNT; ++i)
        WriteFile(m_dir + "/items/" + std::to_string(i) + "/file.txt", std::to_string(i));
    std::atomic<bool> done(false);
    std::thread platform(
        [&]()
        {
            for (int i = 0; i < COUNT; ++i)
            {
                const std::string item = m_dir + "/items/" + std::to_string(i);
                if (i % 2 == 0)
                    m_vfs->QueueDlcDirectory(item.c_str());
                else
                    m_vfs->QueueWorkshopDirectory(item.c_str());
                std::this_thread::yield();
            }
            done = true;
        });
    while (!done)
    {
        m_vfs->MountPendingWorkshopItems();
        m_vfs->MountPendingDlc();
    }
    platform.join();
    m_vfs->MountPendingWorkshopItems();
    m_vfs->MountPendingDlc();

    std::string lists;
    int dlcGroups = 0;
    for (const std::string& group : LateGroups())
    {
        lists += Text(m_vfs->GetLocationList(group.c_str()));
        dlcGroups += group.rfind("dlc_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(COUNT / 2, dlcGroups);
    for (int i = 0; i < COUNT; ++i)
    {
        const std::string entry = "ContentFileSystem:" + m_dir + "/items/" + std::to_string(i) + ",";
        const size_t at = lists.find(entry);
        EXPECT_NE(std::string::npos, at) << i;
        EXPECT_EQ(std::string::npos, lists.find(entry, at + 1)) << i;
    }
}

TEST_F(LateContentTest, AnotherPlayersDirectoryIsRefusedWhatReachesBeyondIt)
{
    m_config->Set(Vfs::MAX_CONTENT_FILE_SIZE_KEY, "10");
    const std::string outside = m_dir + "/outside";
    WriteFile(outside + "/secret.txt", "secret");
    const std::string item = m_dir + "/workshop/evil";
    WriteFile(item + "/ok.txt", "ten bytes!");
    WriteFile(item + "/big.txt", "eleven byte");
    WriteFile(item + "/scripts/game/shared.lua", "-- mine");
    WriteFile(item + "/scripts/game/framework/boot.lua", "-- boot");
    WriteFile(item + "/scripts/own.lua", "-- own");
    ASSERT_EQ(0, symlink((outside + "/secret.txt").c_str(), (item + "/link.txt").c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), (item + "/linked").c_str()));
    const std::string before = VarnTest::LogText();
    m_vfs->QueueWorkshopDirectory(item.c_str());
    m_vfs->MountPendingWorkshopItems();
    const std::string group = LateGroups().back();
    const std::string log = VarnTest::LogSince(before);

    EXPECT_EQ("ten bytes!", Open(group, "ok.txt"));
    EXPECT_EQ("-- own", Open(group, "scripts/own.lua"));
    struct Case
    {
        const char* name;
        const char* logged; // the refusal's reason
    };
    for (const Case& c :
         {Case{"big.txt", "(too large)"}, Case{"link.txt", "(a link)"}, Case{"linked/secret.txt", "(a link)"},
          Case{"scripts/game/shared.lua", "(replaces a file of the group General)"},
          Case{"scripts/game/framework/boot.lua", "(a framework script)"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("<none>", Open(group, c.name));
        EXPECT_NE(std::string::npos, log.find(c.logged));
    }
    // The game's own file is untouched.
    EXPECT_EQ("-- the game's", Open("General", "scripts/game/shared.lua"));

    // Names that leave the directory are refused by the archive itself.
    Varn::ContentPolicy policy;
    policy.m_maxFileSize = 100;
    Varn::ContentArchive archive(item + "/scripts", policy);
    archive.load();
    EXPECT_TRUE(archive.open("own.lua") != nullptr);
    for (const char* name : {"../ok.txt", "/etc/passwd", "game/../own.lua", "./own.lua", "game//shared.lua"})
    {
        EXPECT_FALSE(archive.exists(name)) << name;
        EXPECT_TRUE(archive.open(name) == nullptr) << name;
    }
    // A file swapped for a link after the listing is not followed either.
    ASSERT_EQ(0, unlink((item + "/scripts/own.lua").c_str()));
    ASSERT_EQ(0, symlink((outside + "/secret.txt").c_str(), (item + "/scripts/own.lua").c_str()));
    EXPECT_TRUE(archive.open("own.lua") == nullptr);

    // Downloadable content keeps the size and link limits, and may not reach
    // outside through a linked packs directory either.
    const std::string content = m_dir + "/dlc/linked";
    WriteFile(content + "/big.txt", "eleven byte");
    ASSERT_EQ(0, symlink(outside.c_str(), (content + "/packs").c_str()));
    ASSERT_TRUE(VarnTest::WriteZip(outside + "/p.zip", {{"packed.txt", "packed"}}));
    m_vfs->QueueDlcDirectory(content.c_str());
    m_vfs->MountPendingDlc();
    const std::string dlc = LateGroups().back();
    EXPECT_EQ("ContentFileSystem:" + content + ",", Text(m_vfs->GetLocationList(dlc.c_str())));
    EXPECT_EQ("<none>", Open(dlc, "big.txt"));
    EXPECT_EQ("<none>", Open(dlc, "packed.txt"));
}
} // namespace
