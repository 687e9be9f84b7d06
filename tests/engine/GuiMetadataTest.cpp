// labels: unit
// The GUI metadata file as start-up reads it: from the start-up group only,
// unless switched off, with the sizes of its well-formed top-level entries.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiMetaCache.h"

#include <OgreResourceGroupManager.h>

#include <string>

namespace
{
using Varn::GuiMetaCache;

class GuiMetadataTest : public testing::Test
{
protected:
    GuiMetadataTest() : m_config(Varn::Config::Acquire()), m_logs(Varn::enable_logs)
    {
        Mount("startup", "a=256x64\nb=256\nc=1x2x3\nd.e=4x4\nf = 32x16\n");
        Mount("Other", "g=8x8\n");
        Mount("Empty", "");
        Varn::enable_logs = true;
    }
    ~GuiMetadataTest() override
    {
        for (const char* group : {"startup", "Other", "Empty"})
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(group);
        Varn::Config::Release();
        Varn::enable_logs = m_logs;
    }

    // A group of a folder of its own; "" puts no metadata file there.
    static void Mount(const char* group, const std::string& text)
    {
        const std::string dir = VarnTest::MakeTempDir(group);
        if (!text.empty())
            VarnTest::WriteFile(dir + "/materials/scripts/gui_metadata.ini", text);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(group))
            groups.createResourceGroup(group);
        groups.addResourceLocation(dir, "FileSystem", group, true);
        groups.initialiseResourceGroup(group);
    }

    static bool Cached(const GuiMetaCache& cache, const char* material, float width, float height)
    {
        Varn::Math::Vector2<float> size;
        return cache.Find(Varn::IdString(Varn::HashString(material)), size) && size.x == width &&
               size.y == height;
    }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::Config> m_config;
    bool m_logs;
};

TEST_F(GuiMetadataTest, TheStartupGroupsFileFillsTheCache)
{
    GuiMetaCache cache;
    const std::string before = VarnTest::LogText();
    ASSERT_TRUE(Varn::LoadGuiMetadataFile(cache, "startup"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Using GUI metadata cache..."));

    EXPECT_TRUE(Cached(cache, "a", 256, 64));
    EXPECT_TRUE(Cached(cache, "f", 32, 16)) << "blanks around \"=\" are not part of key or value";
    Varn::Math::Vector2<float> size;
    // One number, three numbers, a nested key: nothing cached.
    for (const char* absent : {"b", "c", "d", "d.e", "e"})
        EXPECT_FALSE(cache.Find(Varn::IdString(Varn::HashString(absent)), size)) << absent;
    EXPECT_FALSE(Cached(cache, "g", 8, 8)) << "another group's file is not read";
}

TEST_F(GuiMetadataTest, NoFileOrTheSwitchOffReadsNothing)
{
    GuiMetaCache cache;
    EXPECT_FALSE(Varn::LoadGuiMetadataFile(cache, "Empty"));
    EXPECT_FALSE(Varn::LoadGuiMetadataFile(cache, "NoSuchGroup"));
    m_config->Set("gui_metadata", "0");
    EXPECT_FALSE(Varn::LoadGuiMetadataFile(cache, "startup"));
    EXPECT_FALSE(Cached(cache, "a", 256, 64));
    m_config->Set("gui_metadata", "1");
    EXPECT_TRUE(Varn::LoadGuiMetadataFile(cache, "startup"));
    EXPECT_TRUE(Cached(cache, "a", 256, 64));
}
} // namespace
