// labels: unit
// Text lines and text boxes: variables and subscriptions, markup, inline
// images, capitals and the box's wrapping, laid out against an image font of
// 10-unit glyphs at height 20 with a space of 5.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "GuiTextSupport.h"
#include "support/TestEnv.h"
#include "varn/base/Errors.h"

namespace
{
using namespace Varn;
using VarnTest::DumpSegments;
using VarnTest::GuiTextWorld;

class GuiTextLayoutTest : public ::testing::Test
{
protected:
    std::string LaidOutLine(const std::string& content, bool capitals = false)
    {
        auto line = GuiTextWorld::Line(content, capitals);
        GuiTextSegmentList segments;
        line->LayoutLine(segments, line->SubstituteVariables(content.c_str()), Math::Vector2<float>(0, 0),
                         UtfString());
        return DumpSegments(segments);
    }
    std::string LaidOutBox(const std::string& content, float width = 100.0f, float height = 50.0f,
                           Math::Vector2<float>* end = nullptr)
    {
        auto box = GuiTextWorld::Box(content, width, height);
        GuiTextSegmentList segments;
        const Math::Vector2<float> pen =
            box->LayoutBox(segments, content.c_str(), Math::Vector2<float>(0, 0), UtfString(), -1.0f);
        if (end != nullptr)
            *end = pen;
        return DumpSegments(segments);
    }

