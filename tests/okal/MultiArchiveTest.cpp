// The multi-archive over a zip file and a directory of the same data: which
// item answers for a name in either search order, how item names are read,
// what listing merges, and items that cannot be mounted.
#include <gtest/gtest.h>

#include "varn/ogre/MultiArchive.h"
#include "varn/ogre/OgreFastZip.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include <OgreArchiveManager.h>
#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The zip side of a data root.
const char ZIP_TYPE[] = "FastZip";

const char DIR_SHARED[] = "shared from the directory";
const char ZIP_SHARED[] = "shared from zip";

using VarnTest::WriteFile;

void SetModifiedTime(const std::string& path, time_t time)
{
    utimbuf times = {time, time};
    ASSERT_EQ(0, utime(path.c_str(), &times)) << path;
}

std::string ReadAll(const Ogre::DataStreamPtr& stream)
{
    return stream ? stream->getAsString() : std::string("<none>");
}

std::vector<std::string> Names(const Ogre::StringVectorPtr& names)
{
    return std::vector<std::string>(names->begin(), names->end());
}

class MultiArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_zipFactory);
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(&m_factory);
        m_root = VarnTest::MakeTempDir("multi_archive");
        m_dir = m_root + "/data";
        m_zip = m_root + "/data.zip";
        ASSERT_EQ(0, mkdir(m_dir.c_str(), 0755));
        WriteFile(m_dir + "/shared.txt", DIR_SHARED);
        WriteFile(m_dir + "/dironly.txt", "directory only");
        SetModifiedTime(m_dir + "/shared.txt", 1000000);

        const std::string packed = m_root + "/packed";
        ASSERT_EQ(0, mkdir(packed.c_str(), 0755));
        WriteFile(packed + "/shared.txt", ZIP_SHARED);
        WriteFile(packed + "/ziponly.txt", "zip only");
        SetModifiedTime(packed + "/shared.txt", 2000000000);
        std::string output;
        const int status = VarnTest::RunCommand(
            "cd '" + packed + "' && zip -q -X ../data.zip shared.txt ziponly.txt", &output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        SetModifiedTime(m_zip, 2000000000);
    }

    // The data root as the game mounts it: the zip file first, the directory
    // over it.
    std::string DataRootName() const { return std::string(ZIP_TYPE) + ":" + m_zip + ",FileSystem:" + m_dir; }

    static Varn::MultiArchive* Mount(const std::string& name)
    {
        return static_cast<Varn::MultiArchive*>(
            Ogre::ArchiveManager::getSingleton().load(name, "Multi", true));
    }

    // Declared first: the root's archive manager destroys the archives it
    // made through the factories, so the factories outlive the root.
    Varn::OgreFastZipArchiveFactory m_zipFactory;
    Varn::BackwardMultiArchiveFactory m_factory;
    VarnTest::HeadlessOgre m_ogre;
    std::string m_root;
    std::string m_dir;
    std::string m_zip;
};

TEST_F(MultiArchiveTest, BackwardFactoryLetsTheLaterItemOverride)
{
    Varn::MultiArchive* multi = Mount(DataRootName());
    ASSERT_NE(nullptr, multi);
    EXPECT_EQ("Multi", multi->getType());
    EXPECT_TRUE(multi->isCaseSensitive());
    // The zip item makes the whole archive read-only.
    EXPECT_TRUE(multi->isReadOnly());

    EXPECT_EQ(DIR_SHARED, ReadAll(multi->open("shared.txt")));
    EXPECT_EQ("zip only", ReadAll(multi->open("ziponly.txt")));
    EXPECT_EQ("directory only", ReadAll(multi->open("dironly.txt")));
    EXPECT_FALSE(multi->open("missing.txt"));
    EXPECT_FALSE(multi->exists("missing.txt"));
    EXPECT_EQ(nullptr, multi->FindArchive("missing.txt"));
    EXPECT_TRUE(multi->exists("ziponly.txt"));

    Ogre::Archive* dir = multi->FindArchive("shared.txt");
    ASSERT_NE(nullptr, dir);
    EXPECT_EQ("FileSystem", dir->getType());
    EXPECT_EQ(ZIP_TYPE, multi->FindArchive("ziponly.txt")->getType());
    EXPECT_EQ(1000000, multi->getModifiedTime("shared.txt"));

    // One record per name, in name order, each the record of the item that
    // answers for the name.
    const Ogre::FileInfoListPtr infos = multi->listFileInfo();
    ASSERT_EQ(3u, infos->size());
    EXPECT_EQ("dironly.txt", (*infos)[0].filename);
    EXPECT_EQ("shared.txt", (*infos)[1].filename);
    EXPECT_EQ("ziponly.txt", (*infos)[2].filename);
    EXPECT_EQ(dir, (*infos)[1].archive);
    EXPECT_EQ(sizeof(DIR_SHARED) - 1, (*infos)[1].uncompressedSize);
    EXPECT_EQ(ZIP_TYPE, (*infos)[2].archive->getType());

    const Ogre::FileInfoListPtr found = multi->findFileInfo("s*");
    ASSERT_EQ(1u, found->size());
    EXPECT_EQ(dir, (*found)[0].archive);
}

