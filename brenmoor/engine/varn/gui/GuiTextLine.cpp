#include "varn/gui/GuiTextLine.h"

#include "varn/base/Errors.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
// A value that refers to further variables is expanded in turn, to this
// depth; deeper references stay as they are.
constexpr int32_t MAX_VARIABLE_DEPTH = 8;
// Expansion stops growing the text beyond this many bytes.
constexpr size_t MAX_EXPANDED_SIZE = 64 * 1024;
constexpr float LINE_EPSILON = 1.1920929e-7f;
} // namespace

uint32_t GuiTextDecodeUtf8(const UtfString& text, size_t pos, size_t& length)
{
    const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(pos);
    length = 1;
    if (lead < 0x80)
        return lead;
    size_t count = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        count = 2;
        code = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        count = 3;
        code = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        count = 4;
        code = lead & 0x07;
    }
    else
        return lead;
    if (pos + count > text.size())
        return lead;
    for (size_t i = 1; i < count; ++i)
    {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return lead;
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    length = count;
    return code;
}

UtfString GuiTextEncodeUtf8(uint32_t code)
{
    char bytes[4];
    size_t count = 0;
    if (code < 0x80)
        bytes[count++] = static_cast<char>(code);
    else if (code < 0x800)
    {
        bytes[count++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        bytes[count++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        bytes[count++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return UtfString(bytes, count);
}

UtfString GuiTextCompleteUtf8(const UtfString& text)
{
    UtfString result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();)
    {
        size_t length = 1;
        const uint32_t code = GuiTextDecodeUtf8(text, at, length);
        if (length == 1 && code >= 0x80)
            result += GuiTextEncodeUtf8(code);
        else
            result.append(text, at, length);
        at += length;
    }
    return result;
}

bool GuiTextStartsWith(const UtfString& text, size_t pos, const char* piece)
{
    return text.compare(pos, std::char_traits<char>::length(piece), piece) == 0;
}

float GuiTextGlyphAspect(const Font* font, uint32_t codePoint)
{
    if (font == nullptr)
        return 1.0f;
    const std::shared_ptr<const FontGlyphSnapshot> glyphs = font->GetGlyphSnapshot();
    if (!glyphs)
        return 1.0f;
    const FontGlyph* glyph = glyphs->Find(codePoint);
    if (glyph == nullptr)
        glyph = glyphs->Find('@');
    if (glyph == nullptr)
        glyph = glyphs->First();
    return glyph != nullptr ? glyph->aspect : 1.0f;
}

float GuiTextAdvance(const Font* font, uint32_t codePoint, float charHeight)
{
    return std::round(GuiTextGlyphAspect(font, codePoint) * charHeight);
}

GuiTextLine::GuiTextLine(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItem(definition, name, scene), m_translate(false), m_capitals(false)
{
    const auto* text = dynamic_cast<const GuiTextLineDef*>(&definition);
    if (text == nullptr)
        return;
    m_content = text->m_content;
    m_translate = text->m_translate;
    m_capitals = text->m_capitals;
    m_styleName = text->m_styleName;
    if (!m_styleName.empty())
    {
        if (GuiDatabase* database = GuiDatabase::Instance())
            m_style = database->GetTextStyle(m_styleName);
    }
    // An unknown style name (the database logs it) leaves the item drawing
    // in its definition's own style.
    if (!m_style)
        m_style = text->m_style;
}

GuiTextLine::GuiTextLine(const GuiTextLine& other)
    : GuiItem(other), m_content(other.m_content), m_translate(other.m_translate),
      m_capitals(other.m_capitals), m_styleName(other.m_styleName), m_textSize(other.m_textSize)
{
    if (other.m_style)
        m_style = GuiTextStyleDef::Clone(*other.m_style);
}

GuiTextLine::~GuiTextLine()
{
    Unsubscribe();
}

GuiItemPtr GuiTextLine::Clone() const
{
    return MakeUnique<GuiTextLine>(*this);
}

bool GuiTextLine::GetContentSize(Math::Vector2<float>& size) const
{
    const float width = m_bounds[2] - m_bounds[0];
    if (!(width > 0.0f))
        return false;
    size = Math::Vector2<float>(width, m_bounds[3] - m_bounds[1]);
    return std::fabs(size.x) > LINE_EPSILON || std::fabs(size.y) > LINE_EPSILON;
}

void GuiTextLine::SetText(const UtfString& text)
{
    if (text == m_content)
        return;
    m_content = text;
    RebuildGeometry();
    UpdateTransform();
}

void GuiTextLine::SetStyle(const UtfString& styleName)
{
    if (styleName == m_styleName)
        return;
    m_styleName = styleName;
    GuiDatabase* database = GuiDatabase::Instance();
    IntrusivePtr<GuiTextStyleDef> style =
        database != nullptr ? database->GetTextStyle(styleName) : IntrusivePtr<GuiTextStyleDef>();
    // Style names come from scripts and screens: an unknown one is reported
    // and the item keeps drawing in the style it has.
    if (style)
        m_style = style;
    else
        Log(("Text style " + styleName + " is unknown; item " + m_name + " keeps its style").c_str(),
            VARN_SOURCE, __LINE__);
    RebuildGeometry();
    UpdateTransform();
}

bool GuiTextLine::FindTag(const UtfString& text, size_t from, const char* opening, size_t& open,
                          size_t& nameEnd, UtfString& name)
{
    open = text.find(opening, from);
    if (open == UtfString::npos)
        return false;
    const size_t nameStart = open + std::char_traits<char>::length(opening);
    nameEnd = text.find("\">", nameStart);
    if (nameEnd == UtfString::npos)
        return false;
    name = text.substr(nameStart, nameEnd - nameStart);
    return true;
}

void GuiTextLine::ApplyCapitals(UtfString& working, size_t cursor, uint32_t& c, size_t& length) const
{
    if (!m_capitals)
        return;
    const uint32_t upper = GuiTextUpperCase(c);
    if (upper == c)
        return;
    const UtfString bytes = GuiTextEncodeUtf8(upper);
    working.replace(cursor, length, bytes);
    length = bytes.size();
    c = upper;
}

UtfString GuiTextLine::PrepareText()
{
    UtfString text = m_content;
    if (m_translate)
    {
        if (Dictionary* dictionary = Dictionary::Instance())
            dictionary->Translate(m_content, text, true);
    }
    return SubstituteVariables(text);
}

namespace
{
struct Expansion
{
    Dictionary* dictionary;
    Vector<UtfString> names;
    Vector<UtfString> active;
};

// Replaces the references of text in place; the values of the names being
// expanded (active) are inserted as they stand, so a value that names
// itself, directly or through others, cannot expand forever.
void Expand(Expansion& state, UtfString& text, int32_t depth)
{
    size_t open = text.find("${");
    while (open != UtfString::npos)
    {
        const size_t close = text.find("}", open);
        if (close == UtfString::npos)
            return;
        const UtfString name = text.substr(open + 2, close - open - 2);
        UtfString value = state.dictionary != nullptr ? state.dictionary->GetVariable(name) : name;
        if (std::find(state.names.begin(), state.names.end(), name) == state.names.end())
            state.names.push_back(name);
        const bool recursive =
            std::find(state.active.begin(), state.active.end(), name) != state.active.end();
        if (!recursive && depth < MAX_VARIABLE_DEPTH && value.find("${") != UtfString::npos)
        {
            state.active.push_back(name);
            Expand(state, value, depth + 1);
            state.active.pop_back();
        }
        if (text.size() - (close + 1 - open) + value.size() > MAX_EXPANDED_SIZE)
            return;
        text.replace(open, close + 1 - open, value);
        open = text.find("${", open + value.size());
    }
}
} // namespace

UtfString GuiTextLine::SubstituteVariables(const UtfString& text)
{
    Expansion state{Dictionary::Instance(), {}, {}};
    UtfString result = text;
    Expand(state, result, 0);
    UpdateSubscriptions(std::move(state.names));
    return result;
}

void GuiTextLine::UpdateSubscriptions(Vector<UtfString>&& names)
{
    Dictionary* dictionary = Dictionary::Instance();
    for (const UtfString& name : names)
    {
        auto held = std::find(m_variables.begin(), m_variables.end(), name);
        if (held != m_variables.end())
            m_variables.erase(held);
        else if (dictionary != nullptr)
            dictionary->AddVariableItem(name, this);
    }
    if (dictionary != nullptr)
    {
        for (const UtfString& name : m_variables)
            dictionary->RemoveVariableItem(name, this);
    }
    m_variables = std::move(names);
}

void GuiTextLine::Unsubscribe()
{
    if (Dictionary* dictionary = Dictionary::Instance())
    {
        for (const UtfString& name : m_variables)
            dictionary->RemoveVariableItem(name, this);
    }
    m_variables.clear();
}

IntrusivePtr<GuiTextStyleDef> GuiTextLine::LayoutStyle(const UtfString& styleName) const
{
    if (styleName.empty())
        return m_style;
    GuiDatabase* database = GuiDatabase::Instance();
    IntrusivePtr<GuiTextStyleDef> style =
        database != nullptr ? database->GetTextStyle(styleName) : IntrusivePtr<GuiTextStyleDef>();
    if (style)
        return style;
    GuiUtils::LogOptional("Text style " + styleName + " is unknown in item " + m_name +
                              "; using its own style",
                          VARN_SOURCE, __LINE__);
    return m_style;
}

Math::Vector2<float> GuiTextLine::AddInlineImage(GuiTextSegment& segment, const UtfString& name,
                                                 const Math::Vector2<float>& pen, int64_t line,
                                                 float charHeight)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (materials == nullptr || !materials->FindMaterial(IdString(name).GetValue()))
        return Math::Vector2<float>(0.0f, 0.0f);
    GuiManager* manager = GuiManager::Instance();
    Math::Vector2<float> size(0.0f, 0.0f);
    if (manager == nullptr || !manager->GetMetaCache().GetSize(name, size))
        return Math::Vector2<float>(0.0f, 0.0f);
    GuiTextImage image;
    image.position = pen;
    image.size = size;
    image.line = line;
    image.name = name;
    image.charHeight = charHeight;
    segment.images.push_back(image);
    return size;
}

Math::Vector2<float> GuiTextLine::LayoutLine(GuiTextSegmentList& segments, const UtfString& text,
                                             const Math::Vector2<float>& startPen, const UtfString& styleName)
{
    static const char* const STYLE_OPEN = "<style=\"";
    static const char* const STYLE_CLOSE = "</style>";
    static const char* const IMAGE_OPEN = "<img=\"";

    // A style run ends its segment; the text after the run is laid out as a
    // further segment in the item's style. That continues in this loop, not
    // by recursion, so a text of many runs needs no deeper stack; the
    // finished segments that held a run come last, the latest first.
    Vector<GuiTextSegment> holders;
    Math::Vector2<float> pen = startPen;
    Math::Vector2<float> result = startPen;
    bool resultSet = false;
    // One working copy for all the segments: the current one begins at base.
    // The geometry decodes the segments' texts again, so the placeholders
    // and the erased "<" must leave the characters as this walk reads them.
    UtfString working = GuiTextCompleteUtf8(text);
    size_t base = 0;
    UtfString currentStyleName = styleName;
    for (;;)
    {
        GuiTextSegment segment;
        segment.passType = GUI_TEXT_PASS_MAIN;
        segment.style = LayoutStyle(currentStyleName);
        segment.lineGlyphCounts.push_back(0);
        const float ownHeight = m_style ? m_style->m_charHeight : 0.0f;
        const float height = segment.style ? segment.style->m_charHeight : 0.0f;
        segment.start = Math::Vector2<float>(pen.x, pen.y + (ownHeight - height) * 0.5f);
        IntrusivePtr<Font> font;
        if (segment.style)
        {
            if (Dictionary* dictionary = Dictionary::Instance())
                font = dictionary->GetLocalizedFont(segment.style->m_font);
        }
        const float spaceSize = segment.style ? segment.style->m_spaceSize : 0.0f;

        size_t tag = UtfString::npos;
        size_t after = UtfString::npos;
        size_t cursor = base;
        while (cursor < working.size())
        {
            size_t length = 1;
            uint32_t c = GuiTextDecodeUtf8(working, cursor, length);
            if (tag != UtfString::npos)
            {
                size_t open = 0;
                size_t nameEnd = 0;
                UtfString runStyle;
                const size_t close = FindTag(working, tag, STYLE_OPEN, open, nameEnd, runStyle)
                                         ? working.find(STYLE_CLOSE, nameEnd + 2)
                                         : UtfString::npos;
                if (close != UtfString::npos)
                {
                    const UtfString runText = working.substr(nameEnd + 2, close - nameEnd - 2);
                    pen = LayoutLine(segments, runText, pen, runStyle);
                    if (!resultSet)
                    {
                        result = pen;
                        resultSet = true;
                    }
                    after = close + 8;
                    break;
                }
                // Not a run after all: the rest of the tag is text, and the
                // skipped "<" leaves the text, so that the characters drawn
                // are the ones measured.
                working.erase(tag, 1);
                cursor = tag;
                tag = UtfString::npos;
                continue;
            }
            if (c == 0x20)
            {
                ++segment.lineGlyphCounts.back();
                pen.x += spaceSize;
            }
            else if (c == 0xA0)
            {
                ++segment.lineGlyphCounts.back();
                pen.x += 1.0f;
            }
            else if (c == '<' && GuiTextStartsWith(working, cursor, STYLE_OPEN))
                tag = cursor;
            else if (c == '<' && GuiTextStartsWith(working, cursor, IMAGE_OPEN))
            {
                size_t open = 0;
                size_t nameEnd = 0;
                UtfString image;
                if (!FindTag(working, cursor, IMAGE_OPEN, open, nameEnd, image))
                {
                    working.erase(cursor, 1);
                    continue;
                }
                const Math::Vector2<float> size = AddInlineImage(
                    segment, image, pen, static_cast<int64_t>(segment.lineGlyphCounts.size()), height);
                size_t count = 1;
                if (size.y > LINE_EPSILON)
                    count = static_cast<size_t>(std::max(0.0f, std::trunc(height / size.y * size.x)));
                working.replace(open, nameEnd + 2 - open, count, static_cast<char>(0xA0));
                cursor = open;
                continue;
            }
            else
            {
                ApplyCapitals(working, cursor, c, length);
                ++segment.lineGlyphCounts.back();
                pen.x += GuiTextAdvance(font.get(), c, height);
            }
            cursor += length;
        }

        segment.lineWidths.push_back(pen.x);
        if (after == UtfString::npos)
        {
            segment.text = working.substr(base);
            segments.push_back(std::move(segment));
            break;
        }
        // Only the characters before the run are drawn from a segment that
        // held one; the rest is the next segments' text.
        segment.text = working.substr(base, tag - base);
        holders.push_back(std::move(segment));
        base = after;
        currentStyleName = UtfString();
    }
    for (auto held = holders.rbegin(); held != holders.rend(); ++held)
        segments.push_back(std::move(*held));
    return resultSet ? result : pen;
}

void GuiTextLine::RebuildGeometry()
{
    m_batches.clear();
    m_alphaTerms.clear();
    const UtfString text = PrepareText();
    GuiTextSegmentList segments;
    LayoutLine(segments, text, Math::Vector2<float>(0.0f, 0.0f), UtfString());
    AddStrokePasses(segments);
    AddGlowPasses(segments);
    AddShadowPasses(segments);
    BuildGeometry(segments);

    m_bounds[0] = GUI_EMPTY_BOUNDS_MIN;
    m_bounds[1] = GUI_EMPTY_BOUNDS_MIN;
    m_bounds[2] = GUI_EMPTY_BOUNDS_MAX;
    m_bounds[3] = GUI_EMPTY_BOUNDS_MAX;
    for (const GuiRenderBatch& batch : m_batches)
    {
        m_bounds[0] = std::min(m_bounds[0], batch.m_bounds[0]);
        m_bounds[1] = std::min(m_bounds[1], batch.m_bounds[1]);
        m_bounds[2] = std::max(m_bounds[2], batch.m_bounds[2]);
        m_bounds[3] = std::max(m_bounds[3], batch.m_bounds[3]);
    }
    if (m_bounds[2] - m_bounds[0] > 0.0f)
        m_size = Math::Vector2<float>(m_bounds[2] - m_bounds[0], m_bounds[3] - m_bounds[1]);
}
} // namespace Varn
