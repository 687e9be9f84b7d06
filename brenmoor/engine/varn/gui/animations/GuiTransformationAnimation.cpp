#include "varn/gui/animations/GuiTransformationAnimation.h"

#include "varn/gui/GuiItem.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
constexpr float ANIM_EPSILON = 1.1920929e-7f;

float ClampAlpha(float alpha)
{
    return std::min(std::max(alpha, -1.0f), 1.0f);
}

bool Differs(const Math::Vector2<float>& value, const float* other)
{
    return std::fabs(value.x - other[0]) > ANIM_EPSILON || std::fabs(value.y - other[1]) > ANIM_EPSILON;
}

bool Differs(const float* a, const float* b)
{
    return std::fabs(a[0] - b[0]) > ANIM_EPSILON || std::fabs(a[1] - b[1]) > ANIM_EPSILON;
}

// A scale relative to the base. A base of 0 draws nothing along that axis
// whatever the factor, so it gives 1 instead of a number that is not finite.
float Relative(float scale, float base)
{
    return base != 0.0f ? scale / base : 1.0f;
}
} // namespace

GuiTransformationAnimation::GuiTransformationAnimation(const GuiAnimationDef& definition, GuiItem* item,
                                                       GuiAnimationsSystem* system,
                                                       const GuiAnimationPlayParams& params)
    : GuiAnimation(definition, item, system, params)
{
    if (item != nullptr)
    {
        m_base.m_scale[0] = item->m_scale.x;
        m_base.m_scale[1] = item->m_scale.y;
        m_base.m_rotation = item->m_animRotation;
        m_base.m_alpha = item->m_animAlpha;
    }
    BuildSegments(definition);
    Update(0.0f);
}

void GuiTransformationAnimation::BuildSegments(const GuiAnimationDef& definition)
{
    GuiTransformationAnimFrame previous(GUI_SCRATCH_FRAME);
    previous.CopyValues(m_base);
    previous.m_hasOffsetX = previous.m_hasOffsetY = previous.m_hasScaleX = previous.m_hasScaleY = false;
    previous.m_hasRotation = previous.m_hasAlpha = previous.m_main = false;
    const bool reverse = m_params.m_reverse;
    const uint32_t startFrame = reverse ? definition.m_end : definition.m_start;
    float offsetTime = 0.0f, scaleTime = 0.0f, rotationTime = 0.0f, alphaTime = 0.0f;
    bool mainSeen = false;
    bool first = true;
    const auto add = [&](uint32_t key, const GuiAnimationFrame& frame)
    {
        const auto& k = static_cast<const GuiTransformationAnimFrame&>(frame);
        const float t = KeyTime(key, startFrame);
        if (k.m_main && !mainSeen)
        {
            m_base = k;
            if (first)
                previous = m_base;
            mainSeen = true;
        }
        first = false;
        if (k.HasOffset())
        {
            GuiVectorAnimSegment segment{offsetTime, t, {previous.m_offset[0], previous.m_offset[1]}, {}};
            for (int i = 0; i < 2; ++i)
                segment.m_to[i] = reverse ? k.m_offset[i] : k.m_offset[i] + m_base.m_offset[i];
            m_offsetSegments.push_back(segment);
            offsetTime = t;
        }
        if (k.HasScale())
        {
            GuiVectorAnimSegment segment{scaleTime, t, {}, {}};
            for (int i = 0; i < 2; ++i)
            {
                segment.m_from[i] = Relative(previous.m_scale[i], m_base.m_scale[i]);
                segment.m_to[i] = Relative(k.m_scale[i], m_base.m_scale[i]);
            }
            m_scaleSegments.push_back(segment);
            scaleTime = t;
        }
        if (k.m_hasRotation)
        {
            m_rotationSegments.push_back(
                GuiScalarAnimSegment{rotationTime, t, previous.m_rotation,
                                     reverse ? k.m_rotation : k.m_rotation + m_base.m_rotation});
            rotationTime = t;
        }
        if (k.m_hasAlpha)
        {
            previous.m_alpha = ClampAlpha(previous.m_alpha);
            m_alphaSegments.push_back(
                GuiScalarAnimSegment{alphaTime, t, previous.m_alpha,
                                     ClampAlpha(reverse ? k.m_alpha : k.m_alpha + m_base.m_alpha)});
            alphaTime = t;
        }
        const SharedPtr<GuiTransformationAnimFrame> combined = GuiTransformationAnimFrame::Combine(m_base, k);
        previous = *combined;
    };
    const GuiAnimationDef::FrameMap& frames = definition.GetFrames();
    if (reverse)
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            add(it->first, *it->second);
    else
        for (const auto& frame : frames)
            add(frame.first, *frame.second);
}

template <class Segment>
const Segment* GuiTransformationAnimation::Current(const Vector<Segment>& segments, uint32_t& cursor) const
{
    const uint32_t count = static_cast<uint32_t>(segments.size());
    if (cursor >= count || m_elapsed < segments[cursor].m_start)
        return nullptr;
    while (cursor < count && m_elapsed > segments[cursor].m_end)
        ++cursor;
    if (cursor < count)
        return &segments[cursor];
    // The final value is written once; the channel then rests until a reset.
    cursor = count + 1;
    return &segments.back();
}

