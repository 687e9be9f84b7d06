#include "varn/gui/animations/GuiTextureAnimation.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/animations/GuiTextureAnimationDef.h"

#include <iterator>
#include <string>

namespace Varn
{
namespace
{
// The frame count of the image's material, 0 while it is unknown.
uint32_t MaterialFrameCount(const GuiImage& image)
{
    const IntrusivePtr<Material>& material = image.GetMaterial();
    const std::shared_ptr<const MaterialSnapshot> snapshot = material ? material->GetSnapshot() : nullptr;
    return snapshot ? snapshot->frameCount : 0;
}

UtfString Quoted(const UtfString& text)
{
    return "\"" + text + "\"";
}

// Valid frames run 0 to count - 1: a larger index (an unloaded one too)
// would reach the renderer as a frame past the end.
float ClampedIndex(uint32_t index, uint32_t count)
{
    const uint32_t last = count - 1;
    if (index <= last)
        return static_cast<float>(index);
    GuiUtils::LogOptional(
        "Invalid texture frame number: " + UtfString(std::to_string(static_cast<float>(index)).c_str()) +
            " max value is " + UtfString::FromUInt(last),
        VARN_SOURCE, __LINE__);
    return static_cast<float>(last);
}
} // namespace

GuiTextureAnimation::GuiTextureAnimation(const GuiAnimationDef& definition, GuiItem* item,
                                         GuiAnimationsSystem* system, const GuiAnimationPlayParams& params)
    : GuiAnimation(definition, item, system, params)
{
    static const IdString IMAGE("image");
    GuiImage* image = item != nullptr && item->GetType() == IMAGE ? dynamic_cast<GuiImage*>(item) : nullptr;
    if (image == nullptr)
    {
        // A GUI file can ask for this: an error of the data, not of the code.
        GuiUtils::LogOptional("Texture animation allowed only for GuiImage!!", VARN_SOURCE, __LINE__);
        return;
    }
    const uint32_t count = MaterialFrameCount(*image);
    if (count <= 1)
    {
        GuiUtils::LogOptional("Image " + Quoted(item->GetPath(nullptr)) +
                                  " doesn't have animated material, but have texture animation " +
                                  Quoted(m_name),
                              VARN_SOURCE, __LINE__);
        return;
    }
    const auto* texture = dynamic_cast<const GuiTextureAnimationDef*>(&definition);
    const GuiAnimationDef::FrameMap& frames = definition.GetFrames();
    if (texture == nullptr || frames.empty())
        return;
    m_startFrame = m_params.m_reverse ? definition.m_end : definition.m_start;
    const auto indexOf = [](const SharedPtr<GuiAnimationFrame>& frame)
    { return static_cast<const GuiTextureAnimFrame&>(*frame).m_textureIndex; };
    // Without a key at the start frame the first key of the play gives the
    // index the play starts from.
    const GuiTextureAnimFrame* start = texture->GetFrame(m_startFrame);
    uint32_t previousIndex = start != nullptr ? start->m_textureIndex
                                              : indexOf(m_params.m_reverse ? std::prev(frames.end())->second
                                                                           : frames.begin()->second);
    float previous = ClampedIndex(previousIndex, count);
    float previousTime = 0.0f;
    const auto add = [&](uint32_t key, const SharedPtr<GuiAnimationFrame>& frame)
    {
        const float time = KeyTime(key, m_startFrame);
        const float index = ClampedIndex(indexOf(frame), count);
        m_segments.push_back(GuiScalarAnimSegment{previousTime, time, previous, index});
        previous = index;
        previousTime = time;
    };
    if (m_params.m_reverse)
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            add(it->first, it->second);
    else
        for (const auto& frame : frames)
            add(frame.first, frame.second);
}

GuiImage* GuiTextureAnimation::Image() const
{
    // The constructor keeps segments only for an image.
    return m_item != nullptr && !m_segments.empty() ? static_cast<GuiImage*>(m_item) : nullptr;
}

void GuiTextureAnimation::ShowFrame(float index) const
{
    if (GuiImage* image = Image())
        image->SetTextureFrame(static_cast<int32_t>(index));
}

int32_t GuiTextureAnimation::Update(float dt)
{
    if (m_params.m_loops == 0 || m_item == nullptr || m_stopped)
        return 1;
    m_elapsed += dt;
    if (m_cursor < m_segments.size() && m_elapsed >= m_segments[m_cursor].m_start)
    {
        while (m_cursor < m_segments.size() && m_elapsed > m_segments[m_cursor].m_end)
            ++m_cursor;
        if (m_cursor < m_segments.size())
        {
            const GuiScalarAnimSegment& segment = m_segments[m_cursor];
            const float u = SegmentPosition(segment.m_start, segment.m_end);
            ShowFrame((1.0f - u) * segment.m_from + u * segment.m_to + 0.5f);
        }
    }
    if (m_elapsed > m_duration)
    {
        if (m_params.m_loops <= 0)
        {
            Reset();
            return 0;
        }
        if (--m_params.m_loops == 0)
        {
            ApplyEnd();
            if (!m_params.m_hold)
                Reset();
            return 1;
        }
        Reset();
    }
    return 0;
}

void GuiTextureAnimation::Reset()
{
    if (!m_segments.empty())
        ShowFrame(m_segments.front().m_to);
    m_cursor = 0;
    m_elapsed = 0.0f;
}

void GuiTextureAnimation::ApplyEnd()
{
    if (!m_segments.empty())
        ShowFrame(m_segments.back().m_to);
}
} // namespace Varn
