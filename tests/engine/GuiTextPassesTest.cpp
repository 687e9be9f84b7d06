// labels: unit
// The text render passes and glyph geometry over the image-font fixture
// (glyphs 10 units wide at height 20): the order and offsets of stroke, glow
// and shadow copies, fill colours, box alignment, alpha refresh, code points
// the font lacks, segments past one batch's 16-bit indices, and fonts that
// are not loaded.
#include <gtest/gtest.h>

#include <string>

#include "GuiTextSupport.h"
#include "support/TestEnv.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiUtils.h"

namespace
{
using namespace Varn;

// A text line whose animation alpha a test can set.
class ProbeLine : public GuiTextLine
{
public:
    using GuiTextLine::GuiTextLine;
    void SetAnimAlpha(float alpha) { m_animAlpha = alpha; }
};

class GuiTextPassesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Effect styles on top of the fixture's.
        MemoryStream styles;
        const std::string text =
            "stroked\n{\n\tfont \"arial\"\n\tstroke_enabled \"1\"\n\tstroke_size \"2\"\n"
            "\tstroke_color \"0,0,255\"\n\tstroke_alpha \"0.8\"\n}\n"
            "shadowed\n{\n\tfont \"arial\"\n\tshadow_enabled \"1\"\n\tshadow_distance \"2\"\n"
            "\tshadow_alpha \"1\"\n}\n"
            "everything\n{\n\tfont \"arial\"\n\tstroke_enabled \"1\"\n\tstroke_size \"1\"\n"
            "\tshadow_enabled \"1\"\n\tshadow_distance \"3\"\n\tshadow_alpha \"1\"\n"
            "\tglow_enabled \"1\"\n\tglow_color \"0,255,0\"\n}\n"
            "gradient\n{\n\tfont \"arial\"\n\tgradient_enabled \"1\"\n"
            "\tgradient_start \"255,0,0\"\n\tgradient_end \"0,0,255\"\n\talpha \"0.75\"\n}\n"
            "glowing\n{\n\tfont \"arial\"\n\tglow_enabled \"1\"\n}\n"
            "unloaded\n{\n\tfont \"no_such_font\"\n}\n";
        styles.Write(text.data(), static_cast<int32_t>(text.size()));
        styles.Seek(0, 0);
        GuiDatabase::Instance()->LoadStylesFromStream(styles);
    }

    static std::unique_ptr<ProbeLine> Line(const std::string& content, const char* style = "default")
    {
        GuiTextLineDef def("line");
        def.m_content = content.c_str();
        def.m_styleName = style;
        std::unique_ptr<ProbeLine> line(new ProbeLine(def, "line", nullptr));
        line->RebuildGeometry();
        return line;
    }

    // A main segment of the fixture's "default" style holding the text, with
    // one line per count.
    static GuiTextSegment Segment(const std::string& text, std::vector<int32_t> counts,
                                  std::vector<float> widths)
    {
        GuiTextSegment segment;
        segment.text = text.c_str();
        segment.style = GuiDatabase::Instance()->GetTextStyle("default");
        segment.lineGlyphCounts.assign(counts.begin(), counts.end());
        segment.lineWidths.assign(widths.begin(), widths.end());
        return segment;
    }

    VarnTest::GuiTextWorld m_world;
};

TEST_F(GuiTextPassesTest, StrokeCopiesComeFirstLastMadeFirstAndDiagonalsAtHalfAlpha)
{
    auto line = Line("A", "stroked");
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 9u);
    // Made (s,s) (s,-s) (-s,s) (-s,-s) (-s,0) (s,0) (0,-s) (0,s); the list
    // holds them in reverse, then the main batch at (0, 0).
    const float offsets[9][2] = {{0, 2},  {0, -2}, {2, 0}, {-2, 0}, {-2, -2},
                                 {-2, 2}, {2, -2}, {2, 2}, {0, 0}};
    for (size_t i = 0; i < 9; ++i)
    {
        ASSERT_EQ(batches[i].m_vertices.size(), 4u) << i;
        // Vertex 3 is the quad's top left.
        EXPECT_FLOAT_EQ(batches[i].m_vertices[3].x, offsets[i][0]) << i;
        EXPECT_FLOAT_EQ(batches[i].m_vertices[3].y, offsets[i][1]) << i;
        EXPECT_FLOAT_EQ(batches[i].m_vertices[2].x, offsets[i][0] + 10.0f) << i;
        const GuiVertex& v = batches[i].m_vertices[0];
        if (i < 8)
        {
            EXPECT_FLOAT_EQ(v.b, 1.0f) << i;
            EXPECT_FLOAT_EQ(v.r, 0.0f) << i;
            EXPECT_FLOAT_EQ(v.a, i >= 4 ? 0.4f : 0.8f) << i;
            // Effect copies never widen the item.
            EXPECT_EQ(batches[i].m_bounds[0], GUI_EMPTY_BOUNDS_MIN) << i;
        }
    }
    EXPECT_FLOAT_EQ(batches[8].m_vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(batches[8].m_bounds[0], 0.0f);
    EXPECT_FLOAT_EQ(batches[8].m_bounds[2], 10.0f);
    EXPECT_FLOAT_EQ(batches[8].m_bounds[3], 20.0f);
    // Every batch holds a style of its own.
    EXPECT_NE(batches[0].m_textStyle.get(), batches[1].m_textStyle.get());
}

