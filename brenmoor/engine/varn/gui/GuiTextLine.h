#pragma once
// The GUI item that shows one line of text. The text is literal or a
// localisation id, may show dictionary variables ("${name}") and holds a
// small markup: runs in another named style (<style="name">...</style>) and
// inline images (<img="material">). A rebuild localises the text, substitutes
// the variables (subscribing the item to them), lays the characters out into
// segments, derives the shadow, glow and stroke passes and builds the
// batches. The text box derives from it and replaces the layout.
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiTextStyleDef.h"

#include <cstdint>
#include <list>
#include <utility>

namespace Varn
{
class Font;

// The kind of a segment's pass; effect passes draw behind the main text.
enum GuiTextPassType : int32_t
{
    GUI_TEXT_PASS_MAIN = 1,
    GUI_TEXT_PASS_STROKE = 2,
    GUI_TEXT_PASS_SHADOW = 4,
    GUI_TEXT_PASS_GLOW = 8,
};

// An image placed between the characters of a segment.
struct GuiTextImage
{
    // Pen position at the tag.
    Math::Vector2<float> position{0.0f, 0.0f};
    // The image's size in texels (metadata cache).
    Math::Vector2<float> size{0.0f, 0.0f};
    // Lines of the segment when the image was added (1 for the first).
    int64_t line = 1;
    // Alignment offset of its line, set when the geometry is built.
    Math::Vector2<float> lineOffset{0.0f, 0.0f};
    UtfString name;
    float charHeight = 0.0f;
};

// One run of text laid out in one style.
struct GuiTextSegment
{
    // The working text after capitals and image placeholders were applied;
    // only the counted characters from its start are drawn.
    UtfString text;
    IntrusivePtr<GuiTextStyleDef> style;
    // Characters drawn on each line, and the pen x at the end of each line.
    Vector<int32_t> lineGlyphCounts;
    Vector<float> lineWidths;
    Math::Vector2<float> start{0.0f, 0.0f};
    int32_t passType = GUI_TEXT_PASS_MAIN;
    Math::Vector2<float> passOffset{0.0f, 0.0f};
    float alphaFactor = 1.0f;
    // The text box's maximum size, for line alignment; (0, 0) in a line.
    Math::Vector2<float> boxSize{0.0f, 0.0f};
    Vector<GuiTextImage> images;
};

using GuiTextSegmentList = std::list<GuiTextSegment>;

// UTF-8 as the layout reads it: the code point at pos and its length in
// bytes; a byte that starts no complete sequence is one character whose code
// is the byte's value (so the single byte 0xA0 is U+00A0).
uint32_t GuiTextDecodeUtf8(const UtfString& text, size_t pos, size_t& length);
UtfString GuiTextEncodeUtf8(uint32_t codePoint);
// The text with every byte that the decoder reads as a character of its own
// (0x80 or more) written as the UTF-8 of that character: it decodes to the
// same characters, and a placeholder byte 0xA0 put after one of them, or a
// byte that comes to follow it when layout takes a character out, can no
// longer be read as its continuation.
UtfString GuiTextCompleteUtf8(const UtfString& text);
// Whether the text holds piece at byte position pos.
bool GuiTextStartsWith(const UtfString& text, size_t pos, const char* piece);

// The width-to-height ratio of the code point's glyph in the font: that of
// "@" when the font lacks it, of its first glyph when it lacks "@" too, 1
// for a font without glyphs (or none at all).
float GuiTextGlyphAspect(const Font* font, uint32_t codePoint);
// The layout's advance: the aspect times the character height, rounded
// (halves away from zero).
float GuiTextAdvance(const Font* font, uint32_t codePoint, float charHeight);

class GuiTextLine : public GuiItem
{
public:
    // Builds no geometry: the group that inserts the item does.
    GuiTextLine(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    // The copy holds a private copy of the style and no subscriptions.
    GuiTextLine(const GuiTextLine& other);
    ~GuiTextLine() override;

    GuiItemPtr Clone() const override;
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // Rewrites the vertex alphas from the alpha terms, without a layout.
    void ApplyAlpha() override;
    void RebuildGeometry() override;

    // Both rebuild and re-place the item when the value changes.
    void SetText(const UtfString& text);
    void SetStyle(const UtfString& styleName);

    const UtfString& GetContent() const { return m_content; }
    const IntrusivePtr<GuiTextStyleDef>& GetStyle() const { return m_style; }
    const Vector<UtfString>& GetVariables() const { return m_variables; }
    const Math::Vector2<float>& GetTextSize() const { return m_textSize; }

    // The text with every variable reference replaced (values are expanded
    // in turn, but never into themselves and only to a fixed depth); the
    // item's subscriptions follow the names met.
    UtfString SubstituteVariables(const UtfString& text);
    // Lays the text out on one line from the start pen in the named style
    // (the item's own when empty), appending its segments; returns the end pen.
    Math::Vector2<float> LayoutLine(GuiTextSegmentList& segments, const UtfString& text,
                                    const Math::Vector2<float>& startPen, const UtfString& styleName);
    // Adds an image record to the segment; its size, or (0, 0) when the
    // material or its size is unknown.
    Math::Vector2<float> AddInlineImage(GuiTextSegment& segment, const UtfString& name,
                                        const Math::Vector2<float>& pen, int64_t line, float charHeight);

    // The effect passes and the batches.
    void AddStrokePasses(GuiTextSegmentList& segments);
    void AddGlowPasses(GuiTextSegmentList& segments);
    void AddShadowPasses(GuiTextSegmentList& segments);
    void BuildGeometry(GuiTextSegmentList& segments);
    void BuildGlyphQuads(GuiRenderBatch& batch, const GuiTextSegment& segment);
    void BuildImageQuads(const GuiTextSegment& segment);

protected:
    // The first tag with that opening from byte from on, and the name end
    // ("\">") after it: false when either is missing. The name is the text
    // between them; nameEnd is where the name end begins.
    static bool FindTag(const UtfString& text, size_t from, const char* opening, size_t& open,
                        size_t& nameEnd, UtfString& name);
    // With capitals on, replaces the character c at cursor (length bytes) in
    // the working text by its upper case; c and length follow.
    void ApplyCapitals(UtfString& working, size_t cursor, uint32_t& c, size_t& length) const;
    // The localised text with its variables substituted.
    UtfString PrepareText();
    // The style a layout uses: the registered one of that name, the item's
    // own for an empty or unknown name (an unknown name is logged).
    IntrusivePtr<GuiTextStyleDef> LayoutStyle(const UtfString& styleName) const;
    void UpdateSubscriptions(Vector<UtfString>&& names);
    void Unsubscribe();

    UtfString m_content;
    bool m_translate;
    bool m_capitals;
    UtfString m_styleName;
    IntrusivePtr<GuiTextStyleDef> m_style;
    Vector<UtfString> m_variables;
    Math::Vector2<float> m_textSize{0.0f, 0.0f};
    SmallVector<std::pair<float, float>, 2> m_alphaTerms;
};
} // namespace Varn
