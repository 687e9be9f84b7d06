#pragma once
// The GUI item for text that wraps: a text line with a maximum size. Lines
// break at newlines, at spaces and, for a word wider than the box, between
// characters; a few Japanese characters never begin a line. Text beyond the
// box's height is dropped. Style runs and inline images as in a text line.
#include "varn/gui/GuiTextLine.h"

namespace Varn
{
class GuiTextBox : public GuiTextLine
{
public:
    GuiTextBox(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiTextBox(const GuiTextBox& other) = default;

    GuiItemPtr Clone() const override;
    // The box's maximum size, however much text it holds.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    void RebuildGeometry() override;

    // Lays the text out in the box from the start pen in the named style
    // (the box's own when empty), appending its segments; returns the end
    // pen. A reference height of -1 stands for the box style's height.
    Math::Vector2<float> LayoutBox(GuiTextSegmentList& segments, const UtfString& text,
                                   const Math::Vector2<float>& startPen, const UtfString& styleName,
                                   float referenceHeight);

    const Math::Vector2<float>& GetMeasuredSize() const { return m_measuredSize; }
    const Math::Vector2<float>& GetMaxSize() const { return m_maxSize; }
    // Lays the text out again in a box of that size and re-places the item
    // when the size changes.
    void SetMaxSize(const Math::Vector2<float>& size);

private:
    Math::Vector2<float> m_measuredSize{0.0f, 0.0f};
    Math::Vector2<float> m_maxSize{0.0f, 0.0f};
};
} // namespace Varn