TEST_F(GuiTextPassesTest, ShadowOffsetFollowsItsAngle)
{
    const struct
    {
        float angle;
        float x, y;
    } cases[] = {{0.0f, 0.0f, -2.0f}, {90.0f, 2.0f, 0.0f}, {180.0f, 0.0f, 2.0f}, {270.0f, -2.0f, 0.0f}};
    for (const auto& c : cases)
    {
        IntrusivePtr<GuiTextStyleDef> style =
            GuiTextStyleDef::Clone(*GuiDatabase::Instance()->GetTextStyle("shadowed"));
        style->m_shadowAngle = c.angle;
        GuiDatabase::Instance()->SetTextStyle("shadow_probe", style);
        auto line = Line("A", "shadow_probe");
        const auto& batches = line->GetBatches();
        ASSERT_EQ(batches.size(), 2u) << c.angle;
        EXPECT_FLOAT_EQ(batches[0].m_vertices[3].x, c.x) << c.angle;
        EXPECT_FLOAT_EQ(batches[0].m_vertices[3].y, c.y) << c.angle;
        EXPECT_TRUE(batches[0].m_textStyle->m_effectPass);
        EXPECT_FALSE(batches[0].m_textStyle->m_glowEnabled);
        EXPECT_FLOAT_EQ(batches[0].m_vertices[3].r, 0.0f); // shadow colour black
        EXPECT_FALSE(batches[1].m_textStyle->m_effectPass);
    }
}

TEST_F(GuiTextPassesTest, AllEffectsGiveShadowGlowEightStrokesThenMain)
{
    auto line = Line("A", "everything");
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 11u);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[3].y, -3.0f); // shadow, angle 0
    EXPECT_TRUE(batches[0].m_textStyle->m_effectPass);
    EXPECT_FALSE(batches[0].m_textStyle->m_glowEnabled);
    EXPECT_FLOAT_EQ(batches[1].m_vertices[3].g, 1.0f); // glow colour
    EXPECT_TRUE(batches[1].m_textStyle->m_effectPass);
    EXPECT_FALSE(batches[1].m_textStyle->m_shadowEnabled);
    for (size_t i = 2; i < 10; ++i)
        EXPECT_FALSE(batches[i].m_textStyle->m_effectPass) << i;
    EXPECT_FLOAT_EQ(batches[10].m_vertices[3].x, 0.0f);
    EXPECT_FLOAT_EQ(batches[10].m_vertices[3].y, 0.0f);
}

TEST_F(GuiTextPassesTest, GradientRunsTopToBottomWithTheFillAlpha)
{
    auto line = Line("AB", "gradient");
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_vertices.size(), 8u);
    for (size_t quad = 0; quad < 2; ++quad)
    {
        const GuiVertex* v = &batches[0].m_vertices[quad * 4];
        for (int bottom : {0, 1})
        {
            EXPECT_FLOAT_EQ(v[bottom].b, 1.0f);
            EXPECT_FLOAT_EQ(v[bottom].r, 0.0f);
            EXPECT_FLOAT_EQ(v[bottom].a, 0.75f);
        }
        for (int top : {2, 3})
        {
            EXPECT_FLOAT_EQ(v[top].r, 1.0f);
            EXPECT_FLOAT_EQ(v[top].b, 0.0f);
            EXPECT_FLOAT_EQ(v[top].a, 0.75f);
        }
    }
    // The second glyph starts where the first ends; indices per quad.
    EXPECT_FLOAT_EQ(batches[0].m_vertices[7].x, 10.0f);
    const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    ASSERT_EQ(batches[0].m_indices.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(batches[0].m_indices[i], expected[i]) << i;
}

