#include "varn/graphics/NodeAnimation.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/graphics/skeleton/QuaternionOps.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Varn
{
NodeAnimation::~NodeAnimation()
{
    for (auto& entry : m_keyFrames)
    {
        entry.second->~KeyFrame();
        AllocatorCore::Instance()->Deallocate(entry.second);
    }
}

bool NodeAnimation::AddKeyFrame(const KeyFrame& frame)
{
    // A time that is not a number cannot be ordered ("nan" in a file reads
    // as one); it would break the sorted key frames, so it is refused.
    if (!std::isfinite(frame.time))
        return false;
    auto at =
        std::lower_bound(m_keyFrames.begin(), m_keyFrames.end(), frame.time,
                         [](const std::pair<float, KeyFrame*>& entry, float t) { return entry.first < t; });
    if (at != m_keyFrames.end() && at->first == frame.time)
        return false;
    static const AllocationInfo TAG{"NodeAnimation::KeyFrame", VARN_SOURCE, __LINE__};
    void* memory = AllocatorCore::Instance()->Allocate(sizeof(KeyFrame), 16, &TAG);
    m_keyFrames.insert(at, std::make_pair(frame.time, new (memory) KeyFrame(frame)));
    return true;
}

void NodeAnimation::Sample(float t, KeyFrame& out) const
{
    const float time = out.time;
    if (m_keyFrames.empty())
    {
        out = KeyFrame();
        out.time = time;
        return;
    }
    if (t >= m_length)
    {
        out = *m_keyFrames.back().second;
        return;
    }
    // Negative times and NaN count as 0.
    const float c = t > 0.0f ? t : 0.0f;
    auto next = std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), c,
                                 [](float value, const std::pair<float, KeyFrame*>& entry)
                                 { return value < entry.first; });
    const KeyFrame* prev;
    const KeyFrame* after;
    if (next == m_keyFrames.begin())
        prev = after = next->second;
    else if (next == m_keyFrames.end())
        prev = after = m_keyFrames.back().second;
    else
    {
        prev = (next - 1)->second;
        after = next->second;
    }
    const float u = prev == after ? 0.0f : (c - prev->time) / (after->time - prev->time);
    out.rotation = QuaternionOps::Nlerp(prev->rotation, after->rotation, u);
    out.scale = prev->scale * (1.0f - u) + after->scale * u;
    out.translation = prev->translation * (1.0f - u) + after->translation * u;
    out.time = time;
}
} // namespace Varn
