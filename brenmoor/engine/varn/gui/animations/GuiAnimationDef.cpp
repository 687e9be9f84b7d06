#include "varn/gui/animations/GuiAnimationDef.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiUtils.h"

#include <cmath>

namespace Varn
{
namespace
{
// Unsigned differences of frame numbers, as floats: a scratch frame's number
// counts as -1.
float FrameSpan(uint32_t to, uint32_t from)
{
    return static_cast<float>(static_cast<uint32_t>(to - from));
}

// A texture index from an interpolated value: truncated, and kept inside the
// unsigned range so that an extrapolated value stays defined.
uint32_t ToIndex(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return GUI_SCRATCH_FRAME;
    return static_cast<uint32_t>(value);
}
} // namespace

const PTree& GuiAnimationFrame::FindOwnBlock(const PTree& block) const
{
    const PTree* own = block.FindChild(UtfString::FromUInt(m_frameNumber));
    return own != nullptr ? *own : PTree::SharedEmptyTree();
}

PTree& GuiAnimationFrame::AddOwnBlock(PTree& parent) const
{
    return parent.AddChild(UtfString::FromUInt(m_frameNumber), UtfString());
}

void GuiAnimationFrame::Save(PTree& parent) const
{
    AddOwnBlock(parent);
}

void GuiTextureAnimFrame::Save(PTree& parent) const
{
    AddOwnBlock(parent).PutValue("frame", UtfString::FromUInt(m_textureIndex));
}

void GuiTextureAnimFrame::Load(const PTree& block)
{
    m_textureIndex = static_cast<uint32_t>(FindOwnBlock(block).GetInt("frame", 0));
}

void GuiTextureAnimFrame::Interpolate(const GuiAnimationFrame& previous, const GuiAnimationFrame& next)
{
    const GuiTextureAnimFrame& p = static_cast<const GuiTextureAnimFrame&>(previous);
    const GuiTextureAnimFrame& n = static_cast<const GuiTextureAnimFrame&>(next);
    const float x = FrameSpan(m_frameNumber, p.m_frameNumber) / FrameSpan(n.m_frameNumber, p.m_frameNumber);
    m_textureIndex =
        ToIndex(x * static_cast<float>(n.m_textureIndex) + (1.0f - x) * static_cast<float>(p.m_textureIndex));
}

void GuiTransformationAnimFrame::Save(PTree& parent) const
{
    PTree& own = AddOwnBlock(parent);
    if (m_main)
    {
        own.PutValue("main", "1");
        return;
    }
    if (m_hasOffsetX)
        PutValue(own, "offset_x", m_offset[0]);
    if (m_hasOffsetY)
        PutValue(own, "offset_y", m_offset[1]);
    if (m_hasScaleX)
        PutValue(own, "scale_x", m_scale[0]);
    if (m_hasScaleY)
        PutValue(own, "scale_y", m_scale[1]);
    if (m_hasRotation)
        PutValue(own, "rotation", m_rotation);
    if (m_hasAlpha)
        PutValue(own, "alpha", m_alpha);
}

void GuiTransformationAnimFrame::Load(const PTree& block)
{
    const PTree& own = FindOwnBlock(block);
    struct Key
    {
        const char* name;
        bool* flag;
        float* value;
    };
    const Key keys[] = {{"offset_x", &m_hasOffsetX, &m_offset[0]}, {"offset_y", &m_hasOffsetY, &m_offset[1]},
                        {"scale_x", &m_hasScaleX, &m_scale[0]},    {"scale_y", &m_hasScaleY, &m_scale[1]},
                        {"rotation", &m_hasRotation, &m_rotation}, {"alpha", &m_hasAlpha, &m_alpha}};
    for (const Key& key : keys)
    {
        if (const PTree* value = own.FindChild(key.name))
        {
            *key.flag = true;
            *key.value = TextToFloat(value->Value());
        }
    }
    m_main = own.GetFloat("main", 0.0f) == 1.0f;
}

void GuiTransformationAnimFrame::Interpolate(const GuiAnimationFrame& previous, const GuiAnimationFrame& next)
{
    const GuiTransformationAnimFrame& p = static_cast<const GuiTransformationAnimFrame&>(previous);
    const GuiTransformationAnimFrame& n = static_cast<const GuiTransformationAnimFrame&>(next);
    const float c = n.m_frameNumber == p.m_frameNumber ? 1.0f
                                                       : FrameSpan(m_frameNumber, p.m_frameNumber) /
                                                             FrameSpan(n.m_frameNumber, p.m_frameNumber);
    if (p.HasOffset() || n.HasOffset())
    {
        m_offset[0] = p.m_offset[0] + c * n.m_offset[0];
        m_offset[1] = p.m_offset[1] + c * n.m_offset[1];
        m_hasOffsetX = p.m_hasOffsetX || n.m_hasOffsetX;
        m_hasOffsetY = p.m_hasOffsetY || n.m_hasOffsetY;
    }
    if (p.HasScale() || n.HasScale())
    {
        m_scale[0] = p.m_scale[0] + c * (n.m_scale[0] - p.m_scale[0]);
        m_scale[1] = p.m_scale[1] + c * (n.m_scale[1] - p.m_scale[1]);
        m_hasScaleX = p.m_hasScaleX || n.m_hasScaleX;
        m_hasScaleY = p.m_hasScaleY || n.m_hasScaleY;
    }
    if (p.m_hasAlpha || n.m_hasAlpha)
    {
        m_alpha = p.m_alpha + c * n.m_alpha;
        m_hasAlpha = true;
    }
    if (p.m_hasRotation || n.m_hasRotation)
    {
        m_rotation = p.m_rotation + c * n.m_rotation;
        m_hasRotation = true;
    }
}

SharedPtr<GuiTransformationAnimFrame>
GuiTransformationAnimFrame::Combine(const GuiTransformationAnimFrame& base,
                                    const GuiTransformationAnimFrame& key)
{
    if (key.m_main)
    {
        SharedPtr<GuiTransformationAnimFrame> copy =
            MakeShared<GuiTransformationAnimFrame>(key.m_frameNumber);
        copy->CopyValues(key);
        copy->m_main = true;
        return copy;
    }
    SharedPtr<GuiTransformationAnimFrame> result = MakeShared<GuiTransformationAnimFrame>(base.m_frameNumber);
    GuiTransformationAnimFrame& r = *result;
    r.m_hasOffsetX = base.m_hasOffsetX || key.m_hasOffsetX;
    r.m_hasOffsetY = base.m_hasOffsetY || key.m_hasOffsetY;
    r.m_hasScaleX = key.m_hasScaleX;
    r.m_hasScaleY = key.m_hasScaleY;
    r.m_hasRotation = base.m_hasRotation || key.m_hasRotation;
    r.m_hasAlpha = base.m_hasAlpha || key.m_hasAlpha;
    for (int32_t i = 0; i < 2; ++i)
    {
        r.m_offset[i] = r.HasOffset() ? key.m_offset[i] + base.m_offset[i] : base.m_offset[i];
        r.m_scale[i] = key.HasScale() ? key.m_scale[i] : base.m_scale[i];
    }
    r.m_rotation = r.m_hasRotation ? key.m_rotation + base.m_rotation : base.m_rotation;
    r.m_alpha = r.m_hasAlpha ? key.m_alpha + base.m_alpha : base.m_alpha;
    return result;
}

void GuiTransformationAnimFrame::CopyValues(const GuiTransformationAnimFrame& other)
{
    const uint32_t number = m_frameNumber;
    *this = other;
    m_frameNumber = number;
}

void GuiAnimationDef::Save(PTree& parent) const
{
    PTree& own = parent.AddChild(m_name, UtfString());
    own.PutValue("type", GetType());
    own.PutValue("start", UtfString::FromUInt(m_start));
    own.PutValue("end", UtfString::FromUInt(m_end));
}

void GuiAnimationDef::Load(const PTree& block)
{
    m_start = static_cast<uint32_t>(block.GetInt("start", 0));
    m_end = static_cast<uint32_t>(block.GetInt("end", 0));
}

void GuiAnimationDef::AddFrame(uint32_t number, const SharedPtr<GuiAnimationFrame>& frame)
{
    if (m_frames.find(number) != m_frames.end())
    {
        LogTakenFrame(number);
        return;
    }
    m_frames.emplace(number, frame);
}

void GuiAnimationDef::LogTakenFrame(uint32_t number) const
{
    GuiUtils::LogOptional(m_name + " animation, alread have frame number: " + UtfString::FromUInt(number),
                          VARN_SOURCE, __LINE__);
}

GuiAnimationFrame* GuiAnimationDef::FindTakenFrame(uint32_t number) const
{
    const auto found = m_frames.find(number);
    if (found == m_frames.end())
        return nullptr;
    LogTakenFrame(number);
    return found->second.get();
}
} // namespace Varn
