// labels: unit
// The distance-field font tool: the data's "title_df" is what the tool makes
// from DejaVu Sans, its glyphs carry distances (high inside the outline, low
// outside), and bad requests are refused without writing a font.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

namespace
{
const std::string ROOT = std::string(VARN_TEST_DATA_DIR) + "/../..";
const std::string TTF = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The arguments the data's font was made with.
const std::string TITLE_DF_ARGS = "title_df 40 6 32-126,196,214,220,223,228,246,252";

int RunTool(const std::string& arguments, std::string* output)
{
    const int status = VarnTest::RunCommand(
        std::string(VARN_TEST_BINARY_DIR "/make_df_font ") + arguments + " 2>&1", output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DfFontToolTest, TheDataFontIsWhatTheToolMakes)
{
    const std::string out = VarnTest::MakeTempDir("df_font");
    std::string output;
    ASSERT_EQ(RunTool(TTF + " " + out + " " + TITLE_DF_ARGS, &output), 0) << output;
    for (const char* file : {"/title_df.png", "/title_df.fontdef"})
    {
        const std::string made = VarnTest::ReadFile(out + file);
        ASSERT_FALSE(made.empty()) << file;
        EXPECT_TRUE(made == VarnTest::ReadFile(ROOT + "/data/data/materials" + file))
            << file << " differs: run make_df_font <ttf> data/data/materials " << TITLE_DF_ARGS;
    }
    const std::string script = VarnTest::ReadFile(out + "/title_df.fontdef");
    EXPECT_NE(script.find("font title_df\n"), std::string::npos);
    EXPECT_NE(script.find("\tglyph u65 "), std::string::npos);  // "A"
    EXPECT_NE(script.find("\tglyph u223 "), std::string::npos); // "ß"
}

TEST(DfFontToolTest, RefusesBadRequests)
{
    const std::string out = VarnTest::MakeTempDir("df_font_bad");
    const struct
    {
        std::string args;
        const char* message;
    } cases[] = {
        {TTF + " " + out + " f 40 6 20013", "no glyph for 20013"}, // CJK: not in DejaVu Sans
        {TTF + " " + out + " f 40 6 66-65", "bad code points"},
        {TTF + " " + out + " f 40 6 65,x", "bad code points"},
        {TTF + " " + out + " f 2 6 65", "pixel size"},
        {out + "/missing.ttf " + out + " f 40 6 65", "cannot open"},
    };
    for (const auto& c : cases)
    {
        std::string output;
        EXPECT_NE(RunTool(c.args, &output), 0) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
        EXPECT_TRUE(VarnTest::ReadFile(out + "/f.fontdef").empty()) << c.args;
    }
}
} // namespace