TEST_F(MultiArchiveTest, ForwardOrderLetsTheFirstItemAnswer)
{
    Varn::MultiArchive multi(DataRootName(), 0);
    multi.load();
    EXPECT_EQ(ZIP_SHARED, ReadAll(multi.open("shared.txt")));
    EXPECT_EQ("directory only", ReadAll(multi.open("dironly.txt")));
    EXPECT_EQ(ZIP_TYPE, multi.FindArchive("shared.txt")->getType());
    EXPECT_EQ(2000000000, multi.getModifiedTime("shared.txt"));

    const Ogre::FileInfoListPtr infos = multi.listFileInfo();
    ASSERT_EQ(3u, infos->size());
    EXPECT_EQ("shared.txt", (*infos)[1].filename);
    EXPECT_EQ(ZIP_TYPE, (*infos)[1].archive->getType());
    EXPECT_EQ(sizeof(ZIP_SHARED) - 1, (*infos)[1].uncompressedSize);
}

TEST_F(MultiArchiveTest, ListingMergesEveryNameOnceInOrder)
{
    Varn::MultiArchive* multi = Mount(DataRootName());
    const std::vector<std::string> all = {"dironly.txt", "shared.txt", "ziponly.txt"};
    EXPECT_EQ(all, Names(multi->list()));
    const std::vector<std::string> only = {"dironly.txt", "ziponly.txt"};
    EXPECT_EQ(only, Names(multi->find("*only*")));
    EXPECT_TRUE(multi->find("*.dds")->empty());
}

TEST_F(MultiArchiveTest, ItemNamesAndTheirSearchOrder)
{
    const std::string colon = m_root + "/with:colon";
    ASSERT_EQ(0, mkdir(colon.c_str(), 0755));
    WriteFile(colon + "/shared.txt", "shared from the colon directory");
    const std::string twoColons = m_root + "/a:b:c";
    ASSERT_EQ(0, mkdir(twoColons.c_str(), 0755));
    WriteFile(twoColons + "/shared.txt", "two colons");
    const std::string comma = m_root + "/x,FileSystem:here\\y";
    ASSERT_EQ(0, mkdir(comma.c_str(), 0755));
    WriteFile(comma + "/shared.txt", "comma, quoted");
    const std::string zip = std::string(ZIP_TYPE) + ":" + m_zip;
    const std::string dir = "FileSystem:" + m_dir;

    struct Case
    {
        std::string name;
        const char* shared; // what shared.txt reads, "<none>" when no item has it
        bool zipMounted;
    };
    const Case cases[] = {
        {zip + "," + dir, DIR_SHARED, true},
        {dir + "," + zip, ZIP_SHARED, true},
        // A repeated item takes the position of its last occurrence.
        {dir + "," + zip + "," + dir, DIR_SHARED, true},
        {zip + "," + dir + "," + zip, ZIP_SHARED, true},
        // Empty items count for nothing.
        {",," + dir + ",," + zip + ",", ZIP_SHARED, true},
        // A missing zip file is left out; the other items still mount.
        {std::string(ZIP_TYPE) + ":" + m_root + "/missing.zip," + dir, DIR_SHARED, false},
        {dir + "," + std::string(ZIP_TYPE) + ":" + m_root + "/missing.zip", DIR_SHARED, false},
        {"Zip:" + m_root + "/missing.zip," + dir, DIR_SHARED, false},
        // The type ends at the first ":": a path keeps every ":" of its own,
        // and a quoted "," stays in its path.
        {zip + ",FileSystem:" + colon, "shared from the colon directory", true},
        {zip + ",FileSystem:" + Varn::MultiArchive::QuoteItemPath(twoColons), "two colons", true},
        {zip + ",FileSystem:" + Varn::MultiArchive::QuoteItemPath(comma) + ",", "comma, quoted", true},
        {"FileSystem:" + Varn::MultiArchive::QuoteItemPath(comma) + "," + zip, ZIP_SHARED, true},
        {zip + ",FileSystem:" + colon + ":missing", ZIP_SHARED, true},
        // An item without a type names nothing.
        {zip + "," + m_dir, ZIP_SHARED, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::MultiArchive* multi = nullptr;
        try
        {
            multi = Mount(c.name);
        }
        catch (const Ogre::Exception& error)
        {
            ADD_FAILURE() << error.getFullDescription();
            continue;
        }
        EXPECT_EQ(c.shared, ReadAll(multi->open("shared.txt")));
        EXPECT_EQ(c.zipMounted, multi->exists("ziponly.txt"));
    }
}

TEST_F(MultiArchiveTest, TypeWithoutFactoryRaisesTheArchiveManagersException)
{
    Varn::MultiArchive multi("Nowhere:" + m_root + "/x,FileSystem:" + m_dir, 1);
    try
    {
        multi.load();
        ADD_FAILURE() << "no exception";
    }
    catch (const Ogre::Exception& error)
    {
        EXPECT_NE(std::string::npos,
                  error.getDescription().find(
                      "Cannot find an archive factory to deal with archive of type Nowhere"))
            << error.getDescription();
    }
}

TEST_F(MultiArchiveTest, MountedAsResourceLocation)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("MultiData");
    groups.addResourceLocation(DataRootName(), "Multi", "MultiData");
    groups.initialiseResourceGroup("MultiData");
    EXPECT_EQ(DIR_SHARED, ReadAll(groups.openResource("shared.txt", "MultiData", nullptr, false)));
    EXPECT_EQ("zip only", ReadAll(groups.openResource("ziponly.txt", "MultiData", nullptr, false)));
    EXPECT_FALSE(groups.openResource("missing.txt", "MultiData", nullptr, false));
}
} // namespace
