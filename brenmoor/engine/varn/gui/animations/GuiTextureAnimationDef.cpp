#include "varn/gui/animations/GuiTextureAnimationDef.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
GuiTextureAnimationDef::GuiTextureAnimationDef(const GuiTextureAnimationDef& other)
    : GuiAnimationDef(other.m_name)
{
    m_start = other.m_start;
    for (const auto& entry : other.m_frames)
    {
        GuiTextureAnimFrame* frame = CreateFrame(entry.first);
        frame->m_textureIndex = static_cast<const GuiTextureAnimFrame&>(*entry.second).m_textureIndex;
    }
    // The copy keeps the source's range even where a frame lies beyond it.
    m_end = other.m_end;
}

const UtfString& GuiTextureAnimationDef::GetType() const
{
    static const UtfString type("texture");
    return type;
}

GuiTextureAnimFrame* GuiTextureAnimationDef::CreateFrame(uint32_t number)
{
    if (GuiAnimationFrame* taken = FindTakenFrame(number))
        return static_cast<GuiTextureAnimFrame*>(taken);
    if (number > m_end)
        m_end = number;
    SharedPtr<GuiTextureAnimFrame> frame = MakeShared<GuiTextureAnimFrame>(number);
    m_frames.emplace(number, frame);
    return frame.get();
}

GuiTextureAnimFrame* GuiTextureAnimationDef::GetFrame(uint32_t number) const
{
    const auto found = m_frames.find(number);
    if (found == m_frames.end())
    {
        GuiUtils::LogOptional(m_name +
                                  " animation, doesn't have frame number: " + UtfString::FromUInt(number),
                              VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return static_cast<GuiTextureAnimFrame*>(found->second.get());
}
} // namespace Varn
