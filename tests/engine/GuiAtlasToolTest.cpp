// labels: unit
// The GUI atlas tool: the atlas, cell materials and metadata file in data/
// are what the tool makes from their text file, the metadata file loads into
// the cache, and broken atlas texts are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <string>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiMetaCache.h"

namespace
{
using namespace Varn;

const std::string ROOT = std::string(VARN_TEST_DATA_DIR) + "/../..";

int RunTool(const std::string& arguments, std::string* output)
{
    const int status =
        VarnTest::RunCommand("python3 " + ROOT + "/tools/make_gui_atlas.py " + arguments + " 2>&1", output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GuiAtlasTool, DataIsUpToDateAndItsMetadataLoads)
{
    std::string output;
    EXPECT_EQ(RunTool(ROOT + "/data/data/materials/gui_atlas.txt --check", &output), 0) << output;

    const std::string text =
        VarnTest::ReadFile(ROOT + "/data/data_startup/materials/scripts/gui_metadata.ini");
    ASSERT_FALSE(text.empty());
    MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    GuiMetaCache cache;
    const std::string before = VarnTest::LogText();
    cache.Load(stream);
    EXPECT_EQ(VarnTest::LogSince(before), ""); // every line is an entry
    Math::Vector2<float> size;
    ASSERT_TRUE(cache.Find(IdString("gui/default"), size));
    EXPECT_EQ(size.x, 64.0f);
    EXPECT_EQ(size.y, 32.0f);
    ASSERT_TRUE(cache.Find(IdString("gui/menu/logo"), size));
    EXPECT_EQ(size.x, 192.0f);
    // A material outside the atlas, listed by its size line.
    ASSERT_TRUE(cache.Find(IdString("hud/crosshair_blue"), size));
    EXPECT_EQ(size.x, 32.0f);
    // The HUD's other images, listed by their material files: each at its
    // texture's size.
    struct Listed
    {
        const char* material;
        float width;
        float height;
    } const listed[] = {
        {"hud/keys/key_32", 32.0f, 32.0f},
        {"hud/minimaps/story_default", 256.0f, 256.0f},
        {"hud/bars/money_bar_bars_4x4", 384.0f, 60.0f},
    };
    for (const Listed& entry : listed)
    {
        ASSERT_TRUE(cache.Find(IdString(entry.material), size)) << entry.material;
        EXPECT_EQ(size.x, entry.width) << entry.material;
        EXPECT_EQ(size.y, entry.height) << entry.material;
    }
}

TEST(GuiAtlasTool, RefusesBrokenAtlasTexts)
{
    const std::string dir = VarnTest::MakeTempDir("atlas");
    struct Case
    {
        const char* line;
        const char* message;
    } const cases[] = {
        {"cell a 0 0 300 10 solid 1,2,3", "does not fit"},
        {"cell a 0 0 10 10 solid 1,2,3\ncell b 5 5 10 10 solid 1,2,3", "overlap"},
        {"cell a 0 0 10 10 stripes 1,2,3 4,5,6", "unknown fill"},
        {"cell a 0 0 10 10 solid 1,2,300", "outside 0-255"},
        {"cell a.b 0 0 10 10 solid 1,2,3", "cannot be a metadata key"},
        {"cell a 0 0 10 10 checker 1,2,3", "takes two colours"},
        {"size a 10 0", "must be positive"},
        {"size a 10 10\ncell a 0 0 10 10 solid 1,2,3", "listed twice"},
        {"sizes_of missing.material", "No such file"},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir + "/atlas.txt";
        std::ofstream(path) << "atlas a.png 64 64\nmaterial a.material\nmetadata a.ini\n" << c.line << "\n";
        std::string output;
        EXPECT_EQ(RunTool(path, &output), 2) << c.line;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_TRUE(VarnTest::ReadFile(dir + "/a.ini").empty()) << c.line;
    }
}
} // namespace
