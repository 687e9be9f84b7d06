// labels: unit
// SubRip subtitles: how the reader splits a file into entries and times,
// and what the player shows on its text line as the screen's time passes.
#include <gtest/gtest.h>

#include "engine/GuiItemSupport.h"
#include "tarvik/menu/screen/Subtitles.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::SubtitleEntry;
using Tarvik::Subtitles;

void Read(Subtitles& subtitles, const std::string& text)
{
    Varn::MemoryStream stream;
    if (!text.empty())
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    subtitles.Load(stream);
}

struct Expected
{
    float index;
    float start;
    float end;
    std::vector<std::string> lines;
    // The end less the start unless the entry has no timing line of its own.
    bool timed = true;
};

TEST(SubtitlesTest, FilesReadIntoEntries)
{
    const struct
    {
        const char* what;
        std::string text;
        std::vector<Expected> entries;
    } CASES[] = {
        {"basic", "1\n00:00:01,500 --> 00:00:03,000\nHello\n\n", {{1, 1.5f, 3.0f, {"Hello"}}}},
        {"a long time", "7\n00:01:02,250 --> 01:01:04,000\nLate\n", {{7, 62.25f, 3664.0f, {"Late"}}}},
        {"two fields", "1\n01:02,250 --> 00:00:04,000\nShort\n", {{1, 0.0f, 4.0f, {"Short"}}}},
        {"no milliseconds", "1\n00:00:05 --> 00:00:06,5\nWhole\n", {{1, 5.0f, 6.005f, {"Whole"}}}},
        {"two text lines", "1\n00:00:01,000 --> 00:00:02,000\nFirst\nSecond\n\n2\n00:00:03,000 --> "
                           "00:00:04,000\nNext",
         {{1, 1.0f, 2.0f, {"First", "Second"}}, {2, 3.0f, 4.0f, {"Next"}}}},
        {"CRLF and tabs", "1\r\n\t 00:00:01,000 --> 00:00:02,000\r\n\t\tIndented\r\n\r\n",
         {{1, 1.0f, 2.0f, {"Indented"}}}},
        // The mark is not a number: the index stays as it was, the rest reads.
        {"a BOM", "\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\nMarked\n\n", {{0, 1.0f, 2.0f, {"Marked"}}}},
        // The closing blank line leaves an entry without text that repeats
        // the last end.
        {"a trailing blank", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n\n",
         {{1, 1.0f, 2.0f, {"Hello"}}, {1, 0.0f, 2.0f, {}, false}}},
        {"no text", "3\n00:00:01,000 --> 00:00:02,000\n\n", {{3, 1.0f, 2.0f, {}}}},
        {"an empty file", "", {{0, 0.0f, 0.0f, {}}}},
    };
    for (const auto& c : CASES)
    {
        Subtitles subtitles;
        Read(subtitles, c.text);
        const auto& entries = subtitles.GetEntries();
        ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const SubtitleEntry& got = entries[i];
            const Expected& want = c.entries[i];
            EXPECT_FLOAT_EQ(got.m_index, want.index) << c.what << " " << i;
            EXPECT_FLOAT_EQ(got.m_start, want.start) << c.what << " " << i;
            EXPECT_FLOAT_EQ(got.m_end, want.end) << c.what << " " << i;
            EXPECT_FLOAT_EQ(got.m_duration, want.timed ? want.end - want.start : 0.0f) << c.what << " " << i;
            std::vector<std::string> lines;
            for (const Varn::UtfString& line : got.m_lines)
                lines.emplace_back(line.c_str());
            EXPECT_EQ(lines, want.lines) << c.what << " " << i;
        }
    }
}

TEST(SubtitlesTest, TimesNeedExactlyThreeFields)
{
    const struct
    {
        const char* text;
        float seconds;
    } CASES[] = {
        {"00:01:02,250", 62.25f}, {" 01:00:00,000", 3600.0f}, {"01:02,250", 0.0f},
        {"1:2:3:4", 0.0f},        {"00:00:07", 7.0f},         {"x:y:z", 0.0f},
        {"00:00:01,5xyz", 1.005f}, {"", 0.0f},
    };
    for (const auto& c : CASES)
        EXPECT_FLOAT_EQ(Subtitles::ParseTime(c.text), c.seconds) << c.text;
}

