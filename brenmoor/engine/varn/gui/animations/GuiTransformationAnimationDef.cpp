#include "varn/gui/animations/GuiTransformationAnimationDef.h"

namespace Varn
{
GuiTransformationAnimationDef::GuiTransformationAnimationDef(const GuiTransformationAnimationDef& other)
    : GuiAnimationDef(other.m_name)
{
    m_start = other.m_start;
    for (const auto& entry : other.m_frames)
        CreateFrame(entry.first)->CopyValues(static_cast<const GuiTransformationAnimFrame&>(*entry.second));
    // A frame kept beyond the range (the combined frame under a later key
    // frame's number) must not widen the copy's range: the copy plays as the
    // source does.
    m_end = other.m_end;
}

const UtfString& GuiTransformationAnimationDef::GetType() const
{
    static const UtfString type("transformation");
    return type;
}

GuiTransformationAnimFrame* GuiTransformationAnimationDef::CreateFrame(uint32_t number)
{
    if (GuiAnimationFrame* taken = FindTakenFrame(number))
        return static_cast<GuiTransformationAnimFrame*>(taken);
    if (number > m_end)
        m_end = number;
    SharedPtr<GuiTransformationAnimFrame> frame = MakeShared<GuiTransformationAnimFrame>(number);
    m_frames.emplace(number, frame);
    return frame.get();
}
} // namespace Varn