TEST_F(GuiTextPassesTest, ItemColourTintsGlyphsButItsAlphaOnlyTheImages)
{
    auto line = Line("A<img=\"gui/icon\">");
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    line->SetColor(red);
    line->RebuildGeometry();
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    const GuiVertex& glyph = batches[0].m_vertices[0];
    EXPECT_FLOAT_EQ(glyph.r, 1.0f);
    EXPECT_FLOAT_EQ(glyph.g, 0.0f);
    EXPECT_FLOAT_EQ(glyph.a, 1.0f);
    // The image: 32 x 16 at height 20 is 40 wide, after the 10-unit "A".
    ASSERT_EQ(batches[1].m_vertices.size(), 4u);
    EXPECT_FLOAT_EQ(batches[1].m_vertices[0].a, 0.5f);
    EXPECT_FLOAT_EQ(batches[1].m_vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(batches[1].m_vertices[2].x, 50.0f);
    EXPECT_FLOAT_EQ(batches[1].m_vertices[2].y, 20.0f);
    EXPECT_FALSE(batches[1].m_textStyle);
}

TEST_F(GuiTextPassesTest, CentredBoxShiftsTheBlockAndEachLine)
{
    GuiTextBoxDef def("box");
    def.m_styleName = "default";
    def.m_maxSize[0] = 200.0f;
    def.m_maxSize[1] = 100.0f;
    def.m_alignment = GuiUtils::ParseAlignment("center");
    std::unique_ptr<GuiTextBox> box(new GuiTextBox(def, "box", nullptr));
    GuiTextSegmentList segments;
    segments.push_back(Segment("aaaaaaaabbbbbbbbbbbb", {8, 12}, {80.0f, 120.0f}));
    segments.back().boxSize = Math::Vector2<float>{200.0f, 100.0f};
    box->BuildGeometry(segments);
    EXPECT_TRUE(segments.empty());
    const auto& batches = box->GetBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_vertices.size(), 80u);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[3].x, 60.0f);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[3].y, 30.0f);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[8 * 4 + 3].x, 40.0f);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[8 * 4 + 3].y, 50.0f);
    EXPECT_FLOAT_EQ(box->GetTextSize().y, 40.0f);
}

TEST_F(GuiTextPassesTest, LineBreaksAndPlaceholdersDrawNothing)
{
    auto line = Line("");
    GuiTextSegmentList segments;
    // "a", newline, carriage return, no-break space (1 unit), space (5), "b".
    segments.push_back(Segment("a\n\r\xC2\xA0 b", {6}, {0.0f}));
    line->BuildGeometry(segments);
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_vertices.size(), 8u);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[4 + 3].x, 16.0f); // 10 + 1 + 5
    EXPECT_FLOAT_EQ(line->GetTextSize().x, 26.0f);
}

TEST_F(GuiTextPassesTest, AnimationAlphaRefreshMatchesARebuild)
{
    auto line = Line("A", "glowing");
    line->SetAnimAlpha(-1.0f);
    line->ApplyAlpha();
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[0].a, 0.5f); // glow: 1 - 1 x 0.5
    EXPECT_FLOAT_EQ(batches[1].m_vertices[0].a, 0.0f); // main: 1 - 1
    std::vector<float> refreshed;
    for (const GuiRenderBatch& batch : batches)
        for (const GuiVertex& vertex : batch.m_vertices)
            refreshed.push_back(vertex.a);
    line->RebuildGeometry();
    std::vector<float> rebuilt;
    for (const GuiRenderBatch& batch : line->GetBatches())
        for (const GuiVertex& vertex : batch.m_vertices)
            rebuilt.push_back(vertex.a);
    EXPECT_EQ(refreshed, rebuilt);
}

TEST_F(GuiTextPassesTest, CodePointsTheFontLacksDrawAsLayoutMeasuredThem)
{
    // U+4E2D is not in the fixture: it measures and draws as "@".
    auto line = Line("a\xE4\xB8\xAD"
                     "b");
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_vertices.size(), 12u);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[4 + 3].x, 10.0f);
    EXPECT_FLOAT_EQ(batches[0].m_vertices[8 + 3].x, 20.0f);
    EXPECT_FLOAT_EQ(line->GetSize().x, 30.0f);
}

TEST_F(GuiTextPassesTest, LongSegmentsSplitIntoBatchesOf16BitIndices)
{
    auto line = Line(std::string(20000, 'a'));
    const auto& batches = line->GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].m_vertices.size(), 65536u);
    EXPECT_EQ(batches[1].m_vertices.size(), 4u * (20000 - 16384));
    for (const GuiRenderBatch& batch : batches)
    {
        ASSERT_TRUE(batch.m_textStyle);
        EXPECT_EQ(batch.m_indices.size(), batch.m_vertices.size() / 4 * 6);
        for (uint16_t index : batch.m_indices)
            ASSERT_LT(index, batch.m_vertices.size());
    }
    EXPECT_FLOAT_EQ(batches[1].m_vertices[3].x, 163840.0f);
    // Both halves follow an alpha animation.
    line->SetAnimAlpha(-0.5f);
    line->ApplyAlpha();
    EXPECT_FLOAT_EQ(batches[1].m_vertices[0].a, 0.5f);
}

TEST_F(GuiTextPassesTest, AStyleWhoseFontIsNotLoadedDrawsNothingAndLogs)
{
    const bool logs = enable_logs;
    enable_logs = true;
    const std::string before = VarnTest::LogText();
    auto line = Line("abc", "unloaded");
    enable_logs = logs;
    EXPECT_TRUE(line->GetBatches().empty());
    EXPECT_NE(VarnTest::LogSince(before).find("font no_such_font is not loaded"), std::string::npos);
}
} // namespace