TEST(SubtitlesTest, ReadingAgainReplacesTheEntries)
{
    Subtitles subtitles;
    Read(subtitles, "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n");
    ASSERT_EQ(subtitles.GetEntries().size(), 2u);
    Read(subtitles, "5\n00:00:01,000 --> 00:00:02,000\nOther\n");
    ASSERT_EQ(subtitles.GetEntries().size(), 1u);
    EXPECT_STREQ(subtitles.GetEntries()[0].m_lines[0].c_str(), "Other");
    // No resource groups here: a file that cannot be opened leaves none.
    subtitles.Load(Varn::UtfString("gui/menu/missing.srt"));
    EXPECT_TRUE(subtitles.GetEntries().empty());
}

class SubtitlesPlaybackTest : public VarnTest::GuiLiveTest
{
protected:
    SubtitlesPlaybackTest()
    {
        const std::string gui = "GUI { id \"subtitle_test\" width \"100\" height \"100\" layout { subtitle { type "
                                "\"text_line\" translate \"0\" content \"\" } } }";
        Varn::MemoryStream stream;
        stream.Write(gui.data(), static_cast<int32_t>(gui.size()));
        stream.Seek(0, 0);
        EXPECT_EQ(Varn::GuiDatabase::Instance()->LoadFromStream(stream), "subtitle_test");
        Varn::GuiGroup* root =
            m_scene->CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("subtitle_test"), "s", nullptr);
        m_text = root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(root->GetItem("subtitle")) : nullptr;
    }

    // What the line shows: its text, or "" while hidden.
    std::string Shown() const { return m_text->IsVisible() ? m_text->GetContent().c_str() : ""; }

    Varn::GuiTextLine* m_text = nullptr;
};

TEST_F(SubtitlesPlaybackTest, TheLineFollowsTheEntriesTimes)
{
    ASSERT_NE(m_text, nullptr);
    Subtitles subtitles;
    Read(subtitles, "1\n00:00:01,500 --> 00:00:03,000\nHello\nUnseen\n\n2\n00:00:03,500 --> 00:00:04,000\n"
                    "\n3\n00:00:05,000 --> 00:00:06,000\nLast\n\n\n");
    // Before the start nothing happens.
    subtitles.Update(1.0f);
    EXPECT_EQ(subtitles.GetElapsed(), 0.0f);
    subtitles.Start(m_text);
    // Elapsed after each step, and what shows: both ends of an entry
    // included, an entry without text shows nothing, only the first line.
    const struct
    {
        float dt;
        const char* shown;
        size_t queued;
    } STEPS[] = {
        {1.0f, "", 4},      {0.5f, "Hello", 4}, {1.5f, "Hello", 4}, {0.25f, "", 3},
        {0.5f, "", 3},      {0.25f, "", 3},     {1.25f, "Last", 2}, {1.0f, "", 0},
    };
    for (const auto& step : STEPS)
    {
        subtitles.Update(step.dt);
        EXPECT_EQ(Shown(), step.shown) << subtitles.GetElapsed();
        EXPECT_EQ(subtitles.GetQueue().size(), step.queued) << subtitles.GetElapsed();
    }
}

TEST_F(SubtitlesPlaybackTest, ALargeStepDropsEveryEntryItPasses)
{
    ASSERT_NE(m_text, nullptr);
    Subtitles subtitles;
    Read(subtitles, "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,500 --> 00:00:03,000\nB\n\n"
                    "3\n00:00:09,000 --> 00:00:10,000\nC\n");
    subtitles.Start(m_text);
    subtitles.Update(1.0f);
    EXPECT_EQ(Shown(), "A");
    // Past A and B at once: both go, C waits; the step counts once.
    subtitles.Update(4.0f);
    EXPECT_FLOAT_EQ(subtitles.GetElapsed(), 5.0f);
    EXPECT_EQ(Shown(), "");
    ASSERT_EQ(subtitles.GetQueue().size(), 1u);
    EXPECT_STREQ(subtitles.GetQueue()[0].m_lines[0].c_str(), "C");
    // Starting again replays from the first entry.
    subtitles.Start(m_text);
    subtitles.Update(1.5f);
    EXPECT_EQ(Shown(), "A");
}
} // namespace