    GuiTextWorld m_world;
};

TEST_F(GuiTextLayoutTest, VariablesAreSubstitutedAndSubscribed)
{
    Dictionary& dictionary = GuiTextWorld::Dictionary();
    dictionary.AddVariable("current_wave", "3");
    dictionary.AddVariable("waves_count", "10");
    dictionary.AddVariable("outer", "<${inner}>");
    dictionary.AddVariable("inner", "in");
    dictionary.AddVariable("self", "${self}!");
    dictionary.AddVariable("ping", "${pong}");
    dictionary.AddVariable("pong", "${ping}");
    const struct
    {
        const char* text;
        const char* shown;
        std::vector<const char*> names;
    } cases[] = {
        {"Wave ${current_wave}/${waves_count}", "Wave 3/10", {"current_wave", "waves_count"}},
        {"${current_wave} ${current_wave}", "3 3", {"current_wave"}},
        {"${outer}", "<in>", {"outer", "inner"}},
        {"${undeclared}", "undeclared", {"undeclared"}},
        {"${current_wave", "${current_wave", {}},
        // Values that refer to themselves end.
        {"${self}", "${self}!!", {"self"}},
        {"${ping}", "${pong}", {"ping", "pong"}},
    };
    for (const auto& c : cases)
    {
        auto line = GuiTextWorld::Line("");
        EXPECT_STREQ(c.shown, line->SubstituteVariables(c.text).c_str()) << c.text;
        Vector<UtfString> expected;
        for (const char* name : c.names)
            expected.push_back(name);
        EXPECT_EQ(expected, line->GetVariables()) << c.text;
    }
}

TEST_F(GuiTextLayoutTest, ChangingTheTextMovesTheSubscriptions)
{
    Dictionary& dictionary = GuiTextWorld::Dictionary();
    dictionary.AddVariable("current_wave", "3");
    dictionary.AddVariable("waves_count", "10");
    auto line = GuiTextWorld::Line("");
    auto other = GuiTextWorld::Line("");
    line->SubstituteVariables("Wave ${current_wave}/${waves_count}");
    other->SubstituteVariables("${waves_count}");
    line->SubstituteVariables("Wave ${current_wave}");
    EXPECT_EQ((Vector<UtfString>{"current_wave"}), line->GetVariables());

    dictionary.SetVariable("waves_count", "11");
    EXPECT_FALSE(dictionary.IsMarked(line.get()));
    EXPECT_TRUE(dictionary.IsMarked(other.get()));
    dictionary.SetVariable("current_wave", "4");
    EXPECT_TRUE(dictionary.IsMarked(line.get()));
    // A destroyed item leaves nothing behind to rebuild.
    line.reset();
    other.reset();
    dictionary.RebuildMarkedItems(nullptr);
}

TEST_F(GuiTextLayoutTest, LineMarkupImagesAndCapitals)
{
    const struct
    {
        const char* text;
        bool capitals;
        const char* dump;
    } cases[] = {
        {"Hello world", false, "h20 at 0,0 counts 11 widths 105 \"Hello world\"\n"},
        // A run in a smaller style sits centred on the line; the text after
        // it goes back to the item's style. Segments come as they finish.
        {"A<style=\"small\">B</style>C", false,
         "h10 at 10,5 counts 1 widths 15 \"B\"\n"
         "h20 at 15,0 counts 1 widths 25 \"C\"\n"
         "h20 at 0,0 counts 1 widths 15 \"A\"\n"},
        {"<style=\"small\">x", false, "h20 at 0,0 counts 15 widths 150 \"style=\"small\">x\"\n"},
        {"<style=\"small\">a<style=\"small\">b</style>c</style>d", false,
         "h10 at 0,5 counts 16 widths 80 \"astyle=\"small\">b\"\n"
         "h20 at 80,0 counts 10 widths 180 \"c</style>d\"\n"
         "h20 at 0,0 counts 0 widths 80 \"\"\n"},
        {"a<b", false, "h20 at 0,0 counts 3 widths 30 \"a<b\"\n"},
        // A newline is measured by the fallback glyph.
        {"a\nb", false, "h20 at 0,0 counts 3 widths 30 \"a\nb\"\n"},
        // 32 x 16 texels at height 20: 40 units.
        {"x<img=\"gui/icon\">y", false,
         "h20 at 0,0 counts 42 widths 60 \"x________________________________________y\" img gui/icon 10,0 "
         "line 1\n"},
        {"x<img=\"gui/missing\">y", false, "h20 at 0,0 counts 3 widths 21 \"x_y\"\n"},
        {"x<img=\"gui/unsized\">y", false, "h20 at 0,0 counts 3 widths 21 \"x_y\"\n"},
        {"x<img=\"gui/icon\"", false, "h20 at 0,0 counts 15 widths 150 \"ximg=\"gui/icon\"\"\n"},
        {"stra\xC3\x9F"
         "e",
         true,
         "h20 at 0,0 counts 6 widths 60 \"STRA\xC3\x9F"
         "E\"\n"},
        // A byte that starts an unfinished sequence is a character of its
        // own: the placeholders after it are not read as its continuation.
        {"\xDF<img=\"gui/icon\">", false,
         "h20 at 0,0 counts 41 widths 50 \"\xC3\x9F________________________________________\" img gui/icon "
         "10,0 line 1\n"},
        {"<style=\"nonesuch\">q</style>", false,
         "h20 at 0,0 counts 1 widths 10 \"q\"\n"
         "h20 at 10,0 counts 0 widths 10 \"\"\n"
         "h20 at 0,0 counts 0 widths 10 \"\"\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dump, LaidOutLine(c.text, c.capitals)) << c.text;
}

TEST_F(GuiTextLayoutTest, ManyRunsNeedNoDeepStack)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "<style=\"small\">b</style>";
    auto line = GuiTextWorld::Line("");
    GuiTextSegmentList segments;
    line->LayoutLine(segments, text.c_str(), Math::Vector2<float>(0, 0), UtfString());
    // Every run, the text after the last one, and the segments that held the
    // runs.
    ASSERT_EQ(40001u, segments.size());
    auto last = std::next(segments.begin(), 19999);
    EXPECT_EQ(99995.0f, last->start.x);
    EXPECT_EQ(10.0f, last->style->m_charHeight);
}

TEST_F(GuiTextLayoutTest, BoxWrapping)
{
    const struct
    {
        const char* text;
        float width;
        const char* dump;
    } cases[] = {
        // The space before a moved word is taken back.
        {"aaaa bbbbbb", 100, "h20 at 0,0 counts 4 6 widths 40 60 \"aaaabbbbbb\"\n"},
        // The word test counts the first character twice: 45 + 50 + 10 > 100.
        {"aaaa bbbbb", 100, "h20 at 0,0 counts 4 5 widths 40 50 \"aaaabbbbb\"\n"},
        {"cccccccccccc", 100, "h20 at 0,0 counts 10 2 widths 100 20 \"cccccccccccc\"\n"},
        // The full stop may not begin a line: the kana before it goes along.
        {"\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B"
         "\xE3\x81\x8B\xE3\x81\xAA\xE3\x80\x82",
         100,
         "h20 at 0,0 counts 9 2 widths 100 20 "
         "\"\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8B"
         "\xE3\x81\x8B\xE3\x81\xAA\xE3\x80\x82\"\n"},
        // Nothing but such characters: the walk back stops, the character
        // begins the line.
        {"\xE3\x80\x82\xE3\x80\x82\xE3\x80\x82\xE3\x80\x82", 25,
         "h20 at 0,0 counts 2 2 widths 20 20 \"\xE3\x80\x82\xE3\x80\x82\xE3\x80\x82\xE3\x80\x82\"\n"},
        // Two lines fit in 50; the third word ends the layout.
        {"aaaa bbbbbb cccccc", 100, "h20 at 0,0 counts 4 7 widths 40 65 \"aaaabbbbbb \"\n"},
        {"a\nb\nc", 100, "h20 at 0,0 counts 2 2 0 widths 10 10 0 \"a\nb\n\"\n"},
        // A run that wraps: the box's own text goes on after it on line 2.
        {"<style=\"default\">aaaaaaaaaaaa</style>cc", 100,
         "h20 at 0,0 counts 10 2 widths 100 20 \"aaaaaaaaaaaa\"\n"
         "h20 at 0,0 counts 0 22 widths 0 40 \"____________________cc\"\n"},
        {"x<img=\"gui/icon\">y", 100,
         "h20 at 0,0 counts 42 widths 60 \"x________________________________________y\" img gui/icon 10,0 "
         "line 1\n"},
        // An image that does not fit starts the next line.
        {"xxxxxxx<img=\"gui/icon\">", 100,
         "h20 at 0,0 counts 7 40 widths 70 40 \"xxxxxxx________________________________________\" img "
         "gui/icon 0,20 "
         "line 2\n"},
        // Stray bytes before placeholders and before a space taken back.
        {"\xE3\x81<style=\"small\">b</style>", 100,
         "h10 at 0,5 counts 21 widths 25 \"____________________b\"\n"
         "h20 at 0,0 counts 7 widths 25 \"\xC3\xA3\xC2\x81_____\"\n"},
        {"aaaa\xDF \x80"
         "bbbbb",
         100,
         "h20 at 0,0 counts 5 6 widths 50 60 \"aaaa\xC3\x9F\xC2\x80"
         "bbbbb\"\n"},
        {"", 100, "h20 at 0,0 counts 0 widths 0 \"\"\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dump, LaidOutBox(c.text, c.width)) << c.text;
}

TEST_F(GuiTextLayoutTest, BoxGivesUpOnWhatCannotFit)
{
    const bool logs = enable_logs;
    enable_logs = true;
    Math::Vector2<float> end;
    // A glyph wider than the box.
    EXPECT_EQ("", LaidOutBox("ab\xE2\x96\x88", 100, 50, &end));
    EXPECT_EQ(100.0f, end.x);
    EXPECT_EQ(50.0f, end.y);
    // A style taller than the box.
    EXPECT_EQ(std::string::npos, LaidOutBox("<style=\"tall\">t</style>").find("h60"));
    // A run without its closing drops the segment that holds it.
    const std::string before = VarnTest::LogText();
    EXPECT_EQ("", LaidOutBox("abc<style=\"small\">x"));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Incorrect localization in item: abc<style=\"small\">x"));
    enable_logs = logs;
}
} // namespace
namespace
{
// A space taken out at a wrap joins "<s tyle" into a tag's shape behind the
// walk; the run after it is the one laid out, and the characters already
// counted are not counted again under its placeholders.
TEST_F(GuiTextLayoutTest, TagsBehindTheWalkStayText)
{
    const std::string text = "WaveK<style{w} <stylew}<s tyle=\"w} <style=\"small\">run</style>ic!";
    EXPECT_EQ("h10 at 0,305 counts 25 3 widths 25 15 \"_________________________run\"\n"
              "h20 at 0,0 counts 2 2 2 2 2 2 4 2 2 2 2 1 2 2 2 3 2 1 widths 20 20 20 20 20 20 35 20 20 20 20 10 "
              "20 20 20 25 20 10 \"WaveK<style{w} <stylew}<style=\"w} ic!\"\n",
              LaidOutBox(text, 25, 1000));
}
} // namespace
