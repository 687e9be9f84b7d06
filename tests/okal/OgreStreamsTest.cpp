// The engine file system over Ogre's resource groups: its own group first,
// then any other; a missing file is null and, while logs are on, one line.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/ogre/sound/FileSystemOgre.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace
{
using Varn::IntrusivePtr;
using Varn::SeekableStream;

std::string ReadAll(const IntrusivePtr<SeekableStream>& stream)
{
    if (!stream)
        return "<none>";
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    text.resize(static_cast<size_t>(stream->Read(&text[0], static_cast<int32_t>(text.size()))));
    return text;
}

class FileSystemOgreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string general = VarnTest::MakeTempDir("fs_general");
        const std::string sounds = VarnTest::MakeTempDir("fs_sounds");
        std::ofstream(general + "/music.ogg") << "general music";
        std::ofstream(general + "/both.wav") << "general copy";
        std::ofstream(sounds + "/click.wav") << "sounds click";
        std::ofstream(sounds + "/both.wav") << "sounds copy";
        Mount(general, "General");
        Mount(sounds, "Sounds");
    }
    void TearDown() override { Varn::enable_logs = true; }

    static void Mount(const std::string& dir, const char* group)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(group))
            groups.createResourceGroup(group);
        groups.addResourceLocation(dir, "FileSystem", group);
        groups.initialiseResourceGroup(group);
    }

    VarnTest::HeadlessOgre m_ogre;
};

TEST_F(FileSystemOgreTest, OwnGroupFirstThenAnyOther)
{
    struct Case
    {
        const char* group;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "music.ogg", "general music"},
        {"General", "click.wav", "sounds click"},
        {"Sounds", "music.ogg", "general music"},
        {"General", "both.wav", "general copy"},
        {"Sounds", "both.wav", "sounds copy"},
        // A group that does not exist leaves the others to search.
        {"Nowhere", "click.wav", "sounds click"},
    };
    for (const Case& c : cases)
    {
        Varn::FileSystemOgre files(c.group);
        EXPECT_EQ(c.expected, ReadAll(files.Open(c.name))) << c.group << " " << c.name;
    }

    // The engine stream shares the Ogre stream and seeks within it.
    IntrusivePtr<Varn::FileSystemAbstract> files(new Varn::FileSystemOgre("General"));
    IntrusivePtr<SeekableStream> stream = files->Open("music.ogg");
    ASSERT_NE(nullptr, dynamic_cast<Varn::OgreDataStream*>(stream.get()));
    EXPECT_EQ(9, stream->Seek(-4, 2));
    char tail[8] = {};
    EXPECT_EQ(4, stream->Read(tail, 8));
    EXPECT_EQ("usic", std::string(tail));
}

TEST_F(FileSystemOgreTest, MissingFileIsNullAndLoggedOnlyWhileLogsAreOn)
{
    Varn::FileSystemOgre files("General");

    Varn::enable_logs = false;
    std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, files.Open("missing.wav").get());
    EXPECT_EQ(nullptr, files.Open("").get());
    EXPECT_EQ("", VarnTest::LogSince(before));

    Varn::enable_logs = true;
    before = VarnTest::LogText();
    EXPECT_EQ(nullptr, files.Open("missing.wav").get());
    const std::string logged = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, logged.find(": okal/varn/ogre/sound/FileSystemOgre:")) << logged;
    EXPECT_NE(std::string::npos, logged.find(" - Can not open file: missing.wav\n")) << logged;
    // One line, and nothing of Ogre's besides.
    EXPECT_EQ(1, std::count(logged.begin(), logged.end(), '\n')) << logged;
}

TEST(FileSystemOgreWithoutOgreTest, NoResourceGroupsOpenNothing)
{
    ASSERT_EQ(nullptr, Ogre::ResourceGroupManager::getSingletonPtr());
    Varn::FileSystemOgre files("General");
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, files.Open("music.ogg").get());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Can not open file: music.ogg"));
}
} // namespace