bool GuiTransformationAnimation::ApplyChannels()
{
    if (const GuiVectorAnimSegment* s = Current(m_offsetSegments, m_offsetCursor))
        if (Differs(s->m_from, s->m_to) || Differs(m_item->m_animOffset, s->m_from))
        {
            const float u = SegmentPosition(s->m_start, s->m_end);
            m_item->m_animOffset = Math::Vector2<float>((1.0f - u) * s->m_from[0] + u * s->m_to[0],
                                                        (1.0f - u) * s->m_from[1] + u * s->m_to[1]);
        }
    if (const GuiVectorAnimSegment* s = Current(m_scaleSegments, m_scaleCursor))
        if (Differs(s->m_from, s->m_to) || Differs(m_item->m_animScale, s->m_from))
        {
            const float u = SegmentPosition(s->m_start, s->m_end);
            m_item->m_animScale = Math::Vector2<float>((1.0f - u) * s->m_from[0] + u * s->m_to[0],
                                                       (1.0f - u) * s->m_from[1] + u * s->m_to[1]);
        }
    if (const GuiScalarAnimSegment* s = Current(m_rotationSegments, m_rotationCursor))
        if (s->m_from != s->m_to || m_item->m_animRotation != s->m_from)
        {
            const float u = SegmentPosition(s->m_start, s->m_end);
            m_item->m_animRotation = (1.0f - u) * s->m_from + u * s->m_to;
        }
    bool alphaChanged = false;
    if (const GuiScalarAnimSegment* s = Current(m_alphaSegments, m_alphaCursor))
        if (s->m_from != s->m_to || m_item->m_animAlpha != s->m_from)
        {
            const float u = SegmentPosition(s->m_start, s->m_end);
            const float alpha = ClampAlpha((1.0f - u) * s->m_from + u * s->m_to);
            if (alpha != m_item->m_animAlpha)
            {
                m_item->m_animAlpha = alpha;
                alphaChanged = true;
            }
        }
    return alphaChanged;
}

int32_t GuiTransformationAnimation::Update(float dt)
{
    if (m_params.m_loops == 0 || m_item == nullptr || m_stopped)
        return 1;
    m_elapsed += dt;
    const bool alphaChanged = ApplyChannels();
    m_item->UpdateTransform();
    if (alphaChanged)
        m_item->ApplyAlpha();
    if (m_elapsed > m_duration)
    {
        if (m_params.m_loops <= 0)
        {
            // An endless animation starts over and shows its first frame. Not
            // through Update again: an animation whose segments end before
            // zero (outside data) is past its end at once, for ever.
            Reset();
            const bool restartedAlpha = ApplyChannels();
            m_item->UpdateTransform();
            if (restartedAlpha)
                m_item->ApplyAlpha();
            return 0;
        }
        if (--m_params.m_loops == 0)
        {
            if (m_params.m_hold)
                ApplyEnd();
            else
                Reset();
            return 1;
        }
        Reset();
    }
    return 0;
}

void GuiTransformationAnimation::Reset()
{
    m_elapsed = 0.0f;
    m_offsetCursor = m_scaleCursor = m_rotationCursor = m_alphaCursor = 0;
    if (m_item == nullptr)
        return;
    if (!m_alphaSegments.empty() && m_item->m_animAlpha != m_alphaSegments.front().m_from)
    {
        m_item->m_animAlpha = m_alphaSegments.front().m_from;
        m_item->ApplyAlpha();
    }
    bool moved = false;
    if (!m_offsetSegments.empty() && Differs(m_item->m_animOffset, m_offsetSegments.front().m_from))
    {
        const float* from = m_offsetSegments.front().m_from;
        m_item->m_animOffset = Math::Vector2<float>(from[0], from[1]);
        moved = true;
    }
    if (!m_scaleSegments.empty() && Differs(m_item->m_animScale, m_scaleSegments.front().m_from))
    {
        const float* from = m_scaleSegments.front().m_from;
        m_item->m_animScale = Math::Vector2<float>(from[0], from[1]);
        moved = true;
    }
    if (!m_rotationSegments.empty() && m_item->m_animRotation != m_rotationSegments.front().m_from)
    {
        m_item->m_animRotation = m_rotationSegments.front().m_from;
        moved = true;
    }
    if (moved)
    {
        m_item->RequestRefresh();
        m_item->UpdateTransform();
    }
}

void GuiTransformationAnimation::ApplyEnd()
{
    if (m_item == nullptr)
        return;
    if (!m_alphaSegments.empty() && m_item->m_animAlpha != m_alphaSegments.back().m_to)
    {
        m_item->m_animAlpha = m_alphaSegments.back().m_to;
        m_item->ApplyAlpha();
    }
    if (m_rotationSegments.empty() && m_offsetSegments.empty() && m_scaleSegments.empty())
        return;
    if (!m_rotationSegments.empty())
        m_item->m_animRotation = m_rotationSegments.back().m_to;
    if (!m_offsetSegments.empty())
        m_item->m_animOffset =
            Math::Vector2<float>(m_offsetSegments.back().m_to[0], m_offsetSegments.back().m_to[1]);
    if (!m_scaleSegments.empty())
        m_item->m_animScale =
            Math::Vector2<float>(m_scaleSegments.back().m_to[0], m_scaleSegments.back().m_to[1]);
    m_item->RequestRefresh();
    m_item->UpdateTransform();
}
} // namespace Varn
