#include "varn/gui/GuiTextBox.h"

#include "varn/base/Errors.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
constexpr float TEXT_BOX_EPSILON = 1.1920929e-7f;
const char* const STYLE_OPEN = "<style=\"";
const char* const STYLE_CLOSE = "</style>";
const char* const IMAGE_OPEN = "<img=\"";

// The start of the character before pos (pos > 0), read the way the forward
// decoder reads it.
size_t PreviousCharacter(const UtfString& text, size_t pos)
{
    for (size_t back = 2; back <= 4 && back <= pos; ++back)
    {
        size_t length = 1;
        GuiTextDecodeUtf8(text, pos - back, length);
        if (length == back)
            return pos - back;
    }
    return pos - 1;
}

// The laid-out state of one segment while the box fills.
struct BoxPen
{
    GuiTextSegment& segment;
    Math::Vector2<float> pen;
    float lineHeight;

    void NewLine()
    {
        segment.lineWidths.push_back(pen.x);
        segment.lineGlyphCounts.push_back(0);
        pen.x = 0.0f;
        pen.y += lineHeight;
    }
    void Uncount()
    {
        if (segment.lineGlyphCounts.back() > 0)
            --segment.lineGlyphCounts.back();
    }
};
} // namespace

GuiTextBox::GuiTextBox(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiTextLine(definition, name, scene)
{
    if (const auto* box = dynamic_cast<const GuiTextBoxDef*>(&definition))
        m_maxSize = Math::Vector2<float>(box->m_maxSize[0], box->m_maxSize[1]);
}

GuiItemPtr GuiTextBox::Clone() const
{
    return MakeUnique<GuiTextBox>(*this);
}

bool GuiTextBox::GetContentSize(Math::Vector2<float>& size) const
{
    size = m_maxSize;
    return true;
}

void GuiTextBox::SetMaxSize(const Math::Vector2<float>& size)
{
    if (std::fabs(size.x - m_maxSize.x) <= TEXT_BOX_EPSILON && std::fabs(size.y - m_maxSize.y) <= TEXT_BOX_EPSILON)
        return;
    m_maxSize = size;
    RebuildGeometry();
    UpdateTransform();
}

void GuiTextBox::RebuildGeometry()
{
    m_batches.clear();
    m_alphaTerms.clear();
    const UtfString text = PrepareText();
    m_measuredSize = Math::Vector2<float>(0.0f, 0.0f);
    GuiTextSegmentList segments;
    LayoutBox(segments, text, Math::Vector2<float>(0.0f, 0.0f), UtfString(), -1.0f);
    AddStrokePasses(segments);
    AddGlowPasses(segments);
    AddShadowPasses(segments);
    for (const GuiTextSegment& segment : segments)
    {
        for (float width : segment.lineWidths)
            m_measuredSize.x = std::max(m_measuredSize.x, width + segment.start.x);
        const float height = segment.style ? segment.style->m_charHeight : 0.0f;
        m_measuredSize.y = std::max(m_measuredSize.y,
                                    static_cast<float>(segment.lineWidths.size()) * height + segment.start.y);
    }
    BuildGeometry(segments);
    if (!m_batches.empty())
    {
        m_bounds[0] = 0.0f;
        m_bounds[1] = 0.0f;
        m_bounds[2] = m_maxSize.x;
        m_bounds[3] = m_maxSize.y;
        m_size = m_maxSize;
    }
    else
    {
        m_bounds[0] = GUI_EMPTY_BOUNDS_MIN;
        m_bounds[1] = GUI_EMPTY_BOUNDS_MIN;
        m_bounds[2] = GUI_EMPTY_BOUNDS_MAX;
        m_bounds[3] = GUI_EMPTY_BOUNDS_MAX;
        m_size = Math::Vector2<float>(0.0f, 0.0f);
    }
}

Math::Vector2<float> GuiTextBox::LayoutBox(GuiTextSegmentList& segments, const UtfString& text,
                                           const Math::Vector2<float>& startPen, const UtfString& styleName,
                                           float referenceHeight)
{
    const IntrusivePtr<GuiTextStyleDef> style = LayoutStyle(styleName);
    if (!style || !m_style)
        return startPen;
    const float t = style->m_charHeight;
    const float u = std::round(m_style->m_spaceSize);
    const float a = referenceHeight == -1.0f ? m_style->m_charHeight : referenceHeight;
    IntrusivePtr<Font> font;
    if (Dictionary* dictionary = Dictionary::Instance())
        font = dictionary->GetLocalizedFont(style->m_font);

    GuiTextSegment segment;
    segment.passType = GUI_TEXT_PASS_MAIN;
    segment.style = style;
    segment.lineGlyphCounts.push_back(0);
    segment.boxSize = m_maxSize;
    segment.start = Math::Vector2<float>(0.0f, (a - t) * 0.5f + startPen.y);
    BoxPen box{segment, segment.start, t};
    Math::Vector2<float>& pen = box.pen;

    // The geometry decodes the text again: the placeholders and the erased
    // characters must leave the characters as this walk reads them.
    UtfString working = GuiTextCompleteUtf8(text);
    if (startPen.x > 0.0f)
        working.insert(0, static_cast<size_t>(std::trunc(startPen.x)), static_cast<char>(0xA0));

    bool wordMeasured = false;
    bool guard = styleName.empty();
    bool inTag = false;
    size_t cursor = 0;
    while (cursor < working.size())
    {
        size_t length = 1;
        uint32_t c = GuiTextDecodeUtf8(working, cursor, length);
        if (inTag)
        {
            size_t open = 0;
            size_t nameEnd = 0;
            UtfString runStyle;
            // The tag is the one at the cursor: text behind it that a wrap
            // joined into a tag's shape was laid out as text already.
            const size_t close = FindTag(working, cursor, STYLE_OPEN, open, nameEnd, runStyle)
                                     ? working.find(STYLE_CLOSE, nameEnd + 2)
                                     : UtfString::npos;
            if (close == UtfString::npos)
            {
                GuiUtils::LogOptional("Incorrect localization in item: " + m_content, VARN_SOURCE, __LINE__);
                return pen;
            }
            const UtfString runText = working.substr(nameEnd + 2, close - nameEnd - 2);
            const Math::Vector2<float> runEnd = LayoutBox(segments, runText, pen, runStyle, -1.0f);
            guard = true;
            const float lines = a > 0.0f ? std::trunc((runEnd.y - pen.y) / a) : 0.0f;
            float width = runEnd.x - pen.x;
            if (lines >= 1.0f)
            {
                wordMeasured = false;
                for (float line = 0.0f; line < lines; line += 1.0f)
                    box.NewLine();
                width = runEnd.x;
            }
            // The run's own segment draws it; these placeholders keep this
            // segment's lines in step with it.
            const size_t placeholders = width > 0.0f ? static_cast<size_t>(std::trunc(width)) : 0;
            working.replace(open, close + 8 - open, placeholders, static_cast<char>(0xA0));
            inTag = false;
            cursor = open;
            continue;
        }

        if (c == '\n')
        {
            ++segment.lineGlyphCounts.back();
            box.NewLine();
            wordMeasured = false;
            cursor += length;
            continue;
        }
        if (c == ' ' || c == 0xA0)
        {
            const float width = c == ' ' ? u : 1.0f;
            if (pen.x + width > m_maxSize.x)
            {
                working.erase(cursor, length);
                box.NewLine();
            }
            else
            {
                ++segment.lineGlyphCounts.back();
                pen.x += width;
                cursor += length;
            }
            if (c == ' ')
                wordMeasured = false;
            continue;
        }
        if (c == '<')
        {
            if (GuiTextStartsWith(working, cursor, STYLE_OPEN))
            {
                inTag = true;
                continue;
            }
            if (GuiTextStartsWith(working, cursor, IMAGE_OPEN))
            {
                size_t open = 0;
                size_t nameEnd = 0;
                UtfString name;
                if (!FindTag(working, cursor, IMAGE_OPEN, open, nameEnd, name))
                {
                    // The rest of the tag is text; the "<" is not drawn, so
                    // it leaves the text.
                    working.erase(cursor, 1);
                    continue;
                }
                const Math::Vector2<float> size = AddInlineImage(
                    segment, name, pen, static_cast<int64_t>(segment.lineGlyphCounts.size()), t);
                size_t count = 1;
                if (std::fabs(size.x) > TEXT_BOX_EPSILON || std::fabs(size.y) > TEXT_BOX_EPSILON)
                {
                    const float units = size.y > TEXT_BOX_EPSILON ? std::round(t / size.y * size.x) : 1.0f;
                    count = static_cast<size_t>(std::max(0.0f, units));
                    if (pen.x + static_cast<float>(count) > m_maxSize.x)
                    {
                        box.NewLine();
                        // The image sits on the line its placeholders go to.
                        segment.images.back().position = pen;
                        segment.images.back().line = static_cast<int64_t>(segment.lineGlyphCounts.size());
                    }
                }
                working.replace(open, nameEnd + 2 - open, count, static_cast<char>(0xA0));
                cursor = open;
                continue;
            }
            pen.x += GuiTextAdvance(font.get(), c, t);
            ++segment.lineGlyphCounts.back();
            cursor += length;
            continue;
        }

        ApplyCapitals(working, cursor, c, length);
        const float advance = GuiTextAdvance(font.get(), c, t);
        if (advance > m_maxSize.x || t > m_maxSize.y)
            return m_maxSize;

        if (!wordMeasured)
        {
            float word = 0.0f;
            for (size_t at = cursor; at < working.size();)
            {
                size_t step = 1;
                uint32_t next = GuiTextDecodeUtf8(working, at, step);
                if (next == '\n' || next == ' ' || next == '<')
                    break;
                if (m_capitals)
                    next = GuiTextUpperCase(next);
                word += GuiTextAdvance(font.get(), next, t);
                at += step;
            }
            wordMeasured = true;
            if (pen.x + word + advance > m_maxSize.x && !guard && pen.x != 0.0f)
            {
                const float lines = static_cast<float>(segment.lineGlyphCounts.size());
                if (m_maxSize.y <= (lines + 1.0f) * t)
                    break;
                if (cursor > 0 && working[cursor - 1] == ' ')
                {
                    pen.x -= u;
                    box.Uncount();
                    working.erase(cursor - 1, 1);
                    --cursor;
                }
                box.NewLine();
            }
        }

        size_t next = cursor + length;
        if (pen.x + advance > m_maxSize.x)
        {
            // Characters that may not begin a line take the characters before
            // them along, as far back as this line and the text go.
            size_t moved = cursor;
            if (GuiIsNoLineStart(c))
            {
                const int32_t counted = segment.lineGlyphCounts.back();
                while (moved > 0 && segment.lineGlyphCounts.back() > 0)
                {
                    moved = PreviousCharacter(working, moved);
                    --segment.lineGlyphCounts.back();
                    size_t movedLength = 1;
                    if (!GuiIsNoLineStart(GuiTextDecodeUtf8(working, moved, movedLength)))
                        break;
                }
                // Moving the whole line would only repeat itself on the next
                // one: then c begins the new line after all.
                if (segment.lineGlyphCounts.back() == 0)
                {
                    segment.lineGlyphCounts.back() = counted;
                    moved = cursor;
                }
            }
            segment.lineWidths.push_back(pen.x);
            if (moved == cursor)
            {
                segment.lineGlyphCounts.push_back(1);
                pen.x = 0.0f;
            }
            else
            {
                // The moved characters are laid out again on the new line,
                // c after them.
                segment.lineGlyphCounts.push_back(0);
                pen.x = -advance;
                next = moved;
            }
            pen.y += t;
        }
        else
            ++segment.lineGlyphCounts.back();

        if (pen.y + 1.1f * t > m_maxSize.y && !guard)
        {
            if (next == cursor + length)
                box.Uncount();
            pen.y += 1.1f * t;
            break;
        }
        pen.x += advance;
        guard = false;
        cursor = next;
    }

    segment.text = std::move(working);
    segment.lineWidths.push_back(pen.x);
    segments.push_back(std::move(segment));
    return pen;
}
} // namespace Varn
