// The text items' render passes and glyph geometry: the stroke, glow and
// shadow copies of the laid-out segments, then one batch of glyph quads per
// segment and one batch per inline image. Shared by the text line and the
// text box, whichever laid the segments out.
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/GuiUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Varn
{
namespace
{
// One batch indexes at most this many quads with 16-bit indices.
constexpr size_t MAX_QUADS_PER_BATCH = 65536 / 4;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

using Color = GuiTextStyleDef::Color;

// The effect copies a generator made, moved to the front of the list one by
// one: they end up in reverse order of creation, before everything else.
void MoveToFront(GuiTextSegmentList& segments, GuiTextSegmentList& made)
{
    while (!made.empty())
        segments.splice(segments.begin(), made, made.begin());
}

GuiTextSegment EffectCopy(const GuiTextSegment& segment, int32_t passType, float x, float y,
                          float alphaFactor)
{
    GuiTextSegment copy = segment;
    copy.passType = passType;
    copy.passOffset = Math::Vector2<float>{x, y};
    copy.alphaFactor = alphaFactor;
    return copy;
}

// Where a text box's alignment puts a segment's lines: the block's vertical
// shift, and the horizontal shift of a line of width w.
float VerticalShift(GuiAlignment alignment, float boxHeight, size_t lines, float charHeight)
{
    const float block = static_cast<float>(lines) * charHeight;
    switch (alignment)
    {
    case 3: // right
    case 7: // left
    case 8: // center
        return std::max(0.0f, boxHeight * 0.5f - block * 0.5f);
    case 4: // bottom_right
    case 5: // bottom
    case 6: // bottom_left
        return std::max(0.0f, boxHeight - block);
    default:
        return 0.0f;
    }
}

float HorizontalShift(GuiAlignment alignment, float boxWidth, float lineWidth)
{
    switch (alignment)
    {
    case 1: // top
    case 5: // bottom
    case 8: // center
        return std::max(0.0f, boxWidth * 0.5f - lineWidth * 0.5f);
    case 2: // top_right
    case 3: // right
    case 4: // bottom_right
        return std::max(0.0f, boxWidth - lineWidth);
    default:
        return 0.0f;
    }
}

// The alignment a text item applies to its lines: a text box's own, none in
// a text line.
struct LineAlignment
{
    bool box;
    GuiAlignment alignment;

    float Vertical(const GuiTextSegment& segment, float passOffsetY) const
    {
        if (!box)
            return passOffsetY;
        return passOffsetY + VerticalShift(alignment, segment.boxSize.y, segment.lineGlyphCounts.size(),
                                           segment.style->m_charHeight);
    }
    float Horizontal(const GuiTextSegment& segment, size_t line, float passOffsetX) const
    {
        if (!box)
            return passOffsetX;
        const float width = line < segment.lineWidths.size() ? segment.lineWidths[line] : 0.0f;
        return passOffsetX + HorizontalShift(alignment, segment.boxSize.x, width);
    }
};

// The glyph a code point draws with: its own, else the one layout measured
// it with (that of "@", else the font's first).
const FontGlyph* DrawnGlyph(const FontGlyphSnapshot& glyphs, uint32_t codePoint)
{
    if (const FontGlyph* glyph = glyphs.Find(codePoint))
        return glyph;
    if (const FontGlyph* at = glyphs.Find(0x40))
        return at;
    return glyphs.First();
}

void ExtendBounds(float* bounds, float x0, float y0, float x1, float y1)
{
    bounds[0] = std::min(bounds[0], x0);
    bounds[1] = std::min(bounds[1], y0);
    bounds[2] = std::max(bounds[2], x1);
    bounds[3] = std::max(bounds[3], y1);
}

void AppendQuadIndices(GuiRenderBatch& batch, uint16_t base, const uint16_t (&order)[6])
{
    for (uint16_t index : order)
        batch.m_indices.push_back(static_cast<uint16_t>(base + index));
}
} // namespace

void GuiTextLine::AddStrokePasses(GuiTextSegmentList& segments)
{
    GuiTextSegmentList made;
    for (const GuiTextSegment& segment : segments)
    {
        if (segment.passType != GUI_TEXT_PASS_MAIN || !segment.style || !segment.style->m_strokeEnabled)
            continue;
        const float s = segment.style->m_strokeSize;
        // The diagonal copies draw at half the stroke's alpha.
        IntrusivePtr<GuiTextStyleDef> diagonal = GuiTextStyleDef::Clone(*segment.style);
        diagonal->m_strokeColor.a *= 0.5f;
        const float diagonals[4][2] = {{s, s}, {s, -s}, {-s, s}, {-s, -s}};
        for (const auto& offset : diagonals)
        {
            made.push_back(EffectCopy(segment, GUI_TEXT_PASS_STROKE, offset[0], offset[1], 0.5f));
            made.back().style = diagonal;
        }
        const float straights[4][2] = {{-s, 0.0f}, {s, 0.0f}, {0.0f, -s}, {0.0f, s}};
        for (const auto& offset : straights)
            made.push_back(EffectCopy(segment, GUI_TEXT_PASS_STROKE, offset[0], offset[1], 1.0f));
    }
    MoveToFront(segments, made);
}

void GuiTextLine::AddGlowPasses(GuiTextSegmentList& segments)
{
    GuiTextSegmentList made;
    for (const GuiTextSegment& segment : segments)
    {
        if (segment.passType != GUI_TEXT_PASS_MAIN || !segment.style || !segment.style->m_glowEnabled)
            continue;
        made.push_back(EffectCopy(segment, GUI_TEXT_PASS_GLOW, 0.0f, 0.0f, 0.5f));
        IntrusivePtr<GuiTextStyleDef> style = GuiTextStyleDef::Clone(*segment.style);
        style->m_effectPass = true;
        style->m_shadowEnabled = false;
        made.back().style = style;
    }
    MoveToFront(segments, made);
}

void GuiTextLine::AddShadowPasses(GuiTextSegmentList& segments)
{
    GuiTextSegmentList made;
    for (const GuiTextSegment& segment : segments)
    {
        if (segment.passType != GUI_TEXT_PASS_MAIN || !segment.style || !segment.style->m_shadowEnabled)
            continue;
        // Angle 0 points up (y grows downwards), 90 to the right.
        const float angle = segment.style->m_shadowAngle * DEGREES_TO_RADIANS;
        const float distance = segment.style->m_shadowDistance;
        made.push_back(EffectCopy(segment, GUI_TEXT_PASS_SHADOW, std::sin(angle) * distance,
                                  -std::cos(angle) * distance, 0.5f));
        IntrusivePtr<GuiTextStyleDef> style = GuiTextStyleDef::Clone(*segment.style);
        style->m_effectPass = true;
        style->m_glowEnabled = false;
        made.back().style = style;
    }
    MoveToFront(segments, made);
}

void GuiTextLine::BuildGeometry(GuiTextSegmentList& segments)
{
    Dictionary* dictionary = Dictionary::Instance();
    MaterialManager* materials = MaterialManager::GetInstance();
    while (!segments.empty())
    {
        const GuiTextSegment segment = std::move(segments.front());
        segments.pop_front();
        if (segment.text.empty() || !segment.style)
            continue;
        IntrusivePtr<Font> font = dictionary != nullptr ? dictionary->GetLocalizedFont(segment.style->m_font)
                                                        : IntrusivePtr<Font>();
        std::shared_ptr<const FontGlyphSnapshot> glyphs = font ? font->GetGlyphSnapshot() : nullptr;
        if (!glyphs)
        {
            // Without glyphs there is nothing to draw the text with; the
            // images of the segment still show.
            GuiUtils::LogOptional("GUI Error: font " + UtfString(segment.style->m_font.GetString()) +
                                      " is not loaded; text of " + m_name + " not drawn",
                                  VARN_SOURCE, __LINE__);
        }
        else
        {
            m_batches.emplace_back();
            GuiRenderBatch& batch = m_batches.back();
            batch.m_textStyle = GuiTextStyleDef::Clone(*segment.style);
            if (materials != nullptr)
                batch.SetMaterial(materials->FindMaterial(IdString(glyphs->GetMaterialName()).GetValue()));
            BuildGlyphQuads(batch, segment);
        }
        if (!segment.images.empty() && segment.passType == GUI_TEXT_PASS_MAIN)
            BuildImageQuads(segment);
    }
}

void GuiTextLine::BuildGlyphQuads(GuiRenderBatch& firstBatch, const GuiTextSegment& segment)
{
    const GuiTextStyleDef& style = *segment.style;
    const float h = style.m_charHeight;
    const float space = std::round(style.m_spaceSize);

    Color top = style.m_color;
    Color bottom = style.m_color;
    switch (segment.passType)
    {
    case GUI_TEXT_PASS_GLOW:
        top = bottom = style.m_glowColor;
        break;
    case GUI_TEXT_PASS_SHADOW:
        top = bottom = style.m_shadowColor;
        break;
    case GUI_TEXT_PASS_STROKE:
        top = bottom = style.m_strokeColor;
        break;
    default:
        if (style.m_gradientEnabled)
        {
            top = style.m_gradientStart;
            bottom = style.m_gradientEnd;
            top.a = bottom.a = style.m_color.a;
        }
        break;
    }
    const float offsetX = std::round(segment.passOffset.x);
    const float offsetY = std::round(segment.passOffset.y);
    const std::pair<float, float> alphaTerm(top.a, segment.alphaFactor);
    m_alphaTerms.push_back(alphaTerm);
    for (Color* color : {&top, &bottom})
    {
        color->a = std::min(1.0f, color->a + m_animAlpha * segment.alphaFactor);
        // The item's colour tints the glyphs; its alpha is not theirs.
        color->r *= m_color[0];
        color->g *= m_color[1];
        color->b *= m_color[2];
    }

    // A font that lost its glyphs since layout still draws nothing wrong:
    // the caller checked that a snapshot exists.
    Dictionary* dictionary = Dictionary::Instance();
    IntrusivePtr<Font> font = dictionary != nullptr ? dictionary->GetLocalizedFont(style.m_font) : nullptr;
    std::shared_ptr<const FontGlyphSnapshot> glyphs = font ? font->GetGlyphSnapshot() : nullptr;

    // The batch being filled, by index: a segment past one batch's 16-bit
    // indices continues in a new batch, which may move the others.
    size_t current = static_cast<size_t>(&firstBatch - m_batches.data());
    const LineAlignment align{m_type == IdString("text_box"), m_alignment};
    const float verticalOffset = align.Vertical(segment, offsetY);
    Math::Vector2<float> pen{segment.start.x + offsetX, segment.start.y + verticalOffset};
    const Math::Vector2<float> penStart = pen;
    size_t byte = 0;
    static const uint16_t QUAD[6] = {0, 1, 2, 2, 3, 0};
    for (size_t line = 0; line < segment.lineGlyphCounts.size(); ++line)
    {
        pen.x = segment.start.x + align.Horizontal(segment, line, offsetX);
        for (int32_t i = 0; i < segment.lineGlyphCounts[line] && byte < segment.text.size(); ++i)
        {
            size_t length = 1;
            const uint32_t code = GuiTextDecodeUtf8(segment.text, byte, length);
            byte += std::max<size_t>(length, 1);
            if (code == 0x20)
            {
                pen.x += space;
                continue;
            }
            if (code == 0xA0)
            {
                pen.x += 1.0f;
                continue;
            }
            if (code == 0x0A || code == 0x0D)
                continue;
            const FontGlyph* glyph = glyphs ? DrawnGlyph(*glyphs, code) : nullptr;
            const float w = (glyph != nullptr ? glyph->aspect : 1.0f) * h;
            if (glyph != nullptr)
            {
                if (m_batches[current].m_vertices.size() / 4 >= MAX_QUADS_PER_BATCH)
                {
                    GuiRenderBatch next;
                    next.m_textStyle = GuiTextStyleDef::Clone(style);
                    next.SetMaterial(m_batches[current].m_material);
                    m_batches.push_back(std::move(next));
                    current = m_batches.size() - 1;
                    m_alphaTerms.push_back(alphaTerm);
                }
                GuiRenderBatch& batch = m_batches[current];
                const uint16_t base = static_cast<uint16_t>(batch.m_vertices.size());
                const float x = pen.x;
                const float y = pen.y;
                batch.m_vertices.push_back(
                    {x, y + h, bottom.r, bottom.g, bottom.b, bottom.a, glyph->left, glyph->bottom});
                batch.m_vertices.push_back(
                    {x + w, y + h, bottom.r, bottom.g, bottom.b, bottom.a, glyph->right, glyph->bottom});
                batch.m_vertices.push_back({x + w, y, top.r, top.g, top.b, top.a, glyph->right, glyph->top});
                batch.m_vertices.push_back({x, y, top.r, top.g, top.b, top.a, glyph->left, glyph->top});
                AppendQuadIndices(batch, base, QUAD);
                if (segment.passType == GUI_TEXT_PASS_MAIN)
                    ExtendBounds(batch.m_bounds, x, y, x + w, y + h);
            }
            pen.x += w;
        }
        pen.y += h;
    }
    m_textSize = Math::Vector2<float>{pen.x - penStart.x, pen.y - penStart.y};
}

void GuiTextLine::BuildImageQuads(const GuiTextSegment& segment)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    const float r = m_color[0];
    const float g = m_color[1];
    const float b = m_color[2];
    const float a = m_color[3] + m_animAlpha;
    static const uint16_t QUAD[6] = {0, 1, 2, 2, 3, 0};
    const LineAlignment align{m_type == IdString("text_box"), m_alignment};
    const float verticalOffset = align.Vertical(segment, 0.0f);
    for (const GuiTextImage& image : segment.images)
    {
        m_batches.emplace_back();
        GuiRenderBatch& batch = m_batches.back();
        const size_t line = image.line > 0 ? static_cast<size_t>(image.line - 1) : 0;
        const float x = image.position.x + align.Horizontal(segment, line, 0.0f);
        const float y = image.position.y + verticalOffset;
        const float w =
            image.size.y != 0.0f ? std::round(image.charHeight / image.size.y * image.size.x) : 0.0f;
        const float h = image.charHeight;
        IntrusivePtr<Material> material =
            materials != nullptr ? materials->FindMaterial(IdString(image.name).GetValue()) : nullptr;
        batch.SetMaterial(material);
        if (!material)
            ReportFailedCheck(("Invalid material? - " + image.name).c_str(), VARN_SOURCE, __LINE__);
        batch.m_vertices.push_back({x, y, r, g, b, a, 0.0f, 0.0f});
        batch.m_vertices.push_back({x + w, y, r, g, b, a, 1.0f, 0.0f});
        batch.m_vertices.push_back({x + w, y + h, r, g, b, a, 1.0f, 1.0f});
        batch.m_vertices.push_back({x, y + h, r, g, b, a, 0.0f, 1.0f});
        AppendQuadIndices(batch, 0, QUAD);
        ExtendBounds(batch.m_bounds, x, y, x + w, y + h);
        m_alphaTerms.push_back(std::make_pair(m_color[3], 1.0f));
    }
}

void GuiTextLine::ApplyAlpha()
{
    const size_t count = std::min(m_batches.size(), m_alphaTerms.size());
    for (size_t i = 0; i < count; ++i)
    {
        const float alpha = std::min(1.0f, m_alphaTerms[i].first + m_animAlpha * m_alphaTerms[i].second);
        for (GuiVertex& vertex : m_batches[i].m_vertices)
            vertex.a = alpha;
    }
}
} // namespace Varn
